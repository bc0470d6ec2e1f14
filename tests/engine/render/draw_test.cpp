#include "engine/render/draw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/blit.h"
#include "engine/render/span_region.h"

using Halvane::CSurface;

namespace draw_test {

using Pixels = std::set<std::pair<int32_t, int32_t>>;

Pixels Lit(const CSurface& surface) {
  Pixels lit;
  for (int32_t y = 0; y < surface.height; ++y)
    for (int32_t x = 0; x < surface.width; ++x)
      if (LoadPixel(surface.PixelAddress(x, y), surface.format.GetBitsPerPixel()) != 0) lit.insert({x, y});
  return lit;
}

uint32_t At(const CSurface& surface, int32_t x, int32_t y) {
  return LoadPixel(surface.PixelAddress(x, y), surface.format.GetBitsPerPixel());
}

const CRectangle kClip = CRectangle::FromLTRB(0, 0, 9, 9);

TEST(ClipLine, EndsOnAndOutsideEachEdge) {
  struct Case {
    int32_t x0, y0, x1, y1;
    bool visible;
    int32_t cx0, cy0, cx1, cy1;
  } cases[] = {
      {-10, 5, 20, 5, true, 0, 5, 9, 5},
      {2, 3, 7, 8, true, 2, 3, 7, 8},
      {0, 0, 9, 9, true, 0, 0, 9, 9},  // ends on the edges stay
      {5, 5, 5, 20, true, 5, 5, 5, 9},
      {5, 5, 5, -20, true, 5, 5, 5, 0},
      {5, 5, 20, 5, true, 5, 5, 9, 5},
      {5, 5, -20, 5, true, 5, 5, 0, 5},
      {5, 20, 5, 5, true, 5, 9, 5, 5},
      {-20, 5, 5, 5, true, 0, 5, 5, 5},
      {-5, -5, 14, 14, true, 0, 0, 9, 9},
      {4, -10, 4, 30, true, 4, 0, 4, 9},
      {-5, 1, -1, 8, false, 0, 0, 0, 0},
      {12, -3, 30, 4, false, 0, 0, 0, 0},
      {-5, 3, 3, -5, false, 0, 0, 0, 0},  // passes beside the corner
  };
  for (const Case& c : cases) {
    int32_t x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    const bool visible = ClipLine(kClip, x0, y0, x1, y1);
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
    EXPECT_EQ(visible, c.visible);
    if (!c.visible) continue;
    EXPECT_EQ(x0, c.cx0);
    EXPECT_EQ(y0, c.cy0);
    EXPECT_EQ(x1, c.cx1);
    EXPECT_EQ(y1, c.cy1);
  }
  // Rounding is v + 0.5 truncated: leaving through the right edge at
  // y = 4 + 10/20 * 9 = 8.5 gives 9.
  int32_t x0 = 0, y0 = 4, x1 = 20, y1 = 14;
  ASSERT_TRUE(ClipLine(kClip, x0, y0, x1, y1));
  EXPECT_EQ(x1, 9);
  EXPECT_EQ(y1, 9);
}

TEST(DrawLine, BresenhamSteps) {
  struct Case {
    CPixelPoint from, to;
    Pixels expected;
  } cases[] = {
      {{0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {{4, 2}, {0, 0}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {{0, 0}, {2, 4}, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {{3, 0}, {0, 3}, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
      {{2, 2}, {2, 2}, {{2, 2}}},
  };
  for (const Case& c : cases) {
    CMemorySurface surface(8, 8, CPixelFormat::X8R8G8B8);
    DrawLine(surface, c.from, c.to, 0xFFFFFFFF);
    EXPECT_EQ(Lit(surface), c.expected) << c.from.x << "," << c.from.y << " - " << c.to.x << "," << c.to.y;
  }
}

// Horizontal, vertical and diagonal lines crossing each edge and corner of
// a clip rectangle: the clipped drawing is exactly the unclipped one cut to
// the rectangle.
TEST(DrawLine, ClippedLinesMatchTheUnclippedOnesInside) {
  const CRectangle clip = CRectangle::FromLTRB(10, 8, 19, 17);
  const CPixelPoint lines[][2] = {
      {{0, 12}, {29, 12}}, {{29, 12}, {0, 12}}, {{15, 0}, {15, 25}}, {{15, 25}, {15, 0}}, {{0, 0}, {25, 25}},
      {{25, 25}, {0, 0}},  {{0, 25}, {25, 0}},  {{5, 12}, {14, 12}}, {{14, 12}, {24, 12}}, {{15, 3}, {15, 10}},
      {{15, 8}, {15, 17}}, {{10, 8}, {19, 17}}, {{0, 8}, {29, 8}},   {{19, 0}, {19, 25}},  {{2, 0}, {27, 25}},
  };
  for (const auto& line : lines) {
    CMemorySurface full(30, 26, CPixelFormat::X8R8G8B8), clipped(30, 26, CPixelFormat::X8R8G8B8);
    DrawLine(full, line[0], line[1], 0xFFFFFFFF);
    DrawLine(clipped, line[0], line[1], clip, 0xFFFFFFFF);
    Pixels expected;
    for (const auto& p : Lit(full))
      if (p.first >= clip.left && p.first <= clip.right && p.second >= clip.top && p.second <= clip.bottom)
        expected.insert(p);
    EXPECT_EQ(Lit(clipped), expected) << line[0].x << "," << line[0].y << " - " << line[1].x << "," << line[1].y;
  }
}

TEST(DrawLine, NeverWritesOutsideTheClipOrTheSurface) {
  const CRectangle clip = CRectangle::FromLTRB(4, 3, 11, 9);
  for (int32_t x0 = -3; x0 <= 18; x0 += 3)
    for (int32_t y0 = -4; y0 <= 16; y0 += 4)
      for (int32_t x1 = -2; x1 <= 18; x1 += 4)
        for (int32_t y1 = -3; y1 <= 16; y1 += 3) {
          CMemorySurface surface(16, 13, CPixelFormat::R5G6B5);
          DrawLine(surface, {x0, y0}, {x1, y1}, clip, 0xFFFFFFFF);
          for (const auto& p : Lit(surface))
            ASSERT_TRUE(p.first >= clip.left && p.first <= clip.right && p.second >= clip.top && p.second <= clip.bottom)
                << x0 << "," << y0 << " - " << x1 << "," << y1;
        }
  // A clip rectangle larger than the surface is cut to it; far-away ends
  // do not make the walk long.
  CMemorySurface small(5, 5, CPixelFormat::R8G8B8);
  DrawLine(small, {-2000000000, 2}, {2000000000, 2}, CRectangle::FromLTRB(-100, -100, 100, 100), 0xFFFFFFFF);
  EXPECT_EQ(Lit(small).size(), 5u);
  PutPixel(small, {5, 0}, 0xFFFFFFFF);
  PutPixel(small, {-1, 0}, 0xFFFFFFFF);
  EXPECT_EQ(Lit(small).size(), 5u);
}

TEST(DrawRect, OutlineAndDepths) {
  for (const char* format : {"p8", "r5g6b5", "r8g8b8", "a8r8g8b8"}) {
    CMemorySurface surface(8, 6, CPixelFormat(format));
    DrawRect(surface, CRectangle::FromLTRB(1, 1, 5, 4), 0xFF00FF11);
    Pixels expected;
    for (int32_t x = 1; x <= 5; ++x) expected.insert({x, 1}), expected.insert({x, 4});
    for (int32_t y = 1; y <= 4; ++y) expected.insert({1, y}), expected.insert({5, y});
    EXPECT_EQ(Lit(surface), expected) << format;
    const uint32_t bits = surface.format.GetBitsPerPixel();
    EXPECT_EQ(At(surface, 1, 1), ColorToPixel(CPixelFormat(format), 0xFF00FF11) & (bits == 32 ? ~0u : (1u << bits) - 1))
        << format;
  }
  // 4-bit palettes are not drawn.
  CMemorySurface nibbles(8, 8, CPixelFormat(3));
  DrawRect(nibbles, CRectangle::FromLTRB(0, 0, 7, 7), 0xF);
  EXPECT_EQ(nibbles.data[0], 0);
}

TEST(Checkerboard, CellsStartAtTheAreaCorner) {
  CMemorySurface surface(32, 32, CPixelFormat::X8R8G8B8);
  FillSurface(surface, 0x00123456);
  DrawCheckerboard(surface, 8);
  EXPECT_EQ(At(surface, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(At(surface, 7, 7), 0xFFFFFFu);
  EXPECT_EQ(At(surface, 8, 0), 0u);
  EXPECT_EQ(At(surface, 0, 8), 0u);
  EXPECT_EQ(At(surface, 8, 8), 0xFFFFFFu);
  EXPECT_EQ(At(surface, 31, 16), 0u);
  EXPECT_EQ(At(surface, 31, 24), 0xFFFFFFu);

  // Inside a rectangle away from the origin: the pattern starts at its
  // corner, and nothing outside it changes.
  FillSurface(surface, 0x00123456);
  const CRectangle r = CRectangle::FromLTRB(5, 6, 20, 13);
  DrawCheckerboardRect(surface, 2, r);
  EXPECT_EQ(At(surface, 5, 6), 0xFFFFFFu);
  EXPECT_EQ(At(surface, 7, 6), 0u);
  EXPECT_EQ(At(surface, 5, 8), 0u);
  EXPECT_EQ(At(surface, 20, 13), 0xFFFFFFu);
  EXPECT_EQ(At(surface, 4, 6), 0x123456u);
  EXPECT_EQ(At(surface, 21, 6), 0x123456u);
  EXPECT_EQ(At(surface, 5, 14), 0x123456u);
  DrawCheckerboard(surface, 0);  // no cells: nothing, and no division by zero
}

TEST(BitmapFont, BuiltinGlyphs) {
  const uint8_t* glyphs = GetBuiltinFontGlyphs();
  std::set<std::string> printable;
  for (int code = 0; code < 256; ++code) {
    const uint8_t* g = glyphs + code * 16;
    int lit = 0;
    for (int r = 0; r < 16; ++r) lit += g[r] != 0;
    EXPECT_EQ(g[14] | g[15], 0) << "code " << code;
    if (code == 0 || code == 32 || code == 255) {
      EXPECT_EQ(lit, 0) << "code " << code;
    } else {
      EXPECT_GT(lit, 0) << "code " << code;
    }
    if (code > 32 && code < 127) {
      EXPECT_TRUE(printable.insert(std::string(reinterpret_cast<const char*>(g), 16)).second) << "code " << code;
    }
  }
}

TEST(BitmapFont, TextUsesTheCurrentFont) {
  const uint8_t* glyphs = GetBuiltinFontGlyphs();
  CMemorySurface surface(40, 20, CPixelFormat::X8R8G8B8);
  DrawText(surface, {0, 0}, "AB", 0xFFFFFFFF);
  Pixels expected;
  for (int i = 0; i < 2; ++i)
    for (int r = 0; r < 16; ++r)
      for (int j = 0; j < 8; ++j)
        if (glyphs[('A' + i) * 16 + r] & (1 << j)) expected.insert({i * 10 + 10 - j, r});
  EXPECT_EQ(Lit(surface), expected);
  for (const auto& p : expected) {
    EXPECT_TRUE((p.first >= 3 && p.first <= 10) || (p.first >= 13 && p.first <= 20));
    EXPECT_LE(p.second, 15);
  }

  // A byte above 127 draws its own glyph; the clip cuts glyphs.
  CMemorySurface accented(12, 16, CPixelFormat::X8R8G8B8);
  DrawText(accented, {0, 0}, "\x82", CRectangle::FromLTRB(0, 0, 11, 3), 0xFFFFFFFF);
  Pixels accent;
  for (int r = 0; r < 4; ++r)
    for (int j = 0; j < 8; ++j)
      if (glyphs[0x82 * 16 + r] & (1 << j)) accent.insert({10 - j, r});
  EXPECT_FALSE(accent.empty());
  EXPECT_EQ(Lit(accented), accent);

  // A font of our own, six pixels wide and two rows high.
  uint8_t custom[kBitmapFontBytes] = {};
  custom['x' * 16 + 0] = 0xFF;
  custom['x' * 16 + 1] = 0x01;
  custom['x' * 16 + 2] = 0xFF;  // beyond the glyph height: not drawn
  SetBitmapFont(custom, 6, 2);
  CMemorySurface small(20, 4, CPixelFormat::X8R8G8B8);
  DrawText(small, {1, 1}, "xx", 0xFFFFFFFF);
  SetBitmapFont(glyphs, 10, 16);
  Pixels expectedSmall;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 6; ++j) expectedSmall.insert({1 + i * 6 + 6 - j, 1});
    expectedSmall.insert({1 + i * 6 + 6, 2});
  }
  EXPECT_EQ(Lit(small), expectedSmall);
}

TEST(BitmapFont, LoadFromFile) {
  const std::string path = (std::filesystem::temp_directory_path() / "orvex_font_test.bin").string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::string head(100, '\x5A');
  std::fwrite(head.data(), 1, head.size(), file);
  std::fclose(file);
  std::vector<uint8_t> buffer(kBitmapFontBytes, 0xEE);
  EXPECT_TRUE(LoadBitmapFont(path.c_str(), buffer.data()));
  EXPECT_EQ(buffer[99], 0x5A);
  EXPECT_EQ(buffer[100], 0x00);
  EXPECT_EQ(buffer[4095], 0x00);
  std::remove(path.c_str());
  std::vector<uint8_t> untouched(kBitmapFontBytes, 0xEE);
  EXPECT_FALSE(LoadBitmapFont(path.c_str(), untouched.data()));
  EXPECT_EQ(untouched[0], 0xEE);
}

TEST(DarkenMaskedCells, DarkensChangedCellsScaledToTheDestination) {
  // A 128 x 4 source of 2-pixel cells, shown on a 64 x 8 destination.
  CMemorySurface source(128, 4, CPixelFormat::R5G6B5), destination(64, 8, CPixelFormat::R5G6B5);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 128; ++x) StorePixel(source.PixelAddress(x, y), 16, 4095);
  StorePixel(source.PixelAddress(5, 1), 16, 0x1234);
  FillSurface(destination, 0xFFFFFFFF);
  CSpanRegion cells;
  cells.Resize(128, 4);
  cells.Add(CRectangle::FromLTRB(4, 1, 7, 1));  // cells 2 and 3 of row 1
  DarkenMaskedCells(destination, source, cells);
  // Darkened: pixel >> 1 under the mask of the format's red and green
  // bits shifted down, with the low four bits set.
  const uint32_t darkened = (((0xF800 >> 1) & 0xF800) | ((0x7E0 >> 1) & 0x7E0) | 0xF) & (0xFFFF >> 1);
  Pixels changed;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const uint32_t value = At(destination, x, y);
      if (value != 0xFFFF) {
        changed.insert({x, y});
        EXPECT_EQ(value, darkened);
      }
    }
  // Source column 5 (changed) and 6 (differs from 5) of row 1.
  EXPECT_EQ(changed, (Pixels{{2, 2}, {2, 3}, {3, 2}, {3, 3}}));
  EXPECT_EQ(destination.flags & CSurface::kLockStateMask, 0u);
}

}  // namespace draw_test
