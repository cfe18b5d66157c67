// The event hub, and how the service turns a change into an event.
#include "SandboxEvents.h"

#include <algorithm>

#include "SandboxService.h"
#include "ServiceSupport.h"

namespace QD::Sandbox {

// Turns a change to a payment or subscription into a named event and hands it to the observers.
// Emit takes the entity's JSON at that moment, then queues the event in FPendingEvents while a
// request runs, or publishes it at once. Body nests the entity under its own key. The hub calls
// observers while holding its mutex, so an observer must not subscribe or publish on the same hub.
TJson TServiceEvent::Body() const {
  TJson body = TJson::object();
  body["id"] = Id;
  body["event"] = Name;
  body["dateCreated"] = DateCreated;
  body["account"] = {{"id", AccountId}, {"ownerId", nullptr}};
  body[EntityKey] = Entity;
  return body;
}

void TEventHub::Subscribe(TObserver observer) {
  std::lock_guard<std::mutex> lock(FMutex);
  FObservers.push_back(std::move(observer));
}

void TEventHub::Publish(const TServiceEvent& event) const {
  std::lock_guard<std::mutex> lock(FMutex);
  for (const auto& observer : FObservers) observer(event);
}

void TEventHub::SubscribeInTransaction(TObserver observer) {
  std::lock_guard<std::mutex> lock(FMutex);
  FTransactionObservers.push_back(std::move(observer));
}

void TEventHub::PublishInTransaction(const TServiceEvent& event) const {
  std::lock_guard<std::mutex> lock(FMutex);
  for (const auto& observer : FTransactionObservers) observer(event);
}

void TSandboxService::Subscribe(TEventHub::TObserver observer) {
  FEvents.Subscribe(std::move(observer));
}

void TSandboxService::Emit(const std::string& name, const std::string& entityKey, TJson entity) {
  TServiceEvent event;
  // The counter suffix keeps ids apart even if the random part repeats.
  event.Id = "evt_" + FEventIds.Random("0123456789abcdef", 32) + "&" + std::to_string(FNextEvent++);
  event.Name = name;
  event.DateCreated = FormatIsoDate(Today()) + " " + ClockTime();
  event.AccountId = FAccountId;
  event.EntityKey = entityKey;
  event.Entity = std::move(entity);
  if (FInRequest) {
    FPendingEvents.push_back(std::move(event));
  } else {
    // Transaction observers go first: if one throws, the ordinary observers never hear of the
    // event.
    FEvents.PublishInTransaction(event);
    FEvents.Publish(event);
  }
}

void TSandboxService::Emit(const std::string& name, const TPayment& payment) {
  Emit(name, "payment", ToJson(payment));
}

void TSandboxService::Emit(const std::string& name, const TSubscription& subscription) {
  Emit(name, "subscription", ToJson(subscription));
}

// Takes the last sequence number from before the new charges: with 7, charges 8 and 9 are
// announced, and 7 is not.
void TSandboxService::EmitChargesSince(std::uint64_t sequence) {
  for (const TPayment* p :
       FPayments.Where("seq > ?", {static_cast<std::int64_t>(sequence)}, "seq")) {
    Emit("PAYMENT_CREATED", *p);
    if (p->Status == "CONFIRMED") Emit("PAYMENT_CONFIRMED", *p);
    if (p->Status == "AUTHORIZED") Emit("PAYMENT_AUTHORIZED", *p);
  }
}

}  // namespace QD::Sandbox
