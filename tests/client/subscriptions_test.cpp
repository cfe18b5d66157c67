/*
 * Drives the client's subscription operations against a scripted HTTP server and checks both
 * directions: the exact text of what is sent and the fields filled from what comes back. Tests
 * queue replies with Reply, call the client, then compare the server's request log and the
 * resulting records, the latter through two field-by-field helpers. Shared JSON fixtures and
 * builder functions supply a stored, a boleto and a card subscription that tests alter for their
 * own cases. Replies are used up in the order they are queued, so each has to be queued before the
 * call that takes it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "QDDateTime.h"
#include "WireFixture.h"

namespace QD {
namespace {

class SubscriptionsTest : public WireTest {};

// Here a is the actual record and e the expected one. Expectations rather than assertions let one
// run list every differing field. Enumerations are compared by their text and by whether the value
// is a known member, so a text outside the enumeration is not mistaken for a member. A field
// missing from this list goes unchecked in the tests that rely on it.
void ExpectSubscription(const TSubscription& a, const TSubscription& e) {
  EXPECT_EQ(a.Id, e.Id);
  EXPECT_EQ(a.BillingType.Identifier(), e.BillingType.Identifier());
  EXPECT_EQ(a.BillingType.Known(), e.BillingType.Known());
  // Of the card only the token and the number are compared, and of the holder only the name.
  EXPECT_EQ(a.CreditCard.CreditCardToken, e.CreditCard.CreditCardToken);
  EXPECT_EQ(a.CreditCard.Number, e.CreditCard.Number);
  EXPECT_EQ(a.CreditCardHolderInfo.Name, e.CreditCardHolderInfo.Name);
  EXPECT_EQ(a.CreditCardToken, e.CreditCardToken);
  EXPECT_EQ(a.Customer, e.Customer);
  EXPECT_EQ(a.Cycle.Identifier(), e.Cycle.Identifier());
  EXPECT_EQ(a.Cycle.Known(), e.Cycle.Known());
  EXPECT_EQ(a.Description, e.Description);
  EXPECT_EQ(a.NextDueDate, e.NextDueDate);
  EXPECT_EQ(a.Value, e.Value);
  EXPECT_EQ(a.ExternalReference, e.ExternalReference);
  EXPECT_EQ(a.Status.Identifier(), e.Status.Identifier());
  EXPECT_EQ(a.Status.Known(), e.Status.Known());
  EXPECT_EQ(a.EndDate, e.EndDate);
  EXPECT_EQ(a.MaxPayments, e.MaxPayments);
  EXPECT_EQ(a.PaymentLink, e.PaymentLink);
  EXPECT_EQ(a.DateCreated, e.DateCreated);
  EXPECT_EQ(a.Deleted, e.Deleted);
  EXPECT_EQ(a.UpdatePendingPayments, e.UpdatePendingPayments);
}

// Here the enumerations are compared by text alone, unlike in ExpectSubscription, so a status
// outside the enumeration matches by its identifier.
void ExpectSubscriptionPayment(const TSubscriptionPayment& a, const TSubscriptionPayment& e) {
  EXPECT_EQ(a.InterestValue, e.InterestValue);
  EXPECT_EQ(a.NetValue, e.NetValue);
  EXPECT_EQ(a.BankSlipUrl, e.BankSlipUrl);
  EXPECT_EQ(a.Deleted, e.Deleted);
  EXPECT_EQ(a.ClientPaymentDate, e.ClientPaymentDate);
  EXPECT_EQ(a.Customer, e.Customer);
  EXPECT_EQ(a.ConfirmedDate, e.ConfirmedDate);
  EXPECT_EQ(a.ExternalReference, e.ExternalReference);
  EXPECT_EQ(a.InvoiceNumber, e.InvoiceNumber);
  EXPECT_EQ(a.Id, e.Id);
  EXPECT_EQ(a.Anticipated, e.Anticipated);
  EXPECT_EQ(a.PostalService, e.PostalService);
  EXPECT_EQ(a.DateCreated, e.DateCreated);
  EXPECT_EQ(a.Status.Identifier(), e.Status.Identifier());
  EXPECT_EQ(a.Description, e.Description);
  EXPECT_EQ(a.OriginalValue, e.OriginalValue);
  EXPECT_EQ(a.PaymentLink, e.PaymentLink);
  EXPECT_EQ(a.InstallmentNumber, e.InstallmentNumber);
  EXPECT_EQ(a.InvoiceUrl, e.InvoiceUrl);
  EXPECT_EQ(a.Value, e.Value);
  EXPECT_EQ(a.OriginalDueDate, e.OriginalDueDate);
  EXPECT_EQ(a.BillingType.Identifier(), e.BillingType.Identifier());
  EXPECT_EQ(a.CanBePaidAfterDueDate, e.CanBePaidAfterDueDate);
  EXPECT_EQ(a.DueDate, e.DueDate);
}

// Returns an edited copy; each edit changes only the first match and works on the result of the
// edits before it. With "19.9" to "20", the fixture's value becomes the whole number 20.
std::string Replaced(std::string text,
                     std::initializer_list<std::pair<std::string, std::string>> edits) {
  for (const auto& [from, to] : edits) {
    const auto at = text.find(from);
    // Without this, a fixture whose wording changed would leave the case testing the unedited
    // text.
    if (at == std::string::npos) throw std::logic_error("fixture lacks " + from);
    text.replace(at, from.size(), to);
  }
  return text;
}

// A subscription as the service answers it, with a card token added at the
// top level and inside a card object.
const std::string kSubscription = R"({
  "object": "subscription",
  "id": "sub_VXJBYgP2u0eO",
  "dateCreated": "2026-03-05",
  "customer": "cus_000005401844",
  "paymentLink": null,
  "billingType": "BOLETO",
  "cycle": "MONTHLY",
  "value": 19.9,
  "nextDueDate": "2026-03-15",
  "endDate": "2027-03-15",
  "description": "Assinatura Plano Pró",
  "status": "ACTIVE",
  "discount": { "value": 0, "dueDateLimitDays": 0, "type": "FIXED" },
  "fine": { "value": 0 },
  "interest": { "value": 0 },
  "deleted": false,
  "maxPayments": 12,
  "externalReference": null,
  "checkoutSession": null,
  "creditCardToken": "a75a1d98-c52d-4a6b-a413-71e00b193c99",
  "creditCard": { "creditCardNumber": "4444", "creditCardBrand": "VISA",
                  "creditCardToken": "card-object-token" }
})";

// The record expected from kSubscription. Its null paymentLink and externalReference and its false
// deleted flag are matched by the defaults. The token set here is the top-level one; the token
// inside the card object is not expected.
TSubscription StoredSubscription() {
  TSubscription s;
  s.Id = "sub_VXJBYgP2u0eO";
  s.DateCreated = EncodeDate(2026, 3, 5);
  s.Customer = "cus_000005401844";
  s.BillingType = TBillingType::BOLETO;
  s.Cycle = TCicle::MONTHLY;
  s.Value = 19.9;
  s.NextDueDate = EncodeDate(2026, 3, 15);
  s.Description = "Assinatura Plano Pró";
  s.Status = TStatusSubscriptions::ACTIVE;
  s.CreditCardToken = "a75a1d98-c52d-4a6b-a413-71e00b193c99";
  return s;  // endDate, maxPayments and the card object are not read
}

TEST_F(SubscriptionsTest, GetSubscriptionMapsTheReply) {
  TSubscription otherValues = StoredSubscription();
  otherValues.Cycle = TCicle::MONTHLY;
  // "INACTIVE" and "DEBIT_CARD" are not members of their enumerations, so the expected value is
  // built from the reply's own text.
  otherValues.Status = TEnumValue<TStatusSubscriptions>::FromIdentifier("INACTIVE");
  otherValues.BillingType = TEnumValue<TBillingType>::FromIdentifier("DEBIT_CARD");
  otherValues.Deleted = true;
  otherValues.Value = 20;
  otherValues.NextDueDate = EncodeDate(2026, 4, 15);
  // A null key and a missing key have to read alike: plain fields at their defaults, enumerations
  // built from an empty identifier. Only the empty reply is expected to give an untouched record.
  TSubscription nothing;
  nothing.BillingType = TEnumValue<TBillingType>::FromIdentifier("");
  nothing.Cycle = TEnumValue<TCicle>::FromIdentifier("");
  nothing.Status = TEnumValue<TStatusSubscriptions>::FromIdentifier("");

  struct Case {
    const char* name;
    std::string reply;
    TSubscription expected;
  } cases[] = {
      {"realistic", kSubscription, StoredSubscription()},
      {"lower case cycle, values outside the enumerations, whole value, date-time",
       Replaced(kSubscription, {{R"("MONTHLY")", R"("monthly")"},
                                {R"("ACTIVE")", R"("INACTIVE")"},
                                {R"("BOLETO")", R"("DEBIT_CARD")"},
                                {R"("deleted": false)", R"("deleted": true)"},
                                {"19.9", "20"},
                                {R"("2026-03-15")", R"("2026-04-15 00:00:00")"}}),
       otherValues},
      {"every key null",
       R"({"id":null,"externalReference":null,"customer":null,"paymentLink":null,
           "billingType":null,"cycle":null,"value":null,"nextDueDate":null,"description":null,
           "status":null,"dateCreated":null,"deleted":null,"creditCardToken":null})",
       nothing},
      {"no keys", "{}", nothing},
      {"empty reply", "", TSubscription{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply(c.reply);
    ExpectSubscription(Asaas.GetSubscription("sub_VXJBYgP2u0eO"), c.expected);
  }
  for (const auto& r : Server.Requests()) {
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Target, "/v3/subscriptions/sub_VXJBYgP2u0eO");
  }
}

TEST_F(SubscriptionsTest, GetListSubscriptionsKeepsEveryElementInOrder) {
  // The second element is deleted and has a null value; it has to stay in the list at its place.
  Reply(R"({"object":"list","hasMore":false,"totalCount":3,"limit":100,"offset":0,"data":[
    {"object":"subscription","id":"sub_a","cycle":"WEEKLY","deleted":false},
    {"object":"subscription","id":"sub_gone","cycle":"YEARLY","deleted":true,"value":null},)" +
        kSubscription + "]}");
  const auto list = Asaas.GetListSubscriptions("customer=cus_000005401844&limit=100&offset=0");
  // Read before more calls follow, while the log holds a single request. The filter text arrives
  // unchanged after the "?".
  EXPECT_EQ(OnlyRequest().Target,
            "/v3/subscriptions/?customer=cus_000005401844&limit=100&offset=0");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Id, "sub_a");
  EXPECT_EQ(list[0].Cycle, TCicle::WEEKLY);
  EXPECT_EQ(list[1].Id, "sub_gone");
  EXPECT_TRUE(list[1].Deleted);
  EXPECT_EQ(list[1].Cycle, TCicle::YEARLY);
  ExpectSubscription(list[2], StoredSubscription());

  // An empty body, an empty array and a missing "data" key each mean no subscriptions, not a
  // failure.
  for (const char* reply : {"", R"({"object":"list","data":[]})", R"({"object":"list"})"}) {
    Reply(reply);
    EXPECT_TRUE(Asaas.GetListSubscriptions("limit=10").empty()) << reply;
  }
  Reply(R"({"errors":[{"code":"invalid_status","description":"Status inválido"}]})", 400);
  // Reading operations word a service error with "->" and a comma; the saving ones further down
  // use bars.
  EXPECT_EQ(ErrorOf([&] { Asaas.GetListSubscriptions("status=X"); }),
            "Error API Asaas ->  code: invalid_status, description: Status inválido");
  // 30 February does not exist. The bad second element makes the whole call fail even though the
  // first is fine, and the message names the key and the text.
  Reply(R"({"data":[{"id":"sub_a"},{"id":"sub_b","nextDueDate":"2026-02-30"}]})");
  EXPECT_EQ(ErrorOf([&] { Asaas.GetListSubscriptions("limit=10"); }),
            R"(Key "nextDueDate": "2026-02-30" is not a valid date or time)");
}

// Two boleto charges of a subscription as the service lists them.
const std::string kSubscriptionCharges = R"({"object":"list","hasMore":false,"totalCount":2,
  "limit":10,"offset":0,"data":[
  {"object":"payment","id":"pay_080225913252","dateCreated":"2026-03-05",
   "customer":"cus_000005401844","subscription":"sub_VXJBYgP2u0eO","installment":null,
   "paymentLink":null,"value":19.9,"netValue":18.91,"originalValue":null,"interestValue":null,
   "description":"Assinatura Plano Pró","billingType":"BOLETO","canBePaidAfterDueDate":true,
   "pixTransaction":null,"status":"RECEIVED","dueDate":"2026-03-15",
   "originalDueDate":"2026-03-15","paymentDate":"2026-03-14","clientPaymentDate":"2026-03-14",
   "confirmedDate":"2026-03-14","installmentNumber":null,
   "invoiceUrl":"https://www.asaas.com/i/080225913252","invoiceNumber":"00005101",
   "externalReference":null,"deleted":false,"anticipated":false,"anticipable":false,
   "transactionReceiptUrl":"https://www.asaas.com/comprovantes/1234","nossoNumero":"6453",
   "bankSlipUrl":"https://www.asaas.com/b/pdf/080225913252","postalService":false},
  {"object":"payment","id":"pay_080225913253","dateCreated":"2026-03-05",
   "customer":"cus_000005401844","value":19,"billingType":"boleto","status":"REFUND_IN_PROGRESS",
   "dueDate":"2026-04-15","invoiceUrl":"https://www.asaas.com/i/080225913253",
   "bankSlipUrl":"https://www.asaas.com/b/pdf/080225913253","deleted":true,"anticipated":true,
   "postalService":true,"interestValue":0.5,"originalValue":18.5,"installmentNumber":"1"}
]})";

TEST_F(SubscriptionsTest, GetListSubscriptionsPaymentMapsEachCharge) {
  // Fields the reply gives as null, such as originalValue and installmentNumber, are left out here
  // and expected at their defaults.
  TSubscriptionPayment first;
  first.Id = "pay_080225913252";
  first.DateCreated = EncodeDate(2026, 3, 5);
  first.Customer = "cus_000005401844";
  first.Value = 19.9;
  first.NetValue = 18.91;
  first.Description = "Assinatura Plano Pró";
  first.BillingType = TBillingType::BOLETO;
  first.CanBePaidAfterDueDate = true;
  first.Status = TStatusPayment::RECEIVED;
  first.DueDate = first.OriginalDueDate = EncodeDate(2026, 3, 15);
  first.ClientPaymentDate = first.ConfirmedDate = EncodeDate(2026, 3, 14);
  first.InvoiceUrl = "https://www.asaas.com/i/080225913252";
  // Text, not a number, so the leading zeros have to survive.
  first.InvoiceNumber = "00005101";
  first.BankSlipUrl = "https://www.asaas.com/b/pdf/080225913252";
  TSubscriptionPayment second;
  second.Id = "pay_080225913253";
  second.DateCreated = EncodeDate(2026, 3, 5);
  second.Customer = "cus_000005401844";
  second.Value = 19;
  second.BillingType = TBillingType::BOLETO;
  second.Status = TEnumValue<TStatusPayment>::FromIdentifier("REFUND_IN_PROGRESS");
  second.DueDate = EncodeDate(2026, 4, 15);
  second.InvoiceUrl = "https://www.asaas.com/i/080225913253";
  second.BankSlipUrl = "https://www.asaas.com/b/pdf/080225913253";
  // These three flags are false in the first charge and true here, so a flag that is never read
  // would show.
  second.Deleted = second.Anticipated = second.PostalService = true;
  second.InterestValue = 0.5;
  second.OriginalValue = 18.5;
  second.InstallmentNumber = "1";

  Reply(kSubscriptionCharges);
  const auto list = Asaas.GetListSubscriptionsPayment("sub_VXJBYgP2u0eO");
  const auto request = OnlyRequest();
  EXPECT_EQ(request.Method, "GET");
  EXPECT_EQ(request.Target, "/v3/subscriptions/sub_VXJBYgP2u0eO/payments");
  ASSERT_EQ(list.size(), 2u);
  ExpectSubscriptionPayment(list[0], first);
  ExpectSubscriptionPayment(list[1], second);

  for (const char* reply : {"", R"({"object":"list","data":[]})", R"({"object":"list"})"}) {
    Reply(reply);
    EXPECT_TRUE(Asaas.GetListSubscriptionsPayment("sub_1").empty()) << reply;
  }
  Reply(R"({"errors":[{"code":"not_found","description":"Assinatura não encontrada"}]})", 404);
  EXPECT_EQ(ErrorOf([&] { Asaas.GetListSubscriptionsPayment("sub_x"); }),
            "Error API Asaas ->  code: not_found, description: Assinatura não encontrada");
  // An array stands where a number belongs in the second charge. The call has to raise and not
  // return the first charge alone; the wording is left open.
  Reply(R"({"data":[{"id":"pay_1","dueDate":null},{"id":"pay_2","value":[]}]})");
  EXPECT_FALSE(ErrorOf([&] { Asaas.GetListSubscriptionsPayment("sub_1"); }).empty());
}

// EndDate and MaxPayments stay at their defaults, which count as unset: the expected body leaves
// both keys out.
TSubscription BoletoToCreate() {
  TSubscription s;
  s.Customer = "cus_000005401844";
  s.BillingType = TBillingType::BOLETO;
  s.NextDueDate = EncodeDate(2026, 3, 15);
  s.Value = 19.9;
  s.Cycle = TCicle::MONTHLY;
  s.Description = "Assinatura Plano Pró";
  // Card data filled in on a boleto is not sent.
  s.CreditCard.Number = "4444444444444444";
  s.CreditCardHolderInfo.Name = "Never Sent";
  s.UpdatePendingPayments = true;  // only an update sends it
  return s;
}

// No Id or Description is set: the create body still sends the description as an empty string, and
// the key test further down relies on the blank id.
TSubscription CardToCreate() {
  TSubscription s;
  s.Customer = "cus_000006871234";
  s.BillingType = TBillingType::CREDIT_CARD;
  s.NextDueDate = EncodeDate(2026, 1, 5);
  s.Value = 150;
  s.Cycle = TCicle::SEMIANNUALLY;
  s.ExternalReference = "contrato-9";
  s.CreditCard.HolderName = "JOAO DA SILVA";
  s.CreditCard.Number = "5162306219378829";
  // Sent as two-digit text: 9 becomes "09", while the year goes out as "2031".
  s.CreditCard.ExpiryMonth = 9;
  s.CreditCard.ExpiryYear = 2031;
  s.CreditCard.Ccv = "318";
  s.CreditCardHolderInfo.Name = "João da Silva";
  s.CreditCardHolderInfo.Email = "joao@example.com";
  s.CreditCardHolderInfo.CpfCnpj = "24971563792";
  s.CreditCardHolderInfo.PostalCode = "89223-005";
  s.CreditCardHolderInfo.MobilePhone = "47998781877";
  // The time of day is dropped on sending, so 18:30 on 31 December goes out as "2026-12-31".
  s.EndDate = EncodeDateTime(2026, 12, 31, 18, 30, 0, 0);
  s.MaxPayments = 12;
  return s;
}

TEST_F(SubscriptionsTest, CreateSubscriptionSendsTheBodyOfItsKind) {
  // The card data of BoletoToCreate comes along, so the PIX case also checks that it is left out.
  TSubscription pixLimited = BoletoToCreate();
  pixLimited.BillingType = TBillingType::PIX;
  pixLimited.Cycle = TCicle::WEEKLY;
  pixLimited.EndDate = EncodeDate(2026, 6, 30);
  pixLimited.MaxPayments = 4;
  TSubscription negativeLimits = BoletoToCreate();
  // Negative limits have to be left out of the body too, so checking only for zero would send
  // them.
  negativeLimits.EndDate = -1;
  negativeLimits.MaxPayments = -3;

  struct Case {
    const char* name;
    TSubscription subscription;
    // The bodies are compared as text, so key order, indentation and number format all count: 150
    // goes out without decimals, and the limits come last.
    const char* body;
  } cases[] = {
      {"boleto without end or maximum", BoletoToCreate(), R"({
  "customer": "cus_000005401844",
  "billingType": "BOLETO",
  "nextDueDate": "2026-03-15",
  "externalReference": "",
  "value": 19.9,
  "cycle": "MONTHLY",
  "description": "Assinatura Plano Pró"
})"},
      {"negative end and maximum count as unset", negativeLimits, R"({
  "customer": "cus_000005401844",
  "billingType": "BOLETO",
  "nextDueDate": "2026-03-15",
  "externalReference": "",
  "value": 19.9,
  "cycle": "MONTHLY",
  "description": "Assinatura Plano Pró"
})"},
      {"PIX with end and maximum", pixLimited, R"({
  "customer": "cus_000005401844",
  "billingType": "PIX",
  "nextDueDate": "2026-03-15",
  "externalReference": "",
  "value": 19.9,
  "cycle": "WEEKLY",
  "description": "Assinatura Plano Pró",
  "endDate": "2026-06-30",
  "maxPayments": 4
})"},
      {"card: card objects, then end and maximum", CardToCreate(), R"({
  "customer": "cus_000006871234",
  "billingType": "CREDIT_CARD",
  "nextDueDate": "2026-01-05",
  "externalReference": "contrato-9",
  "value": 150,
  "cycle": "SEMIANNUALLY",
  "description": "",
  "creditCard": {
    "holderName": "JOAO DA SILVA",
    "number": "5162306219378829",
    "expiryMonth": "09",
    "expiryYear": "2031",
    "ccv": "318"
  },
  "creditCardHolderInfo": {
    "name": "João da Silva",
    "email": "joao@example.com",
    "cpfCnpj": "24971563792",
    "postalCode": "89223-005",
    "mobilePhone": "47998781877"
  },
  "endDate": "2026-12-31",
  "maxPayments": 12
})"},
  };
  // Not const, because CreateSubscription writes what it reads back into the record.
  for (auto& c : cases) {
    Reply("");
    Asaas.CreateSubscription(c.subscription);
  }
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(requests[i].Method, "POST");
    EXPECT_EQ(requests[i].Target, "/v3/subscriptions/");
    EXPECT_EQ(requests[i].Body, cases[i].body);
  }
}

// An update sends neither customer nor card nor limits, and a value fetched
// from outside the enumerations goes back as it came.
TEST_F(SubscriptionsTest, UpdateSubscriptionSendsItsSevenKeys) {
  Reply(Replaced(kSubscription, {{R"("BOLETO")", R"("DEBIT_CARD")"}}));
  TSubscription s = Asaas.GetSubscription("sub_VXJBYgP2u0eO");
  s.Customer = "cus_other";
  s.CreditCard = CardToCreate().CreditCard;
  s.EndDate = EncodeDate(2027, 1, 1);
  s.MaxPayments = 3;
  s.Cycle = TCicle::QUARTERLY;
  s.UpdatePendingPayments = false;
  // The reply has a newer creation date and a payment link, which the update reads back into s.
  Reply(R"({"object":"subscription","id":"sub_VXJBYgP2u0eO","dateCreated":"2026-03-06",
            "paymentLink":"https://www.asaas.com/c/xyz","creditCard":{"creditCardToken":"new"},
            "value":19.9})");
  Asaas.UpdateSubscription(s);

  const auto request = Server.Requests().back();
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Target, "/v3/subscriptions/sub_VXJBYgP2u0eO");
  // externalReference was null in the fetched reply and goes back as an empty string.
  EXPECT_EQ(request.Body, R"({
  "billingType": "DEBIT_CARD",
  "nextDueDate": "2026-03-15",
  "externalReference": "",
  "value": 19.9,
  "cycle": "QUARTERLY",
  "description": "Assinatura Plano Pró",
  "updatePendingPayments": false
})");
  EXPECT_EQ(s.Id, "sub_VXJBYgP2u0eO");
  EXPECT_EQ(s.DateCreated, EncodeDate(2026, 3, 6));
  EXPECT_EQ(s.PaymentLink, "https://www.asaas.com/c/xyz");
  EXPECT_EQ(s.CreditCard.CreditCardToken, "");  // an update never reads the card token
  EXPECT_EQ(s.CreditCardToken, "a75a1d98-c52d-4a6b-a413-71e00b193c99");

  // Not even a card subscription's update reads the card token.
  s.BillingType = TBillingType::CREDIT_CARD;
  s.UpdatePendingPayments = true;
  Reply(R"({"id":"sub_VXJBYgP2u0eO","creditCard":{"creditCardToken":"new"}})");
  Asaas.UpdateSubscription(s);
  // The closing brace right after this key shows that no limits or card objects follow it,
  // although s has both a card and limits set.
  EXPECT_TRUE(Server.Requests().back().Body.ends_with("\"updatePendingPayments\": true\n}"));
  EXPECT_EQ(s.CreditCard.CreditCardToken, "");

  Reply("");
  const TSubscription before = s;
  Asaas.UpdateSubscription(s);
  ExpectSubscription(s, before);
}

TEST_F(SubscriptionsTest, CreateSubscriptionReadsBackThreeFieldsAndTheCardToken) {
  const std::string reply = kSubscription;
  TSubscription card = CardToCreate();
  // The reply has another top-level token, so "kept" surviving shows that a create does not read
  // that key.
  card.CreditCardToken = "kept";
  Asaas.SetAmbiente(TAmbiente::Sandbox);
  Reply(reply);
  Asaas.CreateSubscription(card);
  // Sandbox differs in its root as well: its path begins with "/api/v3/", the default one with
  // "/v3/".
  EXPECT_EQ(Server.Requests().back().Target, "/api/v3/subscriptions/");
  // Starts from the request and not from the reply: the reply's differing customer, value and
  // cycle must not reach the caller's record.
  TSubscription expected = CardToCreate();
  expected.CreditCardToken = "kept";
  expected.Id = "sub_VXJBYgP2u0eO";
  expected.DateCreated = EncodeDate(2026, 3, 5);
  expected.CreditCard.CreditCardToken = "card-object-token";
  ExpectSubscription(card, expected);

  TSubscription boleto = BoletoToCreate();
  // Set beforehand so that the null in the reply is seen to overwrite it.
  boleto.PaymentLink = "kept";
  Reply(reply);
  Asaas.CreateSubscription(boleto);
  // The reply's card object has a token here too, but the expected record has none: a boleto does
  // not take it.
  TSubscription boletoExpected = BoletoToCreate();
  boletoExpected.Id = "sub_VXJBYgP2u0eO";
  boletoExpected.DateCreated = EncodeDate(2026, 3, 5);
  ExpectSubscription(boleto, boletoExpected);  // paymentLink null reads as ""
}

TEST_F(SubscriptionsTest, FailingSaveKeepsWhatWasWritten) {
  TSubscription s = CardToCreate();
  s.Id = "sub_old";
  const TSubscription before = s;
  // Two errors come back, and the message carries only the first.
  Reply(R"({"errors":[{"code":"invalid_nextDueDate","description":"Data inválida"},)"
        R"({"code":"x","description":"y"}]})",
        400);
  EXPECT_EQ(ErrorOf([&] { Asaas.CreateSubscription(s); }),
            "Error API Asaas | code: invalid_nextDueDate | description: Data inválida");
  // An error status leaves the record, its old id included, as it was.
  ExpectSubscription(s, before);
  Reply(R"({"errors":[{"code":"invalid_value","description":"Valor inválido"}]})", 400);
  EXPECT_EQ(ErrorOf([&] { Asaas.UpdateSubscription(s); }),
            "Error API Asaas | code: invalid_value | description: Valor inválido");
  ExpectSubscription(s, before);

  // Id and date are fine, but paymentLink is an object where text belongs, so reading fails after
  // the first two fields.
  Reply(R"({"id":"sub_new","dateCreated":"2026-03-05","paymentLink":{"url":"x"}})");
  EXPECT_FALSE(ErrorOf([&] { Asaas.CreateSubscription(s); }).empty());
  // Fields are written one by one with no rollback. A caller that catches the failure therefore
  // holds "sub_new" and the new date in place of the old values.
  TSubscription partly = before;
  partly.Id = "sub_new";
  partly.DateCreated = EncodeDate(2026, 3, 5);
  ExpectSubscription(s, partly);
}

TEST_F(SubscriptionsTest, SubscriptionOperationsCheckTheKeyFirstAndEncodeIdentifiers) {
  Asaas.SetApiKey("");
  TSubscription s = CardToCreate();
  const std::string noKey = "Error API Asaas | ApiKey não informada!";
  EXPECT_EQ(ErrorOf([&] { Asaas.CreateSubscription(s); }), noKey);
  // The record has no Id here, yet the complaint has to be about the key, so the key check comes
  // before the id check.
  EXPECT_EQ(ErrorOf([&] { Asaas.UpdateSubscription(s); }), noKey);
  EXPECT_EQ(ErrorOf([&] { Asaas.GetSubscription("sub_1"); }), noKey);
  EXPECT_EQ(ErrorOf([&] { Asaas.GetListSubscriptions("limit=1"); }), noKey);
  EXPECT_EQ(ErrorOf([&] { Asaas.GetListSubscriptionsPayment("sub_1"); }), noKey);
  // Stronger than an empty request log: not even a connection may be opened.
  EXPECT_EQ(Server.ConnectionCount(), 0);

  Asaas.SetApiKey(kTestKey);
  // The slash must be escaped, or the id would address the payments path of subscription sub_1.
  s.Id = "sub_1/payments";
  for (int i = 0; i < 4; ++i) Reply("");
  Asaas.UpdateSubscription(s);
  // Unescaped, the two dots would mean the parent path and not an identifier.
  Asaas.GetSubscription("..");
  // Space, question mark and equals sign are all escaped, so the id cannot start a query.
  Asaas.GetListSubscriptionsPayment("sub 1?status=x");
  // A filter is treated differently from an id: "=" and "&" stay as separators, while the space
  // becomes "%20" and the accented letter its two UTF-8 bytes, "%C3%B3".
  Asaas.GetListSubscriptions("description=Plano Pró&limit=100&offset=0");
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].Target, "/v3/subscriptions/sub_1%2Fpayments");
  EXPECT_EQ(requests[1].Target, "/v3/subscriptions/%2E%2E");
  EXPECT_EQ(requests[2].Target, "/v3/subscriptions/sub%201%3Fstatus%3Dx/payments");
  EXPECT_EQ(requests[3].Target,
            "/v3/subscriptions/?description=Plano%20Pr%C3%B3&limit=100&offset=0");
}

}  // namespace
}  // namespace QD
