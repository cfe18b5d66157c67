/*
 * Converts between calendar dates, Unix milliseconds and TDateTime, a count of days from
 * 1899-12-30 whose fraction is the time of day. Encoding checks the parts, counts days from 1970,
 * shifts them to 1899 and adds the time; decoding goes back the same way, rounded to milliseconds.
 * The Unix conversions build on these two and on the process's local time zone. Values out of
 * range throw std::out_of_range.
 */
#include "QDDateTime.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace QD {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Requires m from 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 (Howard Hinnant's civil-date algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the previous year, which puts the leap day at the
  // year's end.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years too.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, y is 1969, era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: 0 gives 1970-01-01.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// Equals -25569, the days from 1970-01-01 back to 1899-12-30.
const std::int64_t kEpoch1899 = DaysFromCivil(1899, 12, 30);

// Negative TDateTime values keep the time of day as a positive fraction
// counted away from zero: -1.25 is 1899-12-29 06:00.
TDateTime Combine(std::int64_t days, std::int64_t msOfDay) {
  const double frac = static_cast<double>(msOfDay) / static_cast<double>(kMsPerDay);
  return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  // The month is tested before DaysInMonth uses it as an index.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

std::int64_t DaysSinceEpoch1899(int year, int month, int day) {
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch1899;
}

TDateTime EncodeDate(int year, int month, int day) {
  return EncodeDateTime(year, month, day, 0, 0, 0, 0);
}

// Example: 1970-01-01 06:00 gives 25569.25.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  if (!IsValidDate(year, month, day)) throw std::out_of_range("Invalid date");
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    throw std::out_of_range("Invalid time");
  const std::int64_t ms =
      ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  return Combine(DaysSinceEpoch1899(year, month, day), ms);
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  // NaN fails no comparison with the limit, hence isfinite. The limit lets through years beyond
  // the 1 to 9999 that encoding accepts.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
    throw std::out_of_range("Date-time value out of range");
  std::int64_t days = static_cast<std::int64_t>(std::trunc(value));
  // The absolute value makes -0.25 and 0.25 both read as 06:00 on 1899-12-30.
  std::int64_t ms = std::llround(std::fabs(value - static_cast<double>(days)) * kMsPerDay);
  if (ms >= kMsPerDay) {  // rounding reached the next midnight
    ms -= kMsPerDay;
    days += value >= 0 ? 1 : -1;
  }
  TDateTimeParts p;
  CivilFromDays(days + kEpoch1899, p.Year, p.Month, p.Day);
  p.Millisecond = static_cast<int>(ms % 1000);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Hour = static_cast<int>(ms / 3600000);
  return p;
}

TDateTime UnixMsToLocalDateTime(std::int64_t unixMs) {
  std::int64_t secs = unixMs / 1000;
  std::int64_t rest = unixMs % 1000;
  // Division truncates toward zero, so -1 ms becomes second -1 plus 999 ms.
  if (rest < 0) {
    rest += 1000;
    --secs;
  }
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr)
    throw std::out_of_range("Moment out of the range of local time");
  // EncodeDateTime refuses second 60, so a leap second is stored as 59.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec == 60 ? 59 : local.tm_sec,
                        static_cast<int>(rest));
}

std::int64_t LocalDateTimeToUnixMs(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::tm local{};
  local.tm_year = p.Year - 1900;
  local.tm_mon = p.Month - 1;
  local.tm_mday = p.Day;
  local.tm_hour = p.Hour;
  local.tm_min = p.Minute;
  local.tm_sec = p.Second;
  // Lets mktime decide whether daylight saving applies.
  local.tm_isdst = -1;
  errno = 0;
  const std::time_t t = std::mktime(&local);
  // -1 is also a valid result, one second before 1970 UTC, so errno decides.
  if (t == static_cast<std::time_t>(-1) && errno != 0)
    throw std::out_of_range("Date-time out of the range of local time");
  return static_cast<std::int64_t>(t) * 1000 + p.Millisecond;
}

std::string FormatIsoDate(TDate value) {
  const TDateTimeParts p = DecodeDateTime(value);
  // Years within DecodeDateTime's limit need at most five characters, so the text fits.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
  return buf;
}

}  // namespace QD
