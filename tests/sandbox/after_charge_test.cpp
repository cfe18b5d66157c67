// What happens after a charge is issued, and the sandbox's clock and payers.
#include <gtest/gtest.h>

#include <set>

#include "SandboxFixture.h"

namespace QD::Sandbox::Testing {
namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

// Follows charges after they are issued: payment, cash receipt, refund, capture, update and
// restore, along with subscriptions, text limits, list filters and the demo data. Call uses the
// /v3/ routes, while Admin plays the payer and the clock through /_sandbox/. Time moves in two
// ways that must not be confused. Advance shifts the service's clock and leaves Today alone, so
// Date(n) still counts from the starting day; `Today += n` moves the service's date and Date(n)
// together. GoogleTest builds a new fixture for each test, so charges and clock shifts do not
// carry over.
class AfterChargeTest : public SandboxFixture {
 protected:
  TReply Admin(const std::string& method, const std::string& path, const TJson& body = TJson()) {
    return Raw(method, "/_sandbox/" + path, body.is_null() ? "" : body.dump());
  }
  // The days add up on top of Today: after Advance(1) and Advance(69) the service stands 70 days
  // ahead. A failed ASSERT here leaves this helper but not the calling test, which goes on with
  // the clock unmoved.
  void Advance(int days) {
    const TReply r = Admin("POST", "clock", {{"days", days}});
    ASSERT_EQ(r.Status, 200) << r.Text;
  }
  // A refused charge records a failure and yields an empty id when the reply has none, so later
  // requests in the same test may fail as well; the first failure is the one to read.
  std::string Create(const TJson& body) {
    const TReply r = Call("POST", "payments", body);
    EXPECT_EQ(r.Status, 200) << r.Text;
    return r.Json.value("id", "");
  }
  TJson Get(const std::string& id) { return Call("GET", "payments/" + id).Json; }
};

// The boleto is due on 2026-03-07 and the clock goes to 03-08, one day past it. Being overdue does
// not stop the payer from paying.
TEST_F(AfterChargeTest, BoletoFallsOverdueWithTheClockAndIsPaidByThePayer) {
  const std::string id = Create(Charge(NewCustomer(), "BOLETO", 100, 2));
  Advance(3);
  EXPECT_EQ(Admin("GET", "clock").Json["today"], FormatIsoDate(Today + 3));
  EXPECT_EQ(Get(id)["status"], "OVERDUE");

  const TReply paid = Admin("POST", "payments/" + id + "/pay");
  ASSERT_EQ(paid.Status, 200) << paid.Text;
  EXPECT_EQ(paid.Json["status"], "RECEIVED");
  EXPECT_EQ(paid.Json["paymentDate"], FormatIsoDate(Today + 3));
  EXPECT_EQ(paid.Json["clientPaymentDate"], FormatIsoDate(Today + 3));
  // The net value is what remains after a fee of 1.99 on the 100 charged.
  EXPECT_EQ(paid.Json["netValue"], 98.01);
  EXPECT_FALSE(paid.Json["transactionReceiptUrl"].is_null());
  // A charge that is already RECEIVED cannot be paid a second time.
  EXPECT_EQ(Admin("POST", "payments/" + id + "/pay").Code(), "invalid_action");

  // The controls answer only to the sandbox's key, and refuse a clock going back.
  EXPECT_EQ(Raw("POST", "/_sandbox/clock", R"({"days":1})", {}, std::nullopt).Status, 401);
  EXPECT_EQ(Admin("POST", "clock", {{"days", -1}}).Code(), "invalid_days");
  EXPECT_EQ(Admin("POST", "clock", {{"days", "dez"}}).Status, 400);
  EXPECT_EQ(Admin("GET", "nothing").Status, 404);
  const std::string card =
      Create(CardCharge(NewCustomer("Bia", "11144477735"), "4444444444444444", 10));
  // The payer's control does not settle card charges; this one is refused straight after it is
  // created.
  EXPECT_EQ(Admin("POST", "payments/" + card + "/pay").Code(), "invalid_action");
}

// Date(1) is 2026-03-06 in both attempts, because Advance does not touch Today. The first comes
// while the service is at 03-05, so the date is in the future; the second comes at 03-07, when the
// same date is past and accepted.
TEST_F(AfterChargeTest, PayerPaysPixOnAGivenDayButNeverInTheFuture) {
  const std::string id = Create(Charge(NewCustomer(), "PIX", 50, 5));
  EXPECT_EQ(Admin("POST", "payments/" + id + "/pay", {{"paymentDate", Date(1)}}).Code(),
            "invalid_paymentDate");
  Advance(2);
  const TReply paid = Admin("POST", "payments/" + id + "/pay", {{"paymentDate", Date(1)}});
  ASSERT_EQ(paid.Status, 200) << paid.Text;
  EXPECT_EQ(paid.Json["paymentDate"], FormatIsoDate(Today + 1));
  EXPECT_EQ(paid.Json["creditDate"], FormatIsoDate(Today + 1));  // PIX: same day
}

// A cash receipt may differ from the charge's value: 75.50 is taken for a charge of 80, and the
// net value becomes the 75.50 received with no fee taken off.
TEST_F(AfterChargeTest, CashReceiptAndItsUndo) {
  const std::string id = Create(Charge(NewCustomer(), "PIX", 80, 1));
  const TReply received =
      Call("POST", "payments/" + id + "/receiveInCash",
           {{"paymentDate", Date(0)}, {"value", 75.5}, {"notifyCustomer", false}});
  ASSERT_EQ(received.Status, 200) << received.Text;
  EXPECT_EQ(received.Json["status"], "RECEIVED_IN_CASH");
  EXPECT_EQ(received.Json["paymentDate"], Date(0));
  EXPECT_EQ(received.Json["netValue"], 75.5);
  // The charge must still be awaiting payment, so a second receipt is refused even with a valid
  // date and value.
  EXPECT_EQ(
      Call("POST", "payments/" + id + "/receiveInCash", {{"paymentDate", Date(0)}, {"value", 80}})
          .Code(),
      "invalid_action");
  // Cash received outside the service is not refundable; undoReceivedInCash is the way back.
  EXPECT_EQ(Call("POST", "payments/" + id + "/refund").Code(), "invalid_action");

  // Moves Today itself, so the Date() calls below count from 2026-03-08, while the charge was due
  // on 03-06.
  Today += 3;  // undone after the due date: it is overdue again
  const TReply undone = Call("POST", "payments/" + id + "/undoReceivedInCash");
  ASSERT_EQ(undone.Status, 200) << undone.Text;
  EXPECT_EQ(undone.Json["status"], "OVERDUE");
  EXPECT_TRUE(undone.Json["paymentDate"].is_null());
  // The net value is worked out again from the original 80 less a fee of 0.99, not from the 75.50
  // that had been received.
  EXPECT_EQ(undone.Json["netValue"], 79.01);
  EXPECT_EQ(Call("POST", "payments/" + id + "/undoReceivedInCash").Code(), "invalid_action");

  // The charge is open again here, so the refusals come from the bodies and not from its state.
  // The rows are a missing date, a date not in ISO form, a future date, a missing value, a zero
  // value and a text where a boolean belongs.
  struct Case {
    TJson Body;
    const char* Code;
  } refusals[] = {
      {{{"value", 10}}, "invalid_paymentDate"},
      {{{"paymentDate", "05/03/2026"}, {"value", 10}}, "invalid_paymentDate"},
      {{{"paymentDate", Date(1)}, {"value", 10}}, "invalid_paymentDate"},
      {{{"paymentDate", Date(0)}}, "invalid_value"},
      {{{"paymentDate", Date(0)}, {"value", 0}}, "invalid_value"},
      {{{"paymentDate", Date(0)}, {"value", 10}, {"notifyCustomer", "sim"}},
       "invalid_notifyCustomer"},
  };
  for (const auto& c : refusals) {
    EXPECT_EQ(Call("POST", "payments/" + id + "/receiveInCash", c.Body).Code(), c.Code)
        << c.Body.dump();
  }
  // None of the refused bodies may have changed the charge.
  EXPECT_EQ(Get(id)["status"], "OVERDUE");
}

// The refunds of a charge may not add up to more than its value. Of 100, 30.25 goes back first and
// leaves 69.75, so 69.76 is refused by one cent.
TEST_F(AfterChargeTest, CardIsRefundedPartlyThenWholly) {
  const std::string customer = NewCustomer();
  const std::string pending = Create(Charge(customer, "BOLETO", 10));
  EXPECT_EQ(Call("POST", "payments/" + pending + "/refund").Code(), "invalid_action");

  const std::string id = Create(CardCharge(customer, "4444444444444444", 100));
  const TReply part =
      Call("POST", "payments/" + id + "/refund", {{"value", 30.25}, {"description", "Um item"}});
  ASSERT_EQ(part.Status, 200) << part.Text;
  // A partial refund leaves the status at CONFIRMED; it turns to REFUNDED once nothing is left.
  EXPECT_EQ(part.Json["status"], "CONFIRMED");
  ASSERT_EQ(part.Json["refunds"].size(), 1u);
  EXPECT_EQ(part.Json["refunds"][0]["value"], 30.25);
  EXPECT_EQ(Call("POST", "payments/" + id + "/refund", {{"value", 69.76}}).Code(),
            "invalid_value");  // more than is left
  EXPECT_EQ(Call("POST", "payments/" + id + "/refund", {{"value", 0}}).Code(), "invalid_value");

  // Without a value the refund covers whatever remains, which the list below shows as 69.75 and
  // not 100.
  const TReply rest = Call("POST", "payments/" + id + "/refund");
  ASSERT_EQ(rest.Status, 200) << rest.Text;
  EXPECT_EQ(rest.Json["status"], "REFUNDED");
  EXPECT_EQ(Call("POST", "payments/" + id + "/refund").Code(), "invalid_action");

  const TReply list = Call("GET", "payments/" + id + "/refunds");
  ASSERT_EQ(list.Status, 200) << list.Text;
  EXPECT_EQ(list.Json["object"], "list");
  ASSERT_EQ(list.Json["totalCount"], 2);
  // Refunds are listed in the order they were made, the partial one first.
  EXPECT_EQ(list.Json["data"][0]["value"], 30.25);
  EXPECT_EQ(list.Json["data"][0]["description"], "Um item");
  EXPECT_EQ(list.Json["data"][1]["value"], 69.75);
  EXPECT_TRUE(list.Json["data"][1]["description"].is_null());
  const std::string created = list.Json["data"][0]["dateCreated"];
  // The first 11 characters are the date and the space after it. The time of day is not pinned
  // down, so the rest is checked by length alone.
  EXPECT_EQ(created.substr(0, 11), Date(0) + " ");
  EXPECT_EQ(created.size(), 19u);  // "yyyy-MM-dd HH:mm:ss"
  EXPECT_EQ(Call("GET", "payments/pay_unknown/refunds").Status, 404);
}

// Two charges from the same body are authorised on 2026-03-05. One is captured and must stay
// CONFIRMED; the other is left alone to show when the authorisation lapses.
TEST_F(AfterChargeTest, AuthorisationIsCapturedOrReversedAfterThreeDays) {
  const std::string customer = NewCustomer();
  TJson body = CardCharge(customer, "4444444444444444", 60);
  body["authorizeOnly"] = true;
  const std::string captured = Create(body);
  const std::string expiring = Create(body);
  EXPECT_EQ(Get(captured)["status"], "AUTHORIZED");
  EXPECT_TRUE(Get(captured)["confirmedDate"].is_null());

  const TReply capture = Call("POST", "payments/" + captured + "/captureAuthorizedPayment");
  ASSERT_EQ(capture.Status, 200) << capture.Text;
  EXPECT_EQ(capture.Json["status"], "CONFIRMED");
  EXPECT_EQ(capture.Json["confirmedDate"], Date(0));
  EXPECT_EQ(Call("POST", "payments/" + captured + "/captureAuthorizedPayment").Code(),
            "invalid_action");

  // Two days on, at 03-07, the authorisation still holds; the third day, 03-08, reverses it.
  // Advancing in two steps pins the limit from both sides.
  Advance(2);
  EXPECT_EQ(Get(expiring)["status"], "AUTHORIZED");
  Advance(1);
  EXPECT_EQ(Get(expiring)["status"], "REFUNDED");
  EXPECT_EQ(Call("POST", "payments/" + expiring + "/captureAuthorizedPayment").Code(),
            "invalid_action");
  EXPECT_EQ(Get(captured)["status"], "CONFIRMED");

  // Authorising without capture belongs to cards, so the flag is refused on a PIX charge.
  TJson notCard = Charge(customer, "PIX", 10);
  notCard["authorizeOnly"] = true;
  EXPECT_EQ(Call("POST", "payments", notCard).Code(), "invalid_authorizeOnly");
}

TEST_F(AfterChargeTest, MonthlySubscriptionAdvancedSeventyDaysHasItsLaterCharges) {
  const std::string customer = NewCustomer();
  const TReply created = Call("POST", "subscriptions",
                              {{"customer", customer},
                               {"billingType", "BOLETO"},
                               {"nextDueDate", Date(10)},
                               {"value", 19.9},
                               {"cycle", "MONTHLY"},
                               {"maxPayments", 3}});
  ASSERT_EQ(created.Status, 200) << created.Text;
  const std::string id = created.Json["id"];
  // Collects the distinct due dates. The limit of 100 keeps the list on one page, and the set
  // makes the comparison independent of the list's order.
  auto dues = [&] {
    std::set<std::string> out;
    const TReply list =
        Call("GET", "subscriptions/" + id + "/payments", TJson(), {{"limit", "100"}});
    for (const auto& p : list.Json["data"]) out.insert(p["dueDate"].get<std::string>());
    return out;
  };
  // 2026-03-15, then 04-15 (made 40 days ahead, on 03-06), then 05-15 (on 04-05).
  EXPECT_EQ(dues(), (std::set<std::string>{"2026-03-15"}));
  Advance(1);
  EXPECT_EQ(dues(), (std::set<std::string>{"2026-03-15", "2026-04-15"}));
  // The clock is now at 2026-05-14, 70 days from the start. The March and April charges are
  // overdue, and the May one is due the next day.
  Advance(69);
  EXPECT_EQ(dues(), (std::set<std::string>{"2026-03-15", "2026-04-15", "2026-05-15"}));
  const TJson after = Call("GET", "subscriptions/" + id).Json;
  // With maxPayments reached, nextDueDate stays at the last charge's date instead of moving on to
  // June.
  EXPECT_EQ(after["nextDueDate"], "2026-05-15");
  EXPECT_EQ(after["status"], "ACTIVE");  // the last of its 3 charges is not due yet
  const TReply overdue =
      Call("GET", "subscriptions/" + id + "/payments", TJson(), {{"status", "OVERDUE"}});
  EXPECT_EQ(overdue.Json["totalCount"], 2);
  // At 2026-06-13 a charge for 06-15 would long since have been made if the subscription had no
  // limit. There are still three, and with the last one past due the subscription is EXPIRED.
  Advance(30);
  EXPECT_EQ(dues().size(), 3u);
  EXPECT_EQ(Call("GET", "subscriptions/" + id).Json["status"], "EXPIRED");
}

// The charge was due on 03-06 and Today moves to 03-08, so it is OVERDUE when edited. The new due
// date, Date(5), is 03-13, which brings the status back to PENDING.
TEST_F(AfterChargeTest, UpdateOnlyWhileAwaitingPayment) {
  const std::string customer = NewCustomer();
  const std::string id = Create(Charge(customer, "BOLETO", 100, 1));
  Today += 3;
  ASSERT_EQ(Get(id)["status"], "OVERDUE");
  const TReply updated = Call("PUT", "payments/" + id,
                              {{"billingType", "PIX"},
                               {"value", 120},
                               {"dueDate", Date(5)},
                               {"description", "Novo vencimento"}});
  ASSERT_EQ(updated.Status, 200) << updated.Text;
  EXPECT_EQ(updated.Json["status"], "PENDING");
  EXPECT_EQ(updated.Json["billingType"], "PIX");
  EXPECT_EQ(updated.Json["value"], 120);
  EXPECT_EQ(updated.Json["dueDate"], Date(5));
  EXPECT_EQ(updated.Json["description"], "Novo vencimento");
  // Changing the type from BOLETO to PIX must also drop the bank slip's link.
  EXPECT_TRUE(updated.Json["bankSlipUrl"].is_null());
  EXPECT_EQ(updated.Json["customer"], customer);

  // Each row has a single bad field, so the code returned names that field. The last is a
  // description of 501 characters.
  struct Case {
    TJson Body;
    const char* Code;
  } refusals[] = {
      {{{"dueDate", Date(-1)}}, "invalid_dueDate"},
      {{{"value", -5}}, "invalid_value"},
      {{{"billingType", "CHEQUE"}}, "invalid_billingType"},
      {{{"customer", "cus_000000000001"}}, "invalid_customer"},
      {{{"description", std::string(501, 'x')}}, "invalid_description"},
  };
  for (const auto& c : refusals) {
    EXPECT_EQ(Call("PUT", "payments/" + id, c.Body).Code(), c.Code) << c.Body.dump();
  }
  // A refused update leaves the earlier value of 120 in place.
  EXPECT_EQ(Get(id)["value"], 120);

  // Payment closes the charge to edits: even a valid value is then refused.
  Admin("POST", "payments/" + id + "/pay");
  EXPECT_EQ(Call("PUT", "payments/" + id, {{"value", 1}}).Code(), "invalid_action");
  EXPECT_EQ(Call("PUT", "payments/pay_unknown", {{"value", 1}}).Status, 404);
}

// Removing a customer removes the charge too, but restoring the customer does not restore the
// charge. The order matters: the customer must come back first, then the charge by its own
// request.
TEST_F(AfterChargeTest, RestoreBringsBackOnlyWhatWasRemoved) {
  const std::string customer = NewCustomer();
  const std::string id = Create(Charge(customer, "PIX", 10));
  EXPECT_EQ(Call("POST", "payments/" + id + "/restore").Code(), "invalid_action");
  EXPECT_EQ(Call("POST", "customers/" + customer + "/restore").Code(), "invalid_action");

  ASSERT_EQ(Call("DELETE", "customers/" + customer).Status, 200);  // takes the charge along
  // The charge is removed and so could be restored, but its customer is still removed; hence the
  // complaint is about the customer.
  EXPECT_EQ(Call("POST", "payments/" + id + "/restore").Code(), "invalid_customer");
  const TReply back = Call("POST", "customers/" + customer + "/restore");
  ASSERT_EQ(back.Status, 200) << back.Text;
  EXPECT_EQ(back.Json["deleted"], false);
  EXPECT_EQ(Call("GET", "customers").Json["totalCount"], 1);

  const TReply charge = Call("POST", "payments/" + id + "/restore");
  ASSERT_EQ(charge.Status, 200) << charge.Text;
  EXPECT_EQ(charge.Json["deleted"], false);
  EXPECT_EQ(Call("GET", "payments").Json["totalCount"], 1);
  EXPECT_EQ(Call("POST", "payments/pay_unknown/restore").Status, 404);
  // The route exists for POST, so GET gets 405, unlike the 404 for an unknown charge.
  EXPECT_EQ(Call("GET", "payments/" + id + "/restore").Status, 405);
}

TEST_F(AfterChargeTest, TextsLongerThanTheirLimitAreRefused) {
  struct Case {
    const char* Key;
    std::size_t Length;
    const char* Code;  // nullptr: accepted
  } cases[] = {
      {"name", 1 << 20, "invalid_name"},
      {"name", 255, nullptr},
      {"complement", 256, "invalid_complement"},
      {"email", 300, "invalid_email"},
      {"observations", 1001, "invalid_observations"},
      {"observations", 1000, nullptr},
      {"groupName", 256, "invalid_groupName"},
  };
  for (const auto& c : cases) {
    // The row's key is set last, so a "name" row replaces the valid name and the others add a
    // field. The same CPF is used throughout; the service accepts it for more than one customer.
    TJson body = {{"name", "Maria"}, {"cpfCnpj", "52998224725"}};
    body[c.Key] = std::string(c.Length, 'a');
    const TReply r = Call("POST", "customers", body);
    if (c.Code) {
      EXPECT_EQ(r.Code(), c.Code) << c.Key << " " << c.Length;
    } else {
      EXPECT_EQ(r.Status, 200) << c.Key << " " << r.Text;
    }
  }
  TJson charge = Charge(NewCustomer(), "PIX", 10);
  charge["externalReference"] = std::string(256, 'r');
  EXPECT_EQ(Call("POST", "payments", charge).Code(), "invalid_externalReference");
}

// Every documented list filter narrows the list, and a value of the wrong
// form is the service's 400 rather than an unfiltered list.
TEST_F(AfterChargeTest, DocumentedFiltersEachNarrowTheList) {
  // The charges are spread over two customers so that a filter's count differs from the full list.
  // Ana has four of the seven payments: the boleto, two instalments and her subscription's first
  // charge. Bia has the other three.
  const std::string ana = NewCustomer("Ana Prado", "52998224725");
  const std::string bia = NewCustomer("Bia Souza", "11144477735");
  ASSERT_EQ(
      Call("PUT", "customers/" + ana, {{"groupName", "VIP"}, {"email", "ana@x.com.br"}}).Status,
      200);
  const std::string boleto = Create(Charge(ana, "BOLETO", 10));
  Create(Charge(bia, "PIX", 20));
  Create(CardCharge(bia, "4444444444444444", 30));
  const std::string installment = Call("POST", "payments",
                                       [&] {
                                         // Charge() always writes a value, so it is erased here;
                                         // the amount comes from totalValue and installmentCount
                                         // instead.
                                         TJson b = Charge(ana, "PIX", 0);
                                         b.erase("value");
                                         b["installmentCount"] = 2;
                                         b["totalValue"] = 40;
                                         return b;
                                       }())
                                      .Json["installment"];
  const std::string sub = Call("POST", "subscriptions",
                               {{"customer", bia},
                                {"billingType", "BOLETO"},
                                {"nextDueDate", Date(3)},
                                {"value", 5},
                                {"cycle", "WEEKLY"},
                                {"externalReference", "ASS"}})
                              .Json["id"];
  // The reply is not checked here; if this subscription were refused, the counts of payments and
  // subscriptions below would be off. The clock must not move either, as advancing it can add
  // later subscription charges and change the counts.
  Call("POST", "subscriptions",
       {{"customer", ana},
        {"billingType", "PIX"},
        {"nextDueDate", Date(4)},
        {"value", 9},
        {"cycle", "MONTHLY"}});
  // Makes this the one RECEIVED charge with a payment date, which the status and paymentDate rows
  // count on.
  Admin("POST", "payments/" + boleto + "/pay");
  // Payments: 7 (boleto, pix, card, 2 instalments, each subscription's first).

  struct Case {
    const char* List;
    Query Filter;
    int Count;  // -1: refused
    const char* Code = "";
  };
  // The text filters are lenient: "prado" finds "Ana Prado", "vip" finds the group "VIP", and a
  // punctuated CPF matches one stored from bare digits. The fixed words are strict, so "pix" is
  // refused where "PIX" is accepted. Adding a charge or customer above means recounting these
  // rows.
  const Case cases[] = {
      {"customers", {}, 2},
      {"customers", {{"name", "prado"}}, 1},
      {"customers", {{"email", "ana@x.com.br"}}, 1},
      {"customers", {{"cpfCnpj", "111.444.777-35"}}, 1},
      {"customers", {{"cpfCnpj", "abc"}}, -1, "invalid_cpfCnpj"},
      {"customers", {{"groupName", "vip"}}, 1},
      {"customers", {{"externalReference", "none"}}, 0},
      {"payments", {}, 7},
      {"payments", {{"customer", ana}}, 4},
      {"payments", {{"customerGroupName", "VIP"}}, 4},
      {"payments", {{"billingType", "PIX"}}, 4},
      {"payments", {{"billingType", "pix"}}, -1, "invalid_billingType"},
      {"payments", {{"status", "RECEIVED"}}, 1},
      {"payments", {{"status", "PAID"}}, -1, "invalid_status"},
      {"payments", {{"subscription", sub}}, 1},
      {"payments", {{"installment", installment}}, 2},
      {"payments", {{"externalReference", "REF-1"}}, 5},
      {"payments", {{"paymentDate", Date(0)}}, 1},
      {"payments", {{"paymentDate[ge]", Date(0)}, {"paymentDate[le]", Date(0)}}, 1},
      {"payments", {{"dueDate[le]", Date(3)}}, 1},
      {"payments", {{"dueDate", "amanhã"}}, -1, "invalid_dueDate"},
      {"payments", {{"estimatedCreditDate", Date(1)}}, 1},
      {"payments", {{"anticipated", "false"}}, 7},
      {"payments", {{"anticipated", "true"}}, 0},
      {"payments", {{"anticipated", "sim"}}, -1, "invalid_anticipated"},
      {"payments", {{"anticipable", "true"}}, 0},
      {"payments", {{"anticipable", "1"}}, -1, "invalid_anticipable"},
      {"payments", {{"pixQrCodeId", "QRCODE-1"}}, 0},
      {"payments", {{"invoiceStatus", "AUTHORIZED"}}, 0},
      {"payments", {{"invoiceStatus", "PAGA"}}, -1, "invalid_invoiceStatus"},
      {"payments", {{"user", "operador@sandbox.local"}}, 7},
      {"payments", {{"user", "outro@exemplo.com"}}, 0},
      {"payments", {{"user", "operador"}}, -1, "invalid_user"},
      {"subscriptions", {}, 2},
      {"subscriptions", {{"customer", bia}}, 1},
      {"subscriptions", {{"customerGroupName", "vip"}}, 1},
      {"subscriptions", {{"billingType", "BOLETO"}}, 1},
      {"subscriptions", {{"status", "INACTIVE"}}, 0},
      {"subscriptions", {{"status", "PAUSED"}}, -1, "invalid_status"},
      {"subscriptions", {{"externalReference", "ASS"}}, 1},
      {"subscriptions", {{"deletedOnly", "true"}}, 0},
      {"subscriptions", {{"includeDeleted", "yes"}}, -1, "invalid_includeDeleted"},
      {"subscriptions", {{"order", "asc"}, {"sort", "value"}}, 2},
      {"subscriptions", {{"order", "up"}}, -1, "invalid_order"},
      {"subscriptions", {{"sort", "customer"}}, -1, "invalid_sort"},
  };
  for (const auto& c : cases) {
    const TReply r = Call("GET", c.List, TJson(), c.Filter);
    // Names the list and filter in the failures that follow, since the rows share the same checks.
    SCOPED_TRACE(std::string(c.List) + " " + TJson(c.Filter).dump());
    if (c.Count < 0) {
      EXPECT_EQ(r.Status, 400);
      EXPECT_EQ(r.Code(), c.Code);
    } else {
      // A failed ASSERT ends the whole test, so the rows after it are not run.
      ASSERT_EQ(r.Status, 200) << r.Text;
      EXPECT_EQ(r.Json["totalCount"], c.Count);
    }
  }
  // The table checks how many subscriptions come back, not their order. By ascending value, Bia's
  // at 5 comes before Ana's at 9.
  const TReply sorted =
      Call("GET", "subscriptions", TJson(), {{"order", "asc"}, {"sort", "value"}});
  EXPECT_EQ(sorted.Json["data"][0]["id"], sub);
}

TEST_F(AfterChargeTest, DemoDataHoldsAChargeOfEachState) {
  Service.SeedDemoData();
  std::set<std::string> states;
  bool partlyRefunded = false;
  const TReply list = Call("GET", "payments", TJson(), {{"limit", "100"}});
  for (const auto& p : list.Json["data"]) {
    states.insert(p["status"].get<std::string>());
    // A whole refund would have turned the status to REFUNDED, so a CONFIRMED charge with a list
    // of refunds is a partly refunded one.
    if (p["status"] == "CONFIRMED" && p["refunds"].is_array()) partlyRefunded = true;
  }
  for (const char* state : {"PENDING", "OVERDUE", "RECEIVED", "RECEIVED_IN_CASH", "CONFIRMED",
                            "REFUNDED", "AUTHORIZED"}) {
    // The count is of a set, so 1 means that the state occurs, not that a single charge has it.
    EXPECT_EQ(states.count(state), 1u) << state;
  }
  EXPECT_TRUE(partlyRefunded);
  EXPECT_GE(Call("GET", "payments", TJson(), {{"limit", "100"}}).Json["totalCount"], 10);
  // The removed customer (there to be restored) stays out of the list.
  EXPECT_EQ(Call("GET", "customers", TJson(), {{"limit", "100"}}).Json["totalCount"], 3);
}

}  // namespace
}  // namespace QD::Sandbox::Testing
