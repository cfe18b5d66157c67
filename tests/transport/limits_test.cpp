// Replies that are broken, too slow or too big fail with their kind of
// failure, and the instance then serves the next request; Cancel() ends a
// request from another thread.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <stop_token>
#include <thread>

#include "TransportFixture.h"

namespace QD::Test {
namespace {

using namespace std::chrono_literals;
using testing::EndsWith;
using testing::HasSubstr;
using TClock = std::chrono::steady_clock;

// The exception a call raises; fails the test when it raises nothing.
std::optional<EQDCloudException> FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EQDCloudException& e) {
    return e;
  }
  ADD_FAILURE() << "no EQDCloudException";
  return std::nullopt;
}

double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// A loopback port of our own: with a listener that never accepts (the
// kernel still completes TCP handshakes), or merely reserved while it lives.
class TLoopbackPort {
 public:
  explicit TLoopbackPort(bool listening) {
    FFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (listening && listen(FFd, 4) != 0) ||
        getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("cannot set up a loopback port");
    FPort = ntohs(addr.sin_port);
  }
  ~TLoopbackPort() { close(FFd); }
  TLoopbackPort(const TLoopbackPort&) = delete;
  TLoopbackPort& operator=(const TLoopbackPort&) = delete;
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(FPort) + "/"; }

 private:
  int FFd = -1;
  int FPort = 0;
};

struct FaultCase {
  const char* name;
  std::function<TCannedReply()> reply;
  std::function<void(TQDCloud&)> limits;
  TQDCloudFailure failure;
  const char* message;
};

std::ostream& operator<<(std::ostream& os, const FaultCase& c) { return os << c.name; }

constexpr std::size_t kMiB = std::size_t{1} << 20;

const FaultCase kFaultCases[] = {
    {"CutMidHead", [] { return TCannedReply{.Body = "{}", .Behaviour = TBehaviour::CloseMidHead}; },
     [](TQDCloud&) {}, TQDCloudFailure::Broken, "closed before the reply's head was complete"},
    {"CutMidBody",
     [] {
       return TCannedReply{.Body = std::string(4000, 'b'), .Behaviour = TBehaviour::CloseMidBody};
     },
     [](TQDCloud&) {}, TQDCloudFailure::Broken, "transfer closed"},
    {"Stalled", [] { return TCannedReply{.Behaviour = TBehaviour::NeverAnswer}; },
     [](TQDCloud& c) { c.SetIdleTimeout(500); }, TQDCloudFailure::Timeout,
     "nothing received for 500 milliseconds"},
    {"TrickledPastTheDeadline",
     [] {
       return TCannedReply{.Body = std::string(100, 't'),
                           .Behaviour = TBehaviour::Trickle,
                           .TrickleChunk = 1,
                           .TrickleInterval = 100ms};
     },
     [](TQDCloud& c) { c.SetTotalTimeout(1500); }, TQDCloudFailure::Deadline,
     "longer than 1500 milliseconds"},
    // The default limit; the server sends only a few bytes of the announced
    // 50 MB, so waiting for them would end as a time-out instead.
    {"AnnouncedTooLarge",
     [] {
       return TCannedReply{.Headers = {{"Content-Length", std::to_string(50 * kMiB)}},
                           .Body = "{\"data\":["};
     },
     [](TQDCloud& c) { c.SetIdleTimeout(3000); }, TQDCloudFailure::TooLarge,
     "larger than the limit of 33554432 bytes"},
    {"UnannouncedTooLarge",
     [] { return TCannedReply{.Body = std::string(3 * kMiB, 'x'), .CloseDelimited = true}; },
     [](TQDCloud& c) { c.SetMaxReplyBytes(kMiB); }, TQDCloudFailure::TooLarge,
     "larger than the limit of 1048576 bytes"},
    // The limit counts what the body becomes, not what travels.
    {"InflatesTooLarge",
     [] {
       return TCannedReply{.Headers = {{"Content-Encoding", "gzip"}},
                           .Body = Compress(std::string(8 * kMiB, '0'), 31)};
     },
     [](TQDCloud& c) { c.SetMaxReplyBytes(kMiB); }, TQDCloudFailure::TooLarge,
     "larger than the limit of 1048576 bytes"},
    {"CorruptGzip",
     [] {
       return TCannedReply{.Headers = {{"Content-Encoding", "gzip"}}, .Body = "not gzip at all"};
     },
     [](TQDCloud&) {}, TQDCloudFailure::Decode, ""},
    {"UnknownCharset",
     [] {
       return TCannedReply{
           .Headers = {{"Content-Type", "text/plain; charset=x-" + std::string(5000, 'q')}},
           .Body = "abc"};
     },
     [](TQDCloud&) {}, TQDCloudFailure::Decode, "Unsupported response charset \"x-qqq"},
};

class FaultTest : public CloudTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, FaultyReplyFailsWithItsKindAndTheNextRequestSucceeds) {
  const FaultCase& c = GetParam();
  server.Enqueue({.Body = "before"});
  server.Enqueue(c.reply());
  server.Enqueue({.Body = "after"});
  c.limits(cloud);

  ASSERT_EQ(cloud.Get(server.Url("/before"), nullptr, {}), "before");
  std::ostringstream sink;
  auto e = FailureOf([&] { cloud.Get(server.Url("/fault"), &sink, {}); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Failure(), c.failure);
  EXPECT_THAT(e->what(), HasSubstr(c.message));
  // Never the body, nor whatever else the server sent at length.
  EXPECT_LE(std::string(e->what()).size(), 300u + std::string("…").size());
  // A reply that did not arrive whole never reaches the caller's stream.
  if (c.failure != TQDCloudFailure::Decode) EXPECT_EQ(sink.str(), "");
  EXPECT_EQ(cloud.Get(server.Url("/after"), nullptr, {}), "after");
}

INSTANTIATE_TEST_SUITE_P(Replies, FaultTest, testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExceptionMessage, LongMessagesAreCutOnACharacterBoundary) {
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "ção";
  EQDCloudException cut(accents, TQDCloudFailure::Decode);
  const std::string what = cut.what();
  EXPECT_THAT(what, EndsWith("…"));
  EXPECT_LE(what.size(), 300u + std::string("…").size());
  EXPECT_EQ(what.substr(0, what.size() - std::string("…").size()),
            accents.substr(0, what.size() - std::string("…").size()));
  EXPECT_EQ(cut.Failure(), TQDCloudFailure::Decode);

  EQDCloudException plain("short message");
  EXPECT_STREQ(plain.what(), "short message");
  EXPECT_EQ(plain.Failure(), TQDCloudFailure::Other);
}

// A byte a second never trips the idle limit; the deadline still ends it.
TEST_F(CloudTest, TricklingServerIsCutAtTheDeadline) {
  server.Enqueue({.Body = std::string(20, 'z'),
                  .Behaviour = TBehaviour::Trickle,
                  .TrickleChunk = 1,
                  .TrickleInterval = 1000ms});
  cloud.SetTotalTimeout(2000);
  const auto start = TClock::now();
  auto e = FailureOf([&] { cloud.Get(server.Url("/"), nullptr, {}); });
  const double elapsed = SecondsSince(start);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Failure(), TQDCloudFailure::Deadline);
  EXPECT_GE(elapsed, 2.0);   // not before the deadline
  EXPECT_LT(elapsed, 20.0);  // long before the last of the twenty bytes
}

// A listener that never accepts: the kernel completes the TCP handshake,
// the TLS one never comes, and the connect limit covers both.
TEST(TransportConnect, TlsHandshakeThatNeverEndsHitsTheConnectLimit) {
  TLoopbackPort silent(true);

  TQDCloud cloud;
  cloud.SetConnectTimeout(700);
  const auto start = TClock::now();
  auto e = FailureOf([&] { cloud.Get(silent.Url(), nullptr, {}); });
  const double elapsed = SecondsSince(start);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Failure(), TQDCloudFailure::Timeout);
  EXPECT_LT(elapsed, 5.0);
}

// A lost network shows as a handshake that never ends: Cancel() reaches it.
TEST(TransportConnect, CancelEndsAHandshakeThatNeverEnds) {
  TLoopbackPort silent(true);

  TQDCloud cloud;
  cloud.SetConnectTimeout(60000);
  std::thread canceller([&] {
    std::this_thread::sleep_for(500ms);
    cloud.Cancel();
  });
  auto e = FailureOf([&] { cloud.Get(silent.Url(), nullptr, {}); });
  canceller.join();
  ASSERT_TRUE(e);
  // Cancelled, not Timeout: the cancel ended it before the connect limit.
  EXPECT_EQ(e->Failure(), TQDCloudFailure::Cancelled);
}

TEST(TransportConnect, ClosedPortIsAConnectFailure) {
  std::string url = TLoopbackPort(false).Url();  // nothing listens there any more
  TQDCloud cloud;
  auto e = FailureOf([&] { cloud.Get(url, nullptr, {}); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Failure(), TQDCloudFailure::Connect);
}

TEST(TransportTls, UntrustedServerIsATlsFailure) {
  TScriptedServer server(TTlsMode::UnknownCa);
  TQDCloud cloud;
  cloud.SetCaFile(server.CaFile());
  auto e = FailureOf([&] { cloud.Get(server.Url("/"), nullptr, {}); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Failure(), TQDCloudFailure::Tls);
}

using CancelTest = CloudTest;

TEST_F(CancelTest, CancelFromAnotherThreadEndsAStalledRequestAndTheNextOneWorks) {
  server.Enqueue({.Behaviour = TBehaviour::NeverAnswer});
  server.Enqueue({.Body = "next"});
  std::promise<TClock::time_point> cancelledAt;
  std::thread canceller([&] {
    // Only once the request is on the wire, so the cancel hits it waiting.
    while (server.Requests().empty()) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(200ms);
    cancelledAt.set_value(TClock::now());
    cloud.Cancel();
  });
  auto e = FailureOf([&] { cloud.Get(server.Url("/stall"), nullptr, {}); });
  const auto ended = TClock::now();
  canceller.join();
  ASSERT_TRUE(e);
  // Cancelled, not Timeout: it ended within the idle limit.
  EXPECT_EQ(e->Failure(), TQDCloudFailure::Cancelled);
  EXPECT_STREQ(e->what(), "Operação cancelada");
  EXPECT_LT(ended - cancelledAt.get_future().get(), std::chrono::milliseconds(kRelaxedTimeoutMs));

  EXPECT_EQ(cloud.Get(server.Url("/next"), nullptr, {}), "next");
}

// A cancel that comes before the request starts is not lost: it ends that
// request before anything is sent, and only that one.
TEST_F(CancelTest, CancelBeforeARequestStartsEndsItAndOnlyIt) {
  server.Enqueue({.Body = "first"});
  server.Enqueue({.Body = "second"});
  for (const TVerb verb : {TVerb::Get, TVerb::Post}) {
    SCOPED_TRACE(VerbName(verb));
    cloud.Cancel();
    auto e = FailureOf([&] { Send(cloud, verb, server.Url("/"), {}, "{}"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Failure(), TQDCloudFailure::Cancelled);
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(cloud.Get(server.Url("/"), nullptr, {}), "first");
  EXPECT_EQ(cloud.Post(server.Url("/"), "{}", {}), "second");
}

// An operation's token stays stopped: every request after the stop ends,
// until the next operation sets its own token.
TEST_F(CancelTest, AStoppedTokenEndsEveryLaterRequestUntilAnotherIsSet) {
  server.Enqueue({.Body = "before"});
  server.Enqueue({.Body = "next operation"});
  std::stop_source operation;
  cloud.SetStopToken(operation.get_token());
  EXPECT_EQ(cloud.Get(server.Url("/1"), nullptr, {}), "before");
  operation.request_stop();
  for (int page = 2; page <= 4; ++page) {
    auto e = FailureOf([&] { cloud.Get(server.Url("/" + std::to_string(page)), nullptr, {}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Failure(), TQDCloudFailure::Cancelled);
  }
  EXPECT_EQ(server.Requests().size(), 1u);
  cloud.SetStopToken(std::stop_source().get_token());
  EXPECT_EQ(cloud.Get(server.Url("/5"), nullptr, {}), "next operation");
}

TEST_F(CancelTest, StoppingTheTokenEndsTheRequestInFlight) {
  server.Enqueue({.Behaviour = TBehaviour::NeverAnswer});
  std::stop_source operation;
  cloud.SetStopToken(operation.get_token());
  std::thread canceller([&] {
    while (server.Requests().empty()) std::this_thread::sleep_for(10ms);
    operation.request_stop();
  });
  auto e = FailureOf([&] { cloud.Get(server.Url("/stall"), nullptr, {}); });
  canceller.join();
  ASSERT_TRUE(e);
  // Cancelled, not Timeout: the stop ended it within the idle limit.
  EXPECT_EQ(e->Failure(), TQDCloudFailure::Cancelled);
}

}  // namespace
}  // namespace QD::Test
