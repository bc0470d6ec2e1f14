#include "engine/render/pixel_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

// What a row's name says about it: channels from the most significant bit
// down, each a letter and a width.
struct NameLayout {
  uint32_t bits = 0;
  uint32_t masks[4] = {};
  uint32_t flags = 0;
  bool regular = true;  // masks follow the letter-to-slot rule
};

NameLayout Parse(std::string name) {
  NameLayout layout;
  if (name.rfind("lin", 0) == 0) {
    layout.flags |= PF_LINEAR;
    name = name.substr(3);
  }
  struct Channel {
    char letter;
    uint32_t width;
  } channels[4];
  int count = 0;
  for (size_t i = 0; i < name.size();) {
    const char letter = name[i++];
    uint32_t width = 0;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) width = width * 10 + (name[i++] - '0');
    channels[count++] = {letter, width};
    layout.bits += width;
  }
  const bool bump = name.find('u') != std::string::npos && name.find('v') != std::string::npos;
  uint32_t shift = layout.bits;
  for (int i = 0; i < count; ++i) {
    shift -= channels[i].width;
    const uint32_t mask = channels[i].width >= 32 ? 0xFFFFFFFFu : ((1u << channels[i].width) - 1) << shift;
    int slot = -1;
    switch (channels[i].letter) {
      case 'r': slot = 0; layout.flags |= PF_RGB; break;
      case 'g': slot = 1; layout.flags |= PF_RGB; break;
      case 'b': slot = 2; layout.flags |= PF_RGB; break;
      case 'a': slot = 3; layout.flags |= PF_ALPHA; break;
      case 'p': slot = 0; layout.flags |= PF_PALETTE; break;
      case 'l': slot = 2; layout.flags |= PF_LUMINANCE; break;
      case 'd': slot = 3; layout.flags |= PF_DEPTH; break;
      case 'z': slot = 3; layout.flags |= PF_DEPTH | PF_ENGINE_DEPTH; break;
      case 's': slot = 0; layout.flags |= PF_STENCIL; break;
      default: break;
    }
    if (slot >= 0 && !bump) layout.masks[slot] = mask;
  }
  if (bump) {
    layout.flags |= PF_BUMP;
    layout.regular = false;
  }
  return layout;
}

}  // namespace

TEST(PixelFormat, EveryRowAgreesWithItsName) {
  std::set<std::string> names;
  // Rows whose stored flags lack the linear bit their name suggests.
  const std::set<std::string> noLinearBit = {"linv16u16", "linz16"};
  const std::set<std::string> opaqueLayouts = {"unknown", "dxt1", "dxt2", "dxt3", "dxt4", "dxt5",
                                               "jpeg8",   "jpeg24", "uyvy", "yuy2"};
  for (int32_t id = 0; id < kPixelFormatCount; ++id) {
    const CPixelFormatRow& row = GetPixelFormatRow(id);
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.id, id);
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_EQ(CPixelFormat(row.name).GetId(), id);
    if (opaqueLayouts.count(row.name)) continue;
    const NameLayout layout = Parse(row.name);
    // "r4g4b4" leaves its top four bits unnamed.
    EXPECT_EQ(row.bits, std::string(row.name) == "r4g4b4" ? 16u : layout.bits);
    EXPECT_EQ(row.fourCC, 0u);
    uint32_t expectedFlags = layout.flags;
    if (noLinearBit.count(row.name)) expectedFlags &= ~uint32_t(PF_LINEAR);
    EXPECT_EQ(row.flags, expectedFlags);
    if (!layout.regular) continue;
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(row.masks[slot], layout.masks[slot]) << "slot " << slot;
  }
  EXPECT_EQ(names.size(), size_t(kPixelFormatCount));
}

TEST(PixelFormat, IrregularRows) {
  struct Case {
    const char* name;
    uint32_t flags, bits, fourCC, masks[4];
  } cases[] = {
      {"unknown", 0, 0, 0xFFFFFFFF, {0, 0, 0, 0}},
      {"dxt1", 0x30, 0, 0x31545844, {0, 0, 0, 0}},
      {"dxt5", 0x30, 0, 0x35545844, {0, 0, 0, 0}},
      {"jpeg24", 0x10, 24, 0, {0, 0, 0, 0}},
      {"yuy2", 0x2, 16, 0, {0, 0, 0, 0xFFFF}},
      {"v8u8", 0x400, 16, 0, {0xFF, 0xFF00, 0, 0}},
      {"q8w8v8u8", 0x400, 32, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
      {"l6v5u5", 0x500, 16, 0, {0x1F, 0x3E0, 0xFC00, 0}},
      {"l8v8u8", 0x500, 24, 0, {0xFF0000, 0xFF00, 0xFF, 0}},
      {"linx8l8v8u8", 0x1500, 32, 0, {0xFF0000, 0xFF00, 0xFF, 0}},
      {"linv16u16", 0x400, 32, 0, {0xFFFF, 0xFFFF0000, 0, 0}},
  };
  for (const Case& c : cases) {
    const CPixelFormat format(c.name);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format.GetFlags(), c.flags);
    EXPECT_EQ(format.GetBitsPerPixel(), c.bits);
    EXPECT_EQ(format.GetFourCC(), c.fourCC);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(format.GetMask(i), c.masks[i]);
  }
}

TEST(PixelFormat, Lookups) {
  EXPECT_EQ(CPixelFormat("a8r8g8b8").GetId(), 31);
  EXPECT_EQ(CPixelFormat("A8R8G8B8").GetId(), 0);
  EXPECT_EQ(CPixelFormat("lind24s8").GetId(), 104);
  EXPECT_EQ(CPixelFormat("nonsense").GetId(), 0);
  EXPECT_EQ(CPixelFormat(32, 0x5, 0, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).GetId(), 31);
  EXPECT_EQ(CPixelFormat(32, 0x1005, 0, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).GetId(), 75);
  EXPECT_EQ(CPixelFormat(16, 0x1, 0, 0xF800, 0x7E0, 0x1F, 0).GetId(), 11);
  EXPECT_EQ(CPixelFormat(16, 0x1, 0, 0xF800, 0x7E0, 0x1E, 0).GetId(), 0);
  // Ids outside the table read as "unknown" rather than past it.
  EXPECT_STREQ(CPixelFormat(105).GetName(), "unknown");
  EXPECT_STREQ(CPixelFormat(-1).GetName(), "unknown");
}

TEST(PixelFormat, MaskArithmetic) {
  struct Case {
    uint32_t mask, bits, shift;
  } cases[] = {{0x7E0, 6, 5}, {0xFFFFFF00, 24, 8}, {0, 0, 0}, {0xFFFFFFFF, 32, 0},
               {0x80000000, 1, 31}, {0x1, 1, 0}, {0xF0F0, 4, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(CountMaskBits(c.mask), c.bits) << std::hex << c.mask;
    EXPECT_EQ(MaskShift(c.mask), c.shift) << std::hex << c.mask;
  }
  EXPECT_EQ(ShiftSigned(0xF0, 4), 0xFu);
  EXPECT_EQ(ShiftSigned(0xF0, -4), 0xF00u);
  EXPECT_EQ(ShiftSigned(0xF0, 0), 0xF0u);
  EXPECT_EQ(ShiftSigned(0xFFFFFFFF, 32), 0u);
  EXPECT_EQ(ShiftSigned(0xFFFFFFFF, -32), 0u);
}

TEST(PixelFormat, ColourWordToPixelByFamily) {
  struct Case {
    const char* format;
    uint32_t colour, pixel;
  } cases[] = {
      {"r5g6b5", 0xFF00FF00, 0x7E0},
      {"r5g6b5", 0xFFFF0000, 0xF800},
      {"r5g6b5", 0x00FFFFFF, 0xFFFF},
      {"x1r5g5b5", 0xFF808080, 0x4210},
      {"b5g6r5", 0xFFFF0000, 0x1F},
      {"x8r8g8b8", 0x12345678, 0x345678},
      {"r8g8b8", 0xFFABCDEF, 0xABCDEF},
      {"x8b8g8r8", 0xFF123456, 0x563412},
      {"r3g3b2", 0xFFFFFFFF, 0xFF},
      // Alpha bits are never written, even where the format has them.
      {"a8r8g8b8", 0xFF00FF00, 0xFF00},
      {"a4r4g4b4", 0xFFFFFFFF, 0x0FFF},
      {"a1r5g5b5", 0x80FFFFFF, 0x7FFF},
      {"r8g8b8a8", 0xFF112233, 0x11223300},
      // Palette formats take the word as the index.
      {"p8", 0x12345678, 0x12345678},
      {"p16", 0x00000102, 0x102},
      // Luminance from red, green and blue weighted 3, 6, 1.
      {"l8", 0xFFFFFFFF, 0xFF},
      {"l8", 0xFF0A0000, 3},
      {"l8", 0xFF000A00, 6},
      {"l8", 0xFF00000A, 1},
      {"a4l4", 0xFFFFFFFF, 0xF},
      // Everything else has no colour.
      {"d16", 0xFFFFFFFF, 0},
      {"v8u8", 0xFFFFFFFF, 0},
      {"dxt1", 0xFFFFFFFF, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorToPixel(CPixelFormat(c.format), c.colour), c.pixel) << c.format << " " << std::hex << c.colour;
  }
}

TEST(PixelFormat, PixelValueConversionAlignsTopBits) {
  struct Case {
    const char* to;
    const char* from;
    uint32_t value, expected;
  } cases[] = {
      // Widening fills low bits with zeros, without replication.
      {"a8r8g8b8", "x1r5g5b5", 0x7FFF, 0xF8F8F8},
      {"x8r8g8b8", "r5g6b5", 0xFFFF, 0xF8FCF8},
      {"a8r8g8b8", "a1r5g5b5", 0x8000, 0x80000000},
      {"a4r4g4b4", "a8r8g8b8", 0x80FF0000, 0x8F00},
      {"r5g6b5", "a8r8g8b8", 0x80FF0000, 0xF800},
      {"r5g6b5", "x8r8g8b8", 0x00123456, (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | (0x56 >> 3)},
      {"x8b8g8r8", "x8r8g8b8", 0x00112233, 0x00332211},
      {"r8g8b8a8", "a8r8g8b8", 0x44112233, 0x11223344},
      // A channel missing on either side gives 0.
      {"r8b8", "x8r8g8b8", 0x00112233, 0x1133},
      {"x8r8g8b8", "g8b8", 0xABCD, 0x00ABCD},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertPixelValue(CPixelFormat(c.to), CPixelFormat(c.from), c.value), c.expected)
        << c.from << " -> " << c.to;
  }
}
