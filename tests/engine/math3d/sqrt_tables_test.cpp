#include "engine/math3d/sqrt_tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace {

TEST(SqrtTables, ExactValuesAtTheTablesArguments) {
  const CSqrtTables& t = GetSqrtTables();
  EXPECT_EQ(t.m_sqrt[2048], 0);  // sqrt(1) has a zero mantissa
  EXPECT_EQ(t.m_invSqrt[2048], 0);
  const struct {
    float x, sqrt, invSqrt;
  } cases[] = {
      {1.0f, 1.0f, 1.0f},
      {4.0f, 2.0f, 0.5f},
      {0.25f, 0.5f, 2.0f},
      {2.0f, 1.4141998291015625f, 0.7070999145507812f},
      {1048576.0f, 1024.0f, 1.0f / 1024.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(t.Sqrt(c.x), c.sqrt);
    EXPECT_EQ(t.InvSqrt(c.x), c.invSqrt);
  }
  EXPECT_LE(std::fabs(t.Sqrt(2.0f) - std::sqrt(2.0)) / std::sqrt(2.0), std::ldexp(1.0, -16));
  // Zero and below are answered with 0 before any lookup; NaN passes through.
  EXPECT_EQ(t.Sqrt(0.0f), 0.0f);
  EXPECT_EQ(t.InvSqrt(0.0f), 0.0f);
  EXPECT_EQ(t.Sqrt(-4.0f), 0.0f);
  EXPECT_TRUE(std::isnan(t.Sqrt(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(t.Sqrt(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(t.Sqrt(1e-40f), std::sqrt(1e-40f));  // a denormal
}

TEST(SqrtTables, MatchStdSqrtAcrossTheRange) {
  const CSqrtTables& t = GetSqrtTables();
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> bits(0x00800000u, 0x7f7fffffu);  // every positive normal float
  double worstSqrt = 0, worstInv = 0;
  auto check = [&](float x) {
    const float s = t.Sqrt(x), r = t.InvSqrt(x);
    EXPECT_EQ(std::bit_cast<uint32_t>(s) & 0x7fu, 0u) << x;
    EXPECT_EQ(std::bit_cast<uint32_t>(r) & 0x7fu, 0u) << x;
    const double exact = std::sqrt(static_cast<double>(x));
    worstSqrt = std::max(worstSqrt, std::fabs(s - exact) / exact);
    worstInv = std::max(worstInv, std::fabs(r - 1.0 / exact) * exact);
  };
  for (int i = 0; i < 200000; ++i) check(std::bit_cast<float>(bits(rng)));
  // Just above powers of four share the bucket of 4^k: still about 2^-k.
  for (float x : {1.00001f, 4.0004f, 16.001f, 0.2500001f}) check(x);
  EXPECT_LT(worstSqrt, std::ldexp(1.0, -11));
  EXPECT_LT(worstInv, std::ldexp(1.0, -11));
}

}  // namespace
