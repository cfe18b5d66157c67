// Instalment plans: create, list, read, delete, cancel the pending
// instalments, list the charges, refund a card plan, the boleto booklet.
#include <numeric>

#include "ChargeRules.h"
#include "PaymentBookPdf.h"

namespace QD::Sandbox {

namespace {

// Serves instalment plans: the plan record holds the shared terms, while values, statuses and
// refunds live in the charges that carry its id. RouteInstallments picks a handler from the method
// and path. Handlers for a single plan look it up through FindInstallment and reach its charges by
// plan id in seq order. Removals and refunds act on those charges, and ToJson works out net value,
// payment date and refunds from them on each read, so the plan record need not be updated when a
// charge changes.
bool Paid(const TPaymentRecord& p) {
  return p.Status == "CONFIRMED" || p.Status == "RECEIVED" || p.Status == "RECEIVED_IN_CASH";
}

// The start value is a 64-bit zero because accumulate keeps its running sum in the type of that
// value.
std::int64_t RefundedCentsOf(const TPaymentRecord& p) {
  return std::accumulate(
      p.Refunds.begin(), p.Refunds.end(), std::int64_t{0},
      [](std::int64_t sum, const TRefundRecord& r) { return sum + r.ValueCents; });
}

// "R$ 1.234,56", as the booklet prints money.
std::string Reais(std::int64_t cents) {
  std::string whole = std::to_string(cents / 100);
  // Dots go in from the right so that an insertion does not shift the positions still to come:
  // 1234567 becomes 1234.567, then 1.234.567. Stopping before position 0 keeps 123 from gaining a
  // leading dot.
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
    whole.insert(static_cast<std::size_t>(at), ".");
  // Cents take two digits, so 5 gives "R$ 0,05". The amount must not be negative, because the
  // remainder is cast to an unsigned type.
  return "R$ " + whole + "," + ZeroPadded(static_cast<std::uint64_t>(cents % 100), 2);
}

std::string BrazilianDate(TDay day) {
  int year;
  unsigned month, dayOfMonth;
  CivilFromDay(day, year, month, dayOfMonth);
  return ZeroPadded(dayOfMonth, 2) + "/" + ZeroPadded(month, 2) + "/" + std::to_string(year);
}

}  // namespace

// Returns a reference so that callers can change the plan through it, as DeleteInstallment does.
// Reads by id pass allowDeleted and still find a removed plan; the actions pass false and get the
// 404.
TInstallmentRecord& TSandboxService::FindInstallment(const std::string& id, bool allowDeleted) {
  TInstallmentRecord* plan = FInstallments.Find(id);
  if (!plan || (!allowDeleted && plan->Deleted)) {
    Fail(404, "not_found", "Parcelamento não encontrado: " + id);
  }
  return *plan;
}

// The pointers lead to the charges themselves, so setting Deleted through them changes the charge.
// Refunds are spread, and the booklet is laid out, in this seq order.
std::vector<TPaymentRecord*> TSandboxService::InstallmentCharges(const std::string& id,
                                                                 bool withDeleted) {
  return FPayments.Where(withDeleted ? "installment = ?" : "installment = ? AND deleted = 0", {id},
                         "seq");
}

// Builds the plan from its first charge, which must already carry its Installment id: the optional
// is read without a check.
void TSandboxService::RecordInstallment(const TPaymentRecord& first, int count,
                                        std::int64_t totalCents) {
  TInstallmentRecord plan;
  plan.Sequence = ++FSequence;
  plan.Id = *first.Installment;
  plan.DateCreated = first.DateCreated;
  plan.Customer = first.Customer;
  plan.BillingType = first.BillingType;
  plan.Count = count;
  plan.TotalCents = totalCents;
  // This is the first instalment's value; the other charges keep their own.
  plan.PaymentCents = first.ValueCents;
  plan.Description = first.Description;
  int year;
  unsigned month, day;
  CivilFromDay(first.DueDate, year, month, day);
  // Only the day of the month is kept: a first due date of 31 January gives 31.
  plan.ExpirationDay = static_cast<int>(day);
  plan.CreditCard = first.CreditCard;
  FInstallments.Add(std::move(plan));
}

TJson TSandboxService::ToJson(const TInstallmentRecord& plan) {
  std::int64_t netCents = 0;
  std::optional<TDay> paymentDate;
  TJson refunds = TJson::array();
  // Deleted charges are read too, so that their refunds stay listed; the net value and payment
  // date skip them.
  for (const TPaymentRecord* p : InstallmentCharges(plan.Id, true)) {
    if (!p->Deleted) {
      // The floor applies to each charge, so a fee larger than one charge's value counts as 0
      // there and does not eat into the others.
      netCents +=
          std::max<std::int64_t>(0, p->ValueCents - FeeCents(p->BillingType, p->ValueCents));
      // The first charge in seq order that has a date settles it, and later ones do not replace
      // it. The confirmation date stands in while there is no payment date.
      if (!paymentDate) paymentDate = p->PaymentDate ? p->PaymentDate : p->ConfirmedDate;
    }
    for (const TRefundRecord& r : p->Refunds) {
      TJson refund = ToJson(r);
      refund["paymentId"] = p->Id;
      refunds.push_back(std::move(refund));
    }
  }
  TJson j = TJson::object();
  j["object"] = "installment";
  j["id"] = plan.Id;
  j["value"] = MoneyJson(plan.TotalCents);
  j["netValue"] = MoneyJson(netCents);
  j["paymentValue"] = MoneyJson(plan.PaymentCents);
  j["installmentCount"] = plan.Count;
  j["billingType"] = plan.BillingType;
  j["paymentDate"] = DateJson(paymentDate);
  j["description"] = TextJson(plan.Description);
  j["expirationDay"] = plan.ExpirationDay;
  j["dateCreated"] = FormatIsoDate(plan.DateCreated);
  j["customer"] = plan.Customer;
  j["paymentLink"] = nullptr;
  j["checkoutSession"] = nullptr;
  j["transactionReceiptUrl"] = nullptr;
  j["chargeback"] = nullptr;
  j["creditCard"] = CardJson(plan.CreditCard);
  j["deleted"] = plan.Deleted;
  // A plan without refunds shows null, not an empty array.
  j["refunds"] = refunds.empty() ? TJson(nullptr) : std::move(refunds);
  j["threeDSecureChallengeUrl"] = nullptr;
  return j;
}

// Problems are collected in one list across the fields and passed on to CreateCharges together
// with the draft and the values.
TJson TSandboxService::CreateInstallment(const TJson& body) {
  const TDay today = Today();
  TErrors errors;
  TBodyReader r(body, errors);
  TChargeDraft draft;
  if (const TCustomer* customer = ReadActiveCustomer(r, errors)) draft.Customer = customer->Id;
  ReadBillingType(r, errors, draft.BillingType);

  // One entry per instalment, in cents. It stays empty when the count is missing or out of range,
  // so neither SplitTotal nor assign runs with such a count. totalValue wins when both amounts are
  // sent; a value of 10.00 with 3 instalments gives 1000, 1000, 1000.
  std::vector<std::int64_t> values;
  const auto count = r.Integer("installmentCount");
  if (!count) {
    errors.Add("invalid_object", "Informe o número de parcelas.");
  } else if (*count < 2 || *count > kMaxInstallments) {
    errors.Add("invalid_installmentCount", "O número de parcelas deve estar entre 2 e " +
                                               std::to_string(kMaxInstallments) + ".");
  } else if (const auto total = r.Cents("totalValue")) {
    values = SplitTotal(*total, *count);
  } else if (const auto each = r.Cents("value")) {
    values.assign(static_cast<std::size_t>(*count), *each);
  } else {
    errors.Add("invalid_value", "Informe o valor de cada parcela (value) ou o total (totalValue).");
  }
  CheckChargeValues(errors, values, "O valor de cada parcela deve ser maior que zero.");
  ReadChargeDueDate(r, errors, today, draft.DueDate);
  ReadDescription(r, errors, draft.Description);
  draft.ExternalReference = r.Text("paymentExternalReference");
  CheckLength(errors, "paymentExternalReference", draft.ExternalReference, kMaxShortText);
  draft.User = FOptions.UserEmail;

  const std::string first = CreateCharges(body, errors, draft, values, today);
  // CreateCharges returns a charge id, so the plan is reached through that charge's Installment.
  return ToJson(FInstallments.At(*FPayments.At(first).Installment));
}

TJson TSandboxService::ListInstallments(const TQuery& query) {
  const TPage page = ReadPage(query);
  // Newest plans come first, and deleted ones are left out even though they can still be read by
  // id.
  const auto found = FInstallments.Page("deleted = 0", {}, "seq DESC", page.Limit, page.Offset);
  std::vector<TJson> data;
  for (const TInstallmentRecord& plan : found.Rows) data.push_back(ToJson(plan));
  return ListEnvelope(std::move(data), found.Total, page);
}

TJson TSandboxService::DeleteInstallment(const std::string& id) {
  TInstallmentRecord& plan = FindInstallment(id, false);
  const std::vector<TPaymentRecord*> charges = InstallmentCharges(id, false);
  // Every charge is checked before any is changed, so a paid one stops the removal with the plan
  // still whole.
  for (const TPaymentRecord* p : charges) {
    if (Paid(*p)) {
      Fail(400, "invalid_action",
           "Não é possível remover um parcelamento com parcelas pagas: estorne-o ou cancele as "
           "parcelas pendentes.");
    }
  }
  for (TPaymentRecord* p : charges) {
    // The flag is set before Emit, which turns the charge into JSON during the call; the other way
    // round, the event would show a charge not yet deleted.
    p->Deleted = true;
    Emit("PAYMENT_DELETED", *p);
  }
  plan.Deleted = true;
  return DeletedJson(id);
}

// Removes just the charges still awaiting payment. The plan itself is not marked deleted, and with
// nothing pending deletedPayments is an empty array.
TJson TSandboxService::CancelPendingInstallments(const std::string& id) {
  FindInstallment(id, false);
  TJson removed = TJson::array();
  for (TPaymentRecord* p : InstallmentCharges(id, false)) {
    if (!AwaitingPayment(*p)) continue;
    p->Deleted = true;
    Emit("PAYMENT_DELETED", *p);
    TJson item = TJson::object();
    item["id"] = p->Id;
    // The service sends the number as text here.
    item["installmentNumber"] = std::to_string(p->InstallmentNumber.value_or(0));
    item["deleted"] = true;
    removed.push_back(std::move(item));
  }
  TJson reply = DeletedJson(id);
  reply["deletedPayments"] = std::move(removed);
  return reply;
}

TJson TSandboxService::ListInstallmentPayments(const std::string& id, const TQuery& query) {
  // Called only for its 404. A deleted plan passes, but the filter below drops deleted charges, so
  // a plan removed by DeleteInstallment lists none.
  FindInstallment(id, true);
  const TPage page = ReadPage(query);
  const auto status = QueryValue(query, "status");
  if (status && !OneOf(kPaymentStatuses, *status)) {
    Fail(400, "invalid_status", "Situação inválida no filtro: " + *status);
  }
  TSqlFilter filter("deleted = 0");
  filter.Add("installment = ?", id);
  if (status) filter.Add("status = ?", *status);
  const auto found = FPayments.Page(filter.Where, filter.Params, "seq", page.Limit, page.Offset);
  std::vector<TJson> data;
  for (const TPaymentRecord& p : found.Rows) data.push_back(ToJson(p));
  return ListEnvelope(std::move(data), found.Total, page);
}

// Measures what each charge can still give back, checks the requested amount against the sum, then
// spreads it over the charges. Nothing is refunded until those checks have passed.
TJson TSandboxService::RefundInstallment(const std::string& id, const TJson& body) {
  const TInstallmentRecord& plan = FindInstallment(id, false);
  if (plan.BillingType != "CREDIT_CARD") {
    Fail(400, "invalid_action", "Apenas parcelamentos por cartão de crédito podem ser estornados.");
  }
  // Holds ids and amounts, not pointers, so the refund loop works from figures taken before the
  // first refund.
  std::vector<std::pair<std::string, std::int64_t>> refundable;  // charge, what is left
  std::int64_t left = 0;
  for (const TPaymentRecord* p : InstallmentCharges(id, false)) {
    if (p->Status != "CONFIRMED" && p->Status != "RECEIVED") continue;
    // A charge of 100.00 with 30.00 refunded has 70.00 left; a fully refunded one is skipped.
    const std::int64_t rest = p->ValueCents - RefundedCentsOf(*p);
    if (rest <= 0) continue;
    refundable.emplace_back(p->Id, rest);
    left += rest;
  }
  if (refundable.empty()) {
    Fail(400, "invalid_action", "Este parcelamento não tem parcelas confirmadas para estornar.");
  }
  TErrors errors;
  TBodyReader r(body, errors);
  const auto value = r.Cents("value");
  // The upper bound guarantees that the loop below can place the whole amount. Without a value,
  // everything left is refunded.
  if (value && (*value <= 0 || *value > left)) {
    errors.Add("invalid_value",
               "O valor do estorno deve ser maior que zero e no máximo " + Reais(left) + ".");
  }
  errors.ThrowIfAny();
  // A part is taken from the first instalments on; each charge refunds as on its own.
  std::int64_t wanted = value.value_or(left);
  for (const auto& [chargeId, rest] : refundable) {
    if (wanted == 0) break;
    // With 100.00 left on each of three charges and 150.00 wanted, the first gives 100.00, the
    // second 50.00, and the loop stops before the third.
    const std::int64_t part = std::min(wanted, rest);
    TJson refund = TJson::object();
    refund["value"] = MoneyJson(part);
    RefundPayment(chargeId, refund);
    wanted -= part;
  }
  // The plan is looked up again and rendered after the refunds, so the reply is built from the
  // charges as they now stand.
  return ToJson(FInstallments.At(id));
}

TApiResponse TSandboxService::PaymentBook(const std::string& id, const TQuery& query) {
  const TInstallmentRecord& plan = FindInstallment(id, false);
  if (!IsBoletoKind(plan.BillingType)) {
    Fail(400, "invalid_billingType",
         "O carnê existe apenas para parcelamentos por boleto (BOLETO ou UNDEFINED).");
  }
  const auto sort = QueryValue(query, "sort");
  const auto order = QueryValue(query, "order");
  TErrors errors;
  if (sort && *sort != "dueDate" && *sort != "installmentNumber" && *sort != "value") {
    errors.Add("invalid_sort", "Ordene o carnê por dueDate, installmentNumber ou value.");
  }
  if (order && *order != "asc" && *order != "desc") {
    errors.Add("invalid_order", "A ordem do carnê deve ser asc ou desc.");
  }
  errors.ThrowIfAny();

  std::vector<TPaymentRecord*> charges = InstallmentCharges(id, false);
  // Only value re-sorts the list; otherwise it stays in seq order. The stable sort leaves equal
  // values in that order, and desc then reverses everything, ties included.
  if (sort && *sort == "value") {
    std::stable_sort(charges.begin(), charges.end(),
                     [](const auto* a, const auto* b) { return a->ValueCents < b->ValueCents; });
  }
  if (order && *order == "desc") std::reverse(charges.begin(), charges.end());

  TBooklet booklet;
  booklet.Beneficiary = "SANDBOX LOCAL LTDA";
  booklet.Payer = FindCustomer(plan.Customer, true).Name;
  booklet.Description = plan.Description.value_or("");
  for (const TPaymentRecord* p : charges) {
    TBookletSlip slip;
    slip.Instalment = "Parcela " + std::to_string(p->InstallmentNumber.value_or(0)) + " de " +
                      std::to_string(plan.Count);
    slip.DueDate = BrazilianDate(p->DueDate);
    slip.Value = Reais(p->ValueCents);
    slip.NossoNumero = p->NossoNumero.value_or("");
    slip.IdentificationField = IdentificationField(p->Id)["identificationField"].get<std::string>();
    booklet.Slips.push_back(std::move(slip));
  }
  TApiResponse response;
  response.Body = PaymentBookPdf(booklet);
  response.ContentType = "application/pdf";
  return response;
}

std::optional<TApiResponse> TSandboxService::RouteInstallments(const TApiRequest& request,
                                                               const std::vector<std::string>& s) {
  const std::string& m = request.Method;
  const std::size_t n = s.size();
  // Parsing is put off until a POST route asks for it, so a GET or DELETE is never refused over
  // its body.
  const auto body = [&] { return ParseBody(request); };
  std::optional<TJson> reply;
  if (n == 1) {
    if (m == "GET") reply = ListInstallments(request.Query);
    if (m == "POST") reply = CreateInstallment(body());
  } else if (n == 2 && !s[1].empty()) {
    if (m == "GET") reply = ToJson(FindInstallment(s[1], true));
    if (m == "DELETE") reply = DeleteInstallment(s[1]);
  } else if (n == 3 && !s[1].empty() && s[2] == "payments") {
    if (m == "GET") reply = ListInstallmentPayments(s[1], request.Query);
    if (m == "DELETE") reply = CancelPendingInstallments(s[1]);
  } else if (n == 3 && !s[1].empty() && s[2] == "refund") {
    if (m == "POST") reply = RefundInstallment(s[1], body());
  } else if (n == 3 && !s[1].empty() && s[2] == "paymentBook") {
    // Returns directly because the booklet is a PDF, while the other replies are dumped as JSON
    // below.
    if (m == "GET") return PaymentBook(s[1], request.Query);
  } else {
    Fail(404, "not_found", "O endpoint solicitado não existe: " + request.Path);
  }
  // The path is known but the method is not handled: the caller gets nullopt, whereas an unknown
  // path has already failed with 404.
  if (!reply) return std::nullopt;
  TApiResponse response;
  response.Body = reply->dump();
  return response;
}

}  // namespace QD::Sandbox
