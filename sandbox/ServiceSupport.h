// Shared pieces of the sandbox's request handling: refusals, reading typed
// fields from request bodies and query strings, writing JSON values.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "SandboxService.h"

namespace QD::Sandbox {

struct TApiErrorItem {
  std::string Code;
  std::string Description;
};

// A refusal: the HTTP status and the items of the error envelope.
class TApiError : public std::runtime_error {
 public:
  TApiError(int status, std::vector<TApiErrorItem> items)
      : std::runtime_error(items.empty() ? "refused" : items.front().Code),
        Status(status),
        Items(std::move(items)) {}
  int Status;
  std::vector<TApiErrorItem> Items;
};

[[noreturn]] inline void Fail(int status, std::string code, std::string description) {
  throw TApiError(status, {{std::move(code), std::move(description)}});
}

// Collects every problem of one request, so one reply names them all.
class TErrors {
 public:
  void Add(std::string code, std::string description) {
    FItems.push_back({std::move(code), std::move(description)});
  }
  bool Empty() const { return FItems.empty(); }
  void ThrowIfAny(int status = 400) {
    if (!FItems.empty()) throw TApiError(status, FItems);
  }

 private:
  std::vector<TApiErrorItem> FItems;
};

// Typed access to a request body; a key of the wrong JSON type is recorded as
// "invalid_<key>" and reads as absent. Empty strings read as absent too.
class TBodyReader {
 public:
  TBodyReader(const TJson& body, TErrors& errors, std::string prefix = "")
      : FBody(body), FErrors(errors), FPrefix(std::move(prefix)) {}
  bool Present(const char* key) const { return FBody.contains(key); }
  std::optional<std::string> Text(const char* key);
  std::optional<bool> Bool(const char* key);
  std::optional<std::int64_t> Integer(const char* key);
  // Money as whole cents; fractions of a cent are rounded.
  std::optional<std::int64_t> Cents(const char* key);
  // Digits given either as a JSON string or a JSON integer.
  std::optional<std::string> DigitText(const char* key);

 private:
  void WrongType(const char* key, const char* what);
  const TJson& FBody;
  TErrors& FErrors;
  std::string FPrefix;
};

// A request's body as a JSON object, an empty one for no body; any other
// text is the 400 invalid_object.
TJson ParseBody(const TApiRequest& request);
// The reply of a route's `reply`; without one, the 405 of an address the
// route knows (`known`) or the 404 of one it does not.
TApiResponse RouteReply(const std::optional<TJson>& reply, bool known, const TApiRequest& request);

std::optional<std::string> QueryValue(const std::vector<std::pair<std::string, std::string>>& query,
                                      const std::string& key);

struct TPage {
  std::int64_t Limit = 10;
  std::int64_t Offset = 0;
};
TPage ReadPage(const std::vector<std::pair<std::string, std::string>>& query);
TJson ListEnvelope(std::vector<TJson> all, const TPage& page);
// The envelope of a page already cut from `total` matching records.
TJson ListEnvelope(std::vector<TJson> data, std::int64_t total, const TPage& page);

// The reply of a removal: {"deleted": true, "id": ...}.
TJson DeletedJson(const std::string& id);
TJson MoneyJson(std::int64_t cents);
TJson TextJson(const TText& text);
TJson DateJson(const std::optional<TDay>& day);
// A stored card as charges and subscriptions show it; null without one.
TJson CardJson(const std::optional<TCardRecord>& card);

// The local time of day now, "HH:MM:SS".
std::string ClockTime();

bool LooksLikeEmail(const std::string& text);
std::size_t Utf8Length(const std::string& text);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);
// The text as the two comparisons above see it.
std::string LowerCase(const std::string& text);
bool ContainsIgnoreCase(const std::string& haystack, const std::string& needle);

}  // namespace QD::Sandbox
