/*
 * Sends the HTTP request of one client operation and sorts the outcome into a parsed reply,
 * nothing, or an exception. Building a frame checks the key and the API root; Send and
 * SendForBytes then go through Raw, which resets the transport's headers and, except for files,
 * lets Transfer pick the verb from the operation. The reply text goes on with its status to
 * ReadReply, which refuses anything outside 2xx before it looks for data. The client holds the
 * shared state: transport, stop token and last rate limit. Status and headers are those of the
 * transport's last request, so they must be read before another one is sent.
 */
#include "AsaasFrame.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "QDCloud.h"
#include "QDDateTime.h"

namespace QD::detail {

namespace {

constexpr std::string_view kContentType = "application/json; charset=UTF-8";

constexpr std::string_view kUnsafeRootMessage =
    "Error API Asaas | O endereço da API precisa ser https: a chave de API não pode viajar sem "
    "cifra (http só em 127.0.0.1, ::1 ou localhost)";

// Delete is not counted as a write here, so its messages take the arrow form although it changes
// data.
bool IsWrite(TOperation op) { return op == TOperation::Write || op == TOperation::Update; }
// Leaves out ReadStrict and Delete: for them a null where a value is read raises EJsonConversion
// instead of giving an empty value.
bool NullRuleOf(TOperation op) { return IsWrite(op) || op == TOperation::Read; }

// The operation's message form around a detail of the service's refusal.
std::string ServiceMessage(TOperation op, const std::string& detail) {
  // The arrow form has two spaces before the detail; RaiseEnvelope repeats both prefixes in its
  // own messages.
  return (IsWrite(op) ? "Error API Asaas | " : "Error API Asaas ->  ") + detail;
}

// The error envelope: a top-level "errors" array. A nested "errors", or one
// holding null, is an ordinary field.
bool IsEnvelope(const TJson& json) {
  const auto it = json.find("errors");
  // An empty array counts too: it is still a refusal, and RaiseEnvelope has a separate message for
  // it.
  return it != json.end() && it->is_array();
}

// Only the first error is reported, in the operation's form; its code and
// description are read under the operation's null rule.
[[noreturn]] void RaiseEnvelope(const TJson& json, TOperation op, int status) {
  const TJson& errors = json.at("errors");
  // front() must not be called on an empty array, so this case has to come first.
  if (errors.empty())
    throw EAsaasException(ServiceMessage(op,
                                         "the service refused the request with an empty "
                                         "error list"),
                          TAsaasFailure::Service, TQDCloudFailure::Other, status);
  // Both stay empty when the first error is null; the message is then raised with bare labels.
  std::string code, description;
  if (errors.front().is_object()) {
    // With the null rule off, a null code or description raises EJsonConversion here; RaiseStatus
    // catches that and keeps the status.
    const TJsonReader first(errors.front(), NullRuleOf(op));
    code = first.Text("code");
    description = first.Text("description");
  } else if (!errors.front().is_null()) {
    // A bare string, number or boolean serves as the description. A nested array makes ValueAsText
    // raise instead.
    description = ValueAsText(errors.front(), "errors");
  }
  if (IsWrite(op))
    throw EAsaasException("Error API Asaas | code: " + code + " | description: " + description,
                          TAsaasFailure::Service, TQDCloudFailure::Other, status);
  throw EAsaasException("Error API Asaas ->  code: " + code + ", description: " + description,
                        TAsaasFailure::Service, TQDCloudFailure::Other, status);
}

// A header value that is a whole number of seconds (blanks around allowed).
std::optional<std::int64_t> WholeNumber(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // Ten digits at most keep the sum below 10^10, far from overflowing 64 bits. A longer number
  // counts as no value rather than as a huge one.
  if (value.empty() || value.size() > 10) return std::nullopt;
  std::int64_t n = 0;
  for (const char c : value) {
    // A sign, a point or a blank between digits also ends here, so "-5" and "1.5" give no value.
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Seconds from now until an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"),
// 0 when it has passed. Parsed by hand: the C library's month names follow
// the process's locale.
std::optional<std::int64_t> SecondsUntilHttpDate(std::string_view value) {
  static constexpr std::array<std::string_view, 12> kMonths{
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The weekday before the comma is skipped without being checked.
  const std::size_t comma = value.find(", ");
  if (comma == std::string_view::npos) return std::nullopt;
  value.remove_prefix(comma + 2);
  // "06 Nov 1994 08:49:37 GMT" has exactly 24 characters. The fixed offsets below (day 0, month 3,
  // year 7, hour 12, minute 15, second 18) rely on this test to stay inside the text.
  if (value.size() != 24 || value.substr(20) != " GMT") return std::nullopt;
  // WholeNumber trims blanks, so a day padded as " 6" is read as 6.
  const auto number = [&](std::size_t at, std::size_t n) {
    return WholeNumber(value.substr(at, n));
  };
  const auto day = number(0, 2), year = number(7, 4), hour = number(12, 2), minute = number(15, 2),
             second = number(18, 2);
  // Ends at 12 when no name matches, which the test below refuses. The comparison is
  // case-sensitive.
  int month = 0;
  while (month < 12 && kMonths[static_cast<std::size_t>(month)] != value.substr(3, 3)) ++month;
  // The optionals are tested first because the later conditions dereference them. A second of 60
  // is let through for leap seconds and counts as the start of the next minute.
  if (!day || !year || !hour || !minute || !second || month == 12 || value[2] != ' ' ||
      value[6] != ' ' || value[11] != ' ' || value[14] != ':' || value[17] != ':' ||
      !IsValidDate(static_cast<int>(*year), month + 1, static_cast<int>(*day)) || *hour > 23 ||
      *minute > 59 || *second > 60)
    return std::nullopt;
  // Taking off the day number of 1970-01-01 gives days on the Unix scale, the one system_clock
  // counts on.
  const std::int64_t days =
      DaysSinceEpoch1899(static_cast<int>(*year), month + 1, static_cast<int>(*day)) -
      DaysSinceEpoch1899(1970, 1, 1);
  // For the date in the example above, 9075 days and 08:49:37 give 784111777.
  const std::int64_t at = ((days * 24 + *hour) * 60 + *minute) * 60 + *second;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  return at > now ? at - now : 0;
}

// When the service will take requests again: Retry-After (seconds or a
// date), else RateLimit-Reset.
std::optional<std::int64_t> RetryWait(const TQDCloud& cloud) {
  const std::string retryAfter = cloud.LastHeader("Retry-After");
  // Plain seconds are tried before the date form. A Retry-After that is empty or fits neither form
  // falls through to RateLimit-Reset, which is read as seconds only.
  if (auto seconds = WholeNumber(retryAfter)) return seconds;
  if (auto seconds = SecondsUntilHttpDate(retryAfter)) return seconds;
  return WholeNumber(cloud.LastHeader("RateLimit-Reset"));
}

std::string Plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string TryAgainText(std::optional<std::int64_t> wait) {
  if (!wait) return "Tente novamente mais tarde.";
  const std::int64_t s = *wait;
  if (s <= 0) return "Tente novamente em instantes.";
  if (s < 60) return "Tente novamente em " + Plural(s, "segundo", "segundos") + ".";
  // Rounded up, so that nobody is told to come back too early: 61 s become 2 minutes, and 3601 s
  // become 61 minutes, shown as one hour and one minute.
  const std::int64_t minutes = (s + 59) / 60;
  if (minutes < 60) return "Tente novamente em " + Plural(minutes, "minuto", "minutos") + ".";
  const std::int64_t hours = minutes / 60, rest = minutes % 60;
  return "Tente novamente em " + Plural(hours, "hora", "horas") +
         (rest ? " e " + Plural(rest, "minuto", "minutos") : std::string()) + ".";
}

// A reply outside 2xx. Its body is looked at only for an error envelope.
[[noreturn]] void RaiseStatus(const std::string& text, TOperation op, int status,
                              std::optional<std::int64_t> retryWait) {
  // Parsed without exceptions: a body that is not JSON, such as an HTML error page, yields a
  // discarded value that is not an object, and the status alone is reported.
  const TJson json = TJson::parse(text, nullptr, false);
  const bool envelope = json.is_object() && IsEnvelope(json);
  // Comes before the general envelope case because the message must also say when to try again.
  // The envelope's description, if there is one, only replaces the default reason.
  if (status == 429) {
    std::string reason = "limite de requisições atingido";
    if (envelope && !json["errors"].empty() && json["errors"][0].is_object()) {
      const auto it = json["errors"][0].find("description");
      // The type is tested by hand instead of through TJsonReader, so a null or numeric
      // description keeps the default reason and raises nothing.
      if (it != json["errors"][0].end() && it->is_string() &&
          !it->get_ref<const std::string&>().empty())
        reason = it->get<std::string>();
    }
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    // Short enough that when to try again survives the cut of the whole message.
    reason = CutMessage(reason, 300);
    // The reason lost its trailing points above, so exactly one is added here. A 90 s wait ends
    // the message with "atingido. Tente novamente em 2 minutos."
    throw EAsaasException(
        ServiceMessage(op, "HTTP 429: " + reason + ". " + TryAgainText(retryWait)),
        TAsaasFailure::Service, TQDCloudFailure::Other, status);
  }
  if (envelope) {
    try {
      RaiseEnvelope(json, op, status);
    } catch (const EJsonConversion& e) {
      // Its parts broke the null rule: the same message, still a refusal with its status.
      throw EAsaasException(e.what(), TAsaasFailure::Service, TQDCloudFailure::Other, status);
    }
  }
  // Without an envelope the body is left out of the message; only the status is given.
  throw EAsaasException(ServiceMessage(op, "HTTP " + std::to_string(status)),
                        TAsaasFailure::Service, TQDCloudFailure::Other, status);
}

// Known becomes true as soon as one of the three headers holds a number. Fields whose header is
// missing or unreadable keep the defaults of TRateLimit.
TRateLimit RateLimitOf(const TQDCloud& cloud) {
  TRateLimit limit;
  const auto read = [&](const char* name, int& into) {
    const auto value = WholeNumber(cloud.LastHeader(name));
    if (!value) return;
    // WholeNumber can return up to 9999999999, more than a 32-bit int holds, so the value is
    // capped before the cast.
    into = static_cast<int>(std::min<std::int64_t>(*value, 2'000'000'000));
    limit.Known = true;
  };
  read("RateLimit-Limit", limit.Limit);
  read("RateLimit-Remaining", limit.Remaining);
  read("RateLimit-Reset", limit.Reset);
  return limit;
}

}  // namespace

// In the usage the header shows, the frame is built outside CatchAll, so these refusals reach the
// caller exactly as raised. The set of forbidden characters is given with its length, 3, because
// it holds a NUL that would otherwise end the literal early.
TAsaasFrame::TAsaasFrame(TQDAsaas& client, TOperation operation)
    : FClient(client), FOperation(operation) {
  client.CheckApiKey();
  // A line break would end the header early and let the rest of the key
  // smuggle headers in; the key itself is never repeated in the message.
  if (client.ApiKey().find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    RefuseUsage("Error API Asaas | ApiKey contém quebra de linha ou caractere nulo");
  if (!IsSafeApiRoot(client.ApiRoot(client.Ambiente())))
    RefuseUsage(std::string(kUnsafeRootMessage));
}

void RefuseUsage(const std::string& message) {
  throw EAsaasException(message, TAsaasFailure::Usage);
}

// find_first_not_of returns npos for an empty text as well as for one made only of blanks, so a
// single test covers both.
void RequireId(std::string_view id) {
  if (id.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos)
    RefuseUsage("Error API Asaas | Id não informado!");
}

// Takes the root apart by hand: scheme, then authority, then host. Anything that does not fit the
// expected shape returns false, so a doubtful root is refused.
bool IsSafeApiRoot(std::string_view root) {
  // Lowers ASCII letters only, so the result does not depend on the process's locale.
  const auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  const std::size_t schemeEnd = root.find("://");
  if (schemeEnd == std::string_view::npos) return false;
  const std::string scheme = lower(root.substr(0, schemeEnd));
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  std::string_view authority = root.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host;
  // An IPv6 host holds colons itself, so it is cut at the bracket and not at the first colon:
  // "[::1]:8080" gives "::1".
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  const std::string name = lower(host);
  if (name == "localhost" || name == "::1") return true;
  // Only the plain dotted form: "127.1" or "0x7f.0.0.1" are not worth the doubt.
  int parts = 0;
  std::string_view rest = name;
  // Each round checks one part between dots. A leading, trailing or doubled dot makes an empty
  // part and is refused.
  while (true) {
    const std::size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    // The length and digit tests above make this stoi safe from raising. Only the first part is
    // tied to 127; the others may be 0 to 255.
    if (std::stoi(std::string(part)) > 255 || (parts == 0 && part != "127")) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts == 4;
}

std::optional<TReply> TAsaasFrame::Send(const std::string& path) { return Exchange(path, nullptr); }

std::optional<TReply> TAsaasFrame::Send(const std::string& path, const TJson& body) {
  return Exchange(path, &body);
}

// Raw has to finish before the status is read, since the status is that of the request just sent.
// The retry headers are looked up only for a 429.
std::optional<TReply> TAsaasFrame::Exchange(const std::string& path, const TJson* body) {
  const std::string text = Raw(path, body, false);
  TQDCloud& cloud = FClient.Transport();
  const int status = cloud.LastStatus();
  return ReadReply(text, FOperation, status, status == 429 ? RetryWait(cloud) : std::nullopt);
}

std::string TAsaasFrame::SendForBytes(const std::string& path) {
  std::string bytes = Raw(path, nullptr, true);
  TQDCloud& cloud = FClient.Transport();
  const int status = cloud.LastStatus();
  // Refusals and an unexpected JSON reply are read as every other reply is.
  if (status < 200 || status > 299 || bytes.starts_with('{')) {
    // Raises for a refusal or an error envelope, but returns normally for an ordinary JSON object;
    // the throw below ends that case.
    ReadReply(bytes, FOperation, status, status == 429 ? RetryWait(cloud) : std::nullopt);
    throw EAsaasException(ServiceMessage(FOperation, "the reply is JSON, not the file asked for"),
                          TAsaasFailure::Service, TQDCloudFailure::Other, status);
  }
  return bytes;
}

// Leaves the status unjudged for its callers. A stop seen here raises before the headers are
// touched and leaves the client's last rate limit as it was.
std::string TAsaasFrame::Raw(const std::string& path, const TJson* body, bool bytes) {
  // Stopped before sending: nothing reached the service, whatever the verb.
  if (FClient.FStopToken.stop_requested())
    throw EAsaasException("Operação cancelada", TAsaasFailure::Cancelled,
                          TQDCloudFailure::Cancelled);
  TQDCloud& cloud = FClient.Transport();
  // The list belongs to the transport and outlives the request; without the clear, the
  // access_token entries of earlier requests would pile up.
  cloud.Headers().clear();
  cloud.SetContentType(std::string(kContentType));
  cloud.Headers().emplace_back("access_token", FClient.ApiKey());
  const std::string url = FClient.ApiRoot(FClient.Ambiente()) + path;

  // The limits of whatever reply came, also when the request then failed.
  struct TRememberRateLimit {
    TQDAsaas& client;
    const TQDCloud& cloud;
    // As a destructor it runs on return and on throw alike, once the transport call has ended.
    ~TRememberRateLimit() { client.SetLastRateLimit(RateLimitOf(cloud)); }
  } rememberRateLimit{FClient, cloud};

  try {
    // A file is fetched with GetBytes whatever the operation is; otherwise Transfer chooses the
    // verb.
    return bytes ? cloud.GetBytes(url, cloud.Headers()) : Transfer(cloud, url, body);
  } catch (const EQDCloudException& e) {
    // The service may have acted on a write before the cancel reached the
    // connection: an operator who simply repeats it could charge twice.
    if (e.Failure() == TQDCloudFailure::Cancelled && FOperation != TOperation::Read &&
        FOperation != TOperation::ReadStrict)
      throw EAsaasException(std::string(kCancelledWriteMessage), TAsaasFailure::Cancelled,
                            TQDCloudFailure::Cancelled);
    // Other failures, and a cancelled read, which has nothing to undo, go on unchanged for
    // RethrowAsAsaas to translate.
    throw;
  }
}

// A missing body for Write or Update is a programming error and raises logic_error before anything
// is sent. Read and Delete ignore a body if one is given.
std::string TAsaasFrame::Transfer(TQDCloud& cloud, const std::string& url, const TJson* body) {
  std::string text;
  switch (FOperation) {
    case TOperation::Write:
      if (!body) throw std::logic_error("A write operation must send a body");
      text = cloud.Post(url, SerializeBody(*body), cloud.Headers());
      break;
    case TOperation::Update:
      if (!body) throw std::logic_error("An update operation must send a body");
      text = cloud.Put(url, SerializeBody(*body), cloud.Headers());
      break;
    case TOperation::Read:
    case TOperation::ReadStrict:
      text = cloud.Get(url, nullptr, cloud.Headers());
      break;
    case TOperation::Delete:
      text = cloud.Delete(url, nullptr, cloud.Headers());
      break;
  }
  return text;
}

std::optional<TReply> ReadReply(const std::string& text, TOperation op, int status,
                                std::optional<std::int64_t> retryWait) {
  // A refusal never reads as success, whatever its body: an empty 503 must
  // not look like a write that was done.
  if (status == 0)
    throw EAsaasException(ServiceMessage(op, "reply without an HTTP status"),
                          TAsaasFailure::Transport, TQDCloudFailure::Broken);
  // Does not return, so everything below deals with a 2xx status.
  if (status < 200 || status > 299) RaiseStatus(text, op, status, retryWait);
  if (text.empty()) return std::nullopt;

  // The null rule is stored beside the JSON so that Reader() later applies the rule of the
  // operation that fetched it. Malformed text makes parse raise.
  TReply reply{TJson::parse(text), NullRuleOf(op)};
  if (!reply.Json.is_object())
    throw EJsonConversion(std::string("The reply is not a JSON object but a JSON ") +
                          reply.Json.type_name());
  // An envelope is a refusal even when it arrives with a 2xx status.
  if (IsEnvelope(reply.Json)) RaiseEnvelope(reply.Json, op, status);
  return reply;
}

std::string CutMessage(std::string_view text, std::size_t maxBytes) {
  constexpr std::string_view kMark = "...";
  if (text.size() <= maxBytes) return std::string(text);
  // Room for the mark comes out of the limit: with 512 the cut starts at byte 509. It then moves
  // back over UTF-8 continuation bytes (10xxxxxx), so that no character is split.
  std::size_t cut = maxBytes > kMark.size() ? maxBytes - kMark.size() : 0;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + std::string(kMark);
}

// Throws the current exception again just to sort it by type. Handlers are tried in order, so
// std::exception has to stay after the specific classes.
void RethrowAsAsaas() {
  try {
    throw;
  } catch (const EAsaasException& e) {
    // Built anew instead of passed on, because the message may need cutting; kind, transport
    // failure and status are carried over.
    throw EAsaasException(CutMessage(e.what()), e.Failure(), e.TransportFailure(), e.HttpStatus());
  } catch (const EQDCloudException& e) {
    // The transport's own wording for a cancel is replaced by the fixed text; its other failures
    // keep theirs.
    if (e.Failure() == TQDCloudFailure::Cancelled)
      throw EAsaasException("Operação cancelada", TAsaasFailure::Cancelled, e.Failure());
    throw EAsaasException(CutMessage(e.what()), TAsaasFailure::Transport, e.Failure());
  } catch (const std::exception& e) {
    throw EAsaasException(CutMessage(e.what()));
  } catch (...) {
    throw EAsaasException("Error API Asaas | unknown failure");
  }
}

}  // namespace QD::detail
