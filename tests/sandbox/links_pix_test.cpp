// Payment links, paying through them, and the account's static PIX codes.
#include <map>

#include "SandboxFixture.h"

namespace QD::Sandbox::Testing {
namespace {

// Walks payment links through creation, update, deletion, restoring and payment, then reads back
// the static PIX codes made for an address key. NewLink lays a test's fields over a detached PIX
// link and returns the stored JSON, whose id the later calls use. Payments go in through Raw on
// the /_sandbox/ payer path, while the account's own requests go through Call; AllCharges then
// shows what a payment left behind. Fields turns a code into a map for the PIX test and checks its
// CRC on the way. Steps inside a test depend on their order, because later counts include what
// earlier steps stored.
class LinksTest : public SandboxFixture {
 protected:
  TJson NewLink(TJson fields) {
    TJson body = {{"name", "Curso de pão"}, {"billingType", "PIX"}, {"chargeType", "DETACHED"}};
    // NewLink({}) arrives as null rather than an empty object, and update() throws for anything
    // but an object, so the defaults then stay as they are. Keys already present are replaced,
    // which is how a test turns the link into a BOLETO or RECURRENT one.
    if (fields.is_object()) body.update(fields);
    TReply r = Call("POST", "paymentLinks", body);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed creation is
    // reported here and the caller still gets the reply's JSON.
    EXPECT_EQ(r.Status, 200) << r.Text;
    return r.Json;
  }
  // Every charge of the account, newest first.
  TJson AllCharges() { return Call("GET", "payments", TJson(), {{"limit", "100"}}).Json["data"]; }
};

TEST_F(LinksTest, LinkLivesOnTheSandboxHostAndKeepsItsLifecycle) {
  const TJson link = NewLink({{"value", 80.5}, {"endDate", Date(30)}});
  const std::string id = link["id"];
  EXPECT_EQ(id.size(), 12u);
  EXPECT_EQ(link["url"], "https://sandbox.test/c/" + id);
  EXPECT_EQ(link["active"], true);
  EXPECT_EQ(link["notificationEnabled"], true);
  EXPECT_EQ(link["value"], 80.5);

  // Sends only two keys; the value of 80.5 checked below must survive because it was not sent.
  TReply updated = Call("PUT", "paymentLinks/" + id, {{"active", false}, {"name", "Outro"}});
  ASSERT_EQ(updated.Status, 200) << updated.Text;
  EXPECT_EQ(updated.Json["active"], false);
  EXPECT_EQ(updated.Json["name"], "Outro");
  EXPECT_EQ(updated.Json["value"], 80.5);
  EXPECT_EQ(Call("GET", "paymentLinks", TJson(), {{"active", "false"}}).Json["totalCount"], 1);
  EXPECT_EQ(Call("GET", "paymentLinks", TJson(), {{"active", "true"}}).Json["totalCount"], 0);

  EXPECT_EQ(Call("DELETE", "paymentLinks/" + id).Json, TJson({{"deleted", true}, {"id", id}}));
  // A deleted link is gone for a second delete and for the plain list, yet includeDeleted still
  // counts it, which is what makes the restore below possible.
  EXPECT_EQ(Call("DELETE", "paymentLinks/" + id).Status, 404);
  EXPECT_EQ(Call("GET", "paymentLinks").Json["totalCount"], 0);
  EXPECT_EQ(Call("GET", "paymentLinks", TJson(), {{"includeDeleted", "true"}}).Json["totalCount"],
            1);
  TReply restored = Call("POST", "paymentLinks/" + id + "/restore", TJson::object());
  ASSERT_EQ(restored.Status, 200) << restored.Text;
  EXPECT_EQ(restored.Json["deleted"], false);
  // The link is live again by now, so a second restore is refused as a wrong action, not as an
  // unknown link.
  EXPECT_EQ(Call("POST", "paymentLinks/" + id + "/restore", TJson::object()).Code(),
            "invalid_action");
  EXPECT_EQ(Call("GET", "paymentLinks/" + id).Json["name"], "Outro");
}

TEST_F(LinksTest, CreateRefusesWhatTheChargeTypeNeeds) {
  struct Case {
    TJson Body;
    const char* Code;
  };
  // Each body breaks one rule only, so the expected code can come from nothing else: RECURRENT
  // lacks its cycle, BOLETO its days to pay, and the last link ends yesterday.
  const Case cases[] = {
      {{{"billingType", "PIX"}, {"chargeType", "DETACHED"}}, "invalid_name"},
      {{{"name", "x"}, {"billingType", "PIX"}, {"chargeType", "ONCE"}}, "invalid_chargeType"},
      {{{"name", "x"}, {"billingType", "PIX"}, {"chargeType", "RECURRENT"}},
       "invalid_subscriptionCycle"},
      {{{"name", "x"}, {"billingType", "BOLETO"}, {"chargeType", "DETACHED"}},
       "invalid_dueDateLimitDays"},
      {{{"name", "x"},
        {"billingType", "PIX"},
        {"chargeType", "INSTALLMENT"},
        {"maxInstallmentCount", 40}},
       "invalid_maxInstallmentCount"},
      {{{"name", "x"}, {"billingType", "PIX"}, {"chargeType", "DETACHED"}, {"endDate", Date(-1)}},
       "invalid_endDate"},
  };
  for (const Case& c : cases) {
    TReply r = Call("POST", "paymentLinks", c.Body);
    EXPECT_EQ(r.Status, 400) << c.Body.dump();
    EXPECT_EQ(r.Code(), c.Code) << r.Text;
  }
  EXPECT_EQ(Call("GET", "paymentLinks").Json["totalCount"], 0);
}

TEST_F(LinksTest, PayingThroughTheLinkCreatesWhatItDescribesCarryingTheLink) {
  const TJson payer = {{"name", "João Lima"}, {"cpfCnpj", "52998224725"}};

  // One charge, due after the link's business days to pay.
  const TJson detached =
      NewLink({{"value", 50}, {"billingType", "BOLETO"}, {"dueDateLimitDays", 3}});
  // Raw takes the whole path, since the payer route lies under /_sandbox/ and not under /v3/.
  TReply paid = Raw("POST", "/_sandbox/paymentLinks/" + detached["id"].get<std::string>() + "/pay",
                    payer.dump());
  ASSERT_EQ(paid.Status, 200) << paid.Text;
  EXPECT_EQ(paid.Json["paymentLink"], detached["id"]);
  EXPECT_EQ(paid.Json["value"], 50);
  EXPECT_EQ(paid.Json["billingType"], "BOLETO");
  EXPECT_EQ(paid.Json["dueDate"], Date(5));  // Thursday + 3 business days = Tuesday
  const TJson fetched = Call("GET", "payments/" + paid.Json["id"].get<std::string>()).Json;
  EXPECT_EQ(fetched["paymentLink"], detached["id"]);

  // A plan of the instalments the payer picks, each charge carrying the link.
  const TJson plan = NewLink({{"chargeType", "INSTALLMENT"}, {"maxInstallmentCount", 4}});
  TJson planPayer = payer;
  // The plan link was made without a value, so the payer has to name the amount. Three instalments
  // stay within the link's maximum of four.
  planPayer["value"] = 100;
  planPayer["installmentCount"] = 3;
  paid = Raw("POST", "/_sandbox/paymentLinks/" + plan["id"].get<std::string>() + "/pay",
             planPayer.dump());
  ASSERT_EQ(paid.Status, 200) << paid.Text;
  std::map<std::string, int> byLink;
  std::int64_t planCents = 0;
  for (const TJson& charge : AllCharges()) {
    // get<std::string>() throws on null, so the type is tested before the link id is used as a
    // key.
    if (charge["paymentLink"].is_string()) ++byLink[charge["paymentLink"].get<std::string>()];
    if (charge["paymentLink"] == plan["id"]) {
      EXPECT_EQ(charge["installment"], paid.Json["installment"]);
      // Rounding each charge to cents keeps binary fractions out of the sum: a split of 33.33,
      // 33.33 and 33.34 adds up as 3333 + 3333 + 3334 = 10000.
      planCents += std::llround(charge["value"].get<double>() * 100);
    }
  }
  EXPECT_EQ(byLink[plan["id"].get<std::string>()], 3);
  EXPECT_EQ(planCents, 10000);

  // A subscription, whose first charge carries the link too.
  const TJson recurrent =
      NewLink({{"chargeType", "RECURRENT"}, {"subscriptionCycle", "MONTHLY"}, {"value", 30}});
  paid = Raw("POST", "/_sandbox/paymentLinks/" + recurrent["id"].get<std::string>() + "/pay",
             payer.dump());
  ASSERT_EQ(paid.Status, 200) << paid.Text;
  EXPECT_EQ(paid.Json["object"], "subscription");
  EXPECT_EQ(paid.Json["paymentLink"], recurrent["id"]);
  // Paying a recurrent link answers with the subscription, not a charge, so the charge has to be
  // fetched through it.
  const TJson first =
      Call("GET", "subscriptions/" + paid.Json["id"].get<std::string>() + "/payments")
          .Json["data"][0];
  EXPECT_EQ(first["paymentLink"], recurrent["id"]);

  // Refusals leave nothing behind: a link without a value, an inactive one.
  const std::size_t before = AllCharges().size();
  // Neither this link nor the payer names an amount, which leaves nothing to charge.
  const TJson open = NewLink({});
  EXPECT_EQ(
      Raw("POST", "/_sandbox/paymentLinks/" + open["id"].get<std::string>() + "/pay", payer.dump())
          .Code(),
      "invalid_value");
  // This same link was paid above while active, so the refusal below can only come from switching
  // it off.
  Call("PUT", "paymentLinks/" + detached["id"].get<std::string>(), {{"active", false}});
  EXPECT_EQ(Raw("POST", "/_sandbox/paymentLinks/" + detached["id"].get<std::string>() + "/pay",
                payer.dump())
                .Code(),
            "invalid_action");
  // Five charges stand before and after: one detached, three instalments and one from the
  // subscription.
  EXPECT_EQ(AllCharges().size(), before);
}

// The payload's top-level and nested fields, with the CRC checked.
std::map<std::string, std::string> Fields(const std::string& payload) {
  std::vector<std::pair<std::string, std::string>> list;
  EXPECT_TRUE(ParseTlv(payload, list)) << payload;
  std::map<std::string, std::string> fields;
  for (const auto& [id, value] : list) {
    fields[id] = value;
    // These two fields hold a nested list in the same format, stored under joined keys: sub-field
    // 01 of field 26 becomes "26.01".
    if (id == "26" || id == "62") {
      std::vector<std::pair<std::string, std::string>> inner;
      EXPECT_TRUE(ParseTlv(value, inner)) << value;
      for (const auto& [sub, text] : inner) fields[id + "." + sub] = text;
    }
  }
  char crc[8];
  // The checksum covers everything before its own four digits, including the "6304" that announces
  // it. %04X keeps leading zeros, so 0xAB is compared as "00AB".
  std::snprintf(crc, sizeof crc, "%04X", Crc16CcittFalse(payload.substr(0, payload.size() - 4)));
  EXPECT_EQ(fields["63"], crc);
  EXPECT_EQ(payload.substr(payload.size() - 8, 4), "6304");
  return fields;
}

TEST_F(LinksTest, StaticQrCodeIsABrCodeForTheKeyAndValue) {
  TReply key = Call("POST", "pix/addressKeys", {{"type", "EVP"}});
  ASSERT_EQ(key.Status, 200) << key.Text;
  EXPECT_EQ(key.Json["status"], "ACTIVE");
  EXPECT_EQ(Call("POST", "pix/addressKeys", {{"type", "EMAIL"}}).Code(), "invalid_type");
  EXPECT_EQ(Call("GET", "pix/addressKeys").Json["totalCount"], 1);
  const std::string address = key.Json["key"];

  struct Case {
    TJson Value;
    const char* Amount;  // field 54; empty: the payer chooses
  };
  for (const Case& c : {Case{12.3, "12.30"}, Case{TJson(), ""}}) {
    TJson body = {{"addressKey", address}, {"description", "Balcão"}, {"format", "ALL"}};
    // A null Value leaves the key out of the request. The code then has no field 54, and
    // fields["54"] below yields the empty text that the second case expects.
    if (!c.Value.is_null()) body["value"] = c.Value;
    TReply qr = Call("POST", "pix/qrCodes/static", body);
    ASSERT_EQ(qr.Status, 200) << qr.Text;
    const std::string payload = qr.Json["payload"];
    auto fields = Fields(payload);
    EXPECT_EQ(fields["00"], "01");
    EXPECT_EQ(fields["01"], "11");  // static: payable many times
    EXPECT_EQ(fields["26.00"], "br.gov.bcb.pix");
    EXPECT_EQ(fields["26.01"], address);
    // The accent of "Balcão" is dropped on the way into the code.
    EXPECT_EQ(fields["26.02"], "Balcao");
    EXPECT_EQ(fields["53"], "986");
    EXPECT_EQ(fields["54"], c.Amount);
    EXPECT_EQ(fields["58"], "BR");
    EXPECT_FALSE(fields["59"].empty());
    EXPECT_FALSE(fields["62.05"].empty());
    // Reading the picture back proves that the image and the text carry the same code.
    EXPECT_EQ(DecodeQrPng(Base64Decode(qr.Json["encodedImage"])), payload);
  }
  EXPECT_EQ(Call("POST", "pix/qrCodes/static", {{"addressKey", "nao-e-minha"}}).Code(),
            "invalid_addressKey");
  EXPECT_TRUE(Call("POST", "pix/qrCodes/static", {{"addressKey", address}, {"format", "PAYLOAD"}})
                  .Json["encodedImage"]
                  .is_null());
}

}  // namespace
}  // namespace QD::Sandbox::Testing
