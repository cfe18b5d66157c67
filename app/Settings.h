// The application's side of the settings files (settings/ reads and writes
// them): QString paths, the per-user file's location, the checks of the
// settings dialog in Portuguese, and pointing new components at the result.
#pragma once

#include <QString>

#include "SettingsFile.h"

namespace QD {

// <config location>/asaas-desktop/settings.ini (QStandardPaths).
QString UserSettingsPath();

TSettings LoadSettings(const QString& configIniPath, const QString& userPath);
void SaveUserSettings(const TSettings& settings, const QString& userPath);
void RemoveApiKeyFromIni(const QString& path);

// Portuguese reason why a root or a CA file cannot be used; empty when it can
// (an empty value means "the default" and is fine).
QString CheckApiRoot(const QString& root);
QString CheckCaFile(const QString& path);

// Points every TQDAsaas created afterwards (ApplyEndpoints) at these roots,
// CA files and time limits.
void UseSettings(const TSettings& settings);

}  // namespace QD
