// The last reply's status and header fields, and the one retry of a GET the
// service turned away for a few seconds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TransportFixture.h"

namespace QD::Test {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

using ReplyInfoTest = CloudTest;

// Checks what the client remembers of its last reply, and the single repeat of a GET answered with
// 429 or 503. The expected outcomes follow RetryWait, which reads Retry-After, then
// RateLimit-Reset, and accepts a wait of at most five seconds. Whether a request was repeated
// shows in the text returned, the number of requests recorded and the time taken. Replies are set
// up before the call, because the repeat happens inside it.
TEST_F(ReplyInfoTest, LastStatusAndHeadersDescribeTheLastReply) {
  EXPECT_EQ(cloud.LastStatus(), 0);
  // The blanks around 7 are trimmed off, and X-Twice differs from x-twice in case only, so the
  // lookup has two matches and returns the first.
  server.Enqueue({.Status = 201,
                  .Headers = {{"RateLimit-Remaining", " 7 "}, {"X-Twice", "a"}, {"x-twice", "b"}},
                  .Body = "{}"});
  server.Enqueue({.Status = 404, .Body = "gone"});
  server.Enqueue({.Status = 200, .Body = "{}", .Behaviour = TBehaviour::CloseMidHead});

  EXPECT_EQ(cloud.Post(server.Url("/"), "{}", {}), "{}");
  EXPECT_EQ(cloud.LastStatus(), 201);
  EXPECT_EQ(cloud.LastHeader("ratelimit-remaining"), "7");
  EXPECT_EQ(cloud.LastHeader("X-TWICE"), "a");
  EXPECT_EQ(cloud.LastHeader("RateLimit-Reset"), "");

  EXPECT_EQ(cloud.Delete(server.Url("/"), nullptr, {}), "gone");
  EXPECT_EQ(cloud.LastStatus(), 404);
  // The 404 was scripted without this header. AddReplyHeader reuses old storage, and
  // ReplyHeaderCount is what keeps the 7 of the first reply out of reach.
  EXPECT_EQ(cloud.LastHeader("RateLimit-Remaining"), "");

  // Nothing of an earlier reply survives a request whose head never came.
  EXPECT_THROW(cloud.Get(server.Url("/"), nullptr, {}), EQDCloudException);
  EXPECT_EQ(cloud.LastStatus(), 0);
  EXPECT_EQ(cloud.LastHeader("Content-Length"), "");
}

struct RetryCase {
  const char* name;
  TVerb verb;
  int status;
  THeaderFields headers;
  bool retried;
};

std::ostream& operator<<(std::ostream& os, const RetryCase& c) { return os << c.name; }

// With Retry-After 1 beside RateLimit-Reset 600, a repeat proves which field is read first, as 600
// is over the limit.
const RetryCase kRetryCases[] = {
    {"Get429RetryAfter1", TVerb::Get, 429, {{"Retry-After", "1"}}, true},
    {"Get503RateLimitReset1", TVerb::Get, 503, {{"RateLimit-Reset", "1"}}, true},
    {"Get429RetryAfter0", TVerb::Get, 429, {{"Retry-After", "0"}}, true},
    {"RetryAfterBeforeReset",
     TVerb::Get,
     429,
     {{"RateLimit-Reset", "600"}, {"Retry-After", "1"}},
     true},
    {"Get429TooLongToWait", TVerb::Get, 429, {{"Retry-After", "30"}}, false},
    {"Get429HttpDate", TVerb::Get, 429, {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}, false},
    {"Get429NoWaitGiven", TVerb::Get, 429, {}, false},
    // Waits a GET 429 or 503 would take: only the status or the verb says no.
    {"Get500", TVerb::Get, 500, {{"Retry-After", "5"}}, false},
    {"Post429", TVerb::Post, 429, {{"Retry-After", "5"}}, false},
    {"Put503", TVerb::Put, 503, {{"RateLimit-Reset", "5"}}, false},
    {"Delete429", TVerb::Delete, 429, {{"Retry-After", "5"}}, false},
};

class RetryTest : public CloudTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, OnlyAGetTurnedAwayForAFewSecondsIsSentAgain) {
  const RetryCase& c = GetParam();
  server.Enqueue({.Status = c.status, .Headers = c.headers, .Body = "busy"});
  server.Enqueue({.Status = 200, .Body = "done"});

  const auto start = TClock::now();
  const std::string text = Send(cloud, c.verb, server.Url("/v3/customers"), {}, "{}");
  const auto elapsed = TClock::now() - start;

  auto requests = server.Requests();
  if (c.retried) {
    EXPECT_EQ(text, "done");
    EXPECT_EQ(cloud.LastStatus(), 200);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Target, requests[0].Target);
    // Limited to cases whose single header says 1; the size check also keeps headers[0] from being
    // read on an empty list.
    if (c.headers.size() == 1 && c.headers[0].second == "1") EXPECT_GE(elapsed, 1s);
  } else {
    EXPECT_EQ(text, "busy");
    EXPECT_EQ(cloud.LastStatus(), c.status);
    EXPECT_EQ(requests.size(), 1u);
    // Some refused cases name exactly 5 s, so a call that waited first could not finish sooner
    // than this.
    EXPECT_LT(elapsed, 5s) << "no wait for a reply that is not sent again";
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, RetryTest, testing::ValuesIn(kRetryCases),
                         [](const auto& info) { return std::string(info.param.name); });

using RetryLimitTest = CloudTest;

TEST_F(RetryLimitTest, SecondRefusalIsTheAnswer) {
  server.SetHandler([](const TRecordedRequest&) {
    return TCannedReply{.Status = 429, .Headers = {{"Retry-After", "0"}}, .Body = "still busy"};
  });
  EXPECT_EQ(cloud.Get(server.Url("/"), nullptr, {}), "still busy");
  EXPECT_EQ(cloud.LastStatus(), 429);
  EXPECT_EQ(server.Requests().size(), 2u);
}

// The deadline bounds the call, the wait before a retry included.
TEST_F(RetryLimitTest, NoRetryWhoseWaitWouldOutlastTheDeadline) {
  // Three seconds is within the five-second limit, so it is the 2000 ms deadline that refuses the
  // repeat. The call returns the 503 at once instead of sleeping until the deadline.
  server.Enqueue({.Status = 503, .Headers = {{"Retry-After", "3"}}, .Body = "later"});
  cloud.SetTotalTimeout(2000);
  const auto start = TClock::now();
  EXPECT_EQ(cloud.Get(server.Url("/"), nullptr, {}), "later");
  EXPECT_LT(TClock::now() - start, 2s);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(RetryLimitTest, CancelEndsTheWaitBeforeTheRetry) {
  server.Enqueue({.Status = 429, .Headers = {{"Retry-After", "5"}}, .Body = "busy"});
  server.Enqueue({.Body = "next"});
  // The first recorded request shows that the call is under way; 300 ms more gives the reply time
  // to arrive and the five-second wait time to begin, so that Cancel() meets WaitCancellable
  // rather than the transfer.
  std::thread canceller([&] {
    while (server.Requests().empty()) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    cloud.Cancel();
  });
  const auto start = TClock::now();
  try {
    cloud.Get(server.Url("/"), nullptr, {});
    // Not a fatal failure, so control still reaches join(); destroying a joinable std::thread
    // would end the program.
    ADD_FAILURE() << "the cancelled wait must fail the call";
  } catch (const EQDCloudException& e) {
    EXPECT_EQ(e.Failure(), TQDCloudFailure::Cancelled);
    EXPECT_STREQ(e.what(), "Operação cancelada");
  }
  canceller.join();
  EXPECT_LT(TClock::now() - start, 4s);
  EXPECT_EQ(server.Requests().size(), 1u);
  // ThrowCancelled lowers the flag, so the same client works again, and "next" is still queued
  // because no repeat was sent.
  EXPECT_EQ(cloud.Get(server.Url("/"), nullptr, {}), "next");
}

}  // namespace
}  // namespace QD::Test
