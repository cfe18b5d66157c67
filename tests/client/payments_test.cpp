/*
 * Checks how the Asaas client creates, fetches and lists payments, down to the exact request text
 * and each compared field of the resulting record. Reply texts are paired with functions that
 * build the record expected from them, and variants are made by editing those texts, so a case
 * states only its difference. ExpectPayment does the comparison for fetched, listed and created
 * charges alike. The later tests cover failures: service errors, bad values in a reply, and input
 * refused before a connection is opened.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "AsaasRecords.h"
#include "QDDateTime.h"
#include "WireFixture.h"

namespace QD {
namespace {

class PaymentsTest : public WireTest {};

// The checks are non-fatal, so one run reports every differing field. Enum fields are compared by
// identifier and by whether the value is known, since a service value outside the enumeration
// still has to keep its text. Amounts are compared exactly: 100.9 in a reply and 100.9 in the code
// give the same double.
void ExpectPayment(const TPayment& a, const TPayment& e) {
  EXPECT_EQ(a.Id, e.Id);
  EXPECT_EQ(a.BillingType.Identifier(), e.BillingType.Identifier());
  EXPECT_EQ(a.BillingType.Known(), e.BillingType.Known());
  EXPECT_EQ(a.CreditCard.CreditCardToken, e.CreditCard.CreditCardToken);
  EXPECT_EQ(a.CreditCard.Number, e.CreditCard.Number);
  EXPECT_EQ(a.CreditCardHolderInfo.Name, e.CreditCardHolderInfo.Name);
  EXPECT_EQ(a.CreditCardToken, e.CreditCardToken);
  EXPECT_EQ(a.Customer, e.Customer);
  EXPECT_EQ(a.Description, e.Description);
  EXPECT_EQ(a.DueDate, e.DueDate);
  EXPECT_EQ(a.ExternalReference, e.ExternalReference);
  EXPECT_EQ(a.PostalService, e.PostalService);
  EXPECT_EQ(a.RemoteIp, e.RemoteIp);
  EXPECT_EQ(a.Value, e.Value);
  EXPECT_EQ(a.TotalValue, e.TotalValue);
  EXPECT_EQ(a.InstallmentCount, e.InstallmentCount);
  EXPECT_EQ(a.PaymentLink, e.PaymentLink);
  EXPECT_EQ(a.Status.Identifier(), e.Status.Identifier());
  EXPECT_EQ(a.Status.Known(), e.Status.Known());
  EXPECT_EQ(a.InvoiceUrl, e.InvoiceUrl);
  EXPECT_EQ(a.BankSlipUrl, e.BankSlipUrl);
  EXPECT_EQ(a.TransactionReceiptUrl, e.TransactionReceiptUrl);
  EXPECT_EQ(a.InvoiceNumber, e.InvoiceNumber);
  EXPECT_EQ(a.DateCreated, e.DateCreated);
  EXPECT_EQ(a.PixTransaction, e.PixTransaction);
  EXPECT_EQ(a.InterestValue, e.InterestValue);
  EXPECT_EQ(a.NetValue, e.NetValue);
  EXPECT_EQ(a.Deleted, e.Deleted);
  EXPECT_EQ(a.ClientPaymentDate, e.ClientPaymentDate);
  EXPECT_EQ(a.NossoNumero, e.NossoNumero);
  EXPECT_EQ(a.Anticipated, e.Anticipated);
  EXPECT_EQ(a.OriginalValue, e.OriginalValue);
  EXPECT_EQ(a.InstallmentNumber, e.InstallmentNumber);
  EXPECT_EQ(a.ConfirmedDate, e.ConfirmedDate);
  EXPECT_EQ(a.OriginalDueDate, e.OriginalDueDate);
  EXPECT_EQ(a.CanBePaidAfterDueDate, e.CanBePaidAfterDueDate);
  EXPECT_EQ(a.PreviewUrlBoleto, e.PreviewUrlBoleto);
}

// Edits are applied in order, each to the first match in the text as the earlier edits left it. A
// later occurrence of the same text stays as it is, so the search text must be chosen with the key
// order of the fixture in mind.
std::string Replaced(std::string text,
                     std::initializer_list<std::pair<std::string, std::string>> edits) {
  for (const auto& [from, to] : edits) {
    const auto at = text.find(from);
    // Throwing keeps a changed fixture from quietly turning a special case into a repeat of the
    // plain one.
    if (at == std::string::npos) throw std::logic_error("fixture lacks " + from);
    text.replace(at, from.size(), to);
  }
  return text;
}

// A new PIX charge as the sandbox answers it: every key, nulls included.
const std::string kPixCharge = R"({
  "object": "payment",
  "id": "pay_k3v9x0q2m7p1z8ab",
  "dateCreated": "2026-03-05",
  "customer": "cus_000005401844",
  "subscription": null,
  "installment": null,
  "checkoutSession": null,
  "paymentLink": null,
  "value": 100.9,
  "netValue": 99.91,
  "originalValue": null,
  "interestValue": null,
  "description": "Pedido 056984",
  "billingType": "PIX",
  "confirmedDate": null,
  "creditCard": null,
  "canBePaidAfterDueDate": true,
  "pixTransaction": null,
  "pixQrCodeId": null,
  "status": "PENDING",
  "dueDate": "2026-03-10",
  "originalDueDate": "2026-03-10",
  "paymentDate": null,
  "clientPaymentDate": null,
  "installmentNumber": null,
  "invoiceUrl": "https://sandbox.asaas.com/i/k3v9x0q2m7p1z8ab",
  "invoiceNumber": "00005101",
  "externalReference": "056984",
  "deleted": false,
  "anticipated": false,
  "anticipable": false,
  "creditDate": null,
  "estimatedCreditDate": null,
  "transactionReceiptUrl": null,
  "nossoNumero": null,
  "bankSlipUrl": null,
  "lastInvoiceViewedDate": null,
  "lastBankSlipViewedDate": null,
  "discount": { "value": 0, "limitDate": null, "dueDateLimitDays": 0, "type": "FIXED" },
  "fine": { "value": 0, "type": "FIXED" },
  "interest": { "value": 0, "type": "PERCENTAGE" },
  "postalService": false,
  "escrow": null,
  "refunds": null
})";

// The record expected from kPixCharge. Fields whose keys are null there are left at their
// defaults, so the two must be changed together.
TPayment PixCharge() {
  TPayment p;
  p.Id = "pay_k3v9x0q2m7p1z8ab";
  p.DateCreated = EncodeDate(2026, 3, 5);
  p.Customer = "cus_000005401844";
  p.Value = 100.9;
  p.NetValue = 99.91;
  p.Description = "Pedido 056984";
  p.BillingType = TBillingType::PIX;
  p.CanBePaidAfterDueDate = true;
  p.Status = TStatusPayment::PENDING;
  p.DueDate = EncodeDate(2026, 3, 10);
  p.OriginalDueDate = EncodeDate(2026, 3, 10);
  p.InvoiceUrl = "https://sandbox.asaas.com/i/k3v9x0q2m7p1z8ab";
  p.InvoiceNumber = "00005101";
  p.ExternalReference = "056984";
  // No reply key holds this address. It is derived from invoiceUrl by turning /i/ into
  // /b/preview/.
  p.PreviewUrlBoleto = "https://sandbox.asaas.com/b/preview/k3v9x0q2m7p1z8ab";
  return p;
}

// A confirmed card charge: whole value without decimals, instalment number
// as a number, date-times with a blank, boleto keys null.
const std::string kCardCharge = R"({
  "object": "payment",
  "id": "pay_mg01w2t00uny75kk",
  "dateCreated": "2025-08-14",
  "customer": "cus_000006871234",
  "paymentLink": "https://sandbox.asaas.com/c/abc123",
  "value": 159,
  "netValue": 155.35,
  "originalValue": 160.5,
  "interestValue": 1.5,
  "description": "Plano anual",
  "billingType": "CREDIT_CARD",
  "creditCard": {
    "creditCardNumber": "4444",
    "creditCardBrand": "VISA",
    "creditCardToken": "76496073-536f-4835-80db-c45d00f33695"
  },
  "canBePaidAfterDueDate": false,
  "pixTransaction": "5f1c2d3e",
  "status": "CONFIRMED",
  "dueDate": "2025-08-20",
  "originalDueDate": "2025-08-18",
  "paymentDate": null,
  "clientPaymentDate": "2025-08-14",
  "confirmedDate": "2025-08-14 10:19:06",
  "installmentNumber": 2,
  "invoiceUrl": "https://sandbox.asaas.com/i/mg01w2t00uny75kk",
  "invoiceNumber": "11324529",
  "externalReference": null,
  "deleted": false,
  "anticipated": true,
  "anticipable": false,
  "creditDate": "2025-09-15",
  "estimatedCreditDate": "2025-09-15",
  "transactionReceiptUrl": "https://sandbox.asaas.com/comprovantes/4312908746251903",
  "nossoNumero": null,
  "bankSlipUrl": null,
  "postalService": true,
  "refunds": null
})";

// The record expected from kCardCharge when it is fetched or listed. It also supplies the reply
// values for the card case of the create test.
TPayment CardCharge() {
  TPayment p;
  p.Id = "pay_mg01w2t00uny75kk";
  p.DateCreated = EncodeDate(2025, 8, 14);
  p.Customer = "cus_000006871234";
  p.PaymentLink = "https://sandbox.asaas.com/c/abc123";
  p.Value = 159;
  p.NetValue = 155.35;
  p.OriginalValue = 160.5;
  p.InterestValue = 1.5;
  p.Description = "Plano anual";
  p.BillingType = TBillingType::CREDIT_CARD;
  p.PixTransaction = "5f1c2d3e";
  p.Status = TStatusPayment::CONFIRMED;
  p.DueDate = EncodeDate(2025, 8, 20);
  p.OriginalDueDate = EncodeDate(2025, 8, 18);
  p.ClientPaymentDate = EncodeDate(2025, 8, 14);
  p.ConfirmedDate = EncodeDate(2025, 8, 14);  // the day; what follows the blank is ignored
  // The reply holds the number 2 while the record keeps text, so the reader has to convert it.
  p.InstallmentNumber = "2";
  p.InvoiceUrl = "https://sandbox.asaas.com/i/mg01w2t00uny75kk";
  p.InvoiceNumber = "11324529";
  p.Anticipated = true;
  p.TransactionReceiptUrl = "https://sandbox.asaas.com/comprovantes/4312908746251903";
  p.PostalService = true;
  p.PreviewUrlBoleto = "https://sandbox.asaas.com/b/preview/mg01w2t00uny75kk";
  return p;  // the card token of a fetched charge is not read
}

// Each case stages one reply and compares the whole result. The requested identifier stays the
// same throughout, even where the reply carries another one, since the record is filled from the
// reply.
TEST_F(PaymentsTest, GetPaymentMapsTheReply) {
  TPayment unknownEnums = PixCharge();
  // An identifier outside the enumeration is kept as text and marked as not known, instead of
  // failing the read or falling back to some listed value.
  unknownEnums.BillingType = TEnumValue<TBillingType>::FromIdentifier("DEBIT_CARD");
  unknownEnums.Status = TEnumValue<TStatusPayment>::FromIdentifier("REFUND_REQUESTED");
  TPayment lowerCase = PixCharge();
  // The reply spells this in lower case. It must still match the enumerator and yield the
  // enumerator's own identifier, because ExpectPayment compares that text.
  lowerCase.Status = TStatusPayment::AWAITING_RISK_ANALYSIS;
  TPayment otherCaseKeys = PixCharge();
  // Key names are matched exactly, so "InvoiceUrl" is ignored. The preview goes empty too, as it
  // is derived from the invoice address.
  otherCaseKeys.InvoiceUrl = otherCaseKeys.PreviewUrlBoleto = "";
  otherCaseKeys.Value = 0;
  // Expected when the reply is an object whose keys are null or missing. The enum fields are then
  // read from an absent value, whereas an empty body leaves a default record, as the last case
  // expects.
  TPayment nothing;
  nothing.BillingType = TEnumValue<TBillingType>::FromIdentifier("");
  nothing.Status = TEnumValue<TStatusPayment>::FromIdentifier("");

  // In the letter-case row, Replaced hits the charge's own "value" key because it stands before
  // the ones inside discount, fine and interest. The search text includes the quotes, so
  // "netValue" does not match.
  struct Case {
    const char* name;
    std::string reply;
    TPayment expected;
  } cases[] = {
      {"pending PIX", kPixCharge, PixCharge()},
      {"confirmed card", kCardCharge, CardCharge()},
      {"values outside the enumerations",
       Replaced(kPixCharge, {{R"("PIX")", R"("DEBIT_CARD")"}, {"PENDING", "REFUND_REQUESTED"}}),
       unknownEnums},
      {"identifier in lower case",
       Replaced(kPixCharge, {{R"("PENDING")", R"("awaiting_risk_analysis")"}}), lowerCase},
      {"keys in other letter case are not read",
       Replaced(kPixCharge, {{R"("invoiceUrl")", R"("InvoiceUrl")"}, {R"("value")", R"("Value")"}}),
       otherCaseKeys},
      {"every key null",
       R"({"id":null,"dateCreated":null,"customer":null,"paymentLink":null,"value":null,
           "netValue":null,"originalValue":null,"interestValue":null,"description":null,
           "billingType":null,"canBePaidAfterDueDate":null,"pixTransaction":null,"status":null,
           "dueDate":null,"originalDueDate":null,"confirmedDate":null,"clientPaymentDate":null,
           "installmentNumber":null,"transactionReceiptUrl":null,"nossoNumero":null,
           "invoiceUrl":null,"invoiceNumber":null,"externalReference":null,"deleted":null,
           "bankSlipUrl":null,"postalService":null,"anticipated":null})",
       nothing},
      {"no keys", "{}", nothing},
      {"empty reply", "", TPayment{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply(c.reply);
    ExpectPayment(Asaas.GetPayment("pay_k3v9x0q2m7p1z8ab"), c.expected);
  }
  // Requests are checked after the loop in one pass. A read must carry no body, whatever the reply
  // was.
  for (const auto& r : Server.Requests()) {
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Target, "/v3/payments/pay_k3v9x0q2m7p1z8ab");
    EXPECT_EQ(r.Body, "");
  }
}

// Needs no server, as the derivation is a plain text function. The match is case-sensitive and
// covers the whole segment, so /I/ and /invoice/ leave the address unchanged, and only the first
// /i/ of two is replaced.
TEST(PaymentPreview, FirstLowerCaseInvoiceSegmentOnly) {
  struct Case {
    const char* invoiceUrl;
    const char* preview;
  } cases[] = {
      {"https://www.asaas.com/i/080225913252", "https://www.asaas.com/b/preview/080225913252"},
      {"https://x.example/i/abc/i/def", "https://x.example/b/preview/abc/i/def"},
      {"https://x.example/I/abc", "https://x.example/I/abc"},
      {"https://x.example/invoice/abc", "https://x.example/invoice/abc"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::PreviewUrlBoleto(c.invoiceUrl), c.preview);
}

// When the service lists several errors, only the first is reported. An error status whose body is
// not JSON falls back to the HTTP code, while a non-JSON body with status 200 surfaces as the
// parser's own error. Bad values name the key and the offending text.
TEST_F(PaymentsTest, GetPaymentFailures) {
  struct Case {
    const char* reply;
    int status;
    const char* message;  // exact, or a prefix ending in '*'
  } cases[] = {
      {R"({"errors":[{"code":"invalid_id","description":"ID da cobrança inválido."},)"
       R"({"code":"other","description":"ignored"}]})",
       400, "Error API Asaas ->  code: invalid_id, description: ID da cobrança inválido."},
      {R"({"id":"pay_1","value":"R$ 10,00"})", 200,
       R"(Key "value": "R$ 10,00" is not a valid Double)"},
      {R"({"id":"pay_1","dueDate":"2026-13-01"})", 200,
       R"(Key "dueDate": "2026-13-01" is not a valid date or time)"},
      {"<html><body>Bad Gateway</body></html>", 502, "Error API Asaas ->  HTTP 502"},
      {"<html><body>OK</body></html>", 200, "[json.exception.parse_error*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Reply(c.reply, c.status);
    const std::string message = ErrorOf([&] { Asaas.GetPayment("pay_1"); });
    const std::string expected = c.message;
    // The parser's message continues with details that belong to the JSON library, so only its
    // beginning is compared; substr drops the marker itself.
    if (expected.ends_with('*'))
      EXPECT_TRUE(message.starts_with(expected.substr(0, expected.size() - 1))) << message;
    else
      EXPECT_EQ(message, expected);
  }
}

// The reply announces 57 charges and more pages, yet the result holds just the three in data: the
// caller does the paging. The deleted charge in the middle must be kept in its place.
TEST_F(PaymentsTest, GetListPaymentsKeepsEveryChargeInReplyOrder) {
  Reply(R"({"object":"list","hasMore":true,"totalCount":57,"limit":3,"offset":0,"data":[)" +
        kCardCharge + R"(,{"object":"payment","id":"pay_gone","deleted":true,"billingType":"PIX",
        "status":"REFUNDED","invoiceUrl":null},)" +
        kPixCharge + "]}");
  const auto list = Asaas.GetListPayments("billingType=PIX&limit=100&offset=0&status=PENDING");
  // The slash before the question mark is part of the expected target. This check stands before
  // the loop below, which sends further requests.
  EXPECT_EQ(OnlyRequest().Target,
            "/v3/payments/?billingType=PIX&limit=100&offset=0&status=PENDING");
  // An assertion that stops the test is needed here, because the lines below index up to list[2].
  ASSERT_EQ(list.size(), 3u);
  ExpectPayment(list[0], CardCharge());
  EXPECT_EQ(list[1].Id, "pay_gone");
  EXPECT_TRUE(list[1].Deleted);
  EXPECT_EQ(list[1].Status, TStatusPayment::REFUNDED);
  // A null invoiceUrl gives an empty preview, not a partial address.
  EXPECT_EQ(list[1].PreviewUrlBoleto, "");
  ExpectPayment(list[2], PixCharge());

  // An empty body, an empty array, a missing data key and a null one all mean no charges, and none
  // of them is an error.
  for (const char* reply : {"", R"({"object":"list","data":[]})", R"({"object":"list"})",
                            R"({"object":"list","data":null})"}) {
    Reply(reply);
    EXPECT_TRUE(Asaas.GetListPayments("limit=10").empty()) << reply;
  }
}

TEST_F(PaymentsTest, GetListPaymentsFailsWhole) {
  Reply(R"({"errors":[{"code":"invalid_billingType","description":"Forma inválida"}]})", 400);
  EXPECT_EQ(ErrorOf([&] { Asaas.GetListPayments("billingType=X"); }),
            "Error API Asaas ->  code: invalid_billingType, description: Forma inválida");
  // A bad element anywhere means no list at all.
  Reply(R"({"data":[)" + kPixCharge + R"(,{"id":"pay_2","netValue":"n/a"}]})");
  EXPECT_EQ(ErrorOf([&] { Asaas.GetListPayments("limit=10"); }),
            R"(Key "netValue": "n/a" is not a valid Double)");
  // The second element is a string where an object belongs. Only the presence of an error is
  // checked, not its wording.
  Reply(R"({"data":[)" + kPixCharge + R"(,"pay_2"]})");
  EXPECT_FALSE(ErrorOf([&] { Asaas.GetListPayments("limit=10"); }).empty());
}

// Base record for the boleto and PIX cases. Beyond what such a charge needs it carries card,
// holder, address and total values, so that the body tests notice if one of them leaks out.
TPayment BoletoToCreate() {
  TPayment p;
  p.Customer = "cus_000005401844";
  p.BillingType = TBillingType::BOLETO;
  p.DueDate = EncodeDate(2026, 3, 10);
  p.Value = 150;
  // The quotes must be escaped in the body while the accented letter goes out as it is.
  p.Description = "Mensalidade \"março\"";
  p.ExternalReference = "";
  // Card data filled in on a boleto is not sent.
  p.CreditCard.Number = "4444444444444444";
  p.CreditCardHolderInfo.Name = "Never Sent";
  p.RemoteIp = "203.0.113.7";
  p.TotalValue = 999;
  return p;
}

// A complete card charge in three instalments. Tests that expect a refusal change one thing in it,
// so that the refusal can be put down to that change.
TPayment CardToCreate() {
  TPayment p;
  p.Customer = "cus_000006871234";
  p.BillingType = TBillingType::CREDIT_CARD;
  p.DueDate = EncodeDate(2025, 8, 14);
  p.Value = 999;  // not sent with instalments
  p.InstallmentCount = 3;
  p.TotalValue = 150.5;
  p.Description = "Plano anual";
  p.ExternalReference = "ped-77";
  p.CreditCard.HolderName = "JOAO DA SILVA";
  p.CreditCard.Number = "4444444444444444";
  // Month and year are numbers here but text in the body, and the month is padded to two digits: 7
  // becomes "07", while 12 stays "12".
  p.CreditCard.ExpiryMonth = 7;
  p.CreditCard.ExpiryYear = 2030;
  p.CreditCard.Ccv = "045";  // a leading zero is part of the code
  p.CreditCardHolderInfo.Name = "João da Silva";
  p.CreditCardHolderInfo.Email = "joao@example.com";
  p.CreditCardHolderInfo.CpfCnpj = "24971563792";
  return p;
}

// Bodies are compared as text, so key order, two-space indentation and number format are all
// fixed. Reordering the writer breaks this test even if the JSON means the same.
TEST_F(PaymentsTest, CreatePaymentSendsTheBodyOfItsKind) {
  TPayment cardWithEverything = CardToCreate();
  // One instalment still counts as a plan: installmentCount and totalValue go out, and value does
  // not.
  cardWithEverything.InstallmentCount = 1;
  cardWithEverything.CreditCard.ExpiryMonth = 12;
  cardWithEverything.CreditCard.Ccv = "0007";
  cardWithEverything.CreditCardHolderInfo.PostalCode = "01310-000";
  cardWithEverything.CreditCardHolderInfo.AddressNumber = "150";
  cardWithEverything.CreditCardHolderInfo.Phone = "4738010919";
  cardWithEverything.CreditCardHolderInfo.MobilePhone = "4799376637";
  cardWithEverything.RemoteIp = "203.0.113.7";
  TPayment pixNegativeCount = BoletoToCreate();
  pixNegativeCount.BillingType = TBillingType::PIX;
  // A negative count is treated as no plan, so value is sent and both instalment keys are left
  // out.
  pixNegativeCount.InstallmentCount = -2;
  pixNegativeCount.Value = 100.9;
  TPayment fetchedUnknown = BoletoToCreate();
  // The billing type must go out with its original text, since no enumerator stands for it. As it
  // is not a card charge, the card data stays out of the body as well.
  fetchedUnknown.BillingType = TEnumValue<TBillingType>::FromIdentifier("DEBIT_CARD");

  struct Case {
    const char* name;
    TPayment payment;
    const char* body;
  } cases[] = {
      {"boleto", BoletoToCreate(), R"({
  "customer": "cus_000005401844",
  "billingType": "BOLETO",
  "dueDate": "2026-03-10",
  "value": 150,
  "description": "Mensalidade \"março\"",
  "externalReference": ""
})"},
      {"PIX with a negative instalment count", pixNegativeCount, R"({
  "customer": "cus_000005401844",
  "billingType": "PIX",
  "dueDate": "2026-03-10",
  "value": 100.9,
  "description": "Mensalidade \"março\"",
  "externalReference": ""
})"},
      {"card in instalments, holder with the three required keys, no IP", CardToCreate(), R"({
  "customer": "cus_000006871234",
  "billingType": "CREDIT_CARD",
  "dueDate": "2025-08-14",
  "installmentCount": 3,
  "totalValue": 150.5,
  "description": "Plano anual",
  "externalReference": "ped-77",
  "creditCard": {
    "holderName": "JOAO DA SILVA",
    "number": "4444444444444444",
    "expiryMonth": "07",
    "expiryYear": "2030",
    "ccv": "045"
  },
  "creditCardHolderInfo": {
    "name": "João da Silva",
    "email": "joao@example.com",
    "cpfCnpj": "24971563792"
  }
})"},
      {"card, one instalment, full holder and IP", cardWithEverything, R"({
  "customer": "cus_000006871234",
  "billingType": "CREDIT_CARD",
  "dueDate": "2025-08-14",
  "installmentCount": 1,
  "totalValue": 150.5,
  "description": "Plano anual",
  "externalReference": "ped-77",
  "creditCard": {
    "holderName": "JOAO DA SILVA",
    "number": "4444444444444444",
    "expiryMonth": "12",
    "expiryYear": "2030",
    "ccv": "0007"
  },
  "creditCardHolderInfo": {
    "name": "João da Silva",
    "email": "joao@example.com",
    "cpfCnpj": "24971563792",
    "postalCode": "01310-000",
    "addressNumber": "150",
    "phone": "4738010919",
    "mobilePhone": "4799376637"
  },
  "remoteIp": "203.0.113.7"
})"},
      {"a fetched value outside the enumeration goes back unchanged", fetchedUnknown, R"({
  "customer": "cus_000005401844",
  "billingType": "DEBIT_CARD",
  "dueDate": "2026-03-10",
  "value": 150,
  "description": "Mensalidade \"março\"",
  "externalReference": ""
})"},
  };
  // The loop takes references because CreatePayment writes the reply into the payment it is given.
  // The empty reply keeps this test about the request only.
  for (auto& c : cases) {
    Reply("");
    Asaas.CreatePayment(c.payment);
  }
  const auto requests = Server.Requests();
  // One request per case is required before the indexes of the two arrays can be matched up below.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(requests[i].Method, "POST");
    EXPECT_EQ(requests[i].Target, "/v3/payments/");
    EXPECT_EQ(requests[i].Body, cases[i].body);
  }
}

// Creating a charge updates the caller's record with a limited set of reply fields. The boleto
// preview and the card token are added only for their own kinds; other held values survive even
// when the reply has a different one.
TEST_F(PaymentsTest, CreatePaymentReadsBackWhatItsKindNeeds) {
  // The edited reply also carries a nossoNumero of "6453". The expected record keeps the held
  // value, which shows that create does not read this key.
  const std::string boletoReply = Replaced(
      kPixCharge, {{R"("PIX")", R"("BOLETO")"},
                   {R"("nossoNumero": null)", R"("nossoNumero": "6453")"},
                   {R"("bankSlipUrl": null)",
                    R"("bankSlipUrl": "https://sandbox.asaas.com/b/pdf/k3v9x0q2m7p1z8ab")"},
                   {R"("pixTransaction": null)", R"("pixTransaction": "tx-1")"}});
  // Takes the held record by value and copies over just the fields that create reads for every
  // kind, so each expectation starts from what the caller had.
  auto withReplyFields = [](TPayment p, const TPayment& created) {
    p.Id = created.Id;
    p.InvoiceNumber = created.InvoiceNumber;
    p.DateCreated = created.DateCreated;
    p.PixTransaction = created.PixTransaction;
    p.PaymentLink = created.PaymentLink;
    // A charge made with installmentCount learns its plan and its place in it.
    p.Installment = created.Installment;
    p.InstallmentNumber = created.InstallmentNumber;
    p.InvoiceUrl = created.InvoiceUrl;
    p.TransactionReceiptUrl = created.TransactionReceiptUrl;
    p.BankSlipUrl = created.BankSlipUrl;
    return p;
  };
  // What the caller held before; only the listed reply fields change it.
  TPayment held = BoletoToCreate();
  // The replies say PENDING or CONFIRMED and another net value. Holding different values makes an
  // unwanted overwrite visible; the "kept" texts serve the same purpose.
  held.Status = TStatusPayment::OVERDUE;
  held.NetValue = 1;
  held.NossoNumero = "kept";
  held.PreviewUrlBoleto = "kept";
  held.CreditCard.CreditCardToken = "kept";

  TPayment boletoReplyRecord = PixCharge();
  boletoReplyRecord.PixTransaction = "tx-1";
  boletoReplyRecord.BankSlipUrl = "https://sandbox.asaas.com/b/pdf/k3v9x0q2m7p1z8ab";
  TPayment boletoExpected = withReplyFields(held, boletoReplyRecord);
  // Only the boleto case expects a new preview. The PIX and card cases keep the held one, although
  // their replies have an invoice address as well.
  boletoExpected.PreviewUrlBoleto = "https://sandbox.asaas.com/b/preview/k3v9x0q2m7p1z8ab";

  TPayment pixHeld = held;
  pixHeld.BillingType = TBillingType::PIX;
  const TPayment pixExpected = withReplyFields(pixHeld, PixCharge());

  TPayment cardHeld = held;
  cardHeld.BillingType = TBillingType::CREDIT_CARD;
  // A card charge without a three or four digit code is refused before sending, and the held
  // record has none, so one is needed to reach the reply at all.
  cardHeld.CreditCard.Ccv = "123";
  TPayment cardExpected = withReplyFields(cardHeld, CardCharge());
  cardExpected.CreditCard.CreditCardToken = "76496073-536f-4835-80db-c45d00f33695";

  // A card charge whose reply has no card object gets an empty token.
  TPayment cardNoObject = withReplyFields(cardHeld, PixCharge());
  cardNoObject.CreditCard.CreditCardToken = "";

  struct Case {
    const char* name;
    TPayment payment;
    std::string reply;
    TPayment expected;
  } cases[] = {
      {"boleto derives the preview", held, boletoReply, boletoExpected},
      {"PIX leaves preview and token", pixHeld, kPixCharge, pixExpected},
      {"card reads the token", cardHeld, kCardCharge, cardExpected},
      {"card with a null card object", cardHeld, kPixCharge, cardNoObject},
      {"empty reply changes nothing", held, "", held},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply(c.reply);
    Asaas.CreatePayment(c.payment);
    ExpectPayment(c.payment, c.expected);
  }
}

// Creation is not undone on failure. A service error leaves the record alone, but a bad value in a
// successful reply leaves the fields read before it already changed.
TEST_F(PaymentsTest, FailingCreatePaymentKeepsWhatWasWritten) {
  const TPayment before = CardToCreate();
  TPayment payment = before;
  Reply(R"({"errors":[{"code":"invalid_creditCard","description":"Cartão recusado"},)"
        R"({"code":"x","description":"y"}]})",
        400);
  // Create separates the parts of a service error with bars, whereas fetching and listing use an
  // arrow and a comma. Both report only the first error.
  EXPECT_EQ(ErrorOf([&] { Asaas.CreatePayment(payment); }),
            "Error API Asaas | code: invalid_creditCard | description: Cartão recusado");
  ExpectPayment(payment, before);

  // id and invoiceNumber come before the bad date and stay written.
  Reply(Replaced(kCardCharge, {{R"("2025-08-14",)", R"("2025-02-30",)"}}));
  EXPECT_EQ(ErrorOf([&] { Asaas.CreatePayment(payment); }),
            R"(Key "dateCreated": "2025-02-30" is not a valid date or time)");
  // Reading order matters, not reply order: invoiceNumber stands after dateCreated in the JSON but
  // is written earlier. Moving the date read forward would change this result.
  TPayment partly = before;
  partly.Id = "pay_mg01w2t00uny75kk";
  partly.InvoiceNumber = "11324529";
  ExpectPayment(payment, partly);

  // A value that cannot be sent fails before anything goes out.
  TPayment notANumber = before;
  // JSON has no form for NaN. It is put into TotalValue because the record has three instalments,
  // so Value would not be sent.
  notANumber.TotalValue = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(ErrorOf([&] { Asaas.CreatePayment(notANumber); }).empty());
  // The two calls above made one request each; the failing one must add none.
  EXPECT_EQ(Server.Requests().size(), 2u);
}

TEST_F(PaymentsTest, ACardCodeThatIsNotThreeOrFourDigitsIsRefusedBeforeSending) {
  // Several entries have an allowed length but contain something other than digits, such as "4a5"
  // and " 045". The last is four bytes long with no ASCII digit among them, so neither counting
  // bytes nor trimming blanks is enough.
  for (const char* ccv : {"", "45", "12345", "4a5", " 045", "045 ", "-45", "\xd9\xa0\xd9\xa4"}) {
    SCOPED_TRACE(ccv);
    TPayment payment = CardToCreate();
    payment.CreditCard.Ccv = ccv;
    TSubscription subscription;
    subscription.BillingType = TBillingType::CREDIT_CARD;
    // The subscription gets the same card, since both calls must apply the same rule with the same
    // message.
    subscription.CreditCard = payment.CreditCard;
    for (const auto& send :
         std::vector<std::function<void()>>{[&] { Asaas.CreatePayment(payment); },
                                            [&] { Asaas.CreateSubscription(subscription); }}) {
      // The exception is caught by type to check its failure kind as well as its text. Without
      // ADD_FAILURE a call that went through would pass unnoticed.
      try {
        send();
        ADD_FAILURE() << "sent";
      } catch (const EAsaasException& e) {
        EXPECT_EQ(e.Failure(), TAsaasFailure::Usage);
        EXPECT_STREQ(e.what(),
                     "Error API Asaas | O código de segurança (CVV) do cartão deve ter 3 ou 4 "
                     "dígitos.");
      }
    }
  }
  // Eight codes with two calls each make sixteen attempts, and none of them may even open a
  // connection.
  EXPECT_EQ(Server.ConnectionCount(), 0);
}

TEST_F(PaymentsTest, PaymentOperationsCheckTheKeyFirst) {
  // The rest of the input is usable, so the empty key is the only reason for the three refusals.
  Asaas.SetApiKey("");
  TPayment payment = CardToCreate();
  EXPECT_EQ(ErrorOf([&] { Asaas.CreatePayment(payment); }),
            "Error API Asaas | ApiKey não informada!");
  EXPECT_EQ(ErrorOf([&] { Asaas.GetPayment("pay_1"); }), "Error API Asaas | ApiKey não informada!");
  EXPECT_EQ(ErrorOf([&] { Asaas.GetListPayments("limit=1"); }),
            "Error API Asaas | ApiKey não informada!");
  EXPECT_EQ(Server.ConnectionCount(), 0);
}

TEST_F(PaymentsTest, IdentifiersAndFiltersAreEncoded) {
  // The sandbox setting adds /api in front of the version, so the targets below start with /api/v3
  // and not with /v3 as in the other tests.
  Asaas.SetAmbiente(TAmbiente::Sandbox);
  Reply("");
  // The slashes must be escaped, or the dots would lead the path out of payments to another
  // resource.
  Asaas.GetPayment("pay_1/../customers");
  Reply("");
  // The filter's & and = stay as separators, while the blank becomes %20 and # becomes %23. A raw
  // # would start a fragment, and the rest of the filter would be lost.
  Asaas.GetListPayments("billingType=BOLETO&limit=100&offset=0&externalReference=ped 7#x");
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Target, "/api/v3/payments/pay_1%2F..%2Fcustomers");
  EXPECT_EQ(
      requests[1].Target,
      "/api/v3/payments/?billingType=BOLETO&limit=100&offset=0&externalReference=ped%207%23x");
}

}  // namespace
}  // namespace QD
