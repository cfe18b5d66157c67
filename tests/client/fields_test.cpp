#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AsaasFieldJson.h"
#include "QDAsaasFields.h"

namespace QD {
namespace {

// A value only the i-th field of a table gets, of that field's kind.
TFieldValue Distinct(TFieldKind kind, int i) {
  TFieldValue v{kind, {}, 0, false};
  switch (kind) {
    case TFieldKind::Text:
    case TFieldKind::Enum:
      v.Text = "v" + std::to_string(i);
      break;
    case TFieldKind::Integer:
    case TFieldKind::Money:
      v.Number = 100 + i;
      break;
    case TFieldKind::Date:
      v.Number = 45000 + i;  // whole days: they go out as "YYYY-MM-DD"
      break;
    case TFieldKind::Boolean:
      v.Flag = true;
      break;
  }
  return v;
}

bool Same(const TFieldValue& a, const TFieldValue& b) {
  return a.Kind == b.Kind && a.Text == b.Text && a.Number == b.Number && a.Flag == b.Flag;
}

// Every wire name once; each field its own member (setting one leaves the
// others as they were); and what a body carries reads back as the same value.
template <class R>
void CheckTable(const char* record, const TRecordFields<R>& fields) {
  SCOPED_TRACE(record);
  std::set<std::string_view> names;
  R r{};
  for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
    const auto& f = fields[i];
    SCOPED_TRACE(std::string(f.Wire()));
    EXPECT_TRUE(names.insert(f.Wire()).second) << "named twice";
    EXPECT_EQ(f.Get(r).Kind, f.Kind());
    R before = r;
    f.Set(r, Distinct(f.Kind(), i));
    EXPECT_TRUE(Same(f.Get(r), Distinct(f.Kind(), i)));
    for (int j = 0; j < i; ++j)
      EXPECT_TRUE(Same(fields[j].Get(r), fields[j].Get(before)))
          << "shares its member with " << fields[j].Wire();

    detail::TJson body = detail::TJson::object();
    detail::PutFields(body, fields, r, {f.Wire()});
    R back{};
    detail::ReadFields(detail::TJsonReader(body, false), fields, back, {f.Wire()});
    EXPECT_TRUE(Same(f.Get(back), f.Get(r))) << body.dump();
  }
}

TEST(Fields, EachTableNamesEachMemberOnceAndRoundTrips) {
  CheckTable("customer", CustomerFields());
  CheckTable("payment", PaymentFields());
  CheckTable("subscription payment", SubscriptionPaymentFields());
  CheckTable("subscription", SubscriptionFields());
  CheckTable("notification", NotificationFields());
}

TEST(Fields, UnknownNameIsRefused) {
  EXPECT_THROW(FieldNamed(PaymentFields(), "nonexistent"), std::out_of_range);
}

TEST(Fields, UnknownEnumIdentifierIsKept) {
  const auto& status = FieldNamed(PaymentFields(), "status");
  TPayment p;
  status.Set(p, {TFieldKind::Enum, "SOMETHING_NEW", 0, false});
  EXPECT_FALSE(p.Status.Known());
  EXPECT_EQ(status.Get(p).Text, "SOMETHING_NEW");
  status.Set(p, {TFieldKind::Enum, "received", 0, false});
  EXPECT_EQ(p.Status, TStatusPayment::RECEIVED);
}

}  // namespace
}  // namespace QD
