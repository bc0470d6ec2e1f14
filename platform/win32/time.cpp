#include "platform/win32/millisecond_source.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <time.h>

namespace {
std::atomic<win32::CounterSource> g_source{nullptr};
std::atomic<win32::MillisecondSource> g_milliseconds{nullptr};
std::atomic<win32::ClockChooser> g_chooser{nullptr};

int64_t MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
}  // namespace

void win32::SetCounterSource(CounterSource source) { g_source.store(source); }
void win32::SetMillisecondSource(MillisecondSource source) { g_milliseconds.store(source); }
void win32::SetClockChooser(ClockChooser choose) { g_chooser.store(choose); }

namespace {
void ChooseClocks() {
  if (auto choose = g_chooser.load()) choose();
}
}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  ChooseClocks();
  auto source = g_source.load();
  count->QuadPart = source ? source() : MonotonicNanoseconds();
  return TRUE;
}

DWORD timeGetTime() {
  ChooseClocks();
  auto source = g_milliseconds.load();
  return source ? source() : static_cast<DWORD>(MonotonicNanoseconds() / 1000000LL);
}

DWORD win32::GetRealMilliseconds() { return static_cast<DWORD>(MonotonicNanoseconds() / 1000000LL); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
