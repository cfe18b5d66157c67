// HTTPS on loopback in front of TSandboxService.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "SandboxService.h"
#include "SandboxTls.h"

namespace QD::Sandbox {

// How long a client may take at each step. A client that is slower is cut,
// so it holds its connection's thread only that long.
struct TServerLimits {
  std::chrono::milliseconds Handshake{10000};  // accept to the end of the TLS handshake
  std::chrono::milliseconds Request{10000};    // first byte of a request to its last
  std::chrono::milliseconds Idle{5000};        // quiet time allowed between requests
  std::chrono::milliseconds Write{10000};      // for one reply to leave
  std::size_t RequestsPerConnection = 1000;
  std::size_t Connections = 1000;  // open at once; more are closed on arrival
};

class TSandboxServer {
 public:
  // Larger request bodies are refused with 413.
  static constexpr std::size_t kMaxBodyBytes = 1 << 20;
  // GETs served at once, as the service allows; one more is refused with 429.
  static constexpr int kMaxConcurrentGets = 50;

  // Throws std::runtime_error when the certificate or key cannot be used.
  TSandboxServer(TSandboxService& service, const TTlsFiles& tls, TServerLimits limits = {});
  ~TSandboxServer();
  TSandboxServer(const TSandboxServer&) = delete;
  TSandboxServer& operator=(const TSandboxServer&) = delete;

  // Binds 127.0.0.1 (port 0 = any free port) and returns the port; from
  // here on connections are queued. Throws std::runtime_error.
  int Bind(int port);
  // Serves until Stop(); returns false when the server could not run.
  bool Run();
  // Safe from any thread, also before Run() has started: a later Run()
  // then returns at once.
  void Stop();

  // One line per request (verb, path, status), control bytes escaped; never
  // headers, bodies or queries. Lines come one at a time.
  void SetLogger(std::function<void(const std::string&)> logger);

  // At most `limit` requests per `window`, counted from the window's first
  // request; beyond them 429 with Retry-After. Throws std::invalid_argument.
  void SetQuota(int limit, std::chrono::seconds window);

  // Every reply is held `low` to `high` (drawn uniformly) before it leaves,
  // without holding up other requests. Throws std::invalid_argument.
  void SetLatency(std::chrono::milliseconds low, std::chrono::milliseconds high);

  // GETs between their arrival and the end of their reply, latency included.
  int ConcurrentGets() const;

  // Connections accepted since the start.
  std::size_t AcceptedConnections() const;

 private:
  class TFront;
  std::unique_ptr<TFront> FFront;
};

// For the request log: printable ASCII and well-formed UTF-8 text stay as
// they are, a backslash is doubled, every other byte becomes \xNN.
std::string EscapeForLog(std::string_view text);

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsWellFormedUtf8(std::string_view text);

}  // namespace QD::Sandbox
