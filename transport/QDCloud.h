// HTTP request wrapper: one synchronous HTTPS request per call over libcurl.
#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace QD {

// Every failure of a request (resolve, connect, TLS, time-out, decode) leaves
// the wrapper as this exception, carrying the underlying message.
class EQDCloudException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One request header; immutable after construction.
class TQDHeader {
 public:
  TQDHeader(std::string key, std::string value) : FKey(std::move(key)), FValue(std::move(value)) {}
  const std::string& Key() const { return FKey; }
  const std::string& Value() const { return FValue; }

 private:
  std::string FKey;
  std::string FValue;
};

using TQDHeaderList = std::vector<TQDHeader>;

// A text encoding by charset name ("UTF-8", "ISO-8859-1", anything iconv
// knows). An empty name means: the charset of the reply's Content-Type,
// UTF-8 when none is named.
struct TEncoding {
  std::string Charset;
};

class TQDCloud {
 public:
  TQDCloud();
  ~TQDCloud();
  TQDCloud(const TQDCloud&) = delete;
  TQDCloud& operator=(const TQDCloud&) = delete;

  // Free-form list the wrapper never reads.
  std::vector<std::string>& Params() { return FParams; }
  void SetParams(std::vector<std::string> params) { FParams = std::move(params); }

  // Per-request headers, refilled by the caller before each request.
  TQDHeaderList& Headers() { return FHeaders; }
  void SetHeaders(TQDHeaderList headers) { FHeaders = std::move(headers); }

  // Requests. Status codes are never examined: any reply body is returned.
  std::string Get(const std::string& AURL);
  std::string Get(const std::string& AURL, const TEncoding* Encondig);
  std::string Get(const std::string& AURL, std::ostream& AResponseContent);
  std::string Get(const std::string& AURL, std::ostream* AResponseContent,
                  const TQDHeaderList& AHeader);
  std::string Post(const std::string& AURL, const std::vector<std::string>& ASource);
  std::string Post(const std::string& AURL, const std::vector<std::string>& ASource,
                   const TEncoding* Encondig);
  std::string Post(const std::string& AURL, const std::string& ASource,
                   const TQDHeaderList& AHeader);
  std::string Delete(const std::string& AURL, std::ostream* AResponseContent,
                     const TQDHeaderList& AHeader);

  // Client-wide settings, applied to every later request.
  void SetContentType(const std::string& Content);
  void SetAccept(const std::string& Accept);
  void SetAcceptLanguage(const std::string& AcceptLanguage);
  void SetUserAgent(const std::string& UserAgent);
  void SetTimeout(int TimeoutMs);
  void SetBasicAuthentication(const std::string& UserName, const std::string& Password);
  // Extra PEM trust anchor added to the system store; empty = system store only.
  void SetCaFile(const std::string& Path);

 private:
  struct TImpl;
  std::vector<std::string> FParams;
  TQDHeaderList FHeaders;
  std::unique_ptr<TImpl> FNetHttp;
};

}  // namespace QD
