/*
 * Checks the payment link and PIX calls of the Asaas client. Each step stages a canned reply,
 * makes one call, then compares the recorded request and, in most tests, what the caller got back.
 * The reply has to be staged first, because the call reads it before returning. Requests pile up
 * on the fixture's server during a test, so the checks look at the newest one. Refused input is
 * checked through the error text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "QDDateTime.h"
#include "WireFixture.h"

namespace QD {
namespace {

using Json = nlohmann::json;

class PaymentLinksTest : public WireTest {
 protected:
  // The latest request: several calls share one server here.
  ::QD::Test::TRecordedRequest Last() const {
    // EXPECT_FALSE reports but does not stop the test, so the conditional below is needed to keep
    // back() from being called on an empty vector.
    const auto requests = Server.Requests();
    EXPECT_FALSE(requests.empty());
    return requests.empty() ? ::QD::Test::TRecordedRequest{} : requests.back();
  }
  // Json::parse throws on an empty or malformed body, so this suits only requests that carry JSON.
  Json SentBody() const { return Json::parse(Last().Body); }
};

// Several values differ from what the tests put into a link beforehand, for example 150.5,
// CREDIT_CARD and notificationEnabled false. A field that was not read back therefore shows up.
const std::string kLink = R"({
  "id": "725104409743", "name": "Curso", "value": 150.5, "active": true,
  "chargeType": "INSTALLMENT", "url": "https://sandbox.asaas.com/c/725104409743",
  "billingType": "CREDIT_CARD", "subscriptionCycle": null, "description": "Turma A",
  "endDate": "2031-02-01", "deleted": false, "viewCount": 4, "maxInstallmentCount": 6,
  "dueDateLimitDays": 3, "notificationEnabled": false, "isAddressRequired": true,
  "externalReference": "ref-1"})";

// The charge type alone decides which optional plan field goes out: RECURRENT sends the cycle,
// INSTALLMENT the maximum count, DETACHED neither.
TEST_F(PaymentLinksTest, CreateSendsOnlyTheFieldsThatApplyAndReadsTheReply) {
  struct Case {
    TPaymentLinkChargeType Type;
    bool HasCycle, HasMax;
  };
  for (const Case c : {Case{TPaymentLinkChargeType::DETACHED, false, false},
                       Case{TPaymentLinkChargeType::RECURRENT, true, false},
                       Case{TPaymentLinkChargeType::INSTALLMENT, false, true}}) {
    Reply(kLink);
    TPaymentLink link;
    link.Name = "Curso";
    link.BillingType = TBillingType::UNDEFINED;
    link.ChargeType = c.Type;
    // Both plan fields are filled in for all three types, so a missing key can only come from the
    // type and not from an unset field.
    link.SubscriptionCycle = TCicle::QUARTERLY;
    link.MaxInstallmentCount = 6;
    Asaas.CreatePaymentLink(link);
    const auto request = Last();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Target, "/v3/paymentLinks");
    const Json body = Json::parse(request.Body);
    const std::string type(EnumToIdentifier(c.Type));
    SCOPED_TRACE(type);
    EXPECT_EQ(body["chargeType"], type);
    EXPECT_EQ(body["billingType"], "UNDEFINED");
    // The test never sets this flag, so true is the record's own default and is sent even when
    // untouched.
    EXPECT_EQ(body["notificationEnabled"], true);
    EXPECT_EQ(body.contains("subscriptionCycle"), c.HasCycle);
    if (c.HasCycle) {
      EXPECT_EQ(body["subscriptionCycle"], "QUARTERLY");
    }
    EXPECT_EQ(body.contains("maxInstallmentCount"), c.HasMax);
    // Unset optional fields keep the service's defaults.
    for (const char* absent : {"value", "endDate", "dueDateLimitDays", "description",
                               "externalReference", "isAddressRequired", "active"})
      EXPECT_FALSE(body.contains(absent)) << absent;

    EXPECT_EQ(link.Id, "725104409743");
    EXPECT_EQ(link.Url, "https://sandbox.asaas.com/c/725104409743");
    EXPECT_DOUBLE_EQ(link.Value, 150.5);
    // The reply overwrites the caller's link. Even the DETACHED and RECURRENT cases end as
    // INSTALLMENT with billing type CREDIT_CARD, because kLink says so.
    EXPECT_TRUE(link.ChargeType == TPaymentLinkChargeType::INSTALLMENT);
    EXPECT_TRUE(link.BillingType == TBillingType::CREDIT_CARD);
    EXPECT_EQ(link.EndDate, EncodeDate(2031, 2, 1));
    EXPECT_EQ(link.MaxInstallmentCount, 6);
    EXPECT_EQ(link.DueDateLimitDays, 3);
    EXPECT_EQ(link.ViewCount, 4);
    EXPECT_FALSE(link.NotificationEnabled);
    EXPECT_TRUE(link.IsAddressRequired);
    EXPECT_TRUE(link.Active);
  }
}

// Update and create differ in their keys: active is left out on create but sent here, and the
// address flag is held back although the link has it set.
TEST_F(PaymentLinksTest, UpdateSendsActiveButNotTheAddressFlag) {
  Reply(kLink);
  TPaymentLink link;
  link.Id = "725104409743";
  link.Name = "Curso";
  link.Value = 99.9;
  link.EndDate = EncodeDate(2031, 2, 1);
  link.DueDateLimitDays = 5;
  link.IsAddressRequired = true;
  // False must appear in the body explicitly; leaving it out would not tell the service to switch
  // the link off.
  link.Active = false;
  Asaas.UpdatePaymentLink(link);
  const auto request = Last();
  EXPECT_EQ(request.Method, "PUT");
  EXPECT_EQ(request.Target, "/v3/paymentLinks/725104409743");
  const Json body = Json::parse(request.Body);
  EXPECT_EQ(body["active"], false);
  EXPECT_DOUBLE_EQ(body["value"].get<double>(), 99.9);
  EXPECT_EQ(body["endDate"], "2031-02-01");
  EXPECT_EQ(body["dueDateLimitDays"], 5);
  EXPECT_FALSE(body.contains("isAddressRequired"));
}

// The table pairs each call with its method and target. Identifiers are escaped as one path
// segment, so "7/1" becomes 7%2F1 and cannot reach a deeper path.
TEST_F(PaymentLinksTest, OperationsOnOneLinkReachItsAddress) {
  struct Case {
    const char* Method;
    const char* Target;
    std::function<void(TQDAsaas&)> Call;
  };
  const Case cases[] = {
      {"GET", "/v3/paymentLinks/7%2F1", [](TQDAsaas& a) { a.GetPaymentLink("7/1"); }},
      {"DELETE", "/v3/paymentLinks/71", [](TQDAsaas& a) { a.DeletePaymentLink("71"); }},
      {"POST", "/v3/paymentLinks/71/restore", [](TQDAsaas& a) { a.RestorePaymentLink("71"); }},
      {"GET", "/v3/paymentLinks?active=true&limit=10&offset=20",
       [](TQDAsaas& a) { a.GetPagePaymentLinks("active=true&limit=10&offset=20"); }},
  };
  for (const Case& c : cases) {
    // Delete is answered with a short confirmation instead of a link. The paging call also gets
    // kLink, which has no data array; only its request is checked here.
    Reply(std::string(c.Method) == "DELETE" ? R"({"deleted": true, "id": "71"})" : kLink);
    c.Call(Asaas);
    const auto request = Last();
    EXPECT_EQ(request.Method, c.Method);
    EXPECT_EQ(request.Target, c.Target);
  }
  // A blank identifier counts as missing just like an empty one. Without this check a delete or
  // read would address the whole collection.
  for (const auto& call : {std::function<void()>([&] { Asaas.GetPaymentLink(" "); }),
                           std::function<void()>([&] { Asaas.DeletePaymentLink(""); }),
                           std::function<void()>([&] { Asaas.RestorePaymentLink(""); })})
    EXPECT_EQ(ErrorOf(call), "Error API Asaas | Id não informado!");
}

TEST_F(PaymentLinksTest, PageReadsLinksAndCounters) {
  // One record with a totalCount of 3 shows that the counter comes from the envelope and not from
  // the length of data.
  Reply(R"({"object":"list","hasMore":true,"totalCount":3,"limit":1,"offset":0,"data":[)" + kLink +
        "]}");
  const TPage<TPaymentLink> page = Asaas.GetPagePaymentLinks("limit=1");
  ASSERT_EQ(page.Records.size(), 1u);
  EXPECT_EQ(page.Records[0].Name, "Curso");
  EXPECT_EQ(page.TotalCount, 3);
  EXPECT_TRUE(page.HasMore);
}

// Covers listing keys, creating a key and creating a static QR code against one server, which is
// why the targets are read from the latest request.
TEST_F(PaymentLinksTest, PixKeysAndStaticQrCodes) {
  Reply(R"({"data":[{"id":"k1","key":"5f2b0d1e-aaaa-4bbb-8ccc-123456789abc","type":"EVP",
    "status":"ACTIVE","dateCreated":"2026-01-02 10:11:12","canBeDeleted":true,
    "cannotBeDeletedReason":null,"qrCode":{"encodedImage":"iVBO","payload":"000201"}}]})");
  const auto keys = Asaas.GetPagePixAddressKeys("status=ACTIVE");
  EXPECT_EQ(Last().Target, "/v3/pix/addressKeys?status=ACTIVE");
  ASSERT_EQ(keys.Records.size(), 1u);
  EXPECT_EQ(keys.TotalCount, 1);  // a reply without the envelope's counters
  EXPECT_TRUE(keys.Records[0].Type == TPixKeyType::EVP);
  EXPECT_TRUE(keys.Records[0].Status == TPixKeyStatus::ACTIVE);
  EXPECT_EQ(keys.Records[0].QrCodePayload, "000201");

  Reply(R"({"id":"k2","key":"x","type":"EVP","status":"AWAITING_ACTIVATION"})");
  EXPECT_EQ(Asaas.CreatePixAddressKey().Id, "k2");
  // Comparing parsed JSON ignores key order but still fails on an extra key, so type is the only
  // thing a default key creation sends.
  EXPECT_EQ(SentBody(), Json::parse(R"({"type":"EVP"})"));

  Reply(R"({"id":"9bea9bcd126b45c7939960f577be84d6","encodedImage":"iVBO",
    "payload":"00020126","allowsMultiplePayments":true,"expirationDate":null})");
  TPixStaticQrCode qr;
  qr.AddressKey = "5f2b0d1e-aaaa-4bbb-8ccc-123456789abc";
  qr.Value = 12.3;
  qr.Description = "Balcão";
  qr.Format = TPixQrCodeFormat::PAYLOAD;
  Asaas.CreatePixStaticQrCode(qr);
  EXPECT_EQ(Last().Target, "/v3/pix/qrCodes/static");
  // allowsMultiplePayments was not set above, so true here is the record's default.
  EXPECT_EQ(SentBody(), Json::parse(R"({"addressKey":"5f2b0d1e-aaaa-4bbb-8ccc-123456789abc",
    "description":"Balcão","value":12.3,"format":"PAYLOAD","allowsMultiplePayments":true})"));
  EXPECT_EQ(qr.Id, "9bea9bcd126b45c7939960f577be84d6");
  EXPECT_EQ(qr.Payload, "00020126");

  // Earlier calls have already reached this server, so the refused call is measured against the
  // count so far and not against zero.
  const std::size_t sent = Server.Requests().size();
  TPixStaticQrCode noKey;
  EXPECT_EQ(ErrorOf([&] { Asaas.CreatePixStaticQrCode(noKey); }),
            "Error API Asaas | Chave PIX não informada!");
  EXPECT_EQ(Server.Requests().size(), sent);
}

}  // namespace
}  // namespace QD
