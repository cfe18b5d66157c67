// config.ini beside the executable, and the API roots, CA files and request
// limits every new TQDAsaas is pointed at (Settings.h decides them).
#pragma once

#include <QString>
#include <string>

#include "QDAsaas.h"

namespace QD {

// What config.ini holds ([LOCAL] section; names without regard to case).
struct TAppConfig {
  std::string ApiKey;          // API_KEY, unchanged; empty when absent
  std::string ProductionRoot;  // PRODUCTION_ROOT; empty = the service's own
  std::string SandboxRoot;     // SANDBOX_ROOT; empty = the service's own
  std::string CaFile;          // CA_FILE, relative to the file's folder
};

// config.ini in the folder of the running executable.
QString DefaultConfigPath();

// Reads an existing INI file. Lines that are not "key=value" are skipped, as
// the desktop's INI readers do. Throws std::runtime_error when the file
// cannot be opened or read (the message names the cause, never a value).
TAppConfig ReadConfigIni(const QString& path);

// API roots, extra CA and request limits that every TQDAsaas created
// afterwards is pointed at (see Settings.h). Empty or zero members keep the
// component's defaults.
struct TEndpoints {
  std::string ProductionRoot;
  std::string SandboxRoot;
  std::string CaFile;  // both environments, unless one has its own below
  std::string ProductionCaFile;
  std::string SandboxCaFile;
  int ConnectMs = 0;
  int IdleMs = 0;
  int TotalMs = 0;
};
void SetEndpoints(TEndpoints endpoints);
const TEndpoints& Endpoints();
// Applies them for the component's current environment (its CA file depends
// on it): call again after changing the environment.
void ApplyEndpoints(TQDAsaas& asaas);

}  // namespace QD
