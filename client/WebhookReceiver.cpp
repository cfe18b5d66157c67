// Checking and reading one webhook delivery.
#include <algorithm>
#include <array>

#include "AsaasJson.h"
#include "AsaasRecords.h"
#include "QDWebhookReceiver.h"

namespace QD {

namespace {

using detail::TJson;

// Decides whether one webhook delivery is accepted and turns its body into an event.
// ReceiveWebhook settles the token first and only then passes the body to ReadWebhookEvent, which
// checks size, JSON form and event name before reading any field. The entity is found by its key,
// its dates are normalised in the parsed copy, and payments and subscriptions are read into their
// records. Each failed check leaves through Refuse with a receipt that is not accepted.
constexpr std::string_view kTokenHeader = "asaas-access-token";

TWebhookReceipt Refuse(TWebhookRefusal why, std::string reason) {
  TWebhookReceipt r;
  r.Refusal = why;
  r.Reason = std::move(reason);
  return r;
}

// The body keys of the service's event categories.
constexpr auto kEntityKeys =
    std::to_array<std::string_view>({"payment", "subscription", "invoice", "transfer", "bill",
                                     "anticipation", "accountStatus", "checkout"});

// Entity dates the service has been seen to write as dd/MM/yyyy in
// deliveries; rewritten to yyyy-MM-dd so the reply readers take them.
constexpr auto kDateKeys = std::to_array<std::string_view>(
    {"dateCreated", "dueDate", "originalDueDate", "nextDueDate", "endDate", "paymentDate",
     "clientPaymentDate", "confirmedDate", "creditDate", "estimatedCreditDate"});

// An empty text passes as well; NormaliseDates calls this only with pieces of fixed length.
bool IsDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

void NormaliseDates(TJson& entity) {
  for (std::string_view key : kDateKeys) {
    auto it = entity.find(std::string(key));
    if (it == entity.end() || !it->is_string()) continue;
    const std::string& text = it->get_ref<const std::string&>();
    // The length test comes first because it makes the indexing and the substr calls valid.
    // "05/03/2024" becomes "2024-03-05". Only the shape is checked, not the calendar, and a text
    // of another shape is left for the readers as it is.
    if (text.size() == 10 && text[2] == '/' && text[5] == '/' && IsDigits(text.substr(0, 2)) &&
        IsDigits(text.substr(3, 2)) && IsDigits(text.substr(6, 4))) {
      *it = text.substr(6, 4) + "-" + text.substr(3, 2) + "-" + text.substr(0, 2);
    }
  }
}

}  // namespace

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Every byte of the longer text is visited whatever the contents.
  const std::size_t n = std::max(a.size(), b.size());
  // Unequal lengths set a bit that the loop can only add to, never clear. It is needed because the
  // shorter text is padded with zeros: "a" against "a" plus a zero byte shows no difference in the
  // loop.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

TWebhookReceipt ReadWebhookEvent(std::string_view body, std::size_t maxBodyBytes) {
  // Tested before parsing, so an oversized body costs no parsing work. A body of exactly
  // maxBodyBytes passes.
  if (body.size() > maxBodyBytes)
    return Refuse(TWebhookRefusal::TooLarge, "o corpo tem " + std::to_string(body.size()) +
                                                 " bytes, acima do limite de " +
                                                 std::to_string(maxBodyBytes));
  // The last argument turns parse exceptions off: malformed text gives a discarded value, tested
  // next, instead of a throw outside the try block.
  TJson json = TJson::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return Refuse(TWebhookRefusal::NotAnEvent, "o corpo não é um objeto JSON");
  const auto name = json.find("event");
  if (name == json.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
    return Refuse(TWebhookRefusal::NotAnEvent, "o corpo não tem o nome do evento (event)");
  TWebhookReceipt receipt;
  try {
    TWebhookEvent& e = receipt.Event;
    std::string stamp;
    {
      const detail::TJsonReader r(json, true);
      e.Id = r.Text("id");
      e.Event = r.Enum<TWebhookEventType>("event");
      stamp = r.Text("dateCreated");
      const detail::TJsonReader account = r.Object("account");
      e.AccountId = account.Text("id");
      e.AccountOwnerId = account.Text("ownerId");
    }
    // "yyyy-MM-dd HH:mm:ss", read as the reply dates with a time are.
    if (stamp.size() > 10 && stamp[10] == ' ') stamp[10] = 'T';
    // "2024-03-05 10:20:30" arrives here as "2024-03-05T10:20:30"; a stamp of ten characters or
    // fewer is passed on unchanged.
    e.DateCreated = detail::DateFromText(stamp);
    // The entity's key names its category; a new top-level object the
    // service adds later must not be taken for it.
    std::string key;
    // The order of kEntityKeys decides when several are present: with both "payment" and
    // "subscription" objects, "payment" wins. A key whose value is null or not an object is passed
    // over.
    for (std::string_view known : kEntityKeys) {
      const auto it = json.find(std::string(known));
      if (it != json.end() && it->is_object()) {
        key = known;
        break;
      }
    }
    // Fallback for a category not in the list: the first top-level object other than "account"
    // gives the key. A key found above ends the loop at once.
    for (auto& [name, value] : json.items()) {
      if (!key.empty()) break;
      if (name != "account" && value.is_object()) key = name;
    }
    // An event without an entity is still accepted, with EntityKey left as it was.
    if (!key.empty()) {
      e.EntityKey = key;
      TJson& entity = json[key];
      NormaliseDates(entity);
      const detail::TJsonReader r(entity, true);
      // For other categories the caller gets only the key and the raw Body.
      if (key == "payment") detail::ReadPayment(r, e.Payment);
      if (key == "subscription") detail::ReadSubscription(r, e.Subscription);
    }
  } catch (const std::exception& error) {
    // Builds a fresh receipt, so a half-read event never reaches the caller.
    return Refuse(TWebhookRefusal::NotAnEvent,
                  std::string("o evento não pôde ser lido: ") + error.what());
  }
  // The text as received, so entity dates keep their original form here even when NormaliseDates
  // changed the parsed copy.
  receipt.Event.Body = std::string(body);
  receipt.Accepted = true;
  return receipt;
}

TWebhookReceipt ReceiveWebhook(const TWebhookHeaders& headers, std::string_view body,
                               std::string_view expectedToken, std::size_t maxBodyBytes) {
  if (expectedToken.empty())
    return Refuse(TWebhookRefusal::NoTokenSet,
                  "nenhum token esperado foi configurado: sem ele nenhuma entrega é aceita");
  // Points into headers, so nothing is copied; it is set whenever seen is above zero, which the
  // later dereference relies on.
  const std::string* token = nullptr;
  int seen = 0;
  for (const auto& [name, value] : headers) {
    if (!detail::EqualsNoCase(name, kTokenHeader)) continue;
    ++seen;
    token = &value;
  }
  if (seen == 0)
    return Refuse(TWebhookRefusal::MissingToken,
                  "a entrega não tem o cabeçalho asaas-access-token");
  // Two values would leave the choice to whichever proxy reads it: refused.
  if (seen > 1 || !ConstantTimeEquals(*token, expectedToken))
    return Refuse(TWebhookRefusal::WrongToken, "o token da entrega não confere");
  return ReadWebhookEvent(body, maxBodyBytes);
}

}  // namespace QD
