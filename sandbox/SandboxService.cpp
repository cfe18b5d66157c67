// Keys, routing and the clock: what every request goes through.
#include "SandboxService.h"

#include <algorithm>
#include <cctype>

#include "ServiceSupport.h"

namespace QD::Sandbox {

// ---- keys -------------------------------------------------------------------

bool IsWellFormedApiKey(const std::string& key) {
  static const std::string kPrefix = "$aact_";
  if (key.size() < kPrefix.size() + 8 || key.compare(0, kPrefix.size(), kPrefix) != 0) {
    return false;
  }
  return std::all_of(key.begin() + static_cast<long>(kPrefix.size()), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '+' ||
           c == '/' || c == '=' || c == ':' || c == '.' || c == '$';
  });
}

bool IsProductionApiKey(const std::string& key) { return key.rfind("$aact_prod_", 0) == 0; }

namespace {

// Compares without stopping at the first difference.
bool SameKey(const std::string& a, const std::string& b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string EnvelopeText(const std::vector<TApiErrorItem>& items) {
  TJson errors = TJson::array();
  for (const auto& item : items) {
    TJson e = TJson::object();
    e["code"] = item.Code;
    e["description"] = item.Description;
    errors.push_back(std::move(e));
  }
  TJson envelope = TJson::object();
  envelope["errors"] = std::move(errors);
  return envelope.dump();
}

}  // namespace

// ---- service ----------------------------------------------------------------

TSandboxService::TSandboxService(TServiceOptions options)
    : FOptions(std::move(options)), FIds(FOptions.Seed) {
  // Ids start somewhere in the service's own ranges so they read like real ones.
  FNextCustomer = FIds.Between(1000000, 8999999);
  FNextNotification = FIds.Between(10000000, 89999999);
  FNextInvoice = FIds.Between(1000000, 8999999);
  FNextNossoNumero = FIds.Between(100000, 899999);
}

void TSandboxService::SetWebBase(std::string base) {
  std::lock_guard<std::mutex> lock(FMutex);
  FOptions.WebBase = std::move(base);
}

TApiResponse TSandboxService::Handle(const TApiRequest& request) {
  TApiResponse response;
  try {
    std::lock_guard<std::mutex> lock(FMutex);
    // The service's edge refuses a GET with a body before anything else looks at it.
    if (request.Method == "GET" && (request.HasBody || !request.Body.empty())) {
      Fail(403, "forbidden",
           "O body da requisição está preenchido: chamadas de método GET precisam ter um body "
           "vazio.");
    }
    std::string rest;
    for (const char* root : {"/api/v3", "/v3"}) {
      const std::string prefix(root);
      if (request.Path == prefix || request.Path.rfind(prefix + "/", 0) == 0) {
        rest = request.Path.substr(prefix.size());
        break;
      }
    }
    if (rest.empty() && request.Path != "/api/v3" && request.Path != "/v3") {
      Fail(404, "not_found", "O endpoint solicitado não existe: " + request.Path);
    }
    if (!request.AccessToken) {
      Fail(401, "access_token_not_found",
           "O cabeçalho de autenticação 'access_token' é obrigatório e não foi encontrado na "
           "requisição");
    }
    const std::string& key = *request.AccessToken;
    if (!IsWellFormedApiKey(key)) {
      Fail(401, "invalid_access_token_format",
           "O valor fornecido não parece ser uma chave de API válida do Asaas. Verifique o "
           "formato da sua chave");
    }
    if (IsProductionApiKey(key)) {
      Fail(401, "invalid_environment", "A chave de API informada não pertence a este ambiente");
    }
    if (!SameKey(key, FOptions.ApiKey)) {
      Fail(401, "invalid_access_token", "A chave de API fornecida é inválida");
    }
    std::vector<std::string> segments;
    std::size_t start = 1;
    while (start <= rest.size()) {
      const std::size_t slash = rest.find('/', start);
      const std::size_t end = slash == std::string::npos ? rest.size() : slash;
      segments.push_back(rest.substr(start, end - start));
      start = end + 1;
    }
    // A trailing slash ("customers/") names the same resource.
    if (!segments.empty() && segments.back().empty()) segments.pop_back();
    MarkOverdue();
    response = Route(request, segments);
  } catch (const TApiError& error) {
    response.Status = error.Status;
    response.Body = EnvelopeText(error.Items);
  } catch (const std::exception& error) {
    response.Status = 500;
    response.Body =
        EnvelopeText({{"internal_error", std::string("Erro interno do sandbox: ") + error.what()}});
  }
  return response;
}

namespace {

TJson ParseBody(const TApiRequest& request) {
  if (request.Body.empty()) return TJson::object();
  TJson body = TJson::parse(request.Body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    Fail(400, "invalid_object", "O corpo da requisição deve ser um objeto JSON válido.");
  }
  return body;
}

}  // namespace

TApiResponse TSandboxService::Route(const TApiRequest& request, const std::vector<std::string>& s) {
  const std::string& m = request.Method;
  const bool get = m == "GET", del = m == "DELETE";
  const bool write = m == "POST" || m == "PUT";  // updates arrive by either verb
  const bool post = m == "POST";
  const std::size_t n = s.size();
  auto has = [&](std::size_t i) { return n > i && !s[i].empty(); };
  bool known = false;  // the path exists, whatever the verb
  std::optional<TJson> reply;

  if (n >= 1 && s[0] == "customers") {
    if (n == 1) {
      known = true;
      if (get) reply = ListCustomers(request.Query);
      if (post) reply = CreateCustomer(ParseBody(request));
    } else if (n == 2 && has(1)) {
      known = true;
      if (get) reply = ToJson(FindCustomer(s[1], true));
      if (write) reply = UpdateCustomer(s[1], ParseBody(request));
      if (del) reply = DeleteCustomer(s[1]);
    } else if (n == 3 && has(1) && s[2] == "notifications") {
      known = true;
      if (get) reply = ListNotifications(s[1]);
    }
  } else if (n == 2 && s[0] == "notifications" && has(1)) {
    known = true;
    if (write) {
      reply = s[1] == "batch" ? UpdateNotificationBatch(ParseBody(request))
                              : UpdateNotification(s[1], ParseBody(request));
    }
  } else if (n >= 1 && s[0] == "payments") {
    if (n == 1) {
      known = true;
      if (get) reply = ListPayments(request.Query, nullptr);
      if (post) reply = CreatePayment(ParseBody(request));
    } else if (n == 2 && has(1)) {
      known = true;
      if (get) reply = ToJson(FindPayment(s[1], true));
      if (del) reply = DeletePayment(s[1]);
    } else if (n == 3 && has(1) && (s[2] == "pixQrCode" || s[2] == "identificationField")) {
      known = true;
      if (get) reply = s[2] == "pixQrCode" ? PixQrCode(s[1]) : IdentificationField(s[1]);
    }
  } else if (n >= 1 && s[0] == "subscriptions") {
    if (n == 1) {
      known = true;
      if (get) reply = ListSubscriptions(request.Query);
      if (post) reply = CreateSubscription(ParseBody(request));
    } else if (n == 2 && has(1)) {
      known = true;
      if (get) reply = ToJson(FindSubscription(s[1], true));
      if (write) reply = UpdateSubscription(s[1], ParseBody(request));
      if (del) reply = DeleteSubscription(s[1]);
    } else if (n == 3 && has(1) && s[2] == "payments") {
      known = true;
      if (get) {
        const std::string id = FindSubscription(s[1], true).Id;
        reply = ListPayments(request.Query, &id);
      }
    }
  }

  if (!reply) {
    if (known) {
      Fail(405, "method_not_allowed",
           "O método " + m + " não é atendido neste endereço pelo sandbox local.");
    }
    Fail(404, "not_found", "O endpoint solicitado não existe: " + request.Path);
  }
  TApiResponse response;
  response.Body = reply->dump();
  return response;
}

void TSandboxService::MarkOverdue() {
  const TDay today = FOptions.Today();
  for (auto& [id, payment] : FPayments) {
    if (payment.Status == "PENDING" && payment.DueDate < today) payment.Status = "OVERDUE";
  }
}

}  // namespace QD::Sandbox
