// What goes on the wire: verbs, headers, bodies, connection reuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <sstream>

#include "TransportFixture.h"

namespace QD::Test {
namespace {

using testing::ElementsAre;

// Calls the client against a scripted server and compares the recorded requests with what should
// have gone out. A test queues its replies first, makes its calls through the fixture's cloud,
// then reads server.Requests() or OnlyRequest(). Client and server live through a whole test, so
// loops append to one growing list and look at back() for the latest request. Header checks use
// sets of lower-cased names for presence, indexes for order and CountHeader for duplicates, since
// a set would hide a header sent twice.
std::set<std::string> LowerNames(const TRecordedRequest& request) {
  std::set<std::string> names;
  for (const auto& [name, value] : request.Headers) {
    std::string lower = name;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a byte above 0x7F can be as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    names.insert(lower);
  }
  return names;
}

size_t IndexOf(const TRecordedRequest& request, const std::string& name) {
  for (size_t i = 0; i < request.Headers.size(); ++i)
    if (request.Headers[i].first == name) return i;
  // A missing name gives the list's size, so a caller must compare with size() before using the
  // result as an index.
  return request.Headers.size();
}

using RequestTest = CloudTest;

// An error status is a normal result here: Transfer throws for failed transfers, not for status
// codes, so the caller gets the service's error text. The four statuses are also ones that
// RetryWait refuses, so each call uses up one queued reply.
TEST_F(RequestTest, ErrorStatusesComeBackAsTextForEveryVerb) {
  struct Case {
    int status;
    std::string body;
  };
  const Case cases[] = {
      {400, R"({"errors":[{"code":"invalid_cpfCnpj","description":"CPF inválido"}]})"},
      {401, ""},
      {404, "not here"},
      {500, "{}"},
  };
  for (TVerb verb : {TVerb::Get, TVerb::Post, TVerb::Put, TVerb::Delete}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(VerbName(verb)) + " " + std::to_string(c.status));
      server.Enqueue(
          {.Status = c.status, .Headers = {{"Content-Type", "application/json"}}, .Body = c.body});
      EXPECT_EQ(Send(cloud, verb, server.Url("/v3/x"), {}, "{}"), c.body);
      EXPECT_EQ(server.Requests().back().Method, VerbName(verb));
    }
  }
}

// With an empty per-request list only the client-wide headers and what HTTP
// itself needs go out: no "Accept: */*", no "Expect: 100-continue"; the
// offer of compressed replies is the transport's own.
TEST_F(RequestTest, EmptyHeaderListSendsOnlyClientWideHeaders) {
  struct Case {
    TVerb verb;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {TVerb::Get, {"host", "user-agent", "content-type", "accept-encoding"}},
      {TVerb::Post, {"host", "user-agent", "content-type", "accept-encoding", "content-length"}},
      {TVerb::Delete, {"host", "user-agent", "content-type", "accept-encoding"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VerbName(c.verb));
    server.Enqueue({});
    // The client's Get and Delete take no body, so content-length is expected for POST alone.
    Send(cloud, c.verb, server.Url("/"), {}, std::string(2000, 'x'));
    TRecordedRequest request = server.Requests().back();
    // Comparing whole sets makes an extra header fail as well as a missing one. The constructor's
    // SetAccept("") must therefore leave no Accept line at all, not an empty one.
    EXPECT_EQ(LowerNames(request), c.names);
    EXPECT_EQ(request.Header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:103.0) Gecko/20100101 Firefox/103.0");
    EXPECT_EQ(request.Header("Content-Type"),
              "application/x-www-form-urlencoded; charset=ISO-8859-1");
    EXPECT_THAT(request.Header("Accept-Encoding"), testing::HasSubstr("gzip"));
    EXPECT_THAT(request.Header("Accept-Encoding"), testing::HasSubstr("deflate"));
  }
}

// An entry with no value is the delicate case: curl reads a line "X-Empty:" as an order to drop
// that header and sends an empty one only for "X-Empty;".
TEST_F(RequestTest, PerRequestHeadersFollowInListOrder) {
  server.Enqueue({});
  cloud.Get(server.Url("/"), nullptr,
            {{"access_token", "$key-1"}, {"X-Second", "two"}, {"X-Empty", ""}, {"X-Blank", "  "}});
  TRecordedRequest request = OnlyRequest();
  size_t token = IndexOf(request, "access_token");
  size_t second = IndexOf(request, "X-Second");
  size_t empty = IndexOf(request, "X-Empty");
  ASSERT_LT(empty, request.Headers.size());
  EXPECT_LT(token, second);
  EXPECT_LT(second, empty);
  EXPECT_EQ(request.Headers[token].second, "$key-1");
  EXPECT_EQ(request.Headers[second].second, "two");
  EXPECT_EQ(request.Headers[empty].second, "");
  // Surrounding blanks are not part of a header value on the wire.
  EXPECT_EQ(request.CountHeader("X-Blank"), 1u);
  EXPECT_EQ(request.Header("X-Blank"), "");
  EXPECT_EQ(request.CountHeader("access_token"), 1u);
}

// The access_token list is the same in each round, so HeadersFor would hand back its cached list
// if SetClientHeader did not clear SentValid. SetUserAgent takes another path: it stores the
// string and clears Configured, so that ConfigureHandle passes it to curl again.
TEST_F(RequestTest, ClientWideHeaderSetTwiceIsSentOnceWithTheSecondValue) {
  struct Case {
    std::function<void(TQDCloud&, const std::string&)> set;
    std::string name;
  };
  const Case cases[] = {
      {[](TQDCloud& c, const std::string& v) { c.SetContentType(v); }, "Content-Type"},
      {[](TQDCloud& c, const std::string& v) { c.SetAccept(v); }, "Accept"},
      {[](TQDCloud& c, const std::string& v) { c.SetAcceptLanguage(v); }, "Accept-Language"},
      {[](TQDCloud& c, const std::string& v) { c.SetUserAgent(v); }, "User-Agent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(cloud, "first/value");
    c.set(cloud, "application/json; charset=UTF-8");
    server.Enqueue({});
    cloud.Post(server.Url("/"), "{}", {{"access_token", "k"}});
    TRecordedRequest request = server.Requests().back();
    EXPECT_EQ(request.CountHeader(c.name), 1u);
    EXPECT_EQ(request.Header(c.name), "application/json; charset=UTF-8");
  }
}

// The two names differ in case, so the replacement has to compare them without regard to it; an
// exact comparison would send both lines.
TEST_F(RequestTest, PerRequestHeaderReplacesClientWideHeaderOfTheSameName) {
  cloud.SetContentType("application/json; charset=UTF-8");
  server.Enqueue({});
  cloud.Post(server.Url("/"), "<a/>", {{"content-type", "text/xml"}});
  TRecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.CountHeader("Content-Type"), 1u);
  EXPECT_EQ(request.Header("Content-Type"), "text/xml");
}

TEST_F(RequestTest, TextBodyGoesOutAsUtf8Bytes) {
  const std::string body = "{\"name\":\"Conceição\"}";
  for (TVerb verb : {TVerb::Post, TVerb::Put}) {
    SCOPED_TRACE(VerbName(verb));
    // The reply names no charset but comes back as UTF-8 for either verb.
    server.Enqueue({.Status = 201, .Body = "{\"id\":\"cus_1\",\"n\":\"\xC3\xA7\"}"});
    EXPECT_EQ(Send(cloud, verb, server.Url("/v3/customers?name=a%20b&cpfCnpj=1"), {}, body),
              "{\"id\":\"cus_1\",\"n\":\"ç\"}");
    TRecordedRequest request = server.Requests().back();
    EXPECT_EQ(request.Method, VerbName(verb));
    EXPECT_EQ(request.Target, "/v3/customers?name=a%20b&cpfCnpj=1");
    // Escapes pin the exact bytes: ç is C3 A7 and ã is C3 A3. A hex escape runs on through any hex
    // digit, so it matters that "o" follows the last one.
    EXPECT_EQ(request.Body, "{\"name\":\"Concei\xC3\xA7\xC3\xA3o\"}");
    // Bytes, not characters: the text has 20 characters, but ç and ã take two bytes each, which
    // makes 22.
    EXPECT_EQ(request.Header("Content-Length"), std::to_string(body.size()));
  }
}

TEST_F(RequestTest, LinesArePostedAsUrlEncodedForm) {
  const std::vector<std::string> lines = {"name=João Silva", "a&b=x=y+z", "flag", "empty="};
  // Each line splits at its first "=": "a&b=x=y+z" has the name a&b and the value x=y+z, giving
  // a%26b=x%3Dy%2Bz. A space becomes "+", so a real plus must become %2B. A line without "=" stays
  // a bare name, while "empty=" keeps its sign.
  const std::string expected = "name=Jo%C3%A3o+Silva&a%26b=x%3Dy%2Bz&flag&empty=";

  server.Enqueue({.Body = "ok"});
  EXPECT_EQ(cloud.Post(server.Url("/form"), lines), "ok");
  TEncoding latin1{"ISO-8859-1"};
  server.Enqueue({.Body = "\xE7"});
  EXPECT_EQ(cloud.Post(server.Url("/form"), lines, &latin1), "ç");

  for (const TRecordedRequest& request : server.Requests()) {
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Body, expected);
    EXPECT_EQ(request.Header("Content-Type"),
              "application/x-www-form-urlencoded; charset=ISO-8859-1");
  }
}

// One instance keeps one connection: later requests make no new handshake,
// and nothing of one request (verb, body) leaks into the next.
TEST_F(RequestTest, RequestsShareOneConnectionWithoutCarryingState) {
  for (int i = 0; i < 4; ++i) server.Enqueue({.Body = "r" + std::to_string(i)});
  EXPECT_EQ(cloud.Get(server.Url("/a"), nullptr, {}), "r0");
  EXPECT_EQ(cloud.Post(server.Url("/b"), "body", {}), "r1");
  EXPECT_EQ(cloud.Delete(server.Url("/c"), nullptr, {}), "r2");
  EXPECT_EQ(cloud.Get(server.Url("/d"), nullptr, {}), "r3");

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  std::vector<std::string> seen;
  // An empty body leaves a trailing blank, as in "GET /a "; anything left over from the POST would
  // appear after it.
  for (const auto& r : requests) seen.push_back(r.Method + " " + r.Target + " " + r.Body);
  EXPECT_THAT(seen, ElementsAre("GET /a ", "POST /b body", "DELETE /c ", "GET /d "));
  EXPECT_FALSE(requests[3].HasHeader("Content-Length"));
  EXPECT_EQ(server.ConnectionCount(), 1);
  EXPECT_EQ(server.HandshakeCount(), 1);
}

// The handle keeps its set-up and header list between requests: whatever
// changed in between still reaches the next request, and only that.
TEST_F(RequestTest, ChangesBetweenRequestsReachTheNextOne) {
  for (int i = 0; i < 5; ++i) server.Enqueue({.Body = "ok"});
  cloud.SetContentType("application/json");
  // Requests 1 and 2 differ only in a header value, which must defeat the cached list; request 3
  // repeats the list after the setters, 4 lengthens it and 5 empties it.
  cloud.Get(server.Url("/1"), nullptr, {{"access_token", "a"}});
  cloud.Get(server.Url("/2"), nullptr, {{"access_token", "b"}});
  cloud.SetUserAgent("Agente/2");
  cloud.SetContentType("text/plain");
  cloud.Get(server.Url("/3"), nullptr, {{"access_token", "b"}});
  cloud.Get(server.Url("/4"), nullptr, {{"access_token", "b"}, {"X-Extra", "1"}});
  cloud.Get(server.Url("/5"), nullptr, {});

  const auto r = server.Requests();
  ASSERT_EQ(r.size(), 5u);
  std::vector<std::string> seen;
  // Eight characters are enough to tell the agents apart: the default shortens to "Mozilla/" and
  // "Agente/2" is exactly eight long.
  for (const auto& q : r)
    seen.push_back(q.Header("access_token") + "|" + q.Header("User-Agent").substr(0, 8) + "|" +
                   q.Header("Content-Type") + "|" + q.Header("X-Extra"));
  EXPECT_THAT(seen, ElementsAre("a|Mozilla/|application/json|", "b|Mozilla/|application/json|",
                                "b|Agente/2|text/plain|", "b|Agente/2|text/plain|1",
                                "|Agente/2|text/plain|"));
  EXPECT_FALSE(r[4].HasHeader("access_token"));
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(RequestTest, StreamOverloadsReceiveTheRawBody) {
  const std::string raw = "ol\xE1";  // ISO-8859-1
  const TQDHeaderList none;
  struct Case {
    const char* name;
    std::function<std::string(TQDCloud&, const std::string&, std::ostream&)> call;
  };
  const Case cases[] = {
      {"Get(url, stream)",
       [](TQDCloud& c, const std::string& u, std::ostream& s) { return c.Get(u, s); }},
      {"Get(url, &stream, headers)",
       [&](TQDCloud& c, const std::string& u, std::ostream& s) { return c.Get(u, &s, none); }},
      {"Delete(url, &stream, headers)",
       [&](TQDCloud& c, const std::string& u, std::ostream& s) { return c.Delete(u, &s, none); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Enqueue({.Headers = {{"Content-Type", "text/plain; charset=ISO-8859-1"}}, .Body = raw});
    std::ostringstream sink;
    // Perform writes the received bytes to the sink before Decode runs, so the stream holds the
    // single byte E1 for á while the returned text holds it as UTF-8.
    EXPECT_EQ(c.call(cloud, server.Url("/"), sink), "olá");
    EXPECT_EQ(sink.str(), raw);
  }
}

// PUT carries its body like the JSON Post, and a later GET carries none of it.
TEST_F(RequestTest, PutSendsItsBodyAndLeavesNothingForTheNextRequest) {
  server.Enqueue({.Body = "r0"});
  server.Enqueue({.Body = "r1"});
  EXPECT_EQ(cloud.Put(server.Url("/p"), R"({"value": 1})", {{"access_token", "k"}}), "r0");
  EXPECT_EQ(cloud.Get(server.Url("/g"), nullptr, {}), "r1");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Method, "PUT");
  EXPECT_EQ(requests[0].Body, R"({"value": 1})");
  EXPECT_EQ(requests[0].Header("access_token"), "k");
  // Configure clears the custom verb and the body pointer for a GET; a leftover of either would
  // show in these two checks.
  EXPECT_EQ(requests[1].Method, "GET");
  EXPECT_EQ(requests[1].Body, "");
}

}  // namespace
}  // namespace QD::Test
