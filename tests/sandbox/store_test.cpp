// The sandbox's account outlives the process, and its network behaves like
// the service's: a store on disk, a restart on it, the concurrent GET limit.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "SandboxHarness.h"
#include "SandboxService.h"

namespace QD::Sandbox::Testing {
namespace {

// Both sides share this key: OnDisk and the --api-key argument hand it to the sandbox, while Call
// and the access_token headers send it back.
constexpr const char* kKey = "$aact_hmlg_000StoreSuiteKey00000000000000000000";

struct TCall {
  int Status = 0;
  TJson Json;
};

// Sends one request straight to the service, with no socket in between. A null body, which is also
// what {} gives, goes out as empty text, so GETs can pass {} to reach the query argument.
TCall Call(TSandboxService& service, const std::string& method, const std::string& path,
           const TJson& body = TJson(),
           const std::vector<std::pair<std::string, std::string>>& query = {}) {
  const TApiResponse response =
      Send(service, method, path, body.is_null() ? "" : body.dump(), kKey, query);
  // Parsing without exceptions turns a body that is not JSON into a discarded value, so a test can
  // still check Status.
  return {response.Status, TJson::parse(response.Body, nullptr, false)};
}

TServiceOptions OnDisk(const std::string& path, TDay today, std::uint64_t seed) {
  TServiceOptions options;
  options.ApiKey = kKey;
  options.WebBase = "https://sandbox.test";
  // The day is captured by value, so midnight passing during the test changes nothing; only the
  // clock route moves the service's date.
  options.Today = [today] { return today; };
  options.Seed = seed;
  options.StorePath = path;
  return options;
}

TEST(SandboxStore, RestartServesTheSameAccountClockAndCounters) {
  TTempDir dir;
  const std::string path = dir.Path() + "/sandbox.db";
  const TDay today = LocalToday();
  // Declared outside the block because they are compared after the first service is gone. The
  // block's end destroys that service before the second one opens the same file.
  std::string customer, charge, subscription, customers, payments, clock;
  {
    TSandboxService service(OnDisk(path, today, 1));
    EXPECT_TRUE(service.SeedDemoData());
    const TCall made =
        Call(service, "POST", "/v3/customers",
             {{"name", "Ana Lima"}, {"cpfCnpj", "52998224725"}, {"groupName", "Sul"}});
    ASSERT_EQ(made.Status, 200) << made.Json;
    customer = made.Json["id"];
    charge = Call(service, "POST", "/v3/payments",
                  {{"customer", customer},
                   {"billingType", "BOLETO"},
                   {"value", 10.5},
                   {"dueDate", FormatIsoDate(today + 1)}})
                 .Json["id"];
    subscription = Call(service, "POST", "/v3/subscriptions",
                        {{"customer", customer},
                         {"billingType", "PIX"},
                         {"value", 30},
                         {"cycle", "MONTHLY"},
                         {"nextDueDate", FormatIsoDate(today + 10)}})
                       .Json["id"];
    // The charge is due on today + 1 and the clock now stands at today + 2, so it must read
    // OVERDUE. The subscription's first due date, today + 10, is still ahead.
    ASSERT_EQ(Call(service, "POST", "/_sandbox/clock", {{"days", 2}}).Status, 200);
    EXPECT_EQ(Call(service, "GET", "/v3/payments/" + charge).Json["status"], "OVERDUE");
    // Whole replies are kept as text, so the comparison after the restart covers the order of the
    // records as well as every field.
    customers = Call(service, "GET", "/v3/customers", {}, {{"limit", "100"}}).Json.dump();
    payments = Call(service, "GET", "/v3/payments", {}, {{"limit", "100"}}).Json.dump();
    clock = Call(service, "GET", "/_sandbox/clock").Json.dump();
  }

  // Another seed would draw other id ranges: only the store can continue them.
  TSandboxService again(OnDisk(path, today, 2));
  EXPECT_FALSE(again.SeedDemoData());
  EXPECT_EQ(Call(again, "GET", "/_sandbox/clock").Json.dump(), clock);
  EXPECT_EQ(Call(again, "GET", "/v3/customers", {}, {{"limit", "100"}}).Json.dump(), customers);
  EXPECT_EQ(Call(again, "GET", "/v3/payments", {}, {{"limit", "100"}}).Json.dump(), payments);

  const TCall next =
      Call(again, "POST", "/v3/customers", {{"name", "Bruno"}, {"cpfCnpj", "11144477735"}});
  // Drops the four characters of "cus_" and reads the rest as a number: "cus_000012" gives 12. The
  // next customer must then get 13, with no gap or reuse after the restart.
  const auto number = [](const TJson& id) { return std::stoull(id.get<std::string>().substr(4)); };
  EXPECT_EQ(number(next.Json["id"]), number(TJson(customer)) + 1);
  const TJson newest = Call(again, "GET", "/v3/customers", {}, {{"limit", "1"}}).Json["data"][0];
  EXPECT_EQ(newest["id"], next.Json["id"]);  // the creation order goes on too

  // The subscription still generates its charges on the days that pass after the restart:
  // one more a month later.
  auto generated = [&] {
    return Call(again, "GET", "/v3/subscriptions/" + subscription + "/payments")
        .Json["totalCount"]
        .get<int>();
  };
  // Counted before the clock moves, so the check is on the difference and does not depend on how
  // many charges were generated ahead of time.
  const int before = generated();
  // No month is longer than 31 days, so this step covers a full monthly cycle whatever day the
  // test runs on.
  ASSERT_EQ(Call(again, "POST", "/_sandbox/clock", {{"days", 31}}).Status, 200);
  EXPECT_EQ(generated(), before + 1);
  const TCall grouped =
      Call(again, "GET", "/v3/payments", {}, {{"customerGroupName", "sul"}, {"limit", "100"}});
  // The group holds the subscription's before + 1 charges and the single BOLETO charge: with
  // before = 1, that is 2 + 1 = 3. The customer was saved under "Sul", so the filter must ignore
  // case.
  EXPECT_EQ(grouped.Json["totalCount"], before + 2) << grouped.Json;
}

// The text of a record as served, without the address of the sandbox that served it.
std::string WithoutHost(const std::string& body, const std::string& host) {
  std::string text = body;
  // Each pass searches from the start again, so host must be non-empty and must not occur in
  // "HOST", or the loop would never end.
  for (std::size_t at; (at = text.find(host)) != std::string::npos;)
    text.replace(at, host.size(), "HOST");
  return text;
}

// A sandbox running as a child process, with an HTTPS client connected to it. The constructor
// throws if the child does not report a usable address.
struct TRunning {
  explicit TRunning(const std::vector<std::string>& args) : Child(args) {
    Values = Child.ReadStart();
    // A missing key yields an empty string here, which the prefix check below rejects.
    Root = Values["API_ROOT"];
    if (Root.rfind("https://127.0.0.1:", 0) != 0)
      throw std::runtime_error("no start: " + Child.Stdout);
    Host = Root.substr(0, Root.find("/api/v3/"));
    Client = std::make_unique<httplib::SSLClient>("127.0.0.1", std::stoi(Root.substr(18)));
    Client->set_ca_cert_path(Values["CA_FILE"].c_str());
    Client->enable_server_certificate_verification(true);
    Client->set_keep_alive(true);
    Client->set_default_headers({{"access_token", kKey}});
  }
  // Throws on a transport error and on any status but 200, so callers can use the reply unchecked
  // and a write is counted only once it was answered.
  TJson Send(const std::string& method, const std::string& path, const TJson& body = TJson()) {
    httplib::Result r = method == "GET"      ? Client->Get(path)
                        : method == "DELETE" ? Client->Delete(path)
                                             : Client->Post(path, body.dump(), "application/json");
    if (!r) throw std::runtime_error(method + " " + path + ": " + httplib::to_string(r.error()));
    if (r->status != 200) throw std::runtime_error(method + " " + path + ": " + r->body);
    return TJson::parse(r->body);
  }

  // Declared first and so destroyed last: the client is gone before the child is.
  TChildSandbox Child;
  std::map<std::string, std::string> Values;
  std::string Root, Host;
  std::unique_ptr<httplib::SSLClient> Client;
};

TEST(SandboxStoreProgram, WritesAnsweredBeforeKillNineAreServedAfterRestart) {
  TTempDir dir;
  const std::vector<std::string> args = {"--port",    "0",  "--dir", dir.Path(),
                                         "--api-key", kKey, "--seed"};
  std::map<std::string, std::string> expected;  // id -> the record as its last write left it
  int writes = 0;
  {
    std::vector<std::string> first = args;
    first.insert(first.end(), {"--latency", "0-2"});
    TRunning sandbox(first);
    // Writing to a known id replaces its expected text but still adds to writes, which counts
    // requests rather than records.
    auto keep = [&](const TJson& record) {
      expected[record["id"]] = WithoutHost(record.dump(), sandbox.Host);
      ++writes;
    };
    sandbox.Send("POST", "/_sandbox/clock", {{"days", 3}});
    ++writes;
    std::vector<std::string> customers;
    for (const char* cpf : {"52998224725", "11144477735", "39053344705", "86288366757"}) {
      const TJson c =
          sandbox.Send("POST", "/api/v3/customers", {{"name", "Cliente"}, {"cpfCnpj", cpf}});
      keep(c);
      customers.push_back(c["id"]);
    }
    std::vector<std::string> charges;
    // Bounded by writes, not by i: the clock and four customers make 5, so 193 charges bring it to
    // 198. The cash receipt and the deletion below make 200.
    for (int i = 0; writes < 198; ++i) {
      const TJson p = sandbox.Send("POST", "/api/v3/payments",
                                   {{"customer", customers[i % 4]},
                                    {"billingType", i % 2 ? "PIX" : "BOLETO"},
                                    {"value", 10 + i},
                                    {"dueDate", FormatIsoDate(LocalToday() + 30)},
                                    {"description", "Pedido " + std::to_string(i)}});
      keep(p);
      charges.push_back(p["id"]);
    }
    // The payment date comes from the sandbox's clock, which runs three days ahead of the real
    // one. The value matches charge 0, created with 10 + 0.
    keep(sandbox.Send(
        "POST", "/api/v3/payments/" + charges[0] + "/receiveInCash",
        {{"paymentDate", sandbox.Send("GET", "/_sandbox/clock")["today"]}, {"value", 10}}));
    // The expected record is built from the earlier copy, not from the DELETE reply: a deleted
    // charge must still be served, with nothing but its deleted flag changed.
    TJson removed = TJson::parse(expected[charges[1]]);
    sandbox.Send("DELETE", "/api/v3/payments/" + charges[1]);
    ++writes;
    removed["deleted"] = true;
    expected[charges[1]] = removed.dump();
    // No clean stop: whatever was answered must already be on disk.
    sandbox.Child.Stop(SIGKILL);
  }
  ASSERT_EQ(writes, 200);

  TRunning again(args);
  EXPECT_EQ(again.Send("GET", "/_sandbox/clock")["daysAdvanced"], 3);
  // Seeded once: the restart's --seed adds nothing to an account with customers.
  EXPECT_EQ(again.Send("GET", "/api/v3/customers")["totalCount"], 3 + 4);
  // The port may differ between the two runs, so both sides are compared with the host replaced.
  for (const auto& [id, record] : expected) {
    const std::string kind = id.rfind("cus_", 0) == 0 ? "customers/" : "payments/";
    EXPECT_EQ(WithoutHost(again.Send("GET", "/api/v3/" + kind + id).dump(), again.Host), record);
  }
  EXPECT_EQ(again.Child.Stop(SIGTERM), 0);
}

TEST(SandboxNetwork, TheFiftyFirstConcurrentGetIsRefused) {
  TInProcessSandbox sandbox(kKey);
  // Builds a new client per call, because a single client sends its requests one after another and
  // could not hold many GETs open together.
  auto client = [&] {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", sandbox.Port);
    c->set_ca_cert_path(sandbox.Tls.CaFile.c_str());
    c->enable_server_certificate_verification(true);
    c->set_default_headers({{"access_token", kKey}});
    // Has to outlast the one-minute latency, or the held GETs could time out on the client's side.
    c->set_read_timeout(120, 0);
    return c;
  };
  // A latency far longer than the test keeps the first GETs in flight until the server stops.
  sandbox.Server->SetLatency(std::chrono::minutes(1), std::chrono::minutes(1));
  constexpr int kLimit = TSandboxServer::kMaxConcurrentGets;
  std::atomic<int> served{0};
  std::vector<std::thread> slow;
  for (int i = 0; i < kLimit; ++i) {
    slow.emplace_back([&] {
      auto r = client()->Get("/api/v3/customers");
      if (r && r->status == 200) ++served;
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // Starting the threads does not mean their requests have arrived. The extra GET is refused only
  // once the server counts kLimit of them, and the deadline keeps a failure from hanging the test.
  while (sandbox.Server->ConcurrentGets() < kLimit && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(sandbox.Server->ConcurrentGets(), kLimit);

  // Must follow the wait above: GETs arriving with no latency would finish at once and never add
  // up to the limit. Those already held stay in flight.
  sandbox.Server->SetLatency(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
  auto refused = client()->Get("/api/v3/customers");
  ASSERT_TRUE(refused);
  ASSERT_EQ(refused->status, 429);
  EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
  const TJson envelope = TJson::parse(refused->body, nullptr, false);
  EXPECT_EQ(envelope["errors"][0]["code"], "rate_limit_exceeded");
  EXPECT_EQ(envelope["errors"][0]["description"], "Limite de requisições concorrentes atingido");
  // Only GETs are counted.
  auto write = client()->Post("/api/v3/customers", R"({"name":"Ana","cpfCnpj":"52998224725"})",
                              "application/json");
  ASSERT_TRUE(write);
  // Succeeds while the GET limit is still fully used.
  EXPECT_EQ(write->status, 200);

  // Stopping ends the held replies at once; every one of them is answered.
  sandbox.Server->Stop();
  // Joining comes after Stop, which releases the threads, and before served is read, so every
  // increment is included.
  for (auto& t : slow) t.join();
  EXPECT_EQ(served.load(), kLimit);
}

}  // namespace
}  // namespace QD::Sandbox::Testing
