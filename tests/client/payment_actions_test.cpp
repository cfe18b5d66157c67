/*
 * Checks the operations on an existing charge (cash receipt and its undo, refund, restore,
 * capture, update), along with the refund list, customer restore and the authorize-only flag on
 * creation. Each test sets a canned reply, makes the call, then compares the recorded request and
 * the record read from the reply. Bodies are mostly compared after Compact, so key order counts
 * but indentation does not. Input that is refused locally is recognised by the server's request
 * count staying the same.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "QDDateTime.h"
#include "WireFixture.h"

namespace QD {
namespace {

// Adds nothing to WireTest; it gives these tests a suite name of their own, so they can be
// filtered as a group.
class PaymentActionsTest : public WireTest {};

// A charge after an action, as the service answers it: nulls present.
const std::string kReceivedInCash = R"({
  "object": "payment", "id": "pay_abc", "dateCreated": "2026-03-05",
  "customer": "cus_000005401844", "subscription": null, "paymentLink": null,
  "value": 100.9, "netValue": null, "originalValue": null, "interestValue": null,
  "description": null, "billingType": "PIX", "creditCard": null, "pixTransaction": null,
  "status": "RECEIVED_IN_CASH", "dueDate": "2026-03-10", "originalDueDate": null,
  "paymentDate": "2026-03-08", "clientPaymentDate": "2026-03-08", "confirmedDate": null,
  "invoiceUrl": "https://sandbox.asaas.com/i/abc", "invoiceNumber": "00005101",
  "externalReference": null, "deleted": false, "anticipated": null,
  "transactionReceiptUrl": null, "nossoNumero": null, "bankSlipUrl": null, "refunds": null
})";

// The body as sent, in key order, whatever its indentation.
std::string Compact(const std::string& body) {
  // ordered_json keeps the keys as they were sent, whereas plain nlohmann::json would sort them
  // and hide a change of order. An empty body is returned as it is because parse throws on empty
  // input.
  return body.empty() ? "" : nlohmann::ordered_json::parse(body).dump();
}

TEST_F(PaymentActionsTest, EachActionSendsItsPathVerbAndBodyAndReadsTheCharge) {
  // The calls are stored as functions so that each runs inside the loop, after its reply has been
  // set. A refund value of 0 with an empty description means the whole charge and sends an empty
  // object; 10.5 sends both keys. The last row shows the id being percent-encoded, so "/" and "?"
  // cannot alter the path.
  struct Case {
    const char* name;
    std::function<TPayment()> call;
    const char* target;
    const char* body;  // compact JSON
  } cases[] = {
      {"receive in cash",
       [&] { return Asaas.ReceiveInCash("pay_abc", EncodeDate(2026, 3, 8), 100.9, true); },
       "/v3/payments/pay_abc/receiveInCash",
       R"({"paymentDate":"2026-03-08","value":100.9,"notifyCustomer":true})"},
      {"receive in cash, whole value, no notice",
       [&] { return Asaas.ReceiveInCash("pay_abc", EncodeDate(2026, 3, 8), 150, false); },
       "/v3/payments/pay_abc/receiveInCash",
       R"({"paymentDate":"2026-03-08","value":150,"notifyCustomer":false})"},
      {"undo cash receipt", [&] { return Asaas.UndoReceivedInCash("pay_abc"); },
       "/v3/payments/pay_abc/undoReceivedInCash", "{}"},
      {"whole refund", [&] { return Asaas.RefundPayment("pay_abc", 0, ""); },
       "/v3/payments/pay_abc/refund", "{}"},
      {"partial refund", [&] { return Asaas.RefundPayment("pay_abc", 10.5, "Devolução parcial"); },
       "/v3/payments/pay_abc/refund", R"({"value":10.5,"description":"Devolução parcial"})"},
      {"restore", [&] { return Asaas.RestorePayment("pay_abc"); }, "/v3/payments/pay_abc/restore",
       "{}"},
      {"capture", [&] { return Asaas.CapturePayment("pay_abc"); },
       "/v3/payments/pay_abc/captureAuthorizedPayment", "{}"},
      {"id with reserved characters", [&] { return Asaas.RestorePayment("pay/1?x"); },
       "/v3/payments/pay%2F1%3Fx/restore", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply(kReceivedInCash);
    const TPayment p = c.call();
    // Requests pile up over the rows, so the latest one belongs to this call.
    const auto request = Server.Requests().back();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Target, c.target);
    EXPECT_EQ(Compact(request.Body), c.body);
    EXPECT_EQ(request.Header("access_token"), kTestKey);
    EXPECT_EQ(p.Id, "pay_abc");
    EXPECT_EQ(p.Status, TStatusPayment::RECEIVED_IN_CASH);
    EXPECT_EQ(p.PaymentDate, EncodeDate(2026, 3, 8));
    // The reply has null for both of these fields; they read as 0 and empty text instead of
    // raising an error.
    EXPECT_EQ(p.NetValue, 0);
    EXPECT_EQ(p.Description, "");
  }
}

TEST_F(PaymentActionsTest, AuthorizedStatusIsKeptAsTheServiceSpellsIt) {
  std::string reply = kReceivedInCash;
  // 16 is the length of RECEIVED_IN_CASH, so the whole word is exchanged and the rest of the reply
  // stays valid JSON.
  reply.replace(reply.find("RECEIVED_IN_CASH"), 16, "AUTHORIZED");
  Reply(reply);
  const TPayment p = Asaas.RestorePayment("pay_abc");
  // AUTHORIZED is not among the enumerators, yet reading it does not fail: the value is marked as
  // not known and its text survives. Callers must therefore compare Identifier() for this status.
  EXPECT_FALSE(p.Status.Known());
  EXPECT_EQ(p.Status.Identifier(), "AUTHORIZED");
}

TEST_F(PaymentActionsTest, UpdateSendsTheFourEditableFieldsByPut) {
  TPayment p;
  p.Id = "pay_abc";
  p.Customer = "cus_other";  // never sent: the customer cannot change
  p.BillingType = TBillingType::BOLETO;
  p.Value = 120;
  p.DueDate = EncodeDate(2026, 4, 1);
  p.Description = "Novo valor";
  // Set locally but absent from the expected body below, so changing it through an update has no
  // effect on the service. The null in the reply then clears it.
  p.ExternalReference = "kept";
  Reply(R"({"object":"payment","id":"pay_abc","customer":"cus_1","value":120,
            "billingType":"BOLETO","status":"PENDING","dueDate":"2026-04-01",
            "description":"Novo valor","externalReference":null,"invoiceUrl":null})");
  // The record is both input and output: its editable fields make the body, then the reply
  // overwrites it, including fields that were never sent.
  Asaas.UpdatePayment(p);
  const auto request = OnlyRequest();
  EXPECT_EQ(request.Method, "PUT");
  EXPECT_EQ(request.Target, "/v3/payments/pay_abc");
  EXPECT_EQ(
      Compact(request.Body),
      R"({"billingType":"BOLETO","value":120,"dueDate":"2026-04-01","description":"Novo valor"})");
  EXPECT_EQ(p.Customer, "cus_1");
  EXPECT_EQ(p.ExternalReference, "");  // null read as empty
  EXPECT_EQ(p.Status, TStatusPayment::PENDING);
}

// The reply has to be read completely before the caller's record changes. Here description is
// readable and value is not, so filling the record field by field could leave it with "depois"
// beside the old value of 50.
TEST_F(PaymentActionsTest, UpdateLeavesTheRecordAloneWhenTheReplyCannotBeRead) {
  TPayment p;
  p.Id = "pay_abc";
  p.Value = 50;
  p.Description = "antes";
  Reply(R"({"id":"pay_abc","description":"depois","value":"cinquenta"})");
  EXPECT_EQ(ErrorOf([&] { Asaas.UpdatePayment(p); }),
            R"(Key "value": "cinquenta" is not a valid Double)");
  EXPECT_EQ(p.Description, "antes");
  EXPECT_EQ(p.Value, 50);
}

TEST_F(PaymentActionsTest, RefusalsUseTheWriteFormAndBadInputSendsNothing) {
  // A refused write joins code and description with bars. A refused read uses an arrow and a comma
  // instead, as the refund list test shows, so the two forms are not interchangeable.
  Reply(
      R"({"errors":[{"code":"invalid_action","description":"Não é possível estornar uma cobrança pendente."}]})",
      400);
  EXPECT_EQ(ErrorOf([&] { Asaas.RefundPayment("pay_abc", 0, ""); }),
            "Error API Asaas | code: invalid_action | description: Não é possível estornar uma "
            "cobrança pendente.");
  Reply(R"({"errors":[{"code":"invalid_action","description":"Cobrança já paga."}]})", 400);
  TPayment paid;
  paid.Id = "pay_abc";
  EXPECT_EQ(ErrorOf([&] { Asaas.UpdatePayment(paid); }),
            "Error API Asaas | code: invalid_action | description: Cobrança já paga.");
  // The two refused calls above did reach the server, so the check after the loop compares with
  // this count and not with zero.
  const auto sent = Server.Requests().size();

  // These inputs are rejected before a request is made: an empty id in writes and reads alike, a
  // payment date of 0, which stands for "no date", and a NaN, which has no JSON form.
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"empty id", [&] { Asaas.CapturePayment(""); }, "Error API Asaas | Id não informado!"},
      {"empty id, update",
       [&] {
         TPayment none;
         Asaas.UpdatePayment(none);
       },
       "Error API Asaas | Id não informado!"},
      {"empty id, customer", [&] { Asaas.RestoreCustomer(""); },
       "Error API Asaas | Id não informado!"},
      {"empty id, refunds", [&] { Asaas.GetListPaymentRefunds(""); },
       "Error API Asaas | Id não informado!"},
      {"no payment date", [&] { Asaas.ReceiveInCash("pay_abc", 0, 10, false); },
       "Error API Asaas | Data de pagamento não informada!"},
      {"value not a number",
       [&] { Asaas.RefundPayment("pay_abc", std::numeric_limits<double>::quiet_NaN(), ""); },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = ErrorOf(c.call);
    // A null message leaves the wording open, as in the NaN row. The test is needed because
    // comparing a std::string with a null char pointer is undefined behaviour.
    if (c.message) {
      EXPECT_EQ(message, c.message);
    }
  }
  EXPECT_EQ(Server.Requests().size(), sent);
}

TEST_F(PaymentActionsTest, RefundListReadsEachRefundWithNulls) {
  // The first refund carries extra keys with null values and the second omits them; neither may
  // disturb the reading.
  Reply(R"({"object":"list","hasMore":false,"totalCount":2,"limit":10,"offset":0,"data":[
    {"dateCreated":"2026-03-09 10:19:06","status":"DONE","value":10.5,"description":"Parcial",
     "effectiveDate":"2026-03-09 10:19:07","transactionReceiptUrl":"https://x.example/r/1",
     "refundedSplits":null,"endToEndIdentifier":null},
    {"dateCreated":"2026-03-10 08:00:00","status":"PENDING","value":90.4,"description":null,
     "effectiveDate":null,"transactionReceiptUrl":null}]})");
  const auto refunds = Asaas.GetListPaymentRefunds("pay_abc");
  const auto request = OnlyRequest();
  EXPECT_EQ(request.Method, "GET");
  EXPECT_EQ(request.Target, "/v3/payments/pay_abc/refunds");
  EXPECT_EQ(request.Body, "");
  ASSERT_EQ(refunds.size(), 2u);
  // The reply gives 10:19:06 as well, but only the day is kept, so the value equals a plain
  // EncodeDate.
  EXPECT_EQ(refunds[0].DateCreated, EncodeDate(2026, 3, 9));
  EXPECT_EQ(refunds[0].Status, "DONE");
  EXPECT_EQ(refunds[0].Value, 10.5);
  EXPECT_EQ(refunds[0].Description, "Parcial");
  EXPECT_EQ(refunds[0].TransactionReceiptUrl, "https://x.example/r/1");
  EXPECT_EQ(refunds[1].Description, "");
  // A null date becomes 0, the same value that ReceiveInCash refuses as a missing date.
  EXPECT_EQ(refunds[1].EffectiveDate, 0);

  Reply(R"({"errors":[{"code":"not_found","description":"Cobrança não encontrada."}]})", 404);
  EXPECT_EQ(ErrorOf([&] { Asaas.GetListPaymentRefunds("pay_x"); }),
            "Error API Asaas ->  code: not_found, description: Cobrança não encontrada.");
}

// The action has no parameters, yet the POST still carries an empty JSON object, as the charge
// actions without parameters do.
TEST_F(PaymentActionsTest, RestoreCustomerPostsAndReadsTheCustomer) {
  Reply(R"({"object":"customer","id":"cus_1","name":"Marcelo","email":null,"deleted":false,
            "cpfCnpj":"24971563792","personType":"FISICA","city":null})");
  const TCustomer c = Asaas.RestoreCustomer("cus_1");
  const auto request = OnlyRequest();
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Target, "/v3/customers/cus_1/restore");
  EXPECT_EQ(Compact(request.Body), "{}");
  EXPECT_EQ(c.Id, "cus_1");
  EXPECT_EQ(c.Name, "Marcelo");
  EXPECT_FALSE(c.Deleted);
}

// When the flag is false the key must be missing altogether, not sent as false, so an ordinary
// charge has the same body as if the option did not exist.
TEST_F(PaymentActionsTest, AuthorizeOnlyIsSentOnlyWhenAsked) {
  for (bool authorizeOnly : {false, true}) {
    SCOPED_TRACE(authorizeOnly);
    TPayment p;
    p.Customer = "cus_1";
    p.BillingType = TBillingType::CREDIT_CARD;
    p.CreditCard.Ccv = "123";
    p.Value = 10;
    p.DueDate = EncodeDate(2026, 4, 1);
    p.AuthorizeOnly = authorizeOnly;
    Reply(R"({"id":"pay_1","status":"AUTHORIZED"})");
    Asaas.CreatePayment(p);
    // Parsed rather than compared as text, because only this one key matters here and the other
    // fields of a new charge may change freely.
    const auto body = nlohmann::ordered_json::parse(Server.Requests().back().Body);
    EXPECT_EQ(body.contains("authorizeOnly"), authorizeOnly);
    // The guard matters: operator[] on a non-const JSON object inserts a missing key as null, so
    // the comparison would fail for the false case.
    if (authorizeOnly) {
      EXPECT_EQ(body["authorizeOnly"], true);
    }
  }
}

}  // namespace
}  // namespace QD
