// The machine's clocks moved by the test: the performance counter (the game
// time, the scheduler's frames, fades and pauses) and the multimedia time
// (the sound's and some screens' timers) advance one millisecond at each
// reading of the counter, so that the scheduler's frames come due, and by
// what the test adds. What is timed then happens after a number of frames,
// whatever the load of the machine.
//
// Both start where the real clocks stand. When the test ends, the real
// clocks take over only once they have caught up with the hand one: time
// never runs backwards for the tasks and timers that outlive the test.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/win32/millisecond_source.h"
#include "platform/win32/win32.h"

namespace coretest {

class CHandClock {
 public:
  CHandClock() {
    Now() = RealNow();
    win32::SetCounterSource(&Counter);
    win32::SetMillisecondSource(&Milliseconds);
  }
  ~CHandClock() {
    // Given back only once the real clock has caught up: nothing sees it
    // go back, not even a sound thread reading the time meanwhile.
    const int64_t ahead = Now() - RealNow();
    if (ahead > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ahead));
    win32::SetCounterSource(nullptr);
    win32::SetMillisecondSource(nullptr);
  }
  CHandClock(const CHandClock&) = delete;
  CHandClock& operator=(const CHandClock&) = delete;

  static void Advance(int32_t ms) { Now() += int64_t(ms) * kMillisecond; }

 private:
  static constexpr int64_t kMillisecond = 1'000'000;  // the counter runs at 10^9 a second
  static std::atomic<int64_t>& Now() {
    static std::atomic<int64_t> now{0};
    return now;
  }
  static int64_t Counter() { return Now().fetch_add(kMillisecond); }
  static DWORD Milliseconds() { return DWORD(Now().load() / kMillisecond); }
  // What the real clocks read (the monotonic clock, in nanoseconds).
  static int64_t RealNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace coretest
