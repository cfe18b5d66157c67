// What happens to a charge after it is issued: update, cash receipt and its
// undo, refunds, restore, capture of a card authorisation, and a payer paying
// (the last one through the sandbox's own controls only).
#include <numeric>

#include "ChargeRules.h"

namespace QD::Sandbox {

namespace {

// The 64-bit start value matters: std::accumulate keeps its running sum in that type, and a plain
// 0 would make it an int.
std::int64_t RefundedCents(const TPaymentRecord& p) {
  return std::accumulate(
      p.Refunds.begin(), p.Refunds.end(), std::int64_t{0},
      [](std::int64_t sum, const TRefundRecord& r) { return sum + r.ValueCents; });
}

// Callers rely on this not returning: they go on as if the charge awaits payment. The text in what
// is a verb phrase placed straight into the message.
[[noreturn]] void NotAwaitingPayment(const TPaymentRecord& p, const std::string& what) {
  Fail(400, "invalid_action",
       "Não é possível " + what + " uma cobrança com situação " + p.Status +
           ": apenas cobranças aguardando pagamento ou vencidas.");
}

// The payment date of a receipt: a day that has come, not before the charge.
std::optional<TDay> ReadPaymentDay(TBodyReader& r, TErrors& errors, const TPaymentRecord& p,
                                   TDay today, bool required) {
  const auto day = ReadDate(r, errors, "paymentDate", required);
  // Today itself and the creation day are both accepted. The day is returned even when it was
  // refused, so callers must call ThrowIfAny() before they use it.
  if (day && *day > today) {
    errors.Add("invalid_paymentDate", "A data de pagamento não pode ser futura.");
  } else if (day && *day < p.DateCreated) {
    errors.Add("invalid_paymentDate",
               "A data de pagamento não pode ser anterior à criação da cobrança.");
  }
  return day;
}

}  // namespace

TJson TSandboxService::ToJson(const TRefundRecord& r) const {
  TJson j = TJson::object();
  j["dateCreated"] = FormatIsoDate(r.DateCreated) + " " + r.TimeOfDay;
  j["status"] = "DONE";
  j["value"] = MoneyJson(r.ValueCents);
  j["endToEndIdentifier"] = nullptr;
  j["description"] = TextJson(r.Description);
  j["effectiveDate"] = FormatIsoDate(r.DateCreated) + " " + r.TimeOfDay;
  j["transactionReceiptUrl"] = FOptions.WebBase + "/comprovantes/" + r.ReceiptCode;
  j["refundedSplits"] = nullptr;
  return j;
}

// Edits a copy of the charge and stores it only after every check has passed, so a refused body
// changes nothing. Keys that are absent from the body keep their present values.
TJson TSandboxService::UpdatePayment(const std::string& id, const TJson& body) {
  TPayment& p = FindPayment(id, false);
  if (!AwaitingPayment(p)) NotAwaitingPayment(p, "alterar");
  const TDay today = Today();
  TErrors errors;
  TBodyReader r(body, errors);
  TPayment next = p;
  // Sending the charge's own customer again is accepted; only a different one is an error.
  if (const auto customer = r.Text("customer"); customer && *customer != p.Customer) {
    errors.Add("invalid_customer", "O cliente de uma cobrança não pode ser alterado.");
  }
  if (r.Present("billingType")) {
    const auto billingType = r.Text("billingType");
    if (!billingType || !OneOf(kBillingTypes, *billingType)) {
      errors.Add("invalid_billingType",
                 "Forma de pagamento inválida: use BOLETO, CREDIT_CARD, PIX ou UNDEFINED.");
    } else {
      next.BillingType = *billingType;
    }
  }
  if (r.Present("value")) {
    const auto value = r.Cents("value");
    if (!value || *value <= 0 || *value > kMaxChargeCents) {
      errors.Add("invalid_value", "O valor da cobrança deve ser maior que zero.");
    } else {
      next.ValueCents = *value;
    }
  }
  if (r.Present("dueDate")) {
    if (const auto due = ReadDate(r, errors, "dueDate", true)) {
      if (*due < today) {
        errors.Add("invalid_dueDate", "A data de vencimento não pode ser inferior à hoje");
      } else {
        next.DueDate = *due;
      }
    }
  }
  if (r.Present("description")) ReadDescription(r, errors, next.Description);
  if (r.Present("externalReference")) {
    next.ExternalReference = r.Text("externalReference");
    CheckLength(errors, "externalReference", next.ExternalReference, kMaxShortText);
  }
  // This must stay ahead of the steps below, which issue artefacts, store the copy and emit an
  // event.
  errors.ThrowIfAny();

  // The saved card belongs to the former billing type, and the new type needs its own artefacts.
  // Repeating the same type leaves both as they are.
  if (next.BillingType != p.BillingType) {
    next.CreditCard.reset();
    IssueBillingArtefacts(next);
  }
  // A new due date still ahead makes an overdue charge pending again.
  if (next.Status == "OVERDUE" && next.DueDate >= today) next.Status = "PENDING";
  // Compared before the move below overwrites p. Only a new value or due date is announced; a
  // changed description, for instance, is stored without an event.
  const bool announced = next.ValueCents != p.ValueCents || next.DueDate != p.DueDate;
  p = std::move(next);
  if (announced) Emit("PAYMENT_UPDATED", p);
  return ToJson(p);
}

// Marks an unpaid charge as received outside the sandbox's payment flow. The amount received is
// kept in CashValueCents, apart from the charge's own value, so the two may differ and
// UndoReceivedInCash can drop it again.
TJson TSandboxService::ReceiveInCash(const std::string& id, const TJson& body) {
  TPayment& p = FindPayment(id, false);
  if (!AwaitingPayment(p)) NotAwaitingPayment(p, "receber em dinheiro");
  TErrors errors;
  TBodyReader r(body, errors);
  const auto day = ReadPaymentDay(r, errors, p, Today(), true);
  const auto value = r.Cents("value");
  if (!value) {
    // A value that is present but unreadable is reported by the reader; adding this message too
    // would be misleading.
    if (!r.Present("value") || body["value"].is_null())
      errors.Add("invalid_value", "O campo value deve ser informado");
  } else if (*value <= 0 || *value > kMaxChargeCents) {
    errors.Add("invalid_value", "O valor recebido deve ser maior que zero.");
  }
  r.Bool("notifyCustomer");  // only its type is checked: the sandbox sends no notices
  errors.ThrowIfAny();
  p.Status = "RECEIVED_IN_CASH";
  p.PaymentDate = p.ClientPaymentDate = *day;
  p.CashValueCents = *value;
  Emit("PAYMENT_RECEIVED", p);
  return ToJson(p);
}

TJson TSandboxService::UndoReceivedInCash(const std::string& id) {
  TPayment& p = FindPayment(id, false);
  if (p.Status != "RECEIVED_IN_CASH") {
    Fail(400, "invalid_action",
         "A cobrança " + id + " não foi recebida em dinheiro; não há recebimento a desfazer.");
  }
  // The earlier status is not stored, so it is worked out afresh from the due date: a charge due
  // yesterday returns as OVERDUE, one due today as PENDING.
  p.Status = p.DueDate < Today() ? "OVERDUE" : "PENDING";
  p.PaymentDate.reset();
  p.ClientPaymentDate.reset();
  p.CashValueCents.reset();
  Emit("PAYMENT_RECEIVED_IN_CASH_UNDONE", p);
  return ToJson(p);
}

// Refunds the whole remainder or a part of it. Only RECEIVED and CONFIRMED charges pass the status
// checks; the two checks before the general one exist to give a more helpful message.
TJson TSandboxService::RefundPayment(const std::string& id, const TJson& body) {
  TPayment& p = FindPayment(id, false);
  if (AwaitingPayment(p)) {
    Fail(400, "invalid_action", "Não é possível estornar uma cobrança que ainda não foi paga.");
  }
  if (p.Status == "RECEIVED_IN_CASH") {
    Fail(400, "invalid_action",
         "Uma cobrança recebida em dinheiro não é estornada: desfaça o recebimento em dinheiro.");
  }
  if (p.Status != "RECEIVED" && p.Status != "CONFIRMED") {
    Fail(400, "invalid_action",
         "Não é possível estornar uma cobrança com situação " + p.Status + ".");
  }
  // Earlier partial refunds lower the limit: a charge of 10000 cents with 3000 refunded has 7000
  // left, which the message below shows as 70,00.
  const std::int64_t left = p.ValueCents - RefundedCents(p);
  TErrors errors;
  TBodyReader r(body, errors);
  const auto value = r.Cents("value");
  if (value && (*value <= 0 || *value > left)) {
    errors.Add("invalid_value", "O valor do estorno deve ser maior que zero e no máximo " +
                                    std::to_string(left / 100) + "," +
                                    ZeroPadded(static_cast<std::uint64_t>(left % 100), 2) + ".");
  }
  TRefundRecord refund;
  ReadDescription(r, errors, refund.Description);
  errors.ThrowIfAny();
  refund.DateCreated = Today();
  refund.TimeOfDay = ClockTime();
  // Without a value the whole remainder is refunded. In the example above that adds 7000 cents,
  // the refunds reach 10000, and the charge becomes REFUNDED.
  refund.ValueCents = value.value_or(left);
  refund.ReceiptCode = FIds.Random("0123456789", 16);
  p.Refunds.push_back(refund);
  // A part leaves the charge paid; the last part refunds it.
  if (RefundedCents(p) == p.ValueCents) p.Status = "REFUNDED";
  // The status was settled just above, so it tells which of the two events applies.
  Emit(p.Status == "REFUNDED" ? "PAYMENT_REFUNDED" : "PAYMENT_PARTIALLY_REFUNDED", p);
  return ToJson(p);
}

// Refunds of a removed charge can still be listed.
TJson TSandboxService::ListRefunds(const std::string& id) {
  const TPayment& p = FindPayment(id, true);
  std::vector<TJson> all;
  for (const auto& refund : p.Refunds) all.push_back(ToJson(refund));
  TPage page;
  // The limit grows with the list so that the envelope describes a single complete page: 3 refunds
  // give 10, and 12 refunds give 12.
  page.Limit = std::max<std::int64_t>(10, static_cast<std::int64_t>(all.size()));
  return ListEnvelope(std::move(all), page);
}

TJson TSandboxService::RestorePayment(const std::string& id) {
  TPayment& p = FindPayment(id, true);
  if (!p.Deleted) Fail(400, "invalid_action", "A cobrança " + id + " não está removida.");
  // The customer is looked up with removed ones allowed, so that a removed customer gives this
  // explanation and not a 404.
  if (FindCustomer(p.Customer, true).Deleted) {
    Fail(400, "invalid_customer",
         "O cliente desta cobrança está removido: restaure o cliente antes da cobrança.");
  }
  p.Deleted = false;
  Emit("PAYMENT_RESTORED", p);
  Tick();  // it may have fallen overdue while removed
  return ToJson(p);
}

// Turns a card authorisation into a confirmed charge. The money is not received yet:
// ConfirmAsSandbox later moves it from CONFIRMED to RECEIVED.
TJson TSandboxService::CapturePayment(const std::string& id) {
  TPayment& p = FindPayment(id, false);
  if (p.Status != "AUTHORIZED") {
    // RefundPayment adds a refund record before it sets REFUNDED. A REFUNDED card charge with no
    // such record was therefore not refunded there, and is reported as an expired authorisation.
    Fail(400, "invalid_action",
         p.BillingType == "CREDIT_CARD" && p.Status == "REFUNDED" && p.Refunds.empty()
             ? "A pré-autorização desta cobrança expirou e foi estornada."
             : "Apenas cobranças pré-autorizadas (AUTHORIZED) podem ser capturadas.");
  }
  const TDay today = Today();
  p.Status = "CONFIRMED";
  p.ConfirmedDate = p.ClientPaymentDate = today;
  // Credit is expected 32 days after capture; ConfirmAsSandbox replaces both dates if it settles
  // the charge.
  p.CreditDate = p.EstimatedCreditDate = today + 32;
  p.TransactionReceiptCode = FIds.Random("0123456789", 16);
  Emit("PAYMENT_CONFIRMED", p);
  return ToJson(p);
}

TJson TSandboxService::PayAsPayer(const std::string& id, const TJson& body) {
  TPayment& p = FindPayment(id, false);
  if (!AwaitingPayment(p)) NotAwaitingPayment(p, "pagar");
  if (p.BillingType == "CREDIT_CARD") {
    Fail(400, "invalid_billingType",
         "Uma cobrança por cartão é paga com o cartão, não como boleto ou PIX.");
  }
  const TDay today = Today();
  TErrors errors;
  TBodyReader r(body, errors);
  // The payment date is optional here and defaults to today, unlike in ReceiveInCash. The day read
  // may be one that was refused, so the next line must run before it is used.
  const TDay day = ReadPaymentDay(r, errors, p, today, false).value_or(today);
  errors.ThrowIfAny();
  SettleAsPayer(p, day);
  return ToJson(p);
}

// Shared by PayAsPayer and ConfirmAsSandbox, which check first that the charge awaits payment and
// is not a card charge; nothing is checked here. A charge that is not PIX passes through two
// states and emits an event in each, while PIX emits only the last.
void TSandboxService::SettleAsPayer(TPayment& p, TDay day) {
  p.ConfirmedDate = p.ClientPaymentDate = day;
  p.TransactionReceiptCode = FIds.Random("0123456789", 16);
  // A boleto is confirmed before its money is credited; PIX is credited at once.
  if (p.BillingType != "PIX") {
    // The event is emitted while the status is still CONFIRMED and before the dates of payment and
    // credit are set for this settlement.
    p.Status = "CONFIRMED";
    Emit("PAYMENT_CONFIRMED", p);
  }
  p.Status = "RECEIVED";
  p.PaymentDate = day;
  // PIX is credited the same day, a boleto the next working day (here: the next day).
  p.CreditDate = p.EstimatedCreditDate = p.BillingType == "PIX" ? day : day + 1;
  Emit("PAYMENT_RECEIVED", p);
}

// Moves a charge to RECEIVED without a payer. A card charge must already be CONFIRMED, while any
// other billing type must still await payment and is settled as of today.
TJson TSandboxService::ConfirmAsSandbox(const std::string& id) {
  TPayment& p = FindPayment(id, false);
  if (p.BillingType == "CREDIT_CARD") {
    // A confirmed card charge is settled: its money is credited now.
    if (p.Status != "CONFIRMED") {
      Fail(400, "invalid_action",
           "Apenas cobranças por cartão confirmadas (CONFIRMED) podem ser recebidas.");
    }
    p.Status = "RECEIVED";
    // Overwrites the credit dates that CapturePayment set 32 days ahead.
    p.PaymentDate = p.CreditDate = p.EstimatedCreditDate = Today();
    Emit("PAYMENT_RECEIVED", p);
    return ToJson(p);
  }
  if (!AwaitingPayment(p)) NotAwaitingPayment(p, "confirmar o pagamento de");
  SettleAsPayer(p, Today());
  return ToJson(p);
}

TJson TSandboxService::OverdueAsSandbox(const std::string& id) {
  TPayment& p = FindPayment(id, false);
  // A charge that is already OVERDUE is refused too, so the event is not repeated.
  if (p.Status != "PENDING") {
    Fail(400, "invalid_action",
         "Apenas cobranças aguardando pagamento (PENDING) podem ser vencidas; esta está " +
             p.Status + ".");
  }
  p.Status = "OVERDUE";
  // Overdue means its due date has passed; a later day would undo it.
  p.DueDate = std::min(p.DueDate, Today() - 1);
  Emit("PAYMENT_OVERDUE", p);
  return ToJson(p);
}

}  // namespace QD::Sandbox
