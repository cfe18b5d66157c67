/*
 * Converts between calendar dates and day numbers, and does month arithmetic on them. DayFromCivil
 * and CivilFromDay are inverses, and the other date functions go through one or both. Text and the
 * clock enter through ParseIsoDate and LocalToday, which both end in DayFromCivil. DayFromCivil
 * checks nothing, so ParseIsoDate must refuse impossible dates before calling it.
 */
#include "CivilDate.h"

#include <cstdio>
#include <ctime>

namespace QD::Sandbox {

// Howard Hinnant's days_from_civil / civil_from_days.
TDay DayFromCivil(int year, unsigned month, unsigned day) {
  // Years run from March so that the leap day comes last: 1970-01-01 becomes year 1969, day 306,
  // and the result is 0.
  const int y = year - (month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted first; era must round down to
  // keep yoe within 0 to 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<TDay>(era) * 146097 + static_cast<TDay>(doe) - 719468;
}

void CivilFromDay(TDay z, int& year, unsigned& month, unsigned& dayOfMonth) {
  z += 719468;
  const TDay era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Removes the leap days passed so far before dividing by 365: for day 0, doe is 135080 and yoe
  // is 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  dayOfMonth = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(static_cast<TDay>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

static unsigned LastDayOfMonth(int year, unsigned month) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::optional<TDay> ParseIsoDate(std::string_view text) {
  // The length is tested first so that the fixed positions read below exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t from, std::size_t count, int& out) {
    out = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y = 0, m = 0, d = 0;
  if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return std::nullopt;
  if (y < 1900 || m < 1 || m > 12 || d < 1) return std::nullopt;
  if (static_cast<unsigned>(d) > LastDayOfMonth(y, static_cast<unsigned>(m))) return std::nullopt;
  return DayFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
}

std::string FormatIsoDate(TDay day) {
  int y = 0;
  unsigned m = 0, d = 0;
  CivilFromDay(day, y, m, d);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", y, m, d);
  return buffer;
}

TDay AddMonths(TDay day, int months) {
  int y = 0;
  unsigned m = 0, d = 0;
  CivilFromDay(day, y, m, d);
  // Months counted from year 0: 2024-01-31 plus 1 gives 24289, so year 2024, month 2, and the day
  // is clamped to 29.
  int index = y * 12 + static_cast<int>(m) - 1 + months;
  const int ny = index / 12;
  const unsigned nm = static_cast<unsigned>(index % 12) + 1;
  const unsigned last = LastDayOfMonth(ny, nm);
  return DayFromCivil(ny, nm, d > last ? last : d);
}

TDay LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DayFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday));
}

}  // namespace QD::Sandbox
