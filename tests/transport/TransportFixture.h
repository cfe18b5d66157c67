// A TQDCloud that trusts a fresh scripted server.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <string>

#include "QDCloud.h"
#include "ScriptedServer.h"

namespace QD::Test {

// Generous, so that TLS handshakes on a loaded sanitizer build never hit it.
inline constexpr int kRelaxedTimeoutMs = 20000;

enum class TVerb { Get, Post, Put, Delete };

inline const char* VerbName(TVerb verb) {
  switch (verb) {
    case TVerb::Get:
      return "GET";
    case TVerb::Post:
      return "POST";
    case TVerb::Put:
      return "PUT";
    case TVerb::Delete:
      return "DELETE";
  }
  return "?";
}

// The calls the payment-service client makes.
inline std::string Send(TQDCloud& cloud, TVerb verb, const std::string& url,
                        const TQDHeaderList& headers, const std::string& body = {}) {
  switch (verb) {
    case TVerb::Get:
      return cloud.Get(url, nullptr, headers);
    case TVerb::Post:
      return cloud.Post(url, body, headers);
    case TVerb::Put:
      return cloud.Put(url, body, headers);
    case TVerb::Delete:
      return cloud.Delete(url, nullptr, headers);
  }
  return {};
}

// The bytes a server sends under Content-Encoding "gzip" (windowBits 31) or
// "deflate" (zlib format, windowBits 15).
inline std::string Compress(const std::string& text, int windowBits) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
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
