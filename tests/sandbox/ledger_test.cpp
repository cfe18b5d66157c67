// The account's money: a month of business scripted through the payer paths
// and the clock, then the ledger, the balance and the statistics checked
// against each other and against the charge lists.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SandboxFixture.h"

namespace QD::Sandbox::Testing {
namespace {

using TQuery = std::vector<std::pair<std::string, std::string>>;

std::int64_t Cents(const TJson& money) { return std::llround(money.get<double>() * 100.0); }

class LedgerTest : public SandboxFixture {
 protected:
  TReply Admin(const std::string& method, const std::string& path, const TJson& body = TJson()) {
    return Raw(method, "/_sandbox/" + path, body.is_null() ? "" : body.dump());
  }
  std::string Create(const TJson& body) {
    const TReply r = Call("POST", "payments", body);
    EXPECT_EQ(r.Status, 200) << r.Text;
    return r.Json.value("id", "");
  }
  void Ok(const TReply& r) { EXPECT_EQ(r.Status, 200) << r.Text; }

  // Every entry, oldest first, read page by page.
  std::vector<TJson> Statement(TQuery query = {}) {
    std::vector<TJson> all;
    query.emplace_back("order", "asc");
    query.emplace_back("limit", "3");
    for (int offset = 0;; offset += 3) {
      TQuery page = query;
      page.emplace_back("offset", std::to_string(offset));
      const TReply r = Call("GET", "financialTransactions", TJson(), page);
      EXPECT_EQ(r.Status, 200) << r.Text;
      for (const TJson& e : r.Json["data"]) all.push_back(e);
      if (r.Status != 200 || !r.Json["hasMore"].get<bool>()) break;
    }
    return all;
  }
  std::int64_t Balance() { return Cents(Call("GET", "finance/balance").Json["balance"]); }

  // Each entry's balance is the one before plus its value; the newest is the account's.
  void ExpectEntriesChainToTheBalance() {
    const std::vector<TJson> entries = Statement();
    std::int64_t running = 0;
    for (const TJson& e : entries) {
      running += Cents(e["value"]);
      EXPECT_EQ(Cents(e["balance"]), running) << e.dump();
    }
    EXPECT_EQ(Balance(), running);
  }

  // Charges of each type, some paid by their payer, one partly and one
  // wholly refunded, one received in cash, one card refunded before its
  // money arrived, and the clock moved past the other card's credit date.
  void ScriptAMonth() {
    ana = NewCustomer("Ana Lima", "529.982.247-25");
    bia = NewCustomer("Bia Rocha", "111.444.777-35");
    pix = Create(Charge(ana, "PIX", 100, 3));
    partly = Create(Charge(bia, "PIX", 80, 3));
    whole = Create(Charge(ana, "BOLETO", 200, 5));
    cash = Create(Charge(bia, "BOLETO", 50, 5));
    card = Create(CardCharge(ana, "4444444444444444", 300));
    cardRefunded = Create(CardCharge(bia, "4444444444444444", 120));
    TJson tagged = Charge(bia, "BOLETO", 70, 10);
    tagged["externalReference"] = "PEDIDO-7";
    late = Create(tagged);
    Create(Charge(ana, "PIX", 40, 45));

    Today += 1;
    Ok(Admin("POST", "payments/" + pix + "/pay"));
    Ok(Admin("POST", "payments/" + partly + "/pay"));
    Ok(Admin("POST", "payments/" + whole + "/pay"));
    Ok(Call("POST", "payments/" + cash + "/receiveInCash",
            {{"paymentDate", Date(0)}, {"value", 50}}));
    Ok(Call("POST", "payments/" + cardRefunded + "/refund"));
    Today += 2;
    Ok(Call("POST", "payments/" + partly + "/refund", {{"value", 30}}));
    Ok(Call("POST", "payments/" + whole + "/refund"));
    // A refused refund moves nothing.
    EXPECT_EQ(Call("POST", "payments/" + partly + "/refund", {{"value", 500}}).Status, 400);
    Today += 30;  // past the card's credit date and the boleto's due date
    Create(CardCharge(bia, "4444444444444444", 60));  // its money still to come
  }

  std::string ana, bia, pix, partly, whole, cash, card, cardRefunded, late;
};

TEST_F(LedgerTest, AnAccountWithoutHistoryHoldsNothing) {
  EXPECT_EQ(Balance(), 0);
  const TReply r = Call("GET", "financialTransactions");
  ASSERT_EQ(r.Status, 200) << r.Text;
  EXPECT_EQ(r.Json["totalCount"], 0);
  EXPECT_EQ(r.Json["object"], "list");
}

TEST_F(LedgerTest, AScriptedMonthPostsWhatMovedAndChainsToTheBalance) {
  ScriptAMonth();
  ExpectEntriesChainToTheBalance();

  // What each charge posted, as (type, cents), in order.
  std::map<std::string, std::vector<std::pair<std::string, std::int64_t>>> posted;
  for (const TJson& e : Statement()) {
    EXPECT_EQ(e["object"], "financialTransaction");
    EXPECT_EQ(e["id"].get<std::string>().rfind("ftn_", 0), 0u);
    posted[e["paymentId"].get<std::string>()].emplace_back(e["type"].get<std::string>(),
                                                           Cents(e["value"]));
  }
  using E = std::vector<std::pair<std::string, std::int64_t>>;
  EXPECT_EQ(posted[pix], (E{{"PAYMENT_RECEIVED", 10000}, {"PAYMENT_FEE", -99}}));
  EXPECT_EQ(posted[partly],
            (E{{"PAYMENT_RECEIVED", 8000}, {"PAYMENT_FEE", -99}, {"PAYMENT_REVERSAL", -3000}}));
  EXPECT_EQ(posted[whole],
            (E{{"PAYMENT_RECEIVED", 20000}, {"PAYMENT_FEE", -199}, {"PAYMENT_REVERSAL", -20000}}));
  // 2,99 % of 300,00 plus 0,49.
  EXPECT_EQ(posted[card], (E{{"PAYMENT_RECEIVED", 30000}, {"PAYMENT_FEE", -946}}));
  EXPECT_EQ(posted.count(cash), 0u);
  EXPECT_EQ(posted.count(cardRefunded), 0u);
  EXPECT_EQ(posted.size(), 4u);
  EXPECT_EQ(Balance(), 10000 - 99 + 8000 - 99 - 3000 + 20000 - 199 - 20000 + 30000 - 946);

  // The card was credited on its credit date, which the charge shows as paid.
  const TJson charge = Call("GET", "payments/" + card).Json;
  EXPECT_EQ(charge["status"], "RECEIVED");
  EXPECT_EQ(charge["paymentDate"], charge["creditDate"]);
  const std::vector<TJson> lastDays =
      Statement({{"startDate", charge["creditDate"].get<std::string>()}});
  ASSERT_EQ(lastDays.size(), 2u);
  EXPECT_EQ(lastDays[0]["paymentId"], card);
  EXPECT_EQ(lastDays[0]["date"], charge["creditDate"]);

  // Newest first unless asked otherwise; a range outside the history is empty.
  const TReply newest = Call("GET", "financialTransactions", TJson(), {{"limit", "1"}});
  EXPECT_EQ(newest.Json["totalCount"], 10);
  EXPECT_EQ(Cents(newest.Json["data"][0]["balance"]), Balance());
  EXPECT_EQ(
      Call("GET", "financialTransactions", TJson(), {{"finishDate", Date(-40)}}).Json["totalCount"],
      0);
}

TEST_F(LedgerTest, StatisticsAgreeWithTheChargeListUnderEachFilter) {
  ScriptAMonth();
  const TQuery filters[] = {
      {},
      {{"status", "PENDING"}},
      {{"status", "RECEIVED"}},
      {{"status", "CONFIRMED"}},
      {{"status", "OVERDUE"}},
      {{"billingType", "PIX"}},
      {{"billingType", "BOLETO"}, {"status", "PENDING"}},
      {{"billingType", "CREDIT_CARD"}, {"status", "RECEIVED"}},
      {{"customer", ana}},
      {{"externalReference", "PEDIDO-7"}},
      {{"dueDate[ge]", Date(-30)}, {"dueDate[le]", Date(-28)}},
      {{"dateCreated[ge]", Date(-33)}, {"dateCreated[le]", Date(-33)}},
      {{"estimatedCreditDate[le]", Date(0)}},
      {{"anticipated", "false"}},
  };
  for (const TQuery& filter : filters) {
    SCOPED_TRACE(TJson(filter).dump());
    const TReply stats = Call("GET", "finance/payment/statistics", TJson(), filter);
    ASSERT_EQ(stats.Status, 200) << stats.Text;
    TQuery listed = filter;
    listed.emplace_back("limit", "100");
    const TReply list = Call("GET", "payments", TJson(), listed);
    ASSERT_EQ(list.Status, 200) << list.Text;
    std::int64_t value = 0, net = 0;
    for (const TJson& p : list.Json["data"]) {
      value += Cents(p["value"]);
      net += Cents(p["netValue"]);
    }
    EXPECT_EQ(stats.Json["quantity"], list.Json["totalCount"]);
    EXPECT_EQ(Cents(stats.Json["value"]), value);
    EXPECT_EQ(Cents(stats.Json["netValue"]), net);
  }
  // The story reaches each state the figures are made of.
  for (const char* status : {"PENDING", "RECEIVED", "CONFIRMED", "OVERDUE"}) {
    EXPECT_GT(
        Call("GET", "finance/payment/statistics", TJson(), {{"status", status}}).Json["quantity"],
        0)
        << status;
  }
  EXPECT_EQ(Call("GET", "finance/payment/statistics", TJson(), {{"status", "REFUNDED"}}).Code(),
            "invalid_status");
}

TEST_F(LedgerTest, DemoDataBringsAHistoryThatAddsUp) {
  ASSERT_TRUE(Service.SeedDemoData());
  EXPECT_GT(Balance(), 0);
  ExpectEntriesChainToTheBalance();
}

}  // namespace
}  // namespace QD::Sandbox::Testing
