#include "platform/win32/win32.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define ORVEX_X86 1
#endif

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }
int GetThreadPriority(HANDLE) { return 0; }
BOOL SetThreadPriority(HANDLE, int) { return TRUE; }

bool win32::CpuidSupported() {
#ifdef ORVEX_X86
  return true;
#else
  return false;
#endif
}

bool win32::Cpuid(uint32_t leaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#ifdef ORVEX_X86
  unsigned a, b, c, d;
  if (!__get_cpuid(leaf, &a, &b, &c, &d)) return false;
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
  return true;
#else
  (void)leaf;
  return false;
#endif
}

uint64_t win32::ReadTimeStampCounter() {
#ifdef ORVEX_X86
  return __rdtsc();
#else
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<uint64_t>(c.QuadPart);
#endif
}

bool win32::SkipCpuClockMeasurement() {
  const char* v = std::getenv("ORVEX_SKIP_CPU_CLOCK");
  return v && std::strcmp(v, "1") == 0;
}

bool win32::SkipsSettlingWaits() { return SkipCpuClockMeasurement(); }
