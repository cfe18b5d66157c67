// A sandbox service with a fixed "today", driven without sockets.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "SandboxHarness.h"
#include "SandboxService.h"
#include "TestHelpers.h"

namespace QD::Sandbox::Testing {

// Drives a TSandboxService by direct calls: the body builders make JSON, Call puts it under /v3/,
// and Raw hands it to Send and parses the response into a TReply. The service reads its date
// through a callback onto Today, so a test that changes Today moves the service and Date()
// together. The key here is both the service's ApiKey and the default key of a request.
inline constexpr const char* kKey = "$aact_hmlg_000TestKeyForTheSandboxSuite000000000";

struct TReply {
  int Status = 0;
  TJson Json;
  std::string Text;
  // First error code of an envelope, empty when there is none.
  std::string Code() const {
    return Json.contains("errors") && !Json["errors"].empty()
               ? Json["errors"][0]["code"].get<std::string>()
               : std::string();
  }
};

class SandboxFixture : public ::testing::Test {
 protected:
  TDay Today = DayFromCivil(2026, 3, 5);
  // Declared after Today because the callback reads that member through `this`; members are built
  // in declaration order and destroyed in reverse, so Today outlives the service.
  TSandboxService Service{[this] {
    TServiceOptions options;
    options.ApiKey = kKey;
    options.WebBase = "https://sandbox.test";
    options.Today = [this] { return Today; };
    options.Seed = 7;
    return options;
  }()};

  TReply Raw(const std::string& method, const std::string& path, const std::string& body = "",
             const std::vector<std::pair<std::string, std::string>>& query = {},
             std::optional<std::string> key = std::string(kKey)) {
    const TApiResponse response = Send(Service, method, path, body, std::move(key), query);
    TReply reply;
    reply.Status = response.Status;
    reply.Text = response.Body;
    // Parsing with exceptions off leaves a discarded value when the body is not JSON; Code() then
    // finds no "errors" and returns an empty string.
    reply.Json = TJson::parse(response.Body, nullptr, false);
    return reply;
  }
  TReply Call(const std::string& method, const std::string& path, const TJson& body = TJson(),
              const std::vector<std::pair<std::string, std::string>>& query = {}) {
    // A null body becomes an empty request body, since dump() would send the text "null".
    return Raw(method, "/v3/" + path, body.is_null() ? "" : body.dump(), query);
  }

  std::string Date(int offsetDays) const { return FormatIsoDate(Today + offsetDays); }

  std::string NewCustomer(const std::string& name = "Maria Souza",
                          const std::string& cpf = "529.982.247-25") {
    // EXPECT, not ASSERT, because ASSERT_* can only return from a void function.
    TReply r = Call("POST", "customers", {{"name", name}, {"cpfCnpj", cpf}});
    EXPECT_EQ(r.Status, 200) << r.Text;
    return r.Json.value("id", "");
  }

  TJson Charge(const std::string& customer, const std::string& billingType, double value,
               int dueInDays = 10) {
    return {{"customer", customer}, {"billingType", billingType}, {"dueDate", Date(dueInDays)},
            {"value", value},       {"description", "Pedido"},    {"externalReference", "REF-1"}};
  }

  TJson CardCharge(const std::string& customer, const std::string& number, double value) {
    TJson body = Charge(customer, "CREDIT_CARD", value);
    body["creditCard"] = {{"holderName", "MARIA SOUZA"},
                          {"number", number},
                          {"expiryMonth", "07"},
                          {"expiryYear", std::to_string(CardExpiryYear())},
                          {"ccv", "123"}};
    body["creditCardHolderInfo"] = {{"name", "Maria Souza"},    {"email", "maria@exemplo.com.br"},
                                    {"cpfCnpj", "52998224725"}, {"postalCode", "89201-000"},
                                    {"addressNumber", "10"},    {"phone", "4738010919"}};
    body["remoteIp"] = "203.0.113.7";
    return body;
  }
};

}  // namespace QD::Sandbox::Testing
