// The machine's clocks moved by the test: the performance counter (the game
// time, the scheduler's frames, fades and pauses) and the multimedia time
// (the sound's and some screens' timers) advance one millisecond at each
// reading of the counter, so that the scheduler's frames come due, and by
// what the test adds. What is timed then happens after a number of frames,
// whatever the load of the machine.
//
// Both start where the real clocks stand. When the test ends, the real
// counter takes over only once it has caught up with the hand one: time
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
    LARGE_INTEGER real{};
    QueryPerformanceCounter(&real);
    Now() = real.QuadPart;
    win32::SetCounterSource(&Counter);
    win32::SetMillisecondSource(&Milliseconds);
  }
  ~CHandClock() {
    win32::SetCounterSource(nullptr);
    win32::SetMillisecondSource(nullptr);
    LARGE_INTEGER real{};
    QueryPerformanceCounter(&real);
    if (real.QuadPart < Now()) std::this_thread::sleep_for(std::chrono::nanoseconds(Now() - real.QuadPart));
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
};

}  // namespace coretest
