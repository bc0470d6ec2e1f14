// Fast low-precision square root and inverse square root of a positive float:
// a 4096-entry table gives the top 16 mantissa bits of the result and the
// exponent is computed from the argument's. The low 7 mantissa bits of every
// result are 0; arguments are read to 11 mantissa bits, so the relative error
// stays below 2^-11 (2^-16 on the table's own arguments).
#pragma once

#include <cstdint>

class CSqrtTables {
 public:
  static constexpr int kSize = 4096;
  CSqrtTables();

  // The table index of a float: its bit pattern shifted right by 12, masked
  // with 0xfff (the exponent's lowest bit and the top 11 mantissa bits).
  static uint32_t Index(float x);

  // 0 for zero and negative arguments; infinities, NaNs and denormals are
  // answered exactly, outside the tables.
  float Sqrt(float x) const;
  float InvSqrt(float x) const;

  // Bits 7 to 22 of the result's pattern, per index.
  uint16_t m_sqrt[kSize];
  uint16_t m_invSqrt[kSize];
};

// The tables, built once during static initialisation (or on first use).
const CSqrtTables& GetSqrtTables();
