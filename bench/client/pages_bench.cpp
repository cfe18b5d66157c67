// "Carregar todos" of 10 000 charges: the pages after the first fetched over
// a pool of connections (FetchAllPagesParallel) against the same pages one
// after another (FetchAllPages), both through TQDAsaas against a child
// asaas-sandbox over HTTPS. With 150 ms of latency a reply, the wall time is
// compared; with none, the CPU time of this whole process (every worker
// thread; the sandbox is another process). The sides take turns.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "QDAsaas.h"
#include "SandboxHarness.h"
#include "SandboxService.h"

namespace {

using namespace QD;

constexpr const char* kKey = "$aact_hmlg_000PagesBenchKey0000000000000000000000";
constexpr int kCharges = 10000;
constexpr double kWallGoal = 0.15;
constexpr double kCpuGoal = 1.3;
constexpr int kServiceConcurrentGets = 50;

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A store of kCharges charges written in this process, before any sandbox serves it.
std::string SeededDir() {
  static const Sandbox::Testing::TTempDir dir{"pages-bench"};
  static const bool seeded = [] {
    Sandbox::TServiceOptions options;
    options.ApiKey = kKey;
    options.StorePath = dir.Path() + "/sandbox.db";
    Sandbox::TSandboxService service(options);
    const auto send = [&](const std::string& path, const Sandbox::TJson& body) {
      const Sandbox::TApiResponse r =
          Sandbox::Testing::Send(service, "POST", path, body.dump(), kKey);
      if (r.Status != 200) throw std::runtime_error(r.Body);
      return Sandbox::TJson::parse(r.Body);
    };
    const std::string customer =
        send("/v3/customers", {{"name", "Cliente Bench"}, {"cpfCnpj", "52998224725"}})["id"];
    const std::string due = Sandbox::FormatIsoDate(service.CurrentDay() + 30);
    for (int i = 0; i < kCharges; ++i)
      send("/v3/payments", {{"customer", customer},
                            {"billingType", i % 2 ? "PIX" : "BOLETO"},
                            {"value", 10 + i % 500},
                            {"dueDate", due},
                            {"description", "Pedido " + std::to_string(i)}});
    return true;
  }();
  (void)seeded;
  return dir.Path();
}

// asaas-sandbox serving the seeded store, with that latency a reply.
class TSandboxProcess {
 public:
  // Seeded here, not in the child, which must start within ReadStart's limit.
  explicit TSandboxProcess(int latencyMs)
      : FChild({"--port", "0", "--dir", SeededDir(), "--api-key", kKey, "--latency",
                std::to_string(latencyMs)},
               Sandbox::Testing::TChildSandbox::TLog::Discard) {
    FValues = FChild.ReadStart(std::chrono::seconds(30));
    if (FValues["API_ROOT"].empty() || FValues["CA_FILE"].empty()) {
      throw std::runtime_error("asaas-sandbox did not start (" SANDBOX_PROGRAM ")");
    }
  }
  ~TSandboxProcess() { FChild.Stop(); }

  void Point(TQDAsaas& asaas) {
    asaas.SetAmbiente(TAmbiente::Sandbox);
    asaas.SetApiRoot(TAmbiente::Sandbox, FValues["API_ROOT"]);
    asaas.SetCaFile(FValues["CA_FILE"]);
    asaas.SetApiKey(kKey);
  }

 private:
  Sandbox::Testing::TChildSandbox FChild;
  std::map<std::string, std::string> FValues;
};

// Both ways of reading the list, with what the pool's side did on the wire.
struct TLoad {
  TQDAsaas Asaas;
  std::atomic<int> InFlight{0}, Peak{0}, Refused{0};

  TPage<TPayment> Page(int offset) {
    const int now = ++InFlight;
    int seen = Peak.load();
    while (now > seen && !Peak.compare_exchange_weak(seen, now)) {
    }
    try {
      TPage<TPayment> page = Asaas.GetPagePayments(TQDAsaas::PageFilters("", offset));
      --InFlight;
      return page;
    } catch (const EAsaasException& e) {
      --InFlight;
      if (e.HttpStatus() == 429) ++Refused;
      throw;
    }
  }
  void Sequential() {
    Check(TQDAsaas::FetchAllPages<TPayment>([this](int offset) { return Page(offset); }, nullptr));
  }
  void Parallel() {
    Check(Asaas.FetchAllPagesParallel<TPayment>([this](int offset) { return Page(offset); },
                                                nullptr));
  }
  static void Check(const std::vector<TPayment>& all) {
    if (all.size() != static_cast<std::size_t>(kCharges))
      throw std::runtime_error("not every charge came: " + std::to_string(all.size()));
  }
};

// Runs the sides in turns (the order swapped each round) and reports the median of the
// per-round ratios of `clock`.
void Compare(benchmark::State& state, int latencyMs, const std::function<double()>& clock,
             int rounds, double goal) {
  try {
    TSandboxProcess sandbox(latencyMs);
    TLoad load;
    sandbox.Point(load.Asaas);
    load.Parallel();  // connections and lazy tables ready on both sides
    load.Sequential();
    load.Peak = 0;
    for (auto _ : state) {
      std::vector<double> ratios, ours, reference;
      for (int r = 0; r < rounds; ++r) {
        double tOurs = 0, tRef = 0;
        for (int side = 0; side < 2; ++side) {
          const bool oursNow = (side == 0) == (r % 2 == 0);
          const double t0 = clock();
          if (oursNow)
            load.Parallel();
          else
            load.Sequential();
          (oursNow ? tOurs : tRef) = clock() - t0;
        }
        ours.push_back(tOurs);
        reference.push_back(tRef);
        ratios.push_back(tOurs / tRef);
      }
      state.counters["ratio"] = qdbench::Median(ratios);
      state.counters["goal"] = goal;
      state.counters["ours_s"] = qdbench::Median(ours);
      state.counters["reference_s"] = qdbench::Median(reference);
      state.counters["peak_gets"] = load.Peak.load();
      state.counters["refused_429"] = load.Refused.load();
    }
    if (load.Peak > kServiceConcurrentGets)
      state.SkipWithError("more GETs at once than the service serves");
  } catch (const std::exception& e) {
    // A 429 the pool did not absorb ends up here too.
    state.SkipWithError(e.what());
  }
}

void BM_LoadAll10000At150msWallParallelVsSequential(benchmark::State& state) {
  Compare(state, 150, WallSeconds, 2, kWallGoal);
}
BENCHMARK(BM_LoadAll10000At150msWallParallelVsSequential)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LoadAll10000At0msCpuParallelVsSequential(benchmark::State& state) {
  Compare(state, 0, ProcessCpuSeconds, 7, kCpuGoal);
}
BENCHMARK(BM_LoadAll10000At0msCpuParallelVsSequential)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
