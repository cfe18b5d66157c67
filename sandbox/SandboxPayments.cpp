// Charges and subscriptions.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

#include "SandboxService.h"
#include "ServiceSupport.h"
#include "TaxId.h"

namespace QD::Sandbox {

namespace {

constexpr std::array<const char*, 4> kBillingTypes = {"UNDEFINED", "BOLETO", "CREDIT_CARD", "PIX"};
constexpr std::array<const char*, 15> kPaymentStatuses = {"PENDING",
                                                          "RECEIVED",
                                                          "CONFIRMED",
                                                          "OVERDUE",
                                                          "REFUNDED",
                                                          "RECEIVED_IN_CASH",
                                                          "REFUND_REQUESTED",
                                                          "REFUND_IN_PROGRESS",
                                                          "CHARGEBACK_REQUESTED",
                                                          "CHARGEBACK_DISPUTE",
                                                          "AWAITING_CHARGEBACK_REVERSAL",
                                                          "DUNNING_REQUESTED",
                                                          "DUNNING_RECEIVED",
                                                          "AWAITING_RISK_ANALYSIS",
                                                          "AUTHORIZED"};
constexpr std::array<const char*, 7> kCycles = {"WEEKLY",    "BIWEEKLY",     "MONTHLY", "BIMONTHLY",
                                                "QUARTERLY", "SEMIANNUALLY", "YEARLY"};

template <std::size_t N>
bool OneOf(const std::array<const char*, N>& list, const std::string& value) {
  return std::any_of(list.begin(), list.end(), [&](const char* item) { return value == item; });
}

// The numbers the service documents as always refused.
constexpr std::array<const char*, 2> kRefusedCards = {"5184019740373151", "4916561358240741"};

constexpr std::int64_t kMaxChargeCents = 9999999999;  // what a boleto can carry
constexpr int kMaxInstallments = 21;
constexpr const char* kBoletoBank = "001";
constexpr const char* kBoletoAgreement = "2759288";

// Illustrative fees, so that netValue differs from value as it does in the service.
std::int64_t FeeCents(const std::string& billingType, std::int64_t cents) {
  if (billingType == "PIX") return 99;
  if (billingType == "CREDIT_CARD") return std::llround(static_cast<double>(cents) * 0.0299) + 49;
  return 199;
}

bool IsBoletoKind(const std::string& billingType) {
  return billingType == "BOLETO" || billingType == "UNDEFINED";
}

bool AwaitingPayment(const TPaymentRecord& p) {
  return p.Status == "PENDING" || p.Status == "OVERDUE";
}

std::string Digits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

void ReadDescription(TBodyReader& r, TErrors& errors, TText& field) {
  field = r.Text("description");
  if (field && Utf8Length(*field) > 500) {
    errors.Add("invalid_description", "A descrição não pode ter mais de 500 caracteres.");
  }
}

std::optional<TDay> ReadDate(TBodyReader& r, TErrors& errors, const char* key, bool required) {
  const auto text = r.Text(key);
  if (!text) {
    if (required) {
      errors.Add(std::string("invalid_") + key,
                 std::string("O campo ") + key + " deve ser informado.");
    }
    return std::nullopt;
  }
  auto day = ParseIsoDate(*text);
  if (!day) {
    errors.Add(std::string("invalid_") + key, std::string("A data informada em ") + key +
                                                  " é inválida. Use o formato AAAA-MM-DD.");
  }
  return day;
}

}  // namespace

// ---- cards ------------------------------------------------------------------

namespace {

struct TCardOutcome {
  std::optional<TCardRecord> Card;
  bool Refused = false;
};

}  // namespace

// Reads creditCard + creditCardHolderInfo, or a creditCardToken issued earlier
// to the same customer. Problems are added to `errors`.
static TCardOutcome ReadCard(const TJson& body, TErrors& errors, const std::string& customer,
                             bool requireRemoteIp, TDay today,
                             const std::map<std::string, TCardTokenRecord>& tokens,
                             TIdGenerator& ids) {
  TCardOutcome outcome;
  TBodyReader root(body, errors);
  if (auto token = root.Text("creditCardToken")) {
    auto it = tokens.find(*token);
    if (it == tokens.end() || it->second.Customer != customer) {
      errors.Add("invalid_creditCardToken", "O token de cartão de crédito informado é inválido.");
    } else {
      outcome.Card = it->second.Card;
    }
    return outcome;
  }

  bool cardOk = true;
  auto bad = [&](const char* code, std::string description) {
    errors.Add(code, std::move(description));
    cardOk = false;
  };
  std::string number;
  if (!body.contains("creditCard") || !body["creditCard"].is_object()) {
    bad("invalid_creditCard", "Informe os dados do cartão de crédito em creditCard.");
  } else {
    TBodyReader card(body["creditCard"], errors, "creditCard.");
    if (!card.Text("holderName")) bad("invalid_creditCard", "Informe o nome impresso no cartão.");
    const auto rawNumber = card.DigitText("number");
    if (rawNumber) {
      for (char c : *rawNumber) {
        if (c != ' ') number += c;
      }
    }
    if (number.size() < 13 || number.size() > 19 || Digits(number) != number) {
      bad("invalid_creditCard", "O número do cartão de crédito é inválido.");
    }
    const auto month = card.DigitText("expiryMonth");
    const auto year = card.DigitText("expiryYear");
    int m = 0, y = 0;
    if (!month || month->size() > 2 || Digits(*month) != *month || (m = std::stoi(*month)) < 1 ||
        m > 12) {
      bad("invalid_creditCard", "O mês de validade do cartão é inválido.");
    }
    if (!year || year->size() != 4 || Digits(*year) != *year) {
      bad("invalid_creditCard", "O ano de validade do cartão deve ter 4 dígitos.");
    } else {
      y = std::stoi(*year);
    }
    if (m >= 1 && m <= 12 && y > 0) {
      int ty = 0;
      unsigned tm = 0, td = 0;
      CivilFromDay(today, ty, tm, td);
      if (y < ty || (y == ty && static_cast<unsigned>(m) < tm)) {
        bad("invalid_creditCard", "O cartão de crédito informado está vencido.");
      }
    }
    const auto ccv = card.DigitText("ccv");
    if (!ccv || ccv->size() < 3 || ccv->size() > 4 || Digits(*ccv) != *ccv) {
      bad("invalid_creditCard", "O código de segurança do cartão deve ter 3 ou 4 dígitos.");
    }
  }

  if (!body.contains("creditCardHolderInfo") || !body["creditCardHolderInfo"].is_object()) {
    bad("invalid_creditCardHolderInfo",
        "Informe os dados do titular do cartão em creditCardHolderInfo.");
  } else {
    TBodyReader holder(body["creditCardHolderInfo"], errors, "creditCardHolderInfo.");
    for (const char* key : {"name", "email", "cpfCnpj", "postalCode", "addressNumber", "phone"}) {
      if (!holder.Text(key)) {
        bad("invalid_creditCardHolderInfo",
            std::string("O campo ") + key + " do titular do cartão deve ser informado.");
      }
    }
    const auto email = holder.Text("email");
    if (email && !LooksLikeEmail(*email)) {
      bad("invalid_creditCardHolderInfo", "O email do titular do cartão é inválido.");
    }
    const auto document = holder.Text("cpfCnpj");
    if (document && !NormaliseCpfCnpj(*document)) {
      bad("invalid_creditCardHolderInfo", "O CPF/CNPJ do titular do cartão é inválido.");
    }
  }
  if (requireRemoteIp && !root.Text("remoteIp")) {
    bad("invalid_remoteIp", "O campo remoteIp deve ser informado.");
  }
  if (!cardOk) return outcome;

  outcome.Refused = OneOf(kRefusedCards, number);
  TCardRecord record;
  record.LastDigits = number.substr(number.size() - 4);
  record.Brand = CardBrand(number);
  record.Token = ids.Uuid();
  outcome.Card = record;
  return outcome;
}

// ---- payments ---------------------------------------------------------------

TSandboxService::TPayment& TSandboxService::FindPayment(const std::string& id, bool allowDeleted) {
  auto it = FPayments.find(id);
  if (it == FPayments.end() || (!allowDeleted && it->second.Deleted)) {
    Fail(404, "not_found", "Cobrança não encontrada: " + id);
  }
  return it->second;
}

std::string TSandboxService::NewPaymentId() {
  std::string id;
  do {
    id = "pay_" + FIds.Random("abcdefghijklmnopqrstuvwxyz0123456789", 16);
  } while (FPayments.count(id) != 0);
  return id;
}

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
  j["paymentLink"] = nullptr;
  j["value"] = MoneyJson(p.ValueCents);
  j["netValue"] =
      MoneyJson(std::max<std::int64_t>(0, p.ValueCents - FeeCents(p.BillingType, p.ValueCents)));
  j["originalValue"] = nullptr;
  j["interestValue"] = nullptr;
  j["description"] = TextJson(p.Description);
  j["billingType"] = p.BillingType;
  j["confirmedDate"] = DateJson(p.ConfirmedDate);
  if (p.CreditCard) {
    TJson c = TJson::object();
    c["creditCardNumber"] = p.CreditCard->LastDigits;
    c["creditCardBrand"] = p.CreditCard->Brand;
    c["creditCardToken"] = p.CreditCard->Token;
    j["creditCard"] = std::move(c);
  } else {
    j["creditCard"] = nullptr;
  }
  j["canBePaidAfterDueDate"] = !card;
  j["pixTransaction"] = nullptr;
  j["pixQrCodeId"] = nullptr;
  j["status"] = p.Status;
  j["dueDate"] = FormatIsoDate(p.DueDate);
  j["originalDueDate"] = FormatIsoDate(p.OriginalDueDate);
  j["paymentDate"] = DateJson(p.PaymentDate);
  j["clientPaymentDate"] = DateJson(p.ClientPaymentDate);
  j["installmentNumber"] = p.InstallmentNumber ? TJson(*p.InstallmentNumber) : TJson(nullptr);
  j["invoiceUrl"] = FOptions.WebBase + "/i/" + code;
  j["invoiceNumber"] = p.InvoiceNumber;
  j["externalReference"] = TextJson(p.ExternalReference);
  j["deleted"] = p.Deleted;
  j["anticipated"] = false;
  j["anticipable"] = false;
  j["creditDate"] = DateJson(p.CreditDate);
  j["estimatedCreditDate"] = DateJson(p.EstimatedCreditDate);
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
  j["refunds"] = nullptr;
  return j;
}

namespace {

// What every charge of one request shares.
struct TChargeDraft {
  std::string Customer;
  std::string BillingType;
  TDay DueDate = 0;
  TText Description;
  TText ExternalReference;
  TText Subscription;
  std::optional<TCardRecord> Card;
};

}  // namespace

// Stores `values.size()` charges, one a month from the due date, and returns
// the first one's id.
static std::string StoreCharges(const TChargeDraft& draft, const std::vector<std::int64_t>& values,
                                TDay today, std::uint64_t& sequence, std::uint64_t& nextInvoice,
                                TIdGenerator& ids, std::map<std::string, TPaymentRecord>& payments,
                                std::map<std::string, TCardTokenRecord>& tokens,
                                const std::function<std::string()>& newId,
                                const std::function<void(TPaymentRecord&)>& issueArtefacts) {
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
    p.Installment = installment;
    p.ValueCents = values[i];
    p.Description = draft.Description;
    p.BillingType = draft.BillingType;
    p.DueDate = p.OriginalDueDate = AddMonths(draft.DueDate, static_cast<int>(i));
    if (installments) p.InstallmentNumber = static_cast<int>(i) + 1;
    p.InvoiceNumber = ZeroPadded(nextInvoice++, 8);
    p.ExternalReference = draft.ExternalReference;
    p.Status = "PENDING";
    if (draft.Card) {
      // A card is captured at once, whatever the due date.
      p.CreditCard = draft.Card;
      p.Status = "CONFIRMED";
      p.ConfirmedDate = today;
      p.ClientPaymentDate = today;
      p.CreditDate = p.EstimatedCreditDate = today + 32 + 30 * static_cast<TDay>(i);
      p.TransactionReceiptCode = ids.Random("0123456789", 16);
    }
    issueArtefacts(p);
    if (first.empty()) first = p.Id;
    payments.emplace(p.Id, std::move(p));
  }
  if (draft.Card) tokens[draft.Card->Token] = TCardTokenRecord{draft.Customer, *draft.Card};
  return first;
}

TJson TSandboxService::CreatePayment(const TJson& body) {
  const TDay today = FOptions.Today();
  TErrors errors;
  TBodyReader r(body, errors);
  TChargeDraft draft;

  if (const TCustomer* customer = ReadActiveCustomer(r, errors)) draft.Customer = customer->Id;
  const auto billingType = r.Text("billingType");
  if (!billingType) {
    errors.Add("invalid_billingType", "O campo billingType deve ser informado.");
  } else if (!OneOf(kBillingTypes, *billingType)) {
    errors.Add("invalid_billingType",
               "Forma de pagamento inválida: use BOLETO, CREDIT_CARD, PIX ou UNDEFINED.");
  } else {
    draft.BillingType = *billingType;
  }

  std::vector<std::int64_t> values;
  const auto count = r.Integer("installmentCount");
  if (count) {
    const auto total = r.Cents("totalValue");
    const auto each = r.Cents("installmentValue");
    if (*count < 1 || *count > kMaxInstallments) {
      errors.Add("invalid_installmentCount", "O número de parcelas deve estar entre 1 e " +
                                                 std::to_string(kMaxInstallments) + ".");
    } else if (total) {
      // The service splits the total and puts the rounding remainder on the last one.
      const std::int64_t share = *total / *count;
      values.assign(static_cast<std::size_t>(*count), share);
      values.back() = *total - share * (*count - 1);
    } else if (each) {
      values.assign(static_cast<std::size_t>(*count), *each);
    } else {
      errors.Add("invalid_value",
                 "Informe totalValue ou installmentValue para uma cobrança parcelada.");
    }
  } else if (const auto value = r.Cents("value")) {
    values.push_back(*value);
  } else if (!r.Present("value") || body["value"].is_null()) {
    errors.Add("invalid_value", "O campo value deve ser informado");
  }
  if (!values.empty()) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    if (*low <= 0) errors.Add("invalid_value", "O valor da cobrança deve ser maior que zero.");
    if (*high > kMaxChargeCents) {
      errors.Add("invalid_value", "O valor da cobrança não pode passar de R$ 99.999.999,99.");
    }
  }

  if (const auto due = ReadDate(r, errors, "dueDate", true)) {
    if (*due < today) {
      errors.Add("invalid_dueDate", "A data de vencimento não pode ser inferior à hoje");
    }
    draft.DueDate = *due;
  }
  ReadDescription(r, errors, draft.Description);
  draft.ExternalReference = r.Text("externalReference");

  bool refused = false;
  if (draft.BillingType == "CREDIT_CARD") {
    auto outcome = ReadCard(body, errors, draft.Customer, true, today, FCardTokens, FIds);
    refused = outcome.Refused;
    draft.Card = outcome.Card;
    if (draft.Card && values.size() > 1) {
      const bool wide = draft.Card->Brand == "VISA" || draft.Card->Brand == "MASTERCARD";
      const std::size_t cap = wide ? 21 : 12;
      if (values.size() > cap) {
        errors.Add("invalid_installmentCount", "Cartões " + draft.Card->Brand +
                                                   " aceitam no máximo " + std::to_string(cap) +
                                                   " parcelas.");
      }
    }
  }
  errors.ThrowIfAny();
  if (refused) {
    // A refused card leaves nothing behind.
    Fail(400, "invalid_creditCard",
         "Transação não autorizada. Verifique os dados do cartão de crédito e tente novamente.");
  }

  const std::string first = StoreCharges(
      draft, values, today, FSequence, FNextInvoice, FIds, FPayments, FCardTokens,
      [this] { return NewPaymentId(); }, [this](TPayment& p) { IssueBillingArtefacts(p); });
  return ToJson(FPayments.at(first));
}

TJson TSandboxService::DeletePayment(const std::string& id) {
  TPayment& p = FindPayment(id, false);
  if (p.Status == "CONFIRMED" || p.Status == "RECEIVED" || p.Status == "RECEIVED_IN_CASH") {
    Fail(400, "invalid_action",
         "Não é possível remover uma cobrança já confirmada ou recebida: " + id);
  }
  p.Deleted = true;
  TJson reply = TJson::object();
  reply["deleted"] = true;
  reply["id"] = id;
  return reply;
}

TJson TSandboxService::ListPayments(const TQuery& query, const std::string* subscriptionId) {
  const TPage page = ReadPage(query);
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
  const auto subscription = subscriptionId ? std::optional<std::string>(*subscriptionId)
                                           : QueryValue(query, "subscription");
  const auto installment = QueryValue(query, "installment");

  // Each date filter: exact day, or [ge] / [le] bounds.
  struct TRange {
    std::optional<TDay> Exact, Low, High;
  };
  auto readRange = [&](const std::string& key) {
    TRange range;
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

  auto inRange = [](const TRange& range, std::optional<TDay> day) {
    if (!range.Exact && !range.Low && !range.High) return true;
    if (!day) return false;
    if (range.Exact && *day != *range.Exact) return false;
    if (range.Low && *day < *range.Low) return false;
    if (range.High && *day > *range.High) return false;
    return true;
  };

  std::vector<const TPayment*> matches;
  for (const auto& [id, p] : FPayments) {
    if (p.Deleted) continue;
    if (customer && p.Customer != *customer) continue;
    if (billingType && p.BillingType != *billingType) continue;
    if (status && p.Status != *status) continue;
    if (reference && p.ExternalReference != *reference) continue;
    if (subscription && p.Subscription != *subscription) continue;
    if (installment && p.Installment != *installment) continue;
    if (!inRange(created, p.DateCreated) || !inRange(paid, p.PaymentDate) ||
        !inRange(due, p.DueDate) || !inRange(credit, p.EstimatedCreditDate)) {
      continue;
    }
    matches.push_back(&p);
  }
  std::sort(matches.begin(), matches.end(),
            [](const TPayment* a, const TPayment* b) { return a->Sequence > b->Sequence; });
  std::vector<TJson> all;
  for (const TPayment* p : matches) all.push_back(ToJson(*p));
  return ListEnvelope(std::move(all), page);
}

namespace {
const TPixMerchant kMerchant{"SANDBOX LOCAL LTDA", "JOINVILLE", "89201000"};
}

TJson TSandboxService::PixQrCode(const std::string& id) {
  const TPayment& p = FindPayment(id, false);
  if (p.BillingType == "CREDIT_CARD") {
    Fail(400, "invalid_billingType",
         "O QR Code Pix não está disponível para cobranças por cartão de crédito.");
  }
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
  if (!IsBoletoKind(p.BillingType) || !p.NossoNumero) {
    Fail(400, "invalid_billingType",
         "A linha digitável existe apenas para cobranças por boleto (BOLETO ou UNDEFINED).");
  }
  const std::string freeField =
      "000000" + std::string(kBoletoAgreement) + ZeroPadded(std::stoull(*p.NossoNumero), 10) + "17";
  const TBoletoNumbers numbers = BuildBoleto(kBoletoBank, p.DueDate, p.ValueCents, freeField);
  TJson reply = TJson::object();
  reply["identificationField"] = numbers.IdentificationField;
  reply["nossoNumero"] = *p.NossoNumero;
  reply["barCode"] = numbers.BarCode;
  return reply;
}

// ---- subscriptions ----------------------------------------------------------

TSandboxService::TSubscription& TSandboxService::FindSubscription(const std::string& id,
                                                                  bool allowDeleted) {
  auto it = FSubscriptions.find(id);
  if (it == FSubscriptions.end() || (!allowDeleted && it->second.Deleted)) {
    Fail(404, "not_found", "Assinatura não encontrada: " + id);
  }
  return it->second;
}

TJson TSandboxService::ToJson(const TSubscription& s) const {
  TJson j = TJson::object();
  j["object"] = "subscription";
  j["id"] = s.Id;
  j["dateCreated"] = FormatIsoDate(s.DateCreated);
  j["customer"] = s.Customer;
  j["paymentLink"] = nullptr;
  j["billingType"] = s.BillingType;
  j["cycle"] = s.Cycle;
  j["value"] = MoneyJson(s.ValueCents);
  j["nextDueDate"] = FormatIsoDate(s.NextDueDate);
  j["endDate"] = DateJson(s.EndDate);
  j["description"] = TextJson(s.Description);
  j["status"] = s.Status;
  j["discount"] = {{"value", 0}, {"dueDateLimitDays", 0}, {"type", "FIXED"}};
  j["fine"] = {{"value", 0}};
  j["interest"] = {{"value", 0}};
  j["deleted"] = s.Deleted;
  j["maxPayments"] = s.MaxPayments ? TJson(*s.MaxPayments) : TJson(nullptr);
  j["externalReference"] = TextJson(s.ExternalReference);
  j["checkoutSession"] = nullptr;
  if (s.CreditCard) {
    TJson c = TJson::object();
    c["creditCardNumber"] = s.CreditCard->LastDigits;
    c["creditCardBrand"] = s.CreditCard->Brand;
    c["creditCardToken"] = s.CreditCard->Token;
    j["creditCard"] = std::move(c);
  } else {
    j["creditCard"] = nullptr;
  }
  return j;
}

namespace {

void ReadSubscriptionTerms(TBodyReader& r, TErrors& errors, TSubscriptionRecord& s, bool creating,
                           TDay today) {
  if (creating || r.Present("billingType")) {
    const auto billingType = r.Text("billingType");
    if (!billingType) {
      errors.Add("invalid_billingType", "O campo billingType deve ser informado.");
    } else if (!OneOf(kBillingTypes, *billingType)) {
      errors.Add("invalid_billingType",
                 "Forma de pagamento inválida: use BOLETO, CREDIT_CARD, PIX ou UNDEFINED.");
    } else {
      s.BillingType = *billingType;
    }
  }
  if (creating || r.Present("value")) {
    if (const auto value = r.Cents("value")) {
      if (*value <= 0 || *value > kMaxChargeCents) {
        errors.Add("invalid_value", "O valor da assinatura deve ser maior que zero.");
      } else {
        s.ValueCents = *value;
      }
    } else {
      errors.Add("invalid_value", "O campo value deve ser informado");
    }
  }
  if (creating || r.Present("cycle")) {
    const auto cycle = r.Text("cycle");
    if (!cycle) {
      errors.Add("invalid_cycle", "O campo cycle deve ser informado.");
    } else if (!OneOf(kCycles, *cycle)) {
      errors.Add("invalid_cycle", "Periodicidade inválida: " + *cycle);
    } else {
      s.Cycle = *cycle;
    }
  }
  if (creating || r.Present("nextDueDate")) {
    if (const auto next = ReadDate(r, errors, "nextDueDate", true)) {
      // Resending the stored date is no change, even once it has passed.
      if (*next < today && (creating || *next != s.NextDueDate)) {
        errors.Add("invalid_nextDueDate", "A data de vencimento não pode ser inferior à hoje");
      } else {
        s.NextDueDate = *next;
      }
    }
  }
  if (r.Present("description")) ReadDescription(r, errors, s.Description);
  if (r.Present("externalReference")) s.ExternalReference = r.Text("externalReference");
  if (r.Present("endDate")) s.EndDate = ReadDate(r, errors, "endDate", false);
  if (s.EndDate && *s.EndDate < s.NextDueDate) {
    errors.Add("invalid_endDate", "A data de término não pode ser anterior ao próximo vencimento.");
  }
  if (r.Present("maxPayments")) {
    const auto max = r.Integer("maxPayments");
    if (max && (*max < 1 || *max > 1000)) {
      errors.Add("invalid_maxPayments", "O campo maxPayments deve estar entre 1 e 1000.");
    } else {
      s.MaxPayments = max ? std::optional<int>(static_cast<int>(*max)) : std::nullopt;
    }
  }
}

}  // namespace

TJson TSandboxService::CreateSubscription(const TJson& body) {
  const TDay today = FOptions.Today();
  TErrors errors;
  TBodyReader r(body, errors);
  TSubscription s;
  if (const TCustomer* customer = ReadActiveCustomer(r, errors)) s.Customer = customer->Id;
  ReadSubscriptionTerms(r, errors, s, true, today);
  bool refused = false;
  if (s.BillingType == "CREDIT_CARD") {
    auto outcome = ReadCard(body, errors, s.Customer, false, today, FCardTokens, FIds);
    refused = outcome.Refused;
    s.CreditCard = outcome.Card;
  }
  errors.ThrowIfAny();
  if (refused) {
    Fail(400, "invalid_creditCard",
         "Transação não autorizada. Verifique os dados do cartão de crédito e tente novamente.");
  }

  s.Sequence = ++FSequence;
  do {
    s.Id =
        "sub_" + FIds.Random("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 12);
  } while (FSubscriptions.count(s.Id) != 0);
  s.DateCreated = today;

  // The first charge exists as soon as the subscription does.
  TChargeDraft draft;
  draft.Customer = s.Customer;
  draft.BillingType = s.BillingType;
  draft.DueDate = s.NextDueDate;
  draft.Description = s.Description;
  draft.ExternalReference = s.ExternalReference;
  draft.Subscription = s.Id;
  draft.Card = s.CreditCard;
  StoreCharges(
      draft, {s.ValueCents}, today, FSequence, FNextInvoice, FIds, FPayments, FCardTokens,
      [this] { return NewPaymentId(); }, [this](TPayment& p) { IssueBillingArtefacts(p); });
  auto& stored = FSubscriptions.emplace(s.Id, std::move(s)).first->second;
  return ToJson(stored);
}

TJson TSandboxService::UpdateSubscription(const std::string& id, const TJson& body) {
  TSubscription& current = FindSubscription(id, false);
  TErrors errors;
  TBodyReader r(body, errors);
  TSubscription next = current;
  const auto customer = r.Text("customer");
  if (customer && *customer != current.Customer) {
    errors.Add("invalid_customer", "O cliente de uma assinatura não pode ser alterado.");
  }
  ReadSubscriptionTerms(r, errors, next, false, FOptions.Today());
  if (r.Present("status")) {
    const auto status = r.Text("status");
    if (!status || (*status != "ACTIVE" && *status != "INACTIVE")) {
      errors.Add("invalid_status", "A situação de uma assinatura pode ser ACTIVE ou INACTIVE.");
    } else {
      next.Status = *status;
    }
  }
  if (next.BillingType == "CREDIT_CARD" && current.BillingType != "CREDIT_CARD" &&
      (r.Present("creditCard") || r.Present("creditCardToken"))) {
    auto outcome =
        ReadCard(body, errors, current.Customer, false, FOptions.Today(), FCardTokens, FIds);
    if (outcome.Refused) {
      errors.Add("invalid_creditCard",
                 "Transação não autorizada. Verifique os dados do cartão de crédito e tente "
                 "novamente.");
    }
    next.CreditCard = outcome.Card;
  }
  if (next.BillingType != "CREDIT_CARD") next.CreditCard.reset();
  const auto updatePending = r.Bool("updatePendingPayments");
  errors.ThrowIfAny();

  current = next;
  if (updatePending.value_or(false)) {
    for (auto& [pid, p] : FPayments) {
      if (p.Subscription != id || p.Deleted || !AwaitingPayment(p)) continue;
      p.ValueCents = current.ValueCents;
      if (p.BillingType != current.BillingType) {
        // A charge still awaiting payment is not charged to a card by this change.
        p.BillingType = current.BillingType;
        p.CreditCard.reset();
        IssueBillingArtefacts(p);
      }
    }
  }
  return ToJson(current);
}

TJson TSandboxService::DeleteSubscription(const std::string& id) {
  TSubscription& s = FindSubscription(id, false);
  s.Deleted = true;
  for (auto& [pid, p] : FPayments) {
    if (p.Subscription == id && AwaitingPayment(p)) p.Deleted = true;
  }
  TJson reply = TJson::object();
  reply["deleted"] = true;
  reply["id"] = id;
  return reply;
}

TJson TSandboxService::ListSubscriptions(const TQuery& query) {
  const TPage page = ReadPage(query);
  TErrors errors;
  const auto customer = QueryValue(query, "customer");
  const auto billingType = QueryValue(query, "billingType");
  if (billingType && !OneOf(kBillingTypes, *billingType)) {
    errors.Add("invalid_billingType", "Forma de pagamento inválida no filtro: " + *billingType);
  }
  const auto status = QueryValue(query, "status");
  if (status && *status != "ACTIVE" && *status != "EXPIRED" && *status != "INACTIVE") {
    errors.Add("invalid_status", "Situação inválida no filtro: " + *status);
  }
  errors.ThrowIfAny();
  const auto reference = QueryValue(query, "externalReference");
  const bool deletedOnly = QueryValue(query, "deletedOnly") == std::optional<std::string>("true");
  const bool includeDeleted =
      deletedOnly || QueryValue(query, "includeDeleted") == std::optional<std::string>("true");

  std::vector<const TSubscription*> matches;
  for (const auto& [id, s] : FSubscriptions) {
    if (s.Deleted && !includeDeleted) continue;
    if (!s.Deleted && deletedOnly) continue;
    if (customer && s.Customer != *customer) continue;
    if (billingType && s.BillingType != *billingType) continue;
    if (status && s.Status != *status) continue;
    if (reference && s.ExternalReference != *reference) continue;
    matches.push_back(&s);
  }
  std::sort(matches.begin(), matches.end(), [](const TSubscription* a, const TSubscription* b) {
    return a->Sequence > b->Sequence;
  });
  std::vector<TJson> all;
  for (const TSubscription* s : matches) all.push_back(ToJson(*s));
  return ListEnvelope(std::move(all), page);
}

}  // namespace QD::Sandbox
