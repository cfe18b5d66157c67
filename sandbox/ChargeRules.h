// Rules that charges and subscriptions share. Internal to the sandbox.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SandboxService.h"
#include "ServiceSupport.h"

namespace QD::Sandbox {

inline constexpr std::array<const char*, 4> kBillingTypes = {"UNDEFINED", "BOLETO", "CREDIT_CARD",
                                                             "PIX"};
inline constexpr std::array<const char*, 15> kPaymentStatuses = {"PENDING",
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
// What a subscription list can be sorted by (sort=...).
inline constexpr std::array<const char*, 3> kSubscriptionSortKeys = {"dateCreated", "nextDueDate",
                                                                     "value"};
// Situations of a charge's service invoice (nota fiscal), as the list filter takes them.
inline constexpr std::array<const char*, 6> kInvoiceStatuses = {
    "SCHEDULED", "AUTHORIZED",          "PROCESSING_CANCELLATION",
    "CANCELED",  "CANCELLATION_DENIED", "ERROR"};
inline constexpr std::array<const char*, 7> kCycles = {
    "WEEKLY", "BIWEEKLY", "MONTHLY", "BIMONTHLY", "QUARTERLY", "SEMIANNUALLY", "YEARLY"};

template <std::size_t N>
bool OneOf(const std::array<const char*, N>& list, const std::string& value) {
  return std::any_of(list.begin(), list.end(), [&](const char* item) { return value == item; });
}

// The numbers the service documents as always refused.
inline constexpr std::array<const char*, 2> kRefusedCards = {"5184019740373151",
                                                             "4916561358240741"};

inline constexpr std::int64_t kMaxChargeCents = 9999999999;  // what a boleto can carry
inline constexpr int kMaxInstallments = 21;
inline constexpr const char* kBoletoBank = "001";
inline constexpr const char* kBoletoAgreement = "2759288";

// Illustrative fees, so that netValue differs from value as it does in the
// service, and the ledger debits them (the README lists them): PIX a fixed
// amount, card a share of the value plus a fixed amount, boleto (and a charge
// whose payer chooses) a fixed amount.
inline constexpr std::int64_t kPixFeeCents = 99;
inline constexpr std::int64_t kCardFeeBasisPoints = 299;  // 2,99 %
inline constexpr std::int64_t kCardFeeFixedCents = 49;
inline constexpr std::int64_t kBoletoFeeCents = 199;

inline std::int64_t FeeCents(const std::string& billingType, std::int64_t cents) {
  if (billingType == "PIX") return kPixFeeCents;
  if (billingType == "CREDIT_CARD")
    return (cents * kCardFeeBasisPoints + 5000) / 10000 + kCardFeeFixedCents;
  return kBoletoFeeCents;
}

// FeeCents as an SQL expression over a billing-type column and a value in
// cents, so that totals computed by the store charge the same fees.
inline std::string FeeCentsSql(const std::string& billingType, const std::string& cents) {
  return "(CASE " + billingType + " WHEN 'PIX' THEN " + std::to_string(kPixFeeCents) +
         " WHEN 'CREDIT_CARD' THEN (" + cents + " * " + std::to_string(kCardFeeBasisPoints) +
         " + 5000) / 10000 + " + std::to_string(kCardFeeFixedCents) + " ELSE " +
         std::to_string(kBoletoFeeCents) + " END)";
}

// A total in `count` equal shares, the rounding remainder on the last one.
inline std::vector<std::int64_t> SplitTotal(std::int64_t total, std::int64_t count) {
  std::vector<std::int64_t> values(static_cast<std::size_t>(count), total / count);
  values.back() = total - (total / count) * (count - 1);
  return values;
}

// The most instalments a card brand takes.
inline std::size_t CardInstallmentCap(const std::string& brand) {
  return brand == "VISA" || brand == "MASTERCARD" ? 21 : 12;
}

inline bool IsBoletoKind(const std::string& billingType) {
  return billingType == "BOLETO" || billingType == "UNDEFINED";
}

inline bool AwaitingPayment(const TPaymentRecord& p) {
  return p.Status == "PENDING" || p.Status == "OVERDUE";
}

inline std::string Digits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// The sandbox's own limits where the service documents none, so that a
// megabyte of text is refused as the documented ones are.
inline constexpr std::size_t kMaxShortText = 255;

// A text field no longer than `max` characters; otherwise invalid_<key>.
inline void CheckLength(TErrors& errors, const char* key, const TText& value, std::size_t max) {
  if (value && Utf8Length(*value) > max) {
    errors.Add(std::string("invalid_") + key, std::string("O campo ") + key +
                                                  " não pode ter mais de " + std::to_string(max) +
                                                  " caracteres.");
  }
}

// A "true"/"false" list filter; any other text is the service's 400.
inline std::optional<bool> ReadFlagFilter(
    const std::vector<std::pair<std::string, std::string>>& query, const std::string& key,
    TErrors& errors) {
  const auto text = QueryValue(query, key);
  if (!text) return std::nullopt;
  if (*text == "true") return true;
  if (*text == "false") return false;
  errors.Add("invalid_" + key, "O filtro " + key + " deve ser true ou false.");
  return std::nullopt;
}

inline void ReadDescription(TBodyReader& r, TErrors& errors, TText& field) {
  field = r.Text("description");
  if (field && Utf8Length(*field) > 500) {
    errors.Add("invalid_description", "A descrição não pode ter mais de 500 caracteres.");
  }
}

// A required billingType of a new charge or subscription.
inline void ReadBillingType(TBodyReader& r, TErrors& errors, std::string& field) {
  const auto billingType = r.Text("billingType");
  if (!billingType) {
    errors.Add("invalid_billingType", "O campo billingType deve ser informado.");
  } else if (!OneOf(kBillingTypes, *billingType)) {
    errors.Add("invalid_billingType",
               "Forma de pagamento inválida: use BOLETO, CREDIT_CARD, PIX ou UNDEFINED.");
  } else {
    field = *billingType;
  }
}

inline std::optional<TDay> ReadDate(TBodyReader& r, TErrors& errors, const char* key,
                                    bool required) {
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

// The values of the charges one request creates: each above zero (else
// `notPositive`) and within what a boleto can carry.
inline void CheckChargeValues(TErrors& errors, const std::vector<std::int64_t>& values,
                              const char* notPositive) {
  if (values.empty()) return;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  if (*low <= 0) errors.Add("invalid_value", notPositive);
  if (*high > kMaxChargeCents) {
    errors.Add("invalid_value", "O valor da cobrança não pode passar de R$ 99.999.999,99.");
  }
}

// The required dueDate of a new charge, not before today.
inline void ReadChargeDueDate(TBodyReader& r, TErrors& errors, TDay today, TDay& field) {
  if (const auto due = ReadDate(r, errors, "dueDate", true)) {
    if (*due < today) {
      errors.Add("invalid_dueDate", "A data de vencimento não pode ser inferior à hoje");
    }
    field = *due;
  }
}

struct TCardOutcome {
  std::optional<TCardRecord> Card;
  bool Refused = false;
};

// Reads creditCard + creditCardHolderInfo, or a creditCardToken issued earlier
// to the same customer. Problems are added to `errors`.
TCardOutcome ReadCard(const TJson& body, TErrors& errors, const std::string& customer,
                      bool requireRemoteIp, TDay today, TTable<TCardTokenRecord>& tokens,
                      TIdGenerator& ids);

// Answers the body's errors, then a refused card: a refusal leaves nothing
// behind.
inline void ThrowIfRefused(TErrors& errors, bool refused) {
  errors.ThrowIfAny();
  if (refused) {
    Fail(400, "invalid_creditCard",
         "Transação não autorizada. Verifique os dados do cartão de crédito e tente novamente.");
  }
}

// What every charge of one request shares.
struct TChargeDraft {
  std::string Customer;
  std::string BillingType;
  TDay DueDate = 0;
  TText Description;
  TText ExternalReference;
  TText Subscription;
  TText PaymentLink;
  std::optional<TCardRecord> Card;
  bool AuthorizeOnly = false;  // the card is only authorised: AUTHORIZED until captured
  std::string User;
};

// Stores `values.size()` charges, one a month from the due date, and returns
// the first one's id.
std::string StoreCharges(const TChargeDraft& draft, const std::vector<std::int64_t>& values,
                         TDay today, std::uint64_t& sequence, std::uint64_t& nextInvoice,
                         TIdGenerator& ids, TTable<TPaymentRecord>& payments,
                         TTable<TCardTokenRecord>& tokens,
                         const std::function<std::string()>& newId,
                         const std::function<void(TPaymentRecord&)>& issueArtefacts);

// The first day on which the passing of time changes the subscription (a
// charge to generate, or its end); nothing when it never will.
std::optional<TDay> NextSubscriptionEvent(const TSubscriptionRecord& s);

}  // namespace QD::Sandbox
