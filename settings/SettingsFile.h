// The application's settings, shared with the command-line tool: config.ini
// beside the executable and the per-user settings file, read key by key.
// config.ini wins (existing set-ups and the demo copy keep working), then
// the per-user file, then the defaults of SettingsTable.h. Only the per-user
// file is ever written, and never with an API key in it.
#pragma once

#include <string>

#include "IniFile.h"
#include "SettingsTable.h"

namespace QD {

// Reads both files, either of which may be missing (or named by an empty
// path). A file that exists but cannot be read raises ESettingsFile.
TSettings LoadSettings(const std::string& configIniPath, const std::string& userPath);

// One file that must exist, read as config.ini alone. Raises ESettingsFile.
TSettings ReadSettingsFile(const std::string& path);

// `value` taken from the folder of the file at `iniPath` when relative.
std::string ResolveSettingPath(const std::string& value, const std::string& iniPath);

// Writes every setting but the API key to the per-user file, replacing it
// atomically and creating its folder; a key config.ini fixes keeps what
// the per-user file held. Raises std::runtime_error in Portuguese.
void SaveUserSettings(const TSettings& settings, const std::string& userPath);

// Removes every API_KEY line of the [LOCAL] section, keeping the rest of the
// file byte for byte. Raises std::runtime_error in Portuguese.
void RemoveApiKeyFromIni(const std::string& path);

}  // namespace QD
