#include "engine/render/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/blit.h"

using Halvane::CSurface;

namespace convert_test {

uint32_t At(const CSurface& surface, int32_t x, int32_t y) {
  return LoadPixel(surface.PixelAddress(x, y), surface.format.GetBitsPerPixel());
}
void Set(CSurface& surface, int32_t x, int32_t y, uint32_t value) {
  StorePixel(surface.PixelAddress(x, y), surface.format.GetBitsPerPixel(), value);
}

constexpr uint32_t kUntouched = 0xA5A5A5A5;

TEST(Convert, PixelsBetweenTheEngineFormats) {
  struct Case {
    const char* from;
    uint32_t pixel;
    const char* to;
    bool keyed;
    uint32_t key;
    uint32_t expected;  // kUntouched: nothing is written
  } cases[] = {
      {"x8r8g8b8", 0x00FF8040, "a8r8g8b8", false, 0, 0xFFFF8040},
      {"x8r8g8b8", 0x00FF8040, "r5g6b5", false, 0, 0xFC08},
      {"x8r8g8b8", 0x00FF8040, "x1r5g5b5", false, 0, 0x7E08},
      {"x8r8g8b8", 0x77FF8040, "x8r8g8b8", false, 0, 0x77FF8040},  // same format: a plain copy
      {"a8r8g8b8", 0x80FF8040, "x8r8g8b8", false, 0, 0x00FF8040},
      {"a8r8g8b8", 0x80FF0000, "a4r4g4b4", false, 0, 0x8F00},
      {"a8r8g8b8", 0x80FF0000, "r5g6b5", false, 0, 0xF800},
      {"r5g6b5", 0xFC08, "x8r8g8b8", false, 0, 0x00F88040},
      {"r5g6b5", 0xFC08, "a8r8g8b8", false, 0, 0xFFF88040},
      {"r5g6b5", 0xFC08, "x1r5g5b5", false, 0, 0x7E08},
      {"x1r5g5b5", 0x7FFF, "a8r8g8b8", false, 0, 0xFFF8F8F8},
      {"x1r5g5b5", 0xFFFF, "r5g6b5", false, 0, 0xFFDF},
      {"r8g8b8", 0x123456, "x8r8g8b8", false, 0, 0x00123456},
      {"x8r8g8b8", 0x00123456, "r8g8b8", false, 0, 0x123456},
      {"x8r8g8b8", 0x00FFFFFF, "r3g3b2", false, 0, 0xFF},
      // Keys on sources without alpha: a match is transparent black, the
      // rest opaque.
      {"x8r8g8b8", 0x00FF8040, "a8r8g8b8", true, 0x00FF8040, 0x00000000},
      {"x8r8g8b8", 0x00FF8041, "a8r8g8b8", true, 0x00FF8040, 0xFFFF8041},
      {"x8r8g8b8", 0x00000000, "a8r8g8b8", true, 0, 0x00000000},
      {"x8r8g8b8", 0x00FF8040, "x8r8g8b8", true, 0x00FF8040, 0x00000000},
      {"r5g6b5", 0xF81F, "a8r8g8b8", true, 0xF81F, 0},
      {"r8g8b8", 0x010203, "a8r8g8b8", true, 0x010203, 0},
      // Sources with alpha ignore the key.
      {"a8r8g8b8", 0x80FF8040, "a8r8g8b8", true, 0x80FF8040, 0x80FF8040},
      {"a8r8g8b8", 0x80FF8040, "r5g6b5", true, 0x80FF8040, 0xFC08},
      // Pairs without a converter write nothing.
      {"x8r8g8b8", 0x00FFFFFF, "l8", false, 0, kUntouched},
      {"l8", 0x80, "x8r8g8b8", false, 0, kUntouched},
      {"p8", 0x05, "x8r8g8b8", false, 0, kUntouched},
      {"l8", 0x80, "l8", false, 0, 0x80},
      {"p8", 0x05, "p8", false, 0, 0x05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << (c.keyed ? " keyed" : ""));
    CMemorySurface source(3, 2, CPixelFormat(c.from));
    CMemorySurface destination(3, 2, CPixelFormat(c.to));
    std::memset(destination.data, 0xA5, destination.AllocatedBytes());
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) Set(source, x, y, c.pixel);
    ConvertSurface(destination, source, c.keyed, c.key);
    const uint32_t bits = destination.format.GetBitsPerPixel();
    const uint32_t expected = c.expected == kUntouched ? LoadPixel(reinterpret_cast<const uint8_t*>(&kUntouched), bits)
                                                       : c.expected;
    EXPECT_EQ(At(destination, 0, 0), expected);
    EXPECT_EQ(At(destination, 2, 1), expected);
  }
}

// Rows long enough for the pixel loops' blocks and their remainders: every
// pair of the engine's RGB formats, keyed or not, pixel for pixel as the
// one-pixel rule gives it (channels moved by their masks, alpha filled in
// for sources without it, the key cleared there).
TEST(Convert, WideRowsMatchThePixelRule) {
  constexpr int32_t kWidth = 37, kHeight = 3;
  std::vector<CPixelFormat> formats;
  for (int32_t id = 0; id < kPixelFormatCount; ++id) {
    const CPixelFormat format(id);
    if (format.Has(PF_RGB) && format.GetBitsPerPixel() % 8 == 0) formats.push_back(format);
  }
  ASSERT_GE(formats.size(), 20u);
  uint32_t seed = 7;
  for (const CPixelFormat from : formats) {
    const uint32_t bits = from.GetBitsPerPixel();
    const uint32_t all = bits == 32 ? 0xFFFFFFFF : (1u << bits) - 1;
    CMemorySurface source(kWidth, kHeight, from, kWidth + 3);  // padded rows
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        Set(source, x, y, seed & all);
      }
    const uint32_t key = At(source, 20, 1);
    Set(source, 3, 0, key);
    Set(source, kWidth - 1, 2, key);
    const bool sourceAlpha = from.Has(PF_ALPHA);
    for (const CPixelFormat to : formats) {
      for (const bool keyed : {false, true}) {
        if (to == from && !keyed) continue;  // a plain copy
        SCOPED_TRACE(testing::Message() << from.GetName() << " -> " << to.GetName() << (keyed ? " keyed" : ""));
        CMemorySurface destination(kWidth, kHeight, to);
        ConvertSurface(destination, source, keyed, key);
        for (int32_t y = 0; y < kHeight; ++y)
          for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t pixel = At(source, x, y);
            uint32_t expected = ConvertPixelValue(to, from, pixel);
            if (!sourceAlpha && keyed && pixel == key) expected = 0;
            else if (!sourceAlpha && to.Has(PF_ALPHA)) expected |= to.GetMask(3);
            ASSERT_EQ(At(destination, x, y), expected) << x << "," << y;
          }
      }
    }
  }
}

TEST(Convert, CopiesOnlyTheCommonTopLeftArea) {
  CMemorySurface source(4, 3, CPixelFormat::X8R8G8B8);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) Set(source, x, y, uint32_t(0x010000 * y + x + 1));

  CMemorySurface larger(6, 5, CPixelFormat::A8R8G8B8, -6);  // bottom-up rows
  std::memset(larger.AlignedStart(), 0xA5, larger.AllocatedBytes());
  ConvertSurface(larger, source);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      const uint32_t expected = (x < 4 && y < 3) ? 0xFF000000 | uint32_t(0x010000 * y + x + 1) : kUntouched;
      ASSERT_EQ(At(larger, x, y), expected) << x << "," << y;
    }
  }
  CMemorySurface smaller(2, 2, CPixelFormat::X8R8G8B8, 5);  // padded rows, same format
  ConvertSurface(smaller, source);
  EXPECT_EQ(At(smaller, 1, 1), 0x010002u);
}

TEST(Convert, PaletteSources) {
  // Entries 0..3 of a 24-bit palette.
  CMemorySurface image(4, 1, CPixelFormat::P8, 4, 1, CPixelFormat::R8G8B8);
  CBufferSurface& palette = image.GetPalette();
  const uint32_t entries[] = {0x808080, 0xFF0000, 0x00FF00, 0x0000FF};
  for (int32_t i = 0; i < 4; ++i) Set(palette, i, 0, entries[i]);
  for (int32_t i = 0; i < 4; ++i) Set(image, i, 0, uint32_t(i));

  struct Case {
    const char* to;
    bool keyed;
    uint32_t key;
    uint32_t expected[4];
  } cases[] = {
      // Without a key the key is 0: index 0 becomes transparent black.
      {"a8r8g8b8", false, 0, {0x00000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
      {"a8r8g8b8", true, 0, {0x00000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
      {"a8r8g8b8", true, 2, {0xFF808080, 0xFFFF0000, 0x00000000, 0xFF0000FF}},
      {"r5g6b5", false, 0, {0x0000, 0xF800, 0x07E0, 0x001F}},
      {"x1r5g5b5", true, 1, {0x4210, 0x0000, 0x03E0, 0x001F}},
      // The palette's own format: entries copied as they are, index 0 too.
      {"r8g8b8", false, 0, {0x808080, 0xFF0000, 0x00FF00, 0x0000FF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to << (c.keyed ? " keyed " : " ") << c.key);
    CMemorySurface destination(4, 1, CPixelFormat(c.to));
    ConvertSurfacePalette(destination, image, palette, c.keyed, c.key);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(At(destination, i, 0), c.expected[i]) << "index " << i;
  }

  // Indices past the palette's entries read as black instead of past it.
  Set(image, 3, 0, 200);
  CMemorySurface destination(4, 1, CPixelFormat::A8R8G8B8);
  ConvertSurfacePalette(destination, image, palette);
  EXPECT_EQ(At(destination, 3, 0), 0xFF000000u);

  // No palette: nothing.
  CMemorySurface untouched(4, 1, CPixelFormat::A8R8G8B8);
  ConvertSurface(untouched, image);
  EXPECT_EQ(At(untouched, 1, 0), 0u);

  // 16-bit indices and an alpha palette copied raw into its own format.
  CMemorySurface wide(2, 1, CPixelFormat::P16);
  CMemorySurface alphaPalette(300, 1, CPixelFormat::A8R8G8B8);
  Set(alphaPalette, 299, 0, 0x80123456);
  Set(wide, 0, 0, 299);
  CMemorySurface out(2, 1, CPixelFormat::A8R8G8B8);
  ConvertSurfacePalette(out, wide, alphaPalette);
  EXPECT_EQ(At(out, 0, 0), 0x80123456u);
  CMemorySurface out16(2, 1, CPixelFormat::R5G6B5);
  ConvertSurfacePalette(out16, wide, alphaPalette);
  EXPECT_EQ(At(out16, 0, 0), uint32_t((0x12 >> 3) << 11 | (0x34 >> 2) << 5 | (0x56 >> 3)));
}

TEST(Convert, DepthValues) {
  const float depths[] = {0.0f, 0.5f, 1.0f, 0.25f, 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                          1.0f / 4096};
  CMemorySurface source(8, 1, CPixelFormat::D32);
  std::memcpy(source.data, depths, sizeof depths);
  struct Case {
    const char* to;
    uint32_t expected[8];
  } cases[] = {
      {"d16", {0, 0xF000, 0xF800, 0xE800, 0xF800, 0, 0, 19 << 11}},
      {"z16", {0, 32767, 65535, 16383, 65535, 0, 0, 15}},
      {"z32", {0, 0x40000000, 0x80000000, 0x20000000, 0x80000000, 0, 0, 0x80000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    CMemorySurface destination(8, 1, CPixelFormat(c.to));
    ConvertSurface(destination, source);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(At(destination, i, 0), c.expected[i]) << "depth " << depths[i];
  }
  // Small values keep their low bits at the top of the mantissa.
  CMemorySurface tiny(1, 1, CPixelFormat::D32), packed(1, 1, CPixelFormat::D16);
  const float small = 5.0f / 2147483648.0f;  // v = 5: highest bit 2, remaining bits 01
  std::memcpy(tiny.data, &small, 4);
  ConvertSurface(packed, tiny);
  EXPECT_EQ(At(packed, 0, 0), uint32_t(2 << 11 | 0b01 << 9));
  // Between two engine depth formats nothing happens.
  CMemorySurface z32(1, 1, CPixelFormat::Z32), z16(1, 1, CPixelFormat::Z16);
  Set(z32, 0, 0, 0x3F000000);
  ConvertSurface(z16, z32);
  EXPECT_EQ(At(z16, 0, 0), 0u);
}

TEST(Convert, KeyedRectangleCopies) {
  auto numbered = [](const char* format, int32_t w, int32_t h) {
    auto surface = std::make_unique<CMemorySurface>(w, h, CPixelFormat(format));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) Set(*surface, x, y, uint32_t(0x100 * (y + 1) + x + 1));
    return surface;
  };
  struct Case {
    CRectangle destinationRect, sourceRect;
    int32_t shiftX, shiftY;  // destination pixel (x, y) takes source (x + shiftX, y + shiftY)
    CRectangle copied;       // destination area that receives pixels
  } cases[] = {
      {CRectangle::FromLTRB(1, 1, 3, 2), CRectangle::FromLTRB(0, 0, 2, 1), -1, -1, CRectangle::FromLTRB(1, 1, 3, 2)},
      // Starting left of and above the destination: the source skips as
      // many columns and rows.
      {CRectangle::FromLTRB(-2, -1, 2, 1), CRectangle::FromLTRB(1, 1, 5, 3), 3, 2, CRectangle::FromLTRB(0, 0, 2, 1)},
      // A source rectangle starting outside its surface shifts the
      // destination the same way.
      {CRectangle::FromLTRB(2, 2, 5, 4), CRectangle::FromLTRB(-1, -1, 2, 1), -3, -3, CRectangle::FromLTRB(3, 3, 5, 4)},
      // The smaller of the two sizes wins.
      {CRectangle::FromLTRB(0, 0, 5, 5), CRectangle::FromLTRB(4, 3, 5, 3), 4, 3, CRectangle::FromLTRB(0, 0, 1, 0)},
  };
  for (const char* format : {"x8r8g8b8", "r5g6b5"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << format << " destination left " << c.destinationRect.left);
      auto source = numbered(format, 6, 5);
      CMemorySurface destination(6, 5, CPixelFormat(format));
      // Key: the colour of source pixel (1, 1), which must be skipped.
      const uint32_t key = std::string(format) == "r5g6b5" ? 0 : 0x000202;
      Set(*source, 1, 1, std::string(format) == "r5g6b5" ? 0 : 0x000202);
      ConvertSurfaceRect(destination, c.destinationRect, *source, c.sourceRect, key);
      for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
          const bool inside = x >= c.copied.left && x <= c.copied.right && y >= c.copied.top && y <= c.copied.bottom;
          uint32_t expected = 0;
          if (inside) expected = At(*source, x + c.shiftX, y + c.shiftY);
          if (expected == key) expected = 0;  // keyed pixels leave the destination alone
          ASSERT_EQ(At(destination, x, y), expected) << x << "," << y;
        }
      }
    }
  }
  // Rows long enough for the copy's blocks: key pixels keep the
  // destination's own, wherever they fall.
  for (const char* format : {"x8r8g8b8", "r5g6b5"}) {
    SCOPED_TRACE(format);
    const bool wide = std::string(format) == "x8r8g8b8";
    const uint32_t key = wide ? 0x000202 : 0;
    auto source = numbered(format, 37, 2);
    auto destination = numbered(format, 37, 2);
    for (int32_t x = 0; x < 37; x += 5) Set(*source, x, x % 2, key);
    for (int32_t x = 0; x < 37; ++x) Set(*destination, x, 1, wide ? 0xABCDEF : 0xBEEF);
    ConvertSurfaceRect(*destination, CRectangle::FromLTRB(0, 0, 36, 1), *source, CRectangle::FromLTRB(0, 0, 36, 1), key);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 37; ++x) {
        const uint32_t kept = y == 0 ? uint32_t(0x100 + x + 1) : (wide ? 0xABCDEF : 0xBEEF);
        ASSERT_EQ(At(*destination, x, y), At(*source, x, y) == key ? kept : At(*source, x, y)) << x << "," << y;
      }
  }
  // Different formats copy nothing.
  CMemorySurface a(2, 2, CPixelFormat::R5G6B5), b(2, 2, CPixelFormat::X1R5G5B5);
  Set(b, 0, 0, 0x1234);
  ConvertSurfaceRect(a, CRectangle::FromLTRB(0, 0, 1, 1), b, CRectangle::FromLTRB(0, 0, 1, 1), 0xFFFFFFFF);
  EXPECT_EQ(At(a, 0, 0), 0u);
}

}  // namespace convert_test
