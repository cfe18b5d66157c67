// Where the tool sends requests and how it finds the API key.
#pragma once

#include <string>

namespace QD::Cli {

// The [LOCAL] entries of the application's config.ini that point the
// environments elsewhere (the key in that file is not read: see ApiKeyFromEnvironment).
struct TEndpointSettings {
  std::string ProductionRoot;  // PRODUCTION_ROOT; empty = the service's own
  std::string SandboxRoot;     // SANDBOX_ROOT; empty = the service's own
  // CA_FILE for both environments, or PRODUCTION_CA_FILE / SANDBOX_CA_FILE for
  // one; made absolute against the file's folder.
  std::string ProductionCaFile;
  std::string SandboxCaFile;
};

// Reads an INI file as the application does. Raises std::runtime_error when
// it cannot be opened or parsed.
TEndpointSettings ReadEndpointSettings(const std::string& path);

// ASAAS_API_KEY, or empty when unset.
std::string ApiKeyFromEnvironment();

}  // namespace QD::Cli
