// Charges: create, list, delete, PIX code and boleto numbers.
#include <numeric>

#include "ChargeRules.h"

namespace QD::Sandbox {

// Creates, renders, lists and removes charges, and derives their PIX code and boleto numbers.
// CreatePayment reads the body into a draft and a list of values, one per charge; CreateCharges
// adds the card and throws whatever errors were gathered; StoreCharges then writes the records,
// and the events go out last. Removal only sets a flag: FindPayment then answers as if the charge
// were unknown, unless told otherwise, and PaymentFilter leaves it out.
TSandboxService::TPayment& TSandboxService::FindPayment(const std::string& id, bool allowDeleted) {
  TPayment* p = FPayments.Find(id);
  if (!p || (!allowDeleted && p->Deleted)) {
    Fail(404, "not_found", "Cobrança não encontrada: " + id);
  }
  return *p;
}

std::string TSandboxService::NewPaymentId() {
  std::string id;
  do {
    // The prefix has to stay four characters long: ToJson cuts it off by length for the page
    // links, and PayerPage puts it back.
    id = "pay_" + FIds.Random("abcdefghijklmnopqrstuvwxyz0123456789", 16);
  } while (FPayments.Contains(id));
  return id;
}

// Can be run again on the same charge: a boleto number or PIX location already issued is kept. If
// the charge is no longer of a boleto kind, its number is dropped, and a later return to boleto
// takes a new one from the counter. A PIX location stays even when the type becomes card.
void TSandboxService::IssueBillingArtefacts(TPayment& p) {
  if (IsBoletoKind(p.BillingType)) {
    if (!p.NossoNumero) p.NossoNumero = std::to_string(FNextNossoNumero++);
  } else {
    p.NossoNumero.reset();
  }
  if (p.PixLocation.empty() && p.BillingType != "CREDIT_CARD") p.PixLocation = FIds.Uuid();
}

TJson TSandboxService::ToJson(const TPayment& p) const {
  const std::string code = p.Id.substr(4);
  const bool card = p.BillingType == "CREDIT_CARD";
  TJson j = TJson::object();
  j["object"] = "payment";
  j["id"] = p.Id;
  j["dateCreated"] = FormatIsoDate(p.DateCreated);
  j["customer"] = p.Customer;
  j["subscription"] = TextJson(p.Subscription);
  j["installment"] = TextJson(p.Installment);
  j["checkoutSession"] = nullptr;
  j["paymentLink"] = TextJson(p.PaymentLink);
  j["value"] = MoneyJson(p.ValueCents);
  // Cash passes no fee.
  j["netValue"] = p.CashValueCents ? MoneyJson(*p.CashValueCents)
                                   : MoneyJson(std::max<std::int64_t>(
                                         0, p.ValueCents - FeeCents(p.BillingType, p.ValueCents)));
  j["originalValue"] = nullptr;
  j["interestValue"] = nullptr;
  j["description"] = TextJson(p.Description);
  j["billingType"] = p.BillingType;
  j["confirmedDate"] = DateJson(p.ConfirmedDate);
  j["creditCard"] = CardJson(p.CreditCard);
  j["canBePaidAfterDueDate"] = !card;
  j["pixTransaction"] = nullptr;
  j["pixQrCodeId"] = nullptr;
  j["status"] = p.Status;
  j["dueDate"] = FormatIsoDate(p.DueDate);
  j["originalDueDate"] = FormatIsoDate(p.OriginalDueDate);
  j["paymentDate"] = DateJson(p.PaymentDate);
  j["clientPaymentDate"] = DateJson(p.ClientPaymentDate);
  j["installmentNumber"] = p.InstallmentNumber ? TJson(*p.InstallmentNumber) : TJson(nullptr);
  // This path and the two below must agree with the prefixes PayerPage recognises.
  j["invoiceUrl"] = FOptions.WebBase + "/i/" + code;
  j["invoiceNumber"] = p.InvoiceNumber;
  j["externalReference"] = TextJson(p.ExternalReference);
  j["deleted"] = p.Deleted;
  j["anticipated"] = false;
  j["anticipable"] = false;
  j["creditDate"] = DateJson(p.CreditDate);
  j["estimatedCreditDate"] = DateJson(p.EstimatedCreditDate);
  // Built from the receipt's own code, so the link is null until the charge has one.
  j["transactionReceiptUrl"] =
      p.TransactionReceiptCode
          ? TJson(FOptions.WebBase + "/comprovantes/" + *p.TransactionReceiptCode)
          : TJson(nullptr);
  j["nossoNumero"] = TextJson(p.NossoNumero);
  j["bankSlipUrl"] =
      IsBoletoKind(p.BillingType) ? TJson(FOptions.WebBase + "/b/pdf/" + code) : TJson(nullptr);
  j["lastInvoiceViewedDate"] = nullptr;
  j["lastBankSlipViewedDate"] = nullptr;
  j["discount"] = {
      {"value", 0}, {"limitDate", nullptr}, {"dueDateLimitDays", 0}, {"type", "FIXED"}};
  j["fine"] = {{"value", 0}, {"type", "FIXED"}};
  j["interest"] = {{"value", 0}, {"type", "PERCENTAGE"}};
  j["postalService"] = false;
  j["daysAfterDueDateToRegistrationCancellation"] = nullptr;
  j["escrow"] = nullptr;
  // A charge without refunds reports null, not an empty array.
  if (p.Refunds.empty()) {
    j["refunds"] = nullptr;
  } else {
    j["refunds"] = TJson::array();
    for (const auto& refund : p.Refunds) j["refunds"].push_back(ToJson(refund));
  }
  return j;
}

// Stores one charge per value and returns the id of the first; with no values it stores nothing
// and returns an empty id. The sequence and invoice counters are references, so the caller's own
// counters move on. It checks nothing itself: the draft and the values must have been validated
// before.
std::string StoreCharges(const TChargeDraft& draft, const std::vector<std::int64_t>& values,
                         TDay today, std::uint64_t& sequence, std::uint64_t& nextInvoice,
                         TIdGenerator& ids, TTable<TPaymentRecord>& payments,
                         TTable<TCardTokenRecord>& tokens,
                         const std::function<std::string()>& newId,
                         const std::function<void(TPaymentRecord&)>& issueArtefacts) {
  // Charges of one purchase share this id. A single value gets neither id nor number, even if the
  // request asked for an installment count of 1.
  const bool installments = values.size() > 1;
  const TText installment = installments ? TText(ids.Uuid()) : TText();
  std::string first;
  for (std::size_t i = 0; i < values.size(); ++i) {
    TPaymentRecord p;
    p.Sequence = ++sequence;
    p.Id = newId();
    p.DateCreated = today;
    p.Customer = draft.Customer;
    p.Subscription = draft.Subscription;
    p.PaymentLink = draft.PaymentLink;
    p.Installment = installment;
    p.ValueCents = values[i];
    p.Description = draft.Description;
    p.BillingType = draft.BillingType;
    // Counted from the first due date and not from the charge before, so a date shortened by a
    // short month does not carry over to the next one.
    p.DueDate = p.OriginalDueDate = AddMonths(draft.DueDate, static_cast<int>(i));
    if (installments) p.InstallmentNumber = static_cast<int>(i) + 1;
    p.InvoiceNumber = ZeroPadded(nextInvoice++, 8);
    p.ExternalReference = draft.ExternalReference;
    p.Status = "PENDING";
    p.User = draft.User;
    if (draft.Card && draft.AuthorizeOnly) {
      // Held on the card until captured or, after 3 days, reversed.
      p.CreditCard = draft.Card;
      p.Status = "AUTHORIZED";
    } else if (draft.Card) {
      // A card is captured at once, whatever the due date.
      p.CreditCard = draft.Card;
      p.Status = "CONFIRMED";
      p.ConfirmedDate = today;
      p.ClientPaymentDate = today;
      // Each further installment is credited 30 days later: the first after 32 days, the second
      // after 62, the third after 92.
      p.CreditDate = p.EstimatedCreditDate = today + 32 + 30 * static_cast<TDay>(i);
      p.TransactionReceiptCode = ids.Random("0123456789", 16);
    }
    // Needs BillingType to be set, and must come before the record is moved into the table.
    issueArtefacts(p);
    // The id is copied before the move below leaves `p` without a usable value.
    if (first.empty()) first = p.Id;
    payments.Add(std::move(p));
  }
  // Once per purchase, however many charges it was split into.
  if (draft.Card) tokens.Add(TCardTokenRecord{draft.Customer, *draft.Card});
  return first;
}

// The caller passes in the errors it has gathered without throwing them, so mistakes in the charge
// and in the card are reported together.
std::string TSandboxService::CreateCharges(const TJson& body, TErrors& errors, TChargeDraft& draft,
                                           const std::vector<std::int64_t>& values, TDay today) {
  bool refused = false;
  if (draft.BillingType == "CREDIT_CARD") {
    auto outcome = ReadCard(body, errors, draft.Customer, true, today, FCardTokens, FIds);
    refused = outcome.Refused;
    draft.Card = outcome.Card;
    // This limit depends on the brand, which is known only after the card has been read, so it
    // cannot be checked with the general one in CreatePayment.
    if (draft.Card && values.size() > CardInstallmentCap(draft.Card->Brand)) {
      errors.Add("invalid_installmentCount",
                 "Cartões " + draft.Card->Brand + " aceitam no máximo " +
                     std::to_string(CardInstallmentCap(draft.Card->Brand)) + " parcelas.");
    }
  }
  // Nothing has been stored up to here; a request with errors ends before it can leave charges
  // behind.
  ThrowIfRefused(errors, refused);

  // StoreCharges raises the counter before using it, so the new charges are those numbered above
  // this mark: with 40 here, three charges get 41 to 43.
  const std::uint64_t before = FSequence;
  const std::string first = StoreCharges(
      draft, values, today, FSequence, FNextInvoice, FIds, FPayments, FCardTokens,
      [this] { return NewPaymentId(); }, [this](TPayment& p) { IssueBillingArtefacts(p); });
  if (values.size() > 1) {
    // The starting value makes accumulate add in 64 bits; a plain 0 would make the sum an int.
    RecordInstallment(FPayments.At(first), static_cast<int>(values.size()),
                      std::accumulate(values.begin(), values.end(), std::int64_t{0}));
  }
  // Comes after the installment is recorded, so that whoever handles the events can find it.
  EmitChargesSince(before);
  return first;
}

// Reads the whole body before giving up, so one reply can name several mistakes; the throw happens
// in CreateCharges. `paymentLink` is set when PayThroughLink makes the charge.
TJson TSandboxService::CreatePayment(const TJson& body, const TText& paymentLink) {
  const TDay today = Today();
  TErrors errors;
  TBodyReader r(body, errors);
  TChargeDraft draft;

  if (const TCustomer* customer = ReadActiveCustomer(r, errors)) draft.Customer = customer->Id;
  ReadBillingType(r, errors, draft.BillingType);

  // Holds one amount per charge to create, in cents.
  std::vector<std::int64_t> values;
  const auto count = r.Integer("installmentCount");
  if (count) {
    const auto total = r.Cents("totalValue");
    const auto each = r.Cents("installmentValue");
    if (*count < 1 || *count > kMaxInstallments) {
      errors.Add("invalid_installmentCount", "O número de parcelas deve estar entre 1 e " +
                                                 std::to_string(kMaxInstallments) + ".");
    } else if (total) {
      // Reached only with a count in range, so there is at least one part. If both amounts are
      // sent, totalValue decides.
      values = SplitTotal(*total, *count);
    } else if (each) {
      // 3 installments of 50.00 give three values of 5000.
      values.assign(static_cast<std::size_t>(*count), *each);
    } else {
      errors.Add("invalid_value",
                 "Informe totalValue ou installmentValue para uma cobrança parcelada.");
    }
  } else if (const auto value = r.Cents("value")) {
    values.push_back(*value);
  } else if (!r.Present("value") || body["value"].is_null()) {
    // Speaks of a missing or null value only; one that is there but unusable does not get this
    // message.
    errors.Add("invalid_value", "O campo value deve ser informado");
  }
  CheckChargeValues(errors, values, "O valor da cobrança deve ser maior que zero.");

  ReadChargeDueDate(r, errors, today, draft.DueDate);
  ReadDescription(r, errors, draft.Description);
  draft.ExternalReference = r.Text("externalReference");
  CheckLength(errors, "externalReference", draft.ExternalReference, kMaxShortText);
  draft.AuthorizeOnly = r.Bool("authorizeOnly").value_or(false);
  if (draft.AuthorizeOnly && draft.BillingType != "CREDIT_CARD") {
    errors.Add("invalid_authorizeOnly",
               "A pré-autorização existe apenas para cobranças por cartão de crédito.");
  }
  draft.User = FOptions.UserEmail;
  draft.PaymentLink = paymentLink;

  const std::string first = CreateCharges(body, errors, draft, values, today);
  // For an installment purchase the reply shows the first charge; the others can be listed by its
  // installment id.
  return ToJson(FPayments.At(first));
}

TJson TSandboxService::DeletePayment(const std::string& id) {
  TPayment& p = FindPayment(id, false);
  // Once paid or confirmed, a charge cannot be removed; a PENDING one can.
  if (p.Status == "CONFIRMED" || p.Status == "RECEIVED" || p.Status == "RECEIVED_IN_CASH") {
    Fail(400, "invalid_action",
         "Não é possível remover uma cobrança já confirmada ou recebida: " + id);
  }
  // The record and its Status stay, which is how PayerPage can still show the charge as removed.
  // Emit follows, so it is handed the charge with the flag already set.
  p.Deleted = true;
  Emit("PAYMENT_DELETED", p);
  return DeletedJson(id);
}

// Checks every parameter first and throws the errors together, and only then builds the SQL
// conditions. User text goes in as bound parameters, not as part of the SQL.
TSqlFilter TSandboxService::PaymentFilter(const TQuery& query, const std::string* subscriptionId) {
  TErrors errors;
  const auto customer = QueryValue(query, "customer");
  const auto billingType = QueryValue(query, "billingType");
  if (billingType && !OneOf(kBillingTypes, *billingType)) {
    errors.Add("invalid_billingType", "Forma de pagamento inválida no filtro: " + *billingType);
  }
  const auto status = QueryValue(query, "status");
  if (status && !OneOf(kPaymentStatuses, *status)) {
    errors.Add("invalid_status", "Situação inválida no filtro: " + *status);
  }
  const auto reference = QueryValue(query, "externalReference");
  // An id given by the caller takes the place of the query's own filter, which is then not read.
  const auto subscription = subscriptionId ? std::optional<std::string>(*subscriptionId)
                                           : QueryValue(query, "subscription");
  const auto installment = QueryValue(query, "installment");
  const auto group = QueryValue(query, "customerGroupName");
  const auto pixQrCodeId = QueryValue(query, "pixQrCodeId");
  const auto invoiceStatus = QueryValue(query, "invoiceStatus");
  if (invoiceStatus && !OneOf(kInvoiceStatuses, *invoiceStatus)) {
    errors.Add("invalid_invoiceStatus",
               "Situação de nota fiscal inválida no filtro: " + *invoiceStatus);
  }
  const auto user = QueryValue(query, "user");
  if (user && !LooksLikeEmail(*user)) {
    errors.Add("invalid_user", "O filtro user deve ser o email de um usuário da conta.");
  }
  const auto anticipated = ReadFlagFilter(query, "anticipated", errors);
  const auto anticipable = ReadFlagFilter(query, "anticipable", errors);

  // Each date filter: exact day, or [ge] / [le] bounds.
  struct TRange {
    std::optional<TDay> Exact, Low, High;
  };
  auto readRange = [&](const std::string& key) {
    TRange range;
    // Leaves the bound empty when the parameter is absent. A date that cannot be read is reported
    // under the base key, so "dueDate[ge]" also gives invalid_dueDate.
    auto read = [&](const std::string& name, std::optional<TDay>& into) {
      if (auto text = QueryValue(query, name)) {
        into = ParseIsoDate(*text);
        if (!into) {
          errors.Add("invalid_" + key, "A data informada no filtro " + name +
                                           " é inválida. Use o formato AAAA-MM-DD.");
        }
      }
    };
    read(key, range.Exact);
    read(key + "[ge]", range.Low);
    read(key + "[le]", range.High);
    return range;
  };
  const TRange created = readRange("dateCreated");
  const TRange paid = readRange("paymentDate");
  const TRange due = readRange("dueDate");
  const TRange credit = readRange("estimatedCreditDate");
  errors.ThrowIfAny();

  // Present in each filter built here, so removed charges are neither listed nor counted.
  TSqlFilter filter("deleted = 0");
  if (customer) filter.Add("customer = ?", *customer);
  if (billingType) filter.Add("billing_type = ?", *billingType);
  if (status) filter.Add("status = ?", *status);
  if (reference) filter.Add("external_reference = ?", *reference);
  if (subscription) filter.Add("subscription = ?", *subscription);
  if (installment) filter.Add("installment = ?", *installment);
  if (group) {
    // The group belongs to the customer, not to the charge, hence the subquery.
    filter.Add("customer IN (SELECT id FROM customers WHERE group_lower = ?)", LowerCase(*group));
  }
  // No charge here comes from a static PIX code, has a service invoice or is
  // anticipated, so those filters keep only what they truly match.
  if (pixQrCodeId || invoiceStatus) filter.Add("0");
  // Asking for false adds no condition, because ToJson reports false for every charge; asking for
  // true must match none.
  if (anticipated && *anticipated) filter.Add("0");
  if (anticipable && *anticipable) filter.Add("0");
  if (user) filter.Add("user_lower = ?", LowerCase(*user));
  // A date filter leaves out the charges without that date.
  auto addRange = [&](const TRange& range, const char* exact, const char* low, const char* high) {
    // A missing date is NULL in the table, and in SQL no comparison with NULL is true. The exact
    // day and the bounds may be combined, and then all of them must hold.
    if (range.Exact) filter.Add(exact, static_cast<std::int64_t>(*range.Exact));
    if (range.Low) filter.Add(low, static_cast<std::int64_t>(*range.Low));
    if (range.High) filter.Add(high, static_cast<std::int64_t>(*range.High));
  };
  addRange(created, "date_created = ?", "date_created >= ?", "date_created <= ?");
  addRange(paid, "payment_date = ?", "payment_date >= ?", "payment_date <= ?");
  addRange(due, "due_date = ?", "due_date >= ?", "due_date <= ?");
  addRange(credit, "estimated_credit_date = ?", "estimated_credit_date >= ?",
           "estimated_credit_date <= ?");
  return filter;
}

// `subscriptionId`, when given, limits the list to one subscription and is passed to the filter
// unchanged.
TJson TSandboxService::ListPayments(const TQuery& query, const std::string* subscriptionId) {
  const TPage page = ReadPage(query);
  const TSqlFilter filter = PaymentFilter(query, subscriptionId);
  // Newest first: StoreCharges gives a later charge a higher seq.
  const auto found =
      FPayments.Page(filter.Where, filter.Params, "seq DESC", page.Limit, page.Offset);
  std::vector<TJson> data;
  for (const TPayment& p : found.Rows) data.push_back(ToJson(p));
  return ListEnvelope(std::move(data), found.Total, page);
}

namespace {
const TPixMerchant kMerchant{"SANDBOX LOCAL LTDA", "JOINVILLE", "89201000"};
}

TJson TSandboxService::PixQrCode(const std::string& id) {
  // A removed charge is refused as not found, which is why PayerPageOf tests the flag before
  // asking for the code.
  const TPayment& p = FindPayment(id, false);
  if (p.BillingType == "CREDIT_CARD") {
    Fail(400, "invalid_billingType",
         "O QR Code Pix não está disponível para cobranças por cartão de crédito.");
  }
  // The charge's value is not passed in; the code is built from the location issued with the
  // charge and the merchant. The image shows this same text, so both forms lead to the same
  // payment.
  const std::string payload = BuildPixPayload(p.PixLocation, kMerchant);
  TJson reply = TJson::object();
  reply["success"] = true;
  reply["encodedImage"] = QrImageBase64(payload);
  reply["payload"] = payload;
  // Codes tied to a due date stay payable for 12 months after it.
  reply["expirationDate"] = FormatIsoDate(AddMonths(p.DueDate, 12)) + " 23:59:59";
  return reply;
}

TJson TSandboxService::IdentificationField(const std::string& id) {
  const TPayment& p = FindPayment(id, false);
  // The second test also guards the dereferences below, since the number is optional in the
  // record.
  if (!IsBoletoKind(p.BillingType) || !p.NossoNumero) {
    Fail(400, "invalid_billingType",
         "A linha digitável existe apenas para cobranças por boleto (BOLETO ou UNDEFINED).");
  }
  // The free field of a boleto has 25 digits. The fixed pieces and the padded number take 6, 10
  // and 2, which leaves 7 for kBoletoAgreement. A number of 123 goes in as "0000000123".
  const std::string freeField =
      "000000" + std::string(kBoletoAgreement) + ZeroPadded(std::stoull(*p.NossoNumero), 10) + "17";
  // Worked out anew at each call from the charge's present due date and value, so the line follows
  // the record.
  const TBoletoNumbers numbers = BuildBoleto(kBoletoBank, p.DueDate, p.ValueCents, freeField);
  TJson reply = TJson::object();
  reply["identificationField"] = numbers.IdentificationField;
  reply["nossoNumero"] = *p.NossoNumero;
  reply["barCode"] = numbers.BarCode;
  return reply;
}

}  // namespace QD::Sandbox
