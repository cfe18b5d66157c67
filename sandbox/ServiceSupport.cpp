// Shared pieces of the sandbox's request handling.
#include "ServiceSupport.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>

namespace QD::Sandbox {

// Only records the problem and lets the read go on, so a caller can gather several bad fields
// before refusing. The code holds the bare key; FPrefix appears in the message alone.
void TBodyReader::WrongType(const char* key, const char* what) {
  FErrors.Add(std::string("invalid_") + key,
              "O campo " + FPrefix + key + " deve ser " + what + ".");
}

// A missing key, a JSON null and an empty string all give nullopt without an error. A caller that
// must tell them apart has to ask Present() as well.
std::optional<std::string> TBodyReader::Text(const char* key) {
  if (!FBody.contains(key) || FBody[key].is_null()) return std::nullopt;
  if (!FBody[key].is_string()) {
    WrongType(key, "um texto");
    return std::nullopt;
  }
  std::string value = FBody[key].get<std::string>();
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<bool> TBodyReader::Bool(const char* key) {
  if (!FBody.contains(key) || FBody[key].is_null()) return std::nullopt;
  if (!FBody[key].is_boolean()) {
    WrongType(key, "true ou false");
    return std::nullopt;
  }
  return FBody[key].get<bool>();
}

// Accepts a float only when it holds a whole number: 3.0 reads as 3, while 3.5 is recorded as
// invalid. Below 1e15 a double still represents each integer exactly, and the cast cannot
// overflow.
std::optional<std::int64_t> TBodyReader::Integer(const char* key) {
  if (!FBody.contains(key) || FBody[key].is_null()) return std::nullopt;
  const TJson& v = FBody[key];
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
      return static_cast<std::int64_t>(d);
    }
  }
  WrongType(key, "um número inteiro");
  return std::nullopt;
}

std::optional<std::int64_t> TBodyReader::Cents(const char* key) {
  if (!FBody.contains(key) || FBody[key].is_null()) return std::nullopt;
  const TJson& v = FBody[key];
  if (v.is_number()) {
    const double d = v.get<double>();
    // Rounds instead of truncating because decimal amounts are inexact in binary: 19.99 * 100
    // gives 1998.9999999999998, which a cast would make 1998 and llround makes 1999. The 1e13
    // bound keeps the result within int64.
    if (std::isfinite(d) && std::fabs(d) < 1e13) return std::llround(d * 100.0);
  }
  WrongType(key, "um número");
  return std::nullopt;
}

std::optional<std::string> TBodyReader::DigitText(const char* key) {
  if (!FBody.contains(key) || FBody[key].is_null()) return std::nullopt;
  const TJson& v = FBody[key];
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    return std::to_string(v.get<std::int64_t>());
  }
  if (v.is_string()) {
    std::string text = v.get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
  }
  WrongType(key, "um texto de dígitos");
  return std::nullopt;
}

TJson ParseBody(const TApiRequest& request) {
  if (request.Body.empty()) return TJson::object();
  // With exceptions off, a syntax error comes back as a discarded value, which gets the same 400
  // as valid JSON of another kind, such as [] or 5.
  TJson body = TJson::parse(request.Body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    Fail(400, "invalid_object", "O corpo da requisição deve ser um objeto JSON válido.");
  }
  return body;
}

TApiResponse RouteReply(const std::optional<TJson>& reply, bool known, const TApiRequest& request) {
  if (!reply) {
    if (known) {
      Fail(405, "method_not_allowed",
           "O método " + request.Method + " não é atendido neste endereço pelo sandbox local.");
    }
    Fail(404, "not_found", "O endpoint solicitado não existe: " + request.Path);
  }
  TApiResponse response;
  response.Body = reply->dump();
  return response;
}

std::optional<std::string> QueryValue(const std::vector<std::pair<std::string, std::string>>& query,
                                      const std::string& key) {
  for (const auto& [k, v] : query) {
    // The first entry with the key decides: if its value is empty, the key reads as absent even
    // when it comes again with a value.
    if (k == key) return v.empty() ? std::nullopt : std::optional<std::string>(v);
  }
  return std::nullopt;
}

namespace {

std::optional<std::int64_t> ParseCount(const std::string& text) {
  // Nine digits at most keep the value below 1e9, so Offset + Limit cannot overflow later. Signs
  // and spaces are refused like letters.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

TPage ReadPage(const std::vector<std::pair<std::string, std::string>>& query) {
  TPage page;
  TErrors errors;
  if (auto limit = QueryValue(query, "limit")) {
    auto value = ParseCount(*limit);
    if (!value || *value < 1) {
      errors.Add("invalid_limit", "O parâmetro limit deve ser um número inteiro entre 1 e 100.");
    } else {
      // The service's maximum; larger requests are served a full page.
      page.Limit = std::min<std::int64_t>(*value, 100);
    }
  }
  if (auto offset = QueryValue(query, "offset")) {
    auto value = ParseCount(*offset);
    if (!value) {
      errors.Add("invalid_offset", "O parâmetro offset deve ser um número inteiro positivo.");
    } else {
      page.Offset = *value;
    }
  }
  errors.ThrowIfAny();
  return page;
}

// Cuts the page out of the full list, whose size becomes totalCount. With 25 records, limit 10 and
// offset 20 the loop moves records 20 to 24, and hasMore is false since 30 is not below 25. An
// offset past the end gives empty data, not an error.
TJson ListEnvelope(std::vector<TJson> all, const TPage& page) {
  const auto total = static_cast<std::int64_t>(all.size());
  std::vector<TJson> data;
  for (std::int64_t i = page.Offset; i < total && i < page.Offset + page.Limit; ++i) {
    data.push_back(std::move(all[static_cast<std::size_t>(i)]));
  }
  return ListEnvelope(std::move(data), total, page);
}

TJson ListEnvelope(std::vector<TJson> data, std::int64_t total, const TPage& page) {
  TJson envelope = TJson::object();
  envelope["object"] = "list";
  envelope["hasMore"] = page.Offset + page.Limit < total;
  envelope["totalCount"] = total;
  envelope["limit"] = page.Limit;
  envelope["offset"] = page.Offset;
  envelope["data"] = TJson(std::move(data));
  return envelope;
}

TJson DeletedJson(const std::string& id) {
  TJson reply = TJson::object();
  reply["deleted"] = true;
  reply["id"] = id;
  return reply;
}

std::string ClockTime() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[9];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

TJson MoneyJson(std::int64_t cents) {
  // Whole amounts become JSON integers, others doubles: 1000 cents give 10 and 1050 give 10.5.
  if (cents % 100 == 0) return cents / 100;
  return static_cast<double>(cents) / 100.0;
}

TJson TextJson(const TText& text) { return text ? TJson(*text) : TJson(nullptr); }

TJson CardJson(const std::optional<TCardRecord>& card) {
  if (!card) return nullptr;
  return {{"creditCardNumber", card->LastDigits},
          {"creditCardBrand", card->Brand},
          {"creditCardToken", card->Token}};
}

TJson DateJson(const std::optional<TDay>& day) {
  return day ? TJson(FormatIsoDate(*day)) : TJson(nullptr);
}

bool LooksLikeEmail(const std::string& text) {
  const auto at = text.find('@');
  if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos) {
    return false;
  }
  const std::string domain = text.substr(at + 1);
  const auto dot = domain.rfind('.');
  // The domain's last dot may not open it and needs a character after it: "a.b" has the dot at 1
  // and size 3, so it passes, while "a." has size 2 and is refused.
  if (dot == std::string::npos || dot == 0 || dot + 2 > domain.size()) return false;
  return std::none_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isspace(c) || c == ',' || c == ';' || c == '<' || c == '>';
  });
}

std::size_t Utf8Length(const std::string& text) {
  // Skips UTF-8 continuation bytes (10xxxxxx) and so counts code points: "ção" is five bytes and
  // gives 3.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

namespace {
std::string Lower(std::string text) {
  // tolower is undefined for negative values, hence the cast to unsigned char. Bytes are folded
  // one by one, so under the "C" locale "É" and "é" stay different.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
}  // namespace

bool EqualsIgnoreCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::string LowerCase(const std::string& text) { return Lower(text); }

bool ContainsIgnoreCase(const std::string& haystack, const std::string& needle) {
  // An empty needle is found in any text.
  return Lower(haystack).find(Lower(needle)) != std::string::npos;
}

}  // namespace QD::Sandbox
