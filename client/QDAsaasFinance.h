// Money in the account: the balance, the totals of charges and the statement
// of every movement.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "QDAsaasTypes.h"

namespace QD {

// Totals of the charges a filter selects.
struct TPaymentStatistics {
  int Quantity = 0;
  double Value = 0;     // sum of the charges' value
  double NetValue = 0;  // sum of their value after the service's fees
};

// Which charges GetPaymentStatistics adds up. An empty text, an unset
// optional and a date 0 each leave that filter out. The service accepts
// only PENDING, RECEIVED, CONFIRMED and OVERDUE as status, and the billing
// types BOLETO, CREDIT_CARD, PIX (others, such as TRANSFER or DEBIT_CARD,
// through TEnumValue<TBillingType>::FromIdentifier). Date ranges are
// inclusive at both ends.
struct TPaymentStatisticsFilter {
  std::string Customer;  // the customer's Id
  std::optional<TEnumValue<TBillingType>> BillingType;
  std::optional<TEnumValue<TStatusPayment>> Status;
  std::optional<bool> Anticipated;
  TDate DateCreatedFrom = 0;
  TDate DateCreatedTo = 0;
  TDate DueDateFrom = 0;
  TDate DueDateTo = 0;
  TDate EstimatedCreditDateFrom = 0;
  TDate EstimatedCreditDateTo = 0;
  std::string ExternalReference;
};

// The kinds of statement entry this product tells apart. The service knows
// about 140; any other is kept as its own text (TEnumValue).
enum class TFinancialTransactionType {
  PAYMENT_RECEIVED,          // a charge's value credited
  PAYMENT_FEE,               // the service's fee on a received charge
  PAYMENT_FEE_REVERSAL,      // such a fee given back
  PAYMENT_REVERSAL,          // a refund debited
  PAYMENT_REFUND_CANCELLED,  // a refund undone
  PARTIAL_PAYMENT,
  TRANSFER,
  TRANSFER_FEE,
  TRANSFER_REVERSAL,
  PIX_TRANSACTION_CREDIT,
  PIX_TRANSACTION_DEBIT,
  CHARGEBACK,
  CHARGEBACK_REVERSAL,
  CREDIT,
  DEBIT
};

// Wire identifiers of TFinancialTransactionType.
template <>
struct TEnumIdentifiers<TFinancialTransactionType> {
  // In ordinal order.
  static constexpr auto Names = std::to_array<std::string_view>(
      {"PAYMENT_RECEIVED", "PAYMENT_FEE", "PAYMENT_FEE_REVERSAL", "PAYMENT_REVERSAL",
       "PAYMENT_REFUND_CANCELLED", "PARTIAL_PAYMENT", "TRANSFER", "TRANSFER_FEE",
       "TRANSFER_REVERSAL", "PIX_TRANSACTION_CREDIT", "PIX_TRANSACTION_DEBIT", "CHARGEBACK",
       "CHARGEBACK_REVERSAL", "CREDIT", "DEBIT"});
};

// One movement of the account's statement. Value is signed (credit > 0,
// debit < 0); Balance is the account's balance right after it. The
// references hold the Id of the object behind the movement, empty when none.
struct TFinancialTransaction {
  std::string Object_;
  std::string Id;
  double Value = 0;
  double Balance = 0;
  TEnumValue<TFinancialTransactionType> Type;
  TDate Date = 0;
  std::string Description;
  std::string PaymentId;
  std::string SplitId;
  std::string TransferId;
  std::string AnticipationId;
  std::string BillId;
  std::string InvoiceId;
  std::string PaymentDunningId;
  std::string CreditBureauReportId;
};

// The order of the statement's entries; Unset leaves it to the service.
enum class TSortOrder { Unset, Asc, Desc };

// Which part of the statement to read: dates inclusive, 0 = open end.
struct TFinancialTransactionFilter {
  TDate StartDate = 0;
  TDate FinishDate = 0;
  TSortOrder Order = TSortOrder::Unset;
};

}  // namespace QD
