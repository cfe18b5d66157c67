// Where config.ini is, and the API roots, CA files and request limits every
// new TQDAsaas is pointed at (Settings.h decides them).
#pragma once

#include <QString>
#include <string>

#include "QDAsaas.h"

namespace QD {

// config.ini in the folder of the running executable.
QString DefaultConfigPath();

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
