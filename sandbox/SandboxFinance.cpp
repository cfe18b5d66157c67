// Charge statistics: totals the store computes over the charges a filter selects.
#include "ChargeRules.h"

namespace QD::Sandbox {

namespace {

// The statuses and billing types the statistics take as a filter.
inline constexpr std::array<const char*, 4> kStatisticsStatuses = {"PENDING", "RECEIVED",
                                                                   "CONFIRMED", "OVERDUE"};
inline constexpr std::array<const char*, 3> kStatisticsBillingTypes = {"BOLETO", "CREDIT_CARD",
                                                                       "PIX"};

}  // namespace

TJson TSandboxService::PaymentStatistics(const TQuery& query) {
  TErrors errors;
  if (const auto status = QueryValue(query, "status");
      status && !OneOf(kStatisticsStatuses, *status)) {
    errors.Add("invalid_status", "Situação inválida no filtro: " + *status +
                                     ". Use PENDING, RECEIVED, CONFIRMED ou OVERDUE.");
  }
  if (const auto type = QueryValue(query, "billingType");
      type && !OneOf(kStatisticsBillingTypes, *type)) {
    errors.Add("invalid_billingType", "Forma de pagamento inválida no filtro: " + *type);
  }
  errors.ThrowIfAny();
  // The same selection as the list, so the totals agree with it.
  const TSqlFilter filter = PaymentFilter(query, nullptr);
  FlushTables();
  // As the charge shows it: cash passes no fee, and netValue is never below 0.
  const std::string value = "json_extract(record, '$.ValueCents')";
  const std::string cash = "json_extract(record, '$.CashValueCents')";
  const std::string net =
      "COALESCE(" + cash + ", MAX(0, " + value + " - " + FeeCentsSql("billing_type", value) + "))";
  std::int64_t quantity = 0, valueCents = 0, netCents = 0;
  FStore->Exec("SELECT COUNT(*), COALESCE(SUM(" + value + "), 0), COALESCE(SUM(" + net +
                   "), 0) FROM payments WHERE " + filter.Where,
               filter.Params, [&](const TSqlRow& row) {
                 quantity = row.Int(0);
                 valueCents = row.Int(1);
                 netCents = row.Int(2);
               });
  TJson reply = TJson::object();
  reply["quantity"] = quantity;
  reply["value"] = MoneyJson(valueCents);
  reply["netValue"] = MoneyJson(netCents);
  return reply;
}

}  // namespace QD::Sandbox
