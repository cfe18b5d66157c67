// Runs a sandbox for a test: in-process on an ephemeral port, or the real
// program as a child process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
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
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sandbox-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// The service behind real HTTPS on 127.0.0.1, for the length of a test.
class TInProcessSandbox {
 public:
  explicit TInProcessSandbox(const std::string& apiKey, TServerLimits limits = {},
                             TWebhookOptions webhooks = {}) {
    Tls = EnsureTlsMaterial(FDir.Path() + "/tls");
    TServiceOptions options;
    options.ApiKey = apiKey;
    options.Webhooks = webhooks;
    Service = std::make_unique<TSandboxService>(options);
    Server = std::make_unique<TSandboxServer>(*Service, Tls, limits);
    Port = Server->Bind(0);
    Host = "https://127.0.0.1:" + std::to_string(Port);
    Service->SetWebBase(Host);
    FThread = std::thread([this] {
      Server->Run();
      FDone = true;
    });
  }
  ~TInProcessSandbox() {
    // Stop() acts only once the loop runs, so repeat it until the loop is over.
    while (!FDone) {
      Server->Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FThread.join();
  }
  std::string ApiRoot() const { return Host + "/api/v3/"; }

  TTlsFiles Tls;
  std::unique_ptr<TSandboxService> Service;
  std::unique_ptr<TSandboxServer> Server;
  int Port = 0;
  std::string Host;

 private:
  TTempDir FDir;
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

// The asaas-sandbox program as a child; stdout is read line by line.
class TChildSandbox {
 public:
  explicit TChildSandbox(std::vector<std::string> args) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    FPid = fork();
    if (FPid == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(out[0]);
      close(err[0]);
      std::vector<char*> argv;
      static std::string program = SANDBOX_PROGRAM;
      argv.push_back(program.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    FOut = out[0];
    FErr = err[0];
  }
  ~TChildSandbox() {
    if (FPid > 0 && !FReaped) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    close(FOut);
    close(FErr);
  }

  // Reads "KEY=value" lines until READY or the end of output (10 s at most).
  std::map<std::string, std::string> ReadStart() {
    std::map<std::string, std::string> values;
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{FOut, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char c;
      if (read(FOut, &c, 1) != 1) break;
      Stdout += c;
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line == "READY") break;
      const auto eq = line.find('=');
      if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
      line.clear();
    }
    return values;
  }

  // Sends `signal` and returns the exit status (-1 when it did not exit normally).
  int Stop(int signal = SIGTERM) {
    kill(FPid, signal);
    return Wait();
  }
  int Wait() {
    int status = 0;
    waitpid(FPid, &status, 0);
    FReaped = true;
    Stderr = Drain(FErr);
    Stdout += Drain(FOut);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Stdout;
  std::string Stderr;

 private:
  static std::string Drain(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
    return text;
  }
  pid_t FPid = -1;
  bool FReaped = false;
  int FOut = -1;
  int FErr = -1;
};

}  // namespace QD::Sandbox::Testing
