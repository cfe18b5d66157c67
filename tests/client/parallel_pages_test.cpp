// The pages of a list fetched over several connections at once: the same
// records in the same order as page by page, a refusal for too many requests
// sat out, one cancel ending the whole batch.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "WireFixture.h"

namespace QD {
namespace {

using ::QD::Test::TCannedReply;
using ::QD::Test::TRecordedRequest;

constexpr int kTotal = 1234;

// The query value of `name` in a request target ("" when absent).
std::string QueryValue(const std::string& target, const std::string& name) {
  const std::size_t q = target.find('?');
  if (q == std::string::npos) return {};
  std::string rest = target.substr(q + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string part = rest.substr(0, amp);
    if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
    if (amp == std::string::npos) break;
    rest = rest.substr(amp + 1);
  }
  return {};
}

int OffsetOf(const TRecordedRequest& r) { return std::stoi(QueryValue(r.Target, "offset")); }

// The page of a list of kTotal charges pay_0 .. pay_1233 from the request's offset.
// `announced` is the totalCount the reply gives.
TCannedReply ListPage(const TRecordedRequest& request, int remaining = 25000,
                      int announced = kTotal) {
  const int offset = OffsetOf(request);
  const int end = std::min(offset + 100, kTotal);
  std::string data;
  for (int i = offset; i < end; ++i)
    data += (data.empty() ? "" : ",") + std::string(R"({"object":"payment","id":"pay_)") +
            std::to_string(i) + R"("})";
  return {.Headers = {{"Content-Type", "application/json"},
                      {"RateLimit-Limit", "25000"},
                      {"RateLimit-Remaining", std::to_string(remaining)},
                      {"RateLimit-Reset", "40000"}},
          .Body = R"({"object":"list","hasMore":)" + std::string(end < kTotal ? "true" : "false") +
                  R"(,"totalCount":)" + std::to_string(announced) + R"(,"limit":100,"offset":)" +
                  std::to_string(offset) + R"(,"data":[)" + data + "]}"};
}

class ParallelPages : public WireTest {
 protected:
  std::vector<TPayment> Parallel() {
    return Asaas.FetchAllPagesParallel<TPayment>(
        [&](int offset) { return Asaas.GetPagePayments(TQDAsaas::PageFilters("", offset)); },
        nullptr);
  }

  static std::vector<std::string> Ids(const std::vector<TPayment>& payments) {
    std::vector<std::string> ids;
    for (const TPayment& p : payments) ids.push_back(p.Id);
    return ids;
  }

  static std::vector<std::string> ExpectedIds() {
    std::vector<std::string> ids;
    for (int i = 0; i < kTotal; ++i) ids.push_back("pay_" + std::to_string(i));
    return ids;
  }
};

TEST_F(ParallelPages, GivesTheSameRecordsInTheSameOrderAsPageByPage) {
  Server.SetHandler([](const TRecordedRequest& r) { return ListPage(r); });
  const std::vector<TPayment> sequential = TQDAsaas::FetchAllPages<TPayment>(
      [&](int offset) { return Asaas.GetPagePayments(TQDAsaas::PageFilters("", offset)); },
      nullptr);
  const int connectionsBefore = Server.ConnectionCount();

  std::vector<std::size_t> progress;
  const std::vector<TPayment> parallel = Asaas.FetchAllPagesParallel<TPayment>(
      [&](int offset) { return Asaas.GetPagePayments(TQDAsaas::PageFilters("", offset)); },
      [&](const std::vector<TPayment>& soFar, int total) {
        EXPECT_EQ(total, kTotal);
        progress.push_back(soFar.size());
        return true;
      });

  EXPECT_EQ(Ids(sequential), ExpectedIds());
  EXPECT_EQ(Ids(parallel), Ids(sequential));
  // Reported once a page, in the list's order.
  std::vector<std::size_t> expectedProgress;
  for (int n = 100; n < kTotal + 100; n += 100) expectedProgress.push_back(std::min(n, kTotal));
  EXPECT_EQ(progress, expectedProgress);
  // Every page asked once, and not all over one connection.
  std::map<int, int> asked;
  const auto requests = Server.Requests();
  for (std::size_t i = sequential.size() / 100 + 1; i < requests.size(); ++i)
    ++asked[OffsetOf(requests[i])];
  EXPECT_EQ(asked.size(), 13u);
  for (const auto& [offset, times] : asked) EXPECT_EQ(times, 1) << offset;
  EXPECT_GT(Server.ConnectionCount() - connectionsBefore, 1);
}

// A list longer than its first page announced (records added meanwhile), or with no total
// at all, is followed page by page after the announced pages.
TEST_F(ParallelPages, RecordsBeyondTheAnnouncedTotalAreFollowedToTheEnd) {
  for (const int announced : {1000, 0, 150}) {
    SCOPED_TRACE(announced);
    Server.SetHandler(
        [announced](const TRecordedRequest& r) { return ListPage(r, 25000, announced); });
    EXPECT_EQ(Ids(Parallel()), ExpectedIds());
  }
}

// The transport sits out one 429 of each GET it sends; the batch asks again once more, so
// a page refused four times running is the batch's failure, never a silent gap.
TEST_F(ParallelPages, ATooManyRequestsRefusalIsAskedAgainAndNothingIsLost) {
  struct Case {
    int refusals;
    bool completes;
  } cases[] = {{1, true}, {3, true}, {4, false}};
  std::mutex lock;
  int refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusals);
    refused = 0;
    Server.SetHandler([&](const TRecordedRequest& r) {
      if (OffsetOf(r) == 500) {
        const std::lock_guard guard(lock);
        if (refused < c.refusals) {
          ++refused;
          return TCannedReply{
              .Status = 429,
              .Headers = {{"Content-Type", "application/json"}, {"Retry-After", "0"}},
              .Body = R"({"errors":[{"code":"rate_limit_exceeded","description":"Limite"}]})"};
        }
      }
      return ListPage(r);
    });
    if (c.completes) {
      EXPECT_EQ(Ids(Parallel()), ExpectedIds());
    } else {
      try {
        Parallel();
        ADD_FAILURE() << "raised nothing";
      } catch (const EAsaasException& e) {
        EXPECT_EQ(e.HttpStatus(), 429);
        EXPECT_TRUE(Mentions(e.what(), "HTTP 429")) << e.what();
      }
    }
  }
}

// With little of the window's budget left the batch asks one page at a time.
TEST_F(ParallelPages, ALowBudgetSendsOneRequestAtATime) {
  std::atomic<int> inFlight{0}, peak{0};
  Server.SetHandler([&](const TRecordedRequest& r) {
    const int now = ++inFlight;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    // Long enough for concurrent requests to overlap here.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --inFlight;
    return ListPage(r, 3);
  });
  EXPECT_EQ(Ids(Parallel()), ExpectedIds());
  EXPECT_EQ(peak.load(), 1);
}

// Cancel() and the stop of the operation's token each end every request of the batch, those
// held by the server included; the next batch on the same client works.
TEST_F(ParallelPages, OneCancelEndsTheWholeBatchAndTheNextOneWorks) {
  std::atomic<int> held{0};
  for (const bool byToken : {false, true}) {
    SCOPED_TRACE(byToken ? "token" : "Cancel()");
    held = 0;
    Server.SetHandler([&](const TRecordedRequest& r) {
      if (OffsetOf(r) < 300) return ListPage(r);
      ++held;
      return TCannedReply{.Behaviour = ::QD::Test::TBehaviour::NeverAnswer};
    });
    std::stop_source stop;
    Asaas.SetStopToken(stop.get_token());
    std::jthread canceller([&] {
      // Until several requests hang at the server (generous bound, no timing asserted).
      for (int i = 0; i < 3000 && held < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (byToken)
        stop.request_stop();
      else
        Asaas.Cancel();
    });
    std::size_t delivered = 0;
    try {
      Asaas.FetchAllPagesParallel<TPayment>(
          [&](int offset) { return Asaas.GetPagePayments(TQDAsaas::PageFilters("", offset)); },
          [&](const std::vector<TPayment>& soFar, int) {
            delivered = soFar.size();
            return true;
          });
      ADD_FAILURE() << "raised nothing";
    } catch (const EAsaasException& e) {
      EXPECT_EQ(e.Failure(), TAsaasFailure::Cancelled);
      EXPECT_STREQ(e.what(), "Operação cancelada");
    }
    canceller.join();
    EXPECT_GE(held.load(), 4);
    EXPECT_LE(delivered, 300u);  // nothing from the held page on

    Asaas.SetStopToken({});
    Server.SetHandler([](const TRecordedRequest& r) { return ListPage(r); });
    EXPECT_EQ(Ids(Parallel()), ExpectedIds());
    // A single call after the batch is not hit by a cancel left over from it.
    EXPECT_EQ(Asaas.GetPagePayments("limit=100&offset=0").Records.size(), 100u);
  }
}

TEST(PageConnections, StayWithinTheServiceLimit) {
  TQDAsaas asaas;
  EXPECT_EQ(asaas.PageConnections(), TQDAsaas::kDefaultPageConnections);
  for (const auto& [given, kept] : {std::pair{0, 1}, {1, 1}, {16, 16}, {50, 50}, {51, 50}}) {
    asaas.SetPageConnections(given);
    EXPECT_EQ(asaas.PageConnections(), kept) << given;
  }
}

}  // namespace
}  // namespace QD
