#include "engine/base/clock.h"

#include "platform/win32/win32.h"

#include <gtest/gtest.h>

namespace {

int64_t g_count = 0;
int64_t FakeCounter() { return g_count; }

TEST(Clock, ConvertsTheWhole64BitCount) {
  win32::SetCounterSource(FakeCounter);
  struct Case {
    int64_t before, after;
  };
  // One count apart across the wrap of the low 32 bits, and far above it.
  const Case cases[] = {{0xFFFFFFFFLL, 0x100000000LL}, {0x7FFFFFFFLL, 0x80000000LL}, {5000000000000LL, 5000000000001LL}};
  for (const Case& c : cases) {
    g_count = c.before;
    const double t0 = GetClockTime();
    g_count = c.after;
    const double t1 = GetClockTime();
    EXPECT_DOUBLE_EQ(t0, static_cast<double>(c.before) * 1e-9);
    EXPECT_NEAR(t1 - t0, 1e-9, 1e-12);
  }
  // An idle counter gives the same time twice.
  EXPECT_EQ(GetClockTime(), GetClockTime());
  win32::SetCounterSource(nullptr);
  const double a = GetClockTime();
  Sleep(2);
  EXPECT_GT(GetClockTime(), a);

  CTimeRecord record{1.0, 2.0, 3.0};
  ClearTimeRecord(record);
  EXPECT_EQ(record.start + record.accumulated + record.offset, 0.0);
}

}  // namespace
