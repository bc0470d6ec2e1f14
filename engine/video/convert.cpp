#include "engine/video/convert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// Plain loops: the compiler vectorises them, and only the results matter.

const uint8_t kDitherTable[4][4][4] = {
    {{2, 2, 5, 0}, {4, 6, 3, 0}, {7, 4, 7, 0}, {1, 2, 1, 0}},
    {{7, 6, 3, 0}, {2, 2, 5, 0}, {1, 2, 1, 0}, {4, 6, 4, 0}},
    {{7, 3, 7, 0}, {0, 5, 0, 0}, {5, 1, 2, 0}, {3, 4, 6, 0}},
    {{0, 5, 0, 0}, {6, 3, 6, 0}, {3, 7, 4, 0}, {5, 1, 2, 0}},
};

namespace {

// Walks a block row by row: the converted pixel count of a row and the
// destination of each row, upside down for a negative pitch when allowed.
template <typename Dst, typename RowFn>
void ForEachRow(const void* source, void* destination, int32_t width, int32_t height, int32_t pitch,
                int32_t step, size_t srcPixelBytes, bool flipOnNegative, RowFn row) {
  if (!source || !destination || width <= 0 || height <= 0) return;
  const int32_t count = width - width % step;
  if (count == 0) return;
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<Dst*>(destination);
  ptrdiff_t rowStep = pitch;
  if (flipOnNegative && pitch < 0) {
    dst += static_cast<ptrdiff_t>(-pitch) * (height - 1);
  }
  for (int32_t y = 0; y < height; ++y) {
    row(src, dst, count, height - y);
    src += static_cast<size_t>(count) * srcPixelBytes;
    dst += rowStep;
  }
}

// c + d saturated at 255, then - 3 saturated at 0.
inline uint32_t Dither(uint32_t c, uint32_t d) {
  const uint32_t up = std::min<uint32_t>(c + d, 255);
  return up < 3 ? 0 : up - 3;
}

inline uint16_t Pack565(uint32_t b, uint32_t g, uint32_t r) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
inline uint16_t Pack555(uint32_t b, uint32_t g, uint32_t r) {
  return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

template <bool k565>
void DitherRow(const uint8_t* s, size_t bytesPerPixel, uint16_t* d, int32_t count, int32_t rowsLeft) {
  const uint8_t(*table)[4] = kDitherTable[rowsLeft % 4];
  for (int32_t x = 0; x < count; ++x, s += bytesPerPixel) {
    const uint8_t* off = table[x % 4];
    const uint32_t b = Dither(s[0], off[0]);
    const uint32_t g = Dither(s[1], off[1]);
    const uint32_t r = Dither(s[2], off[2]);
    d[x] = k565 ? Pack565(b, g, r) : Pack555(b, g, r);
  }
}

}  // namespace

void ConvertRgb24ToRgb32(const void* source, void* destination, int32_t width, int32_t height,
                         int32_t pitch) {
  ForEachRow<uint32_t>(source, destination, width, height, pitch, 2, 3, true,
                                [](const uint8_t* s, uint32_t* d, int32_t count, int32_t) {
                                  for (int32_t x = 0; x < count; ++x, s += 3) {
                                    d[x] = 0xFF000000u | (uint32_t{s[2]} << 16) |
                                           (uint32_t{s[1]} << 8) | s[0];
                                  }
                                });
}

void ConvertRgb24ToRgb32Face(const void* source, void* destination, int32_t width, int32_t height,
                             int32_t pitch) {
  ForEachRow<uint32_t>(source, destination, width, height, pitch, 2, 3, true,
                                [](const uint8_t* s, uint32_t* d, int32_t count, int32_t) {
                                  for (int32_t x = 0; x < count; ++x, s += 3) {
                                    d[x] |= (uint32_t{s[2]} << 16) | (uint32_t{s[1]} << 8) | s[0];
                                  }
                                });
}

void CopyRows64(const void* source, void* destination, int32_t width, int32_t height, int32_t pitch) {
  ForEachRow<uint16_t>(source, destination, width, height, pitch, 4, 2, true,
                                 [](const uint8_t* s, uint16_t* d, int32_t count, int32_t) {
                                   std::memmove(d, s, static_cast<size_t>(count) * 2);
                                 });
}

void ConvertRgb565ToRgb32(const void* source, void* destination, int32_t width, int32_t height,
                          int32_t pitch) {
  ForEachRow<uint32_t>(source, destination, width, height, pitch, 4, 2, false,
                                [](const uint8_t* s, uint32_t* d, int32_t count, int32_t) {
                                  for (int32_t x = 0; x < count; ++x, s += 2) {
                                    const uint32_t w = s[0] | (uint32_t{s[1]} << 8);
                                    d[x] = (((w >> 11) & 0x1F) << 19) | (((w >> 5) & 0x3F) << 10) |
                                           ((w & 0x1F) << 3);
                                  }
                                });
}

void ConvertRgb32ToRgb16Dither(const void* source, void* destination, int32_t width, int32_t height,
                               int32_t pitch) {
  ForEachRow<uint16_t>(source, destination, width, height, pitch, 4, 4, false,
                                [](const uint8_t* s, uint16_t* d, int32_t count, int32_t rowsLeft) {
                                  DitherRow<true>(s, 4, d, count, rowsLeft);
                                });
}

void ConvertRgb24ToRgb16DitherX4(const void* source, void* destination, int32_t width,
                                 int32_t height, int32_t pitch) {
  ForEachRow<uint16_t>(source, destination, width, height, pitch, 4, 3, false,
                                [](const uint8_t* s, uint16_t* d, int32_t count, int32_t rowsLeft) {
                                  DitherRow<false>(s, 3, d, count, rowsLeft);
                                });
}

void ConvertRgb24ToRgb16Dither(const void* source, void* destination, int32_t width, int32_t height,
                               int32_t pitch) {
  ForEachRow<uint16_t>(source, destination, width, height, pitch, 2, 3, false,
                                [](const uint8_t* s, uint16_t* d, int32_t count, int32_t rowsLeft) {
                                  DitherRow<true>(s, 3, d, count, rowsLeft);
                                });
}
