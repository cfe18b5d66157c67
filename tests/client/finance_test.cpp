// Balance, charge statistics and the statement on the wire.
#include <string>
#include <vector>

#include "QDDateTime.h"
#include "WireFixture.h"

namespace QD {
namespace {

// Drives the client through its balance, statistics and statement calls and checks both the
// request that leaves and the values read back. The usual path is to queue a canned reply, make
// the call on Asaas, then compare the target the server recorded, still percent-encoded, with the
// exact text expected. A reply has to be in place before the call that consumes it. The paged list
// test installs a handler instead, because its answer depends on the offset requested.
TEST_F(WireTest, BalanceIsReadAndAMissingFigureIsAnError) {
  Reply(R"({"balance": 1873.42})");
  EXPECT_DOUBLE_EQ(Asaas.GetBalance(), 1873.42);
  const auto request = OnlyRequest();
  EXPECT_EQ(request.Method, "GET");
  EXPECT_EQ(request.Target, "/v3/finance/balance");
  EXPECT_TRUE(request.Body.empty());

  // A reply without the figure must raise an error, since a returned 0 could not be told from an
  // account that really is empty.
  Reply(R"({"object":"balance"})");
  EXPECT_TRUE(Mentions(ErrorOf([&] { Asaas.GetBalance(); }), "balance"));
  Reply(R"({"errors":[{"code":"invalid_action","description":"Sem acesso"}]})", 403);
  EXPECT_TRUE(Mentions(ErrorOf([&] { Asaas.GetBalance(); }), "Sem acesso"));
}

TEST_F(WireTest, StatisticsSendEachFilterAndReadTheTotals) {
  const TDate first = EncodeDate(2025, 3, 1), last = EncodeDate(2025, 3, 31);
  // The rows pin the order of the parameters as well as their encoding: %5B and %5D are the
  // brackets of "[ge]" and "[le]", and a reference of "a&b=c d" has to arrive as one value. A
  // filter left unset sends nothing, whereas Anticipated set to false is sent, so unset and false
  // must stay distinct.
  struct Case {
    const char* name;
    TPaymentStatisticsFilter filter;
    const char* query;  // after "statistics", as the server received it
  } cases[] = {
      {"none", {}, ""},
      {"status", {.Status = TStatusPayment::PENDING}, "?status=PENDING"},
      {"type and status",
       {.BillingType = TBillingType::BOLETO, .Status = TStatusPayment::PENDING},
       "?billingType=BOLETO&status=PENDING"},
      {"type outside the members",
       {.BillingType = TEnumValue<TBillingType>::FromIdentifier("DEBIT_CARD")},
       "?billingType=DEBIT_CARD"},
      {"customer and reference encoded",
       {.Customer = "cus_1", .ExternalReference = "a&b=c d"},
       "?customer=cus_1&externalReference=a%26b%3Dc%20d"},
      {"anticipated false is sent", {.Anticipated = false}, "?anticipated=false"},
      {"date ranges",
       {.DateCreatedFrom = first,
        .DateCreatedTo = last,
        .DueDateFrom = first,
        .DueDateTo = last,
        .EstimatedCreditDateFrom = first,
        .EstimatedCreditDateTo = last},
       "?dateCreated%5Bge%5D=2025-03-01&dateCreated%5Ble%5D=2025-03-31"
       "&dueDate%5Bge%5D=2025-03-01&dueDate%5Ble%5D=2025-03-31"
       "&estimatedCreditDate%5Bge%5D=2025-03-01&estimatedCreditDate%5Ble%5D=2025-03-31"},
      {"open upper end", {.DueDateFrom = first}, "?dueDate%5Bge%5D=2025-03-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply(R"({"quantity": 23, "value": 9270.40, "netValue": 9121.54})");
    const TPaymentStatistics stats = Asaas.GetPaymentStatistics(c.filter);
    EXPECT_EQ(stats.Quantity, 23);
    EXPECT_DOUBLE_EQ(stats.Value, 9270.40);
    EXPECT_DOUBLE_EQ(stats.NetValue, 9121.54);
    // Requests pile up on the server over the rows, so the last one belongs to the current row.
    EXPECT_EQ(Server.Requests().back().Target,
              std::string("/v3/finance/payment/statistics") + c.query);
  }
}

// Entries run newest first: 248.01 less the fee of 1.99 gives the 246.02 of the first. The second
// entry has a type the enumeration lacks and a different mark in each filled reference, so a field
// read from the wrong key shows up.
constexpr const char* kStatementPage = R"({
  "object": "list", "hasMore": true, "totalCount": 3, "limit": 2, "offset": 0,
  "data": [
    { "object": "financialTransaction", "id": "ftn_000021004417", "value": -1.99, "balance": 246.02,
      "type": "PAYMENT_FEE", "date": "2025-03-14", "description": "Taxa de recebimento via Pix",
      "paymentId": "pay_4821736590124456", "splitId": null, "transferId": null, "anticipationId": null,
      "billId": null, "invoiceId": null, "paymentDunningId": null, "creditBureauReportId": null },
    { "object": "financialTransaction", "id": "ftn_000021004416", "value": 150, "balance": 248.01,
      "type": "RECEIVABLE_ANTICIPATION_GROSS_CREDIT", "date": "2025-03-14", "description": "Antecipação",
      "paymentId": null, "splitId": "s1", "transferId": "t1", "anticipationId": "a1",
      "billId": "b1", "invoiceId": "i1", "paymentDunningId": "d1", "creditBureauReportId": "c1" }
  ]})";

TEST_F(WireTest, StatementPageReadsEveryFieldAndKeepsUnknownTypes) {
  Reply(kStatementPage);
  // PageFilters takes the offset before the limit, here 0 and 2, but writes the limit first in the
  // query.
  const TPage<TFinancialTransaction> page =
      Asaas.GetPageFinancialTransactions(TQDAsaas::PageFilters(
          TQDAsaas::FinancialTransactionFilters({.StartDate = EncodeDate(2025, 3, 1),
                                                 .FinishDate = EncodeDate(2025, 3, 31),
                                                 .Order = TSortOrder::Desc}),
          0, 2));
  EXPECT_EQ(OnlyRequest().Target,
            "/v3/financialTransactions?startDate=2025-03-01&finishDate=2025-03-31&order=desc"
            "&limit=2&offset=0");
  EXPECT_TRUE(page.HasMore);
  EXPECT_EQ(page.TotalCount, 3);
  ASSERT_EQ(page.Records.size(), 2u);

  const TFinancialTransaction& fee = page.Records[0];
  EXPECT_EQ(fee.Object_, "financialTransaction");
  EXPECT_EQ(fee.Id, "ftn_000021004417");
  EXPECT_DOUBLE_EQ(fee.Value, -1.99);
  EXPECT_DOUBLE_EQ(fee.Balance, 246.02);
  EXPECT_EQ(fee.Type, TFinancialTransactionType::PAYMENT_FEE);
  EXPECT_EQ(fee.Date, EncodeDate(2025, 3, 14));
  EXPECT_EQ(fee.Description, "Taxa de recebimento via Pix");
  EXPECT_EQ(fee.PaymentId, "pay_4821736590124456");
  // A null reference in the reply is read as empty text.
  EXPECT_EQ(fee.TransferId, "");

  const TFinancialTransaction& other = page.Records[1];
  // A type outside the enumeration does not fail the page; its text stays available through
  // Identifier().
  EXPECT_FALSE(other.Type.Known());
  EXPECT_EQ(other.Type.Identifier(), "RECEIVABLE_ANTICIPATION_GROSS_CREDIT");
  const std::vector<std::string> refs = {
      other.PaymentId, other.SplitId,   other.TransferId,       other.AnticipationId,
      other.BillId,    other.InvoiceId, other.PaymentDunningId, other.CreditBureauReportId};
  EXPECT_EQ(refs, (std::vector<std::string>{"", "s1", "t1", "a1", "b1", "i1", "d1", "c1"}));

  // Without filters the address carries no query at all.
  Reply(R"({"data":[]})");
  // This reply has neither hasMore nor totalCount, and the page must still be readable.
  EXPECT_TRUE(Asaas.GetPageFinancialTransactions("").Records.empty());
  EXPECT_EQ(Server.Requests().back().Target, "/v3/financialTransactions");
}

TEST_F(WireTest, StatementListFollowsEveryPage) {
  // Five entries served two at a time, by the offset asked for.
  Server.SetHandler([](const ::QD::Test::TRecordedRequest& request) {
    const auto at = request.Target.find("offset=");
    // The 7 skips the length of "offset=", and stoi stops at the first character that is not a
    // digit. A request without an offset yields -1, which gives no entries and no further page, so
    // the listing ends instead of looping.
    const int offset = at == std::string::npos ? -1 : std::stoi(request.Target.substr(at + 7));
    std::string data;
    for (int i = offset; i >= 0 && i < 5 && i < offset + 2; ++i) {
      if (!data.empty()) data += ',';
      data += R"({"id":"ftn_)" + std::to_string(i) + R"(","value":1,"balance":)" +
              std::to_string(i + 1) + "}";
    }
    // Offsets 0 and 2 report more, as 2 and 4 are below 5. Offset 4 gives 6, so the third page is
    // the last and holds one entry.
    const bool more = offset >= 0 && offset + 2 < 5;
    return ::QD::Test::TCannedReply{.Headers = {{"Content-Type", "application/json"}},
                                    .Body = std::string(R"({"totalCount":5,"hasMore":)") +
                                            (more ? "true" : "false") + R"(,"data":[)" + data +
                                            "]}"};
  });
  const auto all = Asaas.GetListFinancialTransactions(
      {.StartDate = EncodeDate(2025, 1, 1), .Order = TSortOrder::Asc});
  ASSERT_EQ(all.size(), 5u);
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].Id, "ftn_" + std::to_string(i));
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Target,
            "/v3/financialTransactions?startDate=2025-01-01&order=asc&limit=100&offset=0");
  // The client asks for 100 but gets two at a time, so the next offset has to grow by the entries
  // received: 0, 2, 4. Stepping by the limit would jump to 100 and lose three entries.
  EXPECT_EQ(requests[2].Target,
            "/v3/financialTransactions?startDate=2025-01-01&order=asc&limit=100&offset=4");
}

}  // namespace
}  // namespace QD
