// Every way a request can fail ends as EQDCloudException with a useful message.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "TransportFixture.h"

namespace QD::Test {
namespace {

using testing::HasSubstr;
using testing::Not;

// The message of the EQDCloudException the call raises; fails the test when
// it raises nothing.
std::string FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EQDCloudException& e) {
    return e.what();
  }
  ADD_FAILURE() << "no EQDCloudException";
  return {};
}

using FailureTest = CloudTest;

// The short time-outs below apply to a connection that is already up, so a
// slow TLS handshake on a loaded machine cannot be mistaken for them.
TEST_F(FailureTest, StalledReplyTimesOutAndTheInstanceRecovers) {
  server.Enqueue({.Body = "warm-up"});
  server.Enqueue({.Behaviour = TBehaviour::NeverAnswer});
  server.Enqueue({.Body = "second"});
  ASSERT_EQ(cloud.Get(server.Url("/warm-up"), nullptr, {}), "warm-up");

  cloud.SetTimeout(500);
  std::string message = FailureOf([&] { cloud.Get(server.Url("/stall"), nullptr, {}); });
  EXPECT_THAT(message, HasSubstr("timed out"));
  ASSERT_EQ(server.Requests().size(), 2u);

  cloud.SetTimeout(kRelaxedTimeoutMs);
  EXPECT_EQ(cloud.Get(server.Url("/next"), nullptr, {}), "second");
  EXPECT_EQ(server.ConnectionCount(), 2);
}

TEST_F(FailureTest, SlowReplyThatKeepsComingOutlivesTheTimeout) {
  server.Enqueue({.Body = "warm-up"});
  ASSERT_EQ(cloud.Get(server.Url("/warm-up"), nullptr, {}), "warm-up");

  cloud.SetTimeout(500);
  const std::string body(64, 'z');
  // About 13 chunks 150 ms apart, head included: the reply takes far longer
  // than the time-out, but never pauses that long.
  server.Enqueue({.Body = body,
                  .Behaviour = TBehaviour::Trickle,
                  .TrickleChunk = 8,
                  .TrickleInterval = std::chrono::milliseconds(150)});
  EXPECT_EQ(cloud.Get(server.Url("/slow"), nullptr, {}), body);
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(FailureTest, ReplyCutMidBodyFails) {
  server.Enqueue({.Body = std::string(4000, 'b'), .Behaviour = TBehaviour::CloseMidBody});
  std::string message = FailureOf([&] { cloud.Get(server.Url("/"), nullptr, {}); });
  EXPECT_THAT(message, HasSubstr("transfer closed"));
}

TEST(TransportConnect, ClosedPortFailsWithTheTransportMessage) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int port = ntohs(addr.sin_port);
  close(fd);  // nothing listens there now

  TQDCloud cloud;
  cloud.SetTimeout(2000);
  std::string message =
      FailureOf([&] { cloud.Get("https://127.0.0.1:" + std::to_string(port) + "/", nullptr, {}); });
  EXPECT_THAT(message, HasSubstr("port " + std::to_string(port)));
  EXPECT_THAT(message, HasSubstr("connect"));
}

struct TlsCase {
  const char* name;
  TTlsMode mode;
  bool trustTestCa;
  const char* failure;  // nullptr: the request succeeds
};

std::ostream& operator<<(std::ostream& os, const TlsCase& c) { return os << c.name; }

class TlsTest : public testing::TestWithParam<TlsCase> {};

TEST_P(TlsTest, OnlyTrustedTls12OrLaterConnectionsCarryRequests) {
  const TlsCase& c = GetParam();
  TScriptedServer server(c.mode);
  server.Enqueue({.Body = "secure"});
  TQDCloud cloud;
  cloud.SetTimeout(kRelaxedTimeoutMs);
  if (c.trustTestCa) cloud.SetCaFile(server.CaFile());

  if (!c.failure) {
    EXPECT_EQ(cloud.Get(server.Url("/"), nullptr, {}), "secure");
    return;
  }
  std::string message = FailureOf([&] { cloud.Get(server.Url("/"), nullptr, {}); });
  EXPECT_THAT(message, HasSubstr(c.failure));
  EXPECT_TRUE(server.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TlsTest,
    testing::Values(TlsCase{"TrustedCa", TTlsMode::Normal, true, nullptr},
                    TlsCase{"Tls12Only", TTlsMode::Tls12Only, true, nullptr},
                    TlsCase{"SystemStoreOnly", TTlsMode::Normal, false, "certificate"},
                    TlsCase{"UnknownCa", TTlsMode::UnknownCa, true, "certificate"},
                    TlsCase{"WrongHostName", TTlsMode::WrongHost, true, "host"},
                    TlsCase{"OldTlsOnly", TTlsMode::OldTlsOnly, true, "protocol version"}),
    [](const auto& info) { return std::string(info.param.name); });

// Trusted certificates are read once and shared by the clients of the
// process; a CA file written anew (a sandbox started with a new CA) must
// still be read again by the next client that names it.
TEST(TrustStore, CaFileRewrittenInPlaceIsReadAgain) {
  TScriptedServer first, second;
  first.Enqueue({.Body = "first"});
  second.Enqueue({.Body = "second"});
  const std::string path = first.CaFile() + ".copy";
  auto copy = [&](const std::string& from) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  };

  copy(first.CaFile());
  TQDCloud before;
  before.SetCaFile(path);
  EXPECT_EQ(before.Get(first.Url("/"), nullptr, {}), "first");

  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a visibly newer file
  copy(second.CaFile());
  TQDCloud after;
  after.SetCaFile(path);
  EXPECT_EQ(after.Get(second.Url("/"), nullptr, {}), "second");
  EXPECT_THROW(after.Get(first.Url("/"), nullptr, {}), EQDCloudException);
  std::remove(path.c_str());
}

// Connections and TLS sessions verified under the old trust are not reused.
TEST(TrustStore, NewCaFileMeansNewVerification) {
  TScriptedServer first, second;
  first.Enqueue({.Body = "first"});
  first.Enqueue({.Body = "again"});
  TQDCloud cloud;
  cloud.SetCaFile(first.CaFile());
  EXPECT_EQ(cloud.Get(first.Url("/"), nullptr, {}), "first");

  cloud.SetCaFile(second.CaFile());
  EXPECT_THROW(cloud.Get(first.Url("/"), nullptr, {}), EQDCloudException);
  cloud.SetCaFile(first.CaFile());
  EXPECT_EQ(cloud.Get(first.Url("/"), nullptr, {}), "again");
}

TEST_F(FailureTest, UnreadableCaFileFails) {
  cloud.SetCaFile(server.CaFile() + ".missing");
  std::string message = FailureOf([&] { cloud.Get(server.Url("/"), nullptr, {}); });
  EXPECT_THAT(message, HasSubstr(".missing"));
  EXPECT_EQ(server.ConnectionCount(), 0);
}

// A line break in any header would let a value forge further headers; the
// request is refused before anything is sent, and the value is not echoed.
TEST_F(FailureTest, LineBreaksInHeadersAreRefusedBeforeSending) {
  const std::string secret = "secret-key-0123";
  struct Case {
    const char* name;
    std::function<void(TQDCloud&, TQDHeaderList&)> prepare;
  };
  const Case cases[] = {
      {"CRLF in value",
       [&](TQDCloud&, TQDHeaderList& h) {
         h.emplace_back("access_token", secret + "\r\nX-Injected: 1");
       }},
      {"LF in value",
       [&](TQDCloud&, TQDHeaderList& h) { h.emplace_back("access_token", secret + "\n"); }},
      {"CR in value",
       [&](TQDCloud&, TQDHeaderList& h) { h.emplace_back("access_token", "\r" + secret); }},
      {"colon in name",
       [&](TQDCloud&, TQDHeaderList& h) { h.emplace_back("X-A: " + secret, "v"); }},
      {"CRLF in content type",
       [&](TQDCloud& c, TQDHeaderList&) {
         c.SetContentType("application/json\r\naccess_token: " + secret);
       }},
      {"LF in accept language",
       [&](TQDCloud& c, TQDHeaderList&) { c.SetAcceptLanguage("pt\n" + secret); }},
      {"CRLF in user agent",
       [&](TQDCloud& c, TQDHeaderList&) { c.SetUserAgent("UA\r\n" + secret); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQDCloud fresh;
    fresh.SetCaFile(server.CaFile());
    TQDHeaderList headers;
    c.prepare(fresh, headers);
    for (TVerb verb : {TVerb::Get, TVerb::Post, TVerb::Delete}) {
      std::string message = FailureOf([&] { Send(fresh, verb, server.Url("/"), headers, "{}"); });
      EXPECT_THAT(message, Not(HasSubstr(secret)));
    }
  }
  EXPECT_EQ(server.ConnectionCount(), 0);
}

}  // namespace
}  // namespace QD::Test
