// The sandbox for tests and benchmarks: called in-process without sockets,
// served in-process over HTTPS on an ephemeral port, or run as the real
// program in a child process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SandboxServer.h"
#include "SandboxService.h"
#include "SandboxTls.h"

namespace QD::Sandbox::Testing {

// A fresh directory under the system's temporary folder, removed at the end.
class TTempDir {
 public:
  explicit TTempDir(const std::string& prefix = "sandbox-test");
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// One request handed straight to the service, as the HTTPS front would;
// `key` is the access_token header (none when empty). A body is announced
// only when it is not empty.
TApiResponse Send(TSandboxService& service, const std::string& method, const std::string& path,
                  const std::string& body = "", std::optional<std::string> key = std::nullopt,
                  const std::vector<std::pair<std::string, std::string>>& query = {});

// The service behind real HTTPS on 127.0.0.1, for the life of the object.
// Connections are queued from construction on: no wait for the server loop.
class TInProcessSandbox {
 public:
  explicit TInProcessSandbox(const std::string& apiKey = kDemoApiKey, TServerLimits limits = {},
                             TWebhookOptions webhooks = {});
  ~TInProcessSandbox();
  TInProcessSandbox(const TInProcessSandbox&) = delete;
  TInProcessSandbox& operator=(const TInProcessSandbox&) = delete;

  std::string ApiRoot() const { return Host + "/api/v3/"; }

 private:
  TTempDir FDir;

 public:
  TTlsFiles Tls;
  std::unique_ptr<TSandboxService> Service;
  std::unique_ptr<TSandboxServer> Server;
  int Port = 0;
  std::string Host;

 private:
  std::thread FThread;
};

// The asaas-sandbox program built beside the tests, as a child. Its standard
// output is read line by line by ReadStart(); its standard error (the request
// log) is drained all along, so a long run never blocks on a full pipe.
class TChildSandbox {
 public:
  // Discard sends the request log nowhere: for a benchmark, which has no use
  // for it and must not pay for reading it.
  enum class TLog { Keep, Discard };
  explicit TChildSandbox(std::vector<std::string> args, TLog log = TLog::Keep);
  ~TChildSandbox();
  TChildSandbox(const TChildSandbox&) = delete;
  TChildSandbox& operator=(const TChildSandbox&) = delete;

  // Reads "KEY=value" lines until READY or the end of output, `limit` at most.
  std::map<std::string, std::string> ReadStart(
      std::chrono::seconds limit = std::chrono::seconds(10));

  // Sends `signal` and returns the exit status (-1 when it did not exit normally).
  int Stop(int signal = SIGTERM);
  // Waits for the end; the exit status as Stop() gives it.
  int Wait();

  std::string Stdout;
  std::string Stderr;  // complete once Stop() or Wait() returned; empty with Discard

 private:
  pid_t FPid = -1;
  bool FReaped = false;
  int FOut = -1;
  int FErr = -1;
  std::string FErrText;
  std::thread FErrReader;
};

}  // namespace QD::Sandbox::Testing
