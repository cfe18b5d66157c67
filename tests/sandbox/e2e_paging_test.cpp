// Paging through a long customer list of the sandbox with the client library.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "QDAsaas.h"
#include "SandboxHarness.h"
#include "TaxId.h"

namespace QD::Sandbox::Testing {
namespace {

constexpr const char* kKey = "$aact_hmlg_000PagingSuiteKey00000000000000000";
// With pages of 100 this gives two full pages and a last one of 50, so both values of HasMore
// occur.
constexpr int kCustomers = 250;

class Paging : public ::testing::Test {
 protected:
  // Runs once for the whole suite, as starting a sandbox and filling it is costly. The tests share
  // the result, so they must only read: a customer added or removed by one would break the totals
  // of the other.
  static void SetUpTestSuite() {
    Shared = new TInProcessSandbox(kKey);
    // Straight into the service: 250 requests over TLS would only slow the suite.
    for (int i = 0; i < kCustomers; ++i) {
      char base[10];
      // Nine digits and the terminator fill the buffer exactly. The largest base is 100000000 +
      // 249 * 7 = 100001743, still nine digits, and each base differs, so no two customers share a
      // CPF.
      std::snprintf(base, sizeof base, "%09d", 100000000 + i * 7);
      const nlohmann::json customer = {{"name", "Cliente " + std::to_string(i)},
                                       {"cpfCnpj", CompleteCpfCnpj(base)}};
      ASSERT_EQ(Send(*Shared->Service, "POST", "/api/v3/customers", customer.dump(), kKey).Status,
                200);
    }
  }
  static void TearDownTestSuite() {
    delete Shared;
    Shared = nullptr;
  }

  void SetUp() override {
    Asaas.SetAmbiente(TAmbiente::Sandbox);
    Asaas.SetApiRoot(TAmbiente::Sandbox, Shared->ApiRoot());
    Asaas.SetCaFile(Shared->Tls.CaFile);
    Asaas.SetApiKey(kKey);
  }

  // Created before the first test and deleted after the last, while each test gets its own client.
  static inline TInProcessSandbox* Shared = nullptr;
  TQDAsaas Asaas;
};

TEST_F(Paging, PagedFormReadsTheEnvelopeOfEachPage) {
  struct Expected {
    int offset;
    std::size_t records;
    bool hasMore;
  } pages[] = {{0, 100, true}, {100, 100, true}, {200, 50, false}};
  // A set drops repeats, so reaching 250 ids proves that no page overlaps another.
  std::set<std::string> ids;
  for (const auto& e : pages) {
    SCOPED_TRACE(e.offset);
    // PageFilters puts the wanted offset in place of the one in the filter text and keeps the
    // rest.
    const TPage<TCustomer> page =
        Asaas.GetPageCustomers(TQDAsaas::PageFilters("limit=100&offset=0", e.offset));
    EXPECT_EQ(page.Records.size(), e.records);
    EXPECT_EQ(page.HasMore, e.hasMore);
    EXPECT_EQ(page.TotalCount, kCustomers);
    EXPECT_EQ(page.Limit, 100);
    EXPECT_EQ(page.Offset, e.offset);
    for (const TCustomer& c : page.Records) ids.insert(c.Id);
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCustomers));
  // The single-page list of the same request is the first page's records.
  const auto list = Asaas.GetListCustomers("limit=100&offset=0");
  const auto first = Asaas.GetPageCustomers("limit=100&offset=0");
  ASSERT_EQ(list.size(), first.Records.size());
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].Id, first.Records[i].Id);
}

TEST_F(Paging, FetchAllPagesFollowsTheOffsetAndStopsWhenAsked) {
  std::vector<std::string> asked;
  std::vector<std::pair<std::size_t, int>> progress;
  // Records each filter before sending it, so the test can check which pages were requested and
  // how many.
  const auto fetch = [&](int offset) {
    asked.push_back(TQDAsaas::PageFilters("name=Cliente&limit=100&offset=0", offset));
    return Asaas.GetPageCustomers(asked.back());
  };
  const std::vector<TCustomer> all = TQDAsaas::FetchAllPages<TCustomer>(
      fetch, [&](const std::vector<TCustomer>& soFar, int total) {
        progress.emplace_back(soFar.size(), total);
        // Returning true asks for the next page; the loop then ends because the last page reports
        // no more.
        return true;
      });
  std::set<std::string> ids;
  for (const TCustomer& c : all) ids.insert(c.Id);
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kCustomers));
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCustomers));
  EXPECT_EQ(asked, (std::vector<std::string>{"name=Cliente&limit=100&offset=0",
                                             "name=Cliente&limit=100&offset=100",
                                             "name=Cliente&limit=100&offset=200"}));
  EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, int>>{
                          {100, kCustomers}, {200, kCustomers}, {250, kCustomers}}));

  // The fetch function appends to this list, so it must be emptied before the second run is
  // counted.
  asked.clear();
  const std::vector<TCustomer> some = TQDAsaas::FetchAllPages<TCustomer>(
      fetch, [](const std::vector<TCustomer>& soFar, int) { return soFar.size() < 200; });
  EXPECT_EQ(some.size(), 200u);
  EXPECT_EQ(asked.size(), 2u);
}

}  // namespace
}  // namespace QD::Sandbox::Testing
