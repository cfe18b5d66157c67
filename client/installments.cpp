// Instalment plans: create, read, list, delete, cancel the pending
// instalments, list the plan's charges, refund, and the boleto booklet.
//
// Forms the service's reference leaves open, fixed here:
// - a card plan is posted to "installments/" (trailing slash), every other
//   kind to "installments";
// - the refund always sends a JSON object, empty for a whole refund;
// - deletedPayments[].installmentNumber arrives as a string and is read as a
//   number.
#include "AsaasActions.h"
#include "AsaasRecords.h"

namespace QD {

namespace {

using detail::TJson;
using detail::TJsonReader;
using detail::TOperation;

// Carries out the operations on instalment plans, from creation to refund and booklet.
// CreateInstallment runs CheckPlan, builds the request with PlanBody and reads the answer with
// ReadPlan, which also serves the paging, fetching and refund methods. Methods that open their own
// frame and take an id check it with RequireId before sending, since the id becomes part of the
// path. Usage checks stand after the frame is opened and outside CatchAll.
std::string PlanPath(const std::string& id, const char* action = "") {
  return detail::RecordPath("installments", id, action);
}

// The billing type alone is not enough: a CREDIT_CARD plan with neither number nor token counts as
// an ordinary one. PlanBody and CreateInstallment both ask here, so the card fields and the path
// with the trailing slash go together.
bool IsCardPlan(const TInstallment& plan) {
  return plan.BillingType == TBillingType::CREDIT_CARD &&
         (!plan.CreditCard.Number.empty() || !plan.CreditCardToken.empty());
}

void CheckPlan(const TInstallment& plan) {
  if (plan.InstallmentCount < 1)
    detail::RefuseUsage("Error API Asaas | Informe o número de parcelas.");
  // Either amount is enough; the plan is refused only when neither is positive.
  if (plan.Value <= 0 && plan.TotalValue <= 0)
    detail::RefuseUsage(
        "Error API Asaas | Informe o valor de cada parcela ou o valor total do parcelamento.");
  // Zero is the unset date.
  if (plan.DueDate == 0)
    detail::RefuseUsage("Error API Asaas | Data de vencimento da primeira parcela não informada!");
}

TJson PlanBody(const TInstallment& p) {
  TJson body = TJson::object();
  body["customer"] = p.Customer;
  body["billingType"] = detail::JsonEnum(p.BillingType);
  body["installmentCount"] = p.InstallmentCount;
  // Each amount is sent only when positive: Value 100 with TotalValue 0 sends "value" alone, and
  // both are sent when both are set. CheckPlan has made sure that at least one is.
  if (p.Value > 0) body["value"] = detail::JsonDouble(p.Value);
  if (p.TotalValue > 0) body["totalValue"] = detail::JsonDouble(p.TotalValue);
  body["dueDate"] = detail::JsonDate(p.DueDate);
  if (!p.Description.empty()) body["description"] = p.Description;
  // The key differs from the field's name: the reference is sent as "paymentExternalReference".
  if (!p.ExternalReference.empty()) body["paymentExternalReference"] = p.ExternalReference;
  if (p.PostalService) body["postalService"] = true;
  // The day limit travels only with a positive discount; DueDateLimitDays set on its own is not
  // sent.
  if (p.Discount.Value > 0)
    body["discount"] = {{"value", detail::JsonDouble(p.Discount.Value)},
                        {"dueDateLimitDays", p.Discount.DueDateLimitDays}};
  if (p.Interest.Value > 0) body["interest"] = {{"value", detail::JsonDouble(p.Interest.Value)}};
  if (p.Fine.Value > 0) body["fine"] = {{"value", detail::JsonDouble(p.Fine.Value)}};
  if (IsCardPlan(p)) {
    // A token takes precedence: when both are filled, neither the card number nor the holder's
    // data is sent.
    if (!p.CreditCardToken.empty()) {
      body["creditCardToken"] = p.CreditCardToken;
    } else {
      body["creditCard"] = detail::CreditCardBody(p.CreditCard);
      body["creditCardHolderInfo"] = detail::CreditCardHolderInfoBody(p.CreditCardHolderInfo);
    }
    // Sent for card plans only; on other kinds a filled RemoteIp is ignored.
    if (!p.RemoteIp.empty()) body["remoteIp"] = p.RemoteIp;
  }
  return body;
}

// Writes only the fields named here. Others, such as TotalValue and DueDate, keep what the record
// held: the values sent, when CreateInstallment passes its copy.
void ReadPlan(const TJsonReader& r, TInstallment& p) {
  p.Id = r.Text("id");
  p.Value = r.Double("value");
  p.NetValue = r.Double("netValue");
  p.PaymentValue = r.Double("paymentValue");
  p.InstallmentCount = r.Integer("installmentCount");
  p.BillingType = r.Enum<TBillingType>("billingType");
  p.PaymentDate = r.Date("paymentDate");
  p.Description = r.Text("description");
  p.ExpirationDay = r.Integer("expirationDay");
  p.DateCreated = r.Date("dateCreated");
  p.Customer = r.Text("customer");
  p.PaymentLink = r.Text("paymentLink");
  p.TransactionReceiptUrl = r.Text("transactionReceiptUrl");
  const TJsonReader card = r.Object("creditCard");
  p.CreditCardNumber = card.Text("creditCardNumber");
  p.CreditCardBrand = card.Text("creditCardBrand");
  p.CreditCardToken = card.Text("creditCardToken");
  p.Deleted = r.Boolean("deleted");
  // The record may arrive filled, as the copy in CreateInstallment does; without this the reply's
  // refunds would be added to the old ones.
  p.Refunds.clear();
  for (const TJsonReader& item : r.Objects("refunds")) {
    // The reference is used only within this pass, since the next emplace_back may move the
    // elements.
    TInstallmentRefund& refund = p.Refunds.emplace_back();
    detail::ReadRefund(item, refund);
    // Read apart because ReadRefund is given only the refund itself and this id belongs to the
    // plan's entry.
    refund.PaymentId = item.Text("paymentId");
  }
}

}  // namespace

// The record changes only when the whole reply has been read.
void TQDAsaas::CreateInstallment(TInstallment& Installment) {
  detail::TAsaasFrame frame(*this, TOperation::Write);
  CheckPlan(Installment);
  detail::CatchAll([&] {
    const TJson body = PlanBody(Installment);
    if (auto reply = frame.Send(IsCardPlan(Installment) ? "installments/" : "installments", body)) {
      // Starts from the plan as sent, so fields that ReadPlan does not touch survive. If reading
      // throws, only the copy is lost; with no reply the caller's record stays as it was.
      TInstallment created = Installment;
      ReadPlan(reply->Reader(), created);
      Installment = std::move(created);
    }
  });
}

TPage<TInstallment> TQDAsaas::GetPageInstallments(const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    auto reply = frame.Send(detail::WithQuery("installments", Filters));
    return reply ? detail::ReadPage(reply->Reader(), ReadPlan) : TPage<TInstallment>();
  });
}

TInstallment TQDAsaas::GetInstallment(const std::string& Id) {
  return detail::GetRecord<TInstallment>(*this, "installments", Id, ReadPlan);
}

void TQDAsaas::DeleteInstallment(const std::string& Id) {
  detail::TAsaasFrame frame(*this, TOperation::Delete);
  detail::RequireId(Id);
  // The reply is not looked at: returning without an exception is the only sign of success.
  detail::CatchAll([&] { frame.Send(PlanPath(Id)); });
}

std::vector<TInstallmentDeletedPayment> TQDAsaas::CancelInstallmentPendingPayments(
    const std::string& Id) {
  detail::TAsaasFrame frame(*this, TOperation::Delete);
  detail::RequireId(Id);
  return detail::CatchAll([&] {
    // Stays empty when there is no reply. GetPageInstallmentPayments uses this same "payments"
    // path to list the charges; what tells the two apart is the frame's operation, Delete here and
    // Read there, so it must not be changed lightly.
    std::vector<TInstallmentDeletedPayment> removed;
    if (auto reply = frame.Send(PlanPath(Id, "payments")))
      for (const TJsonReader& item : reply->Reader().Objects("deletedPayments"))
        removed.push_back(
            {item.Text("id"), item.Integer("installmentNumber"), item.Boolean("deleted")});
    return removed;
  });
}

TPage<TPayment> TQDAsaas::GetPageInstallmentPayments(const std::string& Id,
                                                     const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  detail::RequireId(Id);
  return detail::CatchAll([&] {
    TPage<TPayment> page;
    if (auto reply = frame.Send(detail::WithQuery(PlanPath(Id, "payments"), Filters))) {
      // Records and counters are read separately from the same reply, because the charges go
      // through the shared payment list reader instead of a record reader given to ReadPage.
      page.Records = detail::ReadPaymentList(reply->Reader());
      detail::ReadPageCounters(reply->Reader(), page);
    }
    return page;
  });
}

// The body comes from a callable that captures Value by reference, which is valid because Value
// lives until this call returns. The plan returned is read with ReadPlan.
TInstallment TQDAsaas::RefundInstallment(const std::string& Id, double Value) {
  return detail::RecordAction<TInstallment>(
      *this, "installments", Id, "refund", [&] { return detail::RefundBody(Value); }, ReadPlan);
}

std::string TQDAsaas::GetInstallmentPaymentBook(const std::string& Id, const std::string& Sort,
                                                const std::string& Order) {
  detail::TAsaasFrame frame(*this, TOperation::ReadStrict);
  detail::RequireId(Id);
  return detail::CatchAll([&] {
    std::string path = PlanPath(Id, "paymentBook");
    // Both parameters are optional: Sort "dueDate" with Order "asc" gives
    // "?sort=dueDate&order=asc", Order alone gives "?order=asc", and with neither the path has no
    // "?".
    std::string query;
    if (!Sort.empty()) query += "sort=" + detail::QueryValue(Sort);
    if (!Order.empty())
      query += (query.empty() ? "" : "&") + ("order=" + detail::QueryValue(Order));
    if (!query.empty()) path += "?" + query;
    // The booklet is returned as raw bytes held in a string, not read as JSON, so it may contain
    // zero bytes and must be handled by its size.
    return frame.SendForBytes(path);
  });
}

}  // namespace QD
