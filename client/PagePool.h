// The connections and the running batch of TQDAsaas::FetchAllPagesParallel.
// Internal to the client library.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "QDAsaas.h"
#include "QDCloud.h"

namespace QD::detail {

class TPagePool {
 public:
  explicit TPagePool(TQDAsaas& client) : FClient(client) {}

  // Runs one batch; a second one at the same time on the same client raises.
  void Run(const TQDAsaas::TPageBatch& batch);
  // Ends every request of the running batch; false when none runs.
  bool Cancel();

 private:
  struct TBatchState;
  void Work(TBatchState& state, TQDCloud& cloud);
  TQDAsaas::TPageResult FetchOnce(TBatchState& state, TQDCloud& cloud, std::size_t slot);

  TQDAsaas& FClient;
  // Kept from batch to batch so that their connections are reused.
  std::vector<std::unique_ptr<TQDCloud>> FClouds;
  std::mutex FLock;
  std::optional<std::stop_source> FStop;  // set while a batch runs
};

}  // namespace QD::detail
