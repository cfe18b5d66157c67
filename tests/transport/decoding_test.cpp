// How reply bodies become UTF-8 text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "TransportFixture.h"

namespace QD::Test {
namespace {

using testing::HasSubstr;

// Checks how TQDCloud turns reply bytes into text, by queuing canned replies on the fixture's
// server and comparing what each call returns or throws. A table of charsets and malformed UTF-8
// drives the parameterised test. The later tests cover text POSTs, an encoding named by the
// caller, compressed replies and a plain GET. A reply is queued before the request that is to
// receive it.
struct CharsetCase {
  const char* name;
  std::optional<std::string> contentType;
  std::string body;
  std::optional<std::string> text;  // nullopt: the call must fail
};

// gtest prints a parameter through this operator, so a failure shows the case name instead of a
// dump of the struct.
std::ostream& operator<<(std::ostream& os, const CharsetCase& c) { return os << c.name; }

// Bodies are spelled as hex escapes to fix the exact bytes on the wire. The last malformed rows
// are well-known traps: C0 AF is an overlong "/" (U+002F), ED A0 80 is the surrogate U+D800, and
// F4 90 80 80 is U+110000, one past the last code point.
const CharsetCase kCharsetCases[] = {
    {"NoContentType", std::nullopt, "a\xC3\xA7\xC3\xA3o", "ação"},
    {"NoCharset", "application/json", "{\"n\":\"a\xC3\xA7\xC3\xA3o\"}", "{\"n\":\"ação\"}"},
    {"Utf8Lower", "application/json; charset=utf-8", "\xC3\xA7", "ç"},
    {"Utf8Mixed", "application/json;charset=Utf-8", "\xC3\xA7", "ç"},
    {"Latin1", "text/plain; charset=ISO-8859-1", "a\xE7\xE3o", "ação"},
    {"Latin1Quoted", "text/plain; charset=\"iso-8859-1\"", "\xE7", "ç"},
    {"CharsetAfterOtherParameter", "text/plain; format=flowed; charset=ISO-8859-1", "\xE3", "ã"},
    {"Windows1252", "text/plain; charset=windows-1252", "\x80 10", "€ 10"},
    {"EmptyBody", "application/json; charset=ISO-8859-1", "", ""},
    {"UnknownCharset", "text/plain; charset=x-no-such-charset", "abc", std::nullopt},
    {"InvalidUtf8", "application/json", "\xC3\x28", std::nullopt},
    {"TruncatedUtf8", std::nullopt, "ok\xE2\x82", std::nullopt},
    {"FourByteUtf8", "application/json", "\xF0\x9F\x98\x80 \xEF\xBB\xBF", "😀 \uFEFF"},
    {"OverlongUtf8", "application/json", "\xC0\xAF", std::nullopt},
    {"SurrogateInUtf8", "application/json", "\xED\xA0\x80", std::nullopt},
    {"BeyondUnicode", "application/json", "\xF4\x90\x80\x80", std::nullopt},
    {"Utf8FiveBytes", "application/json", "\xF8\x88\x80\x80\x80", std::nullopt},
};

class CharsetRuleTest : public CloudTest, public testing::WithParamInterface<CharsetCase> {};

// The calls that decode by the reply's own charset.
TEST_P(CharsetRuleTest, GetAndDeleteDecodeByTheReplyCharset) {
  const CharsetCase& c = GetParam();
  TCannedReply reply{.Body = c.body};
  if (c.contentType) reply.Headers.emplace_back("Content-Type", *c.contentType);

  for (TVerb verb : {TVerb::Get, TVerb::Delete}) {
    SCOPED_TRACE(VerbName(verb));
    // Queued again on each pass, because each request uses up one reply.
    server.Enqueue(reply);
    if (c.text) {
      EXPECT_EQ(Send(cloud, verb, server.Url("/"), {}), *c.text);
    } else {
      EXPECT_THROW(Send(cloud, verb, server.Url("/"), {}), EQDCloudException);
    }
  }
  // The two-argument form is the one that takes a TEncoding further down; given null, it must
  // follow the reply's charset too.
  server.Enqueue(reply);
  if (c.text) {
    EXPECT_EQ(cloud.Get(server.Url("/"), nullptr), *c.text);
  } else {
    EXPECT_THROW(cloud.Get(server.Url("/"), nullptr), EQDCloudException);
  }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Replies, CharsetRuleTest, testing::ValuesIn(kCharsetCases),
                         [](const auto& info) { return std::string(info.param.name); });

using DecodingTest = CloudTest;

// A text POST reads its reply as UTF-8 whatever the reply claims.
TEST_F(DecodingTest, TextPostReadsTheReplyAsUtf8) {
  // Read as the declared ISO-8859-1, these two bytes would come out as two characters, so a single
  // "ç" shows that the header was ignored.
  server.Enqueue(
      {.Headers = {{"Content-Type", "text/plain; charset=ISO-8859-1"}}, .Body = "\xC3\xA7"});
  EXPECT_EQ(cloud.Post(server.Url("/"), "{}", {}), "ç");

  // E7 alone is "ç" in ISO-8859-1 but an unfinished sequence in UTF-8, so this must throw.
  server.Enqueue({.Headers = {{"Content-Type", "text/plain; charset=ISO-8859-1"}}, .Body = "\xE7"});
  EXPECT_THROW(cloud.Post(server.Url("/"), "{}", {}), EQDCloudException);
}

TEST_F(DecodingTest, NamedEncodingOverridesTheReplyCharset) {
  const TEncoding latin1{"ISO-8859-1"};
  // E7 is invalid in the declared utf-8, so only the named encoding can yield "ç".
  server.Enqueue({.Headers = {{"Content-Type", "text/plain; charset=utf-8"}}, .Body = "\xE7"});
  EXPECT_EQ(cloud.Get(server.Url("/"), &latin1), "ç");

  const TEncoding bogus{"x-no-such-charset"};
  server.Enqueue({.Body = "abc"});
  // Caught by hand because the message must name the rejected encoding.
  try {
    cloud.Get(server.Url("/"), &bogus);
    FAIL() << "an unknown encoding must fail";
  } catch (const EQDCloudException& e) {
    EXPECT_THAT(e.what(), HasSubstr("x-no-such-charset"));
  }
}

// The charset applies to the decompressed bytes; the stream gets them too.
TEST_F(DecodingTest, CompressedRepliesReadAsThePlainOnes) {
  std::string json = "{\"data\":[";
  for (int i = 0; i < 200; ++i) json += "{\"name\":\"Conceição " + std::to_string(i) + "\"},";
  // Overwrites the comma left by the last of the 200 entries, which keeps the JSON valid.
  json.back() = ']';
  json += "}";
  const std::string latin1 = "a\xE7\xE3o";
  struct Case {
    const char* encoding;
    int windowBits;
    std::string body;
    const char* contentType;
    std::string text;
  };
  const Case cases[] = {
      {"gzip", 31, json, "application/json", json},
      {"deflate", 15, json, "application/json", json},
      {"gzip", 31, latin1, "text/plain; charset=ISO-8859-1", "ação"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " " + c.contentType);
    server.Enqueue({.Headers = {{"Content-Type", c.contentType}, {"Content-Encoding", c.encoding}},
                    .Body = Compress(c.body, c.windowBits)});
    std::ostringstream sink;
    EXPECT_EQ(cloud.Get(server.Url("/"), &sink, {}), c.text);
    // The stream gets the bytes before charset conversion: in the ISO-8859-1 case 4 bytes here,
    // against 6 in the returned UTF-8 text.
    EXPECT_EQ(sink.str(), c.body);
  }
}

TEST_F(DecodingTest, PlainGetReturnsAsciiText) {
  server.Enqueue(
      {.Headers = {{"Content-Type", "text/plain; charset=utf-8"}}, .Body = "plain reply 123"});
  EXPECT_EQ(cloud.Get(server.Url("/")), "plain reply 123");
}

}  // namespace
}  // namespace QD::Test
