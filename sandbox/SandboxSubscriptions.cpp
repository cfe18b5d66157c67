// Subscriptions and the charges they generate.
#include "ChargeRules.h"

namespace QD::Sandbox {

// Returns the table's own record, so what a caller writes through the reference is what gets
// stored. An unknown id and, unless allowDeleted is set, a deleted one give the same 404. The
// return relies on Fail not coming back, since s may be null there.
TSandboxService::TSubscription& TSandboxService::FindSubscription(const std::string& id,
                                                                  bool allowDeleted) {
  TSubscription* s = FSubscriptions.Find(id);
  if (!s || (!allowDeleted && s->Deleted)) {
    Fail(404, "not_found", "Assinatura não encontrada: " + id);
  }
  return *s;
}

TJson TSandboxService::ToJson(const TSubscription& s) const {
  TJson j = TJson::object();
  j["object"] = "subscription";
  j["id"] = s.Id;
  j["dateCreated"] = FormatIsoDate(s.DateCreated);
  j["customer"] = s.Customer;
  j["paymentLink"] = TextJson(s.PaymentLink);
  j["billingType"] = s.BillingType;
  j["cycle"] = s.Cycle;
  j["value"] = MoneyJson(s.ValueCents);
  // The date sent, or, once later charges were generated, the latest one's.
  j["nextDueDate"] = FormatIsoDate(std::max(s.NextDueDate, s.LastChargeDue));
  j["endDate"] = DateJson(s.EndDate);
  j["description"] = TextJson(s.Description);
  j["status"] = s.Status;
  // Discount, fine and interest are constants of the reply; the record has no members behind them.
  j["discount"] = {{"value", 0}, {"dueDateLimitDays", 0}, {"type", "FIXED"}};
  j["fine"] = {{"value", 0}};
  j["interest"] = {{"value", 0}};
  j["deleted"] = s.Deleted;
  // Both branches are wrapped in TJson because the conditional needs one common type for a number
  // and a null.
  j["maxPayments"] = s.MaxPayments ? TJson(*s.MaxPayments) : TJson(nullptr);
  j["externalReference"] = TextJson(s.ExternalReference);
  j["checkoutSession"] = nullptr;
  j["creditCard"] = CardJson(s.CreditCard);
  return j;
}

namespace {

// Shared by create and update. On create the required fields are read even when absent, so their
// absence is reported; on update only the fields sent are touched. Problems are collected in
// errors while s may already hold part of the input, so the caller must throw before it keeps s.
void ReadSubscriptionTerms(TBodyReader& r, TErrors& errors, TSubscriptionRecord& s, bool creating,
                           TDay today) {
  if (creating || r.Present("billingType")) ReadBillingType(r, errors, s.BillingType);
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
      // Resending the stored or shown date is no change, even once it has passed.
      const bool unchanged = !creating && (*next == s.NextDueDate ||
                                           *next == std::max(s.NextDueDate, s.LastChargeDue));
      // Example: NextDueDate is day 100, LastChargeDue day 130 and today day 135. Resending 100 or
      // 130 passes, while 131 is refused. Neither accepted date lies after LastChargeDue, so the
      // next charge still falls one cycle after day 130.
      if (*next < today && !unchanged) {
        errors.Add("invalid_nextDueDate", "A data de vencimento não pode ser inferior à hoje");
      } else {
        s.NextDueDate = *next;
      }
    }
  }
  if (r.Present("description")) ReadDescription(r, errors, s.Description);
  if (r.Present("externalReference")) s.ExternalReference = r.Text("externalReference");
  // An empty result is assigned as well, which removes the end date.
  if (r.Present("endDate")) s.EndDate = ReadDate(r, errors, "endDate", false);
  // Checked even when endDate was not sent, because moving nextDueDate alone can pass the stored
  // end: with an end on day 200, a new due date of 210 is refused and 200 itself is accepted.
  if (s.EndDate && *s.EndDate < s.NextDueDate) {
    errors.Add("invalid_endDate", "A data de término não pode ser anterior ao próximo vencimento.");
  }
  if (r.Present("maxPayments")) {
    const auto max = r.Integer("maxPayments");
    // An empty result lifts the limit. The cast to int below cannot overflow, since only 1 to 1000
    // gets that far.
    if (max && (*max < 1 || *max > 1000)) {
      errors.Add("invalid_maxPayments", "O campo maxPayments deve estar entre 1 e 1000.");
    } else {
      s.MaxPayments = max ? std::optional<int>(static_cast<int>(*max)) : std::nullopt;
    }
  }
}

}  // namespace

// Validates the whole body before it takes a sequence number or stores anything. Then it stores
// the first charge, adds the subscription and emits the events, the subscription's before those of
// its charge.
TJson TSandboxService::CreateSubscription(const TJson& body, const TText& paymentLink) {
  const TDay today = Today();
  TErrors errors;
  TBodyReader r(body, errors);
  TSubscription s;
  // Read first because ReadCard below needs the customer's id.
  if (const TCustomer* customer = ReadActiveCustomer(r, errors)) s.Customer = customer->Id;
  ReadSubscriptionTerms(r, errors, s, true, today);
  bool refused = false;
  if (s.BillingType == "CREDIT_CARD") {
    auto outcome = ReadCard(body, errors, s.Customer, false, today, FCardTokens, FIds);
    // A refusal is kept apart from the field errors, and ThrowIfRefused receives both once all
    // input has been read.
    refused = outcome.Refused;
    s.CreditCard = outcome.Card;
  }
  ThrowIfRefused(errors, refused);

  s.Sequence = ++FSequence;
  // Draws again while the id is taken; Add would otherwise put this record in the place of the one
  // that holds the id.
  do {
    s.Id =
        "sub_" + FIds.Random("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 12);
  } while (FSubscriptions.Contains(s.Id));
  s.DateCreated = today;
  s.PaymentLink = paymentLink;
  // Taken after the subscription's own number, so the mark given to EmitChargesSince lies between
  // the subscription and its first charge.
  const std::uint64_t before = FSequence;

  // The first charge exists as soon as the subscription does.
  TChargeDraft draft;
  draft.Customer = s.Customer;
  draft.BillingType = s.BillingType;
  draft.DueDate = s.NextDueDate;
  draft.Description = s.Description;
  draft.ExternalReference = s.ExternalReference;
  draft.Subscription = s.Id;
  draft.PaymentLink = s.PaymentLink;
  draft.Card = s.CreditCard;
  draft.User = FOptions.UserEmail;
  StoreCharges(
      draft, {s.ValueCents}, today, FSequence, FNextInvoice, FIds, FPayments, FCardTokens,
      [this] { return NewPaymentId(); }, [this](TPayment& p) { IssueBillingArtefacts(p); });
  // Marks the first due date as charged. With NextDueDate no longer later than LastChargeDue, the
  // daily run moves on by one cycle instead of charging this date again.
  s.LastChargeDue = s.NextDueDate;
  // s is moved from here; the events and the reply use the stored record.
  auto& stored = FSubscriptions.Add(std::move(s));
  Emit("SUBSCRIPTION_CREATED", stored);
  EmitChargesSince(before);
  return ToJson(stored);
}

// Edits a copy and assigns it back only after every check has passed, so a refused update leaves
// the stored subscription as it was. With updatePendingPayments, the new value and billing type
// are then carried over to the unpaid charges.
TJson TSandboxService::UpdateSubscription(const std::string& id, const TJson& body) {
  TSubscription& current = FindSubscription(id, false);
  TErrors errors;
  TBodyReader r(body, errors);
  TSubscription next = current;
  // Sending the same customer again is accepted; only a different one is an error.
  const auto customer = r.Text("customer");
  if (customer && *customer != current.Customer) {
    errors.Add("invalid_customer", "O cliente de uma assinatura não pode ser alterado.");
  }
  ReadSubscriptionTerms(r, errors, next, false, Today());
  // EXPIRED cannot be set here; GenerateSubscriptionCharges gives that status when a subscription
  // has run out.
  if (r.Present("status")) {
    const auto status = r.Text("status");
    if (!status || (*status != "ACTIVE" && *status != "INACTIVE")) {
      errors.Add("invalid_status", "A situação de uma assinatura pode ser ACTIVE ou INACTIVE.");
    } else {
      next.Status = *status;
    }
  }
  // The card is read only when the update moves the subscription to CREDIT_CARD and brings card
  // data. A switch without card data leaves the subscription with no card on file.
  if (next.BillingType == "CREDIT_CARD" && current.BillingType != "CREDIT_CARD" &&
      (r.Present("creditCard") || r.Present("creditCardToken"))) {
    auto outcome = ReadCard(body, errors, current.Customer, false, Today(), FCardTokens, FIds);
    // Unlike on create, a refusal becomes an ordinary field error here and is reported with the
    // others.
    if (outcome.Refused) {
      errors.Add("invalid_creditCard",
                 "Transação não autorizada. Verifique os dados do cartão de crédito e tente "
                 "novamente.");
    }
    next.CreditCard = outcome.Card;
  }
  // Keeps a card on file only for CREDIT_CARD subscriptions. The daily run copies any card it
  // finds onto new charges, so one left behind would end up on a charge of another type.
  if (next.BillingType != "CREDIT_CARD") next.CreditCard.reset();
  // Read before ThrowIfAny, so an error recorded while reading the flag still stops the update.
  const auto updatePending = r.Bool("updatePendingPayments");
  errors.ThrowIfAny();

  current = next;
  Emit("SUBSCRIPTION_UPDATED", current);
  if (updatePending.value_or(false)) {
    for (TPayment* charge : FPayments.Where(
             "subscription = ? AND deleted = 0 AND status IN ('PENDING', 'OVERDUE')", {id})) {
      TPayment& p = *charge;
      // Compared before the overwrite, as the event below depends on it. The value is also set
      // before IssueBillingArtefacts runs, which therefore works on the new amount.
      const bool valueChanged = p.ValueCents != current.ValueCents;
      p.ValueCents = current.ValueCents;
      if (p.BillingType != current.BillingType) {
        // A charge still awaiting payment is not charged to a card by this change.
        p.BillingType = current.BillingType;
        p.CreditCard.reset();
        IssueBillingArtefacts(p);
      }
      // A change of billing type alone emits no PAYMENT_UPDATED from this loop.
      if (valueChanged) Emit("PAYMENT_UPDATED", p);
    }
  }
  return ToJson(current);
}

// Only marks records as deleted; the rows stay and can still be listed with the deleted filters.
// Charges in other states than PENDING and OVERDUE are left alone. A second delete of the same id
// ends in the 404 of FindSubscription.
TJson TSandboxService::DeleteSubscription(const std::string& id) {
  TSubscription& s = FindSubscription(id, false);
  s.Deleted = true;
  Emit("SUBSCRIPTION_DELETED", s);
  // The matches are collected before the loop starts, so marking them deleted does not disturb the
  // walk.
  for (TPayment* p : FPayments.Where(
           "subscription = ? AND deleted = 0 AND status IN ('PENDING', 'OVERDUE')", {id})) {
    p->Deleted = true;
    Emit("PAYMENT_DELETED", *p);
  }
  return DeletedJson(id);
}

// Checks every filter first and reports the errors together, then builds the condition from fixed
// SQL text with the values as parameters.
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
  const auto reference = QueryValue(query, "externalReference");
  const auto group = QueryValue(query, "customerGroupName");
  // deletedOnly wins over includeDeleted, which is not even read when deletedOnly is true.
  const bool deletedOnly = ReadFlagFilter(query, "deletedOnly", errors).value_or(false);
  const bool includeDeleted =
      deletedOnly || ReadFlagFilter(query, "includeDeleted", errors).value_or(false);
  const auto order = QueryValue(query, "order");
  if (order && *order != "asc" && *order != "desc") {
    errors.Add("invalid_order", "O parâmetro order deve ser asc ou desc.");
  }
  const auto sort = QueryValue(query, "sort");
  if (sort && !OneOf(kSubscriptionSortKeys, *sort)) {
    errors.Add("invalid_sort", "O parâmetro sort aceita dateCreated, nextDueDate ou value.");
  }
  errors.ThrowIfAny();

  // The base condition is never empty, so each filter can be added to it as a further term; "1"
  // matches every row.
  TSqlFilter filter(deletedOnly ? "deleted = 1" : includeDeleted ? "1" : "deleted = 0");
  if (customer) filter.Add("customer = ?", *customer);
  if (billingType) filter.Add("billing_type = ?", *billingType);
  if (status) filter.Add("status = ?", *status);
  if (reference) filter.Add("external_reference = ?", *reference);
  // Both sides are in lower case: group_lower is written that way by the customer columns, so the
  // group matches whatever its case.
  if (group) {
    filter.Add("customer IN (SELECT id FROM customers WHERE group_lower = ?)", LowerCase(*group));
  }
  // Newest first unless asked otherwise; ties keep creation order.
  const bool ascending = order == std::optional<std::string>("asc");
  const std::string key = sort.value_or("dateCreated");
  // A column name cannot be bound as a parameter, so it is picked from fixed names and the query
  // text never enters the SQL.
  const char* column = key == "nextDueDate" ? "next_due_date"
                       : key == "value"     ? "value_cents"
                                            : "date_created";
  // The direction applies to seq as well, so rows with equal keys come in descending sequence when
  // the sort is descending. Without this second key, pages could overlap.
  const std::string direction = ascending ? " ASC" : " DESC";
  const auto found =
      FSubscriptions.Page(filter.Where, filter.Params, column + direction + ", seq" + direction,
                          page.Limit, page.Offset);
  std::vector<TJson> data;
  for (const TSubscription& s : found.Rows) data.push_back(ToJson(s));
  return ListEnvelope(std::move(data), found.Total, page);
}

namespace {

// The due date one cycle after `day`.
TDay NextCycle(TDay day, const std::string& cycle) {
  // The week-based cycles add plain days; the others step by calendar months.
  if (cycle == "WEEKLY") return day + 7;
  if (cycle == "BIWEEKLY") return day + 14;
  if (cycle == "BIMONTHLY") return AddMonths(day, 2);
  if (cycle == "QUARTERLY") return AddMonths(day, 3);
  if (cycle == "SEMIANNUALLY") return AddMonths(day, 6);
  if (cycle == "YEARLY") return AddMonths(day, 12);
  // Any cycle not named above counts as one month.
  return AddMonths(day, 1);
}

// The service creates each charge this many days before it falls due.
constexpr TDay kChargeLeadDays = 40;

}  // namespace

// Gives the first day on which GenerateSubscriptionCharges has work for this subscription; it is
// stored as next_event_day. Without a value the column is NULL, which no "<=" matches, so the
// daily run skips the row. The rules for due and ended must stay the same as in that loop, or a
// subscription is read on the wrong day.
std::optional<TDay> NextSubscriptionEvent(const TSubscriptionRecord& s) {
  if (s.Deleted || s.Status != "ACTIVE") return std::nullopt;
  const TDay due =
      s.NextDueDate > s.LastChargeDue ? s.NextDueDate : NextCycle(s.LastChargeDue, s.Cycle);
  const bool ended =
      (s.EndDate && due > *s.EndDate) || (s.MaxPayments && s.ChargesGenerated >= *s.MaxPayments);
  // An ended subscription is due once more, the day after its last charge, to become EXPIRED.
  // Otherwise a charge due on day 107 gives day 67.
  const TDay event = ended ? s.LastChargeDue + 1 : due - kChargeLeadDays;
  // The daily run passes over the day of creation, so the event is never earlier than the day
  // after. Created on day 90, the example above gives 91 instead of 67.
  return std::max(event, s.DateCreated + 1);
}

// Catches up to today, so days without a run lose no charges. The changes to LastChargeDue and
// Status also move next_event_day when the record is next written.
void TSandboxService::GenerateSubscriptionCharges(TDay today) {
  // Only the subscriptions whose next change has come are read.
  for (TSubscription* subscription : FSubscriptions.Where("next_event_day <= ?", {today}, "id")) {
    TSubscription& s = *subscription;
    // The first charge is made at creation; the daily run starts the day after.
    if (s.Deleted || s.Status != "ACTIVE" || today <= s.DateCreated) continue;
    // One run may create several charges. Weekly, with the last one due on day 100 and today day
    // 91, it creates those due on 107, 114, 121 and 128, then stops at 135, whose creation day is
    // 95.
    for (;;) {
      // A nextDueDate set later than the last charge names the next one.
      const TDay due =
          s.NextDueDate > s.LastChargeDue ? s.NextDueDate : NextCycle(s.LastChargeDue, s.Cycle);
      const bool ended = (s.EndDate && due > *s.EndDate) ||
                         (s.MaxPayments && s.ChargesGenerated >= *s.MaxPayments);
      if (ended) {
        // Over once its last charge has fallen due.
        if (s.LastChargeDue < today) s.Status = "EXPIRED";
        break;
      }
      if (due - kChargeLeadDays > today) break;
      TChargeDraft draft;
      draft.Customer = s.Customer;
      draft.BillingType = s.BillingType;
      draft.DueDate = due;
      draft.Description = s.Description;
      draft.ExternalReference = s.ExternalReference;
      draft.Subscription = s.Id;
      draft.PaymentLink = s.PaymentLink;
      draft.User = FOptions.UserEmail;
      // The draft carries no card, unlike the one in CreateSubscription; the card is put on the
      // stored charge afterwards.
      const std::string chargeId = StoreCharges(
          draft, {s.ValueCents}, today, FSequence, FNextInvoice, FIds, FPayments, FCardTokens,
          [this] { return NewPaymentId(); }, [this](TPayment& p) { IssueBillingArtefacts(p); });
      // The card on file pays it on its due day (see Tick).
      if (s.CreditCard) FPayments.At(chargeId).CreditCard = s.CreditCard;
      // This is what moves the loop forward: the next pass starts from this date, and a
      // nextDueDate just used is no longer later than it.
      s.LastChargeDue = due;
      ++s.ChargesGenerated;
    }
  }
}

}  // namespace QD::Sandbox
