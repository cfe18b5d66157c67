// Subscriptions: create, update, fetch one, list them, list the charges one
// has generated.
#include "AsaasFrame.h"
#include "AsaasRecords.h"

namespace QD {

namespace detail {

// The subscription's own card token comes from the top level; the one of
// CreditCard is only filled by a card creation.
void ReadSubscription(const TJsonReader& r, TSubscription& s) {
  s.Id = r.Text("id");
  s.ExternalReference = r.Text("externalReference");
  s.Customer = r.Text("customer");
  s.PaymentLink = r.Text("paymentLink");
  s.BillingType = r.Enum<TBillingType>("billingType");
  s.Cycle = r.Enum<TCicle>("cycle");
  s.Value = r.Double("value");
  s.NextDueDate = r.Date("nextDueDate");
  s.Description = r.Text("description");
  s.Status = r.Enum<TStatusSubscriptions>("status");
  s.DateCreated = r.Date("dateCreated");
  s.Deleted = r.Boolean("deleted");
  s.CreditCardToken = r.Text("creditCardToken");
}

void ReadSubscriptionPayment(const TJsonReader& r, TSubscriptionPayment& p) {
  p.Id = r.Text("id");
  p.DateCreated = r.Date("dateCreated");
  p.Customer = r.Text("customer");
  p.PaymentLink = r.Text("paymentLink");
  p.Value = r.Double("value");
  p.NetValue = r.Double("netValue");
  p.OriginalValue = r.Double("originalValue");
  p.InterestValue = r.Double("interestValue");
  p.Description = r.Text("description");
  p.BillingType = r.Enum<TBillingType>("billingType");
  p.CanBePaidAfterDueDate = r.Boolean("canBePaidAfterDueDate");
  p.Status = r.Enum<TStatusPayment>("status");
  p.DueDate = r.Date("dueDate");
  p.OriginalDueDate = r.Date("originalDueDate");
  p.ConfirmedDate = r.Date("confirmedDate");
  p.ClientPaymentDate = r.Date("clientPaymentDate");
  p.InstallmentNumber = r.Text("installmentNumber");
  p.InvoiceUrl = r.Text("invoiceUrl");
  p.InvoiceNumber = r.Text("invoiceNumber");
  p.ExternalReference = r.Text("externalReference");
  p.Deleted = r.Boolean("deleted");
  p.BankSlipUrl = r.Text("bankSlipUrl");
  p.PostalService = r.Boolean("postalService");
  p.Anticipated = r.Boolean("anticipated");
}

}  // namespace detail

namespace {

using detail::TJson;
using detail::TJsonReader;
using detail::TOperation;

TJson CreateBody(const TSubscription& s) {
  TJson body = TJson::object();
  body["customer"] = s.Customer;
  body["billingType"] = detail::JsonEnum(s.BillingType);
  body["nextDueDate"] = detail::JsonDate(s.NextDueDate);
  body["externalReference"] = s.ExternalReference;
  body["value"] = detail::JsonDouble(s.Value);
  body["cycle"] = detail::JsonEnum(s.Cycle);
  body["description"] = s.Description;
  if (s.BillingType == TBillingType::CREDIT_CARD) {
    body["creditCard"] = detail::CreditCardBody(s.CreditCard);
    body["creditCardHolderInfo"] = detail::CreditCardHolderInfoBody(s.CreditCardHolderInfo);
  }
  if (s.EndDate > 0) body["endDate"] = detail::JsonDate(s.EndDate);
  if (s.MaxPayments > 0) body["maxPayments"] = s.MaxPayments;
  return body;
}

TJson UpdateBody(const TSubscription& s) {
  TJson body = TJson::object();
  body["billingType"] = detail::JsonEnum(s.BillingType);
  body["nextDueDate"] = detail::JsonDate(s.NextDueDate);
  body["externalReference"] = s.ExternalReference;
  body["value"] = detail::JsonDouble(s.Value);
  body["cycle"] = detail::JsonEnum(s.Cycle);
  body["description"] = s.Description;
  body["updatePendingPayments"] = s.UpdatePendingPayments;
  return body;
}

// Create and update differ in the address, the body and the card token.
// Fields are written one by one, so a failure leaves the ones read before it.
void SaveSubscription(TQDAsaas& client, TSubscription& s, bool create) {
  detail::TAsaasFrame frame(client, TOperation::Write);
  if (!create) detail::RequireId(s.Id);
  detail::CatchAll([&] {
    auto reply = create ? frame.Send("subscriptions/", CreateBody(s))
                        : frame.Send("subscriptions/" + detail::PathSegment(s.Id), UpdateBody(s));
    if (!reply) return;
    const TJsonReader r = reply->Reader();
    s.Id = r.Text("id");
    s.DateCreated = r.Date("dateCreated");
    s.PaymentLink = r.Text("paymentLink");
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
  detail::TAsaasFrame frame(*this, TOperation::Read);
  detail::RequireId(Id);
  return detail::CatchAll([&] {
    TSubscription subscription;
    if (auto reply = frame.Send("subscriptions/" + detail::PathSegment(Id)))
      detail::ReadSubscription(reply->Reader(), subscription);
    return subscription;
  });
}

std::vector<TSubscription> TQDAsaas::GetListSubscriptions(const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    std::vector<TSubscription> subscriptions;
    if (auto reply = frame.Send("subscriptions/?" + detail::QueryText(Filters))) {
      for (const TJsonReader& r : reply->Reader().Objects("data"))
        detail::ReadSubscription(r, subscriptions.emplace_back());
    }
    return subscriptions;
  });
}

TPage<TSubscription> TQDAsaas::GetPageSubscriptions(const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    TPage<TSubscription> page;
    if (auto reply = frame.Send("subscriptions/?" + detail::QueryText(Filters))) {
      const TJsonReader r = reply->Reader();
      for (const TJsonReader& element : r.Objects("data"))
        detail::ReadSubscription(element, page.Records.emplace_back());
      detail::ReadPageCounters(r, page);
    }
    return page;
  });
}

std::vector<TSubscriptionPayment> TQDAsaas::GetListSubscriptionsPayment(const std::string& Id) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  detail::RequireId(Id);
  return detail::CatchAll([&] {
    std::vector<TSubscriptionPayment> payments;
    if (auto reply = frame.Send("subscriptions/" + detail::PathSegment(Id) + "/payments")) {
      for (const TJsonReader& r : reply->Reader().Objects("data"))
        detail::ReadSubscriptionPayment(r, payments.emplace_back());
    }
    return payments;
  });
}

TPage<TSubscriptionPayment> TQDAsaas::GetPageSubscriptionsPayment(const std::string& Id,
                                                                  const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  detail::RequireId(Id);
  return detail::CatchAll([&] {
    TPage<TSubscriptionPayment> page;
    std::string path = "subscriptions/" + detail::PathSegment(Id) + "/payments";
    if (!Filters.empty()) path += "?" + detail::QueryText(Filters);
    if (auto reply = frame.Send(path)) {
      const TJsonReader r = reply->Reader();
      for (const TJsonReader& element : r.Objects("data"))
        detail::ReadSubscriptionPayment(element, page.Records.emplace_back());
      detail::ReadPageCounters(r, page);
    }
    return page;
  });
}

}  // namespace QD
