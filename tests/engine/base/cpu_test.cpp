#include "engine/base/cpu.h"

#include <gtest/gtest.h>

namespace cpu_test {

TEST(CpuFeatures, VendorSelectsTheWordAndBit25ImpliesBit22) {
  struct Case {
    int vendor;
    uint32_t leaf1, ext, expected;
  } cases[] = {
      {0, 0x80000010u, 0xFFFFFFFFu, 0x00000010u},                      // bit 31 of leaf 1 cleared
      {2, 0x00000000u, 0x80000010u, 0x80000010u},                      // AMD: extended word as is
      {0, 1u << 25, 0, (1u << 25) | (1u << 22)},                       // bit 25 sets bit 22
      {-1, (1u << 25) | (1u << 4), 0, (1u << 25) | (1u << 22) | 16u},  // unknown vendor: leaf 1
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeCPUFeatures(c.vendor, c.leaf1, c.ext), c.expected);
}

TEST(CpuClock, StopRuleAndRounding) {
  EXPECT_TRUE(CPUClockEstimatesAgree(2993, 2994, 2995));
  EXPECT_FALSE(CPUClockEstimatesAgree(2992, 2994, 2996));
  EXPECT_EQ(CPUClockPassEstimate(1499, 1000), 1u);  // 1.499 rounds down
  EXPECT_EQ(CPUClockPassEstimate(1500, 1000), 1u);  // exactly half does not round up
  EXPECT_EQ(CPUClockPassEstimate(1501, 1000), 2u);

  CPUClockRecord r;
  r.totalCycles = 9965;  // 99.65 cycles per microsecond
  r.totalMicroseconds = 100;
  ComputeCPUClockRates(r);
  EXPECT_EQ(r.rawMHz, 99u);
  EXPECT_EQ(r.normalisedMHz, 100u);
  r.totalCycles = 9954;  // 99.54: tenths 995, +1 only from 6
  ComputeCPUClockRates(r);
  EXPECT_EQ(r.normalisedMHz, 99u);
}

// A fake processor at 2000 MHz whose millisecond clock advances on each read.
uint32_t g_ms = 0;
uint32_t FakeMilliseconds() { return g_ms++; }
uint64_t FakeCounter() { return uint64_t(g_ms) * 2000000u; }

TEST(CpuClock, MeasurementStopsAfterThreeAgreeingPasses) {
  g_ms = 0;
  CPUClockRecord r = MeasureCPUClock(CPUClockSource{FakeMilliseconds, FakeCounter});
  EXPECT_EQ(r.rawMHz, 2000u);
  EXPECT_EQ(r.normalisedMHz, 2000u);
  EXPECT_EQ(r.totalMicroseconds, 3u * 60000u);  // three passes of 60 ms
  EXPECT_GT(r.totalCycles, 0xFFFFFFFFull / 20);  // totals are wider than 32 bits
}

}  // namespace cpu_test
