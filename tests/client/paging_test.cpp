// Pages of a list: the envelope's counters, the filters of a page, and the
// all-pages helper against a service that misbehaves.
#include <string>
#include <vector>

#include "WireFixture.h"

namespace QD {
namespace {

TEST(PageFilters, ReplaceLimitAndOffsetWhereTheyStand) {
  struct Case {
    const char* filters;
    int offset;
    int limit;
    const char* expected;
  } cases[] = {
      {"", 0, 100, "limit=100&offset=0"},
      {"name=Ana", 200, 100, "name=Ana&limit=100&offset=200"},
      {"name=Ana&limit=100&offset=0", 100, 100, "name=Ana&limit=100&offset=100"},
      {"billingType=PIX&limit=100&offset=0&customer=cus_1", 300, 100,
       "billingType=PIX&limit=100&offset=300&customer=cus_1"},
      {"offset=5&limit=10", 15, 10, "offset=15&limit=10"},
      {"limit=100&limit=7&offset=0", 0, 500, "limit=100&offset=0"},  // never above 100
      {"limit=100&offset=0", -3, 0, "limit=1&offset=0"},
      {"name=Ana&&x", 0, 100, "name=Ana&x&limit=100&offset=0"},
      {"limitless=1", 0, 100, "limitless=1&limit=100&offset=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filters);
    EXPECT_EQ(TQDAsaas::PageFilters(c.filters, c.offset, c.limit), c.expected);
  }
}

TEST_F(WireTest, PageCountersFollowTheReadingRules) {
  Reply(R"({"object":"list","hasMore":true,"totalCount":"347","limit":100,"offset":0,)"
        R"("data":[{"id":"cus_1"},{"id":"cus_2"}]})");
  const TPage<TCustomer> page = Asaas.GetPageCustomers("limit=100&offset=0");
  ASSERT_EQ(page.Records.size(), 2u);
  EXPECT_EQ(page.Records[1].Id, "cus_2");
  EXPECT_TRUE(page.HasMore);
  EXPECT_EQ(page.TotalCount, 347);
  EXPECT_EQ(page.Limit, 100);
  EXPECT_EQ(page.Offset, 0);
  EXPECT_EQ(OnlyRequest().Target, "/v3/customers/?limit=100&offset=0");

  Reply(R"({"hasMore":null,"totalCount":null,"data":[{"id":"pay_1"}]})");
  const TPage<TPayment> payments = Asaas.GetPagePayments("offset=0");
  EXPECT_EQ(payments.Records.size(), 1u);
  EXPECT_FALSE(payments.HasMore);
  EXPECT_EQ(payments.TotalCount, 0);
  EXPECT_EQ(payments.Limit, 0);

  Reply(R"({"hasMore":false,"totalCount":1,"data":[{"id":"sub_1","nextDueDate":"2026-01-05"}]})");
  EXPECT_EQ(Asaas.GetPageSubscriptions("").Records.at(0).Id, "sub_1");
  Reply(R"({"hasMore":false,"totalCount":1,"data":[{"id":"pay_9"}]})");
  EXPECT_EQ(Asaas.GetPageSubscriptionsPayment("sub_1", "limit=100&offset=0").Records.at(0).Id,
            "pay_9");
  const auto requests = Server.Requests();
  EXPECT_EQ(requests.at(2).Target, "/v3/subscriptions/?");
  EXPECT_EQ(requests.at(3).Target, "/v3/subscriptions/sub_1/payments?limit=100&offset=0");
}

// A service that keeps announcing more with empty pages ends with an error.
TEST_F(WireTest, FetchAllPagesRefusesToLoopOnEmptyPages) {
  Server.SetHandler([](const ::QD::Test::TRecordedRequest&) {
    return ::QD::Test::TCannedReply{.Headers = {{"Content-Type", "application/json"}},
                                    .Body = R"({"hasMore":true,"totalCount":5,"data":[]})"};
  });
  int calls = 0;
  const std::string message = ErrorOf([&] {
    TQDAsaas::FetchAllPages<TCustomer>(
        [&](int offset) {
          ++calls;
          return Asaas.GetPageCustomers(TQDAsaas::PageFilters("", offset));
        },
        [](const std::vector<TCustomer>&, int) { return true; });
  });
  EXPECT_EQ(message,
            "Error API Asaas | the service announced more records but sent none (offset 0)");
  EXPECT_EQ(calls, 1);
}

// A cancel that arrives between two pages ends the whole list: the next page
// is never sent, though onPage asked to go on, and the instance serves the
// next operation.
TEST_F(WireTest, AStopBetweenPagesEndsFetchAllPagesAndTheNextOperationWorks) {
  Server.SetHandler([](const ::QD::Test::TRecordedRequest& request) {
    const bool list = request.Target.find('?') != std::string::npos;
    return ::QD::Test::TCannedReply{
        .Headers = {{"Content-Type", "application/json"}},
        .Body = list ? R"({"hasMore":true,"totalCount":300,"data":[{"id":"cus_p"}]})"
                     : R"({"id":"cus_1"})"};
  });
  std::stop_source operation;
  Asaas.SetStopToken(operation.get_token());
  int pages = 0;
  try {
    TQDAsaas::FetchAllPages<TCustomer>(
        [&](int offset) {
          ++pages;
          return Asaas.GetPageCustomers(TQDAsaas::PageFilters("", offset));
        },
        [&](const std::vector<TCustomer>& soFar, int) {
          if (soFar.size() == 2) operation.request_stop();
          return true;
        });
    ADD_FAILURE() << "the stopped list raised nothing";
  } catch (const EAsaasException& e) {
    EXPECT_EQ(e.Failure(), TAsaasFailure::Cancelled);
    EXPECT_STREQ(e.what(), "Operação cancelada");
  }
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(Server.Requests().size(), 2u);

  // A write stopped before sending did not reach the service: no warning.
  TCustomer customer;
  customer.Name = "Maria";
  EXPECT_EQ(ErrorOf([&] { Asaas.CreateCustomer(customer); }), "Operação cancelada");
  EXPECT_EQ(Server.Requests().size(), 2u);

  Asaas.SetStopToken({});
  EXPECT_EQ(Asaas.GetCustomer("cus_1").Id, "cus_1");
}

// Cancel() with no request in flight is kept for the next request, which
// ends before sending; the one after it is served.
TEST_F(WireTest, ACancelBeforeTheRequestStartsEndsIt) {
  Reply(R"({"id":"cus_1"})");
  Asaas.Cancel();
  try {
    Asaas.GetCustomer("cus_1");
    ADD_FAILURE() << "the cancelled read raised nothing";
  } catch (const EAsaasException& e) {
    EXPECT_EQ(e.Failure(), TAsaasFailure::Cancelled);
  }
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_EQ(Asaas.GetCustomer("cus_1").Id, "cus_1");
}

}  // namespace
}  // namespace QD
