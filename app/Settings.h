// The application's settings: where each environment's requests go, which CA
// to trust, the request time limits and the environment last used.
//
// Two files, read key by key: config.ini beside the executable wins (existing
// set-ups and the demo copy keep working), then the per-user file in the
// platform's config location, then the defaults. Only the per-user file is
// ever written, and never with an API key in it.
#pragma once

#include <QSet>
#include <QString>
#include <string>

#include "QDAsaasTypes.h"

namespace QD {

// Request limits in seconds; defaults a person would wait for.
struct TTimeLimits {
  int ConnectSeconds = 10;
  int IdleSeconds = 60;
  int TotalSeconds = 60;
  bool operator==(const TTimeLimits&) const = default;
};

struct TSettings {
  std::string ApiKey;  // API_KEY of config.ini only; never written
  std::string ProductionRoot;
  std::string SandboxRoot;
  std::string ProductionCaFile;  // absolute once loaded
  std::string SandboxCaFile;
  TAmbiente Ambiente = TAmbiente::Sandbox;
  TTimeLimits Limits;
  // Upper-case names of the keys config.ini fixed: the per-user file cannot
  // change them, so the settings dialog shows them read-only.
  QSet<QString> FromConfigIni;
};

// Keys, as they appear in the files ([LOCAL] section, any case).
namespace SettingKey {
inline const QString kApiKey = QStringLiteral("API_KEY");
inline const QString kProductionRoot = QStringLiteral("PRODUCTION_ROOT");
inline const QString kSandboxRoot = QStringLiteral("SANDBOX_ROOT");
inline const QString kCaFile = QStringLiteral("CA_FILE");  // both environments
inline const QString kProductionCaFile = QStringLiteral("PRODUCTION_CA_FILE");
inline const QString kSandboxCaFile = QStringLiteral("SANDBOX_CA_FILE");
inline const QString kAmbiente = QStringLiteral("AMBIENTE");
inline const QString kConnectTimeout = QStringLiteral("CONNECT_TIMEOUT");
inline const QString kIdleTimeout = QStringLiteral("IDLE_TIMEOUT");
inline const QString kTotalTimeout = QStringLiteral("TOTAL_TIMEOUT");
}  // namespace SettingKey

// <config location>/asaas-desktop/settings.ini (QStandardPaths).
QString UserSettingsPath();

// Reads both files, either of which may be missing. A file that exists but
// cannot be read raises std::runtime_error naming the file, never a value.
// Values that make no sense (a time limit of "abc" or 0, an unknown
// environment) keep the default.
TSettings LoadSettings(const QString& configIniPath, const QString& userPath);

// Writes everything but the API key to the per-user file, replacing it
// atomically and creating its folder. Raises std::runtime_error in Portuguese.
void SaveUserSettings(const TSettings& settings, const QString& userPath);

// Portuguese reason why a root or a CA file cannot be used; empty when it can
// (an empty value means "the default" and is fine).
QString CheckApiRoot(const QString& root);
QString CheckCaFile(const QString& path);

// Removes every API_KEY line of the [LOCAL] section, keeping the rest of the
// file byte for byte. Raises std::runtime_error in Portuguese.
void RemoveApiKeyFromIni(const QString& path);

// Points every TQDAsaas created afterwards (ApplyEndpoints) at these roots,
// CA files and time limits.
void UseSettings(const TSettings& settings);

}  // namespace QD
