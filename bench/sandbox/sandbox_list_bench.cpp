// CPU cost of one page of 100 charges from the sandbox's list when its store
// holds 10 000 charges, against the same page when it holds only 100. Both
// stores are files on disk, as under `--dir`; requests go straight to the
// service (no HTTPS), so only the sandbox's own work is measured.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "BenchRatio.h"
#include "SandboxHarness.h"
#include "SandboxService.h"

namespace {

using namespace QD::Sandbox;

constexpr const char* kKey = "$aact_hmlg_000SandboxBenchKey000000000000000000";
constexpr double kGoal = 2.0;

TApiResponse Send(TSandboxService& service, const std::string& method, const std::string& path,
                  const std::string& body = "",
                  const std::vector<std::pair<std::string, std::string>>& query = {}) {
  return Testing::Send(service, method, path, body, kKey, query);
}

// A sandbox whose store, in a directory of its own, holds `charges` charges of ten customers.
class TAccount {
 public:
  explicit TAccount(int charges) {
    TServiceOptions options;
    options.ApiKey = kKey;
    options.StorePath = FDir.Path() + "/sandbox.db";
    Service = std::make_unique<TSandboxService>(options);
    const std::string cpfs[] = {"52998224725", "11144477735", "39053344705", "86288366757",
                                "71428793860", "35355138047", "93541134780", "28625587887",
                                "04380497054", "81154624030"};
    std::vector<std::string> customers;
    for (const auto& cpf : cpfs) {
      const TApiResponse r = Send(*Service, "POST", "/v3/customers",
                                  TJson{{"name", "Cliente " + cpf}, {"cpfCnpj", cpf}}.dump());
      if (r.Status != 200) throw std::runtime_error(r.Body);
      customers.push_back(TJson::parse(r.Body)["id"]);
    }
    const std::string due = FormatIsoDate(Service->CurrentDay() + 30);
    const char* kinds[] = {"BOLETO", "PIX", "UNDEFINED"};
    for (int i = 0; i < charges; ++i) {
      const TJson body = {{"customer", customers[static_cast<std::size_t>(i) % customers.size()]},
                          {"billingType", kinds[i % 3]},
                          {"value", 10 + i % 500},
                          {"dueDate", due},
                          {"description", "Pedido " + std::to_string(i)},
                          {"externalReference", "REF-" + std::to_string(i)}};
      const TApiResponse r = Send(*Service, "POST", "/v3/payments", body.dump());
      if (r.Status != 200) throw std::runtime_error(r.Body);
    }
  }

  // One page of 100 of the charge list; throws unless it is a full page.
  void Page(std::int64_t offset) {
    const TApiResponse r = Send(*Service, "GET", "/v3/payments", "",
                                {{"limit", "100"}, {"offset", std::to_string(offset)}});
    if (r.Status != 200 || r.Body.size() < 100 * 1000) throw std::runtime_error("short page");
    benchmark::DoNotOptimize(r.Body.data());
  }

  // Removed after the service that writes into it.
  const Testing::TTempDir FDir{"sandbox-bench"};
  std::unique_ptr<TSandboxService> Service;
};

TAccount& Large() {
  static TAccount account(10000);
  return account;
}
TAccount& Small() {
  static TAccount account(100);
  return account;
}

void BM_SandboxChargeListFirstPage10000vs100(benchmark::State& state) {
  qdbench::MeasureRatio(
      state, [] { Large().Page(0); }, [] { Small().Page(0); }, kGoal);
}
BENCHMARK(BM_SandboxChargeListFirstPage10000vs100)->Iterations(1)->Unit(benchmark::kMillisecond);

// The deepest page walks the index past the 9 900 before it: reported only.
void BM_SandboxChargeListLastPage10000vs100(benchmark::State& state) {
  qdbench::MeasureRatio(
      state, [] { Large().Page(9900); }, [] { Small().Page(0); }, 0);
}
BENCHMARK(BM_SandboxChargeListLastPage10000vs100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
