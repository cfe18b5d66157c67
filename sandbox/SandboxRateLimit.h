// The service's request quota: a fixed number of requests per window that
// opens with the first request, told to the client in RateLimit-* headers.
#pragma once

#include <chrono>
#include <mutex>

namespace QD::Sandbox {

struct TRateLimitState {
  bool Allowed = true;
  int Limit = 0;
  int Remaining = 0;
  int ResetSeconds = 0;  // until the window ends (whole seconds, rounded up)
};

class TRateLimiter {
 public:
  using TClock = std::chrono::steady_clock;

  // The service's documented quota: 25 000 requests per 12 hours.
  static constexpr int kDefaultLimit = 25000;
  static constexpr std::chrono::seconds kDefaultWindow{12 * 60 * 60};

  // Throws std::invalid_argument unless limit >= 1 and window >= 1 s.
  void Configure(int limit, std::chrono::seconds window);
  // Counts one request when the quota allows it.
  TRateLimitState Take(TClock::time_point now);
  // The state without counting anything.
  TRateLimitState Peek(TClock::time_point now);

 private:
  TRateLimitState State(TClock::time_point now, bool allowed) const;
  void Roll(TClock::time_point now);

  std::mutex FMutex;
  int FLimit = kDefaultLimit;
  std::chrono::seconds FWindow = kDefaultWindow;
  bool FOpen = false;
  TClock::time_point FEnd;
  int FUsed = 0;
};

}  // namespace QD::Sandbox
