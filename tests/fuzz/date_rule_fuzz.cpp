// The date rule and the calendar arithmetic under it. A text either gives 0, a moment, or the
// reader's conversion error; a moment written back as a day matches the text's day; calendar
// parts, days and Unix milliseconds survive their round trips.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "AsaasJson.h"
#include "QDDateTime.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "date_rule_fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

void CheckText(const std::string& text) {
  QD::TDateTime value = 0;
  try {
    value = QD::detail::DateFromText(text);
  } catch (const QD::detail::EJsonConversion&) {
    return;
  }
  if (!std::isfinite(value)) Fail("non-finite date", text);
  if (value == 0) return;
  // Every moment the rule gives lies in years 1 to 9999.
  const QD::TDateTimeParts p = QD::DecodeDateTime(value);
  if (!QD::IsValidDate(p.Year, p.Month, p.Day)) Fail("impossible day", text);
  // A bare day ("YYYY-MM-DD") is that day at midnight, whatever the zone.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-' &&
      AllDigits(std::string_view(text).substr(0, 4)) &&
      AllDigits(std::string_view(text).substr(5, 2)) &&
      AllDigits(std::string_view(text).substr(8, 2))) {
    if (QD::FormatIsoDate(value) != text) Fail("day not kept", text);
    if (value != std::trunc(value)) Fail("a bare day has a time", text);
  }
}

// Calendar parts from the input's bytes, encoded and decoded back.
void CheckParts(const uint8_t* d) {
  const int year = 1 + (d[0] | d[1] << 8) % 9999;
  const int month = 1 + d[2] % 12;
  const int day = 1 + d[3] % 31;
  const int hour = d[4] % 24, minute = d[5] % 60, second = d[6] % 60;
  const int ms = (d[7] | d[8] << 8) % 1000;
  if (!QD::IsValidDate(year, month, day)) {
    try {
      QD::EncodeDate(year, month, day);
    } catch (const std::out_of_range&) {
      return;
    }
    Fail("an impossible day was encoded");
  }
  const QD::TDateTime v = QD::EncodeDateTime(year, month, day, hour, minute, second, ms);
  const QD::TDateTimeParts p = QD::DecodeDateTime(v);
  if (p.Year != year || p.Month != month || p.Day != day || p.Hour != hour || p.Minute != minute ||
      p.Second != second || p.Millisecond != ms) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour,
                  minute, second, ms);
    Fail("parts did not survive", buf);
  }
  char iso[16];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, month, day);
  if (QD::FormatIsoDate(v) != iso) Fail("ISO day differs", iso);
  if (QD::detail::DateFromText(iso) != QD::EncodeDate(year, month, day))
    Fail("the rule reads a day differently from EncodeDate", iso);
  // Days count one by one across month and year ends.
  if (QD::DaysSinceEpoch1899(year, month, day) != static_cast<std::int64_t>(std::trunc(v)))
    Fail("day count differs", iso);
}

// A moment in Unix milliseconds comes back unchanged through local time (a zone without
// daylight saving, so every local time is unambiguous).
void CheckUnixMs(const uint8_t* d) {
  std::int64_t ms = 0;
  std::memcpy(&ms, d, sizeof ms);
  // Years 1 to 9999 are roughly +-2.5e14 ms around 1970.
  ms %= 250'000'000'000'000LL;
  QD::TDateTime v;
  try {
    v = QD::UnixMsToLocalDateTime(ms);
  } catch (const std::out_of_range&) {
    return;
  }
  const std::int64_t back = QD::LocalDateTimeToUnixMs(v);
  if (back != ms)
    Fail("Unix milliseconds changed", std::to_string(ms) + " -> " + std::to_string(back));
}

// Any double: decoded only when in range, otherwise refused, never undefined behaviour.
void CheckAnyDouble(const uint8_t* d) {
  double v;
  std::memcpy(&v, d, sizeof v);
  try {
    const QD::TDateTimeParts p = QD::DecodeDateTime(v);
    if (p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 ||
        p.Second > 59 || p.Millisecond < 0 || p.Millisecond > 999)
      Fail("time parts out of range");
  } catch (const std::out_of_range&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "<-03>3", 1);  // a fixed offset, no daylight saving
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckText(std::string(reinterpret_cast<const char*>(data), size));
  if (size >= 9) CheckParts(data);
  if (size >= 8) {
    CheckUnixMs(data);
    CheckAnyDouble(data);
  }
  return 0;
}
