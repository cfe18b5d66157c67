// The sandbox's HTTPS edge under clients that misbehave: slow or silent
// connections, ambiguous framing, odd paths, and the request quota.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "SandboxHarness.h"
#include "SandboxRateLimit.h"

namespace QD::Sandbox::Testing {
namespace {

using namespace std::chrono_literals;

// Drives a live sandbox server over loopback, sometimes with raw TLS connections that send exact
// bytes and sometimes with an ordinary HTTP client, and checks statuses, closed connections, log
// lines and quota headers. A fixture owns the in-process server, a client TLS context built from
// that server's CA file, and a log that server threads fill under a mutex. Derived fixtures change
// just the limits passed to the base constructor. Raw tests connect, send, then read until the
// server closes or a deadline passes, and the close flag is meaningful only after that read. The
// rate limiter is also stepped directly with made-up times, and the quota options are tried on a
// child process.
constexpr const char* kKey = "$aact_hmlg_000HttpsEdgeSuiteKey0000000000000000";

// Returns a connected loopback descriptor that the caller must close. Failure throws instead of
// returning -1, so a caller that gets a value can use it at once.
int ConnectTcp(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The descriptor is tested first so that connect is not tried on a failed socket. Inside the
  // branch it is tested again because the throw would otherwise leak a socket that opened but
  // could not connect.
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot connect to the sandbox");
  }
  // A server that stalls fails the test instead of hanging it.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

// SSL_CTX is reference counted and each SSL made from it holds its own reference, so a connection
// may outlive the unique_ptr that uses this deleter.
struct TFreeCtx {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};

// A TLS connection that sends exactly the bytes it is given, for what a
// well-behaved client never sends.
class TRawTls {
 public:
  // FFd is declared before FSsl, so the TCP connect runs first; if it throws, no SSL object exists
  // yet and nothing is left to release.
  TRawTls(SSL_CTX* ctx, int port) : FFd(ConnectTcp(port)), FSsl(SSL_new(ctx)) {
    // SSL_set_fd does not hand the descriptor over to the SSL object, which is why both the
    // failure path and the destructor close FFd themselves.
    SSL_set_fd(FSsl, FFd);
    if (SSL_connect(FSsl) != 1) {
      // A constructor that throws gets no destructor call, so both resources are released by hand
      // here.
      SSL_free(FSsl);
      ::close(FFd);
      throw std::runtime_error("TLS handshake with the sandbox failed");
    }
  }
  // There is no SSL_shutdown, so the server sees the TCP connection end without a TLS close alert.
  ~TRawTls() {
    SSL_free(FSsl);
    ::close(FFd);
  }
  // True only when the whole buffer was written. A closed connection or an expired send timeout
  // gives false, which some callers ignore because the server may hang up between two sends.
  bool Send(std::string_view bytes) {
    return SSL_write(FSsl, bytes.data(), static_cast<int>(bytes.size())) ==
           static_cast<int>(bytes.size());
  }
  // What the server sends until it closes the connection or `limit` passes.
  std::string Read(std::chrono::milliseconds limit) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Replaces the 5-second receive timeout from ConnectTcp with 100 ms, so that a quiet
    // connection returns to the loop condition often enough to honour the deadline. The shorter
    // timeout stays on the socket afterwards.
    timeval slice{0, 100000};
    ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
    char chunk[4096];
    while (!Closed && std::chrono::steady_clock::now() < deadline) {
      // An expired receive timeout surfaces as SSL_ERROR_WANT_READ, which merely loops again. Any
      // other failure, whether an orderly TLS close or a reset, counts as the server having
      // closed.
      const int n = SSL_read(FSsl, chunk, sizeof chunk);
      if (n > 0) {
        text.append(chunk, static_cast<std::size_t>(n));
      } else if (SSL_get_error(FSsl, n) != SSL_ERROR_WANT_READ) {
        Closed = true;
      }
    }
    return text;
  }
  // Set by Read alone, so a close goes unnoticed until the next Read. It is not reset, and from
  // then on Read returns an empty string at once.
  bool Closed = false;

 private:
  int FFd;
  SSL* FSsl;
};

std::unique_ptr<SSL_CTX, TFreeCtx> ClientContext(const std::string& caFile) {
  std::unique_ptr<SSL_CTX, TFreeCtx> ctx(SSL_CTX_new(TLS_client_method()));
  SSL_CTX_load_verify_locations(ctx.get(), caFile.c_str(), nullptr);
  // Peer verification makes the handshake fail when the certificate does not chain to caFile, so a
  // TRawTls that was constructed has also passed that check.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  return ctx;
}

// Counts status-line prefixes anywhere in the text, bodies included, so two pipelined replies give
// 2 and an empty string gives 0.
std::size_t CountReplies(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("HTTP/1.1 "); at != std::string::npos;
       at = text.find("HTTP/1.1 ", at + 1)) {
    ++count;
  }
  return count;
}

class ServerEdgeTest : public ::testing::Test {
 protected:
  // The log outlives the server, whose threads may write to it until the end.
  std::mutex FLogMutex;
  // Guarded by FLogMutex: the logger appends from server threads while the test thread reads
  // through Log().
  std::vector<std::string> FLog;
  TInProcessSandbox Sandbox;
  // Must stay below Sandbox: members initialize in declaration order, and this initializer reads
  // the CA path that the sandbox provides.
  std::unique_ptr<SSL_CTX, TFreeCtx> Tls = ClientContext(Sandbox.Tls.CaFile);

  // The default argument lets the plain fixture be built by the test framework with no arguments,
  // while derived fixtures pass their own limits through the same path.
  explicit ServerEdgeTest(TServerLimits limits = {}) : Sandbox(kKey, limits) {
    Sandbox.Server->SetLogger([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(FLogMutex);
      FLog.push_back(line);
    });
  }
  // Returns a copy taken under the lock, so callers can walk the lines without holding the mutex
  // and without seeing later additions.
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(FLogMutex);
    return FLog;
  }
  // Each call builds a separate client and therefore a separate connection. Tests that need one
  // connection for several requests must keep the returned pointer.
  std::unique_ptr<httplib::SSLClient> Client() {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", Sandbox.Port);
    client->set_ca_cert_path(Sandbox.Tls.CaFile.c_str());
    client->enable_server_certificate_verification(true);
    client->set_default_headers({{"access_token", kKey}});
    return client;
  }
  // Exceptions are switched off, so a malformed body gives a discarded value instead of a parse
  // error. The result must hold a reply, because it is dereferenced unchecked.
  static TJson Json(const httplib::Result& r) { return TJson::parse(r->body, nullptr, false); }
};

// ---- stopping ------------------------------------------------------------------

TEST(SandboxServerStop, AStopBeforeRunMakesRunReturnAtOnce) {
  TTempDir dir;
  TServiceOptions options;
  options.ApiKey = kKey;
  TSandboxService service(options);
  TSandboxServer server(service, EnsureTlsMaterial(dir.Path() + "/tls"));
  // Port 0 lets the system pick a free port, so the test cannot collide with another server.
  server.Bind(0);
  server.Stop();
  // Run() blocks while serving, so it gets its own thread and the wait below can be bounded.
  auto run = std::async(std::launch::async, [&] { return server.Run(); });
  // Generous: a Run() that ignored the earlier Stop() would serve until stopped again.
  const bool returned = run.wait_for(60s) == std::future_status::ready;
  // Needed for the failing case: both run.get() and the destructor of a std::async future wait for
  // Run() to return, which would hang the test.
  if (!returned) server.Stop();
  EXPECT_TRUE(returned) << "Run() kept serving after an earlier Stop()";
  // A stop that came before the start still counts as an orderly run, so the result is true.
  EXPECT_TRUE(run.get());
}

// ---- slow and silent clients --------------------------------------------------

TEST_F(ServerEdgeTest, SlowAndSilentConnectionsDoNotDelayOthers) {
  std::vector<int> silent;
  // These never send a byte, so the server is left waiting for a TLS handshake. The next group
  // finishes the handshake in its constructor and stalls at the request instead.
  for (int i = 0; i < 200; ++i) silent.push_back(ConnectTcp(Sandbox.Port));
  std::vector<std::unique_ptr<TRawTls>> slow;
  for (int i = 0; i < 200; ++i) slow.push_back(std::make_unique<TRawTls>(Tls.get(), Sandbox.Port));

  // Each slow client sends its request one byte a second.
  const std::string request =
      "GET /api/v3/customers HTTP/1.1\r\nHost: 127.0.0.1\r\naccess_token: " + std::string(kKey) +
      "\r\n\r\n";
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    // All slow clients get the same byte in each pass. The request is over a hundred bytes long,
    // so at one byte a second it stays unfinished through the three rounds below. The pause is cut
    // into 100 ms ticks so that setting done ends the thread quickly.
    for (std::size_t at = 0; !done && at < request.size(); ++at) {
      for (auto& client : slow) client->Send(request.substr(at, 1));
      for (int tick = 0; tick < 10 && !done; ++tick) std::this_thread::sleep_for(100ms);
    }
  });

  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(500ms);
    const auto start = std::chrono::steady_clock::now();
    // A fresh client each round, so the measured time includes connecting and the TLS handshake,
    // not just the reply.
    auto reply = Client()->Get("/api/v3/customers");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200);
    // Served while the slow ones still trickle: not after the request limit cut them.
    EXPECT_LT(took, TServerLimits{}.Request) << "round " << round;
  }
  // The flag must be set before the join, or the join would wait for the whole trickle. The join
  // must come before the clients are destroyed, since the thread uses them by reference.
  done = true;
  trickle.join();
  for (int fd : silent) ::close(fd);
}

class ShortLimitsTest : public ServerEdgeTest {
 protected:
  // Static because it is called to build the base class argument, before any part of the fixture
  // exists.
  static TServerLimits Short() {
    TServerLimits limits;
    // One value for all three phases, so each case below is cut after roughly 600 ms whichever
    // phase it stalls in.
    limits.Handshake = limits.Request = limits.Idle = 600ms;
    limits.Connections = 3;
    return limits;
  }
  ShortLimitsTest() : ServerEdgeTest(Short()) {}
};

TEST_F(ShortLimitsTest, ClientsTooSlowToFinishAreCut) {
  // Silent before the handshake: dropped.
  const int silent = ConnectTcp(Sandbox.Port);
  timeval wait{5, 0};
  ::setsockopt(silent, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char byte;
  const auto start = std::chrono::steady_clock::now();
  // recv returns 0 only when the peer closed in an orderly way; an expired timeout would give -1.
  // The result therefore tells a dropped connection from one that was merely left silent.
  EXPECT_EQ(::recv(silent, &byte, 1, 0), 0);
  // Well above the 600 ms limit to tolerate a loaded machine, yet below the 5-second receive
  // timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  ::close(silent);

  // Headers that never end: 408, then closed, though bytes keep coming.
  TRawTls trickler(Tls.get(), Sandbox.Port);
  // The blank line that ends the headers is left out, so the request can never become complete.
  ASSERT_TRUE(trickler.Send("GET /api/v3/customers HTTP/1.1\r\nHost: x\r\n"));
  std::string reply;
  // Up to 60 reads of 100 ms give about 6 seconds, ten times the limit. A byte goes out before
  // each read, which shows that arriving data does not extend the time allowed.
  for (int i = 0; i < 60 && !trickler.Closed; ++i) {
    trickler.Send("X");
    reply += trickler.Read(100ms);
  }
  EXPECT_TRUE(trickler.Closed);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(reply.rfind("HTTP/1.1 408", 0), 0u) << reply;
  EXPECT_NE(reply.find("request_timeout"), std::string::npos);

  // A connection left idle after a reply is closed; a quick client is served.
  TRawTls quiet(Tls.get(), Sandbox.Port);
  ASSERT_TRUE(quiet.Send(
      "GET /v3/customers HTTP/1.1\r\nHost: x\r\naccess_token: " + std::string(kKey) + "\r\n\r\n"));
  // The read returns early when the server closes, and 3 seconds leave ample room for the 600 ms
  // idle limit. Were the connection kept open, the reply would still match but Closed would stay
  // false.
  EXPECT_EQ(quiet.Read(3s).rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_TRUE(quiet.Closed);
}

// Only the number of connections is short: the time limits stay long, so a
// refusal that comes before them comes from the count.
class FewConnectionsTest : public ServerEdgeTest {
 protected:
  static TServerLimits Few() {
    TServerLimits limits;
    limits.Connections = 3;
    return limits;
  }
  FewConnectionsTest() : ServerEdgeTest(Few()) {}
};

TEST_F(FewConnectionsTest, ConnectionsPastTheLimitAreClosedAtOnce) {
  std::vector<int> held;
  // Plain TCP connections with no handshake are enough to use up the three places.
  for (int i = 0; i < 3; ++i) held.push_back(ConnectTcp(Sandbox.Port));
  std::this_thread::sleep_for(100ms);  // let the server take them in
  const auto start = std::chrono::steady_clock::now();
  // The server's close makes the handshake fail, which the constructor reports as runtime_error.
  EXPECT_THROW(TRawTls(Tls.get(), Sandbox.Port), std::runtime_error);
  // Few() leaves the handshake limit at its default, so finishing sooner rules out a timeout as
  // the cause.
  EXPECT_LT(std::chrono::steady_clock::now() - start, Few().Handshake);
  for (int fd : held) ::close(fd);
  // Gives the server time to notice the closed sockets. Without the pause the next client might
  // still be counted as a fourth connection.
  std::this_thread::sleep_for(100ms);
  auto r = Client()->Get("/api/v3/customers");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

// ---- framing -----------------------------------------------------------------------

struct TFramingCase {
  const char* Name;
  std::string Request;  // followed by a smuggled request on the same connection
  int Status;
};

TEST_F(ServerEdgeTest, AmbiguousFramingIsRefusedAndTheConnectionClosed) {
  const std::string key = std::string("access_token: ") + kKey + "\r\n";
  // Carries a valid key and a path used nowhere else, so if the server did take it for a request,
  // it would show up as a second reply or in the log.
  const std::string smuggled =
      "GET /api/v3/customers/smuggled HTTP/1.1\r\nHost: x\r\n" + key + "\r\n";
  // Left without the blank line, so each case can append its own framing headers.
  const std::string post = "POST /api/v3/customers HTTP/1.1\r\nHost: x\r\n" + key;
  // Each line is 11 + 1000 + 2 = 1013 bytes, so the loop stops after 71 lines with 71923 bytes,
  // just past the 71680 it aims for.
  std::string padding;
  while (padding.size() < 70 * 1024) padding += "X-Padding: " + std::string(1000, 'p') + "\r\n";
  // In the first case both framings agree, as the final chunk is exactly 5 bytes long, and it is
  // refused all the same. With two lengths, reading 0 would leave the braces as the start of the
  // next request. The oversized length is only declared, so 413 must come without waiting for that
  // body. The GET declares exactly the size of the smuggled text, making that text its body.
  const std::vector<TFramingCase> cases = {
      {"length and chunked",
       post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"unknown coding", post + "Transfer-Encoding: gzip\r\n\r\n", 400},
      {"coding list", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400},
      {"two codings",
       post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n0\r\n\r\n", 400},
      {"two lengths", post + "Content-Length: 0\r\nContent-Length: 2\r\n\r\n{}", 400},
      {"signed length", post + "Content-Length: +2\r\n\r\n{}", 400},
      {"space before colon", post + "Content-Length : 2\r\n\r\n{}", 400},
      {"unparsable request line", "GET /api/v3/customers\r\nHost: x\r\n\r\n", 400},
      {"body past the limit", post + "Content-Length: 2000000\r\n\r\n{}", 413},
      {"chunked body past the limit",
       post + "Transfer-Encoding: chunked\r\n\r\n120000\r\n" + std::string(0x120000, ' ') +
           "\r\n0\r\n\r\n",
       413},
      {"headers past the limit", post + padding + "\r\n", 431},
      // The body of a GET is never read: whatever it holds is not a request.
      {"GET with a body",
       "GET /api/v3/customers HTTP/1.1\r\nHost: x\r\n" + key +
           "Content-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n",
       403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRawTls raw(Tls.get(), Sandbox.Port);
    // Both parts go out in one write, so the smuggled bytes are already on their way when the
    // server decides about the first request.
    ASSERT_TRUE(raw.Send(c.Request + smuggled));
    const std::string reply = raw.Read(5s);
    EXPECT_TRUE(raw.Closed);
    // A second status line would mean the trailing bytes had been parsed as a request of their
    // own.
    EXPECT_EQ(CountReplies(reply), 1u) << reply;
    EXPECT_EQ(reply.rfind("HTTP/1.1 " + std::to_string(c.Status), 0), 0u) << reply;
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
    EXPECT_NE(reply.find("{\"errors\":[{"), std::string::npos) << reply;
  }
  for (const auto& line : Log()) EXPECT_EQ(line.find("smuggled"), std::string::npos) << line;
}

TEST_F(ServerEdgeTest, WellFramedRequestsShareOneConnection) {
  // A chunked body and a request pipelined behind it are both served.
  TRawTls raw(Tls.get(), Sandbox.Port);
  const std::string key = std::string("access_token: ") + kKey + "\r\n";
  const std::string body = R"({"name":"Ana","cpfCnpj":"52998224725"})";
  char size[16];
  // Chunk sizes are hexadecimal without a prefix: this body is 38 bytes, so the size line reads
  // 26.
  std::snprintf(size, sizeof size, "%zx", body.size());
  ASSERT_TRUE(raw.Send("POST /api/v3/customers HTTP/1.1\r\nHost: x\r\n" + key +
                       "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                       size + "\r\n" + body + "\r\n0\r\n\r\n" +
                       "GET /api/v3/customers HTTP/1.1\r\nHost: x\r\n" + key + "\r\n"));
  // The connection is expected to stay open, so this read normally lasts the full 1500 ms.
  const std::string replies = raw.Read(1500ms);
  EXPECT_FALSE(raw.Closed);
  EXPECT_EQ(CountReplies(replies), 2u) << replies;
  EXPECT_EQ(replies.find("Connection: close"), std::string::npos);
  // A count of 1 in the list shows that the chunked body was decoded and the POST handled before
  // the GET behind it.
  EXPECT_NE(replies.find("\"totalCount\":1"), std::string::npos) << replies;

  // An ordinary client keeps one connection for hundreds of requests.
  auto client = Client();
  client->set_keep_alive(true);
  // Taken before the first request, because the client connects only when it sends. The difference
  // of 1 is that single connection.
  const std::size_t before = Sandbox.Server->AcceptedConnections();
  for (int i = 0; i < 200; ++i) {
    auto r = client->Get("/api/v3/customers?limit=10");
    ASSERT_TRUE(r) << i;
    ASSERT_EQ(r->status, 200);
  }
  EXPECT_EQ(Sandbox.Server->AcceptedConnections() - before, 1u);
}

// ---- paths and the log -----------------------------------------------------------

TEST_F(ServerEdgeTest, PathsNoResourceCanHaveAreNotFound) {
  auto client = Client();
  // The escapes decode to bytes that cannot occur in UTF-8, a lead byte with no continuation, an
  // encoded surrogate, an overlong slash, an embedded NUL and a value beyond the Unicode range.
  for (const char* path :
       {"/api/v3/customers/%FF%FE", "/api/v3/%C3%28", "/v3/customers/%ED%A0%80",
        "/api/v3/customers/%C0%AF", "/api/v3/customers/a%00b", "/i/%F5%80%80%80"}) {
    auto r = client->Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(Json(r)["errors"][0]["code"], "not_found") << path;
  }
  EXPECT_EQ(client->Get("/api/v3/customers")->status, 200);
}

TEST_F(ServerEdgeTest, LogLinesCannotBeForged) {
  auto r = Client()->Get("/api/v3/customers/x%0D%0AGET%20/api/v3/forged%20200%1B[2J");
  ASSERT_TRUE(r);
  const auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  // The path is logged decoded, so its spaces are real, while CR, LF and ESC appear as visible hex
  // escapes. The status is the last field.
  EXPECT_EQ(log[0], "GET /api/v3/customers/x\\x0D\\x0AGET /api/v3/forged 200\\x1B[2J 404");

  // Backslashes are doubled so that text which already looks like an escape differs from an
  // escaped byte. Valid accented text passes unchanged, while invalid bytes are escaped one by
  // one. The C1 literal is split because a C++ hex escape would swallow the digits 31 that follow.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain /v3/customers", "plain /v3/customers"},
      {"a\\b", "a\\\\b"},
      {"tab\tdel\x7F", "tab\\x09del\\x7F"},
      {"ação €", "ação €"},
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},  // C1 control introducer
      {"\xFF\xC3", "\\xFF\\xC3"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
  };
  for (const auto& [raw, logged] : cases) EXPECT_EQ(EscapeForLog(raw), logged) << logged;
}

// ---- quota ----------------------------------------------------------------------------

TEST_F(ServerEdgeTest, EveryReplyCarriesTheQuotaAndItsEndIs429) {
  // Two requests per minute: few enough to exhaust at once, with a window long enough not to roll
  // over during the test.
  Sandbox.Server->SetQuota(2, std::chrono::seconds(60));
  auto client = Client();
  const auto quota = [](const httplib::Result& r) {
    return r->get_header_value("RateLimit-Limit") + "/" +
           r->get_header_value("RateLimit-Remaining");
  };
  auto first = client->Get("/api/v3/customers");
  ASSERT_TRUE(first);
  EXPECT_EQ(quota(first), "2/1");
  const int reset = std::stoi(first->get_header_value("RateLimit-Reset"));
  // Allows for a second passing between the window opening and the header being written.
  EXPECT_GE(reset, 59);
  EXPECT_LE(reset, 60);
  auto second = client->Get("/api/v3/customers/cus_000000000000");
  ASSERT_TRUE(second);
  // A request that ends in 404 still uses up quota, as the remaining count of 0 shows.
  EXPECT_EQ(second->status, 404);
  EXPECT_EQ(quota(second), "2/0");

  // A request the HTTP layer answers itself carries them too, without counting.
  TRawTls raw(Tls.get(), Sandbox.Port);
  raw.Send("NONSENSE\r\n\r\n");
  const std::string malformed = raw.Read(3s);
  EXPECT_EQ(malformed.rfind("HTTP/1.1 400", 0), 0u) << malformed;
  EXPECT_NE(malformed.find("RateLimit-Limit: 2\r\nRateLimit-Remaining: 0\r\n"), std::string::npos)
      << malformed;

  auto refused = client->Post("/api/v3/customers", R"({"name":"Ana"})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(quota(refused), "2/0");
  const std::string retry = refused->get_header_value("Retry-After");
  EXPECT_EQ(retry, refused->get_header_value("RateLimit-Reset"));
  // A zero would invite the client to retry at once, inside the same window.
  EXPECT_GE(std::stoi(retry), 1);
  EXPECT_EQ(Json(refused)["errors"][0]["code"], "rate_limit_exceeded");
  EXPECT_EQ(refused->get_header_value("Connection"), "close");  // its body was not read
  // Calls the service directly, because the quota is set on the server and a further HTTP request
  // would be refused as well.
  const TApiResponse list =
      Sandbox.Service->Handle({"GET", "/api/v3/customers", {}, kKey, "", false});
  EXPECT_EQ(TJson::parse(list.Body)["totalCount"], 0);  // the refused POST created nothing
}

TEST(RateLimiter, WindowOpensAtTheFirstRequestAndRollsOver) {
  using TClock = TRateLimiter::TClock;
  TRateLimiter limiter;
  limiter.Configure(2, std::chrono::seconds(10));
  // A fixed starting point instead of the real clock, so ten seconds of window pass without
  // sleeping and the expected figures are exact.
  const TClock::time_point t0{std::chrono::hours(1)};
  struct TStep {
    std::chrono::milliseconds At;
    bool Take;
    bool Allowed;
    int Remaining;
    int Reset;
  };
  // The steps share one limiter, so their order matters. At 3.2 s the window has 6.8 s left,
  // reported as 7; at 9.999 s a millisecond remains and still reports 1. At exactly 10 s the old
  // window is over, so the request is allowed and leaves 1 of 2.
  const std::vector<TStep> steps = {
      {0ms, false, true, 2, 10},     // nothing counted yet
      {0ms, true, true, 1, 10},      // the window opens
      {3200ms, true, true, 0, 7},    // reset rounds up
      {4000ms, true, false, 0, 6},   // refused, not counted
      {9999ms, false, false, 0, 1},  //
      {10000ms, true, true, 1, 10},  // a new window
  };
  for (const auto& s : steps) {
    const TRateLimitState state = s.Take ? limiter.Take(t0 + s.At) : limiter.Peek(t0 + s.At);
    EXPECT_EQ(state.Allowed, s.Allowed) << s.At.count();
    EXPECT_EQ(state.Limit, 2);
    EXPECT_EQ(state.Remaining, s.Remaining) << s.At.count();
    EXPECT_EQ(state.ResetSeconds, s.Reset) << s.At.count();
  }
  // A limit of zero is rejected by an exception, not taken to mean unlimited or closed.
  EXPECT_THROW(limiter.Configure(0, std::chrono::seconds(1)), std::invalid_argument);
}

TEST(SandboxProgram, QuotaOptionsBoundRequestsPerWindow) {
  TTempDir dir;
  TChildSandbox child({"--port", "0", "--dir", dir.Path(), "--quota", "1", "--quota-window", "1"});
  auto values = child.ReadStart();
  ASSERT_TRUE(values.count("API_ROOT")) << child.Stdout << child.Stderr;
  // The prefix of scheme, loopback address and colon is 8 + 9 + 1 = 18 characters. stoi stops at
  // the first non-digit, so any path after the port is ignored.
  httplib::SSLClient client("127.0.0.1", std::stoi(values["API_ROOT"].substr(18)));
  client.set_ca_cert_path(values["CA_FILE"].c_str());
  client.enable_server_certificate_verification(true);
  const httplib::Headers key = {{"access_token", std::string(kDemoApiKey)}};
  ASSERT_EQ(client.Get("/v3/customers", key)->status, 200);
  auto refused = client.Get("/v3/customers", key);
  ASSERT_TRUE(refused);
  ASSERT_EQ(refused->status, 429);
  // With a one-second window the rounded-up wait can only be 1.
  EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
  std::this_thread::sleep_for(1100ms);  // what Retry-After asked for
  EXPECT_EQ(client.Get("/v3/customers", key)->status, 200);
  EXPECT_EQ(child.Stop(SIGTERM), 0);

  TChildSandbox bad({"--port", "0", "--dir", dir.Path(), "--quota", "0"});
  // Wait() rather than Stop(): the program has to exit by itself with status 2 when the quota is
  // zero.
  EXPECT_EQ(bad.Wait(), 2);
}

}  // namespace
}  // namespace QD::Sandbox::Testing
