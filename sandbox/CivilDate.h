// Calendar dates as day numbers, the only date form the sandbox stores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace QD::Sandbox {

// Days since 1970-01-01 in the proleptic Gregorian calendar.
using TDay = std::int64_t;

TDay DayFromCivil(int year, unsigned month, unsigned day);
void CivilFromDay(TDay day, int& year, unsigned& month, unsigned& dayOfMonth);

// Strict "YYYY-MM-DD"; nothing for any other text or an impossible date.
std::optional<TDay> ParseIsoDate(std::string_view text);
std::string FormatIsoDate(TDay day);

// Same day of month `months` later, clamped to the month's last day.
TDay AddMonths(TDay day, int months);

// Today in the machine's local time zone.
TDay LocalToday();

}  // namespace QD::Sandbox
