// A charge and a subscription's charge share most of their fields; the
// table is written once for both.
#include <type_traits>

#include "QDAsaasFields.h"

namespace QD {

namespace {

// Builds the table for R, which is TPayment or TSubscriptionPayment. Each entry ties a field name
// to a member pointer, with a field kind where one is named and the use flags last. The compiler
// checks the member but not the name, so a misspelt name still builds. A member named outside the
// kPayment branches must exist in both record types.
template <class R>
TRecordFields<R> ChargeFields() {
  constexpr bool kPayment = std::is_same_v<R, TPayment>;
  using enum TFieldKind;
  // These ten entries open both tables. The list then grows in pieces, so that the entries only a
  // payment has land among the shared ones while those keep the same relative order in both
  // tables.
  TRecordFields<R> fields{
      {"id", &R::Id, kFieldShown},
      {"dateCreated", &R::DateCreated, Date, kFieldListed},
      {"customer", &R::Customer, kFieldShown},
      {"paymentLink", &R::PaymentLink, kFieldListed},
      {"value", &R::Value, Money, kFieldShown},
      {"netValue", &R::NetValue, Money, kFieldListed},
      {"originalValue", &R::OriginalValue, Money, kFieldListed},
      {"interestValue", &R::InterestValue, Money, kFieldListed},
      {"description", &R::Description, kFieldListed},
      {"billingType", &R::BillingType, kFieldShown},
  };
  // The test has to be "if constexpr": for TSubscriptionPayment the branch is discarded without
  // being instantiated, so that record needs no PixTransaction member. A plain "if" would require
  // it to compile for both types.
  if constexpr (kPayment) fields.push_back({"pixTransaction", &R::PixTransaction, kFieldListed});
  fields.insert(fields.end(),
                {
                    {"status", &R::Status, kFieldShown},
                    {"dueDate", &R::DueDate, Date, kFieldShown},
                    {"originalDueDate", &R::OriginalDueDate, Date, kFieldListed},
                    {"clientPaymentDate", &R::ClientPaymentDate, Date, kFieldListed},
                    {"confirmedDate", &R::ConfirmedDate, Date, kFieldListed},
                });
  // Set when the charge is one of an instalment plan's.
  if constexpr (kPayment) fields.push_back({"installment", &R::Installment, kFieldListed});
  fields.insert(fields.end(),
                {
                    {"installmentNumber", &R::InstallmentNumber, kFieldListed},
                    {"invoiceUrl", &R::InvoiceUrl, kFieldListed},
                    {"invoiceNumber", &R::InvoiceNumber, kFieldListed},
                    {"externalReference", &R::ExternalReference, kFieldListed},
                    {"deleted", &R::Deleted, kFieldListed},
                    {"anticipated", &R::Anticipated, kFieldListed},
                    {"postalService", &R::PostalService, kFieldListed},
                    {"canBePaidAfterDueDate", &R::CanBePaidAfterDueDate, kFieldListed},
                    {"bankSlipUrl", &R::BankSlipUrl, kFieldListed},
                });
  // The seven entries here go to payments alone. With the 24 shared ones, pixTransaction and
  // installment they make 33 for TPayment, against 24 for TSubscriptionPayment. The last four
  // carry no flag at all, and paymentDate carries fuRead alone.
  if constexpr (kPayment) {
    fields.insert(fields.end(),
                  {
                      {"transactionReceiptUrl", &R::TransactionReceiptUrl, kFieldListed},
                      {"nossoNumero", &R::NossoNumero, kFieldListed},
                      {"paymentDate", &R::PaymentDate, Date, fuRead},
                      // What a creation sends besides the fields above.
                      {"installmentCount", &R::InstallmentCount, 0},
                      {"totalValue", &R::TotalValue, Money, 0},
                      {"remoteIp", &R::RemoteIp, 0},
                      {"authorizeOnly", &R::AuthorizeOnly, 0},
                  });
  }
  return fields;
}

}  // namespace

// The table is built on the first call, which the language makes safe between threads, and the
// same object is returned from then on, so callers may keep the reference.
const TRecordFields<TPayment>& PaymentFields() {
  static const TRecordFields<TPayment> fields = ChargeFields<TPayment>();
  return fields;
}

// A separate instantiation with its own static: the two tables share their source, not their
// storage.
const TRecordFields<TSubscriptionPayment>& SubscriptionPaymentFields() {
  static const TRecordFields<TSubscriptionPayment> fields = ChargeFields<TSubscriptionPayment>();
  return fields;
}

}  // namespace QD
