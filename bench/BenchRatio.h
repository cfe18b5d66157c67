// Ratio of two pieces of work measured in the same process: batches of each run in turn
// (the order swapped every round) on the calling thread's CPU clock, and the median of the
// per-round ratios is reported, so drift in clock speed or load hits both sides alike.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace qdbench {

inline double ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Calls per batch so that one batch takes about `batchNs` of CPU.
template <class F>
int BatchSize(F& f, double batchNs) {
  f();  // warm caches and lazy tables
  int n = 1;
  for (;;) {
    const double t0 = ThreadCpuNs();
    for (int i = 0; i < n; ++i) f();
    const double t = ThreadCpuNs() - t0;
    if (t >= batchNs / 4 || n >= (1 << 20))
      return std::max(1, static_cast<int>(n * batchNs / std::max(t, 1.0)));
    n *= 2;
  }
}

// Reports counters ratio (ours / reference, median of rounds), goal (0 = none: reported only),
// ours_us and reference_us (median CPU time per call). Use with Iterations(1).
template <class Ours, class Reference>
void MeasureRatio(benchmark::State& state, Ours ours, Reference reference, double goal,
                  int rounds = 31, double batchNs = 2e6) {
  for (auto _ : state) {
    const int nOurs = BatchSize(ours, batchNs);
    const int nRef = BatchSize(reference, batchNs);
    std::vector<double> ratios, perOurs, perRef;
    for (int r = 0; r < rounds; ++r) {
      double tOurs = 0, tRef = 0;
      for (int side = 0; side < 2; ++side) {
        const bool oursNow = (side == 0) == (r % 2 == 0);
        const double t0 = ThreadCpuNs();
        if (oursNow)
          for (int i = 0; i < nOurs; ++i) ours();
        else
          for (int i = 0; i < nRef; ++i) reference();
        (oursNow ? tOurs : tRef) = ThreadCpuNs() - t0;
      }
      perOurs.push_back(tOurs / nOurs);
      perRef.push_back(tRef / nRef);
      ratios.push_back(perOurs.back() / perRef.back());
    }
    state.counters["ratio"] = Median(ratios);
    state.counters["goal"] = goal;
    state.counters["ours_us"] = Median(perOurs) / 1e3;
    state.counters["reference_us"] = Median(perRef) / 1e3;
  }
}

}  // namespace qdbench
