// Replies that are refused, broken or out of range: each one fails with its
// message and returns no record, and the same instance then succeeds.
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "AsaasFrame.h"
#include "QDCloud.h"
#include "WireFixture.h"

namespace QD {
namespace {

using Test::TBehaviour;
using Test::TCannedReply;

// The reply used to show that the client still works after a failure; its id differs from the
// "cus_1" of the failing reads, so a leftover record would be noticed.
constexpr const char* kGood = R"({"id":"cus_ok","name":"Depois"})";

// One refused or broken reply with what the exception must report. The defaults suit failures that
// do not come from the transport, so those rows can stop after the failure kind.
struct FaultCase {
  const char* name;
  TCannedReply reply;
  bool write;           // CreateCustomer; otherwise GetCustomer
  std::string message;  // exact, or the start when prefix is set
  TAsaasFailure failure;
  bool prefix = false;
  TQDCloudFailure transport = TQDCloudFailure::Other;
  int status = -1;  // the exception's HttpStatus(); -1: not checked
};

// An HTTP date that many seconds from now.
std::string HttpDateIn(int seconds) {
  const std::time_t at = std::time(nullptr) + seconds;
  std::tm utc{};
  gmtime_r(&at, &utc);
  // An HTTP date such as "Tue, 05 Mar 2024 12:00:00 GMT" takes 29 characters plus the closing
  // null, so 40 is enough.
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

std::string Big(std::size_t n, char c) { return std::string(n, c); }

TCannedReply Json(std::string body, int status = 200) {
  return {.Status = status, .Headers = {{"Content-Type", "application/json"}}, .Body = body};
}

// Turns a failing call into a returned exception, so that one loop can check reads and writes
// alike. Tests queue replies on Server and then call Asaas; replies are used up in order, so each
// one must be consumed by the request it was meant for.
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
          // Checked before rethrowing, while the record is still in scope: a failed write must not
          // leave an Id that looks like a created customer.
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
    // Reached only after a failure was recorded above; the blank exception lets the caller's loop
    // go on to the remaining cases.
    return EAsaasException("");
  }
};

TEST_F(Faults, EachFailsWithItsMessageAndTheNextRequestSucceeds) {
  const std::string longText = Big(1 << 20, 'x');
  // Writes put " | " after the prefix and reads put " ->  ", so the expected texts differ by kind
  // of call. In the quota row Retry-After wins over RateLimit-Reset: 3660 s is 3600 + 60, hence 1
  // hour and 1 minute. Each row queues a single reply, so the 429 reads here must fail at once:
  // they name either no wait or a long one.
  const FaultCase cases[] = {
      {"empty 503, write",
       {.Status = 503},
       true,
       "Error API Asaas | HTTP 503",
       TAsaasFailure::Service,
       false,
       TQDCloudFailure::Other,
       503},
      {"empty 302, read",
       {.Status = 302, .Headers = {{"Location", "/v3/elsewhere"}}},
       false,
       "Error API Asaas ->  HTTP 302",
       TAsaasFailure::Service,
       false,
       TQDCloudFailure::Other,
       302},
      {"HTML 502, read",
       {.Status = 502, .Body = "<html>Bad Gateway</html>"},
       false,
       "Error API Asaas ->  HTTP 502",
       TAsaasFailure::Service},
      {"JSON 404 without an envelope, write", Json(R"({"id":"cus_9"})", 404), true,
       "Error API Asaas | HTTP 404", TAsaasFailure::Service},
      {"empty 429, read",
       {.Status = 429},
       false,
       "Error API Asaas ->  HTTP 429: limite de requisições atingido. Tente novamente mais tarde.",
       TAsaasFailure::Service,
       false,
       TQDCloudFailure::Other,
       429},
      {"429 with a reset in two minutes, write",
       {.Status = 429, .Headers = {{"RateLimit-Reset", "120"}}},
       true,
       "Error API Asaas | HTTP 429: limite de requisições atingido. Tente novamente em 2 minutos.",
       TAsaasFailure::Service},
      {"429 with the quota envelope, read",
       {.Status = 429,
        .Headers = {{"Retry-After", "3660"}, {"RateLimit-Reset", "5"}},
        .Body = R"({"errors":[{"code":"","description":"Cota de requisições das últimas 12 )"
                R"(horas excedida."}]})"},
       false,
       "Error API Asaas ->  HTTP 429: Cota de requisições das últimas 12 horas excedida. Tente "
       "novamente em 1 hora e 1 minuto.",
       TAsaasFailure::Service},
      {"429 until a date, write",
       {.Status = 429, .Headers = {{"Retry-After", HttpDateIn(120)}}},
       true,
       "Error API Asaas | HTTP 429: limite de requisições atingido. Tente novamente em 2 minutos.",
       TAsaasFailure::Service},
      {"429 with a huge description, read",
       {.Status = 429,
        .Headers = {{"Retry-After", "30"}},
        .Body = R"({"errors":[{"code":"","description":")" + longText + R"("}]})"},
       false,
       "Error API Asaas ->  HTTP 429: xxxx",
       TAsaasFailure::Service,
       true},
      {"closed in the middle of the head",
       {.Behaviour = TBehaviour::CloseMidHead},
       false,
       "",
       TAsaasFailure::Transport,
       true,
       TQDCloudFailure::Broken},
      {"50 MB reply", Json(R"({"id":"cus_1","name":")" + Big(50 << 20, 'n') + R"("})"), false, "",
       TAsaasFailure::Transport, true, TQDCloudFailure::TooLarge},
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
      // Found by fuzzing: the refusal was lost behind the reader's conversion error.
      {"unreadable envelope on a refusal", Json(R"({"errors":[[1]]})", 409), false, "",
       TAsaasFailure::Service, true, TQDCloudFailure::Other, 409},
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
    // Rows with an empty expected text and prefix set match whatever message comes, so for them
    // the failure kinds below are the real check.
    if (c.prefix)
      EXPECT_TRUE(message.starts_with(c.message)) << message.substr(0, 200);
    else
      EXPECT_EQ(message, c.message);
    // The limit counts bytes, not characters, and holds even when the service sends a description
    // of 1 MB.
    EXPECT_LE(message.size(), 512u);
    if (c.prefix && c.reply.Status == 429)  // a long reason is cut, not when to try again
      EXPECT_TRUE(message.ends_with(". Tente novamente em 30 segundos.")) << message;
    EXPECT_EQ(e.Failure(), c.failure);
    EXPECT_EQ(e.TransportFailure(), c.transport) << message;
    // Only rows that name a status are checked; the default of -1 skips the rest.
    if (c.status >= 0) EXPECT_EQ(e.HttpStatus(), c.status);

    // Queued only after the failing call has ended, so it cannot be taken as an answer to that
    // call.
    Reply(kGood);
    EXPECT_EQ(Asaas.GetCustomer("cus_ok").Id, "cus_ok");
  }
}

// A long message is cut on a character boundary and says so.
TEST_F(Faults, LongMessagesAreCutReadably) {
  std::string description;
  // Each "ção" is 5 bytes in UTF-8 (2 + 2 + 1), so 400 of them make 2000 bytes, well past the 512
  // limit.
  for (int i = 0; i < 400; ++i) description += "ção";
  Reply(R"({"errors":[{"code":"c","description":")" + description + R"("}]})", 400);
  const std::string message = ErrorOf([&] { Asaas.GetCustomer("cus_1"); });
  EXPECT_LE(message.size(), 512u);
  // The cut may fall after any of the three letters, depending on the length of the prefix. If it
  // split a two-byte letter, a lone lead byte would stand before the dots and none of these
  // endings would match.
  EXPECT_TRUE(message.ends_with("ção...") || message.ends_with("çã...") ||
              message.ends_with("ç...") || message.ends_with("ã..."))
      << message;
  // A message already short enough is kept whole.
  Reply(R"({"errors":[{"code":"c","description":"curta"}]})", 400);
  EXPECT_EQ(ErrorOf([&] { Asaas.GetCustomer("cus_1"); }),
            "Error API Asaas ->  code: c, description: curta");
}

// A cancelled read just ends; a cancelled write also warns that the service
// may have acted on it before the cancel arrived.
TEST_F(Faults, CancelFromAnotherThreadEndsAStalledRequestAtOnce) {
  constexpr int kIdleMs = 20000;
  // Limits of 20 s, 20 s and 60 s overall are far longer than a cancel should take, so a request
  // that ends early was not ended by a time-out.
  Asaas.SetTimeouts(kIdleMs, kIdleMs, 3 * kIdleMs);
  const struct {
    const char* name;
    std::function<void(TQDAsaas&)> call;
    // Compared with EXPECT_STREQ, which reads up to a null, so the text must be null-terminated.
    const char* message;
  } cases[] = {
      {"read", [](TQDAsaas& a) { a.GetCustomer("cus_1"); }, "Operação cancelada"},
      {"write",
       [](TQDAsaas& a) {
         TCustomer c;
         c.Name = "Maria";
         a.CreateCustomer(c);
       },
       detail::kCancelledWriteMessage.data()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server.Enqueue({.Behaviour = TBehaviour::NeverAnswer});
    // Recorded requests add up over the cases, so the second case does not start from zero. The
    // count is taken before the thread starts, so that the stalled request is the one that changes
    // it.
    const auto before = Server.Requests().size();
    // Written by the cancelling thread and read by this one, hence atomic.
    std::atomic<std::chrono::steady_clock::time_point> cancelledAt{};
    std::thread canceller([&] {
      // Only once the server holds the request: an earlier cancel would leave
      // the stalling reply queued for the next request.
      while (Server.Requests().size() == before)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Gives the client time to settle into waiting for the reply, so the cancel meets a stalled
      // request.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Taken before Cancel is called, so the measured time includes the cancel itself.
      cancelledAt = std::chrono::steady_clock::now();
      Asaas.Cancel();
    });
    // Holds the exception in an optional instead of asserting inside the handler, so that the
    // thread is joined first. Empty means that the call returned normally.
    const auto failure = [&]() -> std::optional<EAsaasException> {
      try {
        c.call(Asaas);
      } catch (const EAsaasException& e) {
        return e;
      }
      return std::nullopt;
    }();
    // Read before the join, so waiting for the other thread does not count towards the limit.
    const auto endedAt = std::chrono::steady_clock::now();
    // Must come before ASSERT_TRUE, which returns from the test on failure: destroying a thread
    // that is still joinable ends the process. The thread also uses locals of this loop by
    // reference.
    canceller.join();
    ASSERT_TRUE(failure.has_value());
    EXPECT_STREQ(failure->what(), c.message);
    EXPECT_EQ(failure->Failure(), TAsaasFailure::Cancelled);
    // Cancelled, not a time-out: the cancel ended it within the idle limit.
    EXPECT_LT(endedAt - cancelledAt.load(), std::chrono::milliseconds(kIdleMs));

    // A cancel applies to the request under way and does not stick to the instance, so this later
    // read must go through.
    Reply(kGood);
    EXPECT_EQ(Asaas.GetCustomer("cus_ok").Id, "cus_ok");
  }
}

// The transport waits out a short 429 once for a read; a write is never
// repeated, as the service may have acted on it.
TEST_F(Faults, ShortRateLimitRetriesReadsOnlyAndIsRemembered) {
  // The first reply asks for a wait of 1 s and the second answers the repeated read, so the caller
  // sees only a success.
  Server.Enqueue({.Status = 429, .Headers = {{"Retry-After", "1"}}});
  Server.Enqueue({.Status = 200,
                  .Headers = {{"Content-Type", "application/json"},
                              {"RateLimit-Limit", "100"},
                              {"RateLimit-Remaining", "49"},
                              {"RateLimit-Reset", "30"}},
                  .Body = kGood});
  EXPECT_FALSE(Asaas.LastRateLimit().Known);
  EXPECT_EQ(Asaas.GetCustomer("cus_ok").Id, "cus_ok");
  // The refused attempt and its one repetition.
  EXPECT_EQ(Server.Requests().size(), 2u);
  // The figures come from the second reply, the one that ended the call.
  const TRateLimit limit = Asaas.LastRateLimit();
  EXPECT_TRUE(limit.Known);
  EXPECT_EQ(limit.Limit, 100);
  EXPECT_EQ(limit.Remaining, 49);
  EXPECT_EQ(limit.Reset, 30);

  // The same wait of 1 s that the read above sat out; here it must reach the caller as an error.
  Server.Enqueue({.Status = 429, .Headers = {{"Retry-After", "1"}, {"RateLimit-Remaining", "0"}}});
  Reply(kGood);
  TCustomer customer;
  EXPECT_EQ(ErrorOf([&] { Asaas.CreateCustomer(customer); }),
            "Error API Asaas | HTTP 429: limite de requisições atingido. Tente novamente em 1 "
            "segundo.");
  EXPECT_EQ(customer.Id, "");
  // Two requests from the read plus one from the write: a repeated write would make it four and
  // use up the good reply queued behind it.
  EXPECT_EQ(Server.Requests().size(), 3u);
  // Limits are also taken from a refused reply, and one header of the group is enough to make them
  // known.
  EXPECT_TRUE(Asaas.LastRateLimit().Known);
  EXPECT_EQ(Asaas.LastRateLimit().Remaining, 0);

  // The queued good reply answers the next request, which carries no limits.
  EXPECT_EQ(Asaas.GetCustomer("cus_ok").Id, "cus_ok");
  // The figures describe the latest reply alone: one without limit headers clears what was
  // remembered.
  EXPECT_FALSE(Asaas.LastRateLimit().Known);
}

TEST_F(Faults, LimitsReachTheTransport) {
  // Answers by path, so that a request cut before the server saw it cannot
  // leave its reply to the next one.
  Server.SetHandler([](const ::QD::Test::TRecordedRequest& request) -> TCannedReply {
    // The 31 bytes of kGood at one every 200 ms take about 6 s. Each gap stays far below the 5 s
    // limits, so only the overall limit of 1 s can end the call.
    if (request.Target.ends_with("/slow"))
      return {.Body = kGood,
              .Behaviour = TBehaviour::Trickle,
              .TrickleChunk = 1,
              .TrickleInterval = std::chrono::milliseconds(200)};
    // More than 2000 bytes, twice the reply limit of 1000 set further down.
    if (request.Target.ends_with("/big"))
      return Json(R"({"id":"cus_1","name":")" + Big(2000, 'n') + R"("})");
    return Json(kGood);
  });
  Asaas.SetTimeouts(5000, 5000, 1000);
  const auto started = std::chrono::steady_clock::now();
  try {
    Asaas.GetCustomer("slow");
    ADD_FAILURE() << "raised nothing";
  } catch (const EAsaasException& e) {
    EXPECT_EQ(e.Failure(), TAsaasFailure::Transport);
    EXPECT_EQ(e.TransportFailure(), TQDCloudFailure::Deadline) << e.what();
  }
  // Well under the 6 s of the full trickle, which shows that the call was cut off and not merely
  // judged late.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

  // The overall limit goes back up so that the size limit is the one being tested.
  Asaas.SetTimeouts(5000, 5000, 5000);
  Asaas.SetMaxReplyBytes(1000);
  try {
    Asaas.GetCustomer("big");
    ADD_FAILURE() << "raised nothing";
  } catch (const EAsaasException& e) {
    EXPECT_EQ(e.TransportFailure(), TQDCloudFailure::TooLarge) << e.what();
  }
  // The limit of 1000 bytes still applies, and the short good reply fits within it.
  EXPECT_EQ(Asaas.GetCustomer("cus_ok").Id, "cus_ok");
}

TEST_F(Faults, KeyChecksAreUsageFailures) {
  // CR LF ends a header line in HTTP, so a key containing it cannot be sent as one header value; a
  // missing key is refused in the same way.
  for (const std::string key : {std::string(), std::string("$aact\r\nX-Evil: 1")}) {
    Asaas.SetApiKey(key);
    try {
      Asaas.GetCustomer("cus_1");
      ADD_FAILURE() << "raised nothing";
    } catch (const EAsaasException& e) {
      EXPECT_EQ(e.Failure(), TAsaasFailure::Usage);
    }
  }
  // Both keys must be refused before anything is sent; no reply is queued, and the server must
  // have recorded no request.
  EXPECT_TRUE(Server.Requests().empty());
}

}  // namespace
}  // namespace QD
