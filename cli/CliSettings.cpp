/*
 * Turns the failures of the settings reader into Portuguese messages that name the file, and
 * fetches the API key from the environment, apart from that file.
 */
#include "CliSettings.h"

#include <cstdlib>
#include <stdexcept>

#include "SettingsFile.h"

namespace QD::Cli {

TSettings ReadEndpointSettings(const std::string& path) {
  try {
    return ReadSettingsFile(path);
  } catch (const ESettingsFile& e) {
    switch (e.Fault()) {
      case TSettingsFault::Open:
        throw std::runtime_error("não foi possível abrir " + path);
      case TSettingsFault::LongLine:
        throw std::runtime_error("não foi possível ler " + path + ": a linha " +
                                 std::to_string(e.Line()) + " passa de " +
                                 std::to_string(kLongestIniLine) + " caracteres");
      // These two faults share the general message below, which carries no line number.
      case TSettingsFault::Read:
      case TSettingsFault::Parse:
        break;
    }
    throw std::runtime_error("não foi possível ler " + path);
  }
}

std::string ApiKeyFromEnvironment() {
  // getenv returns null for an unset variable, and a std::string must not be built from null.
  const char* key = std::getenv("ASAAS_API_KEY");
  return key ? key : "";
}

}  // namespace QD::Cli
