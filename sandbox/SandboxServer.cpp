#include "SandboxServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>

#include "SandboxConnection.h"
#include "SandboxRateLimit.h"

namespace QD::Sandbox {

namespace {

const char* kJson = "application/json;charset=UTF-8";

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 if none.
std::size_t Utf8Sequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads the first byte unchecked, so `text` must not be empty; the callers pass a remainder that
  // starts before the end.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only begin overlong forms. So C3 A9 gives 2, while
  // C0 AF gives 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // The size is tested first, so a sequence cut off at the end is rejected without reading past
  // it. Only the second byte can have a narrowed range; later ones take 80 to BF.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::string Envelope(const std::string& code, const std::string& description) {
  TJson item = TJson::object();
  item["code"] = code;
  item["description"] = description;
  TJson envelope = TJson::object();
  envelope["errors"] = TJson::array({item});
  // The replace handler puts U+FFFD where a text is not valid UTF-8. With the default handler dump
  // would throw, and Handle builds its internal_error reply from an exception's message inside its
  // own catch block.
  return envelope.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

std::string StatusEnvelope(int status) {
  switch (status) {
    case 400:
      return Envelope("invalid_request", "A requisição HTTP está malformada.");
    case 404:
      return Envelope("not_found", "O endpoint solicitado não existe.");
    case 408:
      return Envelope("request_timeout", "A requisição não chegou inteira a tempo.");
    case 413:
      return Envelope("payload_too_large", "O corpo da requisição passa do limite de " +
                                               std::to_string(TSandboxServer::kMaxBodyBytes) +
                                               " bytes.");
    case 414:
      return Envelope("uri_too_long", "O endereço da requisição é longo demais.");
    case 431:
      return Envelope("headers_too_large", "Os cabeçalhos da requisição passam do limite de " +
                                               std::to_string(kMaxHeaderBytes) + " bytes.");
  }
  return Envelope("http_" + std::to_string(status),
                  "A requisição não pôde ser atendida (HTTP " + std::to_string(status) + ").");
}

bool IsTokenChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The 18-digit cap lets Setup call std::stoull without overflow, as 18 nines fit in 64 bits. A
// sign, which stoull would accept, is refused here.
bool IsDigits(const std::string& text) {
  return !text.empty() && text.size() <= 18 &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Changes ASCII letters only, whatever the locale.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool HasControlByte(std::string_view text) {
  for (const char c : text) {
    // The cast matters where char is signed: without it the bytes of UTF-8 letters would be
    // negative and count as control bytes.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A length of "0" counts as no body, which is also what Setup writes into requests that carry
// neither header.
bool AnnouncesBody(const httplib::Request& req) {
  const std::string length = req.get_header_value("Content-Length");
  return (!length.empty() && length != "0") || req.has_header("Transfer-Encoding");
}

// What the handlers of one request know about its connection. Handlers run
// on the connection's own thread.
struct TExchange {
  TTlsStream* Stream = nullptr;
  // Lets the error handler tell an oversized body (413) from oversized headers (431).
  bool HeadersRead = false;
  int Refusal = 0;  // answered before any body is read
  // Set by the handlers and read by the connection loop once the reply is flushed.
  bool CloseAfterReply = false;
  bool CountedGet = false;        // holds one of the concurrent GETs until its reply has left
  std::optional<long> LatencyMs;  // drawn as the request arrives
  std::optional<TRateLimitState> Quota;
};
// Points at a local of process_and_close_socket while a connection is served, and is cleared
// before that local goes away.
thread_local TExchange* tExchange = nullptr;

}  // namespace

// Makes text from a client fit for one log line. Backslashes are doubled so the result stays
// unambiguous: a newline byte is logged as \x0A, while a client that typed those four characters
// gets \\x0A in the log.
std::string EscapeForLog(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    bool keep = false;
    if (c == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    if (c >= 0x20 && c < 0x7F) {
      keep = true;
    } else if (c >= 0x80) {
      length = Utf8Sequence(text.substr(i));
      // C1 controls (U+0080..U+009F) are terminal commands too.
      keep = length > 0 && !(c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
      // Only the first byte of a rejected sequence is escaped in this round. The next round judges
      // the byte after it, so C2 85 comes out as \xC2\x85.
      if (!keep) length = 1;
    }
    if (keep) {
      out.append(text.substr(i, length));
    } else {
      for (std::size_t k = 0; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      }
    }
    i += length;
  }
  return out;
}

// Empty text passes; a sequence cut off at the end fails.
bool IsWellFormedUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Sequence(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// httplib's request parsing and routing, with the sandbox's own handling of
// connections: TLS, deadlines, one thread each, closing after framing errors.
class TSandboxServer::TFront final : public httplib::Server {
 public:
  TFront(TSandboxService& service, const TTlsFiles& tls, TServerLimits limits)
      : FService(service), FContext(NewServerContext(tls)), FLimits(limits) {
    FStopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FStopFd < 0) throw std::runtime_error("cannot create the server's stop event");
    set_payload_max_length(kMaxBodyBytes);
    set_keep_alive_max_count(FLimits.RequestsPerConnection);
    // The library takes whole seconds, so the limit is rounded up. The loop in
    // process_and_close_socket waits by FLimits.Idle itself.
    set_keep_alive_timeout(std::chrono::ceil<std::chrono::seconds>(FLimits.Idle).count());
    // The library takes ownership of the queue returned here.
    new_task_queue = [this] { return new TConnectionThreads(FLimits.Connections); };
    Route();
  }
  ~TFront() override { ::close(FStopFd); }

  int Bind(int port) {
    // Port 0 lets the system pick a free port, and the chosen one is returned. bind_to_port only
    // tells success or failure, so its result is turned into the port or -1.
    const int bound =
        port == 0 ? bind_to_any_port("127.0.0.1") : (bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    // The library's backlog of 5 drops connections that arrive in a burst.
    ::listen(svr_sock_, 1024);
    return bound;
  }

  // httplib's own stop() does nothing until its loop has started; closing
  // the listening socket here ends a running loop and makes a later one
  // return at once.
  void Halt() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(FStopFd, &one, sizeof one);
    // The exchange hands the descriptor to one caller only. A second Halt finds INVALID_SOCKET and
    // closes nothing, rather than closing a number the system may have given out again.
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET) {
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
    }
  }

  void SetLogger(std::function<void(const std::string&)> logger) {
    std::lock_guard<std::mutex> lock(FLogMutex);
    FLogger = std::move(logger);
  }

  void SetLatency(std::chrono::milliseconds low, std::chrono::milliseconds high) {
    if (low.count() < 0 || high < low) {
      throw std::invalid_argument("the latency needs 0 <= low <= high");
    }
    FLatencyLow = low.count();
    FLatencyHigh = high.count();
  }

  TRateLimiter Limiter;
  std::atomic<std::size_t> Accepted{0};
  // Raised by EnterGet and lowered in process_and_close_socket.
  std::atomic<int> GetsInFlight{0};

 private:
  void Route();
  void Handle(const httplib::Request& req, httplib::Response& res);
  void Setup(httplib::Request& req, TExchange& exchange);
  // Takes one of the concurrent GETs; false when all are in use.
  bool EnterGet();
  // A reply's latency under the settings of the moment.
  long DrawLatency();
  // Waits `ms`; returns early when the server stops.
  void Delay(long ms);
  // Called by the library for an accepted socket; takes over the socket and closes it on every
  // path.
  bool process_and_close_socket(socket_t sock) override;

  TSandboxService& FService;
  TSslContext FContext;
  TServerLimits FLimits;
  int FStopFd = -1;
  std::mutex FLogMutex;
  std::function<void(const std::string&)> FLogger;
  std::atomic<long> FLatencyLow{0};
  std::atomic<long> FLatencyHigh{0};
};

bool TSandboxServer::TFront::EnterGet() {
  // The limit is tested and the count raised as one atomic step, so the count never passes
  // kMaxConcurrentGets even briefly. When another thread gets in between, the failed exchange
  // reloads `now` and the limit is tested again.
  int now = GetsInFlight.load();
  do {
    if (now >= kMaxConcurrentGets) return false;
  } while (!GetsInFlight.compare_exchange_weak(now, now + 1));
  return true;
}

long TSandboxServer::TFront::DrawLatency() {
  const long low = FLatencyLow.load();
  const long high = FLatencyHigh.load();
  // Zero latency needs no draw. Otherwise both ends are included, so equal bounds give a fixed
  // latency. Each thread has its own generator and needs no lock for it.
  if (high <= 0) return 0;
  thread_local std::minstd_rand random(std::random_device{}());
  return std::uniform_int_distribution<long>(low, high)(random);
}

void TSandboxServer::TFront::Delay(long ms) {
  // Must come before poll, which would take a negative time as an endless wait. The event is
  // polled but not read here, so one waiting thread does not use it up for the others.
  if (ms <= 0) return;
  // The stop event ends the wait, so stopping never waits for a reply's latency.
  pollfd stop{FStopFd, POLLIN, 0};
  ::poll(&stop, 1, static_cast<int>(ms));
}

void TSandboxServer::TFront::Handle(const httplib::Request& req, httplib::Response& res) {
  try {
    // No resource has such a name; the service's own lookups are not fit for it.
    if (!IsWellFormedUtf8(req.path) || HasControlByte(req.path)) {
      res.status = 404;
      res.set_content(StatusEnvelope(404), kJson);
      return;
    }
    if (req.method == "GET") {
      if (auto page = FService.PayerPage(req.path)) {
        res.set_content(*page, "text/html;charset=UTF-8");
        return;
      }
    }
    TApiRequest request;
    request.Method = req.method;
    request.Path = req.path;
    // A parameter sent more than once arrives as separate entries.
    for (const auto& [key, value] : req.params) request.Query.emplace_back(key, value);
    if (req.has_header("access_token")) request.AccessToken = req.get_header_value("access_token");
    request.Body = req.body;
    request.HasBody = AnnouncesBody(req);
    const TApiResponse response = FService.Handle(request);
    res.status = response.Status;
    // Files (a booklet's PDF) keep their own type; everything else is JSON.
    res.set_content(response.Body,
                    response.ContentType == "application/json" ? kJson : response.ContentType);
    // A GET body is never read, so the connection cannot carry another request.
    if (req.method == "GET" && request.HasBody) tExchange->CloseAfterReply = true;
  } catch (const std::exception& error) {
    // An exception from the service becomes an ordinary JSON reply with its message in the
    // description, so it does not reach the library.
    res.status = 500;
    res.set_content(
        Envelope("internal_error", std::string("Erro interno do sandbox: ") + error.what()), kJson);
  }
}

// Framing rules, checked once the headers are in and before any body is read:
// a request the sandbox might frame differently from a proxy in front of it
// is refused and its connection closed, so nothing after it is ever served.
void TSandboxServer::TFront::Setup(httplib::Request& req, TExchange& exchange) {
  exchange.HeadersRead = true;
  // Until now only kMaxHeaderBytes were allowed, as set by BeginRequest; from here the body needs
  // room too.
  exchange.Stream->SetAllowance(kMaxBodyBytes + kMaxHeaderBytes);
  // The first refusal decides the status. Removing Expect keeps the library from inviting the
  // client with "100 Continue" to send a body that will not be read. The loop below may call this
  // while iterating: erasing from a multimap invalidates only the erased entries, and a name
  // refused there cannot be Expect.
  const auto refuse = [&](int status) {
    if (exchange.Refusal == 0) exchange.Refusal = status;
    req.headers.erase("Expect");
  };
  for (const auto& [name, value] : req.headers) {
    if (name.empty()) refuse(400);
    for (const char c : name) {
      if (!IsTokenChar(static_cast<unsigned char>(c))) refuse(400);
    }
  }
  const std::size_t lengths = req.headers.count("Content-Length");
  const std::size_t codings = req.headers.count("Transfer-Encoding");
  // Two lengths, two codings or one of each leave the end of the body open to interpretation.
  if (lengths > 1 || codings > 1 || (lengths > 0 && codings > 0)) refuse(400);
  // Chunked has to be the only coding: " Chunked" passes after trimming and lowering, "gzip,
  // chunked" does not.
  if (codings == 1 && Lower(Trimmed(req.get_header_value("Transfer-Encoding"))) != "chunked") {
    refuse(400);
  }
  if (lengths == 1) {
    const std::string length = Trimmed(req.get_header_value("Content-Length"));
    if (!IsDigits(length)) {
      refuse(400);
    } else if (std::stoull(length) > kMaxBodyBytes) {
      refuse(413);
    }
  }
  // Without either header a request has no body; the library would read to
  // the end of the connection instead.
  if (lengths == 0 && codings == 0) req.set_header("Content-Length", "0");
}

// The verbs all lead to Handle; what differs between requests is decided in the hooks around it.
// Pre-routing may answer in its place, the error handler fills in replies without a body, and
// post-routing adds the headers.
void TSandboxServer::TFront::Route() {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  Get(".*", handler);
  Post(".*", handler);
  Put(".*", handler);
  Delete(".*", handler);
  Patch(".*", handler);

  set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    TExchange& exchange = *tExchange;
    // The order of checks decides what a request costs: one refused for its framing takes neither
    // a GET slot nor quota, and one refused for lack of a slot takes no quota.
    if (exchange.Refusal != 0) {
      res.status = exchange.Refusal;
      res.set_content(StatusEnvelope(exchange.Refusal), kJson);
      exchange.CloseAfterReply = true;
      return HandlerResponse::Handled;
    }
    exchange.LatencyMs = DrawLatency();
    if (req.method == "GET") {
      if (!EnterGet()) {
        res.status = 429;
        res.set_header("Retry-After", "1");
        res.set_content(
            Envelope("rate_limit_exceeded", "Limite de requisições concorrentes atingido"), kJson);
        if (AnnouncesBody(req)) exchange.CloseAfterReply = true;
        return HandlerResponse::Handled;
      }
      // Noted before the quota check, so a GET refused there still gives its slot back after the
      // reply.
      exchange.CountedGet = true;
    }
    exchange.Quota = Limiter.Take(TClock::now());
    if (!exchange.Quota->Allowed) {
      const std::string wait = std::to_string(exchange.Quota->ResetSeconds);
      res.status = 429;
      res.set_header("Retry-After", wait);
      res.set_content(
          Envelope("rate_limit_exceeded", "Cota de requisições excedida. Tente novamente em " +
                                              wait + (wait == "1" ? " segundo." : " segundos.")),
          kJson);
      // The announced body stays unread, and on a connection kept open its bytes would be taken
      // for the next request.
      if (AnnouncesBody(req)) exchange.CloseAfterReply = true;
      return HandlerResponse::Handled;
    }
    return HandlerResponse::Unhandled;
  });

  // What the library answers on its own (unparsable requests, bodies that do
  // not arrive whole, unknown verbs) leaves the stream at an unknown point.
  set_error_handler(HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    // Error replies that already have a body, from Handle or the pre-routing checks, are left as
    // they are.
    if (!res.body.empty()) return HandlerResponse::Unhandled;
    TExchange* exchange = tExchange;
    if (exchange) {
      exchange->CloseAfterReply = true;
      // A missed deadline or a used-up allowance is more precise than the status the library
      // chose; in other cases its status stands.
      if (exchange->Stream->Expired()) {
        res.status = 408;
      } else if (exchange->Stream->OverAllowance()) {
        res.status = exchange->HeadersRead ? 413 : 431;
      }
    }
    res.set_content(StatusEnvelope(res.status), kJson);
    return HandlerResponse::Handled;
  }));

  set_post_routing_handler([this](const httplib::Request&, httplib::Response& res) {
    TExchange* exchange = tExchange;
    // Prefers the state saved when this request was counted, since other connections may have used
    // quota since then. Requests that never reached Take are told the current state, which Peek
    // reads without counting.
    const TRateLimitState quota =
        exchange && exchange->Quota ? *exchange->Quota : Limiter.Peek(TClock::now());
    res.set_header("RateLimit-Limit", std::to_string(quota.Limit));
    res.set_header("RateLimit-Remaining", std::to_string(quota.Remaining));
    res.set_header("RateLimit-Reset", std::to_string(quota.ResetSeconds));
    if (!exchange) return;
    // Also picks up a close decided by the library, so the loop and the header agree.
    if (res.get_header_value("Connection") == "close") exchange->CloseAfterReply = true;
    if (exchange->CloseAfterReply) {
      // set_header adds an entry instead of replacing one, so a keep-alive promise already made
      // has to be erased first.
      res.headers.erase("Keep-Alive");
      res.headers.erase("Connection");
      res.set_header("Connection", "close");
    }
  });

  set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    const std::string line = (req.method.empty() ? "-" : EscapeForLog(req.method)) + " " +
                             (req.path.empty() ? "-" : EscapeForLog(req.path)) + " " +
                             std::to_string(res.status);
    // The lock is held during the call, so lines arrive one at a time and the logger must not call
    // SetLogger.
    std::lock_guard<std::mutex> lock(FLogMutex);
    if (FLogger) FLogger(line);
  });
}

bool TSandboxServer::TFront::process_and_close_socket(socket_t sock) {
  if (TConnectionThreads::Refusing()) {
    ::close(sock);
    return false;
  }
  // Taken before the TLS setup, so that time counts against the handshake deadline too.
  const auto accepted = TClock::now();
  ++Accepted;
  // Replies leave in one write; without this, Nagle's algorithm holds the
  // last segment until the client's delayed acknowledgement.
  const int one = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
  SSL* ssl = SSL_new(FContext.get());
  if (!ssl || SSL_set_fd(ssl, sock) != 1) {
    // Serves both failures, as SSL_free ignores null. It does not close a descriptor given through
    // SSL_set_fd, hence the separate close.
    SSL_free(ssl);
    ::close(sock);
    return false;
  }

  TTlsStream stream(sock, ssl, FStopFd, FLimits);
  TExchange exchange;
  tExchange = &exchange;
  bool drain = false;
  if (stream.Handshake(accepted + FLimits.Handshake)) {
    for (std::size_t count = 1; count <= FLimits.RequestsPerConnection; ++count) {
      // Halt replaces the listening socket, so after a stop an open connection begins no further
      // request.
      if (svr_sock_ == INVALID_SOCKET) break;
      if (!stream.WaitForRequest(TClock::now() + FLimits.Idle)) break;
      stream.BeginRequest(TClock::now() + FLimits.Request, kMaxHeaderBytes);
      // Clears what the previous request left, such as its refusal or quota. The object itself
      // stays the same, so tExchange remains valid.
      exchange = TExchange{};
      exchange.Stream = &stream;
      bool closed = false;
      // The second argument tells the library that this is the connection's last request, so its
      // reply announces the close. Setup runs once the headers are parsed.
      const bool answered = process_request(stream, count == FLimits.RequestsPerConnection, closed,
                                            [&](httplib::Request& req) { Setup(req, exchange); });
      // The reply waits here, outside the service, so delayed requests overlap.
      if (answered) Delay(exchange.LatencyMs ? *exchange.LatencyMs : DrawLatency());
      const bool sent = stream.Flush();
      // Given back only after the latency and the flush, and also when sending failed. A delayed
      // GET therefore keeps counting as concurrent.
      if (exchange.CountedGet) {
        --GetsInFlight;
        exchange.CountedGet = false;
      }
      if (!answered || !sent || closed || exchange.CloseAfterReply) {
        // Asked for only when a reply was sent and the client may still be sending. Closing a
        // socket over unread data can reset the connection and cost the client that reply.
        drain = answered && sent && exchange.CloseAfterReply;
        break;
      }
    }
  }
  stream.Close(drain);
  tExchange = nullptr;
  SSL_free(ssl);
  ::close(sock);
  return true;
}

TSandboxServer::TSandboxServer(TSandboxService& service, const TTlsFiles& tls, TServerLimits limits)
    : FFront(std::make_unique<TFront>(service, tls, limits)) {}

// Defined here because TFront is a complete type only in this file, and destroying it needs that.
TSandboxServer::~TSandboxServer() = default;

void TSandboxServer::SetLogger(std::function<void(const std::string&)> logger) {
  FFront->SetLogger(std::move(logger));
}

// Also starts the count afresh, so it lifts a quota already used up.
void TSandboxServer::SetQuota(int limit, std::chrono::seconds window) {
  FFront->Limiter.Configure(limit, window);
}

void TSandboxServer::SetLatency(std::chrono::milliseconds low, std::chrono::milliseconds high) {
  FFront->SetLatency(low, high);
}

// Includes GETs whose reply is still waiting out its latency.
int TSandboxServer::ConcurrentGets() const { return FFront->GetsInFlight.load(); }

// Counts connections whose handshake failed, but not those closed while the connection threads
// were refusing.
std::size_t TSandboxServer::AcceptedConnections() const { return FFront->Accepted.load(); }

int TSandboxServer::Bind(int port) { return FFront->Bind(port); }

// Blocks until the listening loop ends, so Stop has to come from another thread.
bool TSandboxServer::Run() { return FFront->listen_after_bind(); }

void TSandboxServer::Stop() { FFront->Halt(); }

}  // namespace QD::Sandbox
