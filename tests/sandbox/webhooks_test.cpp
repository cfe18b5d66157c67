// Webhooks of the sandbox: what each operation announces, how deliveries
// are retried, paused and resumed, and the configuration's own rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HookCatcher.h"
#include "SandboxHarness.h"
#include "SandboxService.h"

namespace QD::Sandbox::Testing {
namespace {

// Start hands this to the service as its ApiKey and Call sends it with each request, so both must
// keep using the same constant.
constexpr const char* kKey = "$aact_hmlg_000TestKeyForTheHooksSuite0000000000000";
// Besides being the token Hook registers, this is the valid one in the configuration test. A
// replacement must avoid the shapes refused there: too short, a run such as 12345, four equal
// letters in a row, or the look of an API key.
constexpr const char* kToken = "wH7qZ2mXk9LpR4sT8vB3nC6yD1fG5jKa";

// Hook subscribes to all of these, more than any one scenario expects. The PIX scenario's missing
// PAYMENT_CONFIRMED proves something only because that event is subscribed here.
const std::vector<std::string> kAnnounced = {"PAYMENT_CREATED",
                                             "PAYMENT_UPDATED",
                                             "PAYMENT_CONFIRMED",
                                             "PAYMENT_RECEIVED",
                                             "PAYMENT_OVERDUE",
                                             "PAYMENT_DELETED",
                                             "PAYMENT_RESTORED",
                                             "PAYMENT_REFUNDED",
                                             "PAYMENT_PARTIALLY_REFUNDED",
                                             "PAYMENT_AUTHORIZED",
                                             "PAYMENT_RECEIVED_IN_CASH_UNDONE",
                                             "SUBSCRIPTION_CREATED",
                                             "SUBSCRIPTION_UPDATED",
                                             "SUBSCRIPTION_DELETED"};

// Runs the sandbox service in the test's own process and drives it through its API. A test
// registers a THookCatcher's URL with Hook, makes charges with Customer and Pay, then reads what
// the catcher received, in order of arrival. Deliveries come from another thread, so a test has to
// wait for them before it looks, either by count or with UntilMarker.
class WebhooksTest : public ::testing::Test {
 public:  // the scenarios' steps drive it
  // The service's clock. A test moves time by assigning to it, and the service sees the new day
  // when it next asks. It is declared before Service so that it outlives it, since members are
  // destroyed in reverse order.
  TDay Today = DayFromCivil(2026, 3, 5);
  std::unique_ptr<TSandboxService> Service;

  // With this scale a 30 s retry wait lasts 3 ms. Tests that need another scale or duplicates call
  // Start again.
  void SetUp() override { Start(0.0001, false); }

  // Replaces the service with a fresh one, so a test that calls this must register its webhook and
  // customer afterwards.
  void Start(double timeScale, bool duplicates) {
    // The old service goes before the new one is built. Without this line both would be alive
    // until the assignment at the end.
    Service.reset();
    TServiceOptions options;
    options.ApiKey = kKey;
    options.WebBase = "https://sandbox.test";
    // Captures the fixture and not the date, so a later change to Today reaches the running
    // service.
    options.Today = [this] { return Today; };
    options.Seed = 11;
    options.Webhooks.TimeScale = timeScale;
    options.Webhooks.Duplicates = duplicates;
    Service = std::make_unique<TSandboxService>(options);
  }

  // Json is a discarded value when the body is not JSON. Text keeps the raw body for failure
  // messages and for searches over the whole reply.
  struct TReply {
    int Status = 0;
    TJson Json;
    std::string Text;
  };
  // Sends one request with the test key. A path starting with "/_sandbox/" goes out as written and
  // any other gets the API prefix, so "payments" becomes "/v3/payments" and "sandbox/payment/..."
  // becomes "/v3/sandbox/payment/...". A null body is sent as empty text, while TJson::object() is
  // sent as "{}".
  TReply Call(const std::string& method, const std::string& path, const TJson& body = TJson(),
              const std::vector<std::pair<std::string, std::string>>& query = {}) {
    const TApiResponse response =
        Send(*Service, method, path.rfind("/_sandbox/", 0) == 0 ? path : "/v3/" + path,
             body.is_null() ? "" : body.dump(), kKey, query);
    // The last argument of parse turns exceptions off, so a reply without JSON, such as a 204,
    // does not throw here.
    return {response.Status, TJson::parse(response.Body, nullptr, false), response.Body};
  }

  // Registers a webhook for the events in kAnnounced and returns its id. The default SEQUENTIALLY
  // is what UntilMarker relies on.
  std::string Hook(const std::string& url, const std::string& sendType = "SEQUENTIALLY",
                   const char* token = kToken) {
    TJson body = {{"name", "ERP"},       {"url", url},           {"email", "ti@exemplo.com.br"},
                  {"enabled", true},     {"interrupted", false}, {"sendType", sendType},
                  {"events", kAnnounced}};
    // A null token leaves the key out of the request altogether, which differs from sending an
    // empty or null one.
    if (token) body["authToken"] = token;
    const TReply r = Call("POST", "webhooks", body);
    // The helpers that return a value use EXPECT, because gtest's ASSERT macros only compile in
    // functions returning void.
    EXPECT_EQ(r.Status, 200) << r.Text;
    return r.Json.value("id", "");
  }

  std::string Customer() {
    const TReply r =
        Call("POST", "customers", {{"name", "Maria Souza"}, {"cpfCnpj", "52998224725"}});
    EXPECT_EQ(r.Status, 200) << r.Text;
    return r.Json.value("id", "");
  }

  // Builds the request without sending it. The due date is ten days after Today, 2026-03-15 with
  // the starting date, so a charge only becomes overdue when a test forces it or moves the clock
  // past that.
  TJson Charge(const std::string& customer, const std::string& billingType,
               const std::string& reference = "REF") {
    TJson body = {{"customer", customer},
                  {"billingType", billingType},
                  {"dueDate", FormatIsoDate(Today + 10)},
                  {"value", 100.0},
                  {"externalReference", reference}};
    // Only a card charge carries the card, its holder and the remote address.
    if (billingType == "CREDIT_CARD") {
      body["creditCard"] = {{"holderName", "MARIA SOUZA"},
                            {"number", "4444444444444448"},
                            {"expiryMonth", "07"},
                            {"expiryYear", "2030"},
                            {"ccv", "123"}};
      body["creditCardHolderInfo"] = {{"name", "Maria Souza"},    {"email", "maria@exemplo.com.br"},
                                      {"cpfCnpj", "52998224725"}, {"postalCode", "89201-000"},
                                      {"addressNumber", "10"},    {"phone", "4738010919"}};
      body["remoteIp"] = "203.0.113.7";
    }
    return body;
  }

  // Creates the charge and returns its id; it does not settle it. A boleto or PIX charge stays
  // PENDING until a further call, while a card charge is CONFIRMED from the start.
  std::string Pay(const std::string& customer, const std::string& billingType,
                  const std::string& reference = "REF") {
    const TReply r = Call("POST", "payments", Charge(customer, billingType, reference));
    EXPECT_EQ(r.Status, 200) << r.Text;
    return r.Json.value("id", "");
  }

  // Deliveries up to a last charge made as a marker: with a sequential
  // queue, everything announced before the marker has arrived by then.
  std::vector<TCaught> UntilMarker(THookCatcher& catcher, const std::string& customer) {
    // Other charges here use references such as "REF" or "A", so "MARKER" must stay reserved for
    // this one.
    Pay(customer, "PIX", "MARKER");
    // The contains check has to come before the lookup: subscription events have no "payment", and
    // indexing a const JSON object with a missing key is undefined.
    const auto isMarker = [](const TCaught& x) {
      return x.Json.is_object() && x.Json.contains("payment") &&
             x.Json["payment"]["externalReference"] == "MARKER";
    };
    const auto all = catcher.WaitFor(
        [&](const std::vector<TCaught>& c) { return std::any_of(c.begin(), c.end(), isMarker); });
    std::vector<TCaught> before;
    for (const auto& x : all) {
      // Leaves out the marker and whatever follows it. If the marker is not among the deliveries,
      // all of them are returned.
      if (isMarker(x)) break;
      before.push_back(x);
    }
    return before;
  }
};

// Polls the sandbox's own state for a change a delivery thread makes right
// after a receiver answered; a generous minute at most.
bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One more look after the last sleep, so a change made during the final 10 ms still counts.
  return done();
}

std::vector<std::string> Names(const std::vector<TCaught>& caught) {
  std::vector<std::string> names;
  for (const auto& c : caught) names.push_back(c.Event());
  return names;
}

// One row of the table below. Expected and Statuses run in parallel: entry i of each describes the
// same delivery, so they must have equal lengths.
struct TScenario {
  const char* Name;
  // Runs the operations; returns nothing, the test reads the deliveries.
  std::function<void(WebhooksTest&, const std::string& customer)> Run;
  std::vector<std::string> Expected;
  std::vector<std::string> Statuses;  // the entity's status in each delivery
};

// Each row runs its steps against a fresh service, closes the sequence with a marker charge, and
// compares events and statuses in full. A missing, extra or swapped event therefore fails the row.
TEST_F(WebhooksTest, EachOperationAnnouncesTheServicesSequence) {
  const std::vector<TScenario> scenarios = {
      {"boleto paid through the sandbox action",
       [](WebhooksTest& t, const std::string& c) {
         const std::string id = t.Pay(c, "BOLETO");
         // A single confirm call yields two announcements for a boleto, first CONFIRMED and then
         // RECEIVED, each with the status of its own step.
         EXPECT_EQ(t.Call("POST", "sandbox/payment/" + id + "/confirm", TJson::object()).Status,
                   200);
       },
       {"PAYMENT_CREATED", "PAYMENT_CONFIRMED", "PAYMENT_RECEIVED"},
       {"PENDING", "CONFIRMED", "RECEIVED"}},
      {"PIX paid: never CONFIRMED",
       [](WebhooksTest& t, const std::string& c) {
         const std::string id = t.Pay(c, "PIX");
         EXPECT_EQ(t.Call("POST", "sandbox/payment/" + id + "/confirm", TJson::object()).Status,
                   200);
       },
       {"PAYMENT_CREATED", "PAYMENT_RECEIVED"},
       {"PENDING", "RECEIVED"}},
      {"card captured at once, then refunded",
       [](WebhooksTest& t, const std::string& c) {
         // The card is captured during creation, so even PAYMENT_CREATED already carries the
         // status CONFIRMED.
         const std::string id = t.Pay(c, "CREDIT_CARD");
         EXPECT_EQ(t.Call("POST", "payments/" + id + "/refund", TJson::object()).Status, 200);
       },
       {"PAYMENT_CREATED", "PAYMENT_CONFIRMED", "PAYMENT_REFUNDED"},
       {"CONFIRMED", "CONFIRMED", "REFUNDED"}},
      {"cash receipt and its undo",
       [](WebhooksTest& t, const std::string& c) {
         const std::string id = t.Pay(c, "BOLETO");
         const TJson cash = {{"paymentDate", FormatIsoDate(t.Today)}, {"value", 100.0}};
         // The event is the ordinary PAYMENT_RECEIVED; only the status RECEIVED_IN_CASH tells cash
         // apart.
         EXPECT_EQ(t.Call("POST", "payments/" + id + "/receiveInCash", cash).Status, 200);
         EXPECT_EQ(t.Call("POST", "payments/" + id + "/undoReceivedInCash").Status, 200);
       },
       {"PAYMENT_CREATED", "PAYMENT_RECEIVED", "PAYMENT_RECEIVED_IN_CASH_UNDONE"},
       {"PENDING", "RECEIVED_IN_CASH", "PENDING"}},
      {"delete and restore",
       [](WebhooksTest& t, const std::string& c) {
         const std::string id = t.Pay(c, "BOLETO");
         // Deletion does not show in the status, which stays PENDING through delete and restore.
         // Only the event names tell the steps apart.
         EXPECT_EQ(t.Call("DELETE", "payments/" + id).Status, 200);
         EXPECT_EQ(t.Call("POST", "payments/" + id + "/restore").Status, 200);
       },
       {"PAYMENT_CREATED", "PAYMENT_DELETED", "PAYMENT_RESTORED"},
       {"PENDING", "PENDING", "PENDING"}},
      {"forced overdue, then a new value",
       [](WebhooksTest& t, const std::string& c) {
         const std::string id = t.Pay(c, "BOLETO");
         // Makes the charge overdue although its due date is still ten days ahead, so the clock
         // need not move.
         EXPECT_EQ(t.Call("POST", "sandbox/payment/" + id + "/overdue", TJson::object()).Status,
                   200);
         EXPECT_EQ(t.Call("PUT", "payments/" + id, {{"value", 120.0}}).Status, 200);
       },
       {"PAYMENT_CREATED", "PAYMENT_OVERDUE", "PAYMENT_UPDATED"},
       {"PENDING", "OVERDUE", "OVERDUE"}},
      {"subscription created",
       [](WebhooksTest& t, const std::string& c) {
         // The first charge is made together with the subscription, without waiting for its due
         // date, and is announced after it.
         const TJson body = {{"customer", c},
                             {"billingType", "BOLETO"},
                             {"value", 50.0},
                             {"cycle", "MONTHLY"},
                             {"nextDueDate", FormatIsoDate(t.Today + 5)}};
         EXPECT_EQ(t.Call("POST", "subscriptions", body).Status, 200);
       },
       {"SUBSCRIPTION_CREATED", "PAYMENT_CREATED"},
       {"ACTIVE", "PENDING"}},
  };
  for (const TScenario& s : scenarios) {
    SCOPED_TRACE(s.Name);
    // Starting over keeps webhooks and charges of the previous row away from this row's catcher.
    Start(0.0001, false);
    THookCatcher catcher;
    Hook(catcher.Url());
    const std::string customer = Customer();
    s.Run(*this, customer);
    const auto caught = UntilMarker(catcher, customer);
    EXPECT_EQ(Names(caught), s.Expected);
    std::vector<std::string> statuses;
    for (const auto& c : caught) {
      // A delivery carries either a payment or a subscription; the subscription row has one of
      // each.
      const TJson& entity = c.Json.contains("payment") ? c.Json["payment"] : c.Json["subscription"];
      statuses.push_back(entity.value("status", ""));
    }
    EXPECT_EQ(statuses, s.Statuses);
    for (const auto& c : caught) {
      EXPECT_EQ(c.Token, kToken);
      EXPECT_EQ(c.ContentType, "application/json");
      // Searching backwards from position 0 can only match at the start, so this is a prefix test.
      EXPECT_EQ(c.Id().rfind("evt_", 0), 0u) << c.Body;
      // The first ten characters are the ISO date, and they must follow the test's Today and not
      // the machine's clock.
      EXPECT_EQ(c.Json.value("dateCreated", "").substr(0, 10), FormatIsoDate(Today));
      EXPECT_TRUE(c.Json["account"].contains("id"));
    }
  }
}

// The charges a subscription's day makes are announced once each, however
// many other charges the same day changes (none, or several).
TEST_F(WebhooksTest, TheClockAnnouncesEachChargeItMakesOnce) {
  THookCatcher catcher;
  Hook(catcher.Url());
  const std::string customer = Customer();
  // Due dates fall on 6 March, 6 April and 6 May, and the jump below ends on 14 May, so at least
  // three charges must exist by then.
  const TJson subscription = {{"customer", customer},
                              {"billingType", "BOLETO"},
                              {"value", 50.0},
                              {"cycle", "MONTHLY"},
                              {"nextDueDate", FormatIsoDate(Today + 1)}};
  ASSERT_EQ(Call("POST", "subscriptions", subscription).Status, 200);
  // These two are due on 15 March, so the jump also passes their due dates while the subscription
  // makes its charges.
  Pay(customer, "BOLETO");
  Pay(customer, "BOLETO");
  Today += 70;  // the next request lives the seventy days at once
  const TReply list = Call("GET", "payments", TJson(), {{"customer", customer}, {"limit", "100"}});
  ASSERT_EQ(list.Status, 200) << list.Text;
  // Collects the ids the service holds. The list is read before UntilMarker creates the marker, so
  // the marker is not in it.
  std::map<std::string, int> stored;
  for (const TJson& p : list.Json["data"]) stored[p.value("id", "")] = 0;
  ASSERT_GE(stored.size(), 5u) << "two charges and at least three of the subscription's";

  std::map<std::string, int> announced;
  for (const auto& c : UntilMarker(catcher, customer))
    if (c.Event() == "PAYMENT_CREATED") ++announced[c.Json["payment"].value("id", "")];
  // The expected count is one for each stored id. Comparing whole maps then catches a charge never
  // announced, one announced twice, and an announcement for an unknown id.
  for (auto& [id, count] : stored) count = 1;
  EXPECT_EQ(announced, stored);
}

TEST_F(WebhooksTest, AWebhookWithoutTokenSendsNoTokenHeader) {
  THookCatcher catcher;
  Hook(catcher.Url(), "SEQUENTIALLY", nullptr);
  Pay(Customer(), "PIX");
  const auto caught = catcher.WaitForCount(1);
  ASSERT_FALSE(caught.empty());
  EXPECT_FALSE(caught[0].HasToken);
}

// The receiver's script sees the request being answered as part of the list, so sizes 1 to 3 get a
// 500 and the fourth gets a 200.
TEST_F(WebhooksTest, AFailedEventIsRetriedWithItsIdAndGrowingWaits) {
  // Three failures, then the receiver is back.
  THookCatcher catcher([](const std::vector<TCaught>& all) { return all.size() <= 3 ? 500 : 200; });
  const std::string hook = Hook(catcher.Url());
  Pay(Customer(), "PIX");
  const auto caught = catcher.WaitForCount(4);
  ASSERT_EQ(caught.size(), 4u);
  // A retry keeps the event's id, which is how a receiver can recognise a repeat.
  for (const auto& c : caught) EXPECT_EQ(c.Id(), caught[0].Id());

  TJson log;
  // The delivered attempt is logged once its reply is read.
  WaitUntil([&] {
    log =
        Call("GET", "/_sandbox/webhooks/deliveries", TJson(), {{"webhook", hook}, {"limit", "100"}})
            .Json;
    return log["data"].size() >= 4;
  });
  ASSERT_EQ(log["data"].size(), 4u) << log.dump();
  std::vector<int> attempts, waits, statuses;
  for (const auto& entry : log["data"]) {
    attempts.push_back(entry["attempt"].get<int>());
    waits.push_back(entry["waitSeconds"].get<int>());
    statuses.push_back(entry["status"].get<int>());
  }
  EXPECT_EQ(attempts, (std::vector<int>{1, 2, 3, 4}));
  // The log gives the waits in unscaled seconds. Together they are 300 s, which the scale of
  // 0.0001 turns into 30 ms of real waiting.
  EXPECT_EQ(waits, (std::vector<int>{0, 30, 60, 210}));
  EXPECT_EQ(statuses, (std::vector<int>{500, 500, 500, 200}));
  EXPECT_TRUE(log["data"][3]["delivered"].get<bool>());
}

TEST_F(WebhooksTest, FifteenFailuresPauseTheQueueAndResumingSendsTheBacklogInOrder) {
  // Ten times faster than the default, because fifteen attempts with growing waits have to pass.
  Start(0.00001, false);
  THookCatcher catcher([](const std::vector<TCaught>&) { return 503; });
  const std::string hook = Hook(catcher.Url(), "NON_SEQUENTIALLY");
  const std::string customer = Customer();
  Pay(customer, "PIX", "A");
  catcher.WaitForCount(15);
  // The state flips as the 15th reply is read; wait for it through the API.
  TJson state;
  WaitUntil([&] {
    state = Call("GET", "webhooks/" + hook).Json;
    return state.value("interrupted", false);
  });
  ASSERT_TRUE(state.value("interrupted", false)) << state.dump();
  EXPECT_EQ(state["penalizedRequestsCount"], 1);
  // B and C are created while the queue is paused, so they form the backlog behind A.
  Pay(customer, "PIX", "B");
  Pay(customer, "PIX", "C");

  // The receiver must recover before the queue resumes; otherwise the resumed deliveries would
  // meet the 503 again.
  catcher.SetScript([](const std::vector<TCaught>&) { return 200; });
  ASSERT_EQ(Call("PUT", "webhooks/" + hook, {{"interrupted", false}}).Status, 200);
  // Eighteen is the fifteen failures of A, then A once more, B and C. A therefore fills the first
  // sixteen places.
  const auto caught = catcher.WaitForCount(18);
  ASSERT_EQ(caught.size(), 18u);
  std::vector<std::string> references;
  for (const auto& c : caught)
    references.push_back(c.Json["payment"].value("externalReference", ""));
  // While paused nothing else was sent; then the backlog, oldest first.
  EXPECT_EQ(std::vector<std::string>(references.begin(), references.begin() + 16),
            std::vector<std::string>(16, "A"));
  EXPECT_EQ(references[16], "B");
  EXPECT_EQ(references[17], "C");
}

// Runs the same failure under both send types, and only the order of arrival may differ. The retry
// wait must stay long compared with the time to create B: at 0.0001 it would be 3 ms, and A's
// retry could overtake B.
TEST_F(WebhooksTest, OnlyASequentialQueueWaitsBehindAFailingEvent) {
  for (const std::string type : {"SEQUENTIALLY", "NON_SEQUENTIALLY"}) {
    SCOPED_TRACE(type);
    // 30 s before a retry becomes 0.6 s: B is queued long before A's retry.
    Start(0.02, false);
    // Fails only the very first request, which is A's because A is created first.
    THookCatcher catcher([](const std::vector<TCaught>& all) {
      const bool firstOfA = all.size() == 1;
      return firstOfA ? 500 : 200;
    });
    Hook(catcher.Url(), type);
    const std::string customer = Customer();
    Pay(customer, "PIX", "A");
    Pay(customer, "PIX", "B");
    const auto caught = catcher.WaitForCount(3);
    ASSERT_EQ(caught.size(), 3u);
    std::vector<std::string> order;
    for (const auto& c : caught) order.push_back(c.Json["payment"].value("externalReference", ""));
    if (type == "SEQUENTIALLY") {
      EXPECT_EQ(order, (std::vector<std::string>{"A", "A", "B"}));
    } else {
      EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "A"}));
    }
  }
}

TEST_F(WebhooksTest, TheDuplicateSwitchDeliversEveryEventTwiceWithItsId) {
  Start(0.0001, true);
  THookCatcher catcher;
  Hook(catcher.Url());
  Pay(Customer(), "PIX");
  const auto caught = catcher.WaitForCount(2);
  ASSERT_EQ(caught.size(), 2u);
  EXPECT_EQ(caught[0].Id(), caught[1].Id());
  EXPECT_EQ(caught[0].Body, caught[1].Body);
}

TEST_F(WebhooksTest, ConfigurationsFollowTheServicesRules) {
  // Each case below changes a single key of this valid body, so a refusal can only come from that
  // key.
  const TJson good = {{"name", "ERP"},
                      {"url", "https://erp.example.com.br/asaas"},
                      {"email", "ti@exemplo.com.br"},
                      {"enabled", true},
                      {"interrupted", false},
                      {"sendType", "SEQUENTIALLY"},
                      {"events", {"PAYMENT_RECEIVED"}},
                      {"authToken", kToken}};
  // One bad value and the error code it must give. The http address is refused here for an
  // ordinary host, while the loopback address further down is accepted.
  struct TCase {
    const char* Key;
    TJson Value;
    const char* Code;
  } cases[] = {
      {"url", "http://erp.example.com.br/asaas", "invalid_url"},
      {"url", "ftp://127.0.0.1/x", "invalid_url"},
      {"events", {"PAYMENT_PAID"}, "invalid_events"},
      {"events", TJson::array(), "invalid_events"},
      {"sendType", "PARALLEL", "invalid_sendType"},
      {"authToken", "short", "invalid_authToken"},
      {"authToken", "abcd12345efghijklmnopqrstuvwxyzAB", "invalid_authToken"},
      {"authToken", "aaaabcdefghijklmnopqrstuvwxyzABCD", "invalid_authToken"},
      {"authToken", "$aact_hmlg_000ThisLooksLikeAnApiKeyValue", "invalid_authToken"},
      {"email", nullptr, "invalid_email"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + "=" + c.Value.dump());
    TJson body = good;
    body[c.Key] = c.Value;
    const TReply r = Call("POST", "webhooks", body);
    EXPECT_EQ(r.Status, 400);
    // Looks at the first error only.
    EXPECT_EQ(r.Json["errors"][0].value("code", ""), c.Code) << r.Text;
  }

  TJson loopback = good;
  loopback["url"] = "http://localhost:9/x";
  const TReply created = Call("POST", "webhooks", loopback);
  ASSERT_EQ(created.Status, 200) << created.Text;
  EXPECT_TRUE(created.Json["hasAuthToken"].get<bool>());
  // Searches the raw text, so the token may not come back under any key; hasAuthToken is the only
  // sign of it.
  EXPECT_EQ(created.Text.find(kToken), std::string::npos);
  EXPECT_EQ(created.Json["apiVersion"], 3);
  // Nine more beside the loopback one make ten, which is the limit, so the next creation is
  // refused.
  for (int i = 1; i < 10; ++i) ASSERT_EQ(Call("POST", "webhooks", good).Status, 200);
  EXPECT_EQ(Call("POST", "webhooks", good).Status, 400);
  // Ten also shows that neither the refused cases nor the eleventh attempt left a webhook behind.
  EXPECT_EQ(Call("GET", "webhooks", TJson(), {{"limit", "100"}}).Json["totalCount"], 10);

  const std::string id = created.Json["id"];
  // Sends just two keys, so an update need not repeat the whole configuration.
  const TReply updated = Call("PUT", "webhooks/" + id, {{"enabled", false}, {"name", "Outro"}});
  EXPECT_EQ(updated.Json["name"], "Outro");
  EXPECT_FALSE(updated.Json["enabled"].get<bool>());
  EXPECT_EQ(Call("POST", "webhooks/" + id + "/removeBackoff", TJson::object()).Status, 204);
  EXPECT_EQ(Call("DELETE", "webhooks/" + id).Json["deleted"], true);
  EXPECT_EQ(Call("GET", "webhooks/" + id).Status, 404);
}

}  // namespace
}  // namespace QD::Sandbox::Testing
