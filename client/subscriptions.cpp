// Subscriptions: create, update, fetch one, list them, list the charges one
// has generated.
#include "AsaasActions.h"
#include "AsaasFieldJson.h"
#include "AsaasFrame.h"
#include "AsaasRecords.h"

namespace QD {

namespace detail {

// Gives the field table the reader-and-record signature that GetRecord and ReadPage are passed, so
// fetching one and listing share a single reading.
void ReadSubscription(const TJsonReader& r, TSubscription& s) {
  ReadFields(r, SubscriptionFields(), s);
}

void ReadSubscriptionPayment(const TJsonReader& r, TSubscriptionPayment& p) {
  ReadFields(r, SubscriptionPaymentFields(), p);
}

}  // namespace detail

namespace {

using detail::TJson;
using detail::TJsonReader;
using detail::TOperation;

// The fields above the tests are written whatever they hold; the card, the end date and the
// payment limit depend on the record.
TJson CreateBody(const TSubscription& s) {
  const auto& fields = SubscriptionFields();
  TJson body = TJson::object();
  detail::PutFields(body, fields, s,
                    {"customer", "billingType", "nextDueDate", "externalReference", "value",
                     "cycle", "description"});
  // CreditCardBody throws on a malformed code, which stops the creation before anything is sent.
  if (s.BillingType == TBillingType::CREDIT_CARD) {
    body["creditCard"] = detail::CreditCardBody(s.CreditCard);
    body["creditCardHolderInfo"] = detail::CreditCardHolderInfoBody(s.CreditCardHolderInfo);
  }
  // Zero or less means no end date, and likewise no limit for MaxPayments, so both fields are left
  // out.
  if (s.EndDate > 0) detail::PutFields(body, fields, s, {"endDate"});
  if (s.MaxPayments > 0) detail::PutFields(body, fields, s, {"maxPayments"});
  return body;
}

// Narrower than the creation body: customer, card, endDate and maxPayments are not sent, so
// changing them in the record has no effect on this request. The field updatePendingPayments is
// sent here and not on create.
TJson UpdateBody(const TSubscription& s) {
  TJson body = TJson::object();
  detail::PutFields(body, SubscriptionFields(), s,
                    {"billingType", "nextDueDate", "externalReference", "value", "cycle",
                     "description", "updatePendingPayments"});
  return body;
}

// Create and update differ in the address, the body and the card token.
// Fields are written one by one, so a failure leaves the ones read before it.
void SaveSubscription(TQDAsaas& client, TSubscription& s, bool create) {
  // Both forms run as Write, unlike the updates of payment links and webhooks, which run as
  // Update.
  detail::TAsaasFrame frame(client, TOperation::Write);
  // A new subscription has no id yet, so the check applies to updates; on create the id arrives
  // with the reply.
  if (!create) detail::RequireId(s.Id);
  detail::CatchAll([&] {
    // Just the chosen branch is evaluated, so one body is built and one request sent.
    auto reply = create ? frame.Send("subscriptions/", CreateBody(s))
                        : frame.Send("subscriptions/" + detail::PathSegment(s.Id), UpdateBody(s));
    if (!reply) return;
    const TJsonReader r = reply->Reader();
    // Takes back three fields; everything else in the record remains what the caller passed in,
    // even if the service answers differently.
    detail::ReadFields(r, SubscriptionFields(), s, {"id", "dateCreated", "paymentLink"});
    // The update body carries no card, so a token is read after a creation only, and an update
    // leaves the stored one untouched.
    if (create && s.BillingType == TBillingType::CREDIT_CARD)
      s.CreditCard.CreditCardToken = r.Object("creditCard").Text("creditCardToken");
  });
}

}  // namespace

void TQDAsaas::CreateSubscription(TSubscription& Subscription) {
  SaveSubscription(*this, Subscription, true);
}

void TQDAsaas::UpdateSubscription(TSubscription& Subscription) {
  SaveSubscription(*this, Subscription, false);
}

TSubscription TQDAsaas::GetSubscription(const std::string& Id) {
  return detail::GetRecord<TSubscription>(*this, "subscriptions", Id, detail::ReadSubscription);
}

std::vector<TSubscription> TQDAsaas::GetListSubscriptions(const std::string& Filters) {
  // Gives one page of records without its counters, so a caller cannot tell from the result
  // whether more exist.
  return GetPageSubscriptions(Filters).Records;
}

TPage<TSubscription> TQDAsaas::GetPageSubscriptions(const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    auto reply = frame.Send("subscriptions/?" + detail::QueryText(Filters));
    return reply ? detail::ReadPage(reply->Reader(), detail::ReadSubscription)
                 : TPage<TSubscription>();
  });
}

std::vector<TSubscriptionPayment> TQDAsaas::GetListSubscriptionsPayment(const std::string& Id) {
  // Passes no filters, so how many charges come back is left to the service's own page size.
  return GetPageSubscriptionsPayment(Id, "").Records;
}

TPage<TSubscriptionPayment> TQDAsaas::GetPageSubscriptionsPayment(const std::string& Id,
                                                                  const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  detail::RequireId(Id);
  return detail::CatchAll([&] {
    // The filters are added after the whole path, including "/payments", so they apply to the
    // charges and not to the subscription.
    auto reply = frame.Send(
        detail::WithQuery("subscriptions/" + detail::PathSegment(Id) + "/payments", Filters));
    return reply ? detail::ReadPage(reply->Reader(), detail::ReadSubscriptionPayment)
                 : TPage<TSubscriptionPayment>();
  });
}

}  // namespace QD
