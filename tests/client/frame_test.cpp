/*
 * Checks the rules shared by the client's operations: how the key travels, which root is used, how
 * replies and failures become exceptions, and how outside text is encoded. One table of callable
 * operations feeds several tests, so the same rule is tried on creates, updates, reads and
 * deletes. Tests that loop over calls reuse a single Asaas object, which is how state left behind
 * by an earlier call would become visible. They usually queue a reply per call, run the calls, and
 * afterwards compare the server's recorded requests by position.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "QDCloud.h"
#include "WireFixture.h"

namespace QD {
namespace {

// The name labels failures through SCOPED_TRACE. The position in kOperations matters too:
// EnvelopeMessageFormFollowsTheOperationKind picks entries 0 to 8 by index, so a new operation
// belongs at the end, or those indices must be changed with it.
struct NamedCall {
  const char* name;
  std::function<void(TQDAsaas&)> call;
};

// Every operation of the customer, notification and delete groups.
const NamedCall kOperations[] = {
    {"CreateCustomer",
     [](TQDAsaas& a) {
       // Built inside the lambda, so each run starts from a blank object even though several tests
       // run the same entry.
       TCustomer c;
       a.CreateCustomer(c);
     }},
    {"UpdateCustomer",
     [](TQDAsaas& a) {
       TCustomer c;
       c.Id = "cus_1";
       a.UpdateCustomer(c);
     }},
    {"DeleteCustomer", [](TQDAsaas& a) { a.DeleteCustomer("cus_1"); }},
    {"GetListCustomers", [](TQDAsaas& a) { a.GetListCustomers("limit=10"); }},
    {"GetCustomer", [](TQDAsaas& a) { a.GetCustomer("cus_1"); }},
    {"GetCustomerCpf", [](TQDAsaas& a) { a.GetCustomerCpf("24971563792"); }},
    {"GetListNotificationCustomer", [](TQDAsaas& a) { a.GetListNotificationCustomer("cus_1"); }},
    {"UpdateNotification",
     [](TQDAsaas& a) {
       TNotificationCustomer n;
       n.Id = "not_1";
       a.UpdateNotification(n);
     }},
    {"UpdateNotification batch",
     [](TQDAsaas& a) {
       TNotificationCustomer n;
       n.Id = "not_1";
       // The braces deduce a vector holding one notification, which selects the batch overload
       // rather than the single one.
       a.UpdateNotification(std::vector{n});
     }},
    {"DeletePayment", [](TQDAsaas& a) { a.DeletePayment("pay_1"); }},
    {"DeleteSubscription", [](TQDAsaas& a) { a.DeleteSubscription("sub_1"); }},
};

// Needs no server, since it reads properties and sets a root without making a request.
TEST(Component, PropertiesAndDefaultRoots) {
  TQDAsaas asaas;
  EXPECT_EQ(asaas.Version(), "1.0.1.115");
  EXPECT_EQ(asaas.About(), "loja.qdsoftware.example");
  EXPECT_EQ(asaas.ApiKey(), "");
  EXPECT_EQ(asaas.Ambiente(), TAmbiente::Producao);
  EXPECT_EQ(asaas.ApiRoot(TAmbiente::Producao), "https://api.asaas.com/v3/");
  EXPECT_EQ(asaas.ApiRoot(TAmbiente::Sandbox), "https://sandbox.asaas.com/api/v3/");
  // The root is given without its final slash and reads back with one, so that paths such as
  // "customers/cus_1" can be appended directly.
  asaas.SetApiRoot(TAmbiente::Sandbox, "https://127.0.0.1:8443/api/v3");
  EXPECT_EQ(asaas.ApiRoot(TAmbiente::Sandbox), "https://127.0.0.1:8443/api/v3/");
  EXPECT_EQ(asaas.Version(), "1.0.1.115");
}

TEST_F(WireTest, EmptyKeyFailsBeforeAnythingIsSent) {
  Asaas.SetApiKey("");
  for (const auto& op : kOperations) {
    // The usage error has the "|" form for reads and deletes as well, unlike the errors reported
    // by the service, whose form depends on the operation.
    SCOPED_TRACE(op.name);
    EXPECT_EQ(ErrorOf([&] { op.call(Asaas); }), "Error API Asaas | ApiKey não informada!");
  }
  // The empty batch would fail too; the key is checked first.
  EXPECT_EQ(ErrorOf([&] { Asaas.UpdateNotification(std::vector<TNotificationCustomer>{}); }),
            "Error API Asaas | ApiKey não informada!");
  EXPECT_TRUE(Server.Requests().empty());
  // Stricter than counting requests: not even a connection may be opened when the key is empty.
  EXPECT_EQ(Server.ConnectionCount(), 0);
}

// Just the empty string counts as a missing key. Blanks are neither trimmed nor refused, so the
// request goes out with its header.
TEST_F(WireTest, KeyOfBlanksIsSent) {
  Asaas.SetApiKey("   ");
  Reply("");
  Asaas.DeleteCustomer("cus_1");
  EXPECT_EQ(OnlyRequest().CountHeader("access_token"), 1u);
}

TEST_F(WireTest, KeyWithLineBreakIsRefusedUnsentAndUnshown) {
  // A line break inside a header value would end that header and begin another, hence the CR and
  // LF variants. The NUL is built with an explicit count because appending a "\0" literal would
  // add nothing.
  for (const std::string& key : {kTestKey + "\r\nX-Evil: 1", kTestKey + "\n", kTestKey + "\r",
                                 kTestKey + std::string(1, '\0')}) {
    Asaas.SetApiKey(key);
    const std::string message = ErrorOf([&] { Asaas.GetCustomer("cus_1"); });
    // This has to be an ASSERT placed before the next check: the next one prints the message when
    // it fails, which would put the key into the test log.
    ASSERT_FALSE(Mentions(message, kTestKey)) << "the message shows the key";
    EXPECT_TRUE(message.starts_with("Error API Asaas | ApiKey")) << message;
  }
  EXPECT_TRUE(Server.Requests().empty());
}

// Whatever the previous operation did, each request carries one access_token
// header with the key, one JSON content type, and nothing left over.
TEST_F(WireTest, EveryRequestCarriesExactlyOneKeyHeader) {
  for (const auto& op : kOperations) {
    Reply("");
    op.call(Asaas);
  }
  const auto requests = Server.Requests();
  // Guards the loop below, which pairs request i with operation i and would otherwise read past
  // one of the two.
  ASSERT_EQ(requests.size(), std::size(kOperations));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(kOperations[i].name);
    EXPECT_EQ(requests[i].CountHeader("access_token"), 1u);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both values, and so the key, on
    // failure.
    EXPECT_TRUE(requests[i].Header("access_token") == kTestKey) << "key header differs";
    // Reads and deletes carry the content type too, although they send no body.
    EXPECT_EQ(requests[i].CountHeader("Content-Type"), 1u);
    EXPECT_EQ(requests[i].Header("Content-Type"), "application/json; charset=UTF-8");
  }
}

// The expected paths tell the environments apart: "/v3/" for production and "/api/v3/" for the
// sandbox.
TEST_F(WireTest, EnvironmentChoosesTheRoot) {
  struct Case {
    TAmbiente ambiente;
    std::function<void(TQDAsaas&)> call;
    const char* method;
    const char* target;
  } cases[] = {
      {TAmbiente::Producao, [](TQDAsaas& a) { a.DeleteCustomer("cus_000005401844"); }, "DELETE",
       "/v3/customers/cus_000005401844"},
      {TAmbiente::Sandbox, [](TQDAsaas& a) { a.DeleteCustomer("cus_000005401844"); }, "DELETE",
       "/api/v3/customers/cus_000005401844"},
      {TAmbiente::Sandbox, [](TQDAsaas& a) { a.DeletePayment("pay_080225913252"); }, "DELETE",
       "/api/v3/payments/pay_080225913252"},
      {TAmbiente::Producao, [](TQDAsaas& a) { a.DeleteSubscription("sub_VXJBYgP2u0eO"); }, "DELETE",
       "/v3/subscriptions/sub_VXJBYgP2u0eO"},
      {TAmbiente::Sandbox, [](TQDAsaas& a) { a.GetCustomer("cus_1"); }, "GET",
       "/api/v3/customers/cus_1"},
  };
  for (const auto& c : cases) {
    Reply("");
    // Switching back and forth on one object shows that the root is chosen at the time of the call
    // and not fixed by the first request.
    Asaas.SetAmbiente(c.ambiente);
    c.call(Asaas);
  }
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(cases[i].target);
    EXPECT_EQ(requests[i].Method, cases[i].method);
    EXPECT_EQ(requests[i].Target, cases[i].target);
    EXPECT_EQ(requests[i].Body, "");
  }
}

// The body is judged before the status: an error envelope fails even with 200, and its first entry
// supplies the message. Without a JSON body an error status is reported as "HTTP 404" or "HTTP
// 502", while text that is not JSON under 200 surfaces as the parser's own error. An empty body
// with 200 is a success.
TEST_F(WireTest, DeleteReplies) {
  struct Case {
    const char* reply;
    int status;
    const char* expectedError;  // nullptr: returns normally; "[json": the parser's message
  } cases[] = {
      {"", 200, nullptr},
      {"", 404, "Error API Asaas ->  HTTP 404"},
      {R"({"deleted": true, "id": "cus_000005401844"})", 200, nullptr},
      {R"({"errors":[{"code":"invalid_action","description":"Cliente já removido"},)"
       R"({"code":"second","description":"ignored"}]})",
       400, "Error API Asaas ->  code: invalid_action, description: Cliente já removido"},
      {R"({"errors":[{"code":"not_found","description":"Not found"}]})", 200,
       "Error API Asaas ->  code: not_found, description: Not found"},
      {"<html><body>502 Bad Gateway</body></html>", 502, "Error API Asaas ->  HTTP 502"},
      {"<html><body>OK</body></html>", 200, "[json.exception.parse_error"},
      {R"({"errors":[]})", 400,
       "Error API Asaas ->  the service refused the request with an empty error list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Reply(c.reply, c.status);
    if (!c.expectedError) {
      EXPECT_NO_THROW(Asaas.DeleteCustomer("cus_000005401844"));
      // Leaves before the code below builds a std::string from expectedError, which must not be a
      // null pointer.
      continue;
    }
    const std::string message = ErrorOf([&] { Asaas.DeleteCustomer("cus_000005401844"); });
    // The parser's message continues with details that belong to the JSON library, so just its
    // beginning is compared.
    if (std::string(c.expectedError).starts_with("[json"))
      EXPECT_TRUE(message.starts_with(c.expectedError)) << message;
    else
      EXPECT_EQ(message, c.expectedError);
  }
}

// All four replies parse without error and arrive with the default status, so the failure has to
// come from the check that the top level is an object. An empty body is a different case and is
// accepted by the same read.
TEST_F(WireTest, ReplyThatIsJsonButNotAnObjectFails) {
  for (const char* reply : {"[]", R"("text")", "42", "null"}) {
    SCOPED_TRACE(reply);
    Reply(reply);
    EXPECT_FALSE(ErrorOf([&] { Asaas.GetCustomer("cus_1"); }).empty());
  }
}

TEST_F(WireTest, EnvelopeMessageFormFollowsTheOperationKind) {
  const char* envelope =
      R"({"errors":[{"code":"invalid_cpfCnpj","description":"O CPF/CNPJ informado é inválido."}]})";
  struct Case {
    const char* name;
    std::function<void(TQDAsaas&)> call;
    // True selects the form "| code: x | description: y" of creates and updates, false the form
    // "->  code: x, description: y" of reads and deletes. The two spaces after the arrow are part
    // of the compared text.
    bool write;
  } cases[] = {
      {"CreateCustomer", kOperations[0].call, true},
      {"UpdateCustomer", kOperations[1].call, true},
      {"UpdateNotification", kOperations[7].call, true},
      {"UpdateNotification batch", kOperations[8].call, true},
      {"GetCustomer", kOperations[4].call, false},
      {"GetListCustomers", kOperations[3].call, false},
      {"GetCustomerCpf", kOperations[5].call, false},
      {"GetListNotificationCustomer", kOperations[6].call, false},
      {"DeleteCustomer", kOperations[2].call, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply(envelope, 400);
    EXPECT_EQ(ErrorOf([&] { c.call(Asaas); }),
              c.write ? "Error API Asaas | code: invalid_cpfCnpj | description: O CPF/CNPJ "
                        "informado é inválido."
                      : "Error API Asaas ->  code: invalid_cpfCnpj, description: O CPF/CNPJ "
                        "informado é inválido.");
  }
}

// The envelope is a top-level "errors" array, however the text is spaced;
// keys match exactly, and a nested or null "errors" is an ordinary field.
TEST_F(WireTest, EnvelopeIsTheTopLevelErrorsArray) {
  // The "id" next to the array shows that an envelope wins even when the reply also looks like a
  // customer.
  Reply(R"({ "errors" : [ {"code": "x", "description": "y"} ], "id": "cus_1"})");
  EXPECT_EQ(ErrorOf([&] { Asaas.GetCustomer("cus_1"); }),
            "Error API Asaas ->  code: x, description: y");
  Reply(R"({"Errors":[{"code":"x","description":"y"}],"id":"cus_2"})");
  EXPECT_EQ(Asaas.GetCustomer("cus_2").Id, "cus_2");
  // The word appears here as a null field, as a nested field and inside an escaped string.
  // Searching the raw text for "errors" would take this ordinary customer for a failure.
  Reply(R"({"id":"cus_3","errors":null,"split":{"errors":null},"note":"{\"errors\":[]}"})");
  EXPECT_EQ(Asaas.GetCustomer("cus_3").Id, "cus_3");
}

// A read takes nulls as empty values; a delete never does, also right after.
TEST_F(WireTest, NullRuleBelongsToTheOperation) {
  // A null code inside an error entry separates the two rules: a read turns it into empty text and
  // still builds the service message, a delete fails on the null itself.
  const char* nullEnvelope = R"({"errors":[{"code":null,"description":"x"}]})";
  Reply(R"({"id":"cus_1","name":null,"city":null,"deleted":null,"dateCreated":null})");
  const TCustomer customer = Asaas.GetCustomer("cus_1");
  EXPECT_EQ(customer.Name, "");
  EXPECT_EQ(customer.City, 0);

  Reply(nullEnvelope, 400);
  const std::string deleteMessage = ErrorOf([&] { Asaas.DeleteCustomer("cus_1"); });
  EXPECT_FALSE(deleteMessage.starts_with("Error API Asaas")) << deleteMessage;
  // The delete reports the conversion error, which names the offending key in quotes.
  EXPECT_TRUE(Mentions(deleteMessage, "\"code\"")) << deleteMessage;

  Reply(nullEnvelope, 400);
  EXPECT_EQ(ErrorOf([&] { Asaas.GetCustomer("cus_1"); }),
            "Error API Asaas ->  code: , description: x");

  // A failed read does not leave the rule on either.
  Reply("<html>");
  // The result is dropped on purpose: what matters is that the read ends by exception, so a rule
  // switched on for it and reset just on normal return would still be active in the delete below.
  ErrorOf([&] { Asaas.GetCustomer("cus_1"); });
  Reply(nullEnvelope, 400);
  EXPECT_FALSE(ErrorOf([&] { Asaas.DeletePayment("pay_1"); }).starts_with("Error API Asaas"));
}

TEST_F(WireTest, TransportFailureKeepsItsMessageAndNeverShowsTheKey) {
  const std::string deadRoot = "https://127.0.0.1:1/v3/";
  std::string transportMessage;
  try {
    // Makes the same request through the bare transport to get a reference message, so the test
    // does not hard-code wording that comes from curl.
    TQDCloud cloud;
    cloud.Get(deadRoot + "customers/cus_1", nullptr, {});
  } catch (const EQDCloudException& e) {
    transportMessage = e.what();
  }
  // Without a message from the transport there is nothing to compare, for instance if something
  // did answer on that port.
  ASSERT_FALSE(transportMessage.empty());

  Asaas.SetApiRoot(TAmbiente::Producao, deadRoot);
  const std::string message = ErrorOf([&] { Asaas.GetCustomer("cus_1"); });
  ASSERT_FALSE(Mentions(message, kTestKey)) << "the message shows the key";
  // curl's connect message names the milliseconds it took, which vary.
  const std::regex elapsed(R"(\d+ ms)");
  // Both texts are normalised the same way, so "after 0 ms" and "after 3 ms" become equal while
  // the rest must match exactly.
  EXPECT_EQ(std::regex_replace(message, elapsed, "N ms"),
            std::regex_replace(transportMessage, elapsed, "N ms"));

  // The component is usable again at once.
  Asaas.SetApiRoot(TAmbiente::Producao, Server.Url("/v3/"));
  Reply(R"({"id":"cus_1"})");
  EXPECT_EQ(Asaas.GetCustomer("cus_1").Id, "cus_1");
}

// Outside text cannot reach another resource or parameter.
TEST_F(WireTest, IdentifiersAndFiltersAreEncoded) {
  struct Case {
    std::function<void(TQDAsaas&)> call;
    // An identifier is one path segment, so "/", "?", "#" and blanks are escaped; a lone ".."
    // becomes %2E%2E because plain dots would be resolved as the parent path. A filter string
    // keeps "&" and "=" as separators and has its values escaped, whereas the CPF is itself a
    // value, so its "&" turns into %26.
    const char* target;
  } cases[] = {
      {[](TQDAsaas& a) { a.GetCustomer("../payments"); }, "/v3/customers/..%2Fpayments"},
      {[](TQDAsaas& a) { a.DeleteCustomer(".."); }, "/v3/customers/%2E%2E"},
      {[](TQDAsaas& a) { a.DeletePayment("pay_1?x=1#f"); }, "/v3/payments/pay_1%3Fx%3D1%23f"},
      {[](TQDAsaas& a) { a.GetListNotificationCustomer("cus 1/x"); },
       "/v3/customers/cus%201%2Fx/notifications"},
      {[](TQDAsaas& a) { a.GetCustomerCpf("1&limit=100"); },
       "/v3/customers/?cpfCnpj=1%26limit%3D100&limit=1"},
      {[](TQDAsaas& a) { a.GetListCustomers("name=Jo\xC3\xA3o Silva&limit=100&offset=0"); },
       "/v3/customers/?name=Jo%C3%A3o%20Silva&limit=100&offset=0"},
      {[](TQDAsaas& a) { a.GetListCustomers("name=a#b&email=100%"); },
       "/v3/customers/?name=a%23b&email=100%25"},
  };
  for (const auto& c : cases) {
    Reply("");
    c.call(Asaas);
  }
  const auto requests = Server.Requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].Target, cases[i].target);
}

}  // namespace
}  // namespace QD
