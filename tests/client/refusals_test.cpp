// Refusals made before anything is sent: a blank id, an API root that would
// carry the key in clear text. Each is a Usage failure and the wire stays
// silent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "WireFixture.h"

namespace QD {
namespace {

// The failure a call raises; records a test failure when it raises nothing.
std::optional<EAsaasException> FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EAsaasException& e) {
    // The exception is copied out, so a caller can still inspect it after the handler ends. An
    // exception of another type is not caught here.
    return e;
  }
  ADD_FAILURE() << "raised nothing";
  return std::nullopt;
}

using Refusals = WireTest;

// Each call that takes an id, the id given by `id`.
struct TIdCall {
  const char* name;
  // The client is a parameter because the table is built at namespace scope, before a fixture with
  // its own client exists.
  std::function<void(TQDAsaas&, const std::string& id)> call;
};

// Two tests walk this table: one with blank ids, one with "x_1" and a shared canned reply. A new
// entry therefore has to be refused for its id alone and otherwise send exactly one request that
// carries the id.
const TIdCall kIdCalls[] = {
    {"UpdateCustomer",
     [](TQDAsaas& a, const std::string& id) {
       TCustomer c;
       c.Id = id;
       c.Name = "Maria";
       a.UpdateCustomer(c);
     }},
    {"DeleteCustomer", [](TQDAsaas& a, const std::string& id) { a.DeleteCustomer(id); }},
    {"GetCustomer", [](TQDAsaas& a, const std::string& id) { a.GetCustomer(id); }},
    {"RestoreCustomer", [](TQDAsaas& a, const std::string& id) { a.RestoreCustomer(id); }},
    {"GetListNotificationCustomer",
     [](TQDAsaas& a, const std::string& id) { a.GetListNotificationCustomer(id); }},
    {"UpdateNotification",
     [](TQDAsaas& a, const std::string& id) {
       TNotificationCustomer n;
       n.Id = id;
       a.UpdateNotification(n);
     }},
    {"UpdateNotification batch",
     [](TQDAsaas& a, const std::string& id) {
       TNotificationCustomer first, second;
       // The first element is complete and the blank id sits in the second, so the batch is
       // refused with nothing sent only if the check reaches past the first element before
       // sending.
       first.Id = "not_1";
       first.Customer = "cus_1";
       second.Id = id;
       a.UpdateNotification(std::vector{first, second});
     }},
    {"DeletePayment", [](TQDAsaas& a, const std::string& id) { a.DeletePayment(id); }},
    {"GetPayment", [](TQDAsaas& a, const std::string& id) { a.GetPayment(id); }},
    {"GetPixPayload", [](TQDAsaas& a, const std::string& id) { a.GetPixPayload(id); }},
    {"GetPixEncodeImage", [](TQDAsaas& a, const std::string& id) { a.GetPixEncodeImage(id); }},
    {"GetBoletoBarCode", [](TQDAsaas& a, const std::string& id) { a.GetBoletoBarCode(id); }},
    {"GetBoletoIdentificationField",
     [](TQDAsaas& a, const std::string& id) { a.GetBoletoIdentificationField(id); }},
    {"UpdatePayment",
     [](TQDAsaas& a, const std::string& id) {
       TPayment p;
       p.Id = id;
       a.UpdatePayment(p);
     }},
    {"ReceiveInCash",
     [](TQDAsaas& a, const std::string& id) { a.ReceiveInCash(id, 46000, 10, false); }},
    {"UndoReceivedInCash", [](TQDAsaas& a, const std::string& id) { a.UndoReceivedInCash(id); }},
    {"RefundPayment", [](TQDAsaas& a, const std::string& id) { a.RefundPayment(id, 0, ""); }},
    {"GetListPaymentRefunds",
     [](TQDAsaas& a, const std::string& id) { a.GetListPaymentRefunds(id); }},
    {"RestorePayment", [](TQDAsaas& a, const std::string& id) { a.RestorePayment(id); }},
    {"CapturePayment", [](TQDAsaas& a, const std::string& id) { a.CapturePayment(id); }},
    {"UpdateSubscription",
     [](TQDAsaas& a, const std::string& id) {
       TSubscription s;
       s.Id = id;
       a.UpdateSubscription(s);
     }},
    {"DeleteSubscription", [](TQDAsaas& a, const std::string& id) { a.DeleteSubscription(id); }},
    {"GetSubscription", [](TQDAsaas& a, const std::string& id) { a.GetSubscription(id); }},
    {"GetListSubscriptionsPayment",
     [](TQDAsaas& a, const std::string& id) { a.GetListSubscriptionsPayment(id); }},
    {"GetPageSubscriptionsPayment",
     [](TQDAsaas& a, const std::string& id) { a.GetPageSubscriptionsPayment(id, "limit=10"); }},
};

TEST_F(Refusals, EveryIdTakingOperationRefusesABlankIdAndSendsNothing) {
  for (const TIdCall& c : kIdCalls) {
    // Spaces and a tab count as blank just like the empty string. With 25 table entries this makes
    // 75 refusals.
    for (const std::string id : {"", "  ", "\t"}) {
      SCOPED_TRACE(std::string(c.name) + " with \"" + id + "\"");
      const auto e = FailureOf([&] { c.call(Asaas, id); });
      ASSERT_TRUE(e);
      EXPECT_EQ(e->Failure(), TAsaasFailure::Usage);
      EXPECT_STREQ(e->what(), "Error API Asaas | Id não informado!");
    }
  }
  // Checked once at the end: the server's log covers the whole test, so a single request from a
  // single call would show.
  EXPECT_TRUE(Server.Requests().empty());
}

// The same calls with an id do reach the service, so the table above is not
// refusing them for another reason.
TEST_F(Refusals, TheSameOperationsWithAnIdAreSent) {
  for (const TIdCall& c : kIdCalls) {
    SCOPED_TRACE(c.name);
    Reply(R"({"id":"x_1","data":[],"payload":"","encodedImage":"","barCode":"",
              "identificationField":""})");
    // The log grows from one entry to the next, so each call is measured against the count just
    // before it.
    const auto before = Server.Requests().size();
    try {
      c.call(Asaas, "x_1");
    } catch (const EAsaasException& e) {
      ADD_FAILURE() << e.what();
    }
    ASSERT_EQ(Server.Requests().size(), before + 1);
    const auto sent = Server.Requests().back();
    // The id may travel in the path or in the body, so the two are searched as one text.
    EXPECT_NE((sent.Target + sent.Body).find("x_1"), std::string::npos);
  }
}

TEST_F(Refusals, OtherRefusalsBeforeSendingAreUsageToo) {
  // A payment date of 0 counts as no date. The lambdas work on the fixture's own client, so what
  // one case changes stays in force for the next.
  const struct {
    const char* name;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"no payment date", [&] { Asaas.ReceiveInCash("pay_1", 0, 10, false); },
       "Error API Asaas | Data de pagamento não informada!"},
      {"empty batch", [&] { Asaas.UpdateNotification(std::vector<TNotificationCustomer>{}); },
       "Argument out of range"},
      {"blank taxpayer number", [&] { Asaas.GetCustomerCpf(" "); },
       "Error API Asaas | CPF/CNPJ não informado!"},
      {"no key",
       [&] {
         // Clearing the key lasts for the rest of the test, so this case has to stay last; a later
         // one could be refused for the key and not for its own reason.
         Asaas.SetApiKey("");
         Asaas.GetCustomer("cus_1");
       },
       "Error API Asaas | ApiKey não informada!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = FailureOf(c.call);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Failure(), TAsaasFailure::Usage);
    EXPECT_STREQ(e->what(), c.message);
  }
  EXPECT_TRUE(Server.Requests().empty());
}

// A loopback port nothing listens on: a request to it fails to connect,
// which shows it was attempted.
int ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_GE(fd, 0);
  // Zero initialisation leaves the port at 0, which asks the system to pick a free one at bind.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
  // Reads back the port the system picked. The socket is never put into the listening state and is
  // closed before the number is used.
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST_F(Refusals, ClearTextRootsAreRefusedExceptOnLoopback) {
  const std::string port = std::to_string(ClosedLoopbackPort());
  // The refused roots include hosts that only begin like a loopback name, a "localhost" that is
  // really user information before the "@", an address just outside the 127 block, a shortened
  // address and a scheme other than http. Accepted are full addresses in the 127 block, localhost
  // in capitals and the IPv6 loopback.
  const struct {
    std::string root;
    bool refused;
  } cases[] = {
      {"http://api.asaas.com/v3/", true},           {"HTTP://sandbox.asaas.com/api/v3/", true},
      {"http://127.0.0.1.example.com/v3/", true},   {"http://localhost.example.com/v3/", true},
      {"http://localhost@evil.example/v3/", true},  {"http://128.0.0.1:" + port + "/v3/", true},
      {"http://127.1:" + port + "/v3/", true},      {"ftp://127.0.0.1/v3/", true},
      {"127.0.0.1:" + port + "/v3/", true},  // no scheme: curl would use http
      {"http://127.0.0.1:" + port + "/v3/", false}, {"http://127.45.6.7:" + port + "/v3/", false},
      {"http://LOCALHOST:" + port + "/v3/", false}, {"http://[::1]:" + port + "/v3/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    Asaas.SetApiRoot(TAmbiente::Sandbox, c.root);
    Asaas.SetAmbiente(TAmbiente::Sandbox);
    const auto e = FailureOf([&] { Asaas.GetCustomer("cus_1"); });
    ASSERT_TRUE(e);
    if (c.refused) {
      EXPECT_EQ(e->Failure(), TAsaasFailure::Usage);
      // The message has to point to https, and must not repeat the key that the refusal keeps off
      // the wire.
      EXPECT_NE(std::string(e->what()).find("https"), std::string::npos);
      EXPECT_EQ(std::string(e->what()).find(kTestKey), std::string::npos);
    } else {
      // A transport failure shows that the root passed the check and a connection was tried; Usage
      // here would mean a loopback root was refused.
      EXPECT_EQ(e->Failure(), TAsaasFailure::Transport) << e->what();
    }
  }
  // An https root anywhere is taken: the scripted server answers.
  Asaas.SetApiRoot(TAmbiente::Sandbox, Server.Url("/api/v3/"));
  Reply(R"({"id":"cus_1"})");
  EXPECT_EQ(Asaas.GetCustomer("cus_1").Id, "cus_1");
  // One request in total also shows that no case of the loop reached the scripted server.
  EXPECT_EQ(Server.Requests().size(), 1u);
}

}  // namespace
}  // namespace QD
