// Where the tool sends requests and how it finds the API key.
#pragma once

#include <string>

#include "SettingsTable.h"

namespace QD::Cli {

// The application's config.ini named by --config, read as the application
// reads it; the tool uses its roots and CA files (the key in that file is
// not read: see ApiKeyFromEnvironment). Raises std::runtime_error in
// Portuguese when the file cannot be opened or read.
TSettings ReadEndpointSettings(const std::string& path);

// ASAAS_API_KEY, or empty when unset.
std::string ApiKeyFromEnvironment();

}  // namespace QD::Cli
