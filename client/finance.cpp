// Money in the account: balance, charge statistics, the statement.
#include <string>
#include <utility>
#include <vector>

#include "AsaasFrame.h"
#include "QDDateTime.h"

namespace QD {

namespace {

using detail::TJsonReader;
using detail::TOperation;

// Parameters in the order they are added, "&" between them.
class TQuery {
 public:
  // Turns filter records into query text and reads the account's balance, charge statistics and
  // statement. TQuery gathers parameters for the two Filters methods, whose text goes into the
  // request path. The methods that send a request open a TAsaasFrame first, then send and read
  // inside CatchAll. An empty reply is an error for the balance and the statistics, but an empty
  // page for the statement.
  void Add(std::string_view key, std::string_view encodedValue) {
    if (!FText.empty()) FText += '&';
    FText.append(key).append("=").append(encodedValue);
  }
  // An empty value means no filter, so the parameter is left out rather than sent as "customer=".
  // Encoding happens here because Add appends its value as given.
  void AddText(std::string_view key, const std::string& value) {
    if (!value.empty()) Add(key, detail::QueryValue(value));
  }
  void AddDate(std::string_view key, TDate value) {
    // Zero stands for an unset date, so 1899-12-30 itself cannot be a filter. The ISO form has
    // only digits and hyphens and needs no encoding.
    if (value != 0) Add(key, FormatIsoDate(value));
  }
  // Moves the text out, so it must be the last call on the query.
  std::string Take() { return std::move(FText); }

 private:
  std::string FText;
};

// Fills one statement entry; GetPageFinancialTransactions hands it to ReadPage as the record
// reader.
void ReadFinancialTransaction(const TJsonReader& r, TFinancialTransaction& t) {
  t.Object_ = r.Text("object");
  t.Id = r.Text("id");
  t.Value = r.Double("value");
  t.Balance = r.Double("balance");
  t.Type = r.Enum<TFinancialTransactionType>("type");
  t.Date = r.Date("date");
  t.Description = r.Text("description");
  t.PaymentId = r.Text("paymentId");
  t.SplitId = r.Text("splitId");
  t.TransferId = r.Text("transferId");
  t.AnticipationId = r.Text("anticipationId");
  t.BillId = r.Text("billId");
  t.InvoiceId = r.Text("invoiceId");
  t.PaymentDunningId = r.Text("paymentDunningId");
  t.CreditBureauReportId = r.Text("creditBureauReportId");
}

}  // namespace

double TQDAsaas::GetBalance() {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    auto reply = frame.Send("finance/balance");
    if (!reply) throw EAsaasException("Error API Asaas | empty reply to the balance request");
    const TJsonReader r = reply->Reader();
    // A reply without the figure must not read as a balance of zero.
    if (!r.Has("balance"))
      throw EAsaasException("Error API Asaas | the balance reply has no \"balance\"");
    return r.Double("balance");
  });
}

std::string TQDAsaas::PaymentStatisticsFilters(const TPaymentStatisticsFilter& Filter) {
  TQuery q;
  q.AddText("customer", Filter.Customer);
  if (Filter.BillingType) q.AddText("billingType", Filter.BillingType->Identifier());
  if (Filter.Status) q.AddText("status", Filter.Status->Identifier());
  // Three states: unset sends nothing, while a set false is sent as "anticipated=false".
  if (Filter.Anticipated) q.Add("anticipated", *Filter.Anticipated ? "true" : "false");
  // The two ends of each range are independent, so one alone gives an open range. A
  // DateCreatedFrom of 45356 adds "dateCreated[ge]=2024-03-05".
  q.AddDate("dateCreated[ge]", Filter.DateCreatedFrom);
  q.AddDate("dateCreated[le]", Filter.DateCreatedTo);
  q.AddDate("dueDate[ge]", Filter.DueDateFrom);
  q.AddDate("dueDate[le]", Filter.DueDateTo);
  q.AddDate("estimatedCreditDate[ge]", Filter.EstimatedCreditDateFrom);
  q.AddDate("estimatedCreditDate[le]", Filter.EstimatedCreditDateTo);
  q.AddText("externalReference", Filter.ExternalReference);
  return q.Take();
}

TPaymentStatistics TQDAsaas::GetPaymentStatistics(const TPaymentStatisticsFilter& Filter) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    TPaymentStatistics stats;
    // The filter text is built inside CatchAll, so a failure while formatting it takes the same
    // route as a failed request.
    auto reply = frame.Send(
        detail::WithQuery("finance/payment/statistics", PaymentStatisticsFilters(Filter)));
    if (!reply) throw EAsaasException("Error API Asaas | empty reply to the statistics request");
    const TJsonReader r = reply->Reader();
    stats.Quantity = r.Integer("quantity");
    stats.Value = r.Double("value");
    stats.NetValue = r.Double("netValue");
    return stats;
  });
}

std::string TQDAsaas::FinancialTransactionFilters(const TFinancialTransactionFilter& Filter) {
  TQuery q;
  q.AddDate("startDate", Filter.StartDate);
  q.AddDate("finishDate", Filter.FinishDate);
  // Unset leaves the parameter out, so the order is then the service's own choice.
  if (Filter.Order != TSortOrder::Unset)
    q.Add("order", Filter.Order == TSortOrder::Asc ? "asc" : "desc");
  return q.Take();
}

TPage<TFinancialTransaction> TQDAsaas::GetPageFinancialTransactions(const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    auto reply = frame.Send(detail::WithQuery("financialTransactions", Filters));
    return reply ? detail::ReadPage(reply->Reader(), ReadFinancialTransaction)
                 : TPage<TFinancialTransaction>();
  });
}

std::vector<TFinancialTransaction> TQDAsaas::GetListFinancialTransactions(
    const TFinancialTransactionFilter& Filter,
    const std::function<bool(const std::vector<TFinancialTransaction>&, int)>& onPage) {
  // Built once, so the pages share the same filters and only the offset changes between them. No
  // frame is opened here: GetPageFinancialTransactions opens its own for each page.
  const std::string filters = FinancialTransactionFilters(Filter);
  return FetchAllPages<TFinancialTransaction>(
      [&](int offset) { return GetPageFinancialTransactions(PageFilters(filters, offset)); },
      onPage);
}

}  // namespace QD
