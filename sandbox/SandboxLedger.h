// The account's money: every movement a charge causes, each with the balance
// right after it, kept in the store beside the charges.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CivilDate.h"
#include "SandboxEvents.h"
#include "SandboxStore.h"

namespace QD::Sandbox {

// Rules (the README lists them with the fees): a charge that reaches RECEIVED
// is credited its value and debited its fee (value − netValue) as two
// entries; a refund of a credited charge debits what was refunded (the fee
// stays debited); a cash receipt moves nothing; a card charge moves nothing
// while CONFIRMED, only when it is credited. Each entry's balance is the one
// before plus its value, so the newest entry's balance is the account's.
class TSandboxLedger {
 public:
  explicit TSandboxLedger(TSandboxStore& store) : FStore(store) {}

  // Posts what the event moves, if anything; only charge events do. Runs
  // inside the transaction of the change (see TEventHub::SubscribeInTransaction).
  void Record(const TServiceEvent& event);

  // The balance after the newest entry; 0 for an account without entries.
  std::int64_t BalanceCents();

  // GET financialTransactions: one page of entries (startDate, finishDate
  // inclusive; order "asc" or "desc", newest first by default; limit, offset).
  // Refuses bad parameters as the service does (TApiError).
  TJson Statement(const std::vector<std::pair<std::string, std::string>>& query);

 private:
  void Post(TDay date, const char* type, std::int64_t cents, const std::string& description,
            const std::string& paymentId);
  std::int64_t SumFor(const std::string& paymentId, const char* type);

  TSandboxStore& FStore;
};

}  // namespace QD::Sandbox
