/*
 * Holds the client's settings and passes them on to its own connection, and runs the three delete
 * operations through one helper. Connection settings are stored twice, since the page pool
 * configures its worker connections from FSettings at the start of each batch. Cancelling likewise
 * reaches either the running batch or the client's own connection.
 */
#include "QDAsaas.h"

#include "AsaasFrame.h"
#include "PagePool.h"
#include "QDCloud.h"

namespace QD {

namespace {

constexpr const char* kDefaultProductionRoot = "https://api.asaas.com/v3/";
constexpr const char* kDefaultSandboxRoot = "https://sandbox.asaas.com/api/v3/";
constexpr const char* kStoreHost = "loja.qdsoftware.example";
constexpr const char* kVersion = "1.0.1.115";

// The index must agree with the order of FApiRoots in the constructor: production first, sandbox
// second.
std::size_t RootIndex(TAmbiente ambiente) { return ambiente == TAmbiente::Sandbox ? 1 : 0; }

// The resource must end in "/", as the escaped id is appended directly: "customers/" and "a/b"
// give "customers/a%2Fb". RequireId stands before Send and outside CatchAll, so an id it refuses
// is never sent.
void RunDelete(TQDAsaas& client, const char* resource, const std::string& id) {
  const std::string path = resource + detail::PathSegment(id);
  detail::TAsaasFrame frame(client, detail::TOperation::Delete);
  detail::RequireId(id);
  // The confirmation is parsed (a non-JSON reply fails) and otherwise ignored.
  detail::CatchAll([&] { frame.Send(path); });
}

}  // namespace

// The pool receives a client still under construction, which works because its constructor only
// stores the reference.
TQDAsaas::TQDAsaas()
    : FQDCloud(std::make_unique<TQDCloud>()),
      FApiRoots{kDefaultProductionRoot, kDefaultSandboxRoot},
      FPagePool(std::make_unique<detail::TPagePool>(*this)) {}

// Defined here, where TPagePool is a complete type, as its unique_ptr needs for the deletion.
TQDAsaas::~TQDAsaas() = default;

std::string TQDAsaas::About() const { return kStoreHost; }

std::string TQDAsaas::Version() const { return kVersion; }

// A root ending in "v3" is stored as "v3/", and an empty one as "/".
void TQDAsaas::SetApiRoot(TAmbiente ambiente, std::string root) {
  // Operation paths are appended directly, so the root must end its path.
  if (root.empty() || root.back() != '/') root += '/';
  FApiRoots[RootIndex(ambiente)] = std::move(root);
}

const std::string& TQDAsaas::ApiRoot(TAmbiente ambiente) const {
  return FApiRoots[RootIndex(ambiente)];
}

// A setter that skipped FSettings would leave the workers of a page batch on the old value.
void TQDAsaas::SetCaFile(const std::string& path) {
  FSettings.CaFile = path;
  FQDCloud->SetCaFile(path);
}

void TQDAsaas::SetTimeouts(int connectMs, int idleMs, int totalMs) {
  FSettings.ConnectMs = connectMs;
  FSettings.IdleMs = idleMs;
  FSettings.TotalMs = totalMs;
  FQDCloud->SetConnectTimeout(connectMs);
  FQDCloud->SetIdleTimeout(idleMs);
  FQDCloud->SetTotalTimeout(totalMs);
}

void TQDAsaas::SetMaxReplyBytes(std::size_t bytes) {
  FSettings.MaxReplyBytes = bytes;
  FQDCloud->SetMaxReplyBytes(bytes);
}

void TQDAsaas::Cancel() {
  // During a page batch every connection of the batch answers to its stop.
  if (FPagePool->Cancel()) return;
  // Reached only when the pool reports that no batch is running.
  FQDCloud->Cancel();
}

void TQDAsaas::SetStopToken(std::stop_token token) {
  // Kept as well as passed on: a batch links its own stop to this token and gives it back to the
  // connection when it ends.
  FStopToken = token;
  FQDCloud->SetStopToken(std::move(token));
}

// Batch workers call this from their own threads after each page, hence the lock and the returned
// copy.
TRateLimit TQDAsaas::LastRateLimit() const {
  const std::lock_guard lock(FRateLimitLock);
  return FRateLimit;
}

void TQDAsaas::SetLastRateLimit(const TRateLimit& limit) {
  const std::lock_guard lock(FRateLimitLock);
  FRateLimit = limit;
}

// Never returns false: a missing key is reported by the exception.
bool TQDAsaas::CheckApiKey() const {
  if (FApiKey.empty())
    throw EAsaasException("Error API Asaas | ApiKey não informada!", TAsaasFailure::Usage);
  return true;
}

void TQDAsaas::DeleteCustomer(const std::string& Id) { RunDelete(*this, "customers/", Id); }

void TQDAsaas::DeletePayment(const std::string& Id) { RunDelete(*this, "payments/", Id); }

void TQDAsaas::DeleteSubscription(const std::string& Id) { RunDelete(*this, "subscriptions/", Id); }

}  // namespace QD
