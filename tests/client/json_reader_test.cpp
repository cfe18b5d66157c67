/*
 * Pins down how TJsonReader converts JSON values into the client's types, without a server or an
 * Asaas object. Tables of literals are wrapped one at a time into a small document under the key
 * "k" and read through a pointer to the method being tested. One helper expects a value, the other
 * an EJsonConversion. Later tests cover nulls, absent keys, key matching, nested objects,
 * enumerations and the wording of errors.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AsaasJson.h"

namespace QD::detail {
namespace {

// {"k": <literal>}
TJson Doc(const std::string& literal) { return TJson::parse(R"({"k": )" + literal + "}"); }

// One accepted case: the JSON literal as it stands in the text, quotes included, and the value it
// must give. The quotes matter, as 1 and "1" can read differently.
template <class T>
struct Conversion {
  const char* literal;
  T expected;
};

// Takes the read method as a member pointer, so one loop serves the different types; T is both the
// type of the expected values and the return type of the method.
template <class T>
void ExpectConversions(std::initializer_list<Conversion<T>> cases,
                       T (TJsonReader::*read)(std::string_view) const) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    const TJson doc = Doc(c.literal);
    // The null rule concerns nulls alone, so a value that is present must read the same with it on
    // and off.
    for (const bool nullRule : {false, true})
      EXPECT_EQ((TJsonReader(doc, nullRule).*read)("k"), c.expected);
  }
}

template <class T>
void ExpectConversionErrors(std::initializer_list<const char*> literals,
                            T (TJsonReader::*read)(std::string_view) const) {
  for (const char* literal : literals) {
    SCOPED_TRACE(literal);
    // Parsed outside the EXPECT_THROW, so the expected exception can come just from building the
    // reader or from the read.
    const TJson doc = Doc(literal);
    // Run with the lenient null rule, to show that it does not soften the other conversions.
    EXPECT_THROW((TJsonReader(doc, true).*read)("k"), EJsonConversion);
  }
}

TEST(JsonReader, ValuesReadAsText) {
  // The largest unsigned 64-bit number keeps its digits, which a detour through double would lose.
  // Fractional numbers are written in short form: 159.0 loses its fraction and 0.30000000000000004
  // rounds to "0.3".
  ExpectConversions<std::string>({{R"("abc")", "abc"},
                                  {R"("")", ""},
                                  {"42", "42"},
                                  {"-7", "-7"},
                                  {"18446744073709551615", "18446744073709551615"},
                                  {"159.0", "159"},
                                  {"150.5", "150.5"},
                                  {"0.30000000000000004", "0.3"},
                                  {"1e20", "1e+20"},
                                  {"true", "true"},
                                  {"false", "false"}},
                                 &TJsonReader::Text);
  ExpectConversionErrors({"[]", "{}"}, &TJsonReader::Text);
}

TEST(JsonReader, ValuesReadAsInteger) {
  // Fractions are cut toward zero, so -12.9 gives -12 where rounding down would give -13. Text is
  // read as a number first, which is why "12.7" gives 12 and "1e3" gives 1000.
  ExpectConversions<int>({{"42", 42},
                          {"-42", -42},
                          {"12.9", 12},
                          {"-12.9", -12},
                          {"true", 1},
                          {"false", 0},
                          {R"("42")", 42},
                          {R"("+42")", 42},
                          {R"("-42")", -42},
                          {R"("12.7")", 12},
                          {R"("-12.7")", -12},
                          {R"("2147483647")", 2147483647},
                          {R"("1e3")", 1000}},
                         &TJsonReader::Integer);
  // Text must be a number from its first character to its last, so a leading blank, a decimal
  // comma or trailing letters fail. A value outside the range of int, such as 3000000000 against a
  // maximum of 2147483647, raises an error instead of wrapping.
  ExpectConversionErrors({R"("abc")", R"("12abc")", R"("")", R"(" 12")", R"("12,5")", "3000000000",
                          "-3000000000", "1e12", R"("99999999999")", "[1]", "{}"},
                         &TJsonReader::Integer);
}

TEST(JsonReader, ValuesReadAsDouble) {
  ExpectConversions<double>({{"159", 159.0},
                             {"150.5", 150.5},
                             {"-0.25", -0.25},
                             {"true", 1.0},
                             {"false", 0.0},
                             {R"("150.5")", 150.5},
                             {R"("-3")", -3.0},
                             {R"("1e3")", 1000.0}},
                            &TJsonReader::Double);
  // "1e999" exceeds the range of double and "nan" is no usable figure, so both are refused even
  // though common C parsing functions accept such text.
  ExpectConversionErrors({R"("1,5")", R"("abc")", R"("")", R"("1e999")", R"("nan")", "[]"},
                         &TJsonReader::Double);
}

TEST(JsonReader, ValuesReadAsBoolean) {
  // A number is true when it is not zero, and 0.5 shows that it is not cut to an integer first.
  // Text is true just for the exact "true"; other text gives false without an error, so the text
  // "1" is false while the number 1 is true.
  ExpectConversions<bool>({{"true", true},
                           {"false", false},
                           {"1", true},
                           {"0", false},
                           {"0.5", true},
                           {"-2", true},
                           {R"("true")", true},
                           {R"("True")", false},
                           {R"("yes")", false},
                           {R"("1")", false}},
                          &TJsonReader::Boolean);
  ExpectConversionErrors({"[]", "{}"}, &TJsonReader::Boolean);
}

TEST(JsonReader, NumberReadAsDateIsTheDayCount) {
  // A number is taken as the day count itself, with its fraction kept. Empty text gives 0 here,
  // although Integer and Double refuse it.
  ExpectConversions<double>({{"45356", 45356.0}, {"45356.5", 45356.5}, {R"("")", 0.0}},
                            &TJsonReader::Date);
  // True is refused, unlike in the numeric reads where it counts as 1, and so is a text date with
  // month 13.
  ExpectConversionErrors({"true", "[]", "{}", R"("2024-13-01")"}, &TJsonReader::Date);
}

// Every scalar read of a null: empty value under the null rule, an error
// naming the key without it. An absent key gives the empty value either way.
TEST(JsonReader, NullRuleAndAbsentKeys) {
  const TJson doc = TJson::parse(R"({"k": null})");
  struct Read {
    const char* name;
    // Reads the key and checks for the empty value in one step, so the same function serves the
    // cases that must succeed and the one that must throw.
    std::function<void(const TJsonReader&, const char*)> expectEmpty;
  } reads[] = {
      {"Text", [](const TJsonReader& r, const char* k) { EXPECT_EQ(r.Text(k), ""); }},
      {"Integer", [](const TJsonReader& r, const char* k) { EXPECT_EQ(r.Integer(k), 0); }},
      {"Double", [](const TJsonReader& r, const char* k) { EXPECT_EQ(r.Double(k), 0.0); }},
      {"Boolean", [](const TJsonReader& r, const char* k) { EXPECT_FALSE(r.Boolean(k)); }},
      {"Date", [](const TJsonReader& r, const char* k) { EXPECT_EQ(r.Date(k), 0.0); }},
      {"Objects", [](const TJsonReader& r, const char* k) { EXPECT_TRUE(r.Objects(k).empty()); }},
      {"Object", [](const TJsonReader& r, const char* k) { EXPECT_EQ(r.Object(k).Text("x"), ""); }},
  };
  for (const auto& read : reads) {
    SCOPED_TRACE(read.name);
    read.expectEmpty(TJsonReader(doc, true), "k");
    read.expectEmpty(TJsonReader(doc, true), "absent");
    read.expectEmpty(TJsonReader(doc, false), "absent");
    try {
      // Here the read has to throw before the check inside the function matters; coming back
      // normally reaches the explicit failure below.
      read.expectEmpty(TJsonReader(doc, false), "k");
      ADD_FAILURE() << "null read without the null rule did not fail";
    } catch (const EJsonConversion& e) {
      EXPECT_NE(std::string(e.what()).find("\"k\""), std::string::npos) << e.what();
    }
  }
}

TEST(JsonReader, KeysMatchExactly) {
  const TJson doc = TJson::parse(R"({"Id": "upper", "id ": "blank", "name": "x"})");
  // Built without the null rule: an absent key still gives empty text, so "Id" and "id " are shown
  // not to match "id".
  const TJsonReader r(doc, false);
  EXPECT_EQ(r.Text("id"), "");
  EXPECT_EQ(r.Text("Name"), "");
  EXPECT_EQ(r.Text("name"), "x");
}

TEST(JsonReader, ObjectsOfAnArray) {
  const TJson doc = TJson::parse(R"({"data": [{"id": "a"}, {"id": "b"}], "bad": [{"id": "a"}, 3],
                                     "str": "x"})");
  const TJsonReader r(doc, true);
  const auto items = r.Objects("data");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Text("id"), "a");
  EXPECT_EQ(items[1].Text("id"), "b");
  // The readers handed out for the elements inherit the null rule of their parent.
  EXPECT_TRUE(items[1].NullRule());
  // One element that is not an object fails the whole array, even though the first element is
  // fine.
  EXPECT_THROW(r.Objects("bad"), EJsonConversion);
  EXPECT_THROW(r.Objects("str"), EJsonConversion);
  EXPECT_THROW(r.Object("str"), EJsonConversion);
  // The constructor itself refuses a value that is not an object, before anything is read.
  EXPECT_THROW(TJsonReader(doc["data"], true), EJsonConversion);
}

TEST(JsonReader, EnumerationsMatchWithoutCaseAndKeepUnknownText) {
  const TJson doc = TJson::parse(
      R"({"a": "credit_card", "b": "DEBIT_CARD", "c": null, "d": "PAYMENT_DUEDATE_WARNING"})");
  const TJsonReader r(doc, true);
  EXPECT_EQ(r.Enum<TBillingType>("a"), TBillingType::CREDIT_CARD);
  const auto unknown = r.Enum<TBillingType>("b");
  // Unknown text is no error: Known() turns false and Identifier() returns what was received, so a
  // value the service adds later is not lost.
  EXPECT_FALSE(unknown.Known());
  EXPECT_EQ(unknown.Identifier(), "DEBIT_CARD");
  // Under the null rule a null gives an enumeration value that is not known, rather than the first
  // member.
  EXPECT_FALSE(r.Enum<TBillingType>("c").Known());
  EXPECT_EQ(r.Enum<TNotificationEvent>("d"), TNotificationEvent::PAYMENT_DUEDATE_WARNING);
}

TEST(JsonReader, ConversionMessagesNameKeyAndValue) {
  const TJson doc = TJson::parse(R"({"city": "abc", "when": "2024-13-01"})");
  const TJsonReader r(doc, true);
  try {
    r.Integer("city");
    // FAIL leaves the test at once, so the date half below runs just when the integer read has
    // thrown.
    FAIL();
  } catch (const EJsonConversion& e) {
    // The full text is fixed: the key in quotes, the value as received and the name of the target
    // type. Dates have a wording of their own, checked below.
    EXPECT_STREQ(e.what(), R"(Key "city": "abc" is not a valid Integer)");
  }
  try {
    r.Date("when");
    FAIL();
  } catch (const EJsonConversion& e) {
    EXPECT_STREQ(e.what(), R"(Key "when": "2024-13-01" is not a valid date or time)");
  }
}

}  // namespace
}  // namespace QD::detail
