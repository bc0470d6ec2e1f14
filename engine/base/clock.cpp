#include "engine/base/clock.h"

#include "engine/base/exception.h"
#include "platform/win32/win32.h"

#include <atomic>

namespace {
double g_frequency = 0.0;
std::atomic<double> g_inverseFrequency{0.0};

// Reads the frequency before the program entry.
struct CClockInit {
  CClockInit() { InitClock(); }
} g_clockInit;
}  // namespace

void InitClock() {
  LARGE_INTEGER frequency{};
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) {
    throw Halvane::CException("Win32 clock initialization failed.");
  }
  g_frequency = static_cast<double>(frequency.QuadPart);
  g_inverseFrequency.store(1.0 / g_frequency);
}

double GetClockTime() {
  // Another module's static initialiser may read the clock before ours ran.
  if (g_inverseFrequency.load(std::memory_order_relaxed) == 0.0) InitClock();
  LARGE_INTEGER count{};
  QueryPerformanceCounter(&count);
  // The whole 64-bit count: high part times 2^32 plus the unsigned low part.
  return static_cast<double>(count.QuadPart) * g_inverseFrequency.load(std::memory_order_relaxed);
}

void ClearTimeRecord(CTimeRecord& record) {
  record.start = 0.0;
  record.accumulated = 0.0;
  record.offset = 0.0;
}
