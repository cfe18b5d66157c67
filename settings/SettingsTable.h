// Every setting of config.ini and of the per-user settings file: its key,
// where its value lives and its default. A new setting is a member of
// TSettings and a row of kSettingFields, both here: reading, "config.ini
// wins", writing and the dialog's read-only marks follow the table.
#pragma once

#include <set>
#include <string>
#include <variant>

#include "QDAsaas.h"

namespace QD {

// Keys as they appear in the files ([LOCAL] section, any case).
namespace SettingKey {
inline constexpr const char* kApiKey = "API_KEY";  // config.ini only; never written
inline constexpr const char* kCaFile = "CA_FILE";  // both environments; never written
inline constexpr const char* kAmbiente = "AMBIENTE";
inline constexpr const char* kProductionRoot = "PRODUCTION_ROOT";
inline constexpr const char* kSandboxRoot = "SANDBOX_ROOT";
inline constexpr const char* kProductionCaFile = "PRODUCTION_CA_FILE";
inline constexpr const char* kSandboxCaFile = "SANDBOX_CA_FILE";
inline constexpr const char* kConnectTimeout = "CONNECT_TIMEOUT";
inline constexpr const char* kIdleTimeout = "IDLE_TIMEOUT";
inline constexpr const char* kTotalTimeout = "TOTAL_TIMEOUT";
}  // namespace SettingKey

// A limit beyond an hour is taken for a typing slip and keeps the default.
inline constexpr int kLongestLimitSeconds = 3600;

// Request limits in seconds; the defaults are the client's own.
struct TTimeLimits {
  int ConnectSeconds = TQDAsaas::kDefaultConnectMs / 1000;
  int IdleSeconds = TQDAsaas::kDefaultIdleMs / 1000;
  int TotalSeconds = TQDAsaas::kDefaultTotalMs / 1000;
  bool operator==(const TTimeLimits&) const = default;
};

struct TSettings {
  std::string ApiKey;          // API_KEY of config.ini only; never written
  std::string ProductionRoot;  // empty: the client's own root
  std::string SandboxRoot;
  std::string ProductionCaFile;  // absolute once loaded; empty: system store only
  std::string SandboxCaFile;
  TAmbiente Ambiente = TAmbiente::Sandbox;
  TTimeLimits Limits;
  // Upper-case keys config.ini fixed: the per-user file cannot change them,
  // so the settings dialog shows them read-only.
  std::set<std::string> FromConfigIni;
};

// Where a setting's value lives. The pointer's type says how the text is
// read: as it is, as seconds (1..kLongestLimitSeconds), or as an
// environment ("Producao" or "Sandbox", any case); a value that cannot be
// read keeps the default.
using TSettingSlot = std::variant<std::string*, int*, TAmbiente*>;

struct TSettingField {
  const char* Key;
  TSettingSlot (*Slot)(TSettings&);
  bool IsPath = false;  // relative to the folder of the file that names it
  // The key whose value stands in when this one is absent (config.ini's
  // naming it also fixes this one).
  const char* Fallback = nullptr;
};

// In the order the per-user file is written.
inline constexpr TSettingField kSettingFields[] = {
    {SettingKey::kAmbiente, [](TSettings& s) -> TSettingSlot { return &s.Ambiente; }},
    {SettingKey::kProductionRoot, [](TSettings& s) -> TSettingSlot { return &s.ProductionRoot; }},
    {SettingKey::kSandboxRoot, [](TSettings& s) -> TSettingSlot { return &s.SandboxRoot; }},
    {SettingKey::kProductionCaFile,
     [](TSettings& s) -> TSettingSlot { return &s.ProductionCaFile; }, true, SettingKey::kCaFile},
    {SettingKey::kSandboxCaFile, [](TSettings& s) -> TSettingSlot { return &s.SandboxCaFile; },
     true, SettingKey::kCaFile},
    {SettingKey::kConnectTimeout,
     [](TSettings& s) -> TSettingSlot { return &s.Limits.ConnectSeconds; }},
    {SettingKey::kIdleTimeout, [](TSettings& s) -> TSettingSlot { return &s.Limits.IdleSeconds; }},
    {SettingKey::kTotalTimeout,
     [](TSettings& s) -> TSettingSlot { return &s.Limits.TotalSeconds; }},
};

}  // namespace QD
