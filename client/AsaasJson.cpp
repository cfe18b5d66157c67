/*
 * Converts JSON values to text, numbers, booleans and dates by lenient rules, and turns doubles,
 * dates and request bodies back into JSON. TJsonReader looks a key up through Find, which settles
 * absent and null values, and passes what it finds to the ValueAs function of the wanted type.
 * Those functions switch on the JSON type, also accept numbers written as strings, and raise
 * EJsonConversion naming the key when a value does not fit. A reader keeps only a pointer to its
 * object, so the parsed JSON must outlive every reader made from it.
 */
#include "AsaasJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "QDDateTime.h"

namespace QD::detail {

namespace {

// A reply value quoted for a message, cut so that a huge value cannot flood
// the operator's error box.
std::string Quote(std::string_view text) {
  constexpr std::size_t kMax = 80;
  if (text.size() <= kMax) return "\"" + std::string(text) + "\"";
  // Moves back over UTF-8 continuation bytes so that the cut does not split a character.
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + std::string(text.substr(0, cut)) + "...\"";
}

std::string KeyPrefix(std::string_view key) { return "Key \"" + std::string(key) + "\": "; }

[[noreturn]] void TypeError(const TJson& v, std::string_view key, const char* asWhat) {
  throw EJsonConversion(KeyPrefix(key) + "a JSON " + v.type_name() + " cannot be read as " +
                        asWhat);
}

[[noreturn]] void RangeError(std::string_view shown, std::string_view key, const char* type) {
  throw EJsonConversion(KeyPrefix(key) + std::string(shown) + " is out of the range of " + type);
}

// A function static, because readers and references handed out for an absent key must point at
// something that outlives the call.
const TJson& EmptyObject() {
  static const TJson empty = TJson::object();
  return empty;
}

const TJson& EmptyArray() {
  static const TJson empty = TJson::array();
  return empty;
}

// 0001-01-01 and 9999-12-31 as day counts.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958465;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign and decimal digits only.
bool ParseDecimalInteger(std::string_view s, int& out) {
  // from_chars accepts a leading minus but no plus, so one plus is taken off first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return false;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be used up: "12a" fails, and so does "12.5", which ValueAsInteger then
  // tries as a decimal number.
  return ec == std::errc() && p == s.data() + s.size();
}

// Optional sign, digits with an optional "." fraction, optional exponent.
bool ParseDecimalNumber(std::string_view s, double& out) {
  // The shape is checked by hand before converting, because from_chars alone would also accept
  // words such as "inf" and "nan".
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t signEnd = i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // Digits on both sides of the point are counted together, so ".5" and "5." pass and "." does
  // not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != s.size()) return false;
  // from_chars takes no leading '+'
  const char* first = s.data() + (signEnd == 1 && s[0] == '+' ? 1 : 0);
  const auto [p, ec] = std::from_chars(first, s.data() + s.size(), out);
  // A number too large for a double, such as "1e999", has the right shape but is refused here
  // through ec.
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

int TruncateToInteger(double d, std::string_view shown, std::string_view key) {
  // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2. The range is tested before the cast, which
  // would be undefined outside it, and the negated form of the test also catches NaN.
  const double t = std::trunc(d);
  if (!(t >= static_cast<double>(std::numeric_limits<int>::min()) &&
        t <= static_cast<double>(std::numeric_limits<int>::max())))
    RangeError(shown, key, "an Integer");
  return static_cast<int>(t);
}

// Reads up to maxDigits digits at pos; returns how many were read.
int ReadDigits(std::string_view s, std::size_t& pos, int maxDigits, int& value) {
  // Set even when no digit follows, so callers can ignore the count and still have a defined
  // value.
  value = 0;
  int n = 0;
  while (n < maxDigits && pos < s.size() && IsDigit(s[pos])) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  return n;
}

// Moves pos only on a match, so a caller can ignore the result when the character is optional, as
// with "Z".
bool Eat(std::string_view s, std::size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

[[noreturn]] void InvalidDate(std::string_view text) {
  throw EJsonConversion(Quote(text) + " is not a valid date or time");
}

// "/Date(ms)/" with an optional signed suffix that is ignored.
TDateTime MsDateFromText(std::string_view text) {
  constexpr std::string_view kOpen = "/Date(";
  // Text of another shape gives 0, here and below. Only a number too big for 64 bits or a moment
  // outside the supported range raises.
  if (text.substr(0, kOpen.size()) != kOpen) return 0;
  std::size_t pos = kOpen.size();
  // The sign is kept apart and ms is read as a positive number, so negating it later cannot
  // overflow.
  const bool negative = Eat(text, pos, '-');
  const std::size_t digitsStart = pos;
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  if (pos == digitsStart) return 0;
  std::int64_t ms = 0;
  const auto [p, ec] = std::from_chars(text.data() + digitsStart, text.data() + pos, ms);
  if (ec != std::errc()) InvalidDate(text);
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
  }
  if (text.substr(pos) != ")/") return 0;
  try {
    // "/Date(-1000)/" becomes -1000 ms, one second before the start of 1970 in UTC.
    return UnixMsToLocalDateTime(negative ? -ms : ms);
  } catch (const std::out_of_range&) {
    InvalidDate(text);
  }
}

}  // namespace

// Bad text ends in one of two ways: a shape that is not recognised returns 0, while a recognised
// shape with impossible numbers raises. So "abc" gives 0 and "2024-13-01" raises.
TDateTime DateFromText(std::string_view text) {
  if (text.empty()) return 0;
  if (text.front() == '/') return MsDateFromText(text);

  std::size_t pos = 0;
  // A leading minus is skipped and does not affect the year.
  Eat(text, pos, '-');
  int year, month, day;
  ReadDigits(text, pos, 4, year);
  if (!Eat(text, pos, '-')) return 0;
  ReadDigits(text, pos, 2, month);
  if (!Eat(text, pos, '-')) return 0;
  ReadDigits(text, pos, 2, day);
  // Tested before the time is looked at, so an impossible day raises whatever follows it.
  if (!IsValidDate(year, month, day)) InvalidDate(text);
  // Without a "T" the date is returned as it stands, with no time zone shift, and text after the
  // day is ignored: "2024-05-10 08:00" gives midnight of that day.
  if (!Eat(text, pos, 'T')) return EncodeDate(year, month, day);

  int hour, minute, second = 0, millisecond = 0;
  ReadDigits(text, pos, 2, hour);
  if (!Eat(text, pos, ':')) return EncodeDate(year, month, day);
  ReadDigits(text, pos, 2, minute);
  if (Eat(text, pos, ':')) ReadDigits(text, pos, 2, second);
  if (Eat(text, pos, '.')) {
    const int n = ReadDigits(text, pos, 3, millisecond);
    for (int i = n; i < 3; ++i) millisecond *= 10;  // ".5" is half a second
  }

  int offsetMinutes = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '+' ? 1 : -1;
    ++pos;
    int offHour, offMinute;
    // Hour and minute of the offset need two digits each, while the colon between them is
    // optional: "-0300" and "-03:00" both give -180.
    if (ReadDigits(text, pos, 2, offHour) != 2) return 0;
    Eat(text, pos, ':');
    if (ReadDigits(text, pos, 2, offMinute) != 2) return 0;
    if (offHour > 23 || offMinute > 59) InvalidDate(text);
    offsetMinutes = sign * (offHour * 60 + offMinute);
  } else {
    // A time with neither an offset nor "Z" is taken as UTC, just as if the "Z" were there.
    Eat(text, pos, 'Z');
  }
  // Anything left over means the shape was not recognised, so the result is 0 and not a partly
  // read time.
  if (pos != text.size()) return 0;
  if (hour > 23 || minute > 59 || second > 59) InvalidDate(text);

  const std::int64_t days = DaysSinceEpoch1899(year, month, day) - DaysSinceEpoch1899(1970, 1, 1);
  // The offset is subtracted to reach UTC: 10:00 at -03:00 is 600 + 180 = 780 minutes, or 13:00.
  // The conversion below then moves it to local time.
  const std::int64_t utcMs =
      (((days * 24 + hour) * 60 + minute - offsetMinutes) * 60 + second) * 1000 + millisecond;
  try {
    return UnixMsToLocalDateTime(utcMs);
  } catch (const std::out_of_range&) {
    InvalidDate(text);
  }
}

std::string FormatDouble(double value) {
  if (value == 0) value = 0;  // no "-0"
  char buf[64];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as "0.3". Large values
  // take an exponent, as in "1e+20".
  const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  if (ec != std::errc()) throw EJsonConversion("Cannot format a Double");
  return std::string(buf, p);
}

std::string ValueAsText(const TJson& v, std::string_view key) {
  switch (v.type()) {
    case TJson::value_t::string:
      return v.get_ref<const std::string&>();
    case TJson::value_t::number_integer:
      return std::to_string(v.get<std::int64_t>());
    // Kept apart from the signed case because values above 2^63 - 1 would not fit a signed 64-bit
    // integer.
    case TJson::value_t::number_unsigned:
      return std::to_string(v.get<std::uint64_t>());
    case TJson::value_t::number_float:
      return FormatDouble(v.get<double>());
    case TJson::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    default:
      TypeError(v, key, "text");
  }
}

int ValueAsInteger(const TJson& v, std::string_view key) {
  switch (v.type()) {
    case TJson::value_t::number_integer: {
      const auto i = v.get<std::int64_t>();
      if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        RangeError(std::to_string(i), key, "an Integer");
      return static_cast<int>(i);
    }
    case TJson::value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      // Compared as unsigned, so a huge value cannot turn negative and slip under the limit.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        RangeError(std::to_string(u), key, "an Integer");
      return static_cast<int>(u);
    }
    case TJson::value_t::number_float: {
      const double d = v.get<double>();
      return TruncateToInteger(d, FormatDouble(d), key);
    }
    case TJson::value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    case TJson::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      int i;
      // Plain integers are tried first, then decimals, which are truncated: "12.9" gives 12.
      // "3000000000" fails the first parse for its size, passes the second and ends as a range
      // error.
      if (ParseDecimalInteger(s, i)) return i;
      double d;
      if (ParseDecimalNumber(s, d)) return TruncateToInteger(d, Quote(s), key);
      throw EJsonConversion(KeyPrefix(key) + Quote(s) + " is not a valid Integer");
    }
    default:
      TypeError(v, key, "an Integer");
  }
}

double ValueAsDouble(const TJson& v, std::string_view key) {
  switch (v.type()) {
    case TJson::value_t::number_integer:
    case TJson::value_t::number_unsigned:
    case TJson::value_t::number_float:
      // Integers beyond 2^53 may be rounded here, as a double cannot hold them all exactly.
      return v.get<double>();
    case TJson::value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    case TJson::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      double d;
      if (ParseDecimalNumber(s, d)) return d;
      throw EJsonConversion(KeyPrefix(key) + Quote(s) + " is not a valid Double");
    }
    default:
      TypeError(v, key, "a Double");
  }
}

bool ValueAsBoolean(const TJson& v, std::string_view key) {
  switch (v.type()) {
    case TJson::value_t::boolean:
      return v.get<bool>();
    case TJson::value_t::number_integer:
    case TJson::value_t::number_unsigned:
    case TJson::value_t::number_float:
      return v.get<double>() != 0;
    case TJson::value_t::string:
      // Only the exact lower-case "true" counts; "True", "1" and other texts read as false without
      // an error.
      return v.get_ref<const std::string&>() == "true";
    default:
      TypeError(v, key, "a Boolean");
  }
}

TDateTime ValueAsDate(const TJson& v, std::string_view key) {
  switch (v.type()) {
    case TJson::value_t::number_integer:
    case TJson::value_t::number_unsigned:
    case TJson::value_t::number_float: {
      // Day counts of years 1 to 9999 only: whatever shows or sends the date
      // later turns it into calendar integers.
      const double d = v.get<double>();
      // The margin of one day at each end leaves room for the time of day: 2958465.75 is still
      // 18:00 on the last day. The negated form also refuses NaN.
      if (!(d > kFirstDay - 1 && d < kLastDay + 1)) RangeError(FormatDouble(d), key, "a date");
      return d;
    }
    case TJson::value_t::string:
      try {
        return DateFromText(v.get_ref<const std::string&>());
      } catch (const EJsonConversion& e) {
        // DateFromText does not know the key, so it is put in front of the message here.
        throw EJsonConversion(KeyPrefix(key) + e.what());
      }
    default:
      TypeError(v, key, "a date");
  }
}

// Refusing anything but an object here lets the lookups below go without a type check.
TJsonReader::TJsonReader(const TJson& value, bool nullRule) : FObject(&value), FNullRule(nullRule) {
  if (!value.is_object())
    throw EJsonConversion(std::string("Expected a JSON object, found a JSON ") + value.type_name());
}

// Tells only whether the key is there: one holding null counts as present, even where Find would
// treat it as absent.
bool TJsonReader::Has(std::string_view key) const {
  return FObject->find(std::string(key)) != FObject->end();
}

// Returns nullptr for an absent key under either rule, which callers turn into an empty value. A
// null is treated the same way only when the null rule is on; otherwise it raises.
const TJson* TJsonReader::Find(std::string_view key, const char* asWhat) const {
  const auto it = FObject->find(std::string(key));
  if (it == FObject->end()) return nullptr;
  if (it->is_null()) {
    if (FNullRule) return nullptr;
    throw EJsonConversion(KeyPrefix(key) + "null cannot be read as " + asWhat);
  }
  return &*it;
}

std::string TJsonReader::Text(std::string_view key) const {
  const TJson* v = Find(key, "text");
  return v ? ValueAsText(*v, key) : std::string();
}

int TJsonReader::Integer(std::string_view key) const {
  const TJson* v = Find(key, "an Integer");
  return v ? ValueAsInteger(*v, key) : 0;
}

double TJsonReader::Double(std::string_view key) const {
  const TJson* v = Find(key, "a Double");
  return v ? ValueAsDouble(*v, key) : 0;
}

bool TJsonReader::Boolean(std::string_view key) const {
  const TJson* v = Find(key, "a Boolean");
  return v ? ValueAsBoolean(*v, key) : false;
}

TDateTime TJsonReader::Date(std::string_view key) const {
  const TJson* v = Find(key, "a date");
  return v ? ValueAsDate(*v, key) : 0;
}

TJsonReader TJsonReader::Object(std::string_view key) const {
  const TJson* v = Find(key, "an object");
  // Reads through an absent object then find nothing and give empty values, so callers can chain
  // lookups without testing each level. The null rule is handed down to the nested reader.
  if (!v) return TJsonReader(EmptyObject(), FNullRule);
  if (!v->is_object()) TypeError(*v, key, "an object");
  return TJsonReader(*v, FNullRule);
}

// The result refers into the parsed document, or to the shared empty array when the key is absent;
// nothing is copied.
const TJson& TJsonReader::Array(std::string_view key) const {
  const TJson* v = Find(key, "an array");
  if (!v) return EmptyArray();
  if (!v->is_array()) TypeError(*v, key, "an array");
  return *v;
}

std::vector<TJsonReader> TJsonReader::Objects(std::string_view key) const {
  const TJson& array = Array(key);
  std::vector<TJsonReader> result;
  result.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    // A null element raises as well, even with the null rule on, since that rule covers only
    // values looked up by key.
    if (!array[i].is_object())
      throw EJsonConversion(KeyPrefix(key) + "element " + std::to_string(i) + " is a JSON " +
                            array[i].type_name() + ", not an object");
    result.emplace_back(array[i], FNullRule);
  }
  return result;
}

TJson JsonDouble(double value) {
  // JSON has no form for NaN or infinity; the library would write null in their place.
  if (!std::isfinite(value))
    throw EJsonConversion("A Double that is not a finite number cannot be sent");
  const std::string text = FormatDouble(value);
  double rounded = 0;
  // Reading the 15-digit text back gives the double closest to it, so 0.1 + 0.2 is sent as 0.3 and
  // not as 0.30000000000000004.
  std::from_chars(text.data(), text.data() + text.size(), rounded);
  // Integral values below 1e15 print all their digits as an integer; the rest
  // print as the shortest text of the rounded value, which has at most 15
  // significant digits.
  if (std::fabs(rounded) < 1e15 && rounded == std::trunc(rounded))
    return TJson(static_cast<std::int64_t>(rounded));
  return TJson(rounded);
}

TJson JsonDate(TDate value) { return FormatIsoDate(value); }

// Indents by two spaces. dump raises when a string in the body is not valid UTF-8, so such a body
// is not sent.
std::string SerializeBody(const TJson& body) { return body.dump(2); }

}  // namespace QD::detail
