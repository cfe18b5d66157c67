/*
 * Keeps a request count for a fixed window. Take and Peek lock the mutex, let Roll discard an
 * ended window and report through State; Roll and State do not lock, so they need the mutex
 * already held.
 */
#include "SandboxRateLimit.h"

#include <algorithm>
#include <stdexcept>

namespace QD::Sandbox {

void TRateLimiter::Configure(int limit, std::chrono::seconds window) {
  if (limit < 1 || window.count() < 1) {
    throw std::invalid_argument("a quota needs at least one request and one second");
  }
  std::lock_guard<std::mutex> lock(FMutex);
  FLimit = limit;
  FWindow = window;
  // Forgets requests counted under the old settings; the next Take opens a window.
  FOpen = false;
  FUsed = 0;
}

void TRateLimiter::Roll(TClock::time_point now) {
  if (FOpen && now >= FEnd) {
    FOpen = false;
    FUsed = 0;
  }
}

TRateLimitState TRateLimiter::State(TClock::time_point now, bool allowed) const {
  TRateLimitState state;
  state.Allowed = allowed;
  state.Limit = FLimit;
  state.Remaining = FLimit - FUsed;
  // Before a window opens the full length is told; otherwise 1.2 s left is told as 2.
  const auto left = FOpen ? std::chrono::ceil<std::chrono::seconds>(FEnd - now) : FWindow;
  state.ResetSeconds = static_cast<int>(std::max<long long>(left.count(), 1));
  return state;
}

TRateLimitState TRateLimiter::Take(TClock::time_point now) {
  std::lock_guard<std::mutex> lock(FMutex);
  Roll(now);
  // A refused request is not counted and does not prolong the window.
  if (FUsed >= FLimit) return State(now, false);
  if (!FOpen) {
    FOpen = true;
    FEnd = now + FWindow;
  }
  ++FUsed;
  return State(now, true);
}

TRateLimitState TRateLimiter::Peek(TClock::time_point now) {
  std::lock_guard<std::mutex> lock(FMutex);
  Roll(now);
  return State(now, FUsed < FLimit);
}

}  // namespace QD::Sandbox
