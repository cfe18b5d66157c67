// Payment links: the link objects, and what a payer paying through one creates.
#include "ChargeRules.h"

namespace QD::Sandbox {

namespace {

// Keeps payment links as JSON records in the payment_links table and turns a payer's checkout into
// a charge or a subscription. Create and update start from a full link object, let ReadLinkFields
// merge the body into it, check the merged result with CheckLinkTerms, and only then store it. The
// url is not part of the record; it is added from the id when a link is returned. PayThroughLink
// finds or creates the customer, then builds a body for CreatePayment or CreateSubscription, so
// the rules for charges are applied there.
inline constexpr std::array<const char*, 3> kChargeTypes = {"DETACHED", "RECURRENT", "INSTALLMENT"};

// `days` business days after `day` (Saturdays and Sundays skipped).
TDay AddBusinessDays(TDay day, std::int64_t days) {
  // With 0 days the start day comes back as it is, even on a weekend. From a Friday, one day
  // passes over Saturday and Sunday without counting them and ends on Monday. Holidays are not
  // considered.
  while (days > 0) {
    ++day;
    // The second "+ 7) % 7" is for days before 1970, where % gives a negative result: day -5
    // yields -1, then 6, a Saturday.
    const auto weekday = ((day + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday; 0 = Sunday
    if (weekday != 0 && weekday != 6) --days;
  }
  return day;
}

bool BoletoPossible(const std::string& billingType) { return IsBoletoKind(billingType); }

// The fields create and update share, read into `link` (the stored object).
// `creating` makes name, billingType and chargeType required.
void ReadLinkFields(const TJson& body, TErrors& errors, TJson& link, bool creating, TDay today) {
  // Some fields, such as name, are written to `link` before their checks, so after an error the
  // object may hold refused values. Callers must throw before they store it.
  TBodyReader r(body, errors);
  if (const auto name = r.Text("name")) {
    link["name"] = *name;
    CheckLength(errors, "name", name, kMaxShortText);
  } else if (creating) {
    errors.Add("invalid_name", "O campo name deve ser informado.");
  }
  // On creation the field is read even when absent, so that its absence is judged; an empty result
  // is not written.
  if (r.Present("billingType") || creating) {
    std::string billingType;
    ReadBillingType(r, errors, billingType);
    if (!billingType.empty()) link["billingType"] = billingType;
  }
  if (const auto chargeType = r.Text("chargeType")) {
    if (OneOf(kChargeTypes, *chargeType)) {
      link["chargeType"] = *chargeType;
    } else {
      errors.Add("invalid_chargeType",
                 "Tipo de cobrança inválido: use DETACHED, RECURRENT ou "
                 "INSTALLMENT.");
    }
  } else if (creating) {
    errors.Add("invalid_chargeType", "O campo chargeType deve ser informado.");
  }
  if (r.Present("value")) {
    // null is a real setting: the link has no fixed value and PayThroughLink asks the payer for
    // one.
    if (body["value"].is_null()) {
      link["value"] = nullptr;
    } else if (const auto cents = r.Cents("value")) {
      if (*cents <= 0 || *cents > kMaxChargeCents) {
        errors.Add("invalid_value",
                   "O valor do link deve ser maior que zero e no máximo "
                   "R$ 99.999.999,99.");
      } else {
        link["value"] = MoneyJson(*cents);
      }
    }
  }
  if (r.Present("description")) {
    TText description;
    ReadDescription(r, errors, description);
    link["description"] = TextJson(description);
  }
  if (r.Present("endDate")) {
    if (const auto end = ReadDate(r, errors, "endDate", false)) {
      // A link may end today; PayThroughLink uses the same strict comparison, so it can still be
      // paid on its last day.
      if (*end < today) {
        errors.Add("invalid_endDate", "A data de encerramento não pode ser anterior a hoje.");
      }
      link["endDate"] = FormatIsoDate(*end);
    } else {
      link["endDate"] = nullptr;
    }
  }
  if (r.Present("dueDateLimitDays")) {
    const auto days = r.Integer("dueDateLimitDays");
    // Unlike value and endDate, this field has no branch that sets it back to null.
    if (!days || *days < 0 || *days > 365) {
      errors.Add("invalid_dueDateLimitDays", "Informe em dueDateLimitDays de 0 a 365 dias úteis.");
    } else {
      link["dueDateLimitDays"] = *days;
    }
  }
  if (r.Present("subscriptionCycle")) {
    const auto cycle = r.Text("subscriptionCycle");
    if (!cycle || !OneOf(kCycles, *cycle)) {
      errors.Add("invalid_subscriptionCycle", "Periodicidade inválida para a assinatura do link.");
    } else {
      link["subscriptionCycle"] = *cycle;
    }
  }
  if (r.Present("maxInstallmentCount")) {
    const auto count = r.Integer("maxInstallmentCount");
    if (!count || *count < 1 || *count > kMaxInstallments) {
      errors.Add("invalid_maxInstallmentCount",
                 "O número máximo de parcelas deve estar entre 1 "
                 "e " +
                     std::to_string(kMaxInstallments) + ".");
    } else {
      link["maxInstallmentCount"] = *count;
    }
  }
  if (r.Present("externalReference")) {
    const TText reference = r.Text("externalReference");
    CheckLength(errors, "externalReference", reference, kMaxShortText);
    link["externalReference"] = TextJson(reference);
  }
  if (const auto enabled = r.Bool("notificationEnabled")) link["notificationEnabled"] = *enabled;
  // Ignored on creation, where CreatePaymentLink has already set the link active.
  if (const auto active = r.Bool("active"); active && !creating) link["active"] = *active;
  // On an update UpdatePaymentLink refuses this field outright.
  if (creating) {
    if (const auto address = r.Bool("isAddressRequired")) link["isAddressRequired"] = *address;
  }
}

// What only the whole link can tell: the terms its charge type needs.
void CheckLinkTerms(const TJson& link, TErrors& errors) {
  // Works on the merged link, so an update that sets RECURRENT alone passes if a cycle is already
  // stored. value() covers a missing key but not a null one, and a new link starts with null here;
  // callers therefore throw on the errors of ReadLinkFields before calling this.
  const std::string chargeType = link.value("chargeType", "");
  if (chargeType == "RECURRENT" && !link["subscriptionCycle"].is_string()) {
    errors.Add("invalid_subscriptionCycle",
               "Informe subscriptionCycle para um link de cobrança recorrente.");
  }
  // An open link (UNDEFINED) needs the days too, because the payer may settle it by boleto.
  if (BoletoPossible(link.value("billingType", "")) && !link["dueDateLimitDays"].is_number()) {
    errors.Add("invalid_dueDateLimitDays",
               "Informe em dueDateLimitDays os dias úteis para pagar o boleto.");
  }
}

}  // namespace

TJson TSandboxService::StoredPaymentLink(const std::string& id, bool allowDeleted) {
  // Stays empty when no row matches, and then gives the same 404 as a removed link.
  std::optional<TJson> link;
  FStore->Exec("SELECT record FROM payment_links WHERE id = ?", {id},
               [&](const TSqlRow& row) { link = TJson::parse(row.Text(0)); });
  if (!link || (!allowDeleted && link->value("deleted", false))) {
    Fail(404, "not_found", "Link de pagamento não encontrado: " + id);
  }
  return *link;
}

void TSandboxService::StorePaymentLink(const TJson& link, bool creating) {
  // The separate columns repeat parts of the record so that ListPaymentLinks can filter in SQL.
  // They are written together with it here, which keeps them in step.
  const TJson reference = link["externalReference"];
  const TSqlValue referenceColumn =
      reference.is_string() ? TSqlValue(reference.get<std::string>()) : TSqlValue(nullptr);
  // The order matters to both statements: the id comes last to fit the WHERE of the UPDATE, and
  // the INSERT names its columns in the same order after the seq put in front.
  const TSqlValues values = {link["deleted"].get<bool>() ? 1 : 0,
                             link["active"].get<bool>() ? 1 : 0,
                             LowerCase(link["name"].get<std::string>()),
                             referenceColumn,
                             link.dump(),
                             link["id"].get<std::string>()};
  if (creating) {
    TSqlValues row = values;
    // Drawn from the counter that also numbers charges. An update leaves seq alone, so the listing
    // stays in order of creation.
    row.insert(row.begin(), static_cast<std::int64_t>(++FSequence));
    FStore->Exec(
        "INSERT INTO payment_links(seq, deleted, active, name_lower, external_reference, "
        "record, id) VALUES(?, ?, ?, ?, ?, ?, ?)",
        row);
  } else {
    FStore->Exec(
        "UPDATE payment_links SET deleted = ?, active = ?, name_lower = ?, "
        "external_reference = ?, record = ? WHERE id = ?",
        values);
  }
}

TJson TSandboxService::PaymentLinkJson(const std::string& id, bool allowDeleted) {
  TJson link = StoredPaymentLink(id, allowDeleted);
  link["url"] = FOptions.WebBase + "/c/" + id;
  return link;
}

TJson TSandboxService::CreatePaymentLink(const TJson& body) {
  TErrors errors;
  TJson link = TJson::object();
  std::string id;
  // Draws again on a leading zero or an id already in the table. The count does not exclude
  // removed links, so their ids are not given out again.
  do {
    id = FIds.Random("0123456789", 12);
  } while (id[0] == '0' || FStore->Count("SELECT COUNT(*) FROM payment_links WHERE id = ?", {id}));
  link["id"] = id;
  // Each key gets a value up front, because the checks, the store and PayThroughLink read them
  // without asking whether they exist.
  link["name"] = "";
  link["value"] = nullptr;
  link["active"] = true;
  link["chargeType"] = nullptr;
  link["billingType"] = nullptr;
  link["subscriptionCycle"] = nullptr;
  link["description"] = nullptr;
  link["endDate"] = nullptr;
  link["deleted"] = false;
  link["viewCount"] = 0;
  link["maxInstallmentCount"] = 1;
  link["dueDateLimitDays"] = nullptr;
  link["notificationEnabled"] = true;
  link["isAddressRequired"] = false;
  link["externalReference"] = nullptr;
  ReadLinkFields(body, errors, link, true, Today());
  errors.ThrowIfAny();
  CheckLinkTerms(link, errors);
  errors.ThrowIfAny();
  StorePaymentLink(link, true);
  return PaymentLinkJson(id, false);
}

TJson TSandboxService::UpdatePaymentLink(const std::string& id, const TJson& body) {
  // The stored object is the starting point, so fields missing from the body keep their values. A
  // removed link cannot be updated.
  TJson link = StoredPaymentLink(id, false);
  TErrors errors;
  if (body.contains("isAddressRequired")) {
    errors.Add("invalid_isAddressRequired",
               "O campo isAddressRequired só pode ser informado na criação do link.");
  }
  ReadLinkFields(body, errors, link, false, Today());
  errors.ThrowIfAny();
  CheckLinkTerms(link, errors);
  errors.ThrowIfAny();
  StorePaymentLink(link, false);
  return PaymentLinkJson(id, false);
}

// Removal and restoring are one change of the deleted flag. Removing twice gives a 404, since the
// lookup hides removed links; restoring a link that is not removed gives a 400.
TJson TSandboxService::DeletePaymentLink(const std::string& id, bool restore) {
  // A removed link is gone for every call but restore.
  TJson link = StoredPaymentLink(id, restore);
  if (restore && !link["deleted"].get<bool>()) {
    Fail(400, "invalid_action", "Este link de pagamento não está removido.");
  }
  link["deleted"] = !restore;
  StorePaymentLink(link, false);
  if (restore) return PaymentLinkJson(id, false);
  return DeletedJson(id);
}

TJson TSandboxService::ListPaymentLinks(const TQuery& query) {
  const TPage page = ReadPage(query);
  TErrors errors;
  const auto active = ReadFlagFilter(query, "active", errors);
  const auto includeDeleted = ReadFlagFilter(query, "includeDeleted", errors);
  errors.ThrowIfAny();
  // A condition that is true for every row, so the WHERE clause is valid even when no filter is
  // added.
  TSqlFilter filter("1");
  if (!includeDeleted.value_or(false)) filter.Add("deleted = 0");
  if (active) filter.Add("active = ?", static_cast<std::int64_t>(*active ? 1 : 0));
  if (const auto name = QueryValue(query, "name")) {
    // Both sides are lower-cased, and instr looks for plain text, so "%" in the search has no
    // special meaning.
    filter.Add("instr(name_lower, ?) > 0", LowerCase(*name));
  }
  if (const auto reference = QueryValue(query, "externalReference")) {
    filter.Add("external_reference = ?", *reference);
  }
  const std::int64_t total =
      FStore->Count("SELECT COUNT(*) FROM payment_links WHERE " + filter.Where, filter.Params);
  // A copy, made after the total was counted: limit and offset belong to the page query alone.
  TSqlValues params = filter.Params;
  params.push_back(page.Limit);
  params.push_back(page.Offset);
  std::vector<TJson> data;
  FStore->Exec("SELECT record FROM payment_links WHERE " + filter.Where +
                   " ORDER BY seq DESC LIMIT ? OFFSET ?",
               params, [&](const TSqlRow& row) {
                 TJson link = TJson::parse(row.Text(0));
                 link["url"] = FOptions.WebBase + "/c/" + link["id"].get<std::string>();
                 data.push_back(std::move(link));
               });
  return ListEnvelope(std::move(data), total, page);
}

TJson TSandboxService::PayThroughLink(const std::string& id, const TJson& body) {
  const TDay today = Today();
  TJson link = StoredPaymentLink(id, false);
  const TJson end = link["endDate"];
  if (!link["active"].get<bool>() ||
      (end.is_string() && ParseIsoDate(end.get<std::string>()).value_or(today) < today)) {
    Fail(400, "invalid_action", "Este link de pagamento não está disponível para pagamento.");
  }
  TErrors errors;
  TBodyReader r(body, errors);

  // The payer is a customer of the account, or becomes one at the checkout.
  std::string customer;
  if (const auto given = r.Text("customer")) {
    customer = *given;
  } else {
    // Only these keys are handed on. The link says whether to notify, while a customer stores the
    // opposite, hence the negation.
    TJson newCustomer = TJson::object();
    for (const char* key : {"name", "cpfCnpj", "email", "mobilePhone"}) {
      if (body.contains(key)) newCustomer[key] = body[key];
    }
    newCustomer["notificationDisabled"] = !link["notificationEnabled"].get<bool>();
    // Stops on what has been recorded so far, before a customer is created.
    errors.ThrowIfAny();
    customer = CreateCustomer(newCustomer)["id"].get<std::string>();
  }

  // The payer picks the form of payment only where the link leaves it open.
  std::string billingType = link["billingType"].get<std::string>();
  if (const auto chosen = r.Text("billingType")) {
    // Naming the form the link already fixes is accepted. On an open link the choice is taken as
    // given, and without one the charge stays UNDEFINED.
    if (billingType != "UNDEFINED" && *chosen != billingType) {
      errors.Add("invalid_billingType", "Este link aceita apenas " + billingType + ".");
    }
    billingType = *chosen;
  }
  // A fixed value wins: one sent by the payer is read only when the link has none.
  TJson value = link["value"];
  if (value.is_null()) {
    if (!body.contains("value")) {
      errors.Add("invalid_value", "Este link não tem valor fixo: informe o valor a pagar.");
    } else {
      value = body["value"];
    }
  }
  const std::string chargeType = link["chargeType"].get<std::string>();
  std::int64_t installments = 1;
  if (chargeType == "INSTALLMENT") {
    // Read for INSTALLMENT links alone; for the other types a count in the body has no effect.
    // Without a count the payer pays in one go.
    installments = r.Integer("installmentCount").value_or(1);
    const std::int64_t most = link.value("maxInstallmentCount", 1);
    if (installments < 1 || installments > most) {
      errors.Add("invalid_installmentCount",
                 "Este link aceita de 1 a " + std::to_string(most) + " parcelas.");
    }
  }
  errors.ThrowIfAny();

  const TJson limit = link["dueDateLimitDays"];
  // Without a limit the charge falls due today. With a limit of 3, a payment made on a Thursday
  // falls due the following Tuesday.
  const TDay due = AddBusinessDays(today, limit.is_number() ? limit.get<std::int64_t>() : 0);
  TJson charge = TJson::object();
  charge["customer"] = customer;
  charge["billingType"] = billingType;
  charge["description"] = link["description"].is_string() ? link["description"] : link["name"];
  if (link["externalReference"].is_string()) {
    charge["externalReference"] = link["externalReference"];
  }
  // Copied as they came; the card is read and judged where the charge is created.
  for (const char* key : {"creditCard", "creditCardHolderInfo", "creditCardToken", "remoteIp"}) {
    if (body.contains(key)) charge[key] = body[key];
  }
  if (chargeType == "RECURRENT") {
    charge["value"] = value;
    charge["nextDueDate"] = FormatIsoDate(due);
    charge["cycle"] = link["subscriptionCycle"];
    return CreateSubscription(charge, id);
  }
  charge["dueDate"] = FormatIsoDate(due);
  // The link's value is the whole price, so 300.00 in 3 goes as totalValue 300.00. A count of 1 is
  // sent as an ordinary charge.
  if (installments > 1) {
    charge["installmentCount"] = installments;
    charge["totalValue"] = value;
  } else {
    charge["value"] = value;
  }
  return CreatePayment(charge, id);
}

}  // namespace QD::Sandbox
