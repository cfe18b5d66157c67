// Receiving webhook deliveries: what is refused, how an event is read, and
// the processed-events helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "QDDateTime.h"
#include "QDWebhookReceiver.h"

namespace QD {
namespace {

// The refusal cases are built from this value: one changes only its last character, another keeps
// just its first 16, so a comparison that stopped early would show up.
constexpr const char* kToken = "k7Qm2vX9pL4sT8wZ1nB6cR3yH5jD0fGa";

// A delivery as the service documents it, with a field no client knows.
const std::string kPixReceived = R"({
  "id": "evt_3f9a0c2b7d1e4a6f8b5c9d0e1f2a3b4c&512034",
  "event": "PAYMENT_RECEIVED",
  "dateCreated": "2025-03-14 10:22:51",
  "account": { "id": "0d6a1c5e-7f3b-4e2a-9c8d-6b5a4f3e2d1c", "ownerId": null },
  "newTopLevelField": {"anything": [1, 2]},
  "payment": {
    "object": "payment", "id": "pay_4821736590124456", "dateCreated": "2025-03-14",
    "customer": "cus_000006201234", "subscription": null, "value": 150.0, "netValue": 148.01,
    "billingType": "PIX", "status": "RECEIVED", "dueDate": "2025-03-20",
    "paymentDate": "2025-03-14", "externalReference": "PED-1029", "deleted": false,
    "aFieldAddedLater": {"nested": true}
  }
})";

// The header name is in mixed case here and in lower case in the "token twice" case, so the lookup
// has to ignore case.
TWebhookHeaders Headers(const std::string& token) {
  return {{"Content-Type", "application/json"}, {"Asaas-Access-Token", token}};
}

TEST(WebhookReceiver, ReadsADocumentedDeliveryAndIgnoresUnknownFields) {
  const TWebhookReceipt r = ReceiveWebhook(Headers(kToken), kPixReceived, kToken);
  ASSERT_TRUE(r.Accepted) << r.Reason;
  const TWebhookEvent& e = r.Event;
  // The id contains an & and must come back whole, since it is the key for spotting repeated
  // deliveries.
  EXPECT_EQ(e.Id, "evt_3f9a0c2b7d1e4a6f8b5c9d0e1f2a3b4c&512034");
  EXPECT_EQ(e.Event, TWebhookEventType::PAYMENT_RECEIVED);
  EXPECT_EQ(e.DateCreated, EncodeDateTime(2025, 3, 14, 10, 22, 51, 0));
  EXPECT_EQ(e.AccountId, "0d6a1c5e-7f3b-4e2a-9c8d-6b5a4f3e2d1c");
  // A JSON null owner reads as an empty string and does not cause a refusal.
  EXPECT_EQ(e.AccountOwnerId, "");
  EXPECT_EQ(e.EntityKey, "payment");
  EXPECT_EQ(e.Payment.Id, "pay_4821736590124456");
  EXPECT_EQ(e.Payment.Status, TStatusPayment::RECEIVED);
  EXPECT_EQ(e.Payment.BillingType, TBillingType::PIX);
  EXPECT_DOUBLE_EQ(e.Payment.NetValue, 148.01);
  EXPECT_EQ(e.Payment.PaymentDate, EncodeDate(2025, 3, 14));
  // The body is kept byte for byte, including the fields that no record has a place for.
  EXPECT_EQ(e.Body, kPixReceived);
}

TEST(WebhookReceiver, ReadsBothDateFormsAndKeepsUnknownEventNames) {
  const std::string body = R"({"id": "evt_1&2", "event": "SUBSCRIPTION_SOMETHING_NEW",
    "dateCreated": "2024-10-16 09:00:00", "account": {"id": "a", "ownerId": "p"},
    "subscription": {"id": "sub_1", "dateCreated": "16/10/2024", "nextDueDate": "2024-11-16",
                     "cycle": "MONTHLY", "status": "ACTIVE", "value": 49.9}})";
  const TWebhookReceipt r = ReceiveWebhook(Headers(kToken), body, kToken);
  ASSERT_TRUE(r.Accepted) << r.Reason;
  // An event name outside the known list does not refuse the delivery: Known() turns false, but
  // the original text stays available through Identifier().
  EXPECT_FALSE(r.Event.Event.Known());
  EXPECT_EQ(r.Event.Event.Identifier(), "SUBSCRIPTION_SOMETHING_NEW");
  EXPECT_EQ(r.Event.AccountOwnerId, "p");
  EXPECT_EQ(r.Event.EntityKey, "subscription");
  // This date arrives as "16/10/2024", day first, and the next one as "2024-11-16"; both forms can
  // occur in the same entity.
  EXPECT_EQ(r.Event.Subscription.DateCreated, EncodeDate(2024, 10, 16));
  EXPECT_EQ(r.Event.Subscription.NextDueDate, EncodeDate(2024, 11, 16));
  EXPECT_EQ(r.Event.Subscription.Cycle, TCicle::MONTHLY);
}

TEST(WebhookReceiver, RefusesEveryForgedOrBrokenDelivery) {
  // The padding alone is as long as the limit, so the JSON around it pushes the body over,
  // whatever the constant's value.
  const std::string big = "{\"event\": \"PAYMENT_CREATED\", \"pad\": \"" +
                          std::string(kMaxWebhookBodyBytes, 'x') + "\"}";
  // Well-formed JSON with an object where a number belongs. The conversion error has to come back
  // as a NotAnEvent refusal, not as an exception out of ReceiveWebhook.
  const std::string wrongType =
      R"({"id": "evt_1&1", "event": "PAYMENT_CREATED", "payment": {"value": {"a": 1}}})";
  struct TCase {
    const char* Name;
    TWebhookHeaders Headers;
    std::string Body;
    // The token the receiver expects. One case leaves it empty and sends an empty token too: the
    // two would compare equal, so NoTokenSet must be decided without relying on the comparison.
    std::string Expected;
    TWebhookRefusal Refusal;
  } cases[] = {
      {"wrong token", Headers("k7Qm2vX9pL4sT8wZ1nB6cR3yH5jD0fGb"), kPixReceived, kToken,
       TWebhookRefusal::WrongToken},
      {"token's prefix", Headers("k7Qm2vX9pL4sT8wZ"), kPixReceived, kToken,
       TWebhookRefusal::WrongToken},
      {"token twice",
       {{"asaas-access-token", kToken}, {"asaas-access-token", "x"}},
       kPixReceived,
       kToken,
       TWebhookRefusal::WrongToken},
      {"no token header",
       {{"Content-Type", "application/json"}},
       kPixReceived,
       kToken,
       TWebhookRefusal::MissingToken},
      {"no expected token", Headers(""), kPixReceived, "", TWebhookRefusal::NoTokenSet},
      {"over the size limit", Headers(kToken), big, kToken, TWebhookRefusal::TooLarge},
      {"not JSON", Headers(kToken), "event=PAYMENT_RECEIVED", kToken, TWebhookRefusal::NotAnEvent},
      {"JSON but an array", Headers(kToken), "[]", kToken, TWebhookRefusal::NotAnEvent},
      {"no event name", Headers(kToken), R"({"id": "evt_1&1", "payment": {}})", kToken,
       TWebhookRefusal::NotAnEvent},
      {"a value of the wrong type", Headers(kToken), wrongType, kToken,
       TWebhookRefusal::NotAnEvent},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TWebhookReceipt r = ReceiveWebhook(c.Headers, c.Body, c.Expected);
    EXPECT_FALSE(r.Accepted);
    EXPECT_EQ(r.Refusal, c.Refusal);
    EXPECT_FALSE(r.Reason.empty());
    // A reason may end up in a log or a reply, so it must not contain the expected token.
    EXPECT_EQ(r.Reason.find(kToken), std::string::npos);
  }
}

// Only the result is checked here, not the timing. The pairs include a prefix on either side, so a
// loop bounded by one string's length alone would be caught.
TEST(WebhookReceiver, ConstantTimeComparisonIsStillEquality) {
  struct TCase {
    const char *A, *B;
    bool Equal;
  } cases[] = {{"", "", true},       {"abc", "abc", true}, {"abc", "abd", false},
               {"abc", "ab", false}, {"ab", "abc", false}, {"", "a", false}};
  for (const TCase& c : cases)
    EXPECT_EQ(ConstantTimeEquals(c.A, c.B), c.Equal) << c.A << "|" << c.B;
}

class ProcessedEventsTest : public ::testing::Test {
 protected:
  // The process id keeps test processes running in parallel from sharing a file. Within one
  // process the path is the same for each test, so TearDown has to delete the file or ids would
  // carry over.
  std::string Path = ::testing::TempDir() + "processed-" + std::to_string(::getpid()) + ".txt";
  void TearDown() override { std::remove(Path.c_str()); }
};

TEST_F(ProcessedEventsTest, EachEventIdIsProcessedOnceAndAFileKeepsThemAcrossRestarts) {
  TWebhookEvent first, again, other;
  // Two separate objects share one id, so the second is recognised by its id and not by being the
  // same object.
  first.Id = again.Id = "evt_aa&1";
  other.Id = "evt_bb&2";
  int runs = 0;
  const auto count = [&](const TWebhookEvent&) { ++runs; };
  {
    TMemoryProcessedEvents memory;
    EXPECT_TRUE(ProcessOnce(memory, first, count));
    EXPECT_FALSE(ProcessOnce(memory, again, count));
    EXPECT_TRUE(ProcessOnce(memory, other, count));
    EXPECT_EQ(runs, 2);
  }
  {
    // This store starts from an empty file and knows nothing of the memory store, so the first
    // event runs again. The block closes the store before the file is reopened, as a restart
    // would.
    TFileProcessedEvents file(Path);
    EXPECT_TRUE(ProcessOnce(file, first, count));
    EXPECT_FALSE(ProcessOnce(file, again, count));
  }
  TFileProcessedEvents restarted(Path);
  EXPECT_TRUE(restarted.Contains("evt_aa&1"));
  EXPECT_FALSE(ProcessOnce(restarted, again, count));
  EXPECT_TRUE(ProcessOnce(restarted, other, count));
  // Two runs came from the memory store, one from the first file store and one from the reopened
  // store, which makes 4.
  EXPECT_EQ(runs, 4);
}

TEST_F(ProcessedEventsTest, AFailedProcessingLetsTheRedeliveryRunAgain) {
  TWebhookEvent e;
  e.Id = "evt_cc&3";
  TFileProcessedEvents file(Path);
  // The callback's exception must reach the caller, and the id must not stay remembered; otherwise
  // the redelivery would be skipped as a duplicate and the event lost.
  EXPECT_THROW(ProcessOnce(file, e, [](const TWebhookEvent&) { throw std::runtime_error("db"); }),
               std::runtime_error);
  EXPECT_FALSE(file.Contains(e.Id));
  // A second store on the same path shows what reached the disk, which the open store's own answer
  // cannot prove.
  EXPECT_FALSE(TFileProcessedEvents(Path).Contains(e.Id));
  int runs = 0;
  EXPECT_TRUE(ProcessOnce(file, e, [&](const TWebhookEvent&) { ++runs; }));
  EXPECT_EQ(runs, 1);
  // An id with a line break must be refused: in a line-based file it could read back as two ids.
  EXPECT_THROW(file.Remember("evt\nforged"), EAsaasException);
}

}  // namespace
}  // namespace QD
