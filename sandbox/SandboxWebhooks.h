// The account's webhooks: their configurations (/v3/webhooks), one delivery
// queue each, and the log of every delivery attempt. Deliveries run on the
// webhooks' own threads, never under the service's lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Generators.h"
#include "SandboxEvents.h"

namespace httplib {
class ClientImpl;
}

namespace QD::Sandbox {

struct TWebhookOptions {
  // Multiplies every wait of the retry schedule: 0.001 turns the 30 s before
  // the second attempt into 30 ms. 0 retries at once.
  double TimeScale = 1.0;
  // How long a receiver may take to answer (connect, send, reply).
  std::chrono::milliseconds Timeout{10000};
  // Every delivered event is delivered a second time, with the same id.
  bool Duplicates = false;
  // 2xx other than 200 count as delivered (the service counts only 200).
  bool AcceptAny2xx = false;
  std::uint64_t Seed = 0;  // of the webhooks' ids
};

// Where a delivery goes. https anywhere; plain http only to this machine
// (localhost, 127.0.0.0/8, ::1), since the token would travel in clear.
struct TWebhookTarget {
  bool Https = false;
  std::string Host;
  int Port = 0;
  std::string Path;  // with the query, never empty
};
std::optional<TWebhookTarget> ParseWebhookTarget(const std::string& url);

// Wait before each attempt of one event, in seconds, as the service
// schedules them: attempt 1 at once, attempt 15 three hours after the 14th.
std::int64_t RetryWaitSeconds(int attempt);

// After this many failures in a row a queue is interrupted.
inline constexpr int kWebhookFailuresToPause = 15;
// The service's cap per account.
inline constexpr std::size_t kMaxWebhooks = 10;

class TWebhookService {
 public:
  explicit TWebhookService(TWebhookOptions options);
  ~TWebhookService();  // stops every delivery, in flight ones included
  TWebhookService(const TWebhookService&) = delete;
  TWebhookService& operator=(const TWebhookService&) = delete;

  // The requests under /v3/webhooks: segments after "webhooks", the parsed
  // body (an object). Returns the status and the reply (null for 204).
  // Refusals are thrown as TApiError.
  std::pair<int, TJson> Handle(const std::string& method, const std::vector<std::string>& segments,
                               const std::vector<std::pair<std::string, std::string>>& query,
                               const TJson& body);

  // Queues the event on every enabled webhook that subscribes to its name.
  // Quick: it never waits on a delivery.
  void Enqueue(const TServiceEvent& event);

  // Delivery attempts, oldest first, as a list envelope; `webhook` and
  // `event` query filters, limit and offset.
  TJson DeliveryLog(const std::vector<std::pair<std::string, std::string>>& query);

  // Ends every delivery thread; later events are only stored.
  void Stop();

 private:
  struct TQueued {
    std::uint64_t Order = 0;
    std::string EventId, EventName, Body;
    int Attempts = 0;  // attempts made so far
    std::chrono::steady_clock::time_point NextAt;
    bool DuplicateDue = false;  // delivered; the injected second delivery is next
  };
  struct TWebhook {
    std::string Id, Name, Url, Email, SendType;
    bool Enabled = true, Interrupted = false;
    int ApiVersion = 3;
    std::optional<std::string> AuthToken;
    std::vector<std::string> Events;
    std::deque<TQueued> Queue;
    int ConsecutiveFailures = 0;
    bool Removed = false;
    httplib::ClientImpl* Active = nullptr;  // the request in flight, to cut it on stop
    std::thread Worker;
  };
  struct TAttempt {
    int Status = 0;  // 0: no reply
    std::string Error, Reply;
  };

  TJson ToJson(const TWebhook& w) const;
  TWebhook& Find(const std::string& id);
  void Apply(TWebhook& w, const TJson& body, bool creating);
  void Start(const std::shared_ptr<TWebhook>& w);
  void Run(std::shared_ptr<TWebhook> w);
  // The item to send next, or nullptr; `wake` is set to when to look again.
  TQueued* Next(TWebhook& w, std::chrono::steady_clock::time_point now,
                std::optional<std::chrono::steady_clock::time_point>& wake);
  TAttempt Send(TWebhook& w, const std::string& url, const std::optional<std::string>& token,
                const std::string& body, std::unique_lock<std::mutex>& lock);
  std::chrono::steady_clock::duration Scaled(std::int64_t seconds) const;

  TWebhookOptions FOptions;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStopping = false;
  std::uint64_t FNextOrder = 0;
  TIdGenerator FIds;
  std::vector<std::shared_ptr<TWebhook>> FWebhooks;  // creation order
  std::vector<std::shared_ptr<TWebhook>> FRetired;   // removed, threads still to join
  std::deque<TJson> FLog;
};

}  // namespace QD::Sandbox
