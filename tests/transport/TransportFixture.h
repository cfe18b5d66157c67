// A TQDCloud that trusts a fresh scripted server.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "QDCloud.h"
#include "ScriptedServer.h"

namespace QD::Test {

// Generous, so that TLS handshakes on a loaded sanitizer build never hit it.
inline constexpr int kRelaxedTimeoutMs = 20000;

enum class TVerb { Get, Post, Delete };

inline const char* VerbName(TVerb verb) {
  switch (verb) {
    case TVerb::Get:
      return "GET";
    case TVerb::Post:
      return "POST";
    case TVerb::Delete:
      return "DELETE";
  }
  return "?";
}

// The three calls the payment-service client makes.
inline std::string Send(TQDCloud& cloud, TVerb verb, const std::string& url,
                        const TQDHeaderList& headers, const std::string& body = {}) {
  switch (verb) {
    case TVerb::Get:
      return cloud.Get(url, nullptr, headers);
    case TVerb::Post:
      return cloud.Post(url, body, headers);
    case TVerb::Delete:
      return cloud.Delete(url, nullptr, headers);
  }
  return {};
}

class CloudTest : public testing::Test {
 protected:
  explicit CloudTest(TTlsMode mode = TTlsMode::Normal) : server(mode) {
    cloud.SetCaFile(server.CaFile());
    cloud.SetTimeout(kRelaxedTimeoutMs);
  }

  // The one request the server has seen.
  TRecordedRequest OnlyRequest() const {
    auto requests = server.Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? TRecordedRequest{} : requests.front();
  }

  TScriptedServer server;
  TQDCloud cloud;
};

}  // namespace QD::Test
