// Subscriptions and the charges they generate.
#include "ChargeRules.h"

namespace QD::Sandbox {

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
