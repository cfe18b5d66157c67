// The pages of a list fetched over several connections at once.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "PagePool.h"

namespace QD {

namespace {

// The worker connection of the calling thread, for the client it serves.
struct TBinding {
  const TQDAsaas* Client = nullptr;
  TQDCloud* Cloud = nullptr;
};
thread_local TBinding tBinding;

// The longest 429 wait a batch sits out before giving up with the refusal.
constexpr std::int64_t kMaxRetryWaitSeconds = 60;

std::optional<std::int64_t> Seconds(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty() || value.size() > 10 ||
      value.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return std::stoll(std::string(value));
}

// Below this many requests left in the window the batch sends one at a time.
bool LowBudget(const TRateLimit& budget, std::size_t workers) {
  return budget.Known && budget.Remaining < 2 * static_cast<int>(workers);
}

[[noreturn]] void ThrowCancelled() {
  throw EAsaasException("Operação cancelada", TAsaasFailure::Cancelled, TQDCloudFailure::Cancelled);
}

}  // namespace

TQDCloud& TQDAsaas::Transport() {
  if (tBinding.Client == this) return *tBinding.Cloud;
  return *FQDCloud;
}

void TQDAsaas::SetPageConnections(int connections) {
  FPageConnections = std::clamp(connections, 1, kMaxPageConnections);
}

void TQDAsaas::RunPagesParallel(const TPageBatch& batch) { FPagePool->Run(batch); }

namespace detail {

struct TPagePool::TBatchState {
  TBatchState(const TQDAsaas::TPageBatch& batch, std::stop_token stop)
      : Batch(batch), Stop(std::move(stop)) {}
  const TQDAsaas::TPageBatch& Batch;
  std::stop_token Stop;
  int Step = 0;
  std::size_t Last = 0;  // slots 1..Last go to the workers
  std::size_t Workers = 0;

  std::mutex Lock;
  std::condition_variable Changed;
  std::size_t Next = 1;
  int InFlight = 0;
  bool LowBudget = false;
  bool Abort = false;
  std::exception_ptr Error;
  std::vector<std::optional<TQDAsaas::TPageResult>> Done;
};

bool TPagePool::Cancel() {
  const std::lock_guard lock(FLock);
  if (!FStop) return false;
  FStop->request_stop();
  return true;
}

TQDAsaas::TPageResult TPagePool::FetchOnce(TBatchState& state, TQDCloud& cloud, std::size_t slot) {
  const int offset = static_cast<int>(slot) * state.Step;
  try {
    return state.Batch.Fetch(slot, offset);
  } catch (const EAsaasException& e) {
    if (e.HttpStatus() != 429) throw;
    // The transport may already have waited once; this is the batch's one retry.
    auto wait = Seconds(cloud.LastHeader("Retry-After"));
    if (!wait) wait = Seconds(cloud.LastHeader("RateLimit-Reset"));
    if (!wait || *wait > kMaxRetryWaitSeconds) throw;
    std::mutex sleepLock;
    std::condition_variable_any sleeper;
    std::unique_lock sleeping(sleepLock);
    sleeper.wait_for(sleeping, state.Stop, std::chrono::seconds(*wait), [] { return false; });
    if (state.Stop.stop_requested()) ThrowCancelled();
  }
  return state.Batch.Fetch(slot, offset);
}

void TPagePool::Work(TBatchState& state, TQDCloud& cloud) {
  tBinding = {&FClient, &cloud};
  for (;;) {
    std::size_t slot = 0;
    {
      std::unique_lock lock(state.Lock);
      // A low budget lets one request travel at a time.
      state.Changed.wait(lock, [&] { return state.Abort || !state.LowBudget || !state.InFlight; });
      if (state.Abort || state.Next > state.Last) break;
      slot = state.Next++;
      ++state.InFlight;
    }
    std::optional<TQDAsaas::TPageResult> result;
    std::exception_ptr error;
    try {
      result = FetchOnce(state, cloud, slot);
    } catch (...) {
      error = std::current_exception();
    }
    const TRateLimit budget = FClient.LastRateLimit();
    {
      const std::lock_guard lock(state.Lock);
      --state.InFlight;
      state.LowBudget = LowBudget(budget, state.Workers);
      if (error) {
        if (!state.Abort) state.Error = error;
        state.Abort = true;
      } else {
        state.Done[slot] = result;
      }
    }
    state.Changed.notify_all();
    if (error) {
      const std::lock_guard lock(FLock);
      if (FStop) FStop->request_stop();
    }
  }
  tBinding = {};
}

void TPagePool::Run(const TQDAsaas::TPageBatch& batch) {
  std::stop_token stop;
  {
    const std::lock_guard lock(FLock);
    if (FStop)
      throw EAsaasException("Error API Asaas | another page batch is running on this client");
    FStop.emplace();
    stop = FStop->get_token();
  }
  // The operation's own token stops the batch too; the client's connection
  // answers to the batch while it runs.
  const std::stop_callback linked(FClient.FStopToken, [this] { Cancel(); });
  FClient.FQDCloud->SetStopToken(stop);
  struct TEnd {
    TPagePool& pool;
    ~TEnd() {
      pool.FClient.FQDCloud->SetStopToken(pool.FClient.FStopToken);
      for (auto& cloud : pool.FClouds) cloud->SetStopToken({});
      const std::lock_guard lock(pool.FLock);
      pool.FStop.reset();
    }
  } end{*this};

  const TQDAsaas::TPageResult first = batch.First();
  if (!batch.Deliver(0) || !first.HasMore) return;

  TQDAsaas::TPageResult last = first;
  std::size_t slot = 0;
  const int step = static_cast<int>(first.Count);
  // The pages the total announces, asked all at once; an unknown total
  // leaves them to the page-by-page walk below.
  const std::size_t pages =
      first.Total > step ? static_cast<std::size_t>((first.Total - 1) / step) : 0;
  if (pages > 0) {
    const std::size_t workers =
        std::min(pages, static_cast<std::size_t>(FClient.PageConnections()));
    TBatchState state(batch, stop);
    state.Step = step;
    state.Last = pages;
    state.Workers = workers;
    state.LowBudget = LowBudget(FClient.LastRateLimit(), workers);
    state.Done.resize(pages + 1);
    batch.Reserve(pages + 1);
    while (FClouds.size() < workers) FClouds.push_back(std::make_unique<TQDCloud>());
    const auto& settings = FClient.FSettings;
    for (std::size_t i = 0; i < workers; ++i) {
      TQDCloud& cloud = *FClouds[i];
      cloud.SetCaFile(settings.CaFile);
      cloud.SetConnectTimeout(settings.ConnectMs);
      cloud.SetIdleTimeout(settings.IdleMs);
      cloud.SetTotalTimeout(settings.TotalMs);
      cloud.SetMaxReplyBytes(settings.MaxReplyBytes);
      cloud.SetStopToken(stop);
    }
    {
      std::vector<std::jthread> threads;
      // Ends and joins the workers however the delivery below ends.
      struct TJoin {
        TBatchState& state;
        std::vector<std::jthread>& threads;
        TPagePool& pool;
        bool finished = false;
        ~TJoin() {
          {
            const std::lock_guard lock(state.Lock);
            state.Abort = true;
          }
          state.Changed.notify_all();
          // Requests still travelling are not wanted any more.
          if (!finished) pool.Cancel();
          threads.clear();
        }
      } join{state, threads, *this};
      for (std::size_t i = 0; i < workers; ++i)
        threads.emplace_back([this, &state, cloud = FClouds[i].get()] { Work(state, *cloud); });

      for (slot = 1; slot <= pages; ++slot) {
        {
          std::unique_lock lock(state.Lock);
          state.Changed.wait(lock, [&] { return state.Done[slot] || state.Error; });
          if (state.Error) break;
          last = *state.Done[slot];
        }
        if (!batch.Deliver(slot)) {
          // The caller has what it wants: the others' cancellations are no failure.
          const std::lock_guard lock(state.Lock);
          state.Abort = true;
          return;
        }
      }
      join.finished = slot > pages;
    }
    if (state.Error) std::rethrow_exception(state.Error);
    if (!last.HasMore) return;
  }
  // Records beyond the announced total (or no total at all): one page at a
  // time after the last one read.
  int offset = step;
  if (slot == 0) {
    slot = 1;
  } else {
    offset = static_cast<int>(slot - 1) * step + static_cast<int>(last.Count);
  }
  while (last.HasMore) {
    if (stop.stop_requested()) ThrowCancelled();
    batch.Reserve(slot + 1);
    last = batch.Fetch(slot, offset);
    if (!batch.Deliver(slot)) return;
    offset += static_cast<int>(last.Count);
    ++slot;
  }
}

}  // namespace detail

}  // namespace QD
