/*
 * Merges config.ini and the per-user file into one TSettings and writes the per-user file back. On
 * loading, each file becomes a map of upper-case keys, and Combine walks kSettingFields to pick a
 * text for each setting and parse it into its slot. Saving walks the same table the other way. The
 * link between the two is FromConfigIni: Combine fills it, and SaveUserSettings relies on it to
 * tell config.ini's values from the operator's.
 */
#include "SettingsFile.h"

#include <strings.h>

#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

namespace QD {

namespace {

namespace fs = std::filesystem;

// A string_view need not end in a null, so the sizes are compared first and then bound the
// comparison.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Leaves the slot alone when `text` makes no sense for it.
void ReadInto(TSettingSlot slot, const std::string& text) {
  if (auto* s = std::get_if<std::string*>(&slot)) {
    **s = text;
  } else if (auto* seconds = std::get_if<int*>(&slot)) {
    std::string_view digits = TrimBlanks(text);
    // from_chars accepts a minus sign but no plus, so "+30" would be refused without this. "+-5"
    // becomes "-5" and fails the range check.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must use up the whole text: "30s" stops at the "s" and is refused, as are "0",
    // "3601" and a number too large for an int.
    if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
        value > 0 && value <= kLongestLimitSeconds)
      **seconds = value;
  } else if (auto* ambiente = std::get_if<TAmbiente*>(&slot)) {
    const std::string_view name = TrimBlanks(text);
    if (SameName(name, "Producao")) **ambiente = TAmbiente::Producao;
    if (SameName(name, "Sandbox")) **ambiente = TAmbiente::Sandbox;
  }
}

std::string WrittenForm(TSettingSlot slot) {
  if (auto* s = std::get_if<std::string*>(&slot)) return **s;
  if (auto* seconds = std::get_if<int*>(&slot)) return std::to_string(**seconds);
  return *std::get<TAmbiente*>(slot) == TAmbiente::Producao ? "Producao" : "Sandbox";
}

TIniEntries EntriesIfAny(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) return {};
  return ReadLocalEntries(path);
}

TSettings Combine(const TIniEntries& beside, const std::string& besidePath, const TIniEntries& user,
                  const std::string& userPath) {
  TSettings s;
  // A key counts as fixed even when its value is unusable: with CONNECT_TIMEOUT=abc in config.ini
  // the default stays, and the per-user value is not consulted.
  for (const auto& [key, value] : beside) s.FromConfigIni.insert(key);

  auto found = [&](const char* key, bool isPath) -> std::optional<std::string> {
    if (auto it = beside.find(key); it != beside.end())
      return isPath ? ResolveSettingPath(it->second, besidePath) : it->second;
    if (auto it = user.find(key); it != user.end())
      return isPath ? ResolveSettingPath(it->second, userPath) : it->second;
    return std::nullopt;
  };

  // Read from config.ini's map alone; an API_KEY in the per-user file is ignored.
  if (auto it = beside.find(SettingKey::kApiKey); it != beside.end()) s.ApiKey = it->second;
  for (const TSettingField& field : kSettingFields) {
    std::optional<std::string> value = found(field.Key, field.IsPath);
    // With CA_FILE in config.ini and no key of their own, both environments take that path, and
    // both keys count as fixed, so saving does not copy it.
    if (field.Fallback) {
      if (!value) value = found(field.Fallback, field.IsPath);
      if (beside.contains(field.Fallback)) s.FromConfigIni.insert(field.Key);
    }
    if (value) ReadInto(field.Slot(s), *value);
  }
  return s;
}

}  // namespace

std::string ResolveSettingPath(const std::string& value, const std::string& iniPath) {
  // An empty value must stay empty, since joining it would yield the folder itself. "certs/ca.pem"
  // named in /opt/app/config.ini becomes /opt/app/certs/ca.pem.
  if (value.empty() || fs::path(value).is_absolute()) return value;
  return (fs::absolute(iniPath).parent_path() / value).string();
}

TSettings LoadSettings(const std::string& configIniPath, const std::string& userPath) {
  return Combine(EntriesIfAny(configIniPath), configIniPath, EntriesIfAny(userPath), userPath);
}

TSettings ReadSettingsFile(const std::string& path) {
  return Combine(ReadLocalEntries(path), path, {}, {});
}

void SaveUserSettings(const TSettings& settings, const std::string& userPath) {
  const fs::path folder = fs::absolute(userPath).parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw std::runtime_error("Não foi possível criar a pasta " + folder.string());
  std::string text =
      "; Asaas Desktop: configurações deste usuário. A API Key fica no chaveiro do sistema.\n"
      "[LOCAL]\n";
  // A value config.ini fixes is not this file's to change: keep what the file
  // held, so that the demo's roots never leak into the operator's own file.
  const TIniEntries previous = EntriesIfAny(userPath);
  // Slot takes a non-const reference, hence the copy.
  TSettings values = settings;
  for (const TSettingField& field : kSettingFields) {
    std::string value = WrittenForm(field.Slot(values));
    if (settings.FromConfigIni.contains(field.Key)) {
      const auto it = previous.find(field.Key);
      // Left out, so the key stays absent from the per-user file.
      if (it == previous.end()) continue;
      value = it->second;
    }
    text += std::string(field.Key) + '=' + value + '\n';
  }
  ReplaceFileContents(userPath, text, 0600);
}

void RemoveApiKeyFromIni(const std::string& path) { RemoveLocalKey(path, SettingKey::kApiKey); }

}  // namespace QD
