// The engine's render-state indices that the scene items draw with.
#pragma once

#include <cstdint>

namespace items {
// Each value is passed unchanged to the sprite drawing's render-state calls (address, filter,
// combine, blend), so it is an index in their numbering, not a count or a mask.
constexpr int32_t kAddressClamp = 2;
constexpr int32_t kFilterPoint = 1;
constexpr int32_t kFilterLinear = 2;
constexpr int32_t kArgCurrent = 0;
constexpr int32_t kArgDiffuse = 1;
constexpr int32_t kArgTexture = 3;
constexpr int32_t kArgTemp = 4;
constexpr int32_t kOpSelectArg1 = 1;
constexpr int32_t kOpModulate = 3;
constexpr int32_t kFactorOne = 1;
// Source-alpha and inverse-source-alpha factors pair up in SetBlendFunc for the translucent cases.
constexpr int32_t kFactorSourceAlpha = 7;
constexpr int32_t kFactorInverseSourceAlpha = 9;
constexpr int32_t kBlendAdd = 0;
constexpr int32_t kCompareNotEqual = 6;
constexpr int32_t kCombineTextureOnly = 3;
}  // namespace items
