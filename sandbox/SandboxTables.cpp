/*
 * Keeps each account record in SQLite as JSON text, beside a few columns that exist for filtering
 * and sorting. One Fields overload per record names its members; Store walks that list to write
 * the text and Load to read it, with Put and Get choosing the form of each value. TRecordTraits
 * supplies the table, the key and the filter columns. TTable holds the records it has handed out
 * in FCache, so callers edit them in place and the edits reach the database only through Flush.
 * Where and Page call FFlushAll before they query, because SQL sees only what has been written.
 */
#include "SandboxTables.h"

#include <concepts>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>

#include "ChargeRules.h"
#include "SandboxService.h"
#include "ServiceSupport.h"

namespace QD::Sandbox {

namespace {

// The stored text of a record: every member under its own name, an absent
// optional (or an empty list) left out.
using TStored = nlohmann::json;

// `R` is the record `T`, read-only or not, so one field list serves both the
// writing and the reading of a record.
template <class R, class T>
concept Of = std::same_as<std::remove_const_t<R>, T>;

// ---- each record's fields, once -------------------------------------------------

template <Of<TCardRecord> R, class F>
void Fields(R& c, F&& field) {
  // The quoted names are keys of the stored text. After a rename, older records no longer fill
  // that member, and a member missing from its list is not saved at all.
  field("LastDigits", c.LastDigits);
  field("Brand", c.Brand);
  field("Token", c.Token);
}

// Refunds have no table of their own; they are stored as a list inside their payment.
template <Of<TRefundRecord> R, class F>
void Fields(R& r, F&& field) {
  field("DateCreated", r.DateCreated);
  field("TimeOfDay", r.TimeOfDay);
  field("ValueCents", r.ValueCents);
  field("Description", r.Description);
  field("ReceiptCode", r.ReceiptCode);
}

// The text keeps names, e-mails and groups as entered; the lower-case forms exist only in the
// filter columns.
template <Of<TCustomerRecord> R, class F>
void Fields(R& c, F&& field) {
  field("Sequence", c.Sequence);
  field("Id", c.Id);
  field("DateCreated", c.DateCreated);
  field("Name", c.Name);
  field("Email", c.Email);
  field("Company", c.Company);
  field("Phone", c.Phone);
  field("MobilePhone", c.MobilePhone);
  field("Address", c.Address);
  field("AddressNumber", c.AddressNumber);
  field("Complement", c.Complement);
  field("Province", c.Province);
  field("PostalCode", c.PostalCode);
  field("CpfCnpj", c.CpfCnpj);
  field("Deleted", c.Deleted);
  field("AdditionalEmails", c.AdditionalEmails);
  field("ExternalReference", c.ExternalReference);
  field("NotificationDisabled", c.NotificationDisabled);
  field("Observations", c.Observations);
  field("MunicipalInscription", c.MunicipalInscription);
  field("StateInscription", c.StateInscription);
  field("GroupName", c.GroupName);
  field("ForeignCustomer", c.ForeignCustomer);
}

template <Of<TNotificationRecord> R, class F>
void Fields(R& n, F&& field) {
  field("Id", n.Id);
  field("Customer", n.Customer);
  field("Enabled", n.Enabled);
  field("EmailEnabledForProvider", n.EmailEnabledForProvider);
  field("SmsEnabledForProvider", n.SmsEnabledForProvider);
  field("EmailEnabledForCustomer", n.EmailEnabledForCustomer);
  field("SmsEnabledForCustomer", n.SmsEnabledForCustomer);
  field("PhoneCallEnabledForCustomer", n.PhoneCallEnabledForCustomer);
  field("WhatsappEnabledForCustomer", n.WhatsappEnabledForCustomer);
  field("Event", n.Event);
  field("ScheduleOffset", n.ScheduleOffset);
  field("Deleted", n.Deleted);
}

// CreditCard and Refunds are themselves records, so they go through their own Put and Get
// overloads and become a nested object and a list.
template <Of<TPaymentRecord> R, class F>
void Fields(R& p, F&& field) {
  field("Sequence", p.Sequence);
  field("Id", p.Id);
  field("DateCreated", p.DateCreated);
  field("Customer", p.Customer);
  field("Subscription", p.Subscription);
  field("Installment", p.Installment);
  field("PaymentLink", p.PaymentLink);
  field("ValueCents", p.ValueCents);
  field("Description", p.Description);
  field("BillingType", p.BillingType);
  field("CreditCard", p.CreditCard);
  field("Status", p.Status);
  field("DueDate", p.DueDate);
  field("OriginalDueDate", p.OriginalDueDate);
  field("ConfirmedDate", p.ConfirmedDate);
  field("PaymentDate", p.PaymentDate);
  field("ClientPaymentDate", p.ClientPaymentDate);
  field("CreditDate", p.CreditDate);
  field("EstimatedCreditDate", p.EstimatedCreditDate);
  field("InstallmentNumber", p.InstallmentNumber);
  field("InvoiceNumber", p.InvoiceNumber);
  field("ExternalReference", p.ExternalReference);
  field("Deleted", p.Deleted);
  field("TransactionReceiptCode", p.TransactionReceiptCode);
  field("NossoNumero", p.NossoNumero);
  field("PixLocation", p.PixLocation);
  field("CashValueCents", p.CashValueCents);
  field("Refunds", p.Refunds);
  field("User", p.User);
}

// LastChargeDue and ChargesGenerated record how far charging has come. Without them a reloaded
// subscription would charge past dates again and lose its count toward MaxPayments.
template <Of<TSubscriptionRecord> R, class F>
void Fields(R& s, F&& field) {
  field("Sequence", s.Sequence);
  field("Id", s.Id);
  field("DateCreated", s.DateCreated);
  field("Customer", s.Customer);
  field("BillingType", s.BillingType);
  field("Cycle", s.Cycle);
  field("ValueCents", s.ValueCents);
  field("NextDueDate", s.NextDueDate);
  field("EndDate", s.EndDate);
  field("Description", s.Description);
  field("Status", s.Status);
  field("Deleted", s.Deleted);
  field("MaxPayments", s.MaxPayments);
  field("ExternalReference", s.ExternalReference);
  field("CreditCard", s.CreditCard);
  field("LastChargeDue", s.LastChargeDue);
  field("ChargesGenerated", s.ChargesGenerated);
  field("PaymentLink", s.PaymentLink);
}

template <Of<TInstallmentRecord> R, class F>
void Fields(R& i, F&& field) {
  field("Sequence", i.Sequence);
  field("Id", i.Id);
  field("DateCreated", i.DateCreated);
  field("Customer", i.Customer);
  field("BillingType", i.BillingType);
  field("Count", i.Count);
  field("TotalCents", i.TotalCents);
  field("PaymentCents", i.PaymentCents);
  field("Description", i.Description);
  field("ExpirationDay", i.ExpirationDay);
  field("CreditCard", i.CreditCard);
  field("Deleted", i.Deleted);
}

// The row's key is not listed separately, as it is the Token inside Card.
template <Of<TCardTokenRecord> R, class F>
void Fields(R& t, F&& field) {
  field("Customer", t.Customer);
  field("Card", t.Card);
}

// ---- a field to and from its stored text ----------------------------------------

template <class R>
TStored Store(const R& record);
template <class R>
R Load(const TStored& j);
// Declared ahead of the templates so that the optional versions below find them. For an optional
// card, the call would otherwise settle on the generic version, which has no JSON conversion for a
// card.
void Put(TStored& j, const char* key, const TCardRecord& card);
void Put(TStored& j, const char* key, const std::vector<TRefundRecord>& refunds);
void Get(const TStored& j, const char* key, TCardRecord& into);
void Get(const TStored& j, const char* key, std::vector<TRefundRecord>& into);

// For plain values that the JSON library converts by itself.
template <class V>
void Put(TStored& j, const char* key, const V& value) {
  j[key] = value;
}
// An empty optional writes no key, and Get turns the missing key back into an empty optional. A
// present one is passed on to the overload for its own type.
template <class N>
void Put(TStored& j, const char* key, const std::optional<N>& value) {
  if (value) Put(j, key, *value);
}
void Put(TStored& j, const char* key, const TCardRecord& card) { j[key] = Store(card); }
void Put(TStored& j, const char* key, const std::vector<TRefundRecord>& refunds) {
  // An empty list writes no key either; Get clears the list before it looks for one.
  if (refunds.empty()) return;
  TStored& list = j[key] = TStored::array();
  for (const auto& r : refunds) list.push_back(Store(r));
}

// A missing key leaves the member as it was, which under Load means its initial value. A stored
// value of the wrong type makes the library throw.
template <class V>
void Get(const TStored& j, const char* key, V& into) {
  if (const auto it = j.find(key); it != j.end()) it->get_to(into);
}
// Resets first, so a missing key means empty. The value is created in place and filled by a second
// Get, which picks the overload for the inner type.
template <class N>
void Get(const TStored& j, const char* key, std::optional<N>& into) {
  into.reset();
  if (const auto it = j.find(key); it != j.end()) Get(j, key, into.emplace());
}
void Get(const TStored& j, const char* key, TCardRecord& into) {
  if (const auto it = j.find(key); it != j.end()) into = Load<TCardRecord>(*it);
}
void Get(const TStored& j, const char* key, std::vector<TRefundRecord>& into) {
  into.clear();
  if (const auto it = j.find(key); it != j.end()) {
    for (const auto& item : *it) into.push_back(Load<TRefundRecord>(item));
  }
}

// The library keeps object keys sorted, so equal records give equal text. Flush relies on this to
// tell whether a record has changed.
template <class R>
TStored Store(const R& record) {
  TStored j = TStored::object();
  Fields(record, [&](const char* key, const auto& value) { Put(j, key, value); });
  return j;
}
// Starts from a fresh record and fills in what the text holds. Keys that no field names are
// ignored.
template <class R>
R Load(const TStored& j) {
  R record;
  Fields(record, [&](const char* key, auto& value) { Get(j, key, value); });
  return record;
}

// An absent text becomes NULL, which no "= ?" filter matches.
TSqlValue Column(const TText& text) { return text ? TSqlValue(*text) : TSqlValue(nullptr); }
TSqlValue Column(const std::optional<TDay>& day) {
  return day ? TSqlValue(static_cast<std::int64_t>(*day)) : TSqlValue(nullptr);
}
// Flags are stored as 0 or 1, the form that conditions such as "deleted = 0" compare with.
TSqlValue Column(bool flag) { return static_cast<std::int64_t>(flag ? 1 : 0); }
// For matching without regard to case; the query has to lower its own value too, as
// ListSubscriptions does for the group.
TSqlValue Lowered(const TText& text) {
  return text ? TSqlValue(LowerCase(*text)) : TSqlValue(nullptr);
}

}  // namespace

// ---- how each record is stored ------------------------------------------------
// The table, key and filter columns; the record's text comes from its fields.

template <>
struct TRecordTraits<TCustomerRecord> {
  static constexpr const char* kTable = "customers";
  // Columns must return its values in this order and number, because Flush pairs them by position.
  // The id and the record text are not listed; Flush puts them in front.
  static constexpr const char* kColumns =
      "seq, deleted, name_lower, email_lower, cpf_cnpj, group_lower, external_reference";
  static std::string Key(const TCustomerRecord& c) { return c.Id; }
  static TSqlValues Columns(const TCustomerRecord& c) {
    return {static_cast<std::int64_t>(c.Sequence),
            Column(c.Deleted),
            LowerCase(c.Name),
            Lowered(c.Email),
            c.CpfCnpj,
            Lowered(c.GroupName),
            Column(c.ExternalReference)};
  }
};

template <>
struct TRecordTraits<TNotificationRecord> {
  static constexpr const char* kTable = "notifications";
  // The customer is the only column besides id and text, so conditions on other members cannot be
  // written in SQL.
  static constexpr const char* kColumns = "customer";
  static std::string Key(const TNotificationRecord& n) { return n.Id; }
  static TSqlValues Columns(const TNotificationRecord& n) { return {n.Customer}; }
};

template <>
struct TRecordTraits<TPaymentRecord> {
  static constexpr const char* kTable = "payments";
  static constexpr const char* kColumns =
      "seq, deleted, customer, billing_type, status, external_reference, subscription, "
      "installment, user_lower, date_created, payment_date, due_date, estimated_credit_date, "
      "has_card, receipt_code";
  static std::string Key(const TPaymentRecord& p) { return p.Id; }
  // The optional dates become NULL while unset, so a comparison on them skips those payments.
  // has_card stores only whether a card is present; its details stay in the record text.
  static TSqlValues Columns(const TPaymentRecord& p) {
    return {static_cast<std::int64_t>(p.Sequence),
            Column(p.Deleted),
            p.Customer,
            p.BillingType,
            p.Status,
            Column(p.ExternalReference),
            Column(p.Subscription),
            Column(p.Installment),
            LowerCase(p.User),
            static_cast<std::int64_t>(p.DateCreated),
            Column(p.PaymentDate),
            static_cast<std::int64_t>(p.DueDate),
            Column(p.EstimatedCreditDate),
            Column(p.CreditCard.has_value()),
            Column(p.TransactionReceiptCode)};
  }
};

template <>
struct TRecordTraits<TSubscriptionRecord> {
  static constexpr const char* kTable = "subscriptions";
  static constexpr const char* kColumns =
      "seq, deleted, customer, billing_type, status, external_reference, date_created, "
      "next_due_date, value_cents, next_event_day";
  static std::string Key(const TSubscriptionRecord& s) { return s.Id; }
  // next_event_day is derived, not a member: it is computed anew whenever the row is written. A
  // change to the rule in NextSubscriptionEvent therefore reaches a stored row only when that
  // record is next saved.
  static TSqlValues Columns(const TSubscriptionRecord& s) {
    return {static_cast<std::int64_t>(s.Sequence),
            Column(s.Deleted),
            s.Customer,
            s.BillingType,
            s.Status,
            Column(s.ExternalReference),
            static_cast<std::int64_t>(s.DateCreated),
            static_cast<std::int64_t>(s.NextDueDate),
            s.ValueCents,
            Column(NextSubscriptionEvent(s))};
  }
};

template <>
struct TRecordTraits<TCardTokenRecord> {
  static constexpr const char* kTable = "card_tokens";
  static constexpr const char* kColumns = "customer";
  // The token itself is the key, so looking one up by token is a plain Find.
  static std::string Key(const TCardTokenRecord& t) { return t.Card.Token; }
  static TSqlValues Columns(const TCardTokenRecord& t) { return {t.Customer}; }
};

template <>
struct TRecordTraits<TInstallmentRecord> {
  static constexpr const char* kTable = "installments";
  static constexpr const char* kColumns = "seq, deleted, customer";
  static std::string Key(const TInstallmentRecord& i) { return i.Id; }
  static TSqlValues Columns(const TInstallmentRecord& i) {
    return {static_cast<std::int64_t>(i.Sequence), Column(i.Deleted), i.Customer};
  }
};

// ---- the table of one request ---------------------------------------------------

template <class T>
T& TTable<T>::Remember(const std::string& key, const std::string& text) {
  // Puts a row into the cache and returns the cached record, which callers may edit.
  auto& entry = FCache[key];
  entry.Record = Load<T>(TStored::parse(text));
  // Keeps the text as read, not as Store would write it. A record whose text lacks a key that
  // Store now writes thus counts as changed and is rewritten at the next Flush.
  entry.Stored = text;
  return entry.Record;
}

template <class T>
T* TTable<T>::Find(const std::string& key) {
  // The cache comes first, since it may hold edits or new records that the database does not have
  // yet.
  if (auto it = FCache.find(key); it != FCache.end()) return &it->second.Record;
  T* found = nullptr;
  // Only the table name is joined into the SQL; the key is bound. If no row comes back, the
  // callback never runs and the result stays null.
  FStore.Exec(std::string("SELECT record FROM ") + TRecordTraits<T>::kTable + " WHERE id = ?",
              {key}, [&](const TSqlRow& row) { found = &Remember(key, row.Text(0)); });
  return found;
}

template <class T>
T& TTable<T>::At(const std::string& key) {
  // For keys the caller knows to exist: a missing record is an error of the program, not of a
  // request.
  if (T* record = Find(key)) return *record;
  throw std::logic_error(std::string("no record ") + key + " in " + TRecordTraits<T>::kTable);
}

template <class T>
bool TTable<T>::Contains(const std::string& key) {
  // Counts a record that is only in the cache as present, so an id just given out is not drawn
  // twice. The database check does not load the record.
  if (FCache.count(key) != 0) return true;
  return FStore.Count(
             std::string("SELECT COUNT(*) FROM ") + TRecordTraits<T>::kTable + " WHERE id = ?",
             {key}) > 0;
}

template <class T>
T& TTable<T>::Add(T record) {
  // The key is taken before the record is moved away.
  const std::string key = TRecordTraits<T>::Key(record);
  // A new entry has no stored text yet, so the next Flush sees a difference and writes it. Under a
  // key already cached, the new record replaces the old one.
  auto& entry = FCache[key];
  entry.Record = std::move(record);
  return entry.Record;
}

template <class T>
std::vector<T*> TTable<T>::Where(const std::string& condition, const TSqlValues& params,
                                 const std::string& order) {
  // Without this, a charge just marked deleted in memory would still match "deleted = 0" in its
  // old row.
  FFlushAll();
  std::vector<T*> found;
  FStore.Exec(
      std::string("SELECT id, record FROM ") + TRecordTraits<T>::kTable + " WHERE " + condition +
          " ORDER BY " + order,
      params, [&](const TSqlRow& row) {
        const std::string key = row.Text(0);
        // A cached record wins over the row, so each id has one object and pointers handed out
        // earlier keep referring to it. Only rows not seen before are parsed.
        auto it = FCache.find(key);
        found.push_back(it != FCache.end() ? &it->second.Record : &Remember(key, row.Text(1)));
      });
  return found;
}

template <class T>
TStoredPage<T> TTable<T>::Page(const std::string& condition, const TSqlValues& params,
                               const std::string& order, std::int64_t limit, std::int64_t offset) {
  // As in Where, pending edits must be written before SQL counts and sorts.
  FFlushAll();
  TStoredPage<T> page;
  const std::string from = std::string(" FROM ") + TRecordTraits<T>::kTable + " WHERE " + condition;
  // Counts every match, not just the page, and uses the same condition and parameters as the query
  // below.
  page.Total = FStore.Count("SELECT COUNT(*)" + from, params);
  // A page past the end returns no rows but still the true total, without a second query.
  if (offset >= page.Total) return page;
  // Values bind in the order of their marks, and LIMIT and OFFSET come last in the text. A filter
  // on "ACTIVE" with limit 10 and offset 20 binds "ACTIVE", 10, 20.
  TSqlValues bounded = params;
  bounded.emplace_back(limit);
  bounded.emplace_back(offset);
  // These rows are separate copies outside the cache: good for replies, but a change to one is
  // never saved.
  FStore.Exec(
      "SELECT record" + from + " ORDER BY " + order + " LIMIT ? OFFSET ?", bounded,
      [&](const TSqlRow& row) { page.Rows.push_back(Load<T>(TStored::parse(row.Text(0)))); });
  return page;
}

// Writes the new and changed records of this table. It opens no transaction itself, so the caller
// decides what is committed together.
template <class T>
void TTable<T>::Flush() {
  using Traits = TRecordTraits<T>;
  const std::string columns = Traits::kColumns;
  // Two marks stand for id and record, then one for each comma in the column list, and the last is
  // added below. "seq, deleted, customer" has two commas, which gives 2 + 2 + 1 = 5 marks for five
  // values.
  std::string marks = "?, ?";
  for (char c : columns) {
    if (c == ',') marks += ", ?";
  }
  // One statement serves both new and changed records. It replaces the whole row, so every column
  // has to be supplied each time.
  const std::string sql = std::string("INSERT OR REPLACE INTO ") + Traits::kTable +
                          "(id, record, " + columns + ") VALUES(" + marks + ", ?)";
  for (auto& [key, entry] : FCache) {
    std::string text = Store(entry.Record).dump();
    // Records that were only read, or were changed and set back, cost no write.
    if (text == entry.Stored) continue;
    // The id and the text come first, as in the statement, followed by the values of Columns.
    TSqlValues values = {key, text};
    for (auto& value : Traits::Columns(entry.Record)) values.push_back(std::move(value));
    FStore.Exec(sql, values);
    // Updated only after the write succeeded; if Exec throws, the record still counts as changed.
    entry.Stored = std::move(text);
  }
}

// The member functions are defined in this source file, so other files can use TTable only for the
// records named here. A new record type needs its Fields, its TRecordTraits and a line in this
// list.
template class TTable<TCustomerRecord>;
template class TTable<TNotificationRecord>;
template class TTable<TPaymentRecord>;
template class TTable<TSubscriptionRecord>;
template class TTable<TCardTokenRecord>;
template class TTable<TInstallmentRecord>;

}  // namespace QD::Sandbox
