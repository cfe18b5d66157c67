// JSON reading and writing rules shared by every operation of TQDAsaas.
// Internal to the client library.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QDAsaasTypes.h"

namespace QD::detail {

using TJson = nlohmann::ordered_json;

// A reply value that cannot be read as the type asked for.
class EJsonConversion : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The date rule: a reply text read as a date. The empty text and unrecognised
// forms give 0; a recognised form with an impossible part (month 13, hour 24)
// raises EJsonConversion.
TDateTime DateFromText(std::string_view text);

// Read-only view of one JSON object under the reading rules. Keys match
// exactly. An absent key reads as "", 0, false, date 0, empty array or empty
// object. With the null rule on, null reads the same way; with it off, null
// read as anything is an EJsonConversion. The viewed document must outlive
// the reader.
class TJsonReader {
 public:
  // Raises EJsonConversion when value is not an object.
  TJsonReader(const TJson& value, bool nullRule);

  bool NullRule() const { return FNullRule; }
  const TJson& Json() const { return *FObject; }
  bool Has(std::string_view key) const;

  std::string Text(std::string_view key) const;
  int Integer(std::string_view key) const;
  double Double(std::string_view key) const;
  bool Boolean(std::string_view key) const;
  TDateTime Date(std::string_view key) const;
  // The text of the key matched to a member without regard to case; a text
  // matching no member is kept as the value's own identifier.
  template <class E>
  TEnumValue<E> Enum(std::string_view key) const {
    return TEnumValue<E>::FromIdentifier(Text(key));
  }

  // The object under key; an absent key gives an empty object.
  TJsonReader Object(std::string_view key) const;
  // The objects of the array under key, in order; an absent key gives none.
  // An element that is not an object raises EJsonConversion.
  std::vector<TJsonReader> Objects(std::string_view key) const;
  // The raw array under key; an absent key gives an empty array.
  const TJson& Array(std::string_view key) const;

 private:
  // The value under key, or nullptr when absent (or null under the null rule).
  const TJson* Find(std::string_view key, const char* asWhat) const;

  const TJson* FObject;
  bool FNullRule;
};

// Conversions of single values, as TJsonReader applies them; `key` only
// names the value in error messages.
std::string ValueAsText(const TJson& v, std::string_view key);
int ValueAsInteger(const TJson& v, std::string_view key);
double ValueAsDouble(const TJson& v, std::string_view key);
bool ValueAsBoolean(const TJson& v, std::string_view key);
TDateTime ValueAsDate(const TJson& v, std::string_view key);

// A Double as its general format with up to 15 significant digits and "."
// (150 -> "150", 150.5 -> "150.5", 0.1 + 0.2 -> "0.3").
std::string FormatDouble(double value);

// Body values under the writing rules.
// A Double as a JSON number printed with up to 15 significant digits, never
// "150.0"; raises EJsonConversion for NaN or infinity.
TJson JsonDouble(double value);
// A date as the JSON string "YYYY-MM-DD".
TJson JsonDate(TDate value);
// An enumeration value as its identifier.
template <class E>
TJson JsonEnum(const TEnumValue<E>& value) {
  return value.Identifier();
}

// The indented text of a request body (two blanks per level, keys in the
// order they were added).
std::string SerializeBody(const TJson& body);

}  // namespace QD::detail
