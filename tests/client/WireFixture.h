// A TQDAsaas pointed at a scripted HTTPS server: production root "/v3/",
// sandbox root "/api/v3/", both on the same server.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QDAsaas.h"
#include "ScriptedServer.h"

namespace QD {

// A test key; assertions compare it without printing it.
inline const std::string kTestKey = "$aact_hmlg_000MzkwODA2MWY2OGM3MWRlMDU2NWM3MzJlNzZmNGZhZGY6OmM";

class WireTest : public testing::Test {
 protected:
  void SetUp() override {
    Asaas.SetCaFile(Server.CaFile());
    Asaas.SetApiRoot(TAmbiente::Producao, Server.Url("/v3/"));
    Asaas.SetApiRoot(TAmbiente::Sandbox, Server.Url("/api/v3/"));
    Asaas.SetApiKey(kTestKey);
  }

  void Reply(std::string body, int status = 200) {
    Server.Enqueue({.Status = status,
                    .Headers = {{"Content-Type", "application/json"}},
                    .Body = std::move(body)});
  }

  // The one request the server received.
  ::QD::Test::TRecordedRequest OnlyRequest() const {
    const auto requests = Server.Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? ::QD::Test::TRecordedRequest{} : requests.back();
  }

  // The message of the EAsaasException the call raises; records a failure
  // when it raises nothing or something else.
  static std::string ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const EAsaasException& e) {
      return e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "raised another exception class: " << e.what();
      return {};
    }
    ADD_FAILURE() << "raised nothing";
    return {};
  }

  static bool Mentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  ::QD::Test::TScriptedServer Server;
  TQDAsaas Asaas;
};

}  // namespace QD
