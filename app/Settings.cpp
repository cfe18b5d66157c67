#include "Settings.h"

#include <ini.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <memory>
#include <stdexcept>

#include "ScreenKit.h"

namespace QD {

namespace {

constexpr int kLongestLimitSeconds = 3600;

using TEntries = QHash<QString, std::string>;  // upper-case key -> value

bool IsLocal(const char* section) {
  return QString::fromUtf8(section).compare(QLatin1String("LOCAL"), Qt::CaseInsensitive) == 0;
}

int OnEntry(void* user, const char* section, const char* name, const char* value) {
  if (IsLocal(section))
    static_cast<TEntries*>(user)->insert(QString::fromUtf8(name).toUpper(), value);
  return 1;
}

// The [LOCAL] entries of an existing file; empty when there is no file.
TEntries ReadEntries(const QString& path) {
  TEntries entries;
  if (path.isEmpty() || !QFileInfo::exists(path)) return entries;
  // Same reading rules (and errors) as config.ini always had.
  ReadConfigIni(path);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open file " + ToStd(path) + ": " + ToStd(file.errorString()));
  const QByteArray contents = file.readAll();
  if (ini_parse_string(contents.constData(), OnEntry, &entries) < 0)
    throw std::runtime_error("Cannot parse file " + ToStd(path));
  return entries;
}

std::string ResolvePath(const std::string& value, const QString& iniPath) {
  if (value.empty()) return value;
  const QString path = ToQ(value);
  if (!QFileInfo(path).isRelative()) return value;
  return ToStd(QFileInfo(iniPath).absoluteDir().filePath(path));
}

int ReadSeconds(const std::string& text, int fallback) {
  bool ok = false;
  const int value = ToQ(text).trimmed().toInt(&ok);
  return ok && value > 0 && value <= kLongestLimitSeconds ? value : fallback;
}

}  // namespace

QString UserSettingsPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("asaas-desktop/settings.ini"));
}

TSettings LoadSettings(const QString& configIniPath, const QString& userPath) {
  const TEntries beside = ReadEntries(configIniPath);
  const TEntries user = ReadEntries(userPath);
  TSettings s;
  for (auto it = beside.begin(); it != beside.end(); ++it) s.FromConfigIni.insert(it.key());

  // The value of `key`: config.ini's, else the per-user file's; relative
  // paths are taken from the folder of the file that named them.
  auto value = [&](const QString& key, bool isPath = false) -> std::optional<std::string> {
    if (auto it = beside.find(key); it != beside.end())
      return isPath ? ResolvePath(*it, configIniPath) : *it;
    if (auto it = user.find(key); it != user.end())
      return isPath ? ResolvePath(*it, userPath) : *it;
    return std::nullopt;
  };

  if (auto v = beside.find(SettingKey::kApiKey); v != beside.end()) s.ApiKey = *v;
  s.ProductionRoot = value(SettingKey::kProductionRoot).value_or("");
  s.SandboxRoot = value(SettingKey::kSandboxRoot).value_or("");
  const std::string bothCa = value(SettingKey::kCaFile, true).value_or("");
  s.ProductionCaFile = value(SettingKey::kProductionCaFile, true).value_or(bothCa);
  s.SandboxCaFile = value(SettingKey::kSandboxCaFile, true).value_or(bothCa);
  if (beside.contains(SettingKey::kCaFile)) {
    s.FromConfigIni.insert(SettingKey::kProductionCaFile);
    s.FromConfigIni.insert(SettingKey::kSandboxCaFile);
  }
  if (auto v = value(SettingKey::kAmbiente)) {
    const QString name = ToQ(*v).trimmed();
    if (name.compare(QLatin1String("Producao"), Qt::CaseInsensitive) == 0)
      s.Ambiente = TAmbiente::Producao;
    else if (name.compare(QLatin1String("Sandbox"), Qt::CaseInsensitive) == 0)
      s.Ambiente = TAmbiente::Sandbox;
  }
  const TTimeLimits defaults;
  s.Limits.ConnectSeconds =
      ReadSeconds(value(SettingKey::kConnectTimeout).value_or(""), defaults.ConnectSeconds);
  s.Limits.IdleSeconds =
      ReadSeconds(value(SettingKey::kIdleTimeout).value_or(""), defaults.IdleSeconds);
  s.Limits.TotalSeconds =
      ReadSeconds(value(SettingKey::kTotalTimeout).value_or(""), defaults.TotalSeconds);
  return s;
}

void SaveUserSettings(const TSettings& s, const QString& userPath) {
  const QFileInfo info(userPath);
  if (!QDir().mkpath(info.absolutePath()))
    throw std::runtime_error("Não foi possível criar a pasta " + ToStd(info.absolutePath()));
  QByteArray text =
      "; Asaas Desktop: configurações deste usuário. A API Key fica no chaveiro do sistema.\n"
      "[LOCAL]\n";
  // A value config.ini fixes is not this file's to change: keep what the file
  // held, so that the demo's roots never leak into the operator's own file.
  const TEntries previous = ReadEntries(userPath);
  auto line = [&](const QString& key, const std::string& value) {
    std::string v = value;
    if (s.FromConfigIni.contains(key)) {
      if (!previous.contains(key)) return;
      v = previous.value(key);
    }
    text += key.toUtf8() + '=' + QByteArray::fromStdString(v) + '\n';
  };
  line(SettingKey::kAmbiente, s.Ambiente == TAmbiente::Producao ? "Producao" : "Sandbox");
  line(SettingKey::kProductionRoot, s.ProductionRoot);
  line(SettingKey::kSandboxRoot, s.SandboxRoot);
  line(SettingKey::kProductionCaFile, s.ProductionCaFile);
  line(SettingKey::kSandboxCaFile, s.SandboxCaFile);
  line(SettingKey::kConnectTimeout, std::to_string(s.Limits.ConnectSeconds));
  line(SettingKey::kIdleTimeout, std::to_string(s.Limits.IdleSeconds));
  line(SettingKey::kTotalTimeout, std::to_string(s.Limits.TotalSeconds));

  QSaveFile file(userPath);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
    throw std::runtime_error("Não foi possível gravar " + ToStd(userPath) + ": " +
                             ToStd(file.errorString()));
  QFile::setPermissions(userPath, QFile::ReadOwner | QFile::WriteOwner);
}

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
  const QByteArray pem = file.read(4 * 1024 * 1024);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                &BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
  if (!cert)
    return QStringLiteral("O arquivo de CA \"%1\" não contém um certificado PEM legível.")
        .arg(path);
  return {};
}

void RemoveApiKeyFromIni(const QString& path) {
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly))
    throw std::runtime_error("Não foi possível ler " + ToStd(path) + ": " +
                             ToStd(in.errorString()));
  const QByteArray contents = in.readAll();
  in.close();
  QByteArray kept;
  bool local = false;
  for (const QByteArray& raw : contents.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.startsWith('[')) {
      const int end = line.indexOf(']');
      local = end > 0 && IsLocal(line.mid(1, end - 1).trimmed().constData());
    } else if (local) {
      const int eq = line.indexOf('=');
      const int colon = line.indexOf(':');  // inih also takes "name: value"
      const int cut = eq < 0 ? colon : (colon < 0 ? eq : std::min(eq, colon));
      if (cut > 0 && QString::fromUtf8(line.left(cut).trimmed())
                             .compare(SettingKey::kApiKey, Qt::CaseInsensitive) == 0)
        continue;
    }
    kept += raw + '\n';
  }
  kept.chop(1);  // split() gave one more piece than there were line ends
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(kept) != kept.size() || !out.commit())
    throw std::runtime_error("Não foi possível regravar " + ToStd(path) + ": " +
                             ToStd(out.errorString()));
}

void UseSettings(const TSettings& s) {
  TEndpoints e;
  e.ProductionRoot = s.ProductionRoot;
  e.SandboxRoot = s.SandboxRoot;
  e.ProductionCaFile = s.ProductionCaFile;
  e.SandboxCaFile = s.SandboxCaFile;
  e.ConnectMs = s.Limits.ConnectSeconds * 1000;
  e.IdleMs = s.Limits.IdleSeconds * 1000;
  e.TotalMs = s.Limits.TotalSeconds * 1000;
  SetEndpoints(std::move(e));
}

}  // namespace QD
