// The performance counter as a test moves it: a millisecond at each
// reading, so that the scheduler's frames come due, and what the test adds
// between frames. The game time is then counted in frames run, whatever the
// load of the machine. It starts at the real counter and, at the end, waits
// for the real one to catch up: the scheduler's time is the process's, and
// never runs backwards for the tasks and cores that outlive the test.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/win32/win32.h"

namespace testsupport {

class SteppedClock {
 public:
  SteppedClock() {
    Now() = RealNow();
    win32::SetCounterSource(&Read);
  }
  ~SteppedClock() {
    while (RealNow() < Now()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    win32::SetCounterSource(nullptr);
  }
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;
  static void Advance(int32_t ms) { Now() += int64_t(ms) * 1'000'000; }

 private:
  static std::atomic<int64_t>& Now() {
    static std::atomic<int64_t> now{0};
    return now;
  }
  static int64_t Read() { return Now().fetch_add(1'000'000); }
  static int64_t RealNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace testsupport
