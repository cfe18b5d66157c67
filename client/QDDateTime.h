// TDateTime arithmetic: days since 1899-12-30 with the time of day as the
// fraction, in local time. Calendar maths is proleptic Gregorian; moments are
// brought to and from local time through the C library (TZ is honoured).
#pragma once

#include <cstdint>
#include <string>

#include "QDAsaasTypes.h"

namespace QD {

// True for a real calendar day, years 1 to 9999.
bool IsValidDate(int year, int month, int day);

// Days from 1899-12-30 to the given day; no range check.
std::int64_t DaysSinceEpoch1899(int year, int month, int day);

// The day (and time) as a TDateTime. Raises std::out_of_range for a day that
// does not exist or a time outside 00:00:00.000 to 23:59:59.999.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond);

struct TDateTimeParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Calendar parts of a TDateTime, the time rounded to the millisecond.
TDateTimeParts DecodeDateTime(TDateTime value);

// A moment (milliseconds since 1970-01-01 UTC) as local TDateTime, and back.
// Raise std::out_of_range when the C library cannot represent the moment.
TDateTime UnixMsToLocalDateTime(std::int64_t unixMs);
std::int64_t LocalDateTimeToUnixMs(TDateTime value);

// "YYYY-MM-DD" of the day part: four-digit year, two-digit month and day.
std::string FormatIsoDate(TDate value);

}  // namespace QD
