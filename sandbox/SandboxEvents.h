// What the service announces when a charge or a subscription changes. Every
// announcement goes through one hub, whoever listens to it (the webhook
// deliveries first; anything that keeps a history of the account can follow).
#pragma once

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace QD::Sandbox {

using TJson = nlohmann::ordered_json;

struct TServiceEvent {
  std::string Id;           // "evt_" + 32 hex + "&" + digits; kept on every redelivery
  std::string Name;         // PAYMENT_CREATED, SUBSCRIPTION_DELETED, ...
  std::string DateCreated;  // "yyyy-MM-dd HH:mm:ss": the sandbox's day, the machine's time
  std::string AccountId;    // the account that produced it
  std::string EntityKey;    // "payment" or "subscription"
  TJson Entity;             // the entity as its GET showed it at that moment

  // The event object as a webhook delivers it.
  TJson Body() const;
};

class TEventHub {
 public:
  using TObserver = std::function<void(const TServiceEvent&)>;

  // Observers are called in the order they subscribed, on the thread that
  // changed the state, while it holds the service's lock: they must not block
  // nor call back into the service.
  void Subscribe(TObserver observer);
  void Publish(const TServiceEvent& event) const;

  // Observers that keep records of the account itself (its ledger): they see
  // each event before the change is committed, inside its transaction, and
  // may write to the store; what they write is kept or undone with the
  // change, and a throw undoes the whole request. Only the events that will
  // be published reach them, in the same order.
  void SubscribeInTransaction(TObserver observer);
  void PublishInTransaction(const TServiceEvent& event) const;

 private:
  mutable std::mutex FMutex;
  std::vector<TObserver> FObservers;
  std::vector<TObserver> FTransactionObservers;
};

}  // namespace QD::Sandbox
