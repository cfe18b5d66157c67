/*
 * Pins the exact text that doubles, dates, enumeration values and whole bodies take as JSON.
 * JsonDouble and FormatDouble must agree on each row of one table, and SerializeBody lays out an
 * object built from such values. Comparison is by full string, so a change in rounding,
 * indentation or key order fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "AsaasJson.h"

namespace QD::detail {
namespace {

TEST(JsonWriter, DoublesGoOutWithUpTo15SignificantDigits) {
  // As a double 0.1 + 0.2 is 0.30000000000000004, which 15 digits round to 0.3. 1e15 needs 16
  // digits and switches to exponent form, while 999999999999999 still fits. Negative zero loses
  // its sign.
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {150, "150"},
      {150.5, "150.5"},
      {159.9, "159.9"},
      {0.1 + 0.2, "0.3"},
      {-0.0, "0"},
      {-42.25, "-42.25"},
      {123456789012.345, "123456789012.345"},
      {999999999999999, "999999999999999"},
      {1e15, "1e+15"},
      {1234567890123456789.0, "1.23456789012346e+18"},
      {0.000001, "1e-06"},
      {2.675, "2.675"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(JsonDouble(c.value).dump(), c.expected);
    EXPECT_EQ(FormatDouble(c.value), c.expected);
  }
}

TEST(JsonWriter, NonFiniteDoubleIsRefused) {
  EXPECT_THROW(JsonDouble(std::numeric_limits<double>::quiet_NaN()), EJsonConversion);
  EXPECT_THROW(JsonDouble(std::numeric_limits<double>::infinity()), EJsonConversion);
}

TEST(JsonWriter, DatesAndEnumerations) {
  // Day 0 is 1899-12-30, so 45356 is 2024-03-05; the .75 (18:00) is dropped.
  EXPECT_EQ(JsonDate(45356.75).dump(), R"("2024-03-05")");
  EXPECT_EQ(JsonDate(2).dump(), R"("1900-01-01")");
  EXPECT_EQ(JsonEnum(TEnumValue<TBillingType>(TBillingType::CREDIT_CARD)).dump(),
            R"("CREDIT_CARD")");
  EXPECT_EQ(JsonEnum(TEnumValue<TBillingType>::FromIdentifier("debit_card")).dump(),
            R"("debit_card")");
}

TEST(JsonWriter, BodyIsIndentedAndKeepsKeyOrder) {
  TJson body;
  body["name"] = "Jo\xC3\xA3o \"Q\"";
  body["email"] = "";
  body["value"] = JsonDouble(150);
  body["flag"] = false;
  body["list"] = TJson::array({TJson{{"id", "n1"}}});
  EXPECT_EQ(SerializeBody(body),
            "{\n"
            "  \"name\": \"Jo\xC3\xA3o \\\"Q\\\"\",\n"
            "  \"email\": \"\",\n"
            "  \"value\": 150,\n"
            "  \"flag\": false,\n"
            "  \"list\": [\n"
            "    {\n"
            "      \"id\": \"n1\"\n"
            "    }\n"
            "  ]\n"
            "}");
}

}  // namespace
}  // namespace QD::detail
