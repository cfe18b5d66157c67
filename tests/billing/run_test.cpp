// Runs of the import: a write that times out is looked up before it is
// called failed; a 429 in the middle slows the run and loses no row; a run
// stopped half-way and run again creates each charge once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "ImportRun.h"
#include "ImportSheet.h"
#include "QDDateTime.h"
#include "SandboxHarness.h"
#include "ScriptedServer.h"

namespace QD::Billing {
namespace {

// The sandbox service is built with this key and Point gives its clients the same one, so the two
// sides have to agree.
const std::string kKey = "$aact_hmlg_000BillingTests000000000000000000000000";

std::string Iso(const TDay& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
  return text;
}

// A due date some days from today, as the sandbox wants it.
std::string DueIn(int days) {
  // The addition is made on the encoded day number, so month and year ends roll over by
  // themselves: 20 January plus 30 gives 19 February.
  const TDay today = LocalToday();
  const TDateTimeParts p = DecodeDateTime(EncodeDate(today.Year, today.Month, today.Day) + days);
  return Iso({p.Year, p.Month, p.Day});
}

// `count` rows: two customers, values that differ, due next month.
std::vector<TChargeRow> Rows(int count) {
  // A CPF and a CNPJ, taken in turn by even and odd rows. Rows(1) therefore holds just the CPF,
  // whose digits 52998224725 are repeated by the scripted customer replies; keep the two in step.
  const char* cpfs[] = {"529.982.247-25", "11.222.333/0001-81"};
  std::string csv = "cpf/cnpj;nome;valor;vencimento;forma de pagamento;descrição\n";
  for (int i = 0; i < count; ++i)
    csv += std::string(cpfs[i % 2]) + ";Cliente " + std::to_string(i % 2) + ";" +
           std::to_string(10 + i) + ",00;" + DueIn(30) + ";pix;Mensalidade\n";
  // The text goes through the import's own reader and checks. It has no reference column, so the
  // ExternalReference that the tests compare comes out of these two calls.
  return CheckRows(ReadSheet(csv), LocalToday());
}

// The identifier is also the end of the invoice address, so a test can foretell both from one
// name. Both arguments are pasted in unescaped and must hold nothing that JSON would need escaped.
std::string PaymentJson(const std::string& id, const std::string& reference) {
  return R"({"object":"payment","id":")" + id + R"(","externalReference":")" + reference +
         R"(","invoiceUrl":"https://pay.example/i/)" + id + R"(","deleted":false})";
}

// The write's reply never comes; the charge's reference then tells whether
// the service created it.
TEST(ImportRun, TimedOutWriteIsLookedUpByItsReference) {
  for (const bool createdAnyway : {true, false}) {
    SCOPED_TRACE(createdAnyway ? "the service created it" : "the service did not");
    ::QD::Test::TScriptedServer server;
    std::atomic<bool> posted{false};
    server.SetHandler([&](const ::QD::Test::TRecordedRequest& r) -> ::QD::Test::TCannedReply {
      const ::QD::Test::THeaderFields json{{"Content-Type", "application/json"}};
      if (r.Method == "POST") {
        posted = true;
        return {.Behaviour = ::QD::Test::TBehaviour::NeverAnswer};
      }
      if (r.Target.starts_with("/api/v3/customers")) {
        return {.Headers = json, .Body = R"({"data":[{"id":"cus_1","cpfCnpj":"52998224725"}]})"};
      }
      // 18 is the length of "externalReference=". When no '&' follows, find gives npos and substr
      // stops at the end of the target. Any GET that is not for customers must carry this
      // parameter, or the offset means nothing.
      const auto at = r.Target.find("externalReference=") + 18;
      const std::string reference = r.Target.substr(at, r.Target.find('&', at) - at);
      // Before the POST this is false in both passes, so the run finds no charge and goes on to
      // write; after it, the answer is createdAnyway.
      const bool there = posted && createdAnyway;
      return {.Headers = json,
              .Body = there ? R"({"data":[)" + PaymentJson("pay_late", reference) + "]}"
                            : R"({"data":[]})"};
    });
    TQDAsaas asaas;
    asaas.SetAmbiente(TAmbiente::Sandbox);
    asaas.SetApiRoot(TAmbiente::Sandbox, server.Url("/api/v3/"));
    asaas.SetCaFile(server.CaFile());
    asaas.SetApiKey(kKey);
    asaas.SetTimeouts(5000, 1000, 0);

    const std::vector<TRowResult> results = TImportRun(asaas).Run(Rows(1));
    ASSERT_EQ(results.size(), 1u);
    std::vector<std::string> verbs;
    for (const auto& r : server.Requests()) verbs.push_back(r.Method);
    // Two reads, the single write, then the lookup that settles its fate. A second POST would mean
    // that a write of unknown outcome had been repeated, which could charge the customer twice.
    EXPECT_EQ(verbs, (std::vector<std::string>{"GET", "GET", "POST", "GET"}));
    if (createdAnyway) {
      EXPECT_EQ(results[0].Status, TRowStatus::Created);
      EXPECT_EQ(results[0].ChargeId, "pay_late");
      EXPECT_EQ(results[0].InvoiceUrl, "https://pay.example/i/pay_late");
    } else {
      EXPECT_EQ(results[0].Status, TRowStatus::Failed);
      EXPECT_FALSE(results[0].Message.empty());
    }
  }
}

// Holds a sandbox service running in the test's process and a client pointed at it. Tests import
// through Asaas, then compare References, read back from the service, with ReferencesOf the rows.
class ImportRunSandbox : public ::testing::Test {
 protected:
  void SetUp() override { Point(Asaas); }
  void Point(TQDAsaas& asaas) {
    asaas.SetAmbiente(TAmbiente::Sandbox);
    asaas.SetApiRoot(TAmbiente::Sandbox, Sandbox.ApiRoot());
    asaas.SetCaFile(Sandbox.Tls.CaFile);
    asaas.SetApiKey(kKey);
  }
  // Every live charge's reference, one entry per charge.
  std::multiset<std::string> References() {
    TQDAsaas reader;
    Point(reader);
    // A multiset keeps duplicates: a charge created twice appears twice and breaks the comparison,
    // where a set would hide it.
    std::multiset<std::string> references;
    for (const TPayment& p : TQDAsaas::FetchAllPages<TPayment>(
             [&](int offset) { return reader.GetPagePayments(TQDAsaas::PageFilters("", offset)); },
             nullptr))
      references.insert(p.ExternalReference);
    return references;
  }
  static std::multiset<std::string> ReferencesOf(const std::vector<TChargeRow>& rows) {
    std::multiset<std::string> references;
    for (const TChargeRow& row : rows) references.insert(row.ExternalReference);
    return references;
  }

  // Declared before Asaas, so it is built first and destroyed last: the service outlives the
  // client that talks to it.
  Sandbox::Testing::TInProcessSandbox Sandbox{kKey};
  TQDAsaas Asaas;
};

TEST_F(ImportRunSandbox, TooManyRequestsInTheMiddleSlowsTheRunAndLosesNoRow) {
  // Each row costs two or three requests: the quota runs out more than once.
  Sandbox.Server->SetQuota(10, std::chrono::seconds(2));
  std::mutex logMutex;
  std::vector<std::string> log;
  Sandbox.Server->SetLogger([&](const std::string& line) {
    const std::lock_guard lock(logMutex);
    log.push_back(line);
  });
  const std::vector<TChargeRow> rows = Rows(8);
  std::vector<TWaitReason> waits;
  TRunHooks hooks;
  hooks.Waiting = [&](int seconds, TWaitReason reason) {
    EXPECT_GT(seconds, 0);
    waits.push_back(reason);
  };
  // Another program spends the rest of the window just before row 4: the
  // run's next request meets a 429.
  hooks.Progress = [&](int current, int) {
    if (current != 4) return;
    // The run's own client does not see the replies that this one gets, so its last known quota is
    // out of date when it goes on to row 4.
    TQDAsaas other;
    Point(other);
    // Deletes, unlike reads, are not repeated by the client after a 429.
    for (;;) {
      // The call is made for its cost in quota, and its errors are expected. A 429 with Reset at 1
      // does not end the loop: the deletes run on into the next window and use that up too.
      try {
        other.DeletePayment("pay_000000000000");
      } catch (const EAsaasException& e) {
        // Spent with at least a second of the window left.
        if (e.HttpStatus() == 429 && other.LastRateLimit().Reset >= 2) break;
      }
    }
  };
  const std::vector<TRowResult> results = TImportRun(Asaas, {}, hooks).Run(rows);

  for (const TRowResult& r : results) EXPECT_EQ(r.Status, TRowStatus::Created) << r.Message;
  EXPECT_NE(std::find(waits.begin(), waits.end(), TWaitReason::QuotaLow), waits.end());
  {
    const std::lock_guard lock(logMutex);
    // The deletes above are refused with 429 as well; asking for a GET of the payments list makes
    // sure that the run itself met one.
    EXPECT_NE(std::find(log.begin(), log.end(), "GET /api/v3/payments/ 429"), log.end());
  }
  EXPECT_EQ(References(), ReferencesOf(rows));
}

// A write refused with 429 was not done: it is sent again after the wait.
TEST(ImportRun, WriteRefusedWith429IsSentAgainAfterTheWait) {
  ::QD::Test::TScriptedServer server;
  std::atomic<int> posts{0};
  server.SetHandler([&](const ::QD::Test::TRecordedRequest& r) -> ::QD::Test::TCannedReply {
    const ::QD::Test::THeaderFields json{{"Content-Type", "application/json"}};
    // The count rises only for a POST, since && stops at anything else. The first POST sees 0 and
    // is refused; the second sees 1 and falls through to the line that accepts it.
    if (r.Method == "POST" && posts++ == 0)
      return {.Status = 429,
              .Headers = {{"Content-Type", "application/json"},
                          {"Retry-After", "1"},
                          {"RateLimit-Limit", "10"},
                          {"RateLimit-Remaining", "0"},
                          {"RateLimit-Reset", "1"}},
              .Body = R"({"errors":[{"code":"rate_limit_exceeded","description":"Limite"}]})"};
    if (r.Method == "POST") return {.Headers = json, .Body = PaymentJson("pay_2", "x")};
    if (r.Target.starts_with("/api/v3/customers"))
      return {.Headers = json, .Body = R"({"data":[{"id":"cus_1","cpfCnpj":"52998224725"}]})"};
    return {.Headers = json, .Body = R"({"data":[]})"};
  });
  TQDAsaas asaas;
  asaas.SetAmbiente(TAmbiente::Sandbox);
  asaas.SetApiRoot(TAmbiente::Sandbox, server.Url("/api/v3/"));
  asaas.SetCaFile(server.CaFile());
  asaas.SetApiKey(kKey);
  std::vector<std::pair<int, TWaitReason>> waits;
  TRunHooks hooks;
  hooks.Waiting = [&](int seconds, TWaitReason reason) { waits.emplace_back(seconds, reason); };

  const std::vector<TRowResult> results = TImportRun(asaas, {}, hooks).Run(Rows(1));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Status, TRowStatus::Created) << results[0].Message;
  EXPECT_EQ(results[0].ChargeId, "pay_2");
  EXPECT_EQ(posts.load(), 2);
  // One wait, of exactly the second the reply asked for. Refused marks a wait after a 429, as
  // opposed to QuotaLow.
  EXPECT_EQ(waits, (std::vector<std::pair<int, TWaitReason>>{{1, TWaitReason::Refused}}));
}

TEST_F(ImportRunSandbox, StoppedRunThenRunAgainCreatesEachChargeOnce) {
  const std::vector<TChargeRow> rows = Rows(6);
  std::stop_source stop;
  TRunHooks hooks;
  hooks.Progress = [&](int current, int) {
    // Progress counts from 1 and is called before the row is handled: rows 1 to 3 are done, while
    // rows 4 to 6 are not sent but still get a result, counted as Failed.
    if (current == 4) stop.request_stop();
  };
  const std::vector<TRowResult> first = TImportRun(Asaas, {}, hooks, stop.get_token()).Run(rows);
  const TRunCounts counts = CountResults(first);
  EXPECT_EQ(counts.Created, 3);
  EXPECT_EQ(counts.Failed, 3);
  EXPECT_EQ(first[3].Message, "não enviada: importação interrompida");

  // The preview must write nothing; if it did, the run after it would find rows 4 to 6 already
  // imported and the loop below would fail.
  TRunOptions dry;
  dry.DryRun = true;
  const TRunCounts preview = CountResults(TImportRun(Asaas, dry).Run(rows));
  EXPECT_EQ(preview.AlreadyImported, 3);
  EXPECT_EQ(preview.WouldCreate, 3);

  const std::vector<TRowResult> second = TImportRun(Asaas).Run(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(second[i].Status, i < 3 ? TRowStatus::AlreadyImported : TRowStatus::Created);
    if (i < 3) {
      // A row found already imported reports the charge that the first run created.
      EXPECT_EQ(second[i].ChargeId, first[i].ChargeId);
    }
  }
  EXPECT_EQ(References(), ReferencesOf(rows));
}

}  // namespace
}  // namespace QD::Billing
