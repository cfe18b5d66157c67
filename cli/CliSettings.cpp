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

struct TRead {
  TEndpointSettings Settings;
  std::string BothCa;
};

int OnEntry(void* user, const char* section, const char* name, const char* value) {
  auto* read = static_cast<TRead*>(user);
  TEndpointSettings* s = &read->Settings;
  if (strcasecmp(section, "LOCAL") != 0) return 1;
  if (strcasecmp(name, "PRODUCTION_ROOT") == 0)
    s->ProductionRoot = value;
  else if (strcasecmp(name, "SANDBOX_ROOT") == 0)
    s->SandboxRoot = value;
  else if (strcasecmp(name, "CA_FILE") == 0)
    read->BothCa = value;
  else if (strcasecmp(name, "PRODUCTION_CA_FILE") == 0)
    s->ProductionCaFile = value;
  else if (strcasecmp(name, "SANDBOX_CA_FILE") == 0)
    s->SandboxCaFile = value;
  return 1;
}

}  // namespace

TEndpointSettings ReadEndpointSettings(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw std::runtime_error("não foi possível abrir " + path);
  TRead read;
  // Like the application, readable entries count even beside malformed lines.
  if (ini_parse_file(file.get(), OnEntry, &read) < 0)
    throw std::runtime_error("não foi possível ler " + path);
  TEndpointSettings& s = read.Settings;
  for (std::string* ca : {&s.ProductionCaFile, &s.SandboxCaFile}) {
    if (ca->empty()) *ca = read.BothCa;
    if (!ca->empty() && std::filesystem::path(*ca).is_relative())
      *ca = (std::filesystem::absolute(path).parent_path() / *ca).string();
  }
  return s;
}

std::string ApiKeyFromEnvironment() {
  const char* key = std::getenv("ASAAS_API_KEY");
  return key ? key : "";
}

}  // namespace QD::Cli
