// Shared by the examples: a client for the sandbox environment, configured
// from the environment (the API key must never be a command-line argument).
#pragma once

#include <QDAsaas.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

inline void Configure(QD::TQDAsaas& asaas) {
  const char* key = std::getenv("ASAAS_API_KEY");
  if (!key || !*key) throw std::runtime_error("set ASAAS_API_KEY");
  asaas.SetAmbiente(QD::TAmbiente::Sandbox);
  asaas.SetApiKey(key);
  // A local sandbox instead of the service's own: its root and its CA.
  if (const char* root = std::getenv("ASAAS_API_ROOT"))
    asaas.SetApiRoot(QD::TAmbiente::Sandbox, root);
  if (const char* ca = std::getenv("ASAAS_CA_FILE")) asaas.SetCaFile(ca);
}
