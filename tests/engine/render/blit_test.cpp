#include "engine/render/blit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/render/convert.h"
#include "engine/render/draw.h"

using Halvane::CSurface;

namespace {

// Every pixel a different value, so a misplaced copy shows.
void Number(CSurface& surface, uint32_t base) {
  const uint32_t bits = surface.format.GetBitsPerPixel();
  for (int32_t y = 0; y < surface.height; ++y)
    for (int32_t x = 0; x < surface.width; ++x) StorePixel(surface.PixelAddress(x, y), bits, base + uint32_t(y * 97 + x));
}

uint32_t At(const CSurface& surface, int32_t x, int32_t y) {
  return LoadPixel(surface.PixelAddress(x, y), surface.format.GetBitsPerPixel());
}

uint32_t Truncate(uint32_t value, uint32_t bits) { return bits >= 32 ? value : value & ((1u << bits) - 1); }

}  // namespace

TEST(Blit, ClipMovesBothRectanglesByTheSameCuts) {
  CMemorySurface destination(100, 100, CPixelFormat::X8R8G8B8);
  CMemorySurface source(40, 40, CPixelFormat::X8R8G8B8);
  CBlitParams params(&destination, CRectangle(-10, 19, 109, 90), &source, CRectangle(0, 29, 19, 0), 0);
  EXPECT_EQ(params.Clip() & 1, 1u);
  EXPECT_EQ(params.clippedDestination, CRectangle(0, 19, 99, 90));
  EXPECT_EQ(params.clippedSource, CRectangle(10, 29, 9, 0));

  CBlitParams outside(&destination, CRectangle(0, 9, 209, 200), &source, CRectangle(0, 9, 9, 0), 0);
  EXPECT_EQ(outside.Clip() & 1, 0u);
}

// An unscaled copy placed across every edge and corner of the destination,
// and with source rectangles reaching past the source: each destination
// pixel inside both surfaces gets exactly its source pixel, nothing else
// changes.
TEST(Blit, UnscaledCopyClipsAtEveryEdge) {
  struct Case {
    int32_t dx, dy;  // destination rectangle's top-left
    int32_t sx, sy;  // source rectangle's top-left
  } cases[] = {
      {5, 5, 0, 0},     {-4, 5, 0, 0},   {14, 5, 0, 0},  {5, -4, 0, 0},  {5, 14, 0, 0},
      {-4, -4, 0, 0},   {14, 14, 0, 0},  {-4, 14, 0, 0}, {14, -4, 0, 0}, {-30, 5, 0, 0},
      {5, 5, 6, 6},     {5, 5, -3, -2},  {0, 0, 0, 0},   {2, 3, 4, 1},
  };
  for (uint32_t bits : {8u, 16u, 24u, 32u}) {
    const CPixelFormat format = bits == 8 ? CPixelFormat::P8
                                : bits == 16 ? CPixelFormat::R5G6B5
                                : bits == 24 ? CPixelFormat::R8G8B8
                                             : CPixelFormat::X8R8G8B8;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << bits << " bits, destination " << c.dx << "," << c.dy << " source " << c.sx
                                      << "," << c.sy);
      CMemorySurface destination(20, 18, format);
      CMemorySurface source(10, 9, format);
      Number(destination, 0x1000);
      Number(source, 0x50000);
      const CRectangle d = CRectangle::FromLTRB(c.dx, c.dy, c.dx + 9, c.dy + 8);
      const CRectangle s = CRectangle::FromLTRB(c.sx, c.sy, c.sx + 9, c.sy + 8);
      CBlitParams(&destination, d, &source, s, 0).Blit();
      for (int32_t y = 0; y < destination.height; ++y) {
        for (int32_t x = 0; x < destination.width; ++x) {
          const int32_t fx = x - c.dx + c.sx, fy = y - c.dy + c.sy;
          const bool inRect = x >= c.dx && x <= c.dx + 9 && y >= c.dy && y <= c.dy + 8;
          const bool inSource = fx >= 0 && fx < source.width && fy >= 0 && fy < source.height;
          const uint32_t expected = inRect && inSource ? At(source, fx, fy) : Truncate(0x1000 + uint32_t(y * 97 + x), bits);
          ASSERT_EQ(At(destination, x, y), expected) << "at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Blit, WholeSurfaceCopyAndBottomUpRows) {
  CMemorySurface source(7, 5, CPixelFormat::X8R8G8B8);
  CMemorySurface destination(7, 5, CPixelFormat::X8R8G8B8, -7);
  Number(source, 1);
  CBlitParams(&destination, &source, 0).Blit();
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(At(destination, x, y), At(source, x, y));
}

TEST(Blit, FormatsMustMatchUnlessRawCopyIsAsked) {
  CMemorySurface source(4, 4, CPixelFormat::A8R8G8B8);
  CMemorySurface destination(4, 4, CPixelFormat::X8R8G8B8);
  Number(source, 0x11000000);
  CBlitParams(&destination, &source, 0).Blit();
  EXPECT_EQ(At(destination, 1, 1), 0u);
  CBlitParams(&destination, &source, CBlitParams::kCopyAcrossFormats).Blit();
  EXPECT_EQ(At(destination, 1, 1), At(source, 1, 1));

  // Raw copies between different pixel sizes would overrun the smaller rows.
  CMemorySurface narrow(4, 4, CPixelFormat::R5G6B5);
  CBlitParams(&narrow, &source, CBlitParams::kCopyAcrossFormats).Blit();
  EXPECT_EQ(At(narrow, 3, 3), 0u);
  // Stretches never cross formats.
  CMemorySurface wide(8, 8, CPixelFormat::X8R8G8B8);
  CBlitParams(&wide, &source, CBlitParams::kCopyAcrossFormats).Blit();
  EXPECT_EQ(At(wide, 0, 0), 0u);
}

TEST(Blit, StretchRepeatsOrSkipsColumns) {
  CMemorySurface source(8, 2, CPixelFormat::X8R8G8B8);
  Number(source, 100);
  struct Case {
    CRectangle sourceRect, destinationRect;
    uint32_t stepX, stepY;
    std::vector<int32_t> columns;  // source column of each destination column, row 0
  } cases[] = {
      {CRectangle::FromLTRB(0, 0, 3, 0), CRectangle::FromLTRB(0, 0, 7, 0), 0x8000, 0x10000, {0, 0, 1, 1, 2, 2, 3, 3}},
      {CRectangle::FromLTRB(0, 0, 7, 0), CRectangle::FromLTRB(0, 0, 3, 0), 0x20000, 0x10000, {0, 2, 4, 6}},
      {CRectangle::FromLTRB(4, 0, 7, 0), CRectangle::FromLTRB(2, 0, 9, 1), 0x8000, 0x8000, {4, 4, 5, 5, 6, 6, 7, 7}},
      // Cut on the left: the first visible column is the one it would have had.
      {CRectangle::FromLTRB(0, 0, 3, 0), CRectangle::FromLTRB(-3, 0, 4, 0), 0x8000, 0x10000, {1, 2, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    CMemorySurface destination(10, 3, CPixelFormat::X8R8G8B8);
    CBlitParams params(&destination, c.destinationRect, &source, c.sourceRect, 0);
    params.Blit();
    EXPECT_EQ(params.stepX, c.stepX);
    EXPECT_EQ(params.stepY, c.stepY);
    const int32_t left = std::max(c.destinationRect.left, 0);
    for (size_t i = 0; i < c.columns.size(); ++i) {
      EXPECT_EQ(At(destination, left + int32_t(i), c.destinationRect.top),
                At(source, c.columns[i], c.sourceRect.top))
          << "column " << i;
    }
    EXPECT_EQ(At(destination, left + int32_t(c.columns.size()), c.destinationRect.top), 0u);
  }
  // 24-bit pixels move as three bytes.
  CMemorySurface small(2, 1, CPixelFormat::R8G8B8), big(4, 2, CPixelFormat::R8G8B8);
  Number(small, 0xABCD00);
  CBlitParams(&big, &small, 0).Blit();
  EXPECT_EQ(At(big, 0, 1), 0xABCD00u);
  EXPECT_EQ(At(big, 3, 0), 0xABCD01u);
}

TEST(Blit, NothingHappensOutsideOrFromOutside) {
  CMemorySurface destination(10, 10, CPixelFormat::X8R8G8B8);
  CMemorySurface source(4, 4, CPixelFormat::X8R8G8B8);
  Number(source, 7);
  struct Case {
    CRectangle destinationRect, sourceRect;
  } cases[] = {
      {CRectangle::FromLTRB(20, 0, 23, 3), CRectangle::FromLTRB(0, 0, 3, 3)},
      {CRectangle::FromLTRB(0, -8, 3, -5), CRectangle::FromLTRB(0, 0, 3, 3)},
      // Stretch from a rectangle that is not inside its surface.
      {CRectangle::FromLTRB(0, 0, 7, 7), CRectangle::FromLTRB(2, 2, 5, 5)},
      // Empty rectangles and zero-sized destinations.
      {CRectangle::FromLTRB(3, 0, 2, 3), CRectangle::FromLTRB(0, 0, 3, 3)},
      {CRectangle::FromLTRB(0, 0, 3, 3), CRectangle::FromLTRB(3, 0, 0, 3)},
  };
  for (const Case& c : cases) {
    CBlitParams(&destination, c.destinationRect, &source, c.sourceRect, 0).Blit();
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(At(destination, x, y), 0u);
  }
}

TEST(Fill, RectanglesAndWholeSurfaces) {
  struct Case {
    const char* format;
    uint32_t colour, pixel;
  } cases[] = {
      {"x8r8g8b8", 0xFF123456, 0x123456}, {"a8r8g8b8", 0xFF123456, 0x123456}, {"r5g6b5", 0xFFFFFFFF, 0xFFFF},
      {"r8g8b8", 0xFF123456, 0x123456},   {"p8", 0x5A, 0x5A},                 {"l8", 0xFFFFFFFF, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    CMemorySurface surface(6, 5, CPixelFormat(c.format));
    const CRectangle r = CRectangle::FromLTRB(1, 2, 4, 3);
    FillSurfaceRect(surface, r, c.colour);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 6; ++x)
        ASSERT_EQ(At(surface, x, y), (x >= 1 && x <= 4 && y >= 2 && y <= 3) ? c.pixel : 0u) << x << "," << y;
    FillSurface(surface, c.colour);
    EXPECT_EQ(At(surface, 5, 4), c.pixel);
    EXPECT_EQ(At(surface, 0, 0), c.pixel);
  }
  // Colour 0 zeroes everything, alpha included.
  CMemorySurface surface(3, 3, CPixelFormat::A8R8G8B8);
  std::memset(surface.data, 0xFF, 36);
  FillSurface(surface, 0);
  EXPECT_EQ(At(surface, 2, 2), 0u);
  // Rectangles reaching past the surface are clipped to it.
  FillSurfaceRect(surface, CRectangle::FromLTRB(-5, 1, 50, 60), 0xFFFFFFFF);
  EXPECT_EQ(At(surface, 0, 0), 0u);
  EXPECT_EQ(At(surface, 0, 1), 0xFFFFFFu);
  EXPECT_EQ(At(surface, 2, 2), 0xFFFFFFu);
  // Palette formats are filled at 8 and 16 bits only.
  CMemorySurface nibbles(4, 4, CPixelFormat(3));
  FillSurface(nibbles, 0xF);
  EXPECT_EQ(nibbles.data[0], 0);
}

// Random rectangles, many of them partly or wholly outside, against
// surfaces whose buffers are exactly their size: the sanitizer reports any
// access outside the pixels.
TEST(SoftwareOperations, StayInsideTheirSurfaces) {
  uint32_t state = 12345;
  auto next = [&](int32_t low, int32_t high) {
    state = state * 214013u + 2531011u;
    return low + int32_t((state >> 16) % uint32_t(high - low + 1));
  };
  auto rect = [&]() {
    const int32_t left = next(-25, 25), top = next(-25, 25);
    return CRectangle::FromLTRB(left, top, left + next(-3, 30), top + next(-3, 30));
  };
  const CPixelFormat formats[] = {CPixelFormat::P8, CPixelFormat::R5G6B5, CPixelFormat::R8G8B8,
                                  CPixelFormat::X8R8G8B8, CPixelFormat(66)};
  for (int round = 0; round < 400; ++round) {
    const CPixelFormat format = formats[next(0, 4)];
    CBufferSurface destination(next(0, 17), next(0, 13), format);
    CBufferSurface source(next(0, 17), next(0, 13), next(0, 3) ? format : formats[next(0, 4)]);
    CBlitParams(&destination, rect(), &source, rect(), uint32_t(next(0, 1))).Blit();
    CBlitParams(&destination, &source, 0).Blit();
    FillSurfaceRect(destination, rect(), 0xFFFFFFFF);
    ConvertSurfaceRect(destination, rect(), source, rect(), 0xFF00FF00);
    ConvertSurface(destination, source, next(0, 1) == 1, 0);
    const CRectangle clip = rect();
    DrawLine(destination, {next(-40, 40), next(-40, 40)}, {next(-40, 40), next(-40, 40)}, clip, 0xFFFFFFFF);
    DrawRect(destination, rect(), clip, 0xFFFFFFFF);
    DrawText(destination, {next(-20, 20), next(-20, 20)}, "Ag\xB3", clip, 0xFFFFFFFF);
    DrawCheckerboardRect(destination, next(1, 4), rect());
  }
}
