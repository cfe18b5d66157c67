// Payment links: create, update, read, list, delete, restore.
#include "AsaasFrame.h"

namespace QD {

namespace {

using detail::TJson;
using detail::TJsonReader;
using detail::TOperation;

// Overwrites the fields of l one at a time. On create and update l is the caller's own record, so
// a read that throws part way leaves the earlier fields new and the later ones old.
void ReadPaymentLink(const TJsonReader& r, TPaymentLink& l) {
  l.Id = r.Text("id");
  l.Name = r.Text("name");
  l.Description = r.Text("description");
  l.Value = r.Double("value");
  l.BillingType = r.Enum<TBillingType>("billingType");
  l.ChargeType = r.Enum<TPaymentLinkChargeType>("chargeType");
  l.SubscriptionCycle = r.Enum<TCicle>("subscriptionCycle");
  l.EndDate = r.Date("endDate");
  l.DueDateLimitDays = r.Integer("dueDateLimitDays");
  l.MaxInstallmentCount = r.Integer("maxInstallmentCount");
  l.ExternalReference = r.Text("externalReference");
  l.NotificationEnabled = r.Boolean("notificationEnabled");
  l.IsAddressRequired = r.Boolean("isAddressRequired");
  l.Active = r.Boolean("active");
  l.Deleted = r.Boolean("deleted");
  l.ViewCount = r.Integer("viewCount");
  l.Url = r.Text("url");
}

// Optional fields are left out when unset, so that the service applies its
// own defaults (the payer types the value, the link never closes).
TJson PaymentLinkBody(const TPaymentLink& l, bool create) {
  // The create flag touches two fields alone, isAddressRequired and active; the tests on the other
  // fields are the same for both calls. On update too, a Value of 0 or an empty Description is
  // left out of the body rather than sent as a cleared value.
  TJson body = TJson::object();
  body["name"] = l.Name;
  body["billingType"] = detail::JsonEnum(l.BillingType);
  body["chargeType"] = detail::JsonEnum(l.ChargeType);
  if (l.Value > 0) body["value"] = detail::JsonDouble(l.Value);
  if (!l.Description.empty()) body["description"] = l.Description;
  if (l.EndDate > 0) body["endDate"] = detail::JsonDate(l.EndDate);
  if (l.DueDateLimitDays > 0) body["dueDateLimitDays"] = l.DueDateLimitDays;
  // The record holds some cycle whatever its charge type, so the charge type decides whether it is
  // sent, not the cycle itself.
  if (l.ChargeType == TPaymentLinkChargeType::RECURRENT)
    body["subscriptionCycle"] = detail::JsonEnum(l.SubscriptionCycle);
  // Needs both conditions: an installment link with a count of 0 goes out without a maximum, and a
  // count of 12 on a link of another charge type is not sent.
  if (l.ChargeType == TPaymentLinkChargeType::INSTALLMENT && l.MaxInstallmentCount > 0)
    body["maxInstallmentCount"] = l.MaxInstallmentCount;
  if (!l.ExternalReference.empty()) body["externalReference"] = l.ExternalReference;
  body["notificationEnabled"] = l.NotificationEnabled;
  // Sent on create when true; a false flag is expressed by leaving the field out.
  if (create && l.IsAddressRequired) body["isAddressRequired"] = true;
  // A new link's Active is not sent. On create it is filled from the reply instead.
  if (!create) body["active"] = l.Active;
  return body;
}

std::string LinkPath(const std::string& id) { return "paymentLinks/" + detail::PathSegment(id); }

}  // namespace

// The body is complete before Send runs, so reading the reply back into the same record cannot
// disturb what was sent. Without a reply Link stays as the caller passed it.
void TQDAsaas::CreatePaymentLink(TPaymentLink& Link) {
  detail::TAsaasFrame frame(*this, TOperation::Write);
  detail::CatchAll([&] {
    if (auto reply = frame.Send("paymentLinks", PaymentLinkBody(Link, true)))
      ReadPaymentLink(reply->Reader(), Link);
  });
}

void TQDAsaas::UpdatePaymentLink(TPaymentLink& Link) {
  // Checked before the frame is built, so a refused id never gets as far as opening an operation.
  detail::RequireId(Link.Id);
  detail::TAsaasFrame frame(*this, TOperation::Update);
  detail::CatchAll([&] {
    if (auto reply = frame.Send(LinkPath(Link.Id), PaymentLinkBody(Link, false)))
      ReadPaymentLink(reply->Reader(), Link);
  });
}

void TQDAsaas::DeletePaymentLink(const std::string& Id) {
  detail::RequireId(Id);
  detail::TAsaasFrame frame(*this, TOperation::Delete);
  // Goes to the same path as GetPaymentLink and also without a body; the Delete operation given to
  // the frame is what tells the two calls apart. The reply is not read.
  detail::CatchAll([&] { frame.Send(LinkPath(Id)); });
}

TPaymentLink TQDAsaas::GetPaymentLink(const std::string& Id) {
  detail::RequireId(Id);
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    // Stays default constructed when Send gives no reply, so the caller then receives a link with
    // no data from the service.
    TPaymentLink link;
    if (auto reply = frame.Send(LinkPath(Id))) ReadPaymentLink(reply->Reader(), link);
    return link;
  });
}

TPaymentLink TQDAsaas::RestorePaymentLink(const std::string& Id) {
  detail::RequireId(Id);
  detail::TAsaasFrame frame(*this, TOperation::Write);
  return detail::CatchAll([&] {
    TPaymentLink link;
    // The action has no fields of its own, yet an empty object is passed, which sets this call
    // apart from the ones that send no body.
    if (auto reply = frame.Send(LinkPath(Id) + "/restore", TJson::object()))
      ReadPaymentLink(reply->Reader(), link);
    return link;
  });
}

TPage<TPaymentLink> TQDAsaas::GetPagePaymentLinks(const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    auto reply = frame.Send(detail::WithQuery("paymentLinks", Filters));
    // ReadPaymentLink is handed over as the element reader, so listed links are filled by the same
    // code as single ones.
    return reply ? detail::ReadPage(reply->Reader(), ReadPaymentLink) : TPage<TPaymentLink>();
  });
}

}  // namespace QD
