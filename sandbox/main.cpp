// asaas-sandbox: a local, stateful stand-in of the payment service's API v3.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "CivilDate.h"
#include "SandboxRateLimit.h"
#include "SandboxServer.h"
#include "SandboxService.h"
#include "SandboxTls.h"

namespace {

// The defaults quoted here are plain text; the real ones are set in main, TWebhookOptions and
// TRateLimiter, so a change there must be repeated here.
const char* kUsage =
    "usage: asaas-sandbox [--port N] [--api-key K] [--dir DIR] [--seed] [--today DATE]\n"
    "                     [--quota N] [--quota-window SECONDS] [--latency MS[-MS]]\n"
    "                     [--webhook-time-scale F] [--webhook-timeout SECONDS]\n"
    "                     [--webhook-duplicates] [--webhook-accept-2xx]\n"
    "  --port N     port on 127.0.0.1 (default 8443; 0 = any free port)\n"
    "  --api-key K  the only key accepted (default: the built-in demo key, printed at start)\n"
    "  --dir DIR    where the account (sandbox.db), the throwaway CA and the server\n"
    "               certificate live (default ./asaas-sandbox-data); a restart on the\n"
    "               same DIR serves the same account, its clock included\n"
    "  --seed       start with a few demo customers, charges and a subscription\n"
    "               (only into an account that has no customers yet)\n"
    "  --quota N    requests allowed per window before 429 (default 25000)\n"
    "  --quota-window SECONDS\n"
    "               length of that window, from its first request (default 43200)\n"
    "  --latency MS or MS-MS\n"
    "               hold every reply this many milliseconds, or a uniformly drawn\n"
    "               number between the two, as a distant server would (default 0)\n"
    "  --today DATE the sandbox's date at start (YYYY-MM-DD); it then runs with the\n"
    "               machine's days. POST /_sandbox/clock {\"days\": N} moves it on\n"
    "  --webhook-time-scale F\n"
    "               multiplies the webhook retry waits (default 1; 0.001 turns 30 s\n"
    "               into 30 ms; 0 retries at once)\n"
    "  --webhook-timeout SECONDS\n"
    "               how long a webhook receiver may take to answer (default 10)\n"
    "  --webhook-duplicates\n"
    "               deliver every webhook event twice, with the same id\n"
    "  --webhook-accept-2xx\n"
    "               count any 2xx answer as delivered (the service counts only 200)\n";

int Usage(const std::string& problem) {
  std::cerr << "asaas-sandbox: " << problem << "\n" << kUsage;
  return 2;
}

// An empty text needs its own test, because strtol then leaves end on the closing null as if all
// had been read. errno catches numbers too big for a long, which strtol would otherwise clamp.
bool ParseCount(const std::string& text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || n < low || n > high) return false;
  out = n;
  return true;
}

// Each connection holds a descriptor; the soft default of 1024 would cap
// them below what the server is built to hold.
void RaiseDescriptorLimit() {
  rlimit limit{};
  // Raising the soft limit up to the hard one needs no privileges. A failure is ignored, and the
  // server then runs with the limit it had.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

// Reads the options, builds the service and the server in front of it, then blocks in Run() until
// a signal or an error ends it. The exit status is 2 for a refused command line, 1 for a failure
// while starting or running, and 0 after a normal stop or --help.
int main(int argc, char** argv) {
  using namespace QD::Sandbox;
  int port = 8443;
  std::string apiKey;
  bool keyGiven = false;
  std::string dir = "asaas-sandbox-data";
  bool seed = false;
  std::optional<TDay> startDay;
  long quota = QD::Sandbox::TRateLimiter::kDefaultLimit;
  long quotaWindow = QD::Sandbox::TRateLimiter::kDefaultWindow.count();
  long latencyLow = 0;
  long latencyHigh = 0;
  TWebhookOptions webhooks;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as the option's value and steps i past it. With none left it returns
    // false, so the option's branch is not taken and the chain ends in the last else. The argument
    // is taken whatever it looks like: "--port --seed" is refused as a bad port.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    long n = 0;
    if (arg == "--port" && value(text)) {
      if (!ParseCount(text, 0, 65535, n)) return Usage("bad port: " + text);
      port = static_cast<int>(n);
    } else if (arg == "--quota" && value(text)) {
      if (!ParseCount(text, 1, 1000000000, quota)) return Usage("bad quota: " + text);
    } else if (arg == "--quota-window" && value(text)) {
      if (!ParseCount(text, 1, 1000000000, quotaWindow)) {
        return Usage("bad quota window: " + text);
      }
    } else if (arg == "--latency" && value(text)) {
      // One number serves as both bounds. "50-200" splits at the first dash into 50 and 200, "50"
      // gives 50 and 50, and "-5" leaves an empty low part, which ParseCount refuses.
      const auto dash = text.find('-');
      const std::string low = text.substr(0, dash);
      const std::string high = dash == std::string::npos ? low : text.substr(dash + 1);
      if (!ParseCount(low, 0, 60000, latencyLow) || !ParseCount(high, 0, 60000, latencyHigh) ||
          latencyHigh < latencyLow) {
        return Usage("bad latency (MS or MS-MS, 0 to 60000): " + text);
      }
    } else if (arg == "--webhook-time-scale" && value(text)) {
      char* end = nullptr;
      errno = 0;
      const double scale = std::strtod(text.c_str(), &end);
      // The form !(scale >= 0) also refuses NaN, which strtod accepts and which would pass a plain
      // scale < 0 test. Infinity falls to the upper bound.
      if (text.empty() || *end != '\0' || errno != 0 || !(scale >= 0) || scale > 1000) {
        return Usage("bad webhook time scale: " + text);
      }
      webhooks.TimeScale = scale;
    } else if (arg == "--webhook-timeout" && value(text)) {
      if (!ParseCount(text, 1, 600, n)) return Usage("bad webhook timeout: " + text);
      webhooks.Timeout = std::chrono::seconds(n);
    } else if (arg == "--webhook-duplicates") {
      webhooks.Duplicates = true;
    } else if (arg == "--webhook-accept-2xx") {
      webhooks.AcceptAny2xx = true;
    } else if (arg == "--api-key" && value(apiKey)) {
      keyGiven = true;
    } else if (arg == "--dir" && value(dir)) {
    } else if (arg == "--seed") {
      seed = true;
    } else if (arg == "--today" && value(text)) {
      startDay = ParseIsoDate(text);
      if (!startDay) return Usage("bad date (YYYY-MM-DD): " + text);
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      return Usage("unknown or incomplete option: " + arg);
    }
  }
  // The flag decides, not an empty apiKey, so an empty key given by the operator is not replaced
  // by the demo key.
  if (!keyGiven) apiKey = kDemoApiKey;
  // The operator's key is never echoed, not even in these refusals.
  if (!IsWellFormedApiKey(apiKey)) {
    return Usage(
        "the API key given is not shaped like a key (\"$aact_\" followed by letters, "
        "digits or _-+/=:.$)");
  }
  if (IsProductionApiKey(apiKey)) {
    return Usage("the API key given is a production key; the sandbox refuses to hold one");
  }

  // Signals are taken by one thread, so the server never stops mid-request.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must come before the service and the server are built: threads inherit their creator's mask,
  // so none started later can take these signals, and sigwait below needs them blocked.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    const TTlsFiles tls = EnsureTlsMaterial(dir);
    TServiceOptions options;
    options.ApiKey = apiKey;
    options.StorePath = (std::filesystem::path(dir) / "sandbox.db").string();
    options.StartDay = startDay;
    options.Webhooks = webhooks;
    options.Seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Declared before the server and so destroyed after it, since the server is built on it.
    TSandboxService service(options);
    RaiseDescriptorLimit();
    TSandboxServer server(service, tls);
    server.SetQuota(static_cast<int>(quota), std::chrono::seconds(quotaWindow));
    server.SetLatency(std::chrono::milliseconds(latencyLow),
                      std::chrono::milliseconds(latencyHigh));
    server.SetLogger([](const std::string& line) { std::cerr << line << std::endl; });
    // With port 0 the port is known only now, so the address printed and given to the service is
    // built from the result, not from the option.
    const int bound = server.Bind(port);
    const std::string host = "https://127.0.0.1:" + std::to_string(bound);
    service.SetWebBase(host);
    if (seed && !service.SeedDemoData()) {
      std::cerr << "asaas-sandbox: the account in " << dir
                << " already has customers; --seed added nothing" << std::endl;
    }

    // Standard output carries these NAME=value lines and READY, while log lines and errors go to
    // standard error. The endl after READY flushes the whole block, which a pipe could otherwise
    // hold back.
    std::cout << "API_ROOT=" << host << "/api/v3/\n"
              << "API_ROOT_V3=" << host << "/v3/\n"
              << "CA_FILE=" << tls.CaFile << "\n";
    if (!keyGiven) std::cout << "API_KEY=" << kDemoApiKey << "\n";
    std::cout << "READY" << std::endl;

    std::thread watcher([&] {
      int received = 0;
      // Sleeps until one of the blocked signals is pending; Stop() then ends Run() on the main
      // thread.
      sigwait(&signals, &received);
      server.Stop();
    });
    const bool ran = server.Run();
    // If Run() ended by itself, the watcher is still in sigwait and the join would wait for a
    // signal that may not come; this wakes it. It has to precede the join, after which the
    // thread's id is no longer valid.
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    // Comes after Run() has returned, when the server no longer feeds the service new requests.
    service.StopDeliveries();
    if (!ran) {
      std::cerr << "asaas-sandbox: the server stopped with an error" << std::endl;
      return 1;
    }
    std::cerr << "asaas-sandbox: stopped" << std::endl;
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "asaas-sandbox: " << error.what() << std::endl;
    return 1;
  }
}
