// Keys, routing and the clock: what every request goes through.
#include "SandboxService.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <type_traits>

#include "ServiceSupport.h"

namespace QD::Sandbox {

// ---- keys -------------------------------------------------------------------

bool IsWellFormedApiKey(const std::string& key) {
  // The prefix counts 6 characters, so with at least 8 more behind it the shortest key that passes
  // has 14. The size test comes first and turns away an empty or short key.
  static const std::string kPrefix = "$aact_";
  if (key.size() < kPrefix.size() + 8 || key.compare(0, kPrefix.size(), kPrefix) != 0) {
    return false;
  }
  // The cast matters: isalnum is undefined for a negative char, which a byte above 0x7F becomes
  // where char is signed.
  return std::all_of(key.begin() + static_cast<long>(kPrefix.size()), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '+' ||
           c == '/' || c == '=' || c == ':' || c == '.' || c == '$';
  });
}

// Passing 0 as the start makes rfind test the beginning of the key only, so the same text further
// in does not count.
bool IsProductionApiKey(const std::string& key) { return key.rfind("$aact_prod_", 0) == 0; }

namespace {

// Compares without stopping at the first difference.
bool SameKey(const std::string& a, const std::string& b) {
  // A difference in length is noted up front, because the loop covers just the shared part:
  // without it "abc" would equal "abcd". Each XOR leaves bits in diff wherever two bytes differ,
  // and no later byte can clear them.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Builds {"errors":[{"code":...,"description":...}]}, one entry per item in the order given. No
// items still give an empty array, not a missing field.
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
    : FOptions(std::move(options)),
      FIds(FOptions.Seed),
      FStore(std::make_unique<TSandboxStore>(FOptions.StorePath)),
      FCustomers(*FStore, [this] { FlushTables(); }),
      FNotifications(*FStore, [this] { FlushTables(); }),
      FPayments(*FStore, [this] { FlushTables(); }),
      FSubscriptions(*FStore, [this] { FlushTables(); }),
      FCardTokens(*FStore, [this] { FlushTables(); }),
      FInstallments(*FStore, [this] { FlushTables(); }),
      FEventIds(FOptions.Seed ^ 0xe7e27ULL),
      FWebhooks(std::make_unique<TWebhookService>([this] {
        TWebhookOptions webhooks = FOptions.Webhooks;
        // The service's own seed replaces any seed set in the webhook options, so one seed governs
        // both.
        webhooks.Seed = FOptions.Seed;
        return webhooks;
      }())) {
  // Ids start somewhere in the service's own ranges so they read like real ones.
  FNextCustomer = FIds.Between(1000000, 8999999);
  // These draws are starting values for a new store. LoadCounters below overwrites each one the
  // store already holds, so it has to run after them.
  FNextNotification = FIds.Between(10000000, 89999999);
  FNextInvoice = FIds.Between(1000000, 8999999);
  FNextNossoNumero = FIds.Between(100000, 899999);
  // A store that already holds an account goes on from where it was.
  FStore->Begin();
  // Loading, the start date and the first save share one transaction: if any step throws, the
  // store is rolled back and construction fails.
  try {
    LoadCounters();
    // A start day given in the options wins over the stored one and is saved with today's local
    // date as its origin. With none given, the stored pair is used, so the calendar goes on across
    // restarts.
    if (FOptions.StartDay) {
      FStore->SetMeta("start_day", *FOptions.StartDay);
      FStore->SetMeta("start_origin", LocalToday());
    } else if (const auto start = FStore->Meta("start_day")) {
      FOptions.StartDay = *start;
    }
    if (FOptions.StartDay) {
      const TDay origin = FStore->Meta("start_origin").value_or(LocalToday());
      // Days keep passing from the start date, as they do on the machine.
      FOptions.Today = [start = *FOptions.StartDay, origin] {
        // Start day plus the local days since the origin: with start 1 March and origin 10 June,
        // 12 June on the machine gives 3 March.
        return start + (LocalToday() - origin);
      };
    }
    // Nothing is in FSavedCounters yet, so all six values are written, and a new store keeps the
    // starting numbers just drawn.
    SaveCounters();
    FStore->Commit();
  } catch (...) {
    FStore->Rollback();
    throw;
  }
  // Drawn from FEventIds, not FIds, so event numbering does not use up values from the generator
  // that feeds the resources.
  FAccountId = FEventIds.Uuid();
  FNextEvent = FEventIds.Between(100000000, 899999999);
  // Webhooks hear of an event through Publish, after the commit, while the ledger below hears of
  // it through PublishInTransaction, before the commit. Both handlers hold plain pointers to
  // objects this service owns.
  FEvents.Subscribe([webhooks = FWebhooks.get()](const TServiceEvent& e) { webhooks->Enqueue(e); });
  FLedger = std::make_unique<TSandboxLedger>(*FStore);
  FEvents.SubscribeInTransaction(
      [ledger = FLedger.get()](const TServiceEvent& e) { ledger->Record(e); });
}

// ---- the store around each request --------------------------------------------

void TSandboxService::LoadCounters() {
  auto load = [&](const char* name, auto& member) {
    // A name the store does not hold leaves the member as it is, which is how the constructor's
    // drawn numbers survive in a new store.
    if (const auto value = FStore->Meta(name)) {
      member = static_cast<std::remove_reference_t<decltype(member)>>(*value);
    }
  };
  load("sequence", FSequence);
  load("day_offset", FDayOffset);
  load("next_customer", FNextCustomer);
  load("next_notification", FNextNotification);
  load("next_invoice", FNextInvoice);
  load("next_nosso_numero", FNextNossoNumero);
}

// Writes only the counters that differ from the value last saved, so a request that takes no
// number costs no counter writes. This relies on FSavedCounters matching the store, which is why a
// full rollback must clear it.
void TSandboxService::SaveCounters() {
  const std::pair<const char*, std::int64_t> counters[] = {
      {"sequence", static_cast<std::int64_t>(FSequence)},
      {"day_offset", FDayOffset},
      {"next_customer", static_cast<std::int64_t>(FNextCustomer)},
      {"next_notification", static_cast<std::int64_t>(FNextNotification)},
      {"next_invoice", static_cast<std::int64_t>(FNextInvoice)},
      {"next_nosso_numero", static_cast<std::int64_t>(FNextNossoNumero)},
  };
  for (const auto& [name, value] : counters) {
    const auto saved = FSavedCounters.find(name);
    if (saved != FSavedCounters.end() && saved->second == value) continue;
    FStore->SetMeta(name, value);
    FSavedCounters[name] = value;
  }
}

// Every table received this as its callback, so a flush asked for by one table writes all six. A
// new table has to be added here and to the forget step in FinishRequest.
void TSandboxService::FlushTables() {
  FCustomers.Flush();
  FNotifications.Flush();
  FPayments.Flush();
  FSubscriptions.Flush();
  FCardTokens.Flush();
  FInstallments.Flush();
}

void TSandboxService::BeginRequest() {
  FStore->Begin();
  FPendingEvents.clear();
  // Zero means that a request failing before MarkClockDone keeps none of its events.
  FEventsBeforeFailure = 0;
  FInRequest = true;
}

// Draws the line between the clock's work and the request's own. The flush must come before the
// savepoint, or changes still in memory would fall on the wrong side and be lost if the request
// fails. With 2 events from the clock and a third from a request that then fails, the first 2 are
// kept.
void TSandboxService::MarkClockDone() {
  FlushTables();
  FStore->Savepoint();
  FEventsBeforeFailure = FPendingEvents.size();
}

// Ends what BeginRequest opened. Success writes everything; failure goes back to the savepoint but
// still commits, so the clock's work stays. Kept events go to the ledger before the commit and to
// the other subscribers after it. If any step up to the commit throws, the whole transaction is
// undone and the exception goes on to the caller.
void TSandboxService::FinishRequest(bool succeeded) {
  auto forget = [&] {
    FCustomers.Forget();
    FNotifications.Forget();
    FPayments.Forget();
    FSubscriptions.Forget();
    FCardTokens.Forget();
    FInstallments.Forget();
  };
  try {
    if (succeeded) {
      FlushTables();
    } else {
      // Forgetting takes the place of the flush here, so the failed request's unwritten changes do
      // not reach the store.
      forget();
      FStore->RollbackToSavepoint();
    }
    // The ledger writes in the same transaction as the change it records.
    const std::size_t kept = succeeded ? FPendingEvents.size() : FEventsBeforeFailure;
    for (std::size_t i = 0; i < kept; ++i) FEvents.PublishInTransaction(FPendingEvents[i]);
    // Counters are not set back when a request fails, so numbers it took are skipped, not handed
    // out again.
    SaveCounters();
    FStore->Commit();
    forget();
  } catch (...) {
    forget();
    FStore->Rollback();
    FSavedCounters.clear();  // the store may hold older values now
    FPendingEvents.clear();  // nothing they announce was kept
    FInRequest = false;
    throw;
  }
  // Only what was committed is announced: a receiver never hears of a change
  // the sandbox then forgot.
  if (!succeeded) FPendingEvents.resize(FEventsBeforeFailure);
  FInRequest = false;
  std::vector<TServiceEvent> events;
  // The swap leaves FPendingEvents empty before the first subscriber runs, so the next request
  // starts clean even if a subscriber throws.
  events.swap(FPendingEvents);
  for (const TServiceEvent& event : events) FEvents.Publish(event);
}

// For work that does not come in as a request; the caller must already hold FMutex. Unless the
// work calls MarkClockDone itself, a failure keeps none of its events.
void TSandboxService::InTransaction(const std::function<void()>& work) {
  BeginRequest();
  try {
    work();
  } catch (...) {
    try {
      FinishRequest(false);
    } catch (const std::exception&) {
      // The store is rolled back; the work's own failure is the one to report.
    }
    throw;
  }
  FinishRequest(true);
}

// Deliveries stop before any member is destroyed. After StopDeliveries this is a second Stop,
// which the webhook service has to accept.
TSandboxService::~TSandboxService() { FWebhooks->Stop(); }

void TSandboxService::StopDeliveries() { FWebhooks->Stop(); }

void TSandboxService::SetWebBase(std::string base) {
  // Handle reads FOptions under this same mutex, so the address cannot change in the middle of a
  // request.
  std::lock_guard<std::mutex> lock(FMutex);
  FOptions.WebBase = std::move(base);
}

// Serves one request at a time and turns each standard exception into a reply. The lock is held
// through FinishRequest, so event subscribers run under it: one that called Handle or CurrentDay
// on the same thread would lock FMutex twice.
TApiResponse TSandboxService::Handle(const TApiRequest& request) {
  TApiResponse response;
  std::lock_guard<std::mutex> lock(FMutex);
  bool succeeded = false;
  try {
    BeginRequest();
    // The reply is assigned only when Serve returns, so a failure part way leaves no half-built
    // body behind the error.
    response = Serve(request);
    succeeded = true;
  } catch (const TApiError& error) {
    response.Status = error.Status;
    response.Body = EnvelopeText(error.Items);
  } catch (const std::exception& error) {
    response.Status = 500;
    response.Body =
        EnvelopeText({{"internal_error", std::string("Erro interno do sandbox: ") + error.what()}});
  }
  try {
    FinishRequest(succeeded);
  } catch (const std::exception& error) {
    // Nothing of the request was kept, so its reply must not say otherwise.
    response.Status = 500;
    response.Body =
        EnvelopeText({{"internal_error", std::string("Erro interno do sandbox: ") + error.what()}});
  }
  return response;
}

// The order of checks decides which error a client sees: GET with a body, unknown root, missing
// key, then a bad one. Only a request that passes them all moves the clock, so a refused one
// changes nothing in the account.
TApiResponse TSandboxService::Serve(const TApiRequest& request) {
  TApiResponse response;
  {
    // The service's edge refuses a GET with a body before anything else looks at it.
    if (request.Method == "GET" && (request.HasBody || !request.Body.empty())) {
      Fail(403, "forbidden",
           "O body da requisição está preenchido: chamadas de método GET precisam ter um body "
           "vazio.");
    }
    std::string rest;
    // The sandbox's own controls live beside the API roots, behind the same key.
    const bool admin = request.Path.rfind("/_sandbox/", 0) == 0;
    // The slash stays in front, as it does for the API roots, so the splitting below treats both
    // alike: "/_sandbox/clock" gives "/clock".
    if (admin) rest = request.Path.substr(std::string("/_sandbox").size());
    for (const char* root : {"/api/v3", "/v3"}) {
      if (admin) break;
      const std::string prefix(root);
      // The slash after the prefix keeps "/v3x" from passing as "/v3".
      if (request.Path == prefix || request.Path.rfind(prefix + "/", 0) == 0) {
        rest = request.Path.substr(prefix.size());
        break;
      }
    }
    // An empty rest means either no root matched or the path is a bare root. The bare root goes
    // on, so its caller must still show a valid key.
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
    // Tested before the comparison, so a production key gets its own error code, and is refused
    // even if it is the configured one.
    if (IsProductionApiKey(key)) {
      Fail(401, "invalid_environment", "A chave de API informada não pertence a este ambiente");
    }
    if (!SameKey(key, FOptions.ApiKey)) {
      Fail(401, "invalid_access_token", "A chave de API fornecida é inválida");
    }
    std::vector<std::string> segments;
    std::size_t start = 1;
    // The <= lets a final slash produce an empty last segment, which is then dropped. Only one is
    // dropped: "/customers//" ends as "customers" and "", which matches no route.
    while (start <= rest.size()) {
      const std::size_t slash = rest.find('/', start);
      const std::size_t end = slash == std::string::npos ? rest.size() : slash;
      segments.push_back(rest.substr(start, end - start));
      start = end + 1;
    }
    // A trailing slash ("customers/") names the same resource.
    if (!segments.empty() && segments.back().empty()) segments.pop_back();
    // The day's changes come first, so the request sees charges as they stand today. Marking them
    // done keeps them even if the request then fails.
    Tick();
    MarkClockDone();
    if (admin) {
      response.Body = Admin(request, segments).dump();
    } else {
      response = Route(request, segments);
    }
  }
  return response;
}

// Each branch sets known when the path exists and reply when the verb is served too; RouteReply
// makes the response from the two. A new route must set known outside its verb tests, or a wrong
// verb would look like an unknown path.
TApiResponse TSandboxService::Route(const TApiRequest& request, const std::vector<std::string>& s) {
  const std::string& m = request.Method;
  const bool get = m == "GET", del = m == "DELETE";
  const bool write = m == "POST" || m == "PUT";  // updates arrive by either verb
  const bool post = m == "POST";
  const std::size_t n = s.size();
  // Checks the count before reading the segment, and rejects the empty ids that doubled slashes
  // leave.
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
    } else if (n == 3 && has(1) && s[2] == "restore") {
      known = true;
      if (post) reply = RestoreCustomer(s[1]);
    }
  } else if (n == 2 && s[0] == "notifications" && has(1)) {
    known = true;
    if (write) {
      // "batch" is taken as a word here, so it cannot serve as a notification id.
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
      if (write) reply = UpdatePayment(s[1], ParseBody(request));
      if (del) reply = DeletePayment(s[1]);
    } else if (n == 3 && has(1) && (s[2] == "pixQrCode" || s[2] == "identificationField")) {
      known = true;
      if (get) reply = s[2] == "pixQrCode" ? PixQrCode(s[1]) : IdentificationField(s[1]);
    } else if (n == 3 && has(1) && s[2] == "refunds") {
      known = true;
      if (get) reply = ListRefunds(s[1]);
    } else if (n == 3 && has(1)) {
      // The actions on one charge, each a POST.
      const std::map<std::string, std::function<TJson()>> actions = {
          {"receiveInCash", [&] { return ReceiveInCash(s[1], ParseBody(request)); }},
          {"undoReceivedInCash", [&] { return UndoReceivedInCash(s[1]); }},
          {"refund", [&] { return RefundPayment(s[1], ParseBody(request)); }},
          {"restore", [&] { return RestorePayment(s[1]); }},
          {"captureAuthorizedPayment", [&] { return CapturePayment(s[1]); }},
      };
      // The lookup runs nothing: the action is called only for a POST, while any other verb on a
      // listed name still marks the path as known.
      if (const auto action = actions.find(s[2]); action != actions.end()) {
        known = true;
        if (post) reply = action->second();
      }
    }
  } else if (n >= 1 && s[0] == "webhooks") {
    const std::vector<std::string> rest(s.begin() + 1, s.end());
    // The webhook service picks its own status, so this branch bypasses RouteReply. A null result
    // leaves the body empty, and the body is parsed only for POST and PUT.
    auto [status, json] = FWebhooks->Handle(m, rest, request.Query,
                                            write ? ParseBody(request) : TJson::object());
    TApiResponse response;
    response.Status = status;
    if (!json.is_null()) response.Body = json.dump();
    return response;
  } else if (n == 4 && s[0] == "sandbox" && s[1] == "payment" && has(2) &&
             (s[3] == "confirm" || s[3] == "overdue")) {
    known = true;
    if (post) {
      // Called for its checks alone; the parsed value is not used.
      ParseBody(request);
      reply = s[3] == "confirm" ? ConfirmAsSandbox(s[2]) : OverdueAsSandbox(s[2]);
    }
  } else if (n == 2 && s[0] == "finance" && s[1] == "balance") {
    known = true;
    if (get) reply = TJson{{"balance", MoneyJson(FLedger->BalanceCents())}};
  } else if (n == 3 && s[0] == "finance" && s[1] == "payment" && s[2] == "statistics") {
    known = true;
    if (get) reply = PaymentStatistics(request.Query);
  } else if (n == 1 && s[0] == "financialTransactions") {
    known = true;
    if (get) reply = FLedger->Statement(request.Query);
  } else if (n >= 1 && s[0] == "installments") {
    // No response from RouteInstallments counts as a known path without a reply.
    if (auto response = RouteInstallments(request, s)) return *response;
    known = true;
  } else if (n >= 1 && s[0] == "paymentLinks") {
    if (n == 1) {
      known = true;
      if (get) reply = ListPaymentLinks(request.Query);
      if (post) reply = CreatePaymentLink(ParseBody(request));
    } else if (n == 2 && has(1)) {
      known = true;
      if (get) reply = PaymentLinkJson(s[1], true);
      if (write) reply = UpdatePaymentLink(s[1], ParseBody(request));
      // The flag picks the direction: false deletes the link, true, as under "restore" below,
      // brings it back.
      if (del) reply = DeletePaymentLink(s[1], false);
    } else if (n == 3 && has(1) && s[2] == "restore") {
      known = true;
      if (post) reply = DeletePaymentLink(s[1], true);
    }
  } else if (n >= 1 && s[0] == "pix") {
    return RoutePix(request, s);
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
        // The id narrows the shared payment list to this subscription; the plain payments route
        // passes null instead.
        const std::string id = FindSubscription(s[1], true).Id;
        reply = ListPayments(request.Query, &id);
      }
    }
  }

  return RouteReply(reply, known, request);
}

// ---- the clock and the sandbox's own controls --------------------------------

TDay TSandboxService::CurrentDay() {
  // Today() takes no lock, so code already holding FMutex must call that and not this method,
  // which would lock it twice.
  std::lock_guard<std::mutex> lock(FMutex);
  return Today();
}

void TSandboxService::AdvanceDays(int days) {
  std::lock_guard<std::mutex> lock(FMutex);
  InTransaction([&] {
    // Zero or a negative count leaves the offset alone, so the clock cannot be turned back here,
    // but Tick still runs.
    if (days > 0) FDayOffset += days;
    Tick();
  });
}

// Brings the account up to the current day: new subscription charges, then changes of status, then
// card credits. The order lets a charge pass through several stages in one call when many days go
// by at once.
void TSandboxService::Tick() {
  const TDay today = Today();
  // Charges generated next take higher sequence numbers, which is how EmitChargesSince tells them
  // from older ones.
  const std::uint64_t before = FSequence;
  GenerateSubscriptionCharges(today);
  // Announced once, before the day changes any of them.
  EmitChargesSince(before);
  // Only the charges the day can change: the rest of the account is not read.
  for (TPayment* charge : FPayments.Where(
           "(status = 'PENDING' AND (due_date < ? OR (has_card = 1 AND due_date <= ?))) OR "
           "(status = 'AUTHORIZED' AND date_created <= ?)",
           {today, today, today - 3})) {
    TPayment& p = *charge;
    // A card on file pays a generated charge on its due day.
    if (p.Status == "PENDING" && p.CreditCard && p.DueDate <= today) {
      p.Status = "CONFIRMED";
      // Dates come from the due day, not from today, so a jump of many days gives the same ones as
      // daily steps. Due 1 March, the credit falls 32 days later, on 2 April.
      p.ConfirmedDate = p.ClientPaymentDate = p.DueDate;
      p.CreditDate = p.EstimatedCreditDate = p.DueDate + 32;
      p.TransactionReceiptCode = FIds.Random("0123456789", 16);
      // A deleted charge still changes status, but no event tells of it.
      if (!p.Deleted) Emit("PAYMENT_CONFIRMED", p);
    }
    if (p.Status == "PENDING" && p.DueDate < today) {
      p.Status = "OVERDUE";
      if (!p.Deleted) Emit("PAYMENT_OVERDUE", p);
    }
    // An authorisation not captured within 3 days is reversed.
    if (p.Status == "AUTHORIZED" && today >= p.DateCreated + 3) {
      p.Status = "REFUNDED";
      if (!p.Deleted) Emit("PAYMENT_REFUNDED", p);
    }
  }
  // Card money is credited on its credit date, oldest first.
  for (TPayment* charge :
       FPayments.Where("status = 'CONFIRMED' AND billing_type = 'CREDIT_CARD' AND deleted = 0 AND "
                       "estimated_credit_date <= ?",
                       {today}, "estimated_credit_date, seq")) {
    // This query follows the loop above so that it can find charges confirmed a moment ago. A card
    // charge due 1 March and first seen on 5 April is confirmed and received in the same Tick.
    TPayment& p = *charge;
    p.Status = "RECEIVED";
    // The payment is dated on its credit day even when the clock reaches it later; today stands in
    // only when no credit date is set.
    p.PaymentDate = p.CreditDate.value_or(today);
    Emit("PAYMENT_RECEIVED", p);
  }
}

// A path that matches with the wrong verb falls through to the 405 at the end, while an unknown
// path gets 404. Serve has already run Tick and set the savepoint by this point.
TJson TSandboxService::Admin(const TApiRequest& request, const std::vector<std::string>& s) {
  const std::string& m = request.Method;
  auto clock = [&] {
    TJson j = TJson::object();
    j["today"] = FormatIsoDate(Today());
    j["daysAdvanced"] = FDayOffset;
    return j;
  };
  if (s.size() == 1 && s[0] == "clock") {
    if (m == "GET") return clock();
    if (m == "POST") {
      TErrors errors;
      const TJson body = ParseBody(request);
      TBodyReader r(body, errors);
      const auto days = r.Integer("days");
      // The range is checked before the cast to int, and errors are thrown before the offset
      // moves. Zero is allowed and leaves the day as it is.
      if (!days || *days < 0 || *days > 3660) {
        errors.Add("invalid_days", "Informe em days quantos dias avançar, de 0 a 3660.");
      }
      errors.ThrowIfAny();
      // Adds to earlier advances: two posts of 5 report daysAdvanced as 10. The second Tick is
      // needed because the one in Serve ran for the old day.
      FDayOffset += static_cast<int>(*days);
      Tick();
      return clock();
    }
  } else if (s.size() == 3 && s[0] == "payments" && !s[1].empty() && s[2] == "pay") {
    if (m == "POST") return PayAsPayer(s[1], ParseBody(request));
  } else if (s.size() == 3 && s[0] == "paymentLinks" && !s[1].empty() && s[2] == "pay") {
    if (m == "POST") return PayThroughLink(s[1], ParseBody(request));
  } else if (s.size() == 2 && s[0] == "webhooks" && s[1] == "deliveries") {
    if (m == "GET") return FWebhooks->DeliveryLog(request.Query);
  } else {
    Fail(404, "not_found", "O endpoint solicitado não existe: " + request.Path);
  }
  Fail(405, "method_not_allowed",
       "O método " + m + " não é atendido neste endereço pelo sandbox local.");
}

}  // namespace QD::Sandbox
