/*
 * Pins the mapping between the service's enum identifiers and the C++ members. EnumToIdentifier
 * and EnumFromIdentifier convert plain members, with nullopt for a text that matches none.
 * TEnumValue wraps a member but also keeps an unmatched text, so a value the client does not know
 * survives being read.
 */
#include <gtest/gtest.h>

#include <string>

#include "QDAsaasTypes.h"

namespace QD {
namespace {

TEST(Enums, MemberCountsAndLastMembers) {
  EXPECT_EQ(EnumCount<TStatusPayment>(), 12u);
  EXPECT_EQ(EnumCount<TNotificationEvent>(), 6u);
  EXPECT_EQ(EnumFromIdentifier<TStatusPayment>("AWAITING_RISK_ANALYSIS"),
            TStatusPayment::AWAITING_RISK_ANALYSIS);
  // Members count from 0, so the last of 12 is 11; a member inserted before it shifts this number.
  EXPECT_EQ(static_cast<int>(TStatusPayment::AWAITING_RISK_ANALYSIS), 11);
  EXPECT_EQ(EnumFromIdentifier<TNotificationEvent>("SEND_LINHA_DIGITAVEL"),
            TNotificationEvent::SEND_LINHA_DIGITAVEL);
  EXPECT_EQ(static_cast<int>(TNotificationEvent::SEND_LINHA_DIGITAVEL), 5);
}

TEST(Enums, IdentifiersAreWrittenExactly) {
  EXPECT_EQ(EnumToIdentifier(TBillingType::CREDIT_CARD), "CREDIT_CARD");
  EXPECT_EQ(EnumToIdentifier(TCicle::MONTHLY), "MONTHLY");
  EXPECT_EQ(EnumToIdentifier(TCicle::SEMIANNUALLY), "SEMIANNUALLY");
  EXPECT_EQ(EnumToIdentifier(TStatusSubscriptions::EXPIRED), "EXPIRED");
  EXPECT_EQ(EnumToIdentifier(TAmbiente::Sandbox), "Sandbox");
  // The number 4 belongs to no member here, and the answer is an empty text rather than an error.
  EXPECT_EQ(EnumToIdentifier(static_cast<TBillingType>(4)), "");
}

// Only letter case is forgiven: a trailing space is not trimmed and makes the text unknown.
TEST(Enums, ReadingIgnoresLetterCase) {
  struct Case {
    const char* text;
    std::optional<TBillingType> expected;
  } cases[] = {
      {"CREDIT_CARD", TBillingType::CREDIT_CARD},
      {"credit_card", TBillingType::CREDIT_CARD},
      {"Pix", TBillingType::PIX},
      {"boleto", TBillingType::BOLETO},
      {"DEBIT_CARD", std::nullopt},
      {"CREDIT_CARD ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EnumFromIdentifier<TBillingType>(c.text), c.expected);
  }
  EXPECT_EQ(EnumFromIdentifier<TNotificationEvent>("payment_duedate_warning"),
            TNotificationEvent::PAYMENT_DUEDATE_WARNING);
}

TEST(EnumValue, UnknownIdentifierIsKeptAndShown) {
  const auto refund = TEnumValue<TStatusPayment>::FromIdentifier("REFUND_REQUESTED");
  EXPECT_FALSE(refund.Known());
  EXPECT_EQ(refund.Identifier(), "REFUND_REQUESTED");
  EXPECT_FALSE(refund == TStatusPayment::PENDING);
  // Two unknown values with different texts are unequal, so the kept text takes part in the
  // comparison.
  EXPECT_FALSE(refund == TEnumValue<TStatusPayment>::FromIdentifier("REFUNDED"));

  const auto known = TEnumValue<TStatusPayment>::FromIdentifier("received");
  EXPECT_TRUE(known.Known());
  EXPECT_EQ(known, TStatusPayment::RECEIVED);
  // A recognised text is not kept as received: "received" comes back in the member's own spelling.
  EXPECT_EQ(known.Identifier(), "RECEIVED");
}

TEST(EnumValue, AssigningAMemberForgetsTheUnknownText) {
  auto v = TEnumValue<TBillingType>::FromIdentifier("DEBIT_CARD");
  v = TBillingType::PIX;
  EXPECT_TRUE(v.Known());
  EXPECT_EQ(v.Identifier(), "PIX");
  EXPECT_EQ(v, TEnumValue<TBillingType>(TBillingType::PIX));
}

TEST(EnumValue, NewValueIsTheFirstMember) {
  EXPECT_EQ(TEnumValue<TCicle>(), TCicle::WEEKLY);
  EXPECT_EQ(TEnumValue<TNotificationEvent>().Identifier(), "PAYMENT_RECEIVED");
}

}  // namespace
}  // namespace QD
