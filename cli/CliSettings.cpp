#include "CliSettings.h"

#include <ini.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace QD::Cli {

namespace {

int OnEntry(void* user, const char* section, const char* name, const char* value) {
  auto* s = static_cast<TEndpointSettings*>(user);
  if (strcasecmp(section, "LOCAL") != 0) return 1;
  if (strcasecmp(name, "PRODUCTION_ROOT") == 0)
    s->ProductionRoot = value;
  else if (strcasecmp(name, "SANDBOX_ROOT") == 0)
    s->SandboxRoot = value;
  else if (strcasecmp(name, "CA_FILE") == 0)
    s->CaFile = value;
  return 1;
}

}  // namespace

TEndpointSettings ReadEndpointSettings(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw std::runtime_error("não foi possível abrir " + path);
  TEndpointSettings s;
  // Like the application, readable entries count even beside malformed lines.
  if (ini_parse_file(file.get(), OnEntry, &s) < 0)
    throw std::runtime_error("não foi possível ler " + path);
  if (!s.CaFile.empty() && std::filesystem::path(s.CaFile).is_relative())
    s.CaFile = (std::filesystem::absolute(path).parent_path() / s.CaFile).string();
  return s;
}

std::string ApiKeyFromEnvironment() {
  const char* key = std::getenv("ASAAS_API_KEY");
  return key ? key : "";
}

}  // namespace QD::Cli
