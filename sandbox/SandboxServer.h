// HTTPS on loopback in front of TSandboxService.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "SandboxService.h"
#include "SandboxTls.h"

namespace httplib {
class SSLServer;
}

namespace QD::Sandbox {

class TSandboxServer {
 public:
  // Larger request bodies are refused with 413.
  static constexpr std::size_t kMaxBodyBytes = 1 << 20;

  // Throws std::runtime_error when the certificate or key cannot be used.
  TSandboxServer(TSandboxService& service, const TTlsFiles& tls);
  ~TSandboxServer();
  TSandboxServer(const TSandboxServer&) = delete;
  TSandboxServer& operator=(const TSandboxServer&) = delete;

  // Binds 127.0.0.1 (port 0 = any free port) and returns the port; from
  // here on connections are queued. Throws std::runtime_error.
  int Bind(int port);
  // Serves until Stop(); returns false when the server could not run.
  bool Run();
  // Safe from any thread, also before Run() has started.
  void Stop();

  // One line per request (verb, path, status); never headers, bodies or queries.
  void SetLogger(std::function<void(const std::string&)> logger);

 private:
  TSandboxService& FService;
  std::unique_ptr<httplib::SSLServer> FServer;
  std::function<void(const std::string&)> FLogger;
};

}  // namespace QD::Sandbox
