#include "SandboxService.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "ServiceSupport.h"
#include "TaxId.h"

namespace QD::Sandbox {

// ---- shared support ---------------------------------------------------------

void TBodyReader::WrongType(const char* key, const char* what) {
  FErrors.Add(std::string("invalid_") + key,
              "O campo " + FPrefix + key + " deve ser " + what + ".");
}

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

std::optional<std::string> QueryValue(const std::vector<std::pair<std::string, std::string>>& query,
                                      const std::string& key) {
  for (const auto& [k, v] : query) {
    if (k == key) return v.empty() ? std::nullopt : std::optional<std::string>(v);
  }
  return std::nullopt;
}

namespace {

std::optional<std::int64_t> ParseCount(const std::string& text) {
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

TJson ListEnvelope(std::vector<TJson> all, const TPage& page) {
  const auto total = static_cast<std::int64_t>(all.size());
  TJson data = TJson::array();
  for (std::int64_t i = page.Offset; i < total && i < page.Offset + page.Limit; ++i) {
    data.push_back(std::move(all[static_cast<std::size_t>(i)]));
  }
  TJson envelope = TJson::object();
  envelope["object"] = "list";
  envelope["hasMore"] = page.Offset + page.Limit < total;
  envelope["totalCount"] = total;
  envelope["limit"] = page.Limit;
  envelope["offset"] = page.Offset;
  envelope["data"] = std::move(data);
  return envelope;
}

TJson MoneyJson(std::int64_t cents) {
  if (cents % 100 == 0) return cents / 100;
  return static_cast<double>(cents) / 100.0;
}

TJson TextJson(const TText& text) { return text ? TJson(*text) : TJson(nullptr); }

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
  if (dot == std::string::npos || dot == 0 || dot + 2 > domain.size()) return false;
  return std::none_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isspace(c) || c == ',' || c == ';' || c == '<' || c == '>';
  });
}

std::size_t Utf8Length(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

namespace {
std::string Lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
}  // namespace

bool EqualsIgnoreCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

bool ContainsIgnoreCase(const std::string& haystack, const std::string& needle) {
  return Lower(haystack).find(Lower(needle)) != std::string::npos;
}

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
  // Descriptions may quote the request's own bytes (its path), which need not be UTF-8.
  return envelope.dump(-1, ' ', false, TJson::error_handler_t::replace);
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

// ---- customers --------------------------------------------------------------

TSandboxService::TCustomer& TSandboxService::FindCustomer(const std::string& id,
                                                          bool allowDeleted) {
  auto it = FCustomers.find(id);
  if (it == FCustomers.end() || (!allowDeleted && it->second.Deleted)) {
    Fail(404, "not_found", "Cliente não encontrado: " + id);
  }
  return it->second;
}

TJson TSandboxService::ToJson(const TCustomer& c) const {
  TJson j = TJson::object();
  j["object"] = "customer";
  j["id"] = c.Id;
  j["dateCreated"] = FormatIsoDate(c.DateCreated);
  j["name"] = c.Name;
  j["email"] = TextJson(c.Email);
  j["company"] = TextJson(c.Company);
  j["phone"] = TextJson(c.Phone);
  j["mobilePhone"] = TextJson(c.MobilePhone);
  j["address"] = TextJson(c.Address);
  j["addressNumber"] = TextJson(c.AddressNumber);
  j["complement"] = TextJson(c.Complement);
  j["province"] = TextJson(c.Province);
  j["postalCode"] = TextJson(c.PostalCode);
  j["cpfCnpj"] = c.CpfCnpj;
  j["personType"] = c.CpfCnpj.size() == 14 ? "JURIDICA" : "FISICA";
  j["deleted"] = c.Deleted;
  j["additionalEmails"] = TextJson(c.AdditionalEmails);
  j["externalReference"] = TextJson(c.ExternalReference);
  j["notificationDisabled"] = c.NotificationDisabled;
  j["observations"] = TextJson(c.Observations);
  j["municipalInscription"] = TextJson(c.MunicipalInscription);
  j["stateInscription"] = TextJson(c.StateInscription);
  j["canDelete"] = !c.Deleted;
  j["cannotBeDeletedReason"] = c.Deleted ? TJson("Cliente já removido.") : TJson(nullptr);
  j["canEdit"] = !c.Deleted;
  j["cannotEditReason"] = c.Deleted ? TJson("Cliente removido.") : TJson(nullptr);
  // No CEP directory here: the city is never resolved.
  j["city"] = nullptr;
  j["cityName"] = nullptr;
  j["state"] = nullptr;
  j["country"] = "Brasil";
  return j;
}

namespace {

// Validates and applies a customer body. On creation every required key must
// be there; on update only the keys present change, and a present empty
// optional key clears the field.
void ApplyCustomerBody(TCustomerRecord& c, const TJson& body, bool creating) {
  TErrors errors;
  TBodyReader r(body, errors);
  TCustomerRecord next = c;

  // A required key that is missing, null or empty; a wrong type is reported by the reader.
  auto requiredText = [&](const char* key) -> std::optional<std::string> {
    const bool wrongType = r.Present(key) && !body[key].is_null() && !body[key].is_string();
    auto value = r.Text(key);
    if (!value && !wrongType) {
      errors.Add(std::string("invalid_") + key,
                 std::string("O campo ") + key + " deve ser informado.");
    }
    return value;
  };
  if (creating || r.Present("name")) {
    if (auto name = requiredText("name")) next.Name = *name;
  }
  if (creating || r.Present("cpfCnpj")) {
    if (auto document = requiredText("cpfCnpj")) {
      if (auto digits = NormaliseCpfCnpj(*document)) {
        next.CpfCnpj = *digits;
      } else {
        errors.Add("invalid_cpfCnpj", "O CPF/CNPJ informado é inválido.");
      }
    }
  }
  auto optionalText = [&](const char* key, TText& field) {
    if (!r.Present(key)) return;
    field = r.Text(key);
  };
  optionalText("email", next.Email);
  if (next.Email && r.Present("email") && !LooksLikeEmail(*next.Email)) {
    errors.Add("invalid_email", "O email informado é inválido.");
  }
  optionalText("company", next.Company);
  optionalText("phone", next.Phone);
  optionalText("mobilePhone", next.MobilePhone);
  optionalText("address", next.Address);
  optionalText("addressNumber", next.AddressNumber);
  optionalText("complement", next.Complement);
  if (next.Complement && Utf8Length(*next.Complement) > 255) {
    errors.Add("invalid_complement", "O complemento não pode ter mais de 255 caracteres.");
  }
  optionalText("province", next.Province);
  if (r.Present("postalCode")) {
    if (auto cep = r.Text("postalCode")) {
      std::string digits;
      bool ok = true;
      for (char ch : *cep) {
        if (ch >= '0' && ch <= '9') {
          digits += ch;
        } else if (ch != '-' && ch != '.') {
          ok = false;
        }
      }
      if (!ok || digits.size() != 8) {
        errors.Add("invalid_postalCode", "O CEP informado é inválido.");
      } else {
        next.PostalCode = digits;
      }
    } else {
      next.PostalCode.reset();
    }
  }
  optionalText("additionalEmails", next.AdditionalEmails);
  if (next.AdditionalEmails && r.Present("additionalEmails")) {
    std::string list = *next.AdditionalEmails + ",";
    std::size_t from = 0;
    for (std::size_t comma; (comma = list.find(',', from)) != std::string::npos; from = comma + 1) {
      std::string item = list.substr(from, comma - from);
      item.erase(0, item.find_first_not_of(' '));
      item.erase(item.find_last_not_of(' ') + 1);
      if (!LooksLikeEmail(item)) {
        errors.Add("invalid_additionalEmails", "O email adicional informado é inválido: " + item);
        break;
      }
    }
  }
  optionalText("externalReference", next.ExternalReference);
  optionalText("observations", next.Observations);
  optionalText("municipalInscription", next.MunicipalInscription);
  optionalText("stateInscription", next.StateInscription);
  optionalText("groupName", next.GroupName);
  if (auto flag = r.Bool("notificationDisabled")) next.NotificationDisabled = *flag;
  if (auto flag = r.Bool("foreignCustomer")) next.ForeignCustomer = *flag;

  errors.ThrowIfAny();
  c = std::move(next);
}

struct TDefaultNotification {
  const char* Event;
  int Offset;
  bool EmailForProvider;
  bool PhoneCallForCustomer;
};

// A new customer's settings, in the order the service lists them.
constexpr TDefaultNotification kDefaultNotifications[] = {
    {"PAYMENT_RECEIVED", 0, true, false},          {"PAYMENT_OVERDUE", 0, true, true},
    {"PAYMENT_DUEDATE_WARNING", 10, false, false}, {"PAYMENT_DUEDATE_WARNING", 0, false, false},
    {"PAYMENT_CREATED", 0, false, false},          {"PAYMENT_UPDATED", 0, false, false},
    {"SEND_LINHA_DIGITAVEL", 0, false, false},     {"PAYMENT_OVERDUE", 7, false, true},
};

}  // namespace

TJson TSandboxService::CreateCustomer(const TJson& body) {
  TCustomer c;
  ApplyCustomerBody(c, body, true);
  c.Sequence = ++FSequence;
  c.Id = "cus_" + ZeroPadded(FNextCustomer++, 12);
  c.DateCreated = FOptions.Today();
  for (const auto& d : kDefaultNotifications) {
    TNotification n;
    n.Id = "not_" + ZeroPadded(FNextNotification++, 12);
    n.Customer = c.Id;
    n.Event = d.Event;
    n.ScheduleOffset = d.Offset;
    n.EmailEnabledForProvider = d.EmailForProvider;
    n.PhoneCallEnabledForCustomer = d.PhoneCallForCustomer;
    FNotifications.emplace(n.Id, n);
  }
  auto& stored = FCustomers.emplace(c.Id, std::move(c)).first->second;
  return ToJson(stored);
}

TJson TSandboxService::UpdateCustomer(const std::string& id, const TJson& body) {
  TCustomer& c = FindCustomer(id, false);
  ApplyCustomerBody(c, body, false);
  return ToJson(c);
}

TJson TSandboxService::DeleteCustomer(const std::string& id) {
  TCustomer& c = FindCustomer(id, false);
  c.Deleted = true;
  // Removing a customer removes its subscriptions and the charges still awaiting payment.
  for (auto& [sid, s] : FSubscriptions) {
    if (s.Customer == id) s.Deleted = true;
  }
  for (auto& [pid, p] : FPayments) {
    if (p.Customer == id && (p.Status == "PENDING" || p.Status == "OVERDUE")) p.Deleted = true;
  }
  TJson reply = TJson::object();
  reply["deleted"] = true;
  reply["id"] = id;
  return reply;
}

TJson TSandboxService::ListCustomers(const TQuery& query) {
  const TPage page = ReadPage(query);
  const auto name = QueryValue(query, "name");
  const auto email = QueryValue(query, "email");
  const auto group = QueryValue(query, "groupName");
  const auto reference = QueryValue(query, "externalReference");
  std::optional<std::string> document = QueryValue(query, "cpfCnpj");
  if (document) {
    // The filter may be written with punctuation; stored numbers are digits.
    std::string digits;
    for (char c : *document) {
      if (c >= '0' && c <= '9') digits += c;
    }
    document = digits;
  }
  std::vector<const TCustomer*> matches;
  for (const auto& [id, c] : FCustomers) {
    if (c.Deleted) continue;
    if (name && !ContainsIgnoreCase(c.Name, *name)) continue;
    if (email && !(c.Email && EqualsIgnoreCase(*c.Email, *email))) continue;
    if (document && c.CpfCnpj != *document) continue;
    if (group && !(c.GroupName && EqualsIgnoreCase(*c.GroupName, *group))) continue;
    if (reference && c.ExternalReference != *reference) continue;
    matches.push_back(&c);
  }
  std::sort(matches.begin(), matches.end(),
            [](const TCustomer* a, const TCustomer* b) { return a->Sequence > b->Sequence; });
  std::vector<TJson> all;
  for (const TCustomer* c : matches) all.push_back(ToJson(*c));
  return ListEnvelope(std::move(all), page);
}

// ---- notifications ----------------------------------------------------------

TJson TSandboxService::ToJson(const TNotification& n) const {
  TJson j = TJson::object();
  j["object"] = "notification";
  j["id"] = n.Id;
  j["customer"] = n.Customer;
  j["enabled"] = n.Enabled;
  j["emailEnabledForProvider"] = n.EmailEnabledForProvider;
  j["smsEnabledForProvider"] = n.SmsEnabledForProvider;
  j["emailEnabledForCustomer"] = n.EmailEnabledForCustomer;
  j["smsEnabledForCustomer"] = n.SmsEnabledForCustomer;
  j["phoneCallEnabledForCustomer"] = n.PhoneCallEnabledForCustomer;
  j["whatsappEnabledForCustomer"] = n.WhatsappEnabledForCustomer;
  j["event"] = n.Event;
  j["scheduleOffset"] = n.ScheduleOffset;
  j["deleted"] = n.Deleted;
  return j;
}

TJson TSandboxService::ListNotifications(const std::string& customerId) {
  FindCustomer(customerId, true);
  std::vector<TJson> all;
  // Ids are issued in order with a fixed width, so the map keeps creation order.
  for (const auto& [id, n] : FNotifications) {
    if (n.Customer == customerId) all.push_back(ToJson(n));
  }
  TPage page;
  page.Limit = std::max<std::int64_t>(10, static_cast<std::int64_t>(all.size()));
  return ListEnvelope(std::move(all), page);
}

namespace {

const std::vector<int>& AllowedOffsets(const std::string& event) {
  static const std::vector<int> kWarning = {0, 5, 10, 15, 30};
  // 0 is the default of the "on the day it falls overdue" setting.
  static const std::vector<int> kOverdue = {0, 1, 7, 15, 30};
  static const std::vector<int> kOther = {0};
  if (event == "PAYMENT_DUEDATE_WARNING") return kWarning;
  if (event == "PAYMENT_OVERDUE") return kOverdue;
  return kOther;
}

// Validates a settings body against `n` and returns the changed copy.
TNotificationRecord ApplyNotificationBody(const TNotificationRecord& n, const TJson& body,
                                          TErrors& errors, const std::string& prefix) {
  TBodyReader r(body, errors, prefix);
  TNotificationRecord next = n;
  const std::pair<const char*, bool TNotificationRecord::*> switches[] = {
      {"enabled", &TNotificationRecord::Enabled},
      {"emailEnabledForProvider", &TNotificationRecord::EmailEnabledForProvider},
      {"smsEnabledForProvider", &TNotificationRecord::SmsEnabledForProvider},
      {"emailEnabledForCustomer", &TNotificationRecord::EmailEnabledForCustomer},
      {"smsEnabledForCustomer", &TNotificationRecord::SmsEnabledForCustomer},
      {"phoneCallEnabledForCustomer", &TNotificationRecord::PhoneCallEnabledForCustomer},
      {"whatsappEnabledForCustomer", &TNotificationRecord::WhatsappEnabledForCustomer},
  };
  for (const auto& [key, member] : switches) {
    if (auto flag = r.Bool(key)) next.*member = *flag;
  }
  if (auto offset = r.Integer("scheduleOffset")) {
    const auto& allowed = AllowedOffsets(n.Event);
    if (std::find(allowed.begin(), allowed.end(), *offset) == allowed.end()) {
      std::string list;
      for (int v : allowed) list += (list.empty() ? "" : ", ") + std::to_string(v);
      errors.Add("invalid_scheduleOffset", "O scheduleOffset " + std::to_string(*offset) +
                                               " não é permitido para o evento " + n.Event +
                                               ". Valores aceitos: " + list + ".");
    } else {
      next.ScheduleOffset = static_cast<int>(*offset);
    }
  }
  return next;
}

}  // namespace

TJson TSandboxService::UpdateNotification(const std::string& id, const TJson& body) {
  auto it = FNotifications.find(id);
  if (it == FNotifications.end() || FindCustomer(it->second.Customer, true).Deleted) {
    Fail(404, "not_found", "Notificação não encontrada: " + id);
  }
  TErrors errors;
  TNotification next = ApplyNotificationBody(it->second, body, errors, "");
  errors.ThrowIfAny();
  it->second = next;
  return ToJson(it->second);
}

auto TSandboxService::ReadActiveCustomer(TBodyReader& r, TErrors& errors) const
    -> const TCustomer* {
  const auto id = r.Text("customer");
  const auto it = id ? FCustomers.find(*id) : FCustomers.end();
  if (it == FCustomers.end() || it->second.Deleted) {
    errors.Add("invalid_customer", "Customer Inválido ou não informado");
    return nullptr;
  }
  return &it->second;
}

TJson TSandboxService::UpdateNotificationBatch(const TJson& body) {
  TErrors errors;
  TBodyReader r(body, errors);
  const TCustomer* customer = ReadActiveCustomer(r, errors);
  if (!body.contains("notifications") || !body["notifications"].is_array() ||
      body["notifications"].empty()) {
    errors.Add("invalid_notifications", "Informe ao menos uma notificação em notifications.");
  }
  errors.ThrowIfAny();

  // Everything is checked before anything changes.
  std::vector<TNotification> changed;
  for (const auto& item : body["notifications"]) {
    if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) {
      errors.Add("invalid_notifications", "Cada item de notifications deve trazer o seu id.");
      continue;
    }
    const std::string id = item["id"].get<std::string>();
    auto it = FNotifications.find(id);
    if (it == FNotifications.end() || it->second.Customer != customer->Id) {
      errors.Add("invalid_notification",
                 "A notificação " + id + " não existe ou não pertence ao cliente informado.");
      continue;
    }
    changed.push_back(ApplyNotificationBody(it->second, item, errors, "notifications[]."));
  }
  errors.ThrowIfAny();
  TJson list = TJson::array();
  for (const auto& n : changed) {
    FNotifications[n.Id] = n;
    list.push_back(ToJson(n));
  }
  TJson reply = TJson::object();
  reply["notifications"] = std::move(list);
  return reply;
}

}  // namespace QD::Sandbox
