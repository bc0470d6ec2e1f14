// Processor identification and the clock-rate measurement of start-up.
#pragma once

#include <cstdint>

bool IsCPUIDSupported();
// 0 "GenuineIntel", 1 "CyrixInstead", 2 "AuthenticAMD", -1 any other.
int GetCPUVendor();
uint32_t GetCPUFeatures();
// The feature word from the vendor and the EDX results of leaves 1 and
// 0x80000001: the extended word for vendor 2, else leaf 1 without bit 31;
// bit 25 implies bit 22.
uint32_t ComputeCPUFeatures(int vendor, uint32_t edxLeaf1, uint32_t edxExtended);

struct CPUClockRecord {
  // The totals of up to twenty passes of 60 ms do not fit 32 bits on a fast
  // processor, so they are kept in 64.
  uint64_t totalCycles = 0;
  uint64_t totalMicroseconds = 0;
  uint32_t rawMHz = 0;
  uint32_t normalisedMHz = 0;
};

// Where the measurement reads its times; tests replace both.
struct CPUClockSource {
  uint32_t (*milliseconds)();
  uint64_t (*counter)();
};

CPUClockRecord MeasureCPUClock();
CPUClockRecord MeasureCPUClock(const CPUClockSource& source);
// Raw and normalised rates from the totals.
void ComputeCPUClockRates(CPUClockRecord& record);
// The rounded estimate of one pass.
uint32_t CPUClockPassEstimate(uint64_t cycles, uint64_t microseconds);
// True when each of the three estimates lies within 1 MHz of their mean.
bool CPUClockEstimatesAgree(uint32_t a, uint32_t b, uint32_t c);
// 0 without CPUID or time-stamp counter (or when the harness skips the
// measurement), else the normalised rate.
uint32_t GetCPUClockMHz();
