// A short session of requests through the sandbox's service, without sockets: routing, the key
// check, body and query validation. Every answer is the service's success object or its error
// envelope, never an internal error or an escaped exception; a read answers the same when asked
// twice, and a record just created reads back as it was answered.
//
// Input: up to four requests separated by NUL bytes. Each is
//   <verb letter><key letter><target>\n<body>
// verb G, P, U, D (others: PATCH); key k = the service's key, n = none, x = a wrong one,
// p = a production key, otherwise malformed. A target not starting with "/" is put under
// "/api/v3/"; "?" starts the query, "&" and "=" split it. "$C", "$P" and "$S" stand for the
// last customer, charge and subscription the session created.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "SandboxService.h"

namespace {

using QD::Sandbox::TApiRequest;
using QD::Sandbox::TApiResponse;
using QD::Sandbox::TJson;

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "sandbox_request_fuzz: %s %.400s\n", what, detail.c_str());
  std::abort();
}

struct TSession {
  std::string Customer = "cus_000000000000", Payment = "pay_0000000000000000",
              Subscription = "sub_0000000000000000";

  std::string Substitute(std::string_view text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '$' && i + 1 < text.size()) {
        const char c = text[i + 1];
        const std::string* id = c == 'C'   ? &Customer
                                : c == 'P' ? &Payment
                                : c == 'S' ? &Subscription
                                           : nullptr;
        if (id) {
          out += *id;
          ++i;
          continue;
        }
      }
      out += text[i];
    }
    return out;
  }

  void Remember(const TJson& reply) {
    const auto it = reply.find("id");
    if (it == reply.end() || !it->is_string()) return;
    const std::string& id = it->get_ref<const std::string&>();
    if (id.rfind("cus_", 0) == 0) Customer = id;
    if (id.rfind("pay_", 0) == 0) Payment = id;
    if (id.rfind("sub_", 0) == 0) Subscription = id;
  }
};

TApiRequest MakeRequest(std::string_view text, const TSession& session) {
  TApiRequest r;
  static constexpr const char* kVerbs[] = {"GET", "POST", "PUT", "DELETE", "PATCH"};
  const char verb = text.empty() ? 'G' : text[0];
  r.Method = verb == 'G'   ? "GET"
             : verb == 'P' ? "POST"
             : verb == 'U' ? "PUT"
             : verb == 'D' ? "DELETE"
                           : kVerbs[static_cast<unsigned char>(verb) % 5];
  const char key = text.size() < 2 ? 'k' : text[1];
  switch (key) {
    case 'k':
      r.AccessToken = QD::Sandbox::kDemoApiKey;
      break;
    case 'n':
      break;
    case 'x':
      r.AccessToken = "$aact_hmlg_000SomeoneElsesKey0000000000000000000000";
      break;
    case 'p':
      r.AccessToken = "$aact_prod_000LocalSandboxDemoKey0000000000000000";
      break;
    default:
      r.AccessToken = std::string(1, key);
      break;
  }
  text.remove_prefix(std::min<std::size_t>(2, text.size()));
  const std::size_t nl = text.find('\n');
  std::string target = session.Substitute(text.substr(0, nl));
  if (nl != std::string_view::npos) {
    r.Body = session.Substitute(text.substr(nl + 1));
    r.HasBody = true;
  }
  const std::size_t q = target.find('?');
  if (q != std::string::npos) {
    std::string_view query = std::string_view(target).substr(q + 1);
    while (!query.empty()) {
      const std::size_t amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      const std::size_t eq = pair.find('=');
      r.Query.emplace_back(std::string(pair.substr(0, eq)), eq == std::string_view::npos
                                                                ? std::string()
                                                                : std::string(pair.substr(eq + 1)));
      if (amp == std::string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
    target.resize(q);
  }
  r.Path = !target.empty() && target[0] == '/' ? target : "/api/v3/" + target;
  return r;
}

// The answer's shape: a JSON object, the error envelope exactly when the status says so.
TJson CheckAnswer(const TApiRequest& r, const TApiResponse& a) {
  const std::string detail =
      r.Method + " " + r.Path + " -> " + std::to_string(a.Status) + " " + a.Body;
  if (a.Status == 500) Fail("internal error:", detail);
  if (a.Status < 200 || a.Status > 499) Fail("status out of range:", detail);
  if (a.ContentType != "application/json") Fail("not JSON:", detail);
  if (a.Status == 204) {
    if (!a.Body.empty()) Fail("204 with a body:", detail);
    return TJson::object();
  }
  TJson body = TJson::parse(a.Body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) Fail("answer is not a JSON object:", detail);
  const auto errors = body.find("errors");
  if (a.Status >= 200 && a.Status < 300) {
    if (errors != body.end()) Fail("success with an error envelope:", detail);
    return body;
  }
  if (errors == body.end() || !errors->is_array() || errors->empty() || body.size() != 1)
    Fail("refusal without the error envelope:", detail);
  for (const TJson& e : *errors) {
    if (!e.is_object() || !e.contains("code") || !e["code"].is_string() ||
        e["code"].get_ref<const std::string&>().empty() || !e.contains("description") ||
        !e["description"].is_string())
      Fail("malformed error item:", detail);
  }
  return body;
}

TApiResponse Handle(QD::Sandbox::TSandboxService& service, const TApiRequest& r) {
  try {
    return service.Handle(r);
  } catch (const std::exception& e) {
    Fail("Handle threw:", r.Method + " " + r.Path + ": " + e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QD::Sandbox::TServiceOptions options;
  options.Today = [] { return QD::Sandbox::DayFromCivil(2026, 3, 15); };
  options.WebBase = "https://127.0.0.1:8443";
  QD::Sandbox::TSandboxService service(options);
  // Deliveries would change what a read of a webhook or its log gives from
  // one moment to the next; the configurations and queues stay checked.
  service.StopDeliveries();
  TSession session;

  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (int n = 0; n < 4 && !input.empty(); ++n) {
    const std::size_t end = input.find('\0');
    const TApiRequest request = MakeRequest(input.substr(0, end), session);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);

    const TApiResponse answer = Handle(service, request);
    const TJson body = CheckAnswer(request, answer);
    if (answer.Status != 200) continue;
    if (request.Method == "GET") {
      const TApiResponse again = Handle(service, request);
      if (again.Status != answer.Status || again.Body != answer.Body)
        Fail("a read changed what it read:", request.Path + "\n" + answer.Body + "\n" + again.Body);
      continue;
    }
    session.Remember(body);
    if (request.Method == "POST" && body.contains("id") && body["id"].is_string()) {
      // What the creation answered is what a read gives.
      std::string path = request.Path;
      while (!path.empty() && path.back() == '/') path.pop_back();
      if (path.find('/', path.rfind("/v3/") + 4) != std::string::npos) continue;  // not a creation
      TApiRequest read;
      read.Method = "GET";
      read.Path = path + "/" + body["id"].get<std::string>();
      read.AccessToken = request.AccessToken;
      const TApiResponse stored = Handle(service, read);
      CheckAnswer(read, stored);
      if (stored.Status != 200 || stored.Body != answer.Body)
        Fail("a created record reads back differently:", answer.Body + "\n" + stored.Body);
    }
  }
  return 0;
}
