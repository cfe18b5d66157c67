/*
 * Checks how a customer's notification settings are read from a list reply and written back,
 * singly or as a batch. Setting builds a record and ExpectSetting compares two of them, so the
 * tests differ mainly in the canned reply and the request they expect. A reply is set before the
 * call that consumes it, and the recorded request is examined afterwards. The write tests compare
 * bodies as exact text, including the rule that a schedule offset goes out only when it is above
 * zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WireFixture.h"

namespace QD {
namespace {

// Compares field by field so that a failure names the field that differs. Event is compared by its
// text and by its Known flag, since an event outside the enumeration still carries the text it
// arrived with. A field added to the record needs a line here, or the list and batch tests will
// not notice it.
void ExpectSetting(const TNotificationCustomer& a, const TNotificationCustomer& e) {
  EXPECT_EQ(a.Object_, e.Object_);
  EXPECT_EQ(a.Id, e.Id);
  EXPECT_EQ(a.Customer, e.Customer);
  EXPECT_EQ(a.Enabled, e.Enabled);
  EXPECT_EQ(a.EmailEnabledForProvider, e.EmailEnabledForProvider);
  EXPECT_EQ(a.SmsEnabledForProvider, e.SmsEnabledForProvider);
  EXPECT_EQ(a.EmailEnabledForCustomer, e.EmailEnabledForCustomer);
  EXPECT_EQ(a.SmsEnabledForCustomer, e.SmsEnabledForCustomer);
  EXPECT_EQ(a.PhoneCallEnabledForCustomer, e.PhoneCallEnabledForCustomer);
  EXPECT_EQ(a.WhatsappEnabledForCustomer, e.WhatsappEnabledForCustomer);
  EXPECT_EQ(a.Event.Identifier(), e.Event.Identifier());
  EXPECT_EQ(a.Event.Known(), e.Event.Known());
  EXPECT_EQ(a.ScheduleOffset, e.ScheduleOffset);
  EXPECT_EQ(a.Deleted, e.Deleted);
}

// The switches are given by position: enabled, provider e-mail, provider SMS, then customer
// e-mail, SMS, phone call and WhatsApp. Exactly seven are expected, because operator[] does not
// check the index and a shorter vector would be read past its end.
TNotificationCustomer Setting(std::string id, TNotificationEvent event, int offset,
                              std::vector<bool> switches, bool deleted = false) {
  TNotificationCustomer n;
  n.Object_ = "notification";
  n.Id = std::move(id);
  n.Customer = "cus_000005358829";
  n.Enabled = switches[0];
  n.EmailEnabledForProvider = switches[1];
  n.SmsEnabledForProvider = switches[2];
  n.EmailEnabledForCustomer = switches[3];
  n.SmsEnabledForCustomer = switches[4];
  n.PhoneCallEnabledForCustomer = switches[5];
  n.WhatsappEnabledForCustomer = switches[6];
  n.Event = event;
  n.ScheduleOffset = offset;
  n.Deleted = deleted;
  return n;
}

TEST_F(WireTest, GetListNotificationCustomerMapsEveryElement) {
  // The four elements cover different reading paths: a complete record, an event in lower case, a
  // record of nulls with a mixed-case event and an extra key, and a record whose switches, offset
  // and deleted flag are absent. Null and absent must both end as false or 0, and the extra array
  // must be ignored.
  Reply(R"({"object":"list","hasMore":false,"totalCount":8,"limit":10,"offset":0,"data":[
    {"object":"notification","id":"not_000042762597","customer":"cus_000005358829",
     "enabled":true,"emailEnabledForProvider":true,"smsEnabledForProvider":false,
     "emailEnabledForCustomer":true,"smsEnabledForCustomer":true,
     "phoneCallEnabledForCustomer":false,"whatsappEnabledForCustomer":false,
     "event":"PAYMENT_RECEIVED","scheduleOffset":0,"deleted":false},
    {"object":"notification","id":"not_NhHT6M5yUe0C","customer":"cus_000005358829",
     "enabled":true,"emailEnabledForProvider":false,"smsEnabledForProvider":true,
     "emailEnabledForCustomer":false,"smsEnabledForCustomer":false,
     "phoneCallEnabledForCustomer":true,"whatsappEnabledForCustomer":true,
     "event":"payment_duedate_warning","scheduleOffset":10,"deleted":true},
    {"object":"notification","id":"not_3","customer":"cus_000005358829",
     "enabled":null,"emailEnabledForProvider":null,"smsEnabledForProvider":null,
     "emailEnabledForCustomer":null,"smsEnabledForCustomer":null,
     "phoneCallEnabledForCustomer":null,"whatsappEnabledForCustomer":null,
     "event":"Payment_Overdue","scheduleOffset":null,"deleted":null,"extra":[1,2]},
    {"object":"notification","id":"not_4","customer":"cus_000005358829",
     "event":"PAYMENT_REFUNDED"}
  ]})");
  const auto list = Asaas.GetListNotificationCustomer("cus_000005358829");
  const auto request = OnlyRequest();
  EXPECT_EQ(request.Method, "GET");
  EXPECT_EQ(request.Target, "/v3/customers/cus_000005358829/notifications");

  // The empty braces give Setting a placeholder event, which the next line replaces, because its
  // parameter takes an enumerator and PAYMENT_REFUNDED has to be built from text.
  TNotificationCustomer unknownEvent = Setting("not_4", {}, 0, std::vector<bool>(7, false));
  unknownEvent.Event = TEnumValue<TNotificationEvent>::FromIdentifier("PAYMENT_REFUNDED");
  const TNotificationCustomer expected[] = {
      Setting("not_000042762597", TNotificationEvent::PAYMENT_RECEIVED, 0,
              {true, true, false, true, true, false, false}),
      Setting("not_NhHT6M5yUe0C", TNotificationEvent::PAYMENT_DUEDATE_WARNING, 10,
              {true, false, true, false, false, true, true}, true),
      Setting("not_3", TNotificationEvent::PAYMENT_OVERDUE, 0, std::vector<bool>(7, false)),
      unknownEvent,
  };
  // Fatal on purpose: the loop indexes expected by the list's size, so a longer list would run
  // past the end of the array.
  ASSERT_EQ(list.size(), std::size(expected));
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(expected[i].Id);
    ExpectSetting(list[i], expected[i]);
  }
}

TEST_F(WireTest, GetListNotificationCustomerEmptyAndBadReplies) {
  // An empty body, an empty data array and a reply without data all count as "no settings" and
  // give an empty list, not an error.
  for (const char* reply : {"", R"({"object":"list","data":[]})", R"({"object":"list"})"}) {
    SCOPED_TRACE(reply);
    Reply(reply);
    EXPECT_TRUE(Asaas.GetListNotificationCustomer("cus_1").empty());
  }
  // Null is read as 0, but text that is not a number raises an error naming the key and the
  // offending value, so a malformed offset cannot pass for "no offset".
  Reply(R"({"data":[{"id":"not_1","scheduleOffset":"soon"}]})");
  EXPECT_EQ(ErrorOf([&] { Asaas.GetListNotificationCustomer("cus_1"); }),
            R"(Key "scheduleOffset": "soon" is not a valid Integer)");
}

TEST_F(WireTest, UpdateNotificationSendsSwitchesAndOffsetOnlyWhenSet) {
  // The tail is what follows the last switch in the body. For offset 5 it starts with the comma
  // that joins one more key; for 0 and -3 the key is left out and only the line break before the
  // closing brace remains.
  struct Case {
    int offset;
    const char* tail;
  } cases[] = {
      {0, "\n"},
      {-3, "\n"},
      {5, ",\n  \"scheduleOffset\": 5\n"},
  };
  for (const auto& c : cases) {
    TNotificationCustomer n = Setting("not_000042762597", TNotificationEvent::PAYMENT_OVERDUE,
                                      c.offset, {true, false, true, false, true, false, true});
    Reply(
        R"({"object":"notification","id":"not_000042762597","enabled":false,"scheduleOffset":7})");
    Asaas.UpdateNotification(n);
  }
  // The server keeps the requests of all the loop's calls in order, so request i belongs to case
  // i. The size check must come first, as cases is indexed by the number of requests.
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(cases[i].offset);
    EXPECT_EQ(requests[i].Method, "POST");
    EXPECT_EQ(requests[i].Target, "/v3/notifications/not_000042762597");
    EXPECT_EQ(requests[i].Body, std::string("{\n"
                                            "  \"enabled\": true,\n"
                                            "  \"emailEnabledForProvider\": false,\n"
                                            "  \"smsEnabledForProvider\": true,\n"
                                            "  \"emailEnabledForCustomer\": false,\n"
                                            "  \"smsEnabledForCustomer\": true,\n"
                                            "  \"phoneCallEnabledForCustomer\": false,\n"
                                            "  \"whatsappEnabledForCustomer\": true") +
                                    cases[i].tail + "}");
  }
}

TEST_F(WireTest, BatchUpdateNamesTheFirstCustomerAndKeepsTheRecords) {
  std::vector<TNotificationCustomer> batch = {
      Setting("not_a", TNotificationEvent::PAYMENT_CREATED, 0,
              {true, false, false, true, true, false, false}),
      Setting("not_b", TNotificationEvent::PAYMENT_DUEDATE_WARNING, 10,
              {false, true, false, false, false, false, true}),
      Setting("not_c", TNotificationEvent::PAYMENT_OVERDUE, -1,
              {true, true, true, true, true, true, true}),
  };
  // The three records now name three different customers. Only the first may appear in the body,
  // once at the top, so the other two show that neither a later record nor a per-record customer
  // is used.
  batch[0].Customer = "cus_Y4AEif5zrMGK";
  batch[2].Customer = "cus_someone_else";
  // A deep copy taken before the call, needed because the reply below contradicts the first record
  // in enabled, customer and offset. If the reply were written back into the batch, the comparison
  // at the end would show it.
  const auto before = batch;
  Reply(R"({"notifications":[{"object":"notification","id":"not_a","enabled":false,
                               "customer":"cus_changed","scheduleOffset":30}]})");
  Asaas.UpdateNotification(batch);

  const auto request = OnlyRequest();
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Target, "/v3/notifications/batch");
  // Records keep the order of the vector. The offset rule applies to each one separately: not_a
  // has 0 and not_c has -1, so both end after the WhatsApp switch, while not_b carries its 10.
  // Event, deleted flag and object name are not sent.
  EXPECT_EQ(request.Body,
            "{\n"
            "  \"customer\": \"cus_Y4AEif5zrMGK\",\n"
            "  \"notifications\": [\n"
            "    {\n"
            "      \"id\": \"not_a\",\n"
            "      \"enabled\": true,\n"
            "      \"emailEnabledForProvider\": false,\n"
            "      \"smsEnabledForProvider\": false,\n"
            "      \"emailEnabledForCustomer\": true,\n"
            "      \"smsEnabledForCustomer\": true,\n"
            "      \"phoneCallEnabledForCustomer\": false,\n"
            "      \"whatsappEnabledForCustomer\": false\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"not_b\",\n"
            "      \"enabled\": false,\n"
            "      \"emailEnabledForProvider\": true,\n"
            "      \"smsEnabledForProvider\": false,\n"
            "      \"emailEnabledForCustomer\": false,\n"
            "      \"smsEnabledForCustomer\": false,\n"
            "      \"phoneCallEnabledForCustomer\": false,\n"
            "      \"whatsappEnabledForCustomer\": true,\n"
            "      \"scheduleOffset\": 10\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"not_c\",\n"
            "      \"enabled\": true,\n"
            "      \"emailEnabledForProvider\": true,\n"
            "      \"smsEnabledForProvider\": true,\n"
            "      \"emailEnabledForCustomer\": true,\n"
            "      \"smsEnabledForCustomer\": true,\n"
            "      \"phoneCallEnabledForCustomer\": true,\n"
            "      \"whatsappEnabledForCustomer\": true\n"
            "    }\n"
            "  ]\n"
            "}");
  ASSERT_EQ(batch.size(), before.size());
  for (std::size_t i = 0; i < batch.size(); ++i) ExpectSetting(batch[i], before[i]);
}

TEST_F(WireTest, EmptyBatchFailsUnsent) {
  // The vector type is spelled out because UpdateNotification also accepts a single record, and
  // bare braces would not say which is meant. An empty batch has no first record to take the
  // customer from.
  EXPECT_EQ(ErrorOf([&] { Asaas.UpdateNotification(std::vector<TNotificationCustomer>{}); }),
            "Argument out of range");
  // The error must come before anything is sent, not from a refusal by the service.
  EXPECT_TRUE(Server.Requests().empty());
}

}  // namespace
}  // namespace QD
