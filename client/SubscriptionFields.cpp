#include "QDAsaasFields.h"

namespace QD {

const TRecordFields<TSubscription>& SubscriptionFields() {
  using R = TSubscription;
  using enum TFieldKind;
  static const TRecordFields<R> fields{
      {"id", &R::Id, kFieldShown},
      {"dateCreated", &R::DateCreated, Date, kFieldListed},
      {"customer", &R::Customer, kFieldShown},
      {"paymentLink", &R::PaymentLink, kFieldListed},
      {"billingType", &R::BillingType, kFieldShown},
      {"cycle", &R::Cycle, kFieldShown},
      {"value", &R::Value, Money, kFieldShown},
      {"nextDueDate", &R::NextDueDate, Date, kFieldShown},
      // Sent on creation; the replies' values are not read back.
      {"endDate", &R::EndDate, Date, fuColumn},
      {"description", &R::Description, kFieldListed},
      {"status", &R::Status, kFieldShown},
      {"deleted", &R::Deleted, kFieldListed},
      {"maxPayments", &R::MaxPayments, fuColumn},
      {"externalReference", &R::ExternalReference, kFieldListed},
      // The subscription's own card token, at the reply's top level.
      {"creditCardToken", &R::CreditCardToken, fuRead},
      {"updatePendingPayments", &R::UpdatePendingPayments, 0},
  };
  return fields;
}

}  // namespace QD
