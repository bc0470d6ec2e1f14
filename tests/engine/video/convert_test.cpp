#include "engine/video/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Converter = void (*)(const void*, void*, int32_t, int32_t, int32_t);

// The dither as the format describes it, written independently of the
// routines: offsets per [row][column] as blue, green, red.
constexpr int kOffsets[4][4][3] = {
    {{2, 2, 5}, {4, 6, 3}, {7, 4, 7}, {1, 2, 1}},
    {{7, 6, 3}, {2, 2, 5}, {1, 2, 1}, {4, 6, 4}},
    {{7, 3, 7}, {0, 5, 0}, {5, 1, 2}, {3, 4, 6}},
    {{0, 5, 0}, {6, 3, 6}, {3, 7, 4}, {5, 1, 2}},
};
int Dithered(int c, int d) { return std::max(std::min(c + d, 255) - 3, 0); }
uint16_t Model(const uint8_t* bgr, int rowsLeft, int x, bool green6) {
  const int* o = kOffsets[rowsLeft % 4][x % 4];
  const int b = Dithered(bgr[0], o[0]), g = Dithered(bgr[1], o[1]), r = Dithered(bgr[2], o[2]);
  return green6 ? static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                : static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

TEST(FrameConvert, KnownPixels) {
  {
    const uint8_t src[] = {10, 20, 30, 40, 50, 60};
    uint32_t dst[2] = {};
    ConvertRgb24ToRgb32(src, dst, 2, 1, 2);
    EXPECT_EQ(dst[0], 0xFF1E140Au);
    EXPECT_EQ(dst[1], 0xFF3C3228u);
  }
  {
    const uint8_t src[] = {10, 20, 30, 40, 50, 60};
    uint32_t dst[2] = {0x7F000000u, 0x00000000u};
    ConvertRgb24ToRgb32Face(src, dst, 2, 1, 2);
    EXPECT_EQ(dst[0], 0x7F1E140Au);  // alpha kept
    EXPECT_EQ(dst[1], 0x003C3228u);
  }
  {
    const uint16_t src[] = {0xFFFF, 0xF800, 0x07E0, 0x001F};
    uint32_t dst[4] = {1, 1, 1, 1};
    ConvertRgb565ToRgb32(src, dst, 4, 1, 4);
    EXPECT_EQ(dst[0], 0x00F8FCF8u);
    EXPECT_EQ(dst[1], 0x00F80000u);
    EXPECT_EQ(dst[2], 0x0000FC00u);
    EXPECT_EQ(dst[3], 0x000000F8u);
  }
  {
    // Height 3: the first row uses dither row 3. Black in column 0 stays
    // black; column 2 gets green 0 + 7 - 3 = 4, one in its top six bits.
    std::vector<uint32_t> black(4 * 3, 0xFF000000u);
    std::vector<uint16_t> dst(4 * 3, 0xEEEE);
    ConvertRgb32ToRgb16Dither(black.data(), dst.data(), 4, 3, 4);
    EXPECT_EQ(dst[0], 0x0000);
    EXPECT_EQ(dst[2], 0x0020);
  }
  {
    std::vector<uint8_t> white(8 * 2 * 3, 255);
    std::vector<uint16_t> dst(8 * 2);
    ConvertRgb24ToRgb16DitherX4(white.data(), dst.data(), 8, 2, 8);
    for (uint16_t w : dst) EXPECT_EQ(w, 0x7FFF);
    ConvertRgb24ToRgb16Dither(white.data(), dst.data(), 8, 2, 8);
    for (uint16_t w : dst) EXPECT_EQ(w, 0xFFFF);
  }
}

TEST(FrameConvert, DitherMatchesTheTableForEveryRowCountAndColumn) {
  struct Case {
    Converter fn;
    int srcBytes;
    bool green6;
    int step;
  } cases[] = {{ConvertRgb32ToRgb16Dither, 4, true, 4},
               {ConvertRgb24ToRgb16DitherX4, 3, false, 4},
               {ConvertRgb24ToRgb16Dither, 3, true, 2}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    for (int height = 1; height <= 6; ++height) {
      const int width = 8, pitch = 11;
      std::vector<uint8_t> src(static_cast<size_t>(width) * height * c.srcBytes);
      for (auto& b : src) b = static_cast<uint8_t>(rng());
      std::vector<uint16_t> dst(static_cast<size_t>(pitch) * height, 0xBEEF);
      c.fn(src.data(), dst.data(), width, height, pitch);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const uint8_t* px = &src[(static_cast<size_t>(y) * width + x) * c.srcBytes];
          ASSERT_EQ(dst[static_cast<size_t>(y) * pitch + x], Model(px, height - y, x, c.green6))
              << "height " << height << " row " << y << " column " << x;
        }
        for (int x = width; x < pitch; ++x) ASSERT_EQ(dst[static_cast<size_t>(y) * pitch + x], 0xBEEF);
      }
    }
  }
}

TEST(FrameConvert, NegativePitchWritesUpsideDown) {
  // Four rows written with pitch -640 into a 640-wide surface: source row 0
  // lands on row 3.
  const int width = 4, height = 4, stride = 640;
  struct Case {
    Converter fn;
    int srcBytes, dstBytes;
  } cases[] = {{ConvertRgb24ToRgb32, 3, 4}, {ConvertRgb24ToRgb32Face, 3, 4}, {CopyRows64, 2, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> src(static_cast<size_t>(width) * height * c.srcBytes);
    for (int y = 0; y < height; ++y)
      std::fill_n(&src[static_cast<size_t>(y) * width * c.srcBytes], width * c.srcBytes, y + 1);
    std::vector<uint8_t> surface(static_cast<size_t>(stride) * height * c.dstBytes, 0);
    c.fn(src.data(), surface.data(), width, height, -stride);
    for (int row = 0; row < height; ++row) {
      // Row 3 holds source row 0 (bytes 1), row 0 holds source row 3 (bytes 4).
      EXPECT_EQ(surface[static_cast<size_t>(row) * stride * c.dstBytes], height - row) << "row " << row;
    }
  }
}

TEST(FrameConvert, WidthRemainderIsSkippedAndShiftsLaterRows) {
  // Width 5 with a 4-pixel step: four pixels per row are converted and the
  // second row starts at source pixel 4.
  std::vector<uint16_t> src = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::vector<uint16_t> dst(10, 0xFFFF);
  CopyRows64(src.data(), dst.data(), 5, 2, 5);
  const std::vector<uint16_t> want = {0, 1, 2, 3, 0xFFFF, 4, 5, 6, 7, 0xFFFF};
  EXPECT_EQ(dst, want);
  // Below one step nothing is written.
  std::vector<uint32_t> out(1, 7);
  const uint8_t one[3] = {1, 2, 3};
  ConvertRgb24ToRgb32(one, out.data(), 1, 1, 1);
  EXPECT_EQ(out[0], 7u);
}

}  // namespace
