// HTTP request wrapper: one synchronous HTTPS request per call over libcurl.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "QDCloudFailure.h"

namespace QD {

// Every failure of a request (resolve, connect, TLS, time-out, decode) leaves
// the wrapper as this exception, carrying the underlying message, cut to a
// readable length, and the kind of failure.
class EQDCloudException : public std::runtime_error {
 public:
  explicit EQDCloudException(const std::string& what, TQDCloudFailure f = TQDCloudFailure::Other);
  TQDCloudFailure Failure() const { return FFailure; }

 private:
  TQDCloudFailure FFailure;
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

  // Requests. Each one blocks until the whole reply is in or the request has
  // failed, and raises EQDCloudException and nothing else. Status codes are
  // never examined: a 4xx/5xx reply body comes back as text like any other
  // (LastStatus() tells it). A connection that ends before the whole reply
  // is in fails the request. One exception: a GET answered 429 or 503 with
  // Retry-After or RateLimit-Reset of at most 5 seconds is sent once more
  // after that wait (not when the wait would outlast the total limit); other
  // verbs are never repeated, the service may have acted on them. gzip and
  // deflate replies are accepted and decoded.
  // Text results are UTF-8. "Charset rule": the charset named by the reply's
  // Content-Type, UTF-8 when none is named; an unknown charset or bytes that
  // are invalid in it fail the request.
  //
  // Decodes with the codeset of the C library's current locale.
  std::string Get(const std::string& AURL);
  // Decodes with the named encoding; null or an empty name = charset rule.
  std::string Get(const std::string& AURL, const TEncoding* Encondig);
  // Writes the raw body into AResponseContent; the result is the charset-rule text.
  std::string Get(const std::string& AURL, std::ostream& AResponseContent);
  // Sends AHeader after the client-wide headers, in list order; a per-request
  // header replaces a client-wide one of the same name. Writes the raw body
  // into AResponseContent when given; the result follows the charset rule.
  std::string Get(const std::string& AURL, std::ostream* AResponseContent,
                  const TQDHeaderList& AHeader);
  // As Get with headers, the body returned as received (after gzip or
  // deflate), never converted: for binary replies such as a PDF.
  std::string GetBytes(const std::string& AURL, const TQDHeaderList& AHeader);
  // Posts the name=value lines as an URL-encoded form (UTF-8 bytes
  // percent-encoded); the reply is decoded as Get(AURL) does.
  std::string Post(const std::string& AURL, const std::vector<std::string>& ASource);
  // As above; the reply is decoded as Get(AURL, Encondig) does.
  std::string Post(const std::string& AURL, const std::vector<std::string>& ASource,
                   const TEncoding* Encondig);
  // Posts ASource (UTF-8 text, sent as is, no byte-order mark); the reply is
  // always decoded as UTF-8.
  std::string Post(const std::string& AURL, const std::string& ASource,
                   const TQDHeaderList& AHeader);
  // As Get with headers, with the DELETE verb.
  std::string Delete(const std::string& AURL, std::ostream* AResponseContent,
                     const TQDHeaderList& AHeader);
  // As the text Post above, with the PUT verb.
  std::string Put(const std::string& AURL, const std::string& ASource,
                  const TQDHeaderList& AHeader);

  // Status and header fields of the last reply whose head arrived whole
  // (cleared when a request starts): 0 and "" when there is none. Names are
  // compared without regard to case; a repeated field gives its first value.
  int LastStatus() const;
  std::string LastHeader(const std::string& name) const;

  // Ends the request in flight, from any thread, within a fraction of a
  // second: it raises EQDCloudException("Operação cancelada", Cancelled).
  // With no request in flight it ends the next one, before anything is sent:
  // a cancel is never lost, it is used up by the request it ends.
  void Cancel();
  // The cancellation of an operation made of several requests (a retry, the
  // pages of a list). Once stop is requested on the token, the request in
  // flight ends as Cancel() ends it and every later one fails the same way
  // before anything is sent, until another token is set. Set it between
  // requests; an empty token (the default) never stops anything.
  void SetStopToken(std::stop_token token);

  // Client-wide settings, applied to every later request. Headers are held
  // by name regardless of case; an empty value sends no such header. The
  // setters never raise: a value with a line break fails the next request,
  // before anything is sent.
  void SetContentType(const std::string& Content);
  void SetAccept(const std::string& Accept);
  void SetAcceptLanguage(const std::string& AcceptLanguage);
  void SetUserAgent(const std::string& UserAgent);
  // Connect time-out (TCP and TLS) and response time-out, in milliseconds.
  // The response time-out is an idle limit: the request fails when the
  // connection carries nothing for that long. Zero or less: no limit of ours.
  // Same as SetConnectTimeout and SetIdleTimeout with that value.
  void SetTimeout(int TimeoutMs);
  // Each in milliseconds, zero or less = no limit of ours. Connect covers TCP
  // and TLS (default 10 000); idle, a connected request receiving nothing
  // (default 60 000); total, the whole call from connecting to the last byte,
  // a retry and its wait included (default 60 000).
  void SetConnectTimeout(int ms);
  void SetIdleTimeout(int ms);
  void SetTotalTimeout(int ms);
  // A reply body (after content decoding) larger than this fails the request
  // as TooLarge, at once when its Content-Length announces it. Default 32 MiB.
  void SetMaxReplyBytes(std::size_t bytes);
  // Accepted for interface compatibility; stores nothing, sends nothing.
  void SetBasicAuthentication(const std::string& UserName, const std::string& Password);
  // Extra PEM trust anchor added to the system store; empty = system store only.
  // The certificates are read when the next request starts, and shared with
  // every client of the process that trusts the same unchanged files.
  void SetCaFile(const std::string& Path);

 private:
  struct TImpl;
  std::vector<std::string> FParams;
  TQDHeaderList FHeaders;
  std::unique_ptr<TImpl> FNetHttp;
};

}  // namespace QD
