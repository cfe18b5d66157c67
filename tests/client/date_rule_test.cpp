/*
 * Checks how date text from JSON becomes a TDateTime, a count of days from 1899-12-30 with the
 * time of day as a fraction, and how that number turns back into calendar parts, Unix milliseconds
 * and ISO text. The parameterised tests run the same inputs under two time zones, because a text
 * with a time is shifted to local time while a plain date is not. The last two tests are pure
 * calendar arithmetic and run outside the zone fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "AsaasJson.h"
#include "QDDateTime.h"

namespace QD::detail {
namespace {

// Serial day numbers, worked out by hand: 2024-03-05 and 2018-12-01.
constexpr double k20240305 = 45356;
constexpr double k20181201 = 43435;
constexpr double kHour = 1.0 / 24;

// Runs each test under one time zone and restores the process's TZ after.
class DateRuleInZone : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // replaces the variable.
    if (const char* old = std::getenv("TZ")) FOldTz = old;
    setenv("TZ", GetParam(), 1);
    // The C library may keep the zone it read earlier; tzset makes it read TZ again, so it has to
    // follow each change.
    tzset();
  }
  void TearDown() override {
    if (FOldTz)
      setenv("TZ", FOldTz->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  bool InSaoPaulo() const { return std::string(GetParam()) == "America/Sao_Paulo"; }

 private:
  std::optional<std::string> FOldTz;
};

struct DateCase {
  const char* text;
  double saoPaulo;  // expected TDateTime with TZ=America/Sao_Paulo
  double tokyo;     // expected TDateTime with TZ=Asia/Tokyo
};

// Example for the millisecond form: 1709640000 s / 86400 = 19787.5 days since 1970-01-01, which is
// serial day 25569. The sum 45356.5 is noon UTC on 2024-03-05, so Sao Paulo expects 9 hours and
// Tokyo 21.
const DateCase kDateCases[] = {
    {"", 0, 0},
    // A plain date is the day at 00:00 whatever the zone.
    {"2024-03-05", k20240305, k20240305},
    {"-2024-03-05", k20240305, k20240305},
    {"2024-3-5", k20240305, k20240305},
    {"2024-03-05 12:34:56", k20240305, k20240305},
    {"2024-03-05garbage", k20240305, k20240305},
    {"2024-03-05T12", k20240305, k20240305},
    // Noon UTC: 09:00 in Sao Paulo (UTC-3), 21:00 in Tokyo (UTC+9).
    {"2024-03-05T12:00:00Z", k20240305 + 9 * kHour, k20240305 + 21 * kHour},
    {"2024-03-05T12:00:00", k20240305 + 9 * kHour, k20240305 + 21 * kHour},
    {"2024-03-05T12:00Z", k20240305 + 9 * kHour, k20240305 + 21 * kHour},
    {"2024-03-05T12:00:00.250Z", k20240305 + 9 * kHour + 0.25 / 86400,
     k20240305 + 21 * kHour + 0.25 / 86400},
    {"2024-03-05T12:00:00.5Z", k20240305 + 9 * kHour + 0.5 / 86400,
     k20240305 + 21 * kHour + 0.5 / 86400},
    // Offsets: +03:00 means 09:00 UTC; -0300 means 15:00 UTC.
    {"2024-03-05T12:00:00+03:00", k20240305 + 6 * kHour, k20240305 + 18 * kHour},
    {"2024-03-05T12:00:00-0300", k20240305 + 12 * kHour, k20240305 + 1},
    {"2024-03-05T12:00:00+00:00", k20240305 + 9 * kHour, k20240305 + 21 * kHour},
    // Sao Paulo kept summer time (UTC-2) in December 2018.
    {"2018-12-01T12:00:00Z", k20181201 + 10 * kHour, k20181201 + 21 * kHour},
    // Milliseconds since 1970 UTC; a signed suffix is ignored.
    {"/Date(1709640000000)/", k20240305 + 9 * kHour, k20240305 + 21 * kHour},
    {"/Date(1709640000000+0300)/", k20240305 + 9 * kHour, k20240305 + 21 * kHour},
    {"/Date(1709640000000-0500)/", k20240305 + 9 * kHour, k20240305 + 21 * kHour},
    // Unrecognised forms give 0 (not set).
    {"/Date(1709640000000)", 0, 0},
    {"/Date()/", 0, 0},
    {"/Date(abc)/", 0, 0},
    {"/Dote(1709640000000)/", 0, 0},
    {"2024/03/05", 0, 0},
    {"20240305", 0, 0},
    {"05.03.2024", 0, 0},
    {"2024-03", 0, 0},
    {"2024-03-05T12:00:00X", 0, 0},
    {"2024-03-05T12:00:00Zjunk", 0, 0},
    {"2024-03-05T12:00:00+03", 0, 0},
    {"2024-03-05T12:00:00.1234Z", 0, 0},
};

TEST_P(DateRuleInZone, Cases) {
  for (const auto& c : kDateCases) {
    SCOPED_TRACE(c.text);
    // The tolerance of 1e-9 day is about 0.09 ms. It absorbs rounding in the fractions but still
    // catches a lost millisecond, which is about 1.2e-8 day.
    EXPECT_NEAR(DateFromText(c.text), InSaoPaulo() ? c.saoPaulo : c.tokyo, 1e-9);
  }
}

// These texts have a recognised shape but an impossible part, so they throw, unlike the
// unrecognised shapes in kDateCases, which give 0.
TEST_P(DateRuleInZone, OutOfRangePartsAreConversionErrors) {
  for (const char* text : {"2024-13-01", "2024-00-10", "2024-03-32", "2023-02-29", "0000-01-01",
                           "2024-03-05T24:00:00Z", "2024-03-05T12:60:00Z", "2024-03-05T12:00:60Z",
                           "2024-03-05T12:00:00+24:00", "2024-03-05T12:00:00+03:60"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(DateFromText(text), EJsonConversion);
  }
  EXPECT_NO_THROW(DateFromText("2024-02-29"));
}

TEST_P(DateRuleInZone, LocalMomentsRoundTrip) {
  // The moments are the epoch itself, one with odd milliseconds, one in Sao Paulo's summer time,
  // and one a day before 1970. Equality is exact, so the way back must round to the whole
  // millisecond.
  for (const std::int64_t ms : {0LL, 1709640000123LL, 1543665600000LL, -86400000LL}) {
    SCOPED_TRACE(ms);
    EXPECT_EQ(LocalDateTimeToUnixMs(UnixMsToLocalDateTime(ms)), ms);
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, DateRuleInZone, testing::Values("America/Sao_Paulo", "Asia/Tokyo"),
                         [](const auto& info) {
                           // Test names may not contain a slash, hence the short forms. A third
                           // zone would need its own name here and its own column in DateCase.
                           return std::string(info.param) == "Asia/Tokyo" ? "Tokyo" : "SaoPaulo";
                         });

TEST(DateTime, CalendarArithmetic) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2024, 3, 5), k20240305);
  EXPECT_EQ(EncodeDateTime(2024, 3, 5, 18, 0, 0, 0), k20240305 + 0.75);
  // Before the epoch the time of day counts away from zero.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_THROW(EncodeDate(2023, 2, 29), std::out_of_range);

  // Half a second has no exact binary fraction, so decoding must round to the nearest millisecond;
  // cutting off could give 499.
  const TDateTimeParts p = DecodeDateTime(k20240305 + 0.75 + 0.5 / 86400);
  EXPECT_EQ(p.Year, 2024);
  EXPECT_EQ(p.Month, 3);
  EXPECT_EQ(p.Day, 5);
  EXPECT_EQ(p.Hour, 18);
  EXPECT_EQ(p.Minute, 0);
  EXPECT_EQ(p.Second, 0);
  EXPECT_EQ(p.Millisecond, 500);
}

// The day part is cut towards zero: 45356.999 stays on its day, and -1.25 gives day -1,
// 1899-12-29, where rounding down would give the 28th.
TEST(DateTime, IsoDateOfTheDayPart) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {{0, "1899-12-30"},
               {2, "1900-01-01"},
               {k20240305, "2024-03-05"},
               {k20240305 + 0.999, "2024-03-05"},
               {-1.25, "1899-12-29"},
               {EncodeDate(1, 1, 1), "0001-01-01"},
               {EncodeDate(9999, 12, 31), "9999-12-31"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatIsoDate(c.value), c.expected);
  }
}

}  // namespace
}  // namespace QD::detail
