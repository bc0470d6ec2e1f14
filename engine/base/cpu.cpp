/*
 * Identifies the processor through CPUID and measures its clock rate against the millisecond
 * clock. MeasureCPUClock repeats 60 ms passes at raised thread priority, keeps the last three
 * per-pass estimates and sums all cycles and microseconds. ComputeCPUClockRates then turns those
 * totals into whole megahertz. GetCPUClockMHz measures only when CPUID and feature bit 4 are
 * present.
 */
#include "engine/base/cpu.h"

#include "platform/win32/millisecond_source.h"
#include "platform/win32/win32.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

bool IsCPUIDSupported() { return win32::CpuidSupported(); }

int GetCPUVendor() {
  uint32_t r[4];
  if (!win32::Cpuid(0, r)) return -1;
  char vendor[13];
  // The twelve-character vendor text is taken from result words 1, 3 and 2, in that order.
  std::memcpy(vendor, &r[1], 4);
  std::memcpy(vendor + 4, &r[3], 4);
  std::memcpy(vendor + 8, &r[2], 4);
  vendor[12] = '\0';
  if (std::strcmp(vendor, "GenuineIntel") == 0) return 0;
  if (std::strcmp(vendor, "CyrixInstead") == 0) return 1;
  if (std::strcmp(vendor, "AuthenticAMD") == 0) return 2;
  return -1;
}

uint32_t ComputeCPUFeatures(int vendor, uint32_t edxLeaf1, uint32_t edxExtended) {
  // For vendor 2 the leaf 1 word is ignored; for every other vendor the extended word is ignored
  // and bit 31 is cleared.
  uint32_t features = vendor == 2 ? edxExtended : (edxLeaf1 & 0x7FFFFFFFu);
  if (features & (1u << 25)) features |= 1u << 22;
  return features;
}

uint32_t GetCPUFeatures() {
  int vendor = GetCPUVendor();
  uint32_t leaf1[4], ext[4];
  win32::Cpuid(1, leaf1);
  win32::Cpuid(0x80000001u, ext);
  return ComputeCPUFeatures(vendor, leaf1[3], ext[3]);
}

uint32_t CPUClockPassEstimate(uint64_t cycles, uint64_t microseconds) {
  if (microseconds == 0) return 0;
  uint64_t q = cycles / microseconds, r = cycles % microseconds;
  if (2 * r > microseconds) ++q;  // more than half the divisor rounds up
  return static_cast<uint32_t>(q);
}

bool CPUClockEstimatesAgree(uint32_t a, uint32_t b, uint32_t c) {
  // Comparing 3e with the sum keeps the mean test in integers. For 3000, 3001 and 3001 the sum is
  // 9002 and each 3e differs from it by at most 2, so they agree.
  int64_t sum = int64_t(a) + b + c;
  for (int64_t e : {int64_t(a), int64_t(b), int64_t(c)})
    if (std::llabs(3 * e - sum) > 3) return false;
  return true;
}

void ComputeCPUClockRates(CPUClockRecord& record) {
  const uint64_t c = record.totalCycles, u = record.totalMicroseconds;
  if (u == 0) {
    record.rawMHz = record.normalisedMHz = 0;
    return;
  }
  uint64_t raw = c / u;
  uint64_t tenths = (c * 10) / u;
  // Hundredths of 6 or more round the tenths up, then tenths of 6 or more round the whole rate up.
  // For 2,999,560 cycles in 1,000 µs: raw 2999, tenths 29995 rounded to 29996, normalised 3000.
  if (((c * 100) / u) % 10 >= 6) ++tenths;
  record.rawMHz = static_cast<uint32_t>(raw);
  record.normalisedMHz = static_cast<uint32_t>(raw + (tenths - 10 * raw >= 6 ? 1 : 0));
}

CPUClockRecord MeasureCPUClock(const CPUClockSource& source) {
  CPUClockRecord record;
  uint32_t estimates[3] = {0, 0, 0};
  for (int pass = 1;; ++pass) {
    uint32_t t0 = source.milliseconds();
    HANDLE thread = GetCurrentThread();
    int priority = GetThreadPriority(thread);
    if (priority != THREAD_PRIORITY_ERROR_RETURN) SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    uint32_t t1;
    // Waiting 3 ms starts each pass just after a clock tick. Unsigned subtraction stays correct
    // across a wrap of the millisecond count.
    while ((t1 = source.milliseconds()) - t0 < 3) {
    }
    uint64_t c1 = source.counter();
    uint32_t t2;
    while ((t2 = source.milliseconds()) - t1 < 60) {
    }
    uint64_t c2 = source.counter();
    if (priority != THREAD_PRIORITY_ERROR_RETURN) SetThreadPriority(thread, priority);

    uint64_t cycles = c2 - c1, micro = uint64_t(t2 - t1) * 1000;
    estimates[0] = estimates[1];
    estimates[1] = estimates[2];
    estimates[2] = CPUClockPassEstimate(cycles, micro);
    record.totalCycles += cycles;
    record.totalMicroseconds += micro;
    // At least three passes fill the estimate window, and pass 20 ends the loop even without
    // agreement.
    if (pass >= 3 && (pass >= 20 || CPUClockEstimatesAgree(estimates[0], estimates[1], estimates[2]))) break;
  }
  ComputeCPUClockRates(record);
  return record;
}

CPUClockRecord MeasureCPUClock() {
  return MeasureCPUClock(CPUClockSource{[] { return static_cast<uint32_t>(win32::GetRealMilliseconds()); },
                                        [] { return win32::ReadTimeStampCounter(); }});
}

uint32_t GetCPUClockMHz() {
  if (!IsCPUIDSupported() || !(GetCPUFeatures() & (1u << 4))) return 0;
  if (win32::SkipCpuClockMeasurement()) return 0;
  return MeasureCPUClock().normalisedMHz;
}
