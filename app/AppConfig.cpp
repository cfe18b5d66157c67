#include "AppConfig.h"

#include <ini.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "Conversions.h"

namespace QD {

QString DefaultConfigPath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config.ini"));
}

namespace {
int OnIniEntry(void* user, const char* section, const char* name, const char* value) {
  auto* config = static_cast<TAppConfig*>(user);
  if (QString::fromUtf8(section).compare(QLatin1String("LOCAL"), Qt::CaseInsensitive) != 0)
    return 1;
  const QString key = QString::fromUtf8(name);
  auto is = [&key](const char* k) {
    return key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
  };
  if (is("API_KEY"))
    config->ApiKey = value;
  else if (is("PRODUCTION_ROOT"))
    config->ProductionRoot = value;
  else if (is("SANDBOX_ROOT"))
    config->SandboxRoot = value;
  else if (is("CA_FILE"))
    config->CaFile = value;
  return 1;
}
}  // namespace

TAppConfig ReadConfigIni(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open file " + ToStd(path) + ": " + ToStd(file.errorString()));
  const QByteArray contents = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error("Cannot read file " + ToStd(path) + ": " + ToStd(file.errorString()));
  // The INI reader cuts lines at a fixed length; a cut key would fail later
  // with a misleading refusal, so a line that long is refused here.
  constexpr qsizetype kLongestLine = INI_MAX_LINE - 2;
  qsizetype lineNumber = 0;
  for (QByteArray line : contents.split('\n')) {
    ++lineNumber;
    if (line.endsWith('\r')) line.chop(1);
    if (line.size() > kLongestLine)
      throw std::runtime_error("Cannot read file " + ToStd(path) + ": line " +
                               std::to_string(lineNumber) + " is longer than " +
                               std::to_string(kLongestLine) + " characters");
  }
  TAppConfig config;
  // Malformed lines are reported by a positive line number; like the
  // desktop's INI readers, the readable entries still count.
  if (ini_parse_string(contents.constData(), OnIniEntry, &config) < 0)
    throw std::runtime_error("Cannot parse file " + ToStd(path));
  if (!config.CaFile.empty()) {
    const QString ca = ToQ(config.CaFile);
    if (QFileInfo(ca).isRelative())
      config.CaFile = ToStd(QFileInfo(path).absoluteDir().filePath(ca));
  }
  return config;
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
  if (!e.CaFile.empty() || !e.ProductionCaFile.empty() || !e.SandboxCaFile.empty())
    asaas.SetCaFile(ca);  // empty: back to the system store
  if (e.ConnectMs > 0 || e.IdleMs > 0 || e.TotalMs > 0)
    asaas.SetTimeouts(e.ConnectMs > 0 ? e.ConnectMs : 10000, e.IdleMs > 0 ? e.IdleMs : 60000,
                      e.TotalMs > 0 ? e.TotalMs : 60000);
}

}  // namespace QD
