/*
 * Checks the four calls that fetch one text value of a payment, from its Pix QR code or its boleto
 * line, and the card brand derived from a number. A table gives each call its address, key, sample
 * reply and expected value, and the tests on the fixture loop over it: queue a reply, make the
 * call, compare the value or the error. The reply has to be queued before the call. Client and
 * server live for one test, so a key or environment set in it holds for the calls after.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "WireFixture.h"

namespace QD {
namespace {

class ArtefactsTest : public WireTest {};

// Shared by two rows of the table. The boolean and the null next to the wanted keys must not
// disturb the read, which looks at one key.
const char* kPixQrCodeReply = R"({
  "success": true,
  "encodedImage": "iVBORw0KGgoAAAANSUhEUgAAAYsAAAGLCAIAAAC5gincAAAOMklEQVR42u3ZQXIjOQwEQP3/0/b",
  "payload": "00020101021226820014br.gov.bcb.pix2560pix-h.asaas.com/qr/cobv/5f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f5204000053039865802BR5905ASAAS6009JOINVILLE62070503***6304B90E",
  "expirationDate": "2027-03-10 23:59:59",
  "description": null
})";

const char* kIdentificationFieldReply = R"({
  "identificationField": "00190000090275928800021932978170187890000005000",
  "nossoNumero": "6543",
  "barCode": "00191878900000050000000002759288002193297817"
})";

struct Artefact {
  const char* name;
  std::function<std::string(TQDAsaas&, const std::string&)> call;
  const char* path;  // after the root and the identifier
  const char* key;
  const char* reply;
  const char* value;
};

// Rows come in pairs with the same address and reply, differing in the key read, so a mixed-up key
// shows as a wrong value. The expected text has to match the sample reply character for character.
const Artefact kArtefacts[] = {
    {"GetPixPayload", [](TQDAsaas& a, const std::string& id) { return a.GetPixPayload(id); },
     "/pixQrCode", "payload", kPixQrCodeReply,
     "00020101021226820014br.gov.bcb.pix2560pix-h.asaas.com/qr/cobv/"
     "5f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f5204000053039865802BR5905ASAAS6009JOINVILLE62070503***"
     "6304B90E"},
    {"GetPixEncodeImage",
     [](TQDAsaas& a, const std::string& id) { return a.GetPixEncodeImage(id); }, "/pixQrCode",
     "encodedImage", kPixQrCodeReply,
     "iVBORw0KGgoAAAANSUhEUgAAAYsAAAGLCAIAAAC5gincAAAOMklEQVR42u3ZQXIjOQwEQP3/0/b"},
    {"GetBoletoBarCode", [](TQDAsaas& a, const std::string& id) { return a.GetBoletoBarCode(id); },
     "/identificationField", "barCode", kIdentificationFieldReply,
     "00191878900000050000000002759288002193297817"},
    {"GetBoletoIdentificationField",
     [](TQDAsaas& a, const std::string& id) { return a.GetBoletoIdentificationField(id); },
     "/identificationField", "identificationField", kIdentificationFieldReply,
     "00190000090275928800021932978170187890000005000"},
};

TEST_F(ArtefactsTest, EachReadsItsOneKey) {
  for (const auto& a : kArtefacts) {
    SCOPED_TRACE(a.name);
    Reply(a.reply);
    EXPECT_EQ(a.call(Asaas, "pay_k3v9x0q2m7p1z8ab"), a.value);
    // The server keeps the requests of earlier passes too; the last is the one just made.
    const auto request = Server.Requests().back();
    EXPECT_EQ(request.Method, "GET");
    EXPECT_EQ(request.Target, std::string("/v3/payments/pay_k3v9x0q2m7p1z8ab") + a.path);
    EXPECT_EQ(request.Body, "");
  }
}

// Values other than text come back as their text; absent or empty gives "".
TEST_F(ArtefactsTest, ValueShapes) {
  for (const auto& a : kArtefacts) {
    SCOPED_TRACE(a.name);
    const std::string key = a.key;
    // Built from the key of the row: for payload the last case sends Payload, with a capital, and
    // expects nothing to be found.
    struct Case {
      std::string reply;
      const char* value;
    } cases[] = {
        {"", ""},
        {R"({"other":"x"})", ""},
        {"{\"" + key + "\":\"\"}", ""},
        {"{\"" + key + "\":42}", "42"},
        {"{\"" + key + "\":true}", "true"},
        // Only the exact key counts.
        {"{\"" + std::string(1, static_cast<char>(std::toupper(key[0]))) + key.substr(1) +
             "\":\"x\"}",
         ""},
    };
    for (const auto& c : cases) {
      Reply(c.reply);
      EXPECT_EQ(a.call(Asaas, "pay_1"), c.value) << c.reply;
    }
  }
}

// These reads keep nulls strict, also right after a read that took nulls as
// empty values; and the error forms are those of reads.
TEST_F(ArtefactsTest, FailuresNullIncluded) {
  for (const auto& a : kArtefacts) {
    SCOPED_TRACE(a.name);
    Reply(R"({"id":"pay_1","description":null,"value":null,"deleted":null})");
    EXPECT_EQ(Asaas.GetPayment("pay_1").Description, "");

    Reply(std::string("{\"") + a.key + "\":null}");
    EXPECT_EQ(ErrorOf([&] { a.call(Asaas, "pay_1"); }),
              std::string("Key \"") + a.key + "\": null cannot be read as text");

    // Two errors are sent and the first is the one reported.
    Reply(R"({"errors":[{"code":"invalid_billingType","description":"Cobrança não é PIX"},)"
          R"({"code":"second","description":"ignored"}]})",
          400);
    EXPECT_EQ(ErrorOf([&] { a.call(Asaas, "pay_1"); }),
              "Error API Asaas ->  code: invalid_billingType, description: Cobrança não é PIX");

    // With a body that is not JSON, the message falls back on the status code.
    Reply("<html>Not Found</html>", 404);
    EXPECT_EQ(ErrorOf([&] { a.call(Asaas, "pay_1"); }), "Error API Asaas ->  HTTP 404");
  }
}

TEST_F(ArtefactsTest, KeyCheckAndIdentifierEncoding) {
  for (const auto& a : kArtefacts) {
    // No reply is queued: the missing key is to be noticed before a connection is opened, as the
    // count after the loop confirms.
    Asaas.SetApiKey("");
    EXPECT_EQ(ErrorOf([&] { a.call(Asaas, "pay_1"); }), "Error API Asaas | ApiKey não informada!")
        << a.name;
  }
  EXPECT_EQ(Server.ConnectionCount(), 0);

  Asaas.SetApiKey(kTestKey);
  Asaas.SetAmbiente(TAmbiente::Sandbox);
  for (const auto& a : kArtefacts) {
    Reply("");
    // Unencoded, the '?' would start a query and the '#' a fragment, and the rest of the path
    // would be lost to them. As %3F, %3D and %23 the characters stay within the identifier.
    a.call(Asaas, "pay_1?limit=1#");
    EXPECT_EQ(Server.Requests().back().Target,
              std::string("/api/v3/payments/pay_1%3Flimit%3D1%23") + a.path);
  }
}

// The pattern must cover the text from end to end, so blanks, a trailing newline or one digit too
// many give "". Length counts as much as prefix: a 4 is visa at 13 or 16 digits but not at 14, and
// 2131 is jcb at 15 but not at 16.
TEST(CardBrand, WholeNumberAgainstTheSixPatternsInOrder) {
  struct Case {
    const char* number;
    const char* brand;
  } cases[] = {
      {"4111111111111", "visa"},  // 13 digits
      {"4444444444444444", "visa"},
      {"4444 4444 4444 4444", ""},
      {"44444444444444", ""},  // 14 digits
      {"4444444444444444\n", ""},
      {" 4444444444444444", ""},
      {"5500000000000004", "master"},
      {"5100000000000008", "master"},
      {"5600000000000003", ""},
      {"340000000000009", "express"},
      {"370000000000002", "express"},
      {"3400000000000090", ""},
      {"30500000000004", "diners"},
      {"30000000000004", "diners"},
      {"36000000000008", "diners"},
      {"38000000000006", "diners"},
      {"30600000000003", ""},
      {"6011000000000004", "discover"},
      {"6500000000000002", "discover"},
      {"6012000000000003", ""},
      {"3530111333300000", "jcb"},
      {"213100000000000", "jcb"},
      {"180000000000002", "jcb"},
      {"2131000000000000", ""},
      {"", ""},
      {"abcd", ""},
      {"4444444444444444x", ""},
      {"\xD9\xA4\xD9\xA4\xD9\xA4\xD9\xA4\xD9\xA4\xD9\xA4\xD9\xA4", ""},  // Arabic-Indic digits
  };
  TQDAsaas asaas;  // no key, no server: nothing is checked or sent
  for (const auto& c : cases) EXPECT_EQ(asaas.GetCreditCardBrand(c.number), c.brand) << c.number;
  // A NUL inside the text is part of the text.
  EXPECT_EQ(asaas.GetCreditCardBrand(std::string("4444444444444444\0", 17)), "");
}

}  // namespace
}  // namespace QD
