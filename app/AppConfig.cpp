/*
 * Holds one process-wide set of endpoints in a function-local static: SetEndpoints replaces the
 * whole set, and ApplyEndpoints passes on to a component just the values that are set.
 */
#include "AppConfig.h"

#include <QCoreApplication>
#include <QDir>

namespace QD {

QString DefaultConfigPath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config.ini"));
}

namespace {
TEndpoints& EndpointsStore() {
  static TEndpoints endpoints;
  return endpoints;
}
}  // namespace

void SetEndpoints(TEndpoints endpoints) { EndpointsStore() = std::move(endpoints); }
const TEndpoints& Endpoints() { return EndpointsStore(); }

void ApplyEndpoints(TQDAsaas& asaas) {
  const TEndpoints& e = Endpoints();
  if (!e.ProductionRoot.empty()) asaas.SetApiRoot(TAmbiente::Producao, e.ProductionRoot);
  if (!e.SandboxRoot.empty()) asaas.SetApiRoot(TAmbiente::Sandbox, e.SandboxRoot);
  const std::string& own =
      asaas.Ambiente() == TAmbiente::Producao ? e.ProductionCaFile : e.SandboxCaFile;
  const std::string& ca = own.empty() ? e.CaFile : own;
  // With only SandboxCaFile set, a component in Producao gets an empty path here, which clears a
  // sandbox file applied before the environment changed.
  if (!e.CaFile.empty() || !e.ProductionCaFile.empty() || !e.SandboxCaFile.empty())
    asaas.SetCaFile(ca);  // empty: back to the system store
  // One positive limit sets all three: ConnectMs = 5000 alone sends 5000 with the default idle and
  // total.
  if (e.ConnectMs > 0 || e.IdleMs > 0 || e.TotalMs > 0)
    asaas.SetTimeouts(e.ConnectMs > 0 ? e.ConnectMs : TQDAsaas::kDefaultConnectMs,
                      e.IdleMs > 0 ? e.IdleMs : TQDAsaas::kDefaultIdleMs,
                      e.TotalMs > 0 ? e.TotalMs : TQDAsaas::kDefaultTotalMs);
}

}  // namespace QD
