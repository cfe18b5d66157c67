// Webhook delivery: one thread per webhook drains its queue by POSTing each
// event, retries by the service's schedule, pauses after 15 failures in a
// row, and logs every attempt.
#include <httplib.h>

#include <chrono>
#include <ctime>

#include "SandboxServer.h"
#include "SandboxWebhooks.h"
#include "ServiceSupport.h"

namespace QD::Sandbox {

namespace {

using TClock = std::chrono::steady_clock;

// The log keeps this many attempts, the oldest dropped first.
constexpr std::size_t kMaxLogEntries = 10000;
// Of a receiver's reply, the log keeps this many bytes.
constexpr std::size_t kMaxLoggedReply = 1000;

// Local time with milliseconds, both parts from one clock reading; 7 ms gives ".007".
std::string WallClockText() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(ms));
  return std::string(text) + millis;
}

}  // namespace

// Goes through double so that fractions survive: 30 seconds at a TimeScale of 0.01 become 300 ms,
// and a scale of 0 removes the wait.
std::chrono::steady_clock::duration TWebhookService::Scaled(std::int64_t seconds) const {
  return std::chrono::duration_cast<TClock::duration>(
      std::chrono::duration<double>(static_cast<double>(seconds) * FOptions.TimeScale));
}

// Gives every enabled webhook subscribed to the event its own queue entry, due at once. An
// interrupted webhook still stores it, to be sent after it resumes.
void TWebhookService::Enqueue(const TServiceEvent& event) {
  std::lock_guard<std::mutex> lock(FMutex);
  std::string body;
  for (auto& w : FWebhooks) {
    // A switched-off webhook does not even store the event.
    if (!w->Enabled) continue;
    if (std::find(w->Events.begin(), w->Events.end(), event.Name) == w->Events.end()) continue;
    // Serialised once, at the first webhook that wants it, and copied for the others.
    if (body.empty()) body = event.Body().dump();
    TQueued q;
    // The counter is shared by all webhooks, so an Order never repeats; Run uses it to find the
    // entry again after a request.
    q.Order = ++FNextOrder;
    q.EventId = event.Id;
    q.EventName = event.Name;
    q.Body = body;
    q.NextAt = TClock::now();
    w->Queue.push_back(std::move(q));
  }
  FWake.notify_all();
}

// Called with FMutex held, so the new thread waits at the top of Run until the caller lets go.
// Once Stop has begun, no thread starts.
void TWebhookService::Start(const std::shared_ptr<TWebhook>& w) {
  if (FStopping) return;
  w->Worker = std::thread([this, w] { Run(w); });
}

// The flag is set under the mutex, so no worker can miss the wake-up between testing it and going
// to sleep. Requests in flight are aborted rather than waited out. A second call finds nothing
// left to join.
void TWebhookService::Stop() {
  std::vector<std::shared_ptr<TWebhook>> all;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopping = true;
    all = FWebhooks;
    all.insert(all.end(), FRetired.begin(), FRetired.end());
    for (auto& w : all) {
      if (w->Active) w->Active->stop();
    }
    FWake.notify_all();
  }
  // Joined without the mutex: a worker needs it to leave its wait or its request, and holding it
  // here would deadlock.
  for (auto& w : all) {
    if (w->Worker.joinable()) w->Worker.join();
  }
}

// Call with FMutex held; the pointer is good only until the lock is released. On nullptr, `wake`
// holds the time of the next due entry, or is empty when only a notification can change matters.
TWebhookService::TQueued* TWebhookService::Next(TWebhook& w, TClock::time_point now,
                                                std::optional<TClock::time_point>& wake) {
  wake.reset();
  // Switched off or paused, a webhook keeps what it stored and sends nothing.
  if (!w.Enabled || w.Interrupted || w.Queue.empty()) return nullptr;
  // In order, the head blocking everything behind it; or, not sequentially,
  // whichever event is due first.
  const bool sequential = w.SendType != "NON_SEQUENTIALLY";
  // With a head due in 30 s and a second entry due now, sequential mode returns nullptr and wakes
  // in 30 s; the other mode returns the second entry.
  for (auto& q : w.Queue) {
    if (q.NextAt <= now) return &q;
    if (!wake || q.NextAt < *wake) wake = q.NextAt;
    if (sequential) break;
  }
  return nullptr;
}

// Enters and leaves with `lock` held but releases it during the request, so a slow receiver does
// not hold up Enqueue or Handle. For that reason the arguments must be the caller's own copies,
// not references into `w`.
TWebhookService::TAttempt TWebhookService::Send(TWebhook& w, const std::string& url,
                                                const std::optional<std::string>& token,
                                                const std::string& body,
                                                std::unique_lock<std::mutex>& lock) {
  TAttempt attempt;
  const auto target = ParseWebhookTarget(url);
  if (!target) {
    attempt.Error = "URL não atendida";
    return attempt;
  }
  std::unique_ptr<httplib::ClientImpl> client;
  if (target->Https) {
    client = std::make_unique<httplib::SSLClient>(target->Host, target->Port);
  } else {
    client = std::make_unique<httplib::ClientImpl>(target->Host, target->Port);
  }
  const auto timeout = FOptions.Timeout;
  client->set_connection_timeout(timeout);
  client->set_read_timeout(timeout);
  client->set_write_timeout(timeout);
  client->set_keep_alive(false);
  httplib::Headers headers = {{"User-Agent", "asaas-sandbox"}};
  if (token) headers.emplace("asaas-access-token", *token);
  // Lets Stop abort the request. It is set and cleared under the lock, so Stop never sees a client
  // already destroyed.
  w.Active = client.get();
  lock.unlock();
  const auto result = client->Post(target->Path.c_str(), headers, body, "application/json");
  lock.lock();
  w.Active = nullptr;
  if (result) {
    attempt.Status = result->status;
    attempt.Reply = result->body.substr(0, kMaxLoggedReply);
  } else {
    attempt.Error = httplib::to_string(result.error());
  }
  return attempt;
}

// The worker's loop. The pointer is taken by value so that the webhook outlives its removal from
// FWebhooks.
void TWebhookService::Run(std::shared_ptr<TWebhook> w) {
  std::unique_lock<std::mutex> lock(FMutex);
  while (!FStopping && !w->Removed) {
    std::optional<TClock::time_point> wake;
    TQueued* item = Next(*w, TClock::now(), wake);
    if (!item) {
      if (wake) {
        // Either wait may end early; the loop then simply asks Next again.
        FWake.wait_until(lock, *wake);
      } else {
        FWake.wait(lock);
      }
      continue;
    }
    const std::uint64_t order = item->Order;
    const bool duplicate = item->DuplicateDue;
    const int attemptNumber = duplicate ? item->Attempts : item->Attempts + 1;
    const std::string eventId = item->EventId, eventName = item->EventName, body = item->Body;
    // Read afresh for each attempt, so a changed URL or token also applies to retries of events
    // already queued.
    const std::string url = w->Url;
    const auto token = w->AuthToken;
    const std::string sentAt = WallClockText();
    const TAttempt attempt = Send(*w, url, token, body, lock);
    if (FStopping) break;

    // Without AcceptAny2xx, a 201 or 204 counts as a failure.
    const bool delivered = attempt.Status == 200 ||
                           (FOptions.AcceptAny2xx && attempt.Status >= 200 && attempt.Status < 300);
    TJson entry = TJson::object();
    entry["webhook"] = w->Id;
    entry["url"] = url;
    entry["eventId"] = eventId;
    entry["event"] = eventName;
    entry["attempt"] = attemptNumber;
    entry["duplicate"] = duplicate;
    // The unscaled wait that led to this attempt: 0 for the first, 30 for the second.
    entry["waitSeconds"] = duplicate ? 0 : RetryWaitSeconds(attemptNumber);
    entry["sentAt"] = sentAt;
    entry["status"] = attempt.Status == 0 ? TJson(nullptr) : TJson(attempt.Status);
    entry["reply"] = attempt.Status == 0 ? TJson(nullptr) : TJson(EscapeForLog(attempt.Reply));
    entry["error"] = attempt.Error.empty() ? TJson(nullptr) : TJson(attempt.Error);
    entry["delivered"] = delivered;
    FLog.push_back(std::move(entry));
    if (FLog.size() > kMaxLogEntries) FLog.pop_front();

    // The queue may have changed while the request was out; find the item again.
    auto it = std::find_if(w->Queue.begin(), w->Queue.end(),
                           [&](const TQueued& q) { return q.Order == order; });
    if (it == w->Queue.end()) continue;
    // A duplicate goes out once, whatever the answer: its failure is neither retried nor counted
    // towards the pause.
    if (duplicate) {
      w->Queue.erase(it);
      continue;
    }
    it->Attempts = attemptNumber;
    if (delivered) {
      w->ConsecutiveFailures = 0;
      if (FOptions.Duplicates) {
        // The delivered entry stays in its place, so in sequential mode its duplicate goes out
        // before the next event.
        it->DuplicateDue = true;
        it->NextAt = TClock::now();
      } else {
        w->Queue.erase(it);
      }
      continue;
    }
    ++w->ConsecutiveFailures;
    // After a failed first attempt this is RetryWaitSeconds(2), 30 seconds before scaling. The
    // count runs across events, and only a delivery or a resume resets it.
    it->NextAt = TClock::now() + Scaled(RetryWaitSeconds(attemptNumber + 1));
    if (w->ConsecutiveFailures >= kWebhookFailuresToPause) w->Interrupted = true;
  }
}

// Filters before paging, oldest attempt first. `event` matches either the event's name or its id.
TJson TWebhookService::DeliveryLog(const std::vector<std::pair<std::string, std::string>>& query) {
  const TPage page = ReadPage(query);
  const auto webhook = QueryValue(query, "webhook");
  const auto event = QueryValue(query, "event");
  std::vector<TJson> all;
  std::lock_guard<std::mutex> lock(FMutex);
  for (const TJson& entry : FLog) {
    if (webhook && entry["webhook"] != *webhook) continue;
    if (event && entry["event"] != *event && entry["eventId"] != *event) continue;
    all.push_back(entry);
  }
  return ListEnvelope(std::move(all), page);
}

}  // namespace QD::Sandbox
