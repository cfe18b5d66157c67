#include "SandboxTables.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ChargeRules.h"
#include "SandboxService.h"
#include "ServiceSupport.h"

namespace QD::Sandbox {

namespace {

// The stored text of a record: every member under its own name, an absent
// optional left out.
using TStored = nlohmann::json;

void Put(TStored& j, const char* key, const TText& value) {
  if (value) j[key] = *value;
}
template <class N>
void Put(TStored& j, const char* key, const std::optional<N>& value) {
  if (value) j[key] = *value;
}
void Put(TStored& j, const char* key, const std::optional<TCardRecord>& card) {
  if (card)
    j[key] = {{"LastDigits", card->LastDigits}, {"Brand", card->Brand}, {"Token", card->Token}};
}

template <class V>
void Get(const TStored& j, const char* key, V& into) {
  if (const auto it = j.find(key); it != j.end()) it->get_to(into);
}
template <class N>
void Get(const TStored& j, const char* key, std::optional<N>& into) {
  if (const auto it = j.find(key); it != j.end()) {
    into = it->template get<N>();
  } else {
    into.reset();
  }
}
void Get(const TStored& j, const char* key, std::optional<TCardRecord>& into) {
  into.reset();
  if (const auto it = j.find(key); it != j.end()) {
    TCardRecord card;
    Get(*it, "LastDigits", card.LastDigits);
    Get(*it, "Brand", card.Brand);
    Get(*it, "Token", card.Token);
    into = card;
  }
}

TSqlValue Column(const TText& text) { return text ? TSqlValue(*text) : TSqlValue(nullptr); }
TSqlValue Column(const std::optional<TDay>& day) {
  return day ? TSqlValue(static_cast<std::int64_t>(*day)) : TSqlValue(nullptr);
}
TSqlValue Column(bool flag) { return static_cast<std::int64_t>(flag ? 1 : 0); }
TSqlValue Lowered(const TText& text) {
  return text ? TSqlValue(LowerCase(*text)) : TSqlValue(nullptr);
}

}  // namespace

// ---- how each record is stored ------------------------------------------------

template <>
struct TRecordTraits<TCustomerRecord> {
  static constexpr const char* kTable = "customers";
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
  static std::string Text(const TCustomerRecord& c) {
    TStored j = {{"Sequence", c.Sequence},
                 {"Id", c.Id},
                 {"DateCreated", c.DateCreated},
                 {"Name", c.Name},
                 {"CpfCnpj", c.CpfCnpj},
                 {"Deleted", c.Deleted},
                 {"NotificationDisabled", c.NotificationDisabled},
                 {"ForeignCustomer", c.ForeignCustomer}};
    Put(j, "Email", c.Email);
    Put(j, "Company", c.Company);
    Put(j, "Phone", c.Phone);
    Put(j, "MobilePhone", c.MobilePhone);
    Put(j, "Address", c.Address);
    Put(j, "AddressNumber", c.AddressNumber);
    Put(j, "Complement", c.Complement);
    Put(j, "Province", c.Province);
    Put(j, "PostalCode", c.PostalCode);
    Put(j, "AdditionalEmails", c.AdditionalEmails);
    Put(j, "ExternalReference", c.ExternalReference);
    Put(j, "Observations", c.Observations);
    Put(j, "MunicipalInscription", c.MunicipalInscription);
    Put(j, "StateInscription", c.StateInscription);
    Put(j, "GroupName", c.GroupName);
    return j.dump();
  }
  static TCustomerRecord Read(const TStored& j) {
    TCustomerRecord c;
    Get(j, "Sequence", c.Sequence);
    Get(j, "Id", c.Id);
    Get(j, "DateCreated", c.DateCreated);
    Get(j, "Name", c.Name);
    Get(j, "CpfCnpj", c.CpfCnpj);
    Get(j, "Deleted", c.Deleted);
    Get(j, "NotificationDisabled", c.NotificationDisabled);
    Get(j, "ForeignCustomer", c.ForeignCustomer);
    Get(j, "Email", c.Email);
    Get(j, "Company", c.Company);
    Get(j, "Phone", c.Phone);
    Get(j, "MobilePhone", c.MobilePhone);
    Get(j, "Address", c.Address);
    Get(j, "AddressNumber", c.AddressNumber);
    Get(j, "Complement", c.Complement);
    Get(j, "Province", c.Province);
    Get(j, "PostalCode", c.PostalCode);
    Get(j, "AdditionalEmails", c.AdditionalEmails);
    Get(j, "ExternalReference", c.ExternalReference);
    Get(j, "Observations", c.Observations);
    Get(j, "MunicipalInscription", c.MunicipalInscription);
    Get(j, "StateInscription", c.StateInscription);
    Get(j, "GroupName", c.GroupName);
    return c;
  }
};

template <>
struct TRecordTraits<TNotificationRecord> {
  static constexpr const char* kTable = "notifications";
  static constexpr const char* kColumns = "customer";
  static std::string Key(const TNotificationRecord& n) { return n.Id; }
  static TSqlValues Columns(const TNotificationRecord& n) { return {n.Customer}; }
  static std::string Text(const TNotificationRecord& n) {
    return TStored{{"Id", n.Id},
                   {"Customer", n.Customer},
                   {"Enabled", n.Enabled},
                   {"EmailEnabledForProvider", n.EmailEnabledForProvider},
                   {"SmsEnabledForProvider", n.SmsEnabledForProvider},
                   {"EmailEnabledForCustomer", n.EmailEnabledForCustomer},
                   {"SmsEnabledForCustomer", n.SmsEnabledForCustomer},
                   {"PhoneCallEnabledForCustomer", n.PhoneCallEnabledForCustomer},
                   {"WhatsappEnabledForCustomer", n.WhatsappEnabledForCustomer},
                   {"Event", n.Event},
                   {"ScheduleOffset", n.ScheduleOffset},
                   {"Deleted", n.Deleted}}
        .dump();
  }
  static TNotificationRecord Read(const TStored& j) {
    TNotificationRecord n;
    Get(j, "Id", n.Id);
    Get(j, "Customer", n.Customer);
    Get(j, "Enabled", n.Enabled);
    Get(j, "EmailEnabledForProvider", n.EmailEnabledForProvider);
    Get(j, "SmsEnabledForProvider", n.SmsEnabledForProvider);
    Get(j, "EmailEnabledForCustomer", n.EmailEnabledForCustomer);
    Get(j, "SmsEnabledForCustomer", n.SmsEnabledForCustomer);
    Get(j, "PhoneCallEnabledForCustomer", n.PhoneCallEnabledForCustomer);
    Get(j, "WhatsappEnabledForCustomer", n.WhatsappEnabledForCustomer);
    Get(j, "Event", n.Event);
    Get(j, "ScheduleOffset", n.ScheduleOffset);
    Get(j, "Deleted", n.Deleted);
    return n;
  }
};

template <>
struct TRecordTraits<TPaymentRecord> {
  static constexpr const char* kTable = "payments";
  static constexpr const char* kColumns =
      "seq, deleted, customer, billing_type, status, external_reference, subscription, "
      "installment, user_lower, date_created, payment_date, due_date, estimated_credit_date, "
      "has_card, receipt_code";
  static std::string Key(const TPaymentRecord& p) { return p.Id; }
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
  static std::string Text(const TPaymentRecord& p) {
    TStored j = {{"Sequence", p.Sequence},
                 {"Id", p.Id},
                 {"DateCreated", p.DateCreated},
                 {"Customer", p.Customer},
                 {"ValueCents", p.ValueCents},
                 {"BillingType", p.BillingType},
                 {"Status", p.Status},
                 {"DueDate", p.DueDate},
                 {"OriginalDueDate", p.OriginalDueDate},
                 {"InvoiceNumber", p.InvoiceNumber},
                 {"Deleted", p.Deleted},
                 {"PixLocation", p.PixLocation},
                 {"User", p.User}};
    Put(j, "Subscription", p.Subscription);
    Put(j, "Installment", p.Installment);
    Put(j, "PaymentLink", p.PaymentLink);
    Put(j, "Description", p.Description);
    Put(j, "CreditCard", p.CreditCard);
    Put(j, "ConfirmedDate", p.ConfirmedDate);
    Put(j, "PaymentDate", p.PaymentDate);
    Put(j, "ClientPaymentDate", p.ClientPaymentDate);
    Put(j, "CreditDate", p.CreditDate);
    Put(j, "EstimatedCreditDate", p.EstimatedCreditDate);
    Put(j, "InstallmentNumber", p.InstallmentNumber);
    Put(j, "ExternalReference", p.ExternalReference);
    Put(j, "TransactionReceiptCode", p.TransactionReceiptCode);
    Put(j, "NossoNumero", p.NossoNumero);
    Put(j, "CashValueCents", p.CashValueCents);
    if (!p.Refunds.empty()) {
      TStored refunds = TStored::array();
      for (const auto& r : p.Refunds) {
        TStored item = {{"DateCreated", r.DateCreated},
                        {"TimeOfDay", r.TimeOfDay},
                        {"ValueCents", r.ValueCents},
                        {"ReceiptCode", r.ReceiptCode}};
        Put(item, "Description", r.Description);
        refunds.push_back(std::move(item));
      }
      j["Refunds"] = std::move(refunds);
    }
    return j.dump();
  }
  static TPaymentRecord Read(const TStored& j) {
    TPaymentRecord p;
    Get(j, "Sequence", p.Sequence);
    Get(j, "Id", p.Id);
    Get(j, "DateCreated", p.DateCreated);
    Get(j, "Customer", p.Customer);
    Get(j, "ValueCents", p.ValueCents);
    Get(j, "BillingType", p.BillingType);
    Get(j, "Status", p.Status);
    Get(j, "DueDate", p.DueDate);
    Get(j, "OriginalDueDate", p.OriginalDueDate);
    Get(j, "InvoiceNumber", p.InvoiceNumber);
    Get(j, "Deleted", p.Deleted);
    Get(j, "PixLocation", p.PixLocation);
    Get(j, "User", p.User);
    Get(j, "Subscription", p.Subscription);
    Get(j, "Installment", p.Installment);
    Get(j, "PaymentLink", p.PaymentLink);
    Get(j, "Description", p.Description);
    Get(j, "CreditCard", p.CreditCard);
    Get(j, "ConfirmedDate", p.ConfirmedDate);
    Get(j, "PaymentDate", p.PaymentDate);
    Get(j, "ClientPaymentDate", p.ClientPaymentDate);
    Get(j, "CreditDate", p.CreditDate);
    Get(j, "EstimatedCreditDate", p.EstimatedCreditDate);
    Get(j, "InstallmentNumber", p.InstallmentNumber);
    Get(j, "ExternalReference", p.ExternalReference);
    Get(j, "TransactionReceiptCode", p.TransactionReceiptCode);
    Get(j, "NossoNumero", p.NossoNumero);
    Get(j, "CashValueCents", p.CashValueCents);
    if (const auto it = j.find("Refunds"); it != j.end()) {
      for (const auto& item : *it) {
        TRefundRecord r;
        Get(item, "DateCreated", r.DateCreated);
        Get(item, "TimeOfDay", r.TimeOfDay);
        Get(item, "ValueCents", r.ValueCents);
        Get(item, "ReceiptCode", r.ReceiptCode);
        Get(item, "Description", r.Description);
        p.Refunds.push_back(std::move(r));
      }
    }
    return p;
  }
};

template <>
struct TRecordTraits<TSubscriptionRecord> {
  static constexpr const char* kTable = "subscriptions";
  static constexpr const char* kColumns =
      "seq, deleted, customer, billing_type, status, external_reference, date_created, "
      "next_due_date, value_cents, next_event_day";
  static std::string Key(const TSubscriptionRecord& s) { return s.Id; }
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
  static std::string Text(const TSubscriptionRecord& s) {
    TStored j = {{"Sequence", s.Sequence},
                 {"Id", s.Id},
                 {"DateCreated", s.DateCreated},
                 {"Customer", s.Customer},
                 {"BillingType", s.BillingType},
                 {"Cycle", s.Cycle},
                 {"ValueCents", s.ValueCents},
                 {"NextDueDate", s.NextDueDate},
                 {"Status", s.Status},
                 {"Deleted", s.Deleted},
                 {"LastChargeDue", s.LastChargeDue},
                 {"ChargesGenerated", s.ChargesGenerated}};
    Put(j, "EndDate", s.EndDate);
    Put(j, "Description", s.Description);
    Put(j, "MaxPayments", s.MaxPayments);
    Put(j, "ExternalReference", s.ExternalReference);
    Put(j, "CreditCard", s.CreditCard);
    Put(j, "PaymentLink", s.PaymentLink);
    return j.dump();
  }
  static TSubscriptionRecord Read(const TStored& j) {
    TSubscriptionRecord s;
    Get(j, "Sequence", s.Sequence);
    Get(j, "Id", s.Id);
    Get(j, "DateCreated", s.DateCreated);
    Get(j, "Customer", s.Customer);
    Get(j, "BillingType", s.BillingType);
    Get(j, "Cycle", s.Cycle);
    Get(j, "ValueCents", s.ValueCents);
    Get(j, "NextDueDate", s.NextDueDate);
    Get(j, "Status", s.Status);
    Get(j, "Deleted", s.Deleted);
    Get(j, "LastChargeDue", s.LastChargeDue);
    Get(j, "ChargesGenerated", s.ChargesGenerated);
    Get(j, "EndDate", s.EndDate);
    Get(j, "Description", s.Description);
    Get(j, "MaxPayments", s.MaxPayments);
    Get(j, "ExternalReference", s.ExternalReference);
    Get(j, "CreditCard", s.CreditCard);
    Get(j, "PaymentLink", s.PaymentLink);
    return s;
  }
};

template <>
struct TRecordTraits<TCardTokenRecord> {
  static constexpr const char* kTable = "card_tokens";
  static constexpr const char* kColumns = "customer";
  static std::string Key(const TCardTokenRecord& t) { return t.Card.Token; }
  static TSqlValues Columns(const TCardTokenRecord& t) { return {t.Customer}; }
  static std::string Text(const TCardTokenRecord& t) {
    TStored j = {{"Customer", t.Customer}};
    Put(j, "Card", std::optional<TCardRecord>(t.Card));
    return j.dump();
  }
  static TCardTokenRecord Read(const TStored& j) {
    TCardTokenRecord t;
    Get(j, "Customer", t.Customer);
    std::optional<TCardRecord> card;
    Get(j, "Card", card);
    if (card) t.Card = *card;
    return t;
  }
};

template <>
struct TRecordTraits<TInstallmentRecord> {
  static constexpr const char* kTable = "installments";
  static constexpr const char* kColumns = "seq, deleted, customer";
  static std::string Key(const TInstallmentRecord& i) { return i.Id; }
  static TSqlValues Columns(const TInstallmentRecord& i) {
    return {static_cast<std::int64_t>(i.Sequence), Column(i.Deleted), i.Customer};
  }
  static std::string Text(const TInstallmentRecord& i) {
    TStored j = {{"Sequence", i.Sequence},         {"Id", i.Id},
                 {"DateCreated", i.DateCreated},   {"Customer", i.Customer},
                 {"BillingType", i.BillingType},   {"Count", i.Count},
                 {"TotalCents", i.TotalCents},     {"PaymentCents", i.PaymentCents},
                 {"ExpirationDay", i.ExpirationDay}, {"Deleted", i.Deleted}};
    Put(j, "Description", i.Description);
    Put(j, "CreditCard", i.CreditCard);
    return j.dump();
  }
  static TInstallmentRecord Read(const TStored& j) {
    TInstallmentRecord i;
    Get(j, "Sequence", i.Sequence);
    Get(j, "Id", i.Id);
    Get(j, "DateCreated", i.DateCreated);
    Get(j, "Customer", i.Customer);
    Get(j, "BillingType", i.BillingType);
    Get(j, "Count", i.Count);
    Get(j, "TotalCents", i.TotalCents);
    Get(j, "PaymentCents", i.PaymentCents);
    Get(j, "ExpirationDay", i.ExpirationDay);
    Get(j, "Deleted", i.Deleted);
    Get(j, "Description", i.Description);
    Get(j, "CreditCard", i.CreditCard);
    return i;
  }
};

// ---- the table of one request ---------------------------------------------------

template <class T>
T& TTable<T>::Remember(const std::string& key, const std::string& text) {
  auto& entry = FCache[key];
  entry.Record = TRecordTraits<T>::Read(TStored::parse(text));
  entry.Stored = text;
  return entry.Record;
}

template <class T>
T* TTable<T>::Find(const std::string& key) {
  if (auto it = FCache.find(key); it != FCache.end()) return &it->second.Record;
  T* found = nullptr;
  FStore.Exec(std::string("SELECT record FROM ") + TRecordTraits<T>::kTable + " WHERE id = ?",
              {key}, [&](const TSqlRow& row) { found = &Remember(key, row.Text(0)); });
  return found;
}

template <class T>
T& TTable<T>::At(const std::string& key) {
  if (T* record = Find(key)) return *record;
  throw std::logic_error(std::string("no record ") + key + " in " + TRecordTraits<T>::kTable);
}

template <class T>
bool TTable<T>::Contains(const std::string& key) {
  if (FCache.count(key) != 0) return true;
  return FStore.Count(
             std::string("SELECT COUNT(*) FROM ") + TRecordTraits<T>::kTable + " WHERE id = ?",
             {key}) > 0;
}

template <class T>
T& TTable<T>::Add(T record) {
  const std::string key = TRecordTraits<T>::Key(record);
  auto& entry = FCache[key];
  entry.Record = std::move(record);
  return entry.Record;
}

template <class T>
std::vector<T*> TTable<T>::Where(const std::string& condition, const TSqlValues& params,
                                 const std::string& order) {
  FFlushAll();
  std::vector<T*> found;
  FStore.Exec(
      std::string("SELECT id, record FROM ") + TRecordTraits<T>::kTable + " WHERE " + condition +
          " ORDER BY " + order,
      params, [&](const TSqlRow& row) {
        const std::string key = row.Text(0);
        auto it = FCache.find(key);
        found.push_back(it != FCache.end() ? &it->second.Record : &Remember(key, row.Text(1)));
      });
  return found;
}

template <class T>
TStoredPage<T> TTable<T>::Page(const std::string& condition, const TSqlValues& params,
                               const std::string& order, std::int64_t limit, std::int64_t offset) {
  FFlushAll();
  TStoredPage<T> page;
  const std::string from = std::string(" FROM ") + TRecordTraits<T>::kTable + " WHERE " + condition;
  page.Total = FStore.Count("SELECT COUNT(*)" + from, params);
  if (offset >= page.Total) return page;
  TSqlValues bounded = params;
  bounded.emplace_back(limit);
  bounded.emplace_back(offset);
  FStore.Exec("SELECT record" + from + " ORDER BY " + order + " LIMIT ? OFFSET ?", bounded,
              [&](const TSqlRow& row) {
                page.Rows.push_back(TRecordTraits<T>::Read(TStored::parse(row.Text(0))));
              });
  return page;
}

template <class T>
void TTable<T>::Flush() {
  using Traits = TRecordTraits<T>;
  const std::string columns = Traits::kColumns;
  std::string marks = "?, ?";
  for (char c : columns) {
    if (c == ',') marks += ", ?";
  }
  const std::string sql = std::string("INSERT OR REPLACE INTO ") + Traits::kTable +
                          "(id, record, " + columns + ") VALUES(" + marks + ", ?)";
  for (auto& [key, entry] : FCache) {
    std::string text = Traits::Text(entry.Record);
    if (text == entry.Stored) continue;
    TSqlValues values = {key, text};
    for (auto& value : Traits::Columns(entry.Record)) values.push_back(std::move(value));
    FStore.Exec(sql, values);
    entry.Stored = std::move(text);
  }
}

template class TTable<TCustomerRecord>;
template class TTable<TNotificationRecord>;
template class TTable<TPaymentRecord>;
template class TTable<TSubscriptionRecord>;
template class TTable<TCardTokenRecord>;
template class TTable<TInstallmentRecord>;

}  // namespace QD::Sandbox
