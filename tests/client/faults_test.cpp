// Replies that are refused, broken or out of range: each one fails with its
// message and returns no record, and the same instance then succeeds.
#include <functional>
#include <string>

#include "QDCloud.h"
#include "WireFixture.h"

namespace QD {
namespace {

using Test::TBehaviour;
using Test::TCannedReply;

constexpr const char* kGood = R"({"id":"cus_ok","name":"Depois"})";

struct FaultCase {
  const char* name;
  TCannedReply reply;
  bool write;           // CreateCustomer; otherwise GetCustomer
  std::string message;  // exact, or the start when prefix is set
  TAsaasFailure failure;
  bool prefix = false;
};

std::string Big(std::size_t n, char c) { return std::string(n, c); }

TCannedReply Json(std::string body, int status = 200) {
  return {.Status = status, .Headers = {{"Content-Type", "application/json"}}, .Body = body};
}

class Faults : public WireTest {
 protected:
  // The message of the failed call; the record of a write keeps no Id.
  EAsaasException Fail(const FaultCase& c) {
    try {
      if (c.write) {
        TCustomer customer;
        customer.Name = "Maria";
        try {
          Asaas.CreateCustomer(customer);
        } catch (...) {
          EXPECT_EQ(customer.Id, "");
          throw;
        }
        ADD_FAILURE() << "returned normally, Id \"" << customer.Id << "\"";
      } else {
        const TCustomer customer = Asaas.GetCustomer("cus_1");
        ADD_FAILURE() << "returned a record, Id \"" << customer.Id << "\"";
      }
    } catch (const EAsaasException& e) {
      return e;
    }
    return EAsaasException("");
  }
};

TEST_F(Faults, EachFailsWithItsMessageAndTheNextRequestSucceeds) {
  const std::string longText = Big(1 << 20, 'x');
  const FaultCase cases[] = {
      {"envelope spaced out, write",
       Json(R"({ "errors" : [ { "code": "invalid_name", "description": "Nome inválido" } ] })",
            400),
       true, "Error API Asaas | code: invalid_name | description: Nome inválido",
       TAsaasFailure::Service},
      {"empty error list, read", Json(R"({"errors": []})", 400), false,
       "Error API Asaas ->  the service refused the request with an empty error list",
       TAsaasFailure::Service},
      {"empty error list on 200, write", Json(R"({"errors":[]})"), true,
       "Error API Asaas | the service refused the request with an empty error list",
       TAsaasFailure::Service},
      {"date far out of range", Json(R"({"id":"cus_1","dateCreated":1e300})"), false,
       R"(Key "dateCreated": 1e+300 is out of the range of a date)", TAsaasFailure::Other},
      {"date one day past year 9999", Json(R"({"id":"cus_1","dateCreated":2958466})"), false,
       R"(Key "dateCreated": 2958466 is out of the range of a date)", TAsaasFailure::Other},
      {"huge description",
       Json(R"({"errors":[{"code":"c","description":")" + longText + R"("}]})", 400), false,
       "Error API Asaas ->  code: c, description: xxxx", TAsaasFailure::Service, true},
      {"huge broken text", Json(R"({"name":")" + longText), false, "[json.exception.parse_error",
       TAsaasFailure::Other, true},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Server.Enqueue(c.reply);
    const EAsaasException e = Fail(c);
    const std::string message = e.what();
    if (c.prefix)
      EXPECT_TRUE(message.starts_with(c.message)) << message.substr(0, 200);
    else
      EXPECT_EQ(message, c.message);
    EXPECT_LE(message.size(), 512u);
    EXPECT_EQ(e.Failure(), c.failure);

    Reply(kGood);
    EXPECT_EQ(Asaas.GetCustomer("cus_ok").Id, "cus_ok");
  }
}

// A long message is cut on a character boundary and says so.
TEST_F(Faults, LongMessagesAreCutReadably) {
  std::string description;
  for (int i = 0; i < 400; ++i) description += "ção";
  Reply(R"({"errors":[{"code":"c","description":")" + description + R"("}]})", 400);
  const std::string message = ErrorOf([&] { Asaas.GetCustomer("cus_1"); });
  EXPECT_LE(message.size(), 512u);
  EXPECT_TRUE(message.ends_with("ção...") || message.ends_with("çã...") ||
              message.ends_with("ç...") || message.ends_with("ã..."))
      << message;
  // A message already short enough is kept whole.
  Reply(R"({"errors":[{"code":"c","description":"curta"}]})", 400);
  EXPECT_EQ(ErrorOf([&] { Asaas.GetCustomer("cus_1"); }),
            "Error API Asaas ->  code: c, description: curta");
}

TEST_F(Faults, KeyChecksAreUsageFailures) {
  for (const std::string key : {std::string(), std::string("$aact\r\nX-Evil: 1")}) {
    Asaas.SetApiKey(key);
    try {
      Asaas.GetCustomer("cus_1");
      ADD_FAILURE() << "raised nothing";
    } catch (const EAsaasException& e) {
      EXPECT_EQ(e.Failure(), TAsaasFailure::Usage);
    }
  }
  EXPECT_TRUE(Server.Requests().empty());
}

}  // namespace
}  // namespace QD
