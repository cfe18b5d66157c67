/*
 * Exercises instalment plans from creation to refund against the recording server, checking verb,
 * path and body of what is sent and the fields read from the answer. A valid boleto plan is the
 * common starting point, which tests copy and alter, and one complete plan reply serves creation,
 * reading, listing and refunds. Bodies are brought to a compact form before comparison. The last
 * test covers the link from a single charge back to its plan.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "QDDateTime.h"
#include "WireFixture.h"

namespace QD {
namespace {

// Adds a ready plan to the wire fixture, so the server, the key and the Asaas object come from
// WireTest.
class InstallmentsTest : public WireTest {
 protected:
  // Passes the checks made before sending: it has a count, a total and a first due date. Value is
  // left unset, so a test that clears TotalValue leaves the plan with no amount at all.
  TInstallment Boleto() {
    TInstallment plan;
    plan.Customer = "cus_000005401844";
    plan.BillingType = TBillingType::BOLETO;
    plan.InstallmentCount = 3;
    plan.TotalValue = 100;
    plan.DueDate = EncodeDate(2026, 4, 10);
    plan.Description = "Sofá";
    return plan;
  }
};

// A plan as the service answers it: nulls present, refunds of a card plan.
const std::string kPlan = R"({
  "object": "installment", "id": "a1c7e5d3-4b2f", "value": 300.0, "netValue": 285.06,
  "paymentValue": 100.0, "installmentCount": 3, "billingType": "CREDIT_CARD",
  "paymentDate": null, "description": "Pedido 7781 em 3x", "expirationDay": 10,
  "dateCreated": "2026-03-10", "customer": "cus_000006201234", "paymentLink": null,
  "checkoutSession": null, "transactionReceiptUrl": null, "chargeback": null,
  "creditCard": {"creditCardNumber": "4444", "creditCardBrand": "VISA",
                 "creditCardToken": "0b8e2f4a"},
  "deleted": false,
  "refunds": [{"dateCreated": "2026-03-11 10:20:30", "status": "DONE", "value": 50,
               "endToEndIdentifier": null, "description": null,
               "effectiveDate": "2026-03-11 10:20:30", "transactionReceiptUrl": null,
               "refundedSplits": null, "paymentId": "pay_2"}],
  "threeDSecureChallengeUrl": null
})";

// Parsing into ordered_json drops the spacing but keeps the keys in the order sent, so the
// comparisons depend on that order. Numbers keep their kind as well: a total sent as 100.0 would
// not equal the expected 100. An empty body is returned as it is, because parsing it would throw.
std::string Compact(const std::string& body) {
  return body.empty() ? "" : nlohmann::ordered_json::parse(body).dump();
}

TEST_F(InstallmentsTest, CreateSendsTheKindsBodyToItsPath) {
  TInstallment boleto = Boleto();
  TInstallment each = Boleto();
  // Zero stands for not given, so "totalValue" disappears from the body and "value" takes its
  // place.
  each.TotalValue = 0;
  each.Value = 33.5;
  // On a plan this reference is sent as "paymentExternalReference".
  each.ExternalReference = "PED-1";
  TInstallment card = Boleto();
  card.BillingType = TBillingType::CREDIT_CARD;
  // The security code is text, which keeps the leading zero of "045". Month and year are numbers
  // here but go out as text, with 3 padded to "03".
  card.CreditCard = {"045", 3, 2031, "MARIA SOUZA", "4444444444444444", ""};
  card.CreditCardHolderInfo.Name = "Maria Souza";
  card.CreditCardHolderInfo.Email = "maria@exemplo.com.br";
  card.CreditCardHolderInfo.CpfCnpj = "52998224725";
  card.RemoteIp = "203.0.113.7";
  // Copied with the card and holder still filled in, to show that a token replaces both: the
  // expected body has "creditCardToken" and neither "creditCard" nor "creditCardHolderInfo".
  TInstallment token = card;
  token.CreditCardToken = "tok-1";
  struct Case {
    const char* Name;
    // A pointer rather than a copy, so the Id that the call writes into the caller's plan can be
    // checked afterwards.
    TInstallment* Plan;
    // Card plans, with or without a token, go to the path with a final slash and boleto plans to
    // the one without; the exact comparison keeps them apart.
    const char* Target;
    const char* Body;
  } cases[] = {
      {"boleto by total", &boleto, "/v3/installments",
       R"({"customer":"cus_000005401844","billingType":"BOLETO","installmentCount":3,)"
       R"("totalValue":100,"dueDate":"2026-04-10","description":"Sofá"})"},
      {"value of each", &each, "/v3/installments",
       R"({"customer":"cus_000005401844","billingType":"BOLETO","installmentCount":3,)"
       R"("value":33.5,"dueDate":"2026-04-10","description":"Sofá",)"
       R"("paymentExternalReference":"PED-1"})"},
      {"card", &card, "/v3/installments/",
       R"({"customer":"cus_000005401844","billingType":"CREDIT_CARD","installmentCount":3,)"
       R"("totalValue":100,"dueDate":"2026-04-10","description":"Sofá",)"
       R"("creditCard":{"holderName":"MARIA SOUZA","number":"4444444444444444",)"
       R"("expiryMonth":"03","expiryYear":"2031","ccv":"045"},)"
       R"("creditCardHolderInfo":{"name":"Maria Souza","email":"maria@exemplo.com.br",)"
       R"("cpfCnpj":"52998224725"},"remoteIp":"203.0.113.7"})"},
      {"card token", &token, "/v3/installments/",
       R"({"customer":"cus_000005401844","billingType":"CREDIT_CARD","installmentCount":3,)"
       R"("totalValue":100,"dueDate":"2026-04-10","description":"Sofá",)"
       R"("creditCardToken":"tok-1","remoteIp":"203.0.113.7"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Reply(kPlan);
    Asaas.CreateInstallment(*c.Plan);
    const auto request = Server.Requests().back();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Target, c.Target);
    EXPECT_EQ(Compact(request.Body), c.Body);
    EXPECT_EQ(c.Plan->Id, "a1c7e5d3-4b2f");
  }
}

TEST_F(InstallmentsTest, CreateRefusesMissingFiguresBeforeSending) {
  struct Case {
    const char* Name;
    // Clears a single field of a valid plan, so the message can be traced to that field.
    std::function<void(TInstallment&)> Spoil;
    const char* Message;
  } cases[] = {
      {"no count", [](TInstallment& p) { p.InstallmentCount = 0; },
       "Error API Asaas | Informe o número de parcelas."},
      {"no value nor total", [](TInstallment& p) { p.TotalValue = 0; },
       "Error API Asaas | Informe o valor de cada parcela ou o valor total do parcelamento."},
      {"no first due date", [](TInstallment& p) { p.DueDate = 0; },
       "Error API Asaas | Data de vencimento da primeira parcela não informada!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TInstallment plan = Boleto();
    c.Spoil(plan);
    try {
      Asaas.CreateInstallment(plan);
      // Reached when the call returns normally; without it a plan that was accepted would let the
      // row pass.
      ADD_FAILURE() << "raised nothing";
    } catch (const EAsaasException& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
      // Usage marks a mistake in the caller's data, found before anything reaches the service.
      EXPECT_EQ(e.Failure(), TAsaasFailure::Usage);
    }
  }
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(InstallmentsTest, PlanIsReadWithItsCardAndRefunds) {
  Reply(kPlan);
  const TInstallment plan = Asaas.GetInstallment("a1c7e5d3-4b2f");
  EXPECT_EQ(OnlyRequest().Target, "/v3/installments/a1c7e5d3-4b2f");
  EXPECT_EQ(plan.Value, 300);
  // Exact comparison works here because the reply and the literal spell the same decimal and
  // convert to the same double.
  EXPECT_EQ(plan.NetValue, 285.06);
  EXPECT_EQ(plan.PaymentValue, 100);
  EXPECT_EQ(plan.InstallmentCount, 3);
  EXPECT_EQ(plan.BillingType, TBillingType::CREDIT_CARD);
  EXPECT_EQ(plan.ExpirationDay, 10);
  EXPECT_EQ(plan.DateCreated, EncodeDate(2026, 3, 10));
  // The nested "creditCard" object of the reply is read into flat fields of the plan, apart from
  // the CreditCard member used for sending.
  EXPECT_EQ(plan.CreditCardNumber, "4444");
  EXPECT_EQ(plan.CreditCardBrand, "VISA");
  // Stops the test if the list is empty, since the next lines index its first element.
  ASSERT_EQ(plan.Refunds.size(), 1u);
  EXPECT_EQ(plan.Refunds[0].PaymentId, "pay_2");
  EXPECT_EQ(plan.Refunds[0].Value, 50);
  EXPECT_EQ(plan.Refunds[0].Status, "DONE");
}

TEST_F(InstallmentsTest, ActionsOnAPlanUseTheirPathsAndVerbs) {
  struct Case {
    const char* Name;
    std::string Reply;
    // Holds the checks on the returned value, which differ from row to row; the loop checks what
    // the rows have in common. An ASSERT inside it leaves just the lambda, so the request is still
    // compared.
    std::function<void()> Call;
    const char* Method;
    const char* Target;
    // A refund of 0 means the whole plan and sends "{}", leaving the amount out, while 150.5 sends
    // {"value":150.5}. Rows with an empty text expect no body.
    const char* Body;
  } cases[] = {
      {"list", R"({"object":"list","hasMore":false,"totalCount":1,"data":[)" + kPlan + "]}",
       [&] {
         // at() throws on an empty page, where indexing would be undefined.
         EXPECT_EQ(Asaas.GetPageInstallments("limit=5&offset=10").Records.at(0).Id,
                   "a1c7e5d3-4b2f");
       },
       "GET", "/v3/installments?limit=5&offset=10", ""},
      {"delete", R"({"deleted":true,"id":"a1"})", [&] { Asaas.DeleteInstallment("a1"); }, "DELETE",
       "/v3/installments/a1", ""},
      {"cancel pending",
       R"({"deleted":true,"id":"a1","deletedPayments":[{"id":"pay_2","installmentNumber":"2",)"
       R"("deleted":true}]})",
       [&] {
         const auto removed = Asaas.CancelInstallmentPendingPayments("a1");
         ASSERT_EQ(removed.size(), 1u);
         EXPECT_EQ(removed[0].Id, "pay_2");
         // The reply gives the number as the text "2", which is converted to an integer.
         EXPECT_EQ(removed[0].InstallmentNumber, 2);
         EXPECT_TRUE(removed[0].Deleted);
       },
       "DELETE", "/v3/installments/a1/payments", ""},
      {"charges by status",
       R"({"object":"list","hasMore":false,"totalCount":1,"data":[{"id":"pay_1",)"
       R"("installment":"a1","installmentNumber":1,"status":"PENDING"}]})",
       [&] {
         const auto page = Asaas.GetPageInstallmentPayments("a1", "status=PENDING");
         ASSERT_EQ(page.Records.size(), 1u);
         EXPECT_EQ(page.Records[0].Installment, "a1");
         EXPECT_EQ(page.Records[0].Status, TStatusPayment::PENDING);
       },
       "GET", "/v3/installments/a1/payments?status=PENDING", ""},
      {"whole refund", kPlan,
       [&] { EXPECT_EQ(Asaas.RefundInstallment("a1", 0).Refunds.size(), 1u); }, "POST",
       "/v3/installments/a1/refund", "{}"},
      {"refund of a total", kPlan, [&] { Asaas.RefundInstallment("a1", 150.5); }, "POST",
       "/v3/installments/a1/refund", R"({"value":150.5})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Reply(c.Reply);
    c.Call();
    const auto request = Server.Requests().back();
    EXPECT_EQ(request.Method, c.Method);
    EXPECT_EQ(request.Target, c.Target);
    EXPECT_EQ(Compact(request.Body), c.Body);
  }
  // An Id made of blanks counts as missing, and the error comes without a reply having been queued
  // for this call.
  EXPECT_TRUE(Mentions(ErrorOf([&] { Asaas.RefundInstallment(" ", 0); }), "Id não informado"));
}

TEST_F(InstallmentsTest, BookletComesAsTheBytesSent) {
  // Bytes that are not UTF-8 must come through untouched.
  const std::string pdf =
      std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") + std::string("\0\xFF\x80", 3);
  // Queued directly to set the PDF content type and a raw body. That body contains a NUL, which is
  // why its tail is built with an explicit length of 3; a plain literal would end there.
  Server.Enqueue({.Status = 200, .Headers = {{"Content-Type", "application/pdf"}}, .Body = pdf});
  EXPECT_EQ(Asaas.GetInstallmentPaymentBook("a1", "dueDate", "desc"), pdf);
  EXPECT_EQ(OnlyRequest().Target, "/v3/installments/a1/paymentBook?sort=dueDate&order=desc");

  // The same call must recognise an error envelope and raise it, instead of handing the JSON back
  // as if it were the booklet.
  Reply(R"({"errors":[{"code":"invalid_billingType","description":"Só boleto."}]})", 400);
  const std::string message = ErrorOf([&] { Asaas.GetInstallmentPaymentBook("a1"); });
  EXPECT_EQ(message, "Error API Asaas ->  code: invalid_billingType, description: Só boleto.");
  // Left out, the sort arguments add nothing to the address, not even a question mark.
  EXPECT_EQ(Server.Requests().back().Target, "/v3/installments/a1/paymentBook");
}

TEST_F(InstallmentsTest, ChargeOfAPlanCarriesThePlansId) {
  Reply(R"({"object":"payment","id":"pay_1","installment":"a1","installmentNumber":1,)"
        R"("status":"PENDING","billingType":"CREDIT_CARD"})");
  TPayment payment;
  payment.BillingType = TBillingType::PIX;
  payment.Customer = "cus_1";
  payment.DueDate = EncodeDate(2026, 4, 10);
  // A count with a total turns an ordinary charge into the first of a plan; the answer then names
  // that plan.
  payment.InstallmentCount = 3;
  payment.TotalValue = 30;
  Asaas.CreatePayment(payment);
  // CreatePayment updates the caller's object from the reply, so the plan's id is available
  // without another read.
  EXPECT_EQ(payment.Installment, "a1");
  // A charge keeps the number as text, so the JSON 1 is read as "1".
  EXPECT_EQ(payment.InstallmentNumber, "1");
  Reply(R"({"object":"payment","id":"pay_1","installment":"a1"})");
  EXPECT_EQ(Asaas.GetPayment("pay_1").Installment, "a1");
}

}  // namespace
}  // namespace QD
