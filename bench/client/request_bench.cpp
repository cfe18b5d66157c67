// CPU cost of a request through TQDCloud against one reused bare libcurl
// handle, both asking a child asaas-sandbox for `customers/?limit=10` over
// HTTPS on loopback. Only the calling thread's CPU time counts (the sandbox
// runs in its own process); the two clients take turns in blocks so that
// any drift of the machine touches both alike.
//
// The benchmark and its sandbox share one CPU. Spread over two, each client
// pays for waking a thread on the other CPU or not depending on where the
// sandbox happens to run the thread of its connection, and one run's ratio
// came out 0.6 and the next 2.2 for the same code.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "QDCloud.h"
#include "SandboxHarness.h"

namespace {

constexpr int kRequests = 200;  // per client and round
constexpr int kBlock = 10;      // requests of one client before the other's turn
constexpr int kRounds = 15;
constexpr double kRatioGoal = 1.2;
constexpr double kWallGoalSeconds = 2.0;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// asaas-sandbox as a child process, seeded, on a free port.
class TSandbox {
 public:
  TSandbox() {
    Values = FChild.ReadStart(std::chrono::seconds(15));
    if (Values["API_ROOT"].empty() || Values["CA_FILE"].empty() || Values["API_KEY"].empty()) {
      throw std::runtime_error("asaas-sandbox did not start (" SANDBOX_PROGRAM ")");
    }
  }
  ~TSandbox() { FChild.Stop(); }

  std::map<std::string, std::string> Values;

 private:
  QD::Sandbox::Testing::TTempDir FDir{"request-bench"};
  QD::Sandbox::Testing::TChildSandbox FChild{{"--port", "0", "--dir", FDir.Path(), "--seed"},
                                             QD::Sandbox::Testing::TChildSandbox::TLog::Discard};
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The reference: what a program that only needs these GETs would write.
class TBareCurl {
 public:
  TBareCurl(const std::string& url, const std::string& caFile, const std::string& key) {
    FEasy = curl_easy_init();
    FHeaders = curl_slist_append(nullptr, ("access_token: " + key).c_str());
    curl_easy_setopt(FEasy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(FEasy, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(FEasy, CURLOPT_HTTPHEADER, FHeaders);
    curl_easy_setopt(FEasy, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(FEasy, CURLOPT_WRITEDATA, &FBody);
  }
  ~TBareCurl() {
    curl_slist_free_all(FHeaders);
    curl_easy_cleanup(FEasy);
  }
  const std::string& Get() {
    FBody.clear();
    CURLcode rc = curl_easy_perform(FEasy);
    if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
    return FBody;
  }

 private:
  CURL* FEasy = nullptr;
  curl_slist* FHeaders = nullptr;
  std::string FBody;
};

void CheckList(const std::string& body) {
  if (body.find("\"object\":\"list\"") == std::string::npos)
    throw std::runtime_error("unexpected reply: " + body.substr(0, 200));
}

// Keeps the process (and the children it starts) on the one CPU it runs on
// now, and gives the old set back at the end.
class TOneCpu {
 public:
  TOneCpu() {
    if (sched_getaffinity(0, sizeof FOld, &FOld) != 0) return;
    const int cpu = sched_getcpu();
    if (cpu < 0 || !CPU_ISSET(cpu, &FOld)) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    FPinned = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~TOneCpu() {
    if (FPinned) sched_setaffinity(0, sizeof FOld, &FOld);
  }
  bool Pinned() const { return FPinned; }

 private:
  cpu_set_t FOld{};
  bool FPinned = false;
};

void BM_RequestCpuAgainstBareCurl(benchmark::State& state) {
  TOneCpu oneCpu;
  if (!oneCpu.Pinned()) {
    state.SkipWithError("cannot keep the benchmark and the sandbox on one CPU");
    return;
  }
  TSandbox sandbox;
  const std::string url = sandbox.Values["API_ROOT"] + "customers/?limit=10";
  const QD::TQDHeaderList headers = {{"access_token", sandbox.Values["API_KEY"]}};

  QD::TQDCloud cloud;
  cloud.SetCaFile(sandbox.Values["CA_FILE"]);
  cloud.SetContentType("application/json");
  TBareCurl bare(url, sandbox.Values["CA_FILE"], sandbox.Values["API_KEY"]);
  // One request each first, so that neither pays for first-use set-up in the rounds.
  CheckList(cloud.Get(url, nullptr, headers));
  CheckList(bare.Get());

  std::vector<double> ratios, ourCpu, bareCpu, ourWall;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double ours = 0, reference = 0, wall = 0;
      for (int block = 0; block < kRequests / kBlock; ++block) {
        auto runOurs = [&] {
          const double w0 = WallSeconds(), c0 = ThreadCpuSeconds();
          for (int i = 0; i < kBlock; ++i)
            benchmark::DoNotOptimize(cloud.Get(url, nullptr, headers));
          ours += ThreadCpuSeconds() - c0;
          wall += WallSeconds() - w0;
        };
        auto runBare = [&] {
          const double c0 = ThreadCpuSeconds();
          for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(bare.Get());
          reference += ThreadCpuSeconds() - c0;
        };
        if (block % 2 == 0) {
          runOurs();
          runBare();
        } else {
          runBare();
          runOurs();
        }
      }
      ratios.push_back(ours / reference);
      ourCpu.push_back(ours);
      bareCpu.push_back(reference);
      ourWall.push_back(wall);
    }
  }

  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["ratio"] = median(ratios);
  state.counters["goal"] = kRatioGoal;
  state.counters["ours_cpu_ms_per_req"] = median(ourCpu) * 1e3 / kRequests;
  state.counters["bare_cpu_ms_per_req"] = median(bareCpu) * 1e3 / kRequests;
  state.counters["wall_s_200"] = median(ourWall);
  state.counters["wall_goal_s"] = kWallGoalSeconds;
}
BENCHMARK(BM_RequestCpuAgainstBareCurl)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
