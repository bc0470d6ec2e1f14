// Timing for the benchmarks that set our figure beside an anchor's in one
// run.
#pragma once

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "bench/support/compare.h"

namespace bench {

inline double ThreadCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs ours and the anchor once each an iteration on this thread's CPU
// clock, their order alternating so that a load that comes and goes weighs
// on both alike, and sets the counters ours_<unit>, anchor_<unit> (unit "ms"
// or "us") and ratio (ours / anchor) to their medians over the iterations.
template <class Ours, class Anchor>
void SideBySide(benchmark::State& state, const std::string& unit, Ours ours, Anchor anchor) {
  const double scale = unit == "us" ? 1e3 : 1;
  std::vector<double> oursTimes, anchorTimes;
  bool anchorFirst = true;
  for (auto _ : state) {
    double o = 0, a = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const double start = ThreadCpuMilliseconds();
      const bool anchorTurn = (turn == 0) == anchorFirst;
      if (anchorTurn) anchor();
      else ours();
      benchmark::ClobberMemory();
      (anchorTurn ? a : o) = (ThreadCpuMilliseconds() - start) * scale;
    }
    anchorFirst = !anchorFirst;
    oursTimes.push_back(o);
    anchorTimes.push_back(a);
  }
  state.counters["ours_" + unit] = Median(oursTimes);
  state.counters["anchor_" + unit] = Median(anchorTimes);
  state.counters["ratio"] = MedianRatio(oursTimes, anchorTimes);
}

}  // namespace bench
