#include "engine/math3d/sqrt_tables.h"

#include <bit>
#include <cmath>

namespace {
uint16_t Entry(float result) { return static_cast<uint16_t>(std::bit_cast<uint32_t>(result) >> 7); }

float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// Builds the tables before the program entry.
const CSqrtTables& g_tables = GetSqrtTables();
}  // namespace

CSqrtTables::CSqrtTables() {
  for (uint32_t k = 0; k < 2048; ++k) {
    // Even biased exponents: arguments read as 2 + k/1024, in [2, 4).
    const long double a = FromBits((k | 0x40000u) << 12);
    m_sqrt[k] = Entry(static_cast<float>(std::sqrt(a)));
    m_invSqrt[k] = Entry(static_cast<float>(1.0L / std::sqrt(a)));
    // Odd biased exponents: 1 + k/2048, in [1, 2).
    const long double b = FromBits((k | 0x3f800u) << 12);
    m_sqrt[2048 + k] = Entry(static_cast<float>(std::sqrt(b)));
    m_invSqrt[2048 + k] = Entry(static_cast<float>(1.0L / std::sqrt(b)));
  }
}

uint32_t CSqrtTables::Index(float x) { return (std::bit_cast<uint32_t>(x) >> 12) & 0xfffu; }

float CSqrtTables::Sqrt(float x) const {
  if (!(x > 0.0f)) return x != x ? x : 0.0f;  // NaN stays NaN; zero and below give 0
  const uint32_t p = std::bit_cast<uint32_t>(x);
  const uint32_t e = p >> 23;
  if (e == 0 || e == 0xff) return std::sqrt(x);  // denormals and infinity
  const uint32_t exponent = ((p + 0x3f800000u) >> 1) & 0x7f800000u;
  return FromBits(exponent | (static_cast<uint32_t>(m_sqrt[Index(x)]) << 7));
}

float CSqrtTables::InvSqrt(float x) const {
  if (!(x > 0.0f)) return x != x ? x : 0.0f;
  const uint32_t p = std::bit_cast<uint32_t>(x);
  const uint32_t e = p >> 23;
  if (e == 0 || e == 0xff) return 1.0f / std::sqrt(x);
  const uint32_t i = Index(x);
  // x = 4^k * y: y in (1, 4) gives a result in (0.5, 1) * 2^-k, biased
  // exponent 126 - k. The bucket of y = 1 holds the mantissa of 1.0 exactly,
  // so every argument in that bucket (not only 4^k itself) takes the exponent
  // 127 - k; otherwise 1.00001 would come out as 0.5.
  uint32_t exponent = (380u - e) >> 1;
  if (i == 2048) ++exponent;
  return FromBits((exponent << 23) | (static_cast<uint32_t>(m_invSqrt[i]) << 7));
}

const CSqrtTables& GetSqrtTables() {
  static const CSqrtTables tables;
  return tables;
}
