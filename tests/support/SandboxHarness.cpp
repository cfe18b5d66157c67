/*
 * Sets up and tears down the sandbox for tests. The in-process server gets its TLS files in a
 * temporary directory, binds its port before its loop thread starts, and is stopped and joined on
 * destruction. The child process is forked with its output on pipes: ReadStart() takes the startup
 * lines from standard output, a thread collects standard error, and Wait() reaps the child and
 * gathers what is left. ReadStart() has to come before Wait(), which reads standard output to its
 * end.
 */
#include "SandboxHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace QD::Sandbox::Testing {

namespace {

std::string ReadToEnd(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

}  // namespace

TTempDir::TTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(FPath, ignored);
}

TApiResponse Send(TSandboxService& service, const std::string& method, const std::string& path,
                  const std::string& body, std::optional<std::string> key,
                  const std::vector<std::pair<std::string, std::string>>& query) {
  TApiRequest request;
  request.Method = method;
  request.Path = path;
  request.Query = query;
  request.AccessToken = std::move(key);
  request.Body = body;
  request.HasBody = !body.empty();
  return service.Handle(request);
}

TInProcessSandbox::TInProcessSandbox(const std::string& apiKey, TServerLimits limits,
                                     TWebhookOptions webhooks)
    : Tls(EnsureTlsMaterial(FDir.Path() + "/tls")) {
  TServiceOptions options;
  options.ApiKey = apiKey;
  options.Webhooks = webhooks;
  Service = std::make_unique<TSandboxService>(options);
  Server = std::make_unique<TSandboxServer>(*Service, Tls, limits);
  // Port 0 lets the system choose, so the address can only be composed after Bind().
  Port = Server->Bind(0);
  Host = "https://127.0.0.1:" + std::to_string(Port);
  Service->SetWebBase(Host);
  FThread = std::thread([this] { Server->Run(); });
}

TInProcessSandbox::~TInProcessSandbox() {
  // Safe whether or not the loop has started yet.
  Server->Stop();
  FThread.join();
}

TChildSandbox::TChildSandbox(std::vector<std::string> args, TLog log) {
  std::string program = SANDBOX_PROGRAM;
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (log == TLog::Discard) {
    // -1 marks that there is nothing to read, so no reader thread is started.
    err[0] = -1;
    err[1] = open("/dev/null", O_WRONLY | O_CLOEXEC);
  } else if (pipe2(err, O_CLOEXEC) != 0) {
    err[1] = -1;
  }
  if (err[1] < 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("cannot open the child's standard error");
  }
  // The pointers refer to program and args, which must outlive execv.
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  FPid = fork();
  if (FPid < 0) {
    for (int fd : {out[0], out[1], err[0], err[1]})
      if (fd >= 0) close(fd);
    throw std::runtime_error("fork failed");
  }
  if (FPid == 0) {
    // dup2 clears close-on-exec on the copies, so they survive execv while the original pipe ends
    // do not.
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // With a write end still open here, reading to the end would never finish.
  close(out[1]);
  close(err[1]);
  FOut = out[0];
  FErr = err[0];
  if (FErr >= 0) FErrReader = std::thread([this] { FErrText = ReadToEnd(FErr); });
}

TChildSandbox::~TChildSandbox() {
  if (FPid > 0 && !FReaped) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  if (FErrReader.joinable()) FErrReader.join();
  close(FOut);
  if (FErr >= 0) close(FErr);
}

std::map<std::string, std::string> TChildSandbox::ReadStart(std::chrono::seconds limit) {
  std::map<std::string, std::string> values;
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{FOut, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    // Reading single bytes leaves everything after READY in the pipe for Wait().
    if (read(FOut, &c, 1) != 1) break;
    Stdout += c;
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line == "READY") break;
    // Splits at the first '=': "A=b=c" gives key "A" and value "b=c".
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    line.clear();
  }
  return values;
}

int TChildSandbox::Stop(int signal) {
  kill(FPid, signal);
  return Wait();
}

int TChildSandbox::Wait() {
  int status = 0;
  waitpid(FPid, &status, 0);
  FReaped = true;
  // The reader thread fills FErrText without a lock, so it must end before the text is copied.
  if (FErrReader.joinable()) FErrReader.join();
  Stderr = FErrText;
  Stdout += ReadToEnd(FOut);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace QD::Sandbox::Testing
