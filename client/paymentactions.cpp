// What happens to a charge after it is issued: update, cash receipt, refund,
// restore and capture of a card authorisation.
//
// Contract of the forms the service's reference leaves open (kept here, the
// one place that sends them):
// - restore, undoReceivedInCash and captureAuthorizedPayment document no body
//   fields; an empty JSON object is sent so that every POST carries JSON.
// - the refund list answers the list envelope with refund objects under
//   "data"; a refund's dateCreated and effectiveDate are "yyyy-MM-dd HH:mm:ss"
//   and read as dates.
// - the capture path is payments/{id}/captureAuthorizedPayment.
// - every action answers the charge object as it now stands.
#include "AsaasActions.h"
#include "AsaasRecords.h"

namespace QD {

namespace {

using detail::TJson;
using detail::TJsonReader;
using detail::TOperation;

std::string ChargePath(const std::string& id, const char* action) {
  return detail::RecordPath("payments", id, action);
}

// A POST action on one charge whose reply is the charge.
TPayment ChargeAction(TQDAsaas& client, const std::string& id, const char* action,
                      const std::function<TJson()>& body) {
  return detail::RecordAction<TPayment>(client, "payments", id, action, body, detail::ReadPayment);
}

}  // namespace

// The record changes only when the whole reply has been read.
void TQDAsaas::UpdatePayment(TPayment& Payment) {
  detail::TAsaasFrame frame(*this, TOperation::Update);
  detail::RequireId(Payment.Id);
  detail::CatchAll([&] {
    TJson body = TJson::object();
    body["billingType"] = detail::JsonEnum(Payment.BillingType);
    body["value"] = detail::JsonDouble(Payment.Value);
    body["dueDate"] = detail::JsonDate(Payment.DueDate);
    body["description"] = Payment.Description;
    if (auto reply = frame.Send(ChargePath(Payment.Id, ""), body)) {
      TPayment updated = Payment;
      detail::ReadPayment(reply->Reader(), updated);
      Payment = std::move(updated);
    }
  });
}

TPayment TQDAsaas::ReceiveInCash(const std::string& Id, TDate PaymentDate, double Value,
                                 bool NotifyCustomer) {
  return ChargeAction(*this, Id, "receiveInCash", [&] {
    if (PaymentDate == 0) detail::RefuseUsage("Error API Asaas | Data de pagamento não informada!");
    TJson body = TJson::object();
    body["paymentDate"] = detail::JsonDate(PaymentDate);
    body["value"] = detail::JsonDouble(Value);
    body["notifyCustomer"] = NotifyCustomer;
    return body;
  });
}

TPayment TQDAsaas::UndoReceivedInCash(const std::string& Id) {
  return ChargeAction(*this, Id, "undoReceivedInCash", [] { return TJson::object(); });
}

TPayment TQDAsaas::RefundPayment(const std::string& Id, double Value,
                                 const std::string& Description) {
  return ChargeAction(*this, Id, "refund", [&] { return detail::RefundBody(Value, Description); });
}

std::vector<TPaymentRefund> TQDAsaas::GetListPaymentRefunds(const std::string& Id) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  detail::RequireId(Id);
  return detail::CatchAll([&] {
    std::vector<TPaymentRefund> refunds;
    if (auto reply = frame.Send(ChargePath(Id, "refunds")))
      for (const TJsonReader& r : reply->Reader().Objects("data"))
        detail::ReadRefund(r, refunds.emplace_back());
    return refunds;
  });
}

TPayment TQDAsaas::RestorePayment(const std::string& Id) {
  return ChargeAction(*this, Id, "restore", [] { return TJson::object(); });
}

TPayment TQDAsaas::CapturePayment(const std::string& Id) {
  return ChargeAction(*this, Id, "captureAuthorizedPayment", [] { return TJson::object(); });
}

}  // namespace QD
