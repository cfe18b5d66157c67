#include "CliRecords.h"

#include "QDAsaasFields.h"

namespace QD::Cli {

namespace {

TValue ToValue(const TFieldValue& v) {
  switch (v.Kind) {
    case TFieldKind::Text:
    case TFieldKind::Enum:
      return {TValueKind::Text, v.Text, 0, false};
    case TFieldKind::Integer:
      return {TValueKind::Integer, {}, v.Number, false};
    case TFieldKind::Money:
      return {TValueKind::Money, {}, v.Number, false};
    case TFieldKind::Boolean:
      return {TValueKind::Boolean, {}, 0, v.Flag};
    case TFieldKind::Date:
      return {TValueKind::Date, {}, v.Number, false};
  }
  return {};
}

// The record's table columns, named as the service names them.
template <class R>
std::vector<TField<R>> Columns(const TRecordFields<R>& fields) {
  std::vector<TField<R>> columns;
  for (const TRecordField<R>& f : fields) {
    if (!f.Is(fuColumn)) continue;
    // The tables live for the whole run, so their names can be pointed at.
    columns.push_back(
        {f.Wire().data(), f.Is(fuShown), [&f](const R& record) { return ToValue(f.Get(record)); }});
  }
  return columns;
}

}  // namespace

const std::vector<TField<TCustomer>>& CustomerFields() {
  static const auto columns = Columns(QD::CustomerFields());
  return columns;
}

const std::vector<TField<TPayment>>& PaymentFields() {
  static const auto columns = Columns(QD::PaymentFields());
  return columns;
}

const std::vector<TField<TSubscription>>& SubscriptionFields() {
  static const auto columns = Columns(QD::SubscriptionFields());
  return columns;
}

const std::vector<TField<TSubscriptionPayment>>& SubscriptionPaymentFields() {
  static const auto columns = Columns(QD::SubscriptionPaymentFields());
  return columns;
}

const std::vector<TField<TNotificationCustomer>>& NotificationFields() {
  static const auto columns = Columns(QD::NotificationFields());
  return columns;
}

}  // namespace QD::Cli
