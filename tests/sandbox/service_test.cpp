// The sandbox's API behaviour, driven without sockets.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "Generators.h"
#include "SandboxFixture.h"
#include "TaxId.h"
#include "TestHelpers.h"

namespace QD::Sandbox::Testing {
namespace {

// ---- access and refusals ----------------------------------------------------

struct AuthCase {
  const char* Name;
  // No value means a request without a key, while an empty string is a key that is present but
  // blank; the two get different codes.
  std::optional<std::string> Key;
  int Status;
  // Empty for the accepted key, because a successful reply carries no error code.
  const char* Code;
};

// The fixture supplies the service and the request helpers; the second base only adds GetParam(),
// so the fixture can still serve plain TEST_F tests.
class AuthTest : public SandboxFixture, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(AuthTest, AnswersEachKeyProblemWithItsOwnCode) {
  const TReply r = Raw("GET", "/v3/customers", "", {}, GetParam().Key);
  EXPECT_EQ(r.Status, GetParam().Status);
  EXPECT_EQ(r.Code(), GetParam().Code);
  // A reply must not repeat the key it was sent. The empty key is left out because find("")
  // matches at position 0 and would fail the check for no reason.
  if (GetParam().Key && !GetParam().Key->empty()) {
    EXPECT_EQ(r.Text.find(*GetParam().Key), std::string::npos);
  }
}

// The last argument names the tests after the rows. GoogleTest takes only letters, digits and
// underscores there and needs the names to be unique, so a new row's Name must follow that.
INSTANTIATE_TEST_SUITE_P(
    Keys, AuthTest,
    ::testing::Values(AuthCase{"Missing", std::nullopt, 401, "access_token_not_found"},
                      AuthCase{"Empty", std::string(""), 401, "invalid_access_token_format"},
                      AuthCase{"NotAKey", std::string("Bearer abc"), 401,
                               "invalid_access_token_format"},
                      AuthCase{"Production", std::string("$aact_prod_000Something0000000000"), 401,
                               "invalid_environment"},
                      AuthCase{"Unknown", std::string("$aact_hmlg_000SomeOtherKey000000000"), 401,
                               "invalid_access_token"},
                      AuthCase{"Right", std::string(kKey), 200, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SandboxFixture, AuthErrorsCarryTheDocumentedDescriptions) {
  // The texts are compared byte for byte, accents included, so this source has to stay in UTF-8.
  EXPECT_EQ(Raw("GET", "/v3/customers", "", {}, std::nullopt).Json["errors"][0]["description"],
            "O cabeçalho de autenticação 'access_token' é obrigatório e não foi encontrado na "
            "requisição");
  EXPECT_EQ(Raw("GET", "/v3/customers", "", {}, "$aact_prod_000Something0000000000")
                .Json["errors"][0]["description"],
            "A chave de API informada não pertence a este ambiente");
}

TEST_F(SandboxFixture, ServesBothRootsAndRefusesOtherPaths) {
  EXPECT_EQ(Raw("GET", "/v3/customers").Status, 200);
  // The second root is also asked with a trailing slash, which must not turn a known path into an
  // unknown one.
  EXPECT_EQ(Raw("GET", "/api/v3/customers/").Status, 200);
  // The paths miss in different ways: another version, an unknown resource, a bare root, one
  // segment too many, an empty segment, no root at all, and bytes that are not valid UTF-8. The
  // last two must still get an ordinary JSON refusal.
  for (const char* path : {"/v2/customers", "/api/v3/invoices", "/v3", "/api/v3/customers/x/y",
                           "/v3//customers", "/customers", "/v3/caf\xE9", "/api/v3/\xFF\xFE/x"}) {
    const TReply r = Raw("GET", path);
    EXPECT_EQ(r.Status, 404) << path;
    EXPECT_EQ(r.Code(), "not_found") << path;
  }
  // A known path with a verb it does not support is 405, which tells the caller that the path
  // itself was right.
  const TReply wrongVerb = Raw("DELETE", "/v3/customers");
  EXPECT_EQ(wrongVerb.Status, 405);
  EXPECT_EQ(wrongVerb.Code(), "method_not_allowed");
}

TEST_F(SandboxFixture, RefusalsChangeNothing) {
  // One stored customer gives the end of the test something to compare: the refusals may neither
  // add to it nor alter the list.
  const std::string id = NewCustomer();
  struct Case {
    const char* Method;
    const char* Path;
    const char* Body;
    int Status;
    const char* Code;
  };
  // The rows cover JSON cut short, valid JSON that is not an object, a GET that carries a body,
  // text that is no JSON, and ids that do not exist.
  const Case cases[] = {
      {"POST", "/v3/customers", "{\"name\": \"Ana\", ", 400, "invalid_object"},
      {"POST", "/v3/customers", "[1, 2]", 400, "invalid_object"},
      {"GET", "/v3/customers", "{}", 403, "forbidden"},
      {"POST", "/v3/payments", "not json", 400, "invalid_object"},
      {"GET", "/v3/customers/cus_000000000000", "", 404, "not_found"},
      {"DELETE", "/v3/payments/pay_unknown", "", 404, "not_found"},
  };
  for (const auto& c : cases) {
    const TReply r = Raw(c.Method, c.Path, c.Body);
    EXPECT_EQ(r.Status, c.Status) << c.Method << ' ' << c.Path;
    EXPECT_EQ(r.Code(), c.Code) << c.Method << ' ' << c.Path;
  }
  const TReply list = Call("GET", "customers");
  EXPECT_EQ(list.Json["totalCount"], 1);
  EXPECT_EQ(list.Json["data"][0]["id"], id);
  EXPECT_EQ(Call("GET", "payments").Json["totalCount"], 0);
}

// ---- customers --------------------------------------------------------------

TEST_F(SandboxFixture, CreatedCustomerHasTheServiceShape) {
  const TReply r = Call("POST", "customers",
                        {{"name", "Padaria Pão Quente"},
                         {"cpfCnpj", "11.222.333/0001-81"},
                         {"email", ""},
                         {"postalCode", "89201-000"},
                         {"notificationDisabled", false}});
  ASSERT_EQ(r.Status, 200) << r.Text;
  const TJson& c = r.Json;
  EXPECT_EQ(c["object"], "customer");
  EXPECT_TRUE(c["id"].get<std::string>().rfind("cus_", 0) == 0);
  // The prefix "cus_" takes four characters, which leaves twelve for the rest of the id.
  EXPECT_EQ(c["id"].get<std::string>().size(), 16u);
  EXPECT_EQ(c["dateCreated"], "2026-03-05");
  EXPECT_EQ(c["cpfCnpj"], "11222333000181");
  // The person type follows from the document number: this one has fourteen digits once its
  // punctuation is stripped, and the eleven-digit number at the end of the test gives FISICA.
  EXPECT_EQ(c["personType"], "JURIDICA");
  EXPECT_EQ(c["postalCode"], "89201000");
  EXPECT_TRUE(c["email"].is_null());  // an empty text is an unset value
  EXPECT_TRUE(c["city"].is_null());
  EXPECT_EQ(c["deleted"], false);
  // The order of the keys is part of the shape. This works because TJson keeps the order of the
  // reply; sorted keys would put "city" before "object".
  std::vector<std::string> keys;
  for (const auto& item : c.items()) keys.push_back(item.key());
  EXPECT_EQ(keys.front(), "object");
  EXPECT_EQ(keys.back(), "country");
  // Reading the customer back must give the same JSON that creation returned, so neither reply can
  // gain a field alone.
  EXPECT_EQ(Call("GET", "customers/" + c["id"].get<std::string>()).Json, c);

  EXPECT_EQ(Call("POST", "customers", {{"name", "Ana"}, {"cpfCnpj", "529.982.247-25"}})
                .Json["personType"],
            "FISICA");
}

TEST_F(SandboxFixture, CustomerValidationNamesEveryProblem) {
  const TReply empty = Call("POST", "customers", TJson::object());
  EXPECT_EQ(empty.Status, 400);
  // Both missing fields are reported in one reply, name first. The count is asserted before the
  // entries are indexed.
  ASSERT_EQ(empty.Json["errors"].size(), 2u);
  EXPECT_EQ(empty.Json["errors"][0]["code"], "invalid_name");
  EXPECT_EQ(empty.Json["errors"][1]["code"], "invalid_cpfCnpj");

  struct Case {
    TJson Body;
    const char* Code;
  };
  // Each body has a single fault. The first number differs from a valid one only in its last check
  // digit, 4 instead of 5; the 12 and the "yes" are values of the wrong JSON type, which must be
  // refused and not converted.
  const Case cases[] = {
      {{{"name", "Ana"}, {"cpfCnpj", "529.982.247-24"}}, "invalid_cpfCnpj"},
      {{{"name", "Ana"}, {"cpfCnpj", "52998224725"}, {"email", "ana@"}}, "invalid_email"},
      {{{"name", "Ana"}, {"cpfCnpj", "52998224725"}, {"postalCode", "8920"}}, "invalid_postalCode"},
      {{{"name", 12}, {"cpfCnpj", "52998224725"}}, "invalid_name"},
      {{{"name", "Ana"}, {"cpfCnpj", "52998224725"}, {"notificationDisabled", "yes"}},
       "invalid_notificationDisabled"},
  };
  for (const auto& c : cases) {
    const TReply r = Call("POST", "customers", c.Body);
    EXPECT_EQ(r.Status, 400) << c.Body.dump();
    EXPECT_EQ(r.Code(), c.Code) << c.Body.dump();
  }
  // None of the refused bodies may have left a customer behind.
  EXPECT_EQ(Call("GET", "customers").Json["totalCount"], 0);
}

TEST_F(SandboxFixture, UpdateByEitherVerbChangesOnlyTheKeysSent) {
  const std::string id = NewCustomer();
  ASSERT_EQ(
      Call("POST", "customers/" + id, {{"email", "maria@exemplo.com.br"}, {"observations", "VIP"}})
          .Status,
      200);
  // An empty text clears a field, so observations turns null, while the name and the email, which
  // are not sent, keep their values.
  const TReply put =
      Call("PUT", "customers/" + id, {{"observations", ""}, {"phone", "4733334444"}});
  ASSERT_EQ(put.Status, 200) << put.Text;
  EXPECT_EQ(put.Json["name"], "Maria Souza");
  EXPECT_EQ(put.Json["email"], "maria@exemplo.com.br");
  EXPECT_TRUE(put.Json["observations"].is_null());
  EXPECT_EQ(put.Json["phone"], "4733334444");

  // Clearing does not extend to a required field: an empty name is refused and the stored one
  // stays.
  const TReply blanked = Call("PUT", "customers/" + id, {{"name", ""}});
  EXPECT_EQ(blanked.Code(), "invalid_name");
  EXPECT_EQ(Call("GET", "customers/" + id).Json["name"], "Maria Souza");
}

TEST_F(SandboxFixture, CustomerListFiltersAndPages) {
  for (int i = 0; i < 12; ++i) {
    // Each customer gets a different nine-digit base, from 100000000 to 100000011, so the document
    // filter below can match Ana alone.
    NewCustomer("Cliente " + std::to_string(i), CompleteCpfCnpj(ZeroPadded(100000000 + i, 9)));
  }
  const std::string ana = NewCustomer("Ana Lúcia Prado", "529.982.247-25");
  ASSERT_EQ(
      Call("PUT", "customers/" + ana,
           {{"email", "Ana@Exemplo.com.br"}, {"groupName", "VIP"}, {"externalReference", "X9"}})
          .Status,
      200);

  const TReply first = Call("GET", "customers");
  EXPECT_EQ(first.Json["object"], "list");
  // Twelve numbered customers and Ana make thirteen. Without paging arguments the page holds ten,
  // so more must follow.
  EXPECT_EQ(first.Json["totalCount"], 13);
  EXPECT_EQ(first.Json["limit"], 10);
  EXPECT_EQ(first.Json["offset"], 0);
  EXPECT_EQ(first.Json["hasMore"], true);
  EXPECT_EQ(first.Json["data"].size(), 10u);
  EXPECT_EQ(first.Json["data"][0]["id"], ana);  // newest first

  // Skipping ten of thirteen leaves three, fewer than the limit, and nothing after them.
  const TReply last = Call("GET", "customers", TJson(), {{"offset", "10"}, {"limit", "10"}});
  EXPECT_EQ(last.Json["data"].size(), 3u);
  EXPECT_EQ(last.Json["hasMore"], false);
  // A limit that is too high is lowered to 100, while zero and a negative offset are refused.
  EXPECT_EQ(Call("GET", "customers", TJson(), {{"limit", "500"}}).Json["limit"], 100);
  EXPECT_EQ(Call("GET", "customers", TJson(), {{"limit", "0"}}).Code(), "invalid_limit");
  EXPECT_EQ(Call("GET", "customers", TJson(), {{"offset", "-1"}}).Code(), "invalid_offset");

  // Each filter must find Ana alone. Name, email and group are written in another case than the
  // stored text, the name is only a part of hers, and the document has punctuation although it is
  // stored as bare digits.
  const std::vector<std::pair<std::string, std::string>> matchingAna[] = {
      {{"name", "lúcia"}},
      {{"cpfCnpj", "529.982.247-25"}, {"limit", "1"}},
      {{"email", "ana@exemplo.com.br"}},
      {{"groupName", "vip"}},
      {{"externalReference", "X9"}},
  };
  for (const auto& query : matchingAna) {
    const TReply r = Call("GET", "customers", TJson(), query);
    // Asserted, not expected, because the next line reads the first entry and an empty list has
    // none.
    ASSERT_EQ(r.Json["totalCount"], 1) << query[0].first;
    EXPECT_EQ(r.Json["data"][0]["id"], ana) << query[0].first;
  }
  // Part of a name is enough, so this finds "Cliente 1", "Cliente 10" and "Cliente 11". An empty
  // filter, as in the line below, does not narrow the list.
  EXPECT_EQ(Call("GET", "customers", TJson(), {{"name", "Cliente 1"}}).Json["totalCount"], 3);
  EXPECT_EQ(Call("GET", "customers", TJson(), {{"name", ""}}).Json["totalCount"], 13);
}

TEST_F(SandboxFixture, DeletingACustomerCascadesToWhatAwaitsPayment) {
  const std::string id = NewCustomer();
  const std::string other = NewCustomer("Outro", "11144477735");
  const std::string boleto = Call("POST", "payments", Charge(id, "BOLETO", 50)).Json["id"];
  // A card charge is confirmed as soon as it is created, so this one must outlive its customer.
  const std::string card =
      Call("POST", "payments", CardCharge(id, "4444444444444444", 80)).Json["id"];
  const std::string kept = Call("POST", "payments", Charge(other, "PIX", 20)).Json["id"];
  // Creating the subscription also creates its first charge, so the customer has three charges
  // when the delete arrives: boleto, card and this one.
  const TReply sub = Call("POST", "subscriptions",
                          {{"customer", id},
                           {"billingType", "PIX"},
                           {"value", 30},
                           {"nextDueDate", Date(3)},
                           {"cycle", "MONTHLY"}});
  ASSERT_EQ(sub.Status, 200) << sub.Text;

  const TReply removed = Call("DELETE", "customers/" + id);
  ASSERT_EQ(removed.Status, 200);
  EXPECT_EQ(removed.Json, (TJson{{"deleted", true}, {"id", id}}));

  // Deletion only marks the record: reading it by id still works, while the list and a second
  // delete no longer see it.
  EXPECT_EQ(Call("GET", "customers/" + id).Json["deleted"], true);
  EXPECT_EQ(Call("GET", "customers").Json["totalCount"], 1);
  EXPECT_EQ(Call("GET", "payments/" + boleto).Json["deleted"], true);
  EXPECT_EQ(Call("GET", "payments/" + card).Json["deleted"], false);  // already paid
  EXPECT_EQ(Call("GET", "payments/" + kept).Json["deleted"], false);
  EXPECT_EQ(Call("GET", "subscriptions/" + sub.Json["id"].get<std::string>()).Json["deleted"],
            true);
  // The card charge and the other customer's PIX remain; the boleto and the subscription's own
  // charge have left the list.
  EXPECT_EQ(Call("GET", "payments").Json["totalCount"], 2);
  EXPECT_EQ(Call("GET", "subscriptions").Json["totalCount"], 0);
  EXPECT_EQ(Call("DELETE", "customers/" + id).Status, 404);
  // A deleted customer can still be read but takes no new charges.
  EXPECT_EQ(Call("POST", "payments", Charge(id, "PIX", 10)).Code(), "invalid_customer");
}

// ---- notifications ----------------------------------------------------------

TEST_F(SandboxFixture, NewCustomerHasTheEightDefaultNotifications) {
  const std::string id = NewCustomer();
  const TReply r = Call("GET", "customers/" + id + "/notifications");
  ASSERT_EQ(r.Status, 200);
  EXPECT_EQ(r.Json["totalCount"], 8);
  EXPECT_EQ(r.Json["hasMore"], false);
  // Holds only what differs between the defaults; the flags that are the same for all eight are
  // checked directly in the loop.
  struct Expected {
    const char* Event;
    int Offset;
    bool EmailForProvider;
    bool PhoneCall;
  };
  // Rows are matched by position, so the order of the defaults is checked too. PAYMENT_OVERDUE and
  // PAYMENT_DUEDATE_WARNING appear twice with different offsets, and the event name alone would
  // not tell them apart.
  const Expected expected[] = {
      {"PAYMENT_RECEIVED", 0, true, false},          {"PAYMENT_OVERDUE", 0, true, true},
      {"PAYMENT_DUEDATE_WARNING", 10, false, false}, {"PAYMENT_DUEDATE_WARNING", 0, false, false},
      {"PAYMENT_CREATED", 0, false, false},          {"PAYMENT_UPDATED", 0, false, false},
      {"SEND_LINHA_DIGITAVEL", 0, false, false},     {"PAYMENT_OVERDUE", 7, false, true}};
  ASSERT_EQ(r.Json["data"].size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const TJson& n = r.Json["data"][i];
    EXPECT_EQ(n["object"], "notification");
    EXPECT_EQ(n["customer"], id);
    EXPECT_EQ(n["event"], expected[i].Event) << i;
    EXPECT_EQ(n["scheduleOffset"], expected[i].Offset) << i;
    EXPECT_EQ(n["emailEnabledForProvider"], expected[i].EmailForProvider) << i;
    EXPECT_EQ(n["phoneCallEnabledForCustomer"], expected[i].PhoneCall) << i;
    EXPECT_EQ(n["enabled"], true);
    EXPECT_EQ(n["smsEnabledForProvider"], false);
    EXPECT_EQ(n["emailEnabledForCustomer"], true);
    EXPECT_EQ(n["smsEnabledForCustomer"], true);
    EXPECT_EQ(n["whatsappEnabledForCustomer"], false);
  }
}

TEST_F(SandboxFixture, ScheduleOffsetIsLimitedPerEvent) {
  const std::string id = NewCustomer();
  const TJson list = Call("GET", "customers/" + id + "/notifications").Json["data"];
  // The cases name a notification by its place in the default list, whose order the test above
  // checks; this turns that place into the id the request needs.
  auto idOf = [&](int index) { return list[index]["id"].get<std::string>(); };
  struct Case {
    int Index;  // into the default list
    int Offset;
    bool Accepted;
  };
  // The same offset can be right for one event and wrong for another. Row 2 is a due date warning
  // and takes 5 and 30 but not 7; rows 1 and 7 are overdue notices and take 15 and 1 but not 5;
  // row 0, for a received payment, takes 0 but not 7.
  const Case cases[] = {{2, 5, true},  {2, 30, true}, {2, 7, false}, {1, 15, true}, {7, 1, true},
                        {7, 5, false}, {0, 0, true},  {0, 7, false}, {6, 10, false}};
  for (const auto& c : cases) {
    // Odd places go by PUT and even ones by POST, so both verbs are exercised without doubling the
    // table.
    const TReply r = Call(c.Index % 2 ? "PUT" : "POST", "notifications/" + idOf(c.Index),
                          {{"scheduleOffset", c.Offset}});
    EXPECT_EQ(r.Status, c.Accepted ? 200 : 400) << c.Index << '/' << c.Offset << ' ' << r.Text;
    if (c.Accepted) {
      EXPECT_EQ(r.Json["scheduleOffset"], c.Offset);
    } else {
      EXPECT_EQ(r.Code(), "invalid_scheduleOffset");
    }
  }
}

TEST_F(SandboxFixture, BatchUpdateAppliesAllOrNothing) {
  const std::string id = NewCustomer();
  const std::string other = NewCustomer("Outro", "11144477735");
  const TJson mine = Call("GET", "customers/" + id + "/notifications").Json["data"];
  const TJson theirs = Call("GET", "customers/" + other + "/notifications").Json["data"];

  // The first entry is valid and the second belongs to another customer. Applying entries one by
  // one would switch off the first before meeting the fault, so the check after the refusal reads
  // that first entry.
  const TJson refused = {{"customer", id},
                         {"notifications",
                          {{{"id", mine[0]["id"]}, {"enabled", false}},
                           {{"id", theirs[0]["id"]}, {"enabled", false}}}}};
  const TReply no = Call("PUT", "notifications/batch", refused);
  EXPECT_EQ(no.Status, 400);
  EXPECT_EQ(no.Code(), "invalid_notification");
  EXPECT_EQ(Call("GET", "customers/" + id + "/notifications").Json["data"][0]["enabled"], true);

  const TJson accepted = {
      {"customer", id},
      {"notifications",
       {{{"id", mine[0]["id"]}, {"enabled", false}, {"smsEnabledForCustomer", false}},
        {{"id", mine[2]["id"]}, {"scheduleOffset", 15}}}}};
  // The same batch is sent twice, once by each verb. The second run finds the values already set
  // and must still succeed.
  for (const char* verb : {"POST", "PUT"}) {
    const TReply yes = Call(verb, "notifications/batch", accepted);
    ASSERT_EQ(yes.Status, 200) << yes.Text;
    ASSERT_EQ(yes.Json["notifications"].size(), 2u);
    EXPECT_EQ(yes.Json["notifications"][0]["id"], mine[0]["id"]);
  }
  const TJson after = Call("GET", "customers/" + id + "/notifications").Json["data"];
  EXPECT_EQ(after[0]["enabled"], false);
  EXPECT_EQ(after[0]["smsEnabledForCustomer"], false);
  // This flag was not part of the batch, so it shows that an entry changes only the keys it names.
  EXPECT_EQ(after[0]["emailEnabledForCustomer"], true);
  EXPECT_EQ(after[2]["scheduleOffset"], 15);
  EXPECT_EQ(
      Call("PUT", "notifications/batch", {{"customer", id}, {"notifications", TJson::array()}})
          .Code(),
      "invalid_notifications");
}

// ---- payments ---------------------------------------------------------------

TEST_F(SandboxFixture, ChargesAwaitingPaymentHaveTheServiceShape) {
  const std::string customer = NewCustomer();
  struct Case {
    const char* BillingType;
    bool Boleto;
  };
  // A charge of type UNDEFINED carries the boleto fields as well, so they are null only for PIX.
  for (const Case c : {Case{"BOLETO", true}, Case{"PIX", false}, Case{"UNDEFINED", true}}) {
    const TReply r = Call("POST", "payments", Charge(customer, c.BillingType, 150));
    ASSERT_EQ(r.Status, 200) << r.Text;
    const TJson& p = r.Json;
    const std::string id = p["id"];
    EXPECT_EQ(id.size(), 20u);
    EXPECT_EQ(id.rfind("pay_", 0), 0u);
    EXPECT_EQ(p["status"], "PENDING");
    EXPECT_EQ(p["billingType"], c.BillingType);
    EXPECT_EQ(p["dueDate"], Date(10));
    // Payer addresses use the id without its "pay_" prefix, hence the substr(4).
    EXPECT_EQ(p["invoiceUrl"], "https://sandbox.test/i/" + id.substr(4));
    EXPECT_EQ(p["invoiceNumber"].get<std::string>().size(), 8u);
    EXPECT_TRUE(p["creditCard"].is_null());
    EXPECT_TRUE(p["paymentDate"].is_null());
    EXPECT_EQ(p["bankSlipUrl"].is_null(), !c.Boleto);
    EXPECT_EQ(p["nossoNumero"].is_null(), !c.Boleto);
    // Whole amounts travel without decimals.
    EXPECT_NE(r.Text.find("\"value\":150,"), std::string::npos);
    EXPECT_EQ(Call("GET", "payments/" + id).Json, p);
  }
}

TEST_F(SandboxFixture, ChargeValidationUsesTheServiceCodes) {
  const std::string customer = NewCustomer();
  struct Case {
    const char* Name;
    TJson Body;
    std::vector<std::string> Codes;
  };
  // The helper always takes a value, so the key is removed afterwards to build a body that lacks
  // it.
  TJson noValue = Charge(customer, "BOLETO", 1);
  noValue.erase("value");
  TJson bothWrong = Charge(customer, "BOLETO", 1, -1);
  bothWrong.erase("value");
  TJson noDue = Charge(customer, "PIX", 10);
  noDue.erase("dueDate");
  TJson longText = Charge(customer, "PIX", 10);
  longText["description"] = std::string(501, 'x');
  const Case cases[] = {
      {"unknown customer", Charge("cus_000000000001", "PIX", 10), {"invalid_customer"}},
      {"no billing type", Charge(customer, "", 10), {"invalid_billingType"}},
      {"odd billing type", Charge(customer, "CHEQUE", 10), {"invalid_billingType"}},
      {"no value", noValue, {"invalid_value"}},
      {"zero value", Charge(customer, "PIX", 0), {"invalid_value"}},
      {"no due date", noDue, {"invalid_dueDate"}},
      {"past due date", Charge(customer, "PIX", 10, -1), {"invalid_dueDate"}},
      {"value and date", bothWrong, {"invalid_value", "invalid_dueDate"}},
      {"long description", longText, {"invalid_description"}},
  };
  for (const auto& c : cases) {
    const TReply r = Call("POST", "payments", c.Body);
    EXPECT_EQ(r.Status, 400) << c.Name;
    // The whole list of codes is compared, in order, so an extra or a missing error fails the
    // case. The body with two faults must report the value before the date.
    std::vector<std::string> codes;
    for (const auto& e : r.Json["errors"]) codes.push_back(e["code"]);
    EXPECT_EQ(codes, c.Codes) << c.Name;
  }
  const TReply past = Call("POST", "payments", Charge(customer, "PIX", 10, -1));
  EXPECT_EQ(past.Json["errors"][0]["description"],
            "A data de vencimento não pode ser inferior à hoje");
  const TReply missing = Call("POST", "payments", noValue);
  EXPECT_EQ(missing.Json["errors"][0]["description"], "O campo value deve ser informado");
  EXPECT_EQ(Call("POST", "payments", Charge(customer, "PIX", 10, 0)).Status, 200);  // today
  // Of all the requests in this test, only the charge due today was stored.
  EXPECT_EQ(Call("GET", "payments").Json["totalCount"], 1);
}

TEST_F(SandboxFixture, InstalmentsSplitTheTotalWithTheRemainderOnTheLast) {
  const std::string customer = NewCustomer();
  TJson body = Charge(customer, "BOLETO", 0);
  // A plan is described by its total, so the single value that the helper put in is taken out.
  body.erase("value");
  body["installmentCount"] = 3;
  body["totalValue"] = 100;
  const TReply r = Call("POST", "payments", body);
  ASSERT_EQ(r.Status, 200) << r.Text;
  EXPECT_EQ(r.Json["installmentNumber"], 1);
  // 100 split in three gives 33.33 twice, 66.66 together, and leaves 33.34 for the last charge.
  // The reply shows the first charge of the plan.
  EXPECT_EQ(r.Json["value"], 33.33);
  const std::string installment = r.Json["installment"];

  const TReply all = Call("GET", "payments", TJson(), {{"installment", installment}});
  ASSERT_EQ(all.Json["totalCount"], 3);
  // Keyed by instalment number so that the checks do not depend on the order of the list.
  std::map<int, std::pair<double, std::string>> byNumber;
  for (const auto& p : all.Json["data"]) {
    byNumber[p["installmentNumber"]] = {p["value"].get<double>(), p["dueDate"]};
  }
  EXPECT_EQ(byNumber[1], std::make_pair(33.33, Date(10)));
  // Later due dates count whole months from the first one: with the clock at 2026-03-05 the
  // charges fall due on 15 March, 15 April and 15 May.
  EXPECT_EQ(byNumber[2], std::make_pair(33.33, FormatIsoDate(AddMonths(Today + 10, 1))));
  EXPECT_EQ(byNumber[3], std::make_pair(33.34, FormatIsoDate(AddMonths(Today + 10, 2))));

  // A single "instalment" is a plain charge.
  body["installmentCount"] = 1;
  const TReply single = Call("POST", "payments", body);
  ASSERT_EQ(single.Status, 200);
  EXPECT_EQ(single.Json["value"], 100);
  EXPECT_TRUE(single.Json["installment"].is_null());
}

TEST_F(SandboxFixture, CardChargeIsConfirmedAndItsTokenReusable) {
  const std::string customer = NewCustomer();
  // The number is written with spaces here, which must be accepted like the plain digits used
  // elsewhere.
  TJson body = CardCharge(customer, "4444 4444 4444 4444", 159);
  const TReply r = Call("POST", "payments", body);
  ASSERT_EQ(r.Status, 200) << r.Text;
  EXPECT_EQ(r.Json["status"], "CONFIRMED");
  EXPECT_EQ(r.Json["confirmedDate"], Date(0));
  // Only the last four digits come back; later charges refer to the card by its token.
  EXPECT_EQ(r.Json["creditCard"]["creditCardNumber"], "4444");
  EXPECT_EQ(r.Json["creditCard"]["creditCardBrand"], "VISA");
  EXPECT_TRUE(r.Json["bankSlipUrl"].is_null());
  EXPECT_EQ(r.Json["transactionReceiptUrl"].get<std::string>().rfind(
                "https://sandbox.test/comprovantes/", 0),
            0u);
  const std::string token = r.Json["creditCard"]["creditCardToken"];
  EXPECT_EQ(token.size(), 36u);

  TJson byToken = Charge(customer, "CREDIT_CARD", 20);
  // The token takes the place of the card and holder data, but remoteIp is still sent with the
  // charge.
  byToken["creditCardToken"] = token;
  byToken["remoteIp"] = "203.0.113.7";
  const TReply again = Call("POST", "payments", byToken);
  ASSERT_EQ(again.Status, 200) << again.Text;
  EXPECT_EQ(again.Json["creditCard"]["creditCardToken"], token);

  const std::string stranger = NewCustomer("Outro", "11144477735");
  // A token belongs to the customer it was made for. Another customer sending the same one is
  // refused.
  byToken["customer"] = stranger;
  EXPECT_EQ(Call("POST", "payments", byToken).Code(), "invalid_creditCardToken");
  // A confirmed charge can no longer be deleted, unlike the pending ones in the tests below.
  EXPECT_EQ(Call("DELETE", "payments/" + r.Json["id"].get<std::string>()).Code(), "invalid_action");
}

TEST_F(SandboxFixture, RefusedOrIncompleteCardsStoreNothing) {
  const std::string customer = NewCustomer();
  struct Case {
    const char* Name;
    TJson Body;
    const char* Code;
  };
  TJson noIp = CardCharge(customer, "4444444444444444", 10);
  noIp.erase("remoteIp");
  TJson expired = CardCharge(customer, "4444444444444444", 10);
  // February 2026 is the month before the test's clock, 2026-03-05, so the card has only just
  // expired.
  expired["creditCard"]["expiryYear"] = "2026";
  expired["creditCard"]["expiryMonth"] = "02";
  TJson noHolder = CardCharge(customer, "4444444444444444", 10);
  noHolder["creditCardHolderInfo"].erase("phone");
  TJson shortCcv = CardCharge(customer, "4444444444444444", 10);
  shortCcv["creditCard"]["ccv"] = "12";
  // The total of 130 makes thirteen instalments of 10, the same amount that the other cases
  // charge, which leaves the number of instalments as the fault.
  TJson tooMany = CardCharge(customer, "3530111333300000", 10);
  tooMany.erase("value");
  tooMany["installmentCount"] = 13;
  tooMany["totalValue"] = 130;
  const Case cases[] = {
      {"refused mastercard", CardCharge(customer, "5184019740373151", 10), "invalid_creditCard"},
      {"refused visa", CardCharge(customer, "4916561358240741", 10), "invalid_creditCard"},
      {"no remote ip", noIp, "invalid_remoteIp"},
      {"expired", expired, "invalid_creditCard"},
      {"holder without phone", noHolder, "invalid_creditCardHolderInfo"},
      {"two-digit ccv", shortCcv, "invalid_creditCard"},
      {"13 instalments on JCB", tooMany, "invalid_installmentCount"},
      {"no card", Charge(customer, "CREDIT_CARD", 10), "invalid_creditCard"},
  };
  for (const auto& c : cases) {
    const TReply r = Call("POST", "payments", c.Body);
    EXPECT_EQ(r.Status, 400) << c.Name;
    EXPECT_EQ(r.Code(), c.Code) << c.Name << ' ' << r.Text;
  }
  // A card refused or incomplete must not leave a pending charge behind.
  EXPECT_EQ(Call("GET", "payments").Json["totalCount"], 0);
}

TEST_F(SandboxFixture, ChargeListFiltersWithRangesAndPaging) {
  const std::string ana = NewCustomer();
  const std::string bia = NewCustomer("Bia", "11144477735");
  // The charges are spread over three days: one on day 0, one on day 2 and three on day 4. The
  // date counts in the table rest on this, so moving the clock elsewhere changes them.
  Call("POST", "payments", Charge(ana, "BOLETO", 10, 5));
  Today += 2;
  Call("POST", "payments", Charge(ana, "PIX", 20, 5));
  Today += 2;
  Call("POST", "payments", Charge(bia, "PIX", 30, 5));
  Call("POST", "payments", CardCharge(bia, "4444444444444444", 40));
  TJson tagged = Charge(bia, "BOLETO", 50, 5);
  tagged["externalReference"] = "PEDIDO-9";
  Call("POST", "payments", tagged);

  using Query = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Query Filter;
    int Count;
  };
  const std::string start = FormatIsoDate(Today - 4);
  const std::string middle = FormatIsoDate(Today - 2);
  // From day 2 on there are 1 + 3 = 4 charges, up to day 2 there are 2, and both limits together
  // leave 1, so each limit includes its own day. Four are still PENDING because the oldest falls
  // due on day 5 and the clock stands at day 4.
  const Case cases[] = {
      {{}, 5},
      {{{"billingType", "PIX"}}, 2},
      {{{"customer", ana}}, 2},
      {{{"customer", bia}, {"billingType", "PIX"}}, 1},
      {{{"status", "CONFIRMED"}}, 1},
      {{{"status", "PENDING"}}, 4},
      {{{"externalReference", "PEDIDO-9"}}, 1},
      {{{"dateCreated", start}}, 1},
      {{{"dateCreated[ge]", middle}}, 4},
      {{{"dateCreated[le]", middle}}, 2},
      {{{"dateCreated[ge]", middle}, {"dateCreated[le]", middle}}, 1},
      {{{"paymentDate[ge]", start}}, 0},  // nothing is paid yet
      {{{"billingType", "PIX"}, {"limit", "1"}, {"offset", "1"}}, 2},
  };
  for (const auto& c : cases) {
    const TReply r = Call("GET", "payments", TJson(), c.Filter);
    ASSERT_EQ(r.Status, 200) << r.Text;
    // totalCount is the number of matches, not the size of the page, so the case with limit 1 and
    // offset 1 still reports 2.
    EXPECT_EQ(r.Json["totalCount"], c.Count) << TJson(c.Filter).dump();
  }
  const TReply page = Call("GET", "payments", TJson(), {{"billingType", "PIX"}, {"limit", "1"}});
  EXPECT_EQ(page.Json["data"].size(), 1u);
  EXPECT_EQ(page.Json["hasMore"], true);

  // Dates are accepted in ISO form only. The error names the field without its [ge] suffix.
  EXPECT_EQ(Call("GET", "payments", TJson(), {{"dateCreated[ge]", "05/03/2026"}}).Code(),
            "invalid_dateCreated");
  EXPECT_EQ(Call("GET", "payments", TJson(), {{"billingType", "CHEQUE"}}).Code(),
            "invalid_billingType");
  EXPECT_EQ(Call("GET", "payments", TJson(), {{"status", "PAID"}}).Code(), "invalid_status");
}

TEST_F(SandboxFixture, PendingChargesFallOverdueAfterTheirDueDate) {
  const std::string customer = NewCustomer();
  const std::string id = Call("POST", "payments", Charge(customer, "PIX", 10, 1)).Json["id"];
  // The charge was due after one day, so two days put the clock just past it. No request touches
  // the charge in between; the reads alone must show the new status.
  Today += 2;
  EXPECT_EQ(Call("GET", "payments/" + id).Json["status"], "OVERDUE");
  // The filter has to agree with the status that a single read shows.
  EXPECT_EQ(Call("GET", "payments", TJson(), {{"status", "OVERDUE"}}).Json["totalCount"], 1);
}

TEST_F(SandboxFixture, DeletedChargeReadsDeletedAndLeavesLists) {
  const std::string customer = NewCustomer();
  const std::string id = Call("POST", "payments", Charge(customer, "BOLETO", 10)).Json["id"];
  const TReply removed = Call("DELETE", "payments/" + id);
  // The reply is compared as a whole, so it may hold nothing beyond the flag and the id.
  EXPECT_EQ(removed.Json, (TJson{{"deleted", true}, {"id", id}}));
  EXPECT_EQ(Call("GET", "payments/" + id).Json["deleted"], true);
  EXPECT_EQ(Call("GET", "payments").Json["totalCount"], 0);
  EXPECT_EQ(Call("DELETE", "payments/" + id).Status, 404);
  // The record can still be read, but a deleted charge no longer hands out a code to pay with.
  EXPECT_EQ(Call("GET", "payments/" + id + "/pixQrCode").Status, 404);
}

TEST_F(SandboxFixture, PixCodeIsARealBrCodeWithItsImage) {
  const std::string customer = NewCustomer();
  const std::string id = Call("POST", "payments", Charge(customer, "PIX", 100.9)).Json["id"];
  const TReply r = Call("GET", "payments/" + id + "/pixQrCode");
  ASSERT_EQ(r.Status, 200) << r.Text;
  const std::string payload = r.Json["payload"];
  EXPECT_GE(payload.size(), 170u);
  EXPECT_LE(payload.size(), 190u);
  // Four hex digits and the terminating zero.
  char crc[5];
  std::snprintf(crc, sizeof crc, "%04X", Crc16CcittFalse(payload.substr(0, payload.size() - 4)));
  // The code ends in the field header "6304" and the checksum, which is calculated over everything
  // before those last four digits.
  EXPECT_EQ(payload.substr(payload.size() - 8), std::string("6304") + crc);
  // The code stays valid for twelve months after the due date, to the end of that day: due on
  // 2026-03-15, it expires at 2027-03-15 23:59:59.
  EXPECT_EQ(r.Json["expirationDate"], FormatIsoDate(AddMonths(Today + 10, 12)) + " 23:59:59");
  const std::string image = r.Json["encodedImage"];
  EXPECT_EQ(image.rfind("iVBORw0KGgo", 0), 0u);
  EXPECT_EQ(DecodeQrPng(Base64Decode(image)), payload);
  // The code of a charge stays the same from one request to the next.
  EXPECT_EQ(Call("GET", "payments/" + id + "/pixQrCode").Json["payload"], payload);

  const std::string card =
      Call("POST", "payments", CardCharge(customer, "4444444444444444", 10)).Json["id"];
  // A card charge has no PIX code, and the refusal names the billing type and not the id.
  EXPECT_EQ(Call("GET", "payments/" + card + "/pixQrCode").Code(), "invalid_billingType");
}

TEST_F(SandboxFixture, BoletoNumbersCarryValueDueDateAndCheckDigits) {
  const std::string customer = NewCustomer();
  const std::string id = Call("POST", "payments", Charge(customer, "BOLETO", 1234.5)).Json["id"];
  const TReply r = Call("GET", "payments/" + id + "/identificationField");
  ASSERT_EQ(r.Status, 200) << r.Text;
  const std::string bar = r.Json["barCode"];
  const std::string line = r.Json["identificationField"];
  ASSERT_EQ(bar.size(), 44u);
  ASSERT_EQ(line.size(), 47u);
  // Position 4 holds the check digit, the next four digits the due date factor and the ten after
  // them the value in cents: 1234.5 becomes 123450, padded to "0000123450".
  EXPECT_EQ(bar.substr(5, 4), ZeroPadded(BoletoDueFactor(Today + 10), 4));
  EXPECT_EQ(bar.substr(9, 10), "0000123450");
  EXPECT_NE(bar.find(ZeroPadded(std::stoull(r.Json["nossoNumero"].get<std::string>()), 10)),
            std::string::npos);

  // Check digits recomputed here from the FEBRABAN rules.
  int sum = 0, weight = 2;
  // The check digit does not take part in its own calculation, so it is cut out and 43 digits
  // remain.
  const std::string body = bar.substr(0, 4) + bar.substr(5);
  for (auto it = body.rbegin(); it != body.rend(); ++it) {
    sum += (*it - '0') * weight;
    // Weights run from 2 to 9 starting at the right end and then begin again at 2.
    weight = weight == 9 ? 2 : weight + 1;
  }
  // The remainder lies between 0 and 10, so this gives 1 to 11. A remainder of 4 gives 7;
  // remainders 1 and 0 give 10 and 11, which are not single digits and become 1.
  int dv = 11 - sum % 11;
  if (dv == 0 || dv == 10 || dv == 11) dv = 1;
  EXPECT_EQ(bar[4] - '0', dv);
  // Works from the right with factors 2, 1, 2 and so on, and adds the digits of each product: 7 *
  // 2 = 14 counts as 1 + 4 = 5. The outer % 10 turns a result of 10 into 0.
  auto mod10 = [](const std::string& digits) {
    int total = 0, factor = 2;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
      const int p = (*it - '0') * factor;
      total += p / 10 + p % 10;
      factor = 3 - factor;
    }
    return (10 - total % 10) % 10;
  };
  // The 47 digits are three groups that end in their own check digit (9 + 1, 10 + 1 and 10 + 1),
  // then the bar code's check digit at 32 and fourteen digits more. That places the group check
  // digits at 9, 20 and 31.
  EXPECT_EQ(line[9] - '0', mod10(line.substr(0, 9)));
  EXPECT_EQ(line[20] - '0', mod10(line.substr(10, 10)));
  EXPECT_EQ(line[31] - '0', mod10(line.substr(21, 10)));
  EXPECT_EQ(line[32], bar[4]);
  // The tail repeats the due date factor and the value from the bar code, 4 + 10 digits.
  EXPECT_EQ(line.substr(33), bar.substr(5, 14));

  const std::string pix = Call("POST", "payments", Charge(customer, "PIX", 10)).Json["id"];
  EXPECT_EQ(Call("GET", "payments/" + pix + "/identificationField").Code(), "invalid_billingType");
}

// ---- subscriptions ----------------------------------------------------------

TEST_F(SandboxFixture, SubscriptionGeneratesItsFirstChargeAtOnce) {
  const std::string customer = NewCustomer();
  const TReply r = Call("POST", "subscriptions",
                        {{"customer", customer},
                         {"billingType", "BOLETO"},
                         {"nextDueDate", Date(10)},
                         {"externalReference", "PLANO"},
                         {"value", 19.9},
                         {"cycle", "MONTHLY"},
                         {"description", "Plano Pró"},
                         {"maxPayments", 12}});
  ASSERT_EQ(r.Status, 200) << r.Text;
  const std::string id = r.Json["id"];
  EXPECT_EQ(id.rfind("sub_", 0), 0u);
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(r.Json["status"], "ACTIVE");
  // Creating the first charge does not move the date on: the subscription still shows the day on
  // which that charge falls due.
  EXPECT_EQ(r.Json["nextDueDate"], Date(10));
  EXPECT_EQ(r.Json["maxPayments"], 12);
  EXPECT_TRUE(r.Json["endDate"].is_null());

  const TReply charges = Call("GET", "subscriptions/" + id + "/payments");
  ASSERT_EQ(charges.Json["totalCount"], 1);
  const TJson& first = charges.Json["data"][0];
  EXPECT_EQ(first["subscription"], id);
  EXPECT_EQ(first["dueDate"], Date(10));
  EXPECT_EQ(first["value"], 19.9);
  EXPECT_EQ(first["billingType"], "BOLETO");
  EXPECT_EQ(first["status"], "PENDING");
  // The general charge list must find the same charge by its subscription id.
  EXPECT_EQ(Call("GET", "payments", TJson(), {{"subscription", id}}).Json["totalCount"], 1);

  struct Case {
    const char* Key;
    TJson Value;
    const char* Code;
  };
  // Each row replaces one key of the valid body built in the loop, so the expected code belongs to
  // that key.
  const Case refusals[] = {{"cycle", "DAILY", "invalid_cycle"},
                           {"nextDueDate", Date(-1), "invalid_nextDueDate"},
                           {"billingType", "CHEQUE", "invalid_billingType"},
                           {"value", 0, "invalid_value"},
                           {"customer", "cus_000000000001", "invalid_customer"}};
  for (const auto& c : refusals) {
    TJson body = {{"customer", customer},
                  {"billingType", "PIX"},
                  {"nextDueDate", Date(1)},
                  {"value", 10},
                  {"cycle", "WEEKLY"}};
    body[c.Key] = c.Value;
    EXPECT_EQ(Call("POST", "subscriptions", body).Code(), c.Code) << c.Key;
  }
  // Only the subscription from the start of the test exists; the refused ones left nothing.
  EXPECT_EQ(Call("GET", "subscriptions").Json["totalCount"], 1);
}

TEST_F(SandboxFixture, SubscriptionUpdateReachesPendingChargesOnlyWhenAsked) {
  const std::string customer = NewCustomer();
  const std::string id = Call("POST", "subscriptions",
                              {{"customer", customer},
                               {"billingType", "BOLETO"},
                               {"nextDueDate", Date(0)},
                               {"value", 50},
                               {"cycle", "MONTHLY"}})
                             .Json["id"];
  // Kept as text before the clock moves, because Date(0) means another day afterwards.
  const std::string firstDue = Date(0);
  // The first charge among the subscription's (days passing generate later ones).
  auto firstCharge = [&] {
    const TReply list = Call("GET", "subscriptions/" + id + "/payments");
    for (const auto& c : list.Json["data"])
      if (c["dueDate"] == firstDue) return c;
    // Reports the failure without leaving the lambda, which must still return a value; the null it
    // returns makes the checks that follow fail as well.
    ADD_FAILURE() << "no charge due on " << firstDue;
    return TJson();
  };
  Today += 3;  // the stored nextDueDate has passed; sending it back is no change
  TJson update = {{"billingType", "PIX"},
                  {"nextDueDate", FormatIsoDate(Today - 3)},
                  {"externalReference", ""},
                  {"value", 65.5},
                  {"cycle", "MONTHLY"},
                  {"description", "Novo valor"},
                  {"updatePendingPayments", false}};
  const TReply kept = Call("POST", "subscriptions/" + id, update);
  ASSERT_EQ(kept.Status, 200) << kept.Text;
  EXPECT_EQ(kept.Json["value"], 65.5);
  TJson charge = firstCharge();
  // The subscription has its new value, yet the charge already issued keeps 50 and its boleto
  // because updatePendingPayments was false.
  EXPECT_EQ(charge["value"], 50);
  EXPECT_EQ(charge["billingType"], "BOLETO");

  update["updatePendingPayments"] = true;
  update["value"] = 70;
  ASSERT_EQ(Call("PUT", "subscriptions/" + id, update).Status, 200);
  charge = firstCharge();
  // The charge is three days late by now and is changed all the same, so an unpaid charge past its
  // due date still counts as pending for this update.
  EXPECT_EQ(charge["status"], "OVERDUE");
  EXPECT_EQ(charge["value"], 70);
  EXPECT_EQ(charge["billingType"], "PIX");
  // Turning the charge from boleto into PIX also has to remove its slip address.
  EXPECT_TRUE(charge["bankSlipUrl"].is_null());

  // The stored date was accepted above although it had passed. A different past date is a real
  // change and is refused.
  update["nextDueDate"] = FormatIsoDate(Today - 1);  // a new date in the past
  EXPECT_EQ(Call("PUT", "subscriptions/" + id, update).Code(), "invalid_nextDueDate");
}

TEST_F(SandboxFixture, SubscriptionListAndDelete) {
  const std::string ana = NewCustomer();
  const std::string bia = NewCustomer("Bia", "11144477735");
  // The billing type is built into the reference, so "R-BOLETO" marks exactly one of the three
  // subscriptions made below.
  auto make = [&](const std::string& customer, const char* billingType) {
    return Call("POST", "subscriptions",
                {{"customer", customer},
                 {"billingType", billingType},
                 {"nextDueDate", Date(5)},
                 {"value", 10},
                 {"cycle", "WEEKLY"},
                 {"externalReference", std::string("R-") + billingType}})
        .Json["id"]
        .get<std::string>();
  };
  const std::string first = make(ana, "PIX");
  make(ana, "BOLETO");
  make(bia, "PIX");
  using Query = std::vector<std::pair<std::string, std::string>>;
  const std::pair<Query, int> cases[] = {{{}, 3},
                                         {{{"customer", ana}}, 2},
                                         {{{"billingType", "PIX"}}, 2},
                                         {{{"status", "ACTIVE"}}, 3},
                                         {{{"status", "EXPIRED"}}, 0},
                                         {{{"externalReference", "R-BOLETO"}}, 1}};
  for (const auto& [query, count] : cases) {
    EXPECT_EQ(Call("GET", "subscriptions", TJson(), query).Json["totalCount"], count);
  }

  const TReply removed = Call("DELETE", "subscriptions/" + first);
  EXPECT_EQ(removed.Json, (TJson{{"deleted", true}, {"id", first}}));
  EXPECT_EQ(Call("GET", "subscriptions").Json["totalCount"], 2);
  EXPECT_EQ(Call("GET", "subscriptions", TJson(), {{"includeDeleted", "true"}}).Json["totalCount"],
            3);
  EXPECT_EQ(Call("GET", "subscriptions/" + first).Json["deleted"], true);
  // Deleting the subscription took its pending charge along. Three subscriptions had made one
  // charge each, so two remain in the account's list below.
  EXPECT_EQ(Call("GET", "subscriptions/" + first + "/payments").Json["totalCount"], 0);
  EXPECT_EQ(Call("GET", "payments").Json["totalCount"], 2);
  // A deleted subscription can still be read, but an update treats it as unknown.
  EXPECT_EQ(Call("POST", "subscriptions/" + first, {{"value", 5}}).Status, 404);
  EXPECT_EQ(Call("GET", "subscriptions/sub_unknown/payments").Status, 404);
}

TEST_F(SandboxFixture, CardSubscriptionIsChargedAtOnce) {
  const std::string customer = NewCustomer();
  // The charge helper is borrowed for its card and holder data; the keys that belong only to a
  // single charge are then replaced by those of a subscription.
  TJson body = CardCharge(customer, "5555555555554444", 0);
  body.erase("value");
  body.erase("dueDate");
  body.erase("remoteIp");  // subscriptions are created without it
  body["value"] = 29.9;
  body["nextDueDate"] = Date(20);
  body["cycle"] = "MONTHLY";
  const TReply r = Call("POST", "subscriptions", body);
  ASSERT_EQ(r.Status, 200) << r.Text;
  EXPECT_EQ(r.Json["creditCard"]["creditCardBrand"], "MASTERCARD");
  const TJson charge =
      Call("GET", "subscriptions/" + r.Json["id"].get<std::string>() + "/payments").Json["data"][0];
  // The first payment is due in twenty days, but a card is charged on creation, so the charge is
  // already confirmed. It carries the same token as the subscription.
  EXPECT_EQ(charge["status"], "CONFIRMED");
  EXPECT_EQ(charge["creditCard"]["creditCardToken"], r.Json["creditCard"]["creditCardToken"]);

  body["creditCard"]["number"] = "5184019740373151";
  EXPECT_EQ(Call("POST", "subscriptions", body).Code(), "invalid_creditCard");
  // The refused card must not leave behind a subscription without a charge; only the first one is
  // there.
  EXPECT_EQ(Call("GET", "subscriptions").Json["totalCount"], 1);
}

// ---- the service as a whole -------------------------------------------------

TEST_F(SandboxFixture, ConcurrentRequestsAreSerialised) {
  constexpr int kThreads = 4;
  constexpr int kEach = 15;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run; the rest
    // is shared by reference and outlives them, as they are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // All the threads send the same document number, which is allowed for more than one
        // customer, so nothing but a clash between requests could make one fail.
        Call("POST", "customers",
             TJson{{"name", "C" + std::to_string(t * 100 + i)}, {"cpfCnpj", "52998224725"}});
      }
    });
  }
  // The list may only be read after all threads have finished, or the count could miss customers
  // still being created.
  for (auto& thread : threads) thread.join();
  const TReply list = Call("GET", "customers", TJson(), {{"limit", "100"}});
  // Four threads of fifteen requests make 60, which fits in the page of 100. A lost update would
  // lower this number.
  EXPECT_EQ(list.Json["totalCount"], kThreads * kEach);
  std::set<std::string> ids;
  for (const auto& c : list.Json["data"]) ids.insert(c["id"].get<std::string>());
  // The set drops repeated ids, so a size of 60 means that no two requests were given the same
  // one.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST_F(SandboxFixture, DemoDataGoesThroughTheSameRules) {
  Service.SeedDemoData();
  EXPECT_EQ(Call("GET", "customers").Json["totalCount"], 3);
  const TJson payments = Call("GET", "payments", TJson(), {{"limit", "100"}}).Json;
  std::set<std::string> kinds;
  for (const auto& p : payments["data"]) kinds.insert(p["billingType"].get<std::string>());
  // The demo data must show all four billing types; the set ignores how many charges there are of
  // each.
  EXPECT_EQ(kinds, (std::set<std::string>{"BOLETO", "PIX", "UNDEFINED", "CREDIT_CARD"}));
  EXPECT_EQ(Call("GET", "subscriptions").Json["totalCount"], 1);
}

TEST_F(SandboxFixture, PayerPagesShowTheChargeEscaped) {
  const std::string customer = NewCustomer();
  TJson body = Charge(customer, "BOLETO", 10);
  // The description is free text that ends up inside an HTML page, so it must appear there as text
  // and not as a tag.
  body["description"] = "<script>alert(1)</script>";
  const std::string id = Call("POST", "payments", body).Json["id"];
  const auto invoice = Service.PayerPage("/i/" + id.substr(4));
  ASSERT_TRUE(invoice.has_value());
  EXPECT_EQ(invoice->find("<script>"), std::string::npos);
  // The absence of the raw tag would also hold if the description were left out; finding the
  // escaped form shows that it is printed.
  EXPECT_NE(invoice->find("&lt;script&gt;"), std::string::npos);
  const auto preview = Service.PayerPage("/b/preview/" + id.substr(4));
  ASSERT_TRUE(preview.has_value());
  // The slip preview has to show the same digits that the API returns for this charge.
  EXPECT_NE(preview->find(Call("GET", "payments/" + id + "/identificationField")
                              .Json["identificationField"]
                              .get<std::string>()),
            std::string::npos);
  // An unknown charge and a path of the API both yield no page at all, which lets the caller tell
  // them from a page to serve.
  EXPECT_FALSE(Service.PayerPage("/i/unknown").has_value());
  EXPECT_FALSE(Service.PayerPage("/v3/customers").has_value());
}

}  // namespace
}  // namespace QD::Sandbox::Testing
