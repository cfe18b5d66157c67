// Each record's fields, named once: the service's name for the field, the
// member that holds it and how its value is read and written. The client's
// JSON reader and body writers, the command-line tool's columns and the
// application's grids all work from these tables.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QDAsaasTypes.h"

namespace QD {

// How a field's value is read, written and shown.
enum class TFieldKind { Text, Integer, Money, Boolean, Date, Enum };

// What a field is used for, combined with `|`. A field with none of them is
// only sent in request bodies.
enum TFieldUse : unsigned {
  fuRead = 1,    // filled from the service's replies
  fuColumn = 2,  // one of a listing's columns
  fuShown = 4,   // in the short table view as well
};
// Read from replies and one of a listing's columns.
inline constexpr unsigned kFieldListed = fuRead | fuColumn;
// Read from replies and in the short table view too.
inline constexpr unsigned kFieldShown = fuRead | fuColumn | fuShown;

// One field's value apart from its record.
struct TFieldValue {
  TFieldKind Kind = TFieldKind::Text;  // which of the members below holds the value
  std::string Text;                    // Text, and the identifier of an Enum
  double Number = 0;                   // Integer, Money and Date (a TDateTime, 0 = not set)
  bool Flag = false;                   // Boolean
};

// One field of record type R: its wire name, its kind, what it is used for
// and the member that holds it.
template <class R>
class TRecordField {
 public:
  // A text member.
  TRecordField(std::string_view wire, std::string R::*member, unsigned uses)
      : TRecordField(wire, TFieldKind::Text, uses,
                     Getter(member,
                            [](const std::string& s) {
                              return TFieldValue{TFieldKind::Text, s, 0, false};
                            }),
                     Setter(member, [](const TFieldValue& v) { return v.Text; })) {}
  // An integer member.
  TRecordField(std::string_view wire, int R::*member, unsigned uses)
      : TRecordField(
            wire, TFieldKind::Integer, uses,
            Getter(member,
                   [](int n) {
                     return TFieldValue{TFieldKind::Integer, {}, static_cast<double>(n), false};
                   }),
            Setter(member, [](const TFieldValue& v) { return static_cast<int>(v.Number); })) {}
  // A flag member.
  TRecordField(std::string_view wire, bool R::*member, unsigned uses)
      : TRecordField(wire, TFieldKind::Boolean, uses,
                     Getter(member,
                            [](bool b) {
                              return TFieldValue{TFieldKind::Boolean, {}, 0, b};
                            }),
                     Setter(member, [](const TFieldValue& v) { return v.Flag; })) {}
  // A double member is an amount or a date; the type alone cannot tell.
  TRecordField(std::string_view wire, double R::*member, TFieldKind kind, unsigned uses)
      : TRecordField(wire, kind, uses,
                     Getter(member,
                            [kind](double d) {
                              return TFieldValue{kind, {}, d, false};
                            }),
                     Setter(member, [](const TFieldValue& v) { return v.Number; })) {}
  // An enumeration member; an identifier matching no member is kept.
  template <class E>
  TRecordField(std::string_view wire, TEnumValue<E> R::*member, unsigned uses)
      : TRecordField(wire, TFieldKind::Enum, uses,
                     Getter(member,
                            [](const TEnumValue<E>& e) {
                              return TFieldValue{TFieldKind::Enum, e.Identifier(), 0, false};
                            }),
                     Setter(member, [](const TFieldValue& v) {
                       return TEnumValue<E>::FromIdentifier(v.Text);
                     })) {}

  // The service's name for the field.
  std::string_view Wire() const { return FWire; }
  // How the value is read, written and shown.
  TFieldKind Kind() const { return FKind; }
  // True when the field has every use named in `use`.
  bool Is(unsigned use) const { return (FUses & use) == use; }
  // The record's value of this field.
  TFieldValue Get(const R& record) const { return FGet(record); }
  // The value's Kind must be this field's.
  void Set(R& record, const TFieldValue& value) const { FSet(record, value); }

 private:
  using TGet = std::function<TFieldValue(const R&)>;
  using TSet = std::function<void(R&, const TFieldValue&)>;

  TRecordField(std::string_view wire, TFieldKind kind, unsigned uses, TGet get, TSet set)
      : FWire(wire), FKind(kind), FUses(uses), FGet(std::move(get)), FSet(std::move(set)) {}

  template <class M, class F>
  static TGet Getter(M R::*member, F toValue) {
    return [member, toValue](const R& r) { return toValue(r.*member); };
  }
  template <class M, class F>
  static TSet Setter(M R::*member, F fromValue) {
    return [member, fromValue](R& r, const TFieldValue& v) { r.*member = fromValue(v); };
  }

  std::string_view FWire;
  TFieldKind FKind;
  unsigned FUses;
  TGet FGet;
  TSet FSet;
};

// A record's table of fields.
template <class R>
using TRecordFields = std::vector<TRecordField<R>>;

// Each table lists a listing's columns in the order they are shown.
// The customer's fields.
const TRecordFields<TCustomer>& CustomerFields();
// A charge's fields.
const TRecordFields<TPayment>& PaymentFields();
// A subscription's charge's fields: the charge's, less what only a charge has.
const TRecordFields<TSubscriptionPayment>& SubscriptionPaymentFields();
// A subscription's fields.
const TRecordFields<TSubscription>& SubscriptionFields();
// A customer's notification setting's fields.
const TRecordFields<TNotificationCustomer>& NotificationFields();

// The field of that wire name; std::out_of_range when the table has none.
template <class R>
const TRecordField<R>& FieldNamed(const TRecordFields<R>& fields, std::string_view wire) {
  for (const auto& f : fields)
    if (f.Wire() == wire) return f;
  throw std::out_of_range("No field \"" + std::string(wire) + "\"");
}

}  // namespace QD
