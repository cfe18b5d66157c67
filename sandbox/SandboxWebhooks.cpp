// Webhook configurations: create, list, read, update, remove, lift the
// penalty; the rules the service applies to their fields.
#include "SandboxWebhooks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "ServiceSupport.h"

namespace QD::Sandbox {

namespace {

// Every event name the service lets a webhook subscribe to.
constexpr auto kEventNames = std::to_array<std::string_view>({
    "PAYMENT_CREATED",
    "PAYMENT_UPDATED",
    "PAYMENT_CONFIRMED",
    "PAYMENT_RECEIVED",
    "PAYMENT_OVERDUE",
    "PAYMENT_DELETED",
    "PAYMENT_RESTORED",
    "PAYMENT_REFUNDED",
    "PAYMENT_PARTIALLY_REFUNDED",
    "PAYMENT_REFUND_IN_PROGRESS",
    "PAYMENT_REFUND_DENIED",
    "PAYMENT_RECEIVED_IN_CASH_UNDONE",
    "PAYMENT_AUTHORIZED",
    "PAYMENT_CREDIT_CARD_CAPTURE_REFUSED",
    "PAYMENT_AWAITING_RISK_ANALYSIS",
    "PAYMENT_APPROVED_BY_RISK_ANALYSIS",
    "PAYMENT_REPROVED_BY_RISK_ANALYSIS",
    "PAYMENT_ANTICIPATED",
    "PAYMENT_CHARGEBACK_REQUESTED",
    "PAYMENT_CHARGEBACK_DISPUTE",
    "PAYMENT_AWAITING_CHARGEBACK_REVERSAL",
    "PAYMENT_DUNNING_REQUESTED",
    "PAYMENT_DUNNING_RECEIVED",
    "PAYMENT_BANK_SLIP_VIEWED",
    "PAYMENT_CHECKOUT_VIEWED",
    "PAYMENT_BANK_SLIP_CANCELLED",
    "PAYMENT_SPLIT_CANCELLED",
    "PAYMENT_SPLIT_DIVERGENCE_BLOCK",
    "PAYMENT_SPLIT_DIVERGENCE_BLOCK_FINISHED",
    "PAYMENT_SPLIT_DONE",
    "SUBSCRIPTION_CREATED",
    "SUBSCRIPTION_UPDATED",
    "SUBSCRIPTION_INACTIVATED",
    "SUBSCRIPTION_DELETED",
    "SUBSCRIPTION_SPLIT_DISABLED",
    "SUBSCRIPTION_SPLIT_DIVERGENCE_BLOCK",
    "SUBSCRIPTION_SPLIT_DIVERGENCE_BLOCK_FINISHED",
    "INVOICE_CREATED",
    "INVOICE_UPDATED",
    "INVOICE_SYNCHRONIZED",
    "INVOICE_AUTHORIZED",
    "INVOICE_PROCESSING_CANCELLATION",
    "INVOICE_CANCELED",
    "INVOICE_CANCELLATION_DENIED",
    "INVOICE_ERROR",
    "TRANSFER_CREATED",
    "TRANSFER_PENDING",
    "TRANSFER_IN_BANK_PROCESSING",
    "TRANSFER_BLOCKED",
    "TRANSFER_DONE",
    "TRANSFER_FAILED",
    "TRANSFER_CANCELLED",
    "BILL_CREATED",
    "BILL_PENDING",
    "BILL_BANK_PROCESSING",
    "BILL_PAID",
    "BILL_CANCELLED",
    "BILL_FAILED",
    "BILL_REFUNDED",
    "RECEIVABLE_ANTICIPATION_CANCELLED",
    "RECEIVABLE_ANTICIPATION_SCHEDULED",
    "RECEIVABLE_ANTICIPATION_PENDING",
    "RECEIVABLE_ANTICIPATION_CREDITED",
    "RECEIVABLE_ANTICIPATION_DEBITED",
    "RECEIVABLE_ANTICIPATION_DENIED",
    "RECEIVABLE_ANTICIPATION_OVERDUE",
    "MOBILE_PHONE_RECHARGE_PENDING",
    "MOBILE_PHONE_RECHARGE_CANCELLED",
    "MOBILE_PHONE_RECHARGE_CONFIRMED",
    "MOBILE_PHONE_RECHARGE_REFUNDED",
    "ACCOUNT_STATUS_BANK_ACCOUNT_INFO_APPROVED",
    "ACCOUNT_STATUS_BANK_ACCOUNT_INFO_AWAITING_APPROVAL",
    "ACCOUNT_STATUS_BANK_ACCOUNT_INFO_PENDING",
    "ACCOUNT_STATUS_BANK_ACCOUNT_INFO_REJECTED",
    "ACCOUNT_STATUS_COMMERCIAL_INFO_APPROVED",
    "ACCOUNT_STATUS_COMMERCIAL_INFO_AWAITING_APPROVAL",
    "ACCOUNT_STATUS_COMMERCIAL_INFO_PENDING",
    "ACCOUNT_STATUS_COMMERCIAL_INFO_REJECTED",
    "ACCOUNT_STATUS_COMMERCIAL_INFO_EXPIRED",
    "ACCOUNT_STATUS_COMMERCIAL_INFO_EXPIRING_SOON",
    "ACCOUNT_STATUS_DOCUMENT_APPROVED",
    "ACCOUNT_STATUS_DOCUMENT_AWAITING_APPROVAL",
    "ACCOUNT_STATUS_DOCUMENT_PENDING",
    "ACCOUNT_STATUS_DOCUMENT_REJECTED",
    "ACCOUNT_STATUS_GENERAL_APPROVAL_APPROVED",
    "ACCOUNT_STATUS_GENERAL_APPROVAL_AWAITING_APPROVAL",
    "ACCOUNT_STATUS_GENERAL_APPROVAL_PENDING",
    "ACCOUNT_STATUS_GENERAL_APPROVAL_REJECTED",
    "CHECKOUT_CREATED",
    "CHECKOUT_CANCELED",
    "CHECKOUT_EXPIRED",
    "CHECKOUT_PAID",
    "BALANCE_VALUE_BLOCKED",
    "BALANCE_VALUE_UNBLOCKED",
    "INTERNAL_TRANSFER_CREDIT",
    "INTERNAL_TRANSFER_DEBIT",
    "ACCESS_TOKEN_CREATED",
    "ACCESS_TOKEN_DELETED",
    "ACCESS_TOKEN_DISABLED",
    "ACCESS_TOKEN_ENABLED",
    "ACCESS_TOKEN_EXPIRED",
    "ACCESS_TOKEN_EXPIRING_SOON",
    "PIX_AUTOMATIC_RECURRING_AUTHORIZATION_CREATED",
    "PIX_AUTOMATIC_RECURRING_AUTHORIZATION_ACTIVATED",
    "PIX_AUTOMATIC_RECURRING_AUTHORIZATION_CANCELLED",
    "PIX_AUTOMATIC_RECURRING_AUTHORIZATION_EXPIRED",
    "PIX_AUTOMATIC_RECURRING_AUTHORIZATION_REFUSED",
    "PIX_AUTOMATIC_RECURRING_PAYMENT_INSTRUCTION_CREATED",
    "PIX_AUTOMATIC_RECURRING_PAYMENT_INSTRUCTION_SCHEDULED",
    "PIX_AUTOMATIC_RECURRING_PAYMENT_INSTRUCTION_REFUSED",
    "PIX_AUTOMATIC_RECURRING_PAYMENT_INSTRUCTION_CANCELLED",
    "PIX_AUTOMATIC_RECURRING_ELIGIBILITY_UPDATED",
});

// The match is exact, including case.
bool KnownEvent(const std::string& name) {
  return std::find(kEventNames.begin(), kEventNames.end(), name) != kEventNames.end();
}

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// The token rules of the service: 32 to 255 characters, no blanks, no run of
// five consecutive digits, no character four times in a row, not an API key.
std::optional<std::string> TokenProblem(const std::string& token) {
  // Counts bytes, so an accented letter in UTF-8 counts as two.
  if (token.size() < 32 || token.size() > 255)
    return "O authToken deve ter de 32 a 255 caracteres.";
  for (const char c : token) {
    // The cast matters: isspace is undefined for the negative values that bytes above 127 take
    // where char is signed.
    if (std::isspace(static_cast<unsigned char>(c))) return "O authToken não pode ter espaços.";
  }
  // Each window covers five characters, compared as four neighbouring pairs; it fails if all four
  // rise by one or all four fall by one. "12345" and "98765" are refused, while "12346" passes, as
  // does "89012", since 9 to 0 is not a step of one.
  for (std::size_t i = 0; i + 4 < token.size(); ++i) {
    bool up = true, down = true;
    for (std::size_t k = i; k < i + 4; ++k) {
      const char a = token[k], b = token[k + 1];
      const bool digits = std::isdigit(static_cast<unsigned char>(a)) &&
                          std::isdigit(static_cast<unsigned char>(b));
      up = up && digits && b == a + 1;
      down = down && digits && b == a - 1;
    }
    if (up || down) return "O authToken não pode ter sequências numéricas como 12345.";
  }
  for (std::size_t i = 0; i + 3 < token.size(); ++i) {
    if (token[i] == token[i + 1] && token[i] == token[i + 2] && token[i] == token[i + 3]) {
      return "O authToken não pode repetir um caractere 4 vezes seguidas.";
    }
  }
  if (token.rfind("$aact_", 0) == 0) return "O authToken não pode ser uma chave de API do Asaas.";
  return std::nullopt;
}

}  // namespace

// Splits a URL into scheme, host, port and path, or returns nullopt for one the sandbox does not
// serve. Apply uses it to validate and Send to connect, so both read a URL the same way. The
// scheme must be in lower case.
std::optional<TWebhookTarget> ParseWebhookTarget(const std::string& url) {
  TWebhookTarget t;
  std::string rest;
  if (url.rfind("https://", 0) == 0) {
    t.Https = true;
    rest = url.substr(8);
  } else if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else {
    return std::nullopt;
  }
  const std::size_t slash = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, slash);
  t.Path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (t.Path.front() != '/') t.Path = "/" + t.Path;
  if (const auto hash = t.Path.find('#'); hash != std::string::npos) t.Path.resize(hash);
  // User names and passwords in the URL are refused.
  if (authority.find('@') != std::string::npos) return std::nullopt;
  std::string port;
  // An IPv6 address stands in brackets because it contains colons itself: "[::1]:8080" gives the
  // host "::1" and port 8080. After the bracket only a port may follow.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    t.Host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return std::nullopt;
      port = authority.substr(close + 2);
    }
  } else {
    // Without a colon, substr(0, npos) takes the whole authority as the host.
    const std::size_t colon = authority.rfind(':');
    t.Host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
  }
  if (t.Host.empty()) return std::nullopt;
  // The colon is let through for IPv6 addresses, whose brackets are gone by now.
  for (const char c : t.Host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':') {
      return std::nullopt;
    }
  }
  t.Port = t.Https ? 443 : 80;
  if (!port.empty()) {
    // At most five digits, so stoi cannot overflow or throw; the range check then refuses values
    // such as 0 or 70000.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    t.Port = std::stoi(port);
    if (t.Port < 1 || t.Port > 65535) return std::nullopt;
  }
  // Plain HTTP would carry the token in clear; only this machine may take it.
  if (!t.Https && !IsLoopbackHost(t.Host)) return std::nullopt;
  return t;
}

// Seconds to wait before the given attempt, counted from 1: none before the first, 30 before the
// second, 60 before the third. Index 0 is only padding. From the fifteenth attempt on, the wait
// stays at 10800, three hours.
std::int64_t RetryWaitSeconds(int attempt) {
  static constexpr std::array<std::int64_t, 16> kWaits = {
      0, 0, 30, 60, 210, 300, 900, 1500, 3600, 3600, 3600, 3600, 3600, 7200, 7200, 10800};
  if (attempt < 1) return 0;
  return kWaits[static_cast<std::size_t>(std::min(attempt, 15))];
}

TWebhookService::TWebhookService(TWebhookOptions options)
    : FOptions(options), FIds(options.Seed ^ 0x5eedf00dULL) {}

// The workers use this object's mutex and queues, so they must have ended before its fields go;
// destroying a std::thread still joinable would also terminate the program.
TWebhookService::~TWebhookService() { Stop(); }

// Call with FMutex held, as it reads the queue that the worker changes.
TJson TWebhookService::ToJson(const TWebhook& w) const {
  TJson j = TJson::object();
  j["object"] = "webhook";
  j["id"] = w.Id;
  j["name"] = w.Name;
  j["url"] = w.Url;
  j["email"] = w.Email;
  j["enabled"] = w.Enabled;
  j["interrupted"] = w.Interrupted;
  j["apiVersion"] = w.ApiVersion;
  // The token itself is never returned, only whether there is one.
  j["hasAuthToken"] = w.AuthToken.has_value();
  j["sendType"] = w.SendType;
  // Counts events that have failed at least once and still wait for a retry. An entry with
  // DuplicateDue was delivered already and is left out.
  j["penalizedRequestsCount"] = std::count_if(w.Queue.begin(), w.Queue.end(), [](const TQueued& q) {
    return q.Attempts > 0 && !q.DuplicateDue;
  });
  j["events"] = w.Events;
  return j;
}

// Call with FMutex held. Removed webhooks are no longer in FWebhooks, so their ids give 404 too.
// There is no return after Fail, which must not come back.
TWebhookService::TWebhook& TWebhookService::Find(const std::string& id) {
  for (auto& w : FWebhooks) {
    if (w->Id == id) return *w;
  }
  Fail(404, "not_found", "Webhook não encontrado: " + id);
}

// Checks the fields of a create or update request and takes them over. It works on a copy, `next`,
// and gathers the problems of all fields, so the client hears of them together and a refused
// request leaves `w` untouched. Call with FMutex held.
void TWebhookService::Apply(TWebhook& w, const TJson& body, bool creating) {
  TErrors errors;
  TBodyReader r(body, errors);
  TWebhook next;
  next.Name = w.Name;
  next.Url = w.Url;
  next.Email = w.Email;
  next.SendType = w.SendType;
  next.Enabled = w.Enabled;
  next.Interrupted = w.Interrupted;
  next.ApiVersion = w.ApiVersion;
  next.AuthToken = w.AuthToken;
  next.Events = w.Events;
  // Tells whether a field has a value to process. On creation a missing or null field is recorded
  // as an error; on update it is skipped and the old value stays, so {"enabled": false} alone is a
  // complete update.
  auto required = [&](const char* key) {
    if (creating && (!r.Present(key) || body[key].is_null())) {
      errors.Add(std::string("invalid_") + key,
                 std::string("O campo ") + key + " deve ser informado.");
      return false;
    }
    return r.Present(key) && !body[key].is_null();
  };
  if (required("name")) {
    if (auto name = r.Text("name"))
      next.Name = *name;
    else
      errors.Add("invalid_name", "O campo name deve ser informado.");
  }
  if (required("url")) {
    const auto url = r.Text("url");
    if (!url || !ParseWebhookTarget(*url)) {
      errors.Add("invalid_url",
                 "A URL do webhook deve ser https:// (http:// apenas para 127.0.0.1 ou "
                 "localhost).");
    } else {
      next.Url = *url;
    }
  }
  // Taken on creation only; an update that sends an email leaves the stored one as it is.
  if (creating && required("email")) {
    const auto email = r.Text("email");
    if (!email || !LooksLikeEmail(*email)) {
      errors.Add("invalid_email", "O email do webhook é inválido.");
    } else {
      next.Email = *email;
    }
  }
  if (required("enabled")) {
    if (auto enabled = r.Bool("enabled")) next.Enabled = *enabled;
  }
  if (required("interrupted")) {
    if (auto interrupted = r.Bool("interrupted")) next.Interrupted = *interrupted;
  }
  if (required("sendType")) {
    const auto type = r.Text("sendType");
    if (!type || (*type != "SEQUENTIALLY" && *type != "NON_SEQUENTIALLY")) {
      errors.Add("invalid_sendType", "O sendType deve ser SEQUENTIALLY ou NON_SEQUENTIALLY.");
    } else {
      next.SendType = *type;
    }
  }
  if (required("events")) {
    const TJson& events = body["events"];
    std::vector<std::string> names;
    // An empty list is refused: a webhook must subscribe to at least one event.
    bool ok = events.is_array() && !events.empty();
    // Anything but an array is replaced by an empty one, so the loop does nothing and `ok` stays
    // false.
    for (const auto& e : events.is_array() ? events : TJson::array()) {
      if (!e.is_string() || !KnownEvent(e.get<std::string>())) {
        ok = false;
        break;
      }
      const std::string name = e.get<std::string>();
      // Repeated names are dropped and the first place kept, without an error.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    if (!ok) {
      errors.Add("invalid_events", "Informe em events uma lista de eventos válidos.");
    } else {
      next.Events = std::move(names);
    }
  }
  // Optional even on creation, and the one field where null has a meaning: it removes the token,
  // while leaving the field out keeps it.
  if (r.Present("authToken")) {
    if (body["authToken"].is_null()) {
      next.AuthToken.reset();
    } else if (const auto token = r.Text("authToken")) {
      if (const auto problem = TokenProblem(*token)) {
        errors.Add("invalid_authToken", *problem);
      } else {
        next.AuthToken = *token;
      }
    }
  }
  // Checked on creation but not stored, as 3 is the only version accepted; an update ignores the
  // field.
  if (creating && r.Present("apiVersion") && !body["apiVersion"].is_null()) {
    const auto version = r.Integer("apiVersion");
    if (!version || *version != 3) {
      errors.Add("invalid_apiVersion", "Apenas a versão 3 da API é atendida.");
    }
  }
  // Up to here only `next` has changed. Nothing below can refuse the request, so the fields change
  // together.
  errors.ThrowIfAny();
  w.Name = std::move(next.Name);
  w.Url = std::move(next.Url);
  w.Email = std::move(next.Email);
  w.SendType = std::move(next.SendType);
  w.Enabled = next.Enabled;
  w.AuthToken = std::move(next.AuthToken);
  w.Events = std::move(next.Events);
  // Must run before `w.Interrupted` is overwritten below, as it needs the old value. Only the
  // change from true to false counts: sending false to a webhook that is not interrupted resets
  // neither its failures nor its retry times.
  if (w.Interrupted && !next.Interrupted) {
    // Resumed: the backlog goes out in order, from a clean slate.
    w.ConsecutiveFailures = 0;
    const auto now = std::chrono::steady_clock::now();
    for (auto& q : w.Queue) q.NextAt = now;
  }
  w.Interrupted = next.Interrupted;
}

// Serves the webhook endpoints; `s` holds the path segments after the collection's own. The mutex
// is held throughout, so requests, workers and Enqueue never see a half-made change. Every branch
// that serves a request returns; a known path with an unserved method falls through to the 405 at
// the end.
std::pair<int, TJson> TWebhookService::Handle(
    const std::string& method, const std::vector<std::string>& s,
    const std::vector<std::pair<std::string, std::string>>& query, const TJson& body) {
  std::unique_lock<std::mutex> lock(FMutex);
  const bool get = method == "GET", del = method == "DELETE", post = method == "POST";
  const bool write = post || method == "PUT";
  if (s.empty()) {
    if (get) {
      const TPage page = ReadPage(query);
      std::vector<TJson> all;
      for (const auto& w : FWebhooks) all.push_back(ToJson(*w));
      return {200, ListEnvelope(std::move(all), page)};
    }
    if (post) {
      // Removed webhooks have left FWebhooks and do not count.
      if (FWebhooks.size() >= kMaxWebhooks) {
        Fail(400, "invalid_action", "A conta já tem o máximo de 10 webhooks.");
      }
      auto w = std::make_shared<TWebhook>();
      // Runs before the webhook gets an id, a place in the list or a thread, so a refused request
      // leaves nothing behind.
      Apply(*w, body, true);
      w->Id = FIds.Uuid();
      FWebhooks.push_back(w);
      Start(w);
      return {200, ToJson(*w)};
    }
  } else if (s.size() == 1) {
    if (get) return {200, ToJson(Find(s[0]))};
    if (write) {
      TWebhook& w = Find(s[0]);
      Apply(w, body, false);
      // The update may have enabled or resumed the webhook, or made entries due; its worker may be
      // in a wait without a time limit.
      FWake.notify_all();
      return {200, ToJson(w)};
    }
    if (del) {
      TWebhook& w = Find(s[0]);
      // The worker sees this at its next turn and ends; a request already out is finished and
      // logged, and the remaining queue is never sent.
      w.Removed = true;
      auto it = std::find_if(FWebhooks.begin(), FWebhooks.end(),
                             [&](const auto& p) { return p.get() == &w; });
      // Kept until Stop can join its thread: joining here would make this request wait for the
      // delivery in flight, and the worker needs the mutex held here.
      FRetired.push_back(*it);
      FWebhooks.erase(it);
      FWake.notify_all();
      return {200, TJson{{"deleted", true}, {"id", s[0]}}};
    }
  } else if (s.size() == 2 && s[1] == "removeBackoff") {
    if (post) {
      TWebhook& w = Find(s[0]);
      const auto now = std::chrono::steady_clock::now();
      // Makes failed events due now. Entries never tried have been due since they were queued.
      // Attempts are kept, so another failure waits by the next step of the schedule, and an
      // interrupted webhook stays interrupted.
      for (auto& q : w.Queue) {
        if (q.Attempts > 0) q.NextAt = now;
      }
      FWake.notify_all();
      return {204, TJson()};
    }
  } else {
    Fail(404, "not_found", "O endpoint solicitado não existe.");
  }
  // Reached for instance by PUT on the collection or GET on removeBackoff.
  Fail(405, "method_not_allowed",
       "O método " + method + " não é atendido neste endereço pelo sandbox local.");
}

}  // namespace QD::Sandbox
