/*
 * Bridges Qt strings to the settings functions and checks addresses and CA files. CheckApiRoot and
 * CheckCaFile return an empty string when they have no objection, an empty input included, and
 * otherwise a message to show. UseSettings passes the values on through SetEndpoints and runs
 * neither check itself.
 */
#include "Settings.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <memory>

#include "ScreenKit.h"

namespace QD {

QString UserSettingsPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("asaas-desktop/settings.ini"));
}

TSettings LoadSettings(const QString& configIniPath, const QString& userPath) {
  // ToStd changes the argument types, so this picks the other overload rather than calling itself.
  return LoadSettings(ToStd(configIniPath), ToStd(userPath));
}

void SaveUserSettings(const TSettings& settings, const QString& userPath) {
  SaveUserSettings(settings, ToStd(userPath));
}

void RemoveApiKeyFromIni(const QString& path) { RemoveApiKeyFromIni(ToStd(path)); }

QString CheckApiRoot(const QString& root) {
  if (root.isEmpty()) return {};
  const QUrl url(root, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
      url.host().isEmpty())
    return QStringLiteral("O endereço \"%1\" não é https: a API Key só viaja cifrada.").arg(root);
  if (!root.endsWith(QLatin1Char('/')))
    return QStringLiteral("O endereço \"%1\" deve terminar em \"/\".").arg(root);
  return {};
}

QString CheckCaFile(const QString& path) {
  if (path.isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral("O arquivo de CA \"%1\" não abre: %2").arg(path, file.errorString());
  // At most 4 MiB is read, which also keeps the size within int for the BIO.
  const QByteArray pem = file.read(4 * 1024 * 1024);
  // The BIO reads pem in place without copying, so pem has to outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                &BIO_free);
  // Only the first certificate is parsed; a null BIO ends in the same message.
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
  if (!cert)
    return QStringLiteral("O arquivo de CA \"%1\" não contém um certificado PEM legível.")
        .arg(path);
  return {};
}

void UseSettings(const TSettings& s) {
  TEndpoints e;
  e.ProductionRoot = s.ProductionRoot;
  e.SandboxRoot = s.SandboxRoot;
  e.ProductionCaFile = s.ProductionCaFile;
  e.SandboxCaFile = s.SandboxCaFile;
  // Limits are in seconds, endpoints in milliseconds: 30 becomes 30000.
  e.ConnectMs = s.Limits.ConnectSeconds * 1000;
  e.IdleMs = s.Limits.IdleSeconds * 1000;
  e.TotalMs = s.Limits.TotalSeconds * 1000;
  SetEndpoints(std::move(e));
}

}  // namespace QD
