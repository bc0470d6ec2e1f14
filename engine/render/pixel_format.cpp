#include "engine/render/pixel_format.h"

#include <cstring>

namespace {

constexpr uint32_t FourCC(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
         uint32_t(uint8_t(code[3])) << 24;
}

// Masks are listed as red, green, blue, alpha for RGB rows; palette and
// stencil bits sit in the first slot, luminance in the third, depth in the
// fourth.
constexpr CPixelFormatRow kRows[kPixelFormatCount] = {
    {0, "unknown", 0, 0, 0xFFFFFFFF, {0, 0, 0, 0}},
    {1, "p1", 0x40, 1, 0, {0x1, 0, 0, 0}},
    {2, "p2", 0x40, 2, 0, {0x3, 0, 0, 0}},
    {3, "p4", 0x40, 4, 0, {0xF, 0, 0, 0}},
    {4, "p8", 0x40, 8, 0, {0xFF, 0, 0, 0}},
    {5, "p16", 0x40, 16, 0, {0xFFFF, 0, 0, 0}},
    {6, "a8p8", 0x44, 16, 0, {0xFF, 0, 0, 0xFF00}},
    {7, "r3g3b2", 0x1, 8, 0, {0xE0, 0x1C, 0x3, 0}},
    {8, "b3g3r2", 0x1, 8, 0, {0x3, 0x1C, 0xE0, 0}},
    {9, "x1r5g5b5", 0x1, 16, 0, {0x7C00, 0x3E0, 0x1F, 0}},
    {10, "x1b5g5r5", 0x1, 16, 0, {0x1F, 0x3E0, 0x7C00, 0}},
    {11, "r5g6b5", 0x1, 16, 0, {0xF800, 0x7E0, 0x1F, 0}},
    {12, "b5g6r5", 0x1, 16, 0, {0x1F, 0x7E0, 0xF800, 0}},
    {13, "r4g4b4", 0x1, 16, 0, {0xF00, 0xF0, 0xF, 0}},
    {14, "a4r4g4b4", 0x5, 16, 0, {0xF00, 0xF0, 0xF, 0xF000}},
    {15, "r4g4b4a4", 0x5, 16, 0, {0xF000, 0xF00, 0xF0, 0xF}},
    {16, "a1r5g5b5", 0x5, 16, 0, {0x7C00, 0x3E0, 0x1F, 0x8000}},
    {17, "a1b5g5r5", 0x5, 16, 0, {0x1F, 0x3E0, 0x7C00, 0x8000}},
    {18, "r5g5b5a1", 0x5, 16, 0, {0xF800, 0x7C0, 0x3E, 0x1}},
    {19, "r3g3b2a8", 0x5, 16, 0, {0xE000, 0x1C00, 0x300, 0xFF}},
    {20, "b3g3r2a8", 0x5, 16, 0, {0x300, 0x1C00, 0xE000, 0xFF}},
    {21, "a8r3g3b2", 0x5, 16, 0, {0xE0, 0x1C, 0x3, 0xFF00}},
    {22, "a8b3g3r2", 0x5, 16, 0, {0x3, 0x1C, 0xE0, 0xFF00}},
    {23, "r8b8", 0x1, 16, 0, {0xFF00, 0, 0xFF, 0}},
    {24, "g8b8", 0x1, 16, 0, {0, 0xFF00, 0xFF, 0}},
    {25, "r8g8b8", 0x1, 24, 0, {0xFF0000, 0xFF00, 0xFF, 0}},
    {26, "b8g8r8", 0x1, 24, 0, {0xFF, 0xFF00, 0xFF0000, 0}},
    {27, "x8r8g8b8", 0x1, 32, 0, {0xFF0000, 0xFF00, 0xFF, 0}},
    {28, "x8b8g8r8", 0x1, 32, 0, {0xFF, 0xFF00, 0xFF0000, 0}},
    {29, "r8g8b8x8", 0x1, 32, 0, {0xFF000000, 0xFF0000, 0xFF00, 0}},
    {30, "b8g8r8x8", 0x1, 32, 0, {0xFF00, 0xFF0000, 0xFF000000, 0}},
    {31, "a8r8g8b8", 0x5, 32, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {32, "a8b8g8r8", 0x5, 32, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {33, "r8g8b8a8", 0x5, 32, 0, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}},
    {34, "b8g8r8a8", 0x5, 32, 0, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}},
    {35, "a8", 0x4, 8, 0, {0, 0, 0, 0xFF}},
    {36, "l8", 0x100, 8, 0, {0, 0, 0xFF, 0}},
    {37, "l16", 0x100, 16, 0, {0, 0, 0xFFFF, 0}},
    {38, "a4l4", 0x104, 8, 0, {0, 0, 0xF, 0xF0}},
    {39, "a8l8", 0x104, 16, 0, {0, 0, 0xFF, 0xFF00}},
    {40, "l8a8", 0x104, 16, 0, {0, 0, 0xFF00, 0xFF}},
    {41, "v8u8", 0x400, 16, 0, {0xFF, 0xFF00, 0, 0}},
    {42, "v16u16", 0x400, 32, 0, {0xFFFF, 0xFFFF0000, 0, 0}},
    {43, "q8w8v8u8", 0x400, 32, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {44, "l6v5u5", 0x500, 16, 0, {0x1F, 0x3E0, 0xFC00, 0}},
    {45, "l8v8u8", 0x500, 24, 0, {0xFF0000, 0xFF00, 0xFF, 0}},
    {46, "x8l8v8u8", 0x500, 32, 0, {0xFF0000, 0xFF00, 0xFF, 0}},
    {47, "d16", 0x8, 16, 0, {0, 0, 0, 0xFFFF}},
    {48, "d24", 0x8, 24, 0, {0, 0, 0, 0xFFFFFF}},
    {49, "d24x8", 0x8, 32, 0, {0, 0, 0, 0xFFFFFF00}},
    {50, "x8d24", 0x8, 32, 0, {0, 0, 0, 0xFFFFFF}},
    {51, "d32", 0x8, 32, 0, {0, 0, 0, 0xFFFFFFFF}},
    {52, "z16", 0x808, 16, 0, {0, 0, 0, 0xFFFF}},
    {53, "z24", 0x808, 24, 0, {0, 0, 0, 0xFFFFFF}},
    {54, "z24x8", 0x808, 32, 0, {0, 0, 0, 0xFFFFFF00}},
    {55, "x8z24", 0x808, 32, 0, {0, 0, 0, 0xFFFFFF}},
    {56, "z32", 0x808, 32, 0, {0, 0, 0, 0xFFFFFFFF}},
    {57, "s8", 0x200, 8, 0, {0xFF, 0, 0, 0}},
    {58, "s16", 0x200, 16, 0, {0xFFFF, 0, 0, 0}},
    {59, "s24", 0x200, 24, 0, {0xFFFFFF, 0, 0, 0}},
    {60, "s32", 0x200, 32, 0, {0xFFFFFFFF, 0, 0, 0}},
    {61, "d15s1", 0x208, 16, 0, {0x1, 0, 0, 0xFFFE}},
    {62, "s1d15", 0x208, 16, 0, {0x8000, 0, 0, 0x7FFF}},
    {63, "d24s8", 0x208, 32, 0, {0xFF, 0, 0, 0xFFFFFF00}},
    {64, "z24s8", 0xA08, 32, 0, {0xFF, 0, 0, 0xFFFFFF00}},
    {65, "s8d24", 0x208, 32, 0, {0xFF000000, 0, 0, 0xFFFFFF}},
    {66, "dxt1", 0x30, 0, FourCC("DXT1"), {0, 0, 0, 0}},
    {67, "dxt2", 0x30, 0, FourCC("DXT2"), {0, 0, 0, 0}},
    {68, "dxt3", 0x30, 0, FourCC("DXT3"), {0, 0, 0, 0}},
    {69, "dxt4", 0x30, 0, FourCC("DXT4"), {0, 0, 0, 0}},
    {70, "dxt5", 0x30, 0, FourCC("DXT5"), {0, 0, 0, 0}},
    {71, "jpeg8", 0x10, 8, 0, {0, 0, 0, 0}},
    {72, "jpeg24", 0x10, 24, 0, {0, 0, 0, 0}},
    {73, "uyvy", 0x2, 16, 0, {0, 0, 0, 0xFFFF}},
    {74, "yuy2", 0x2, 16, 0, {0, 0, 0, 0xFFFF}},
    {75, "lina8r8g8b8", 0x1005, 32, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {76, "linx8r8g8b8", 0x1001, 32, 0, {0xFF0000, 0xFF00, 0xFF, 0}},
    {77, "linr5g6b5", 0x1001, 16, 0, {0xF800, 0x7E0, 0x1F, 0}},
    {78, "linx1r5g5b5", 0x1001, 16, 0, {0x7C00, 0x3E0, 0x1F, 0}},
    {79, "lina1r5g5b5", 0x1005, 16, 0, {0x7C00, 0x3E0, 0x1F, 0x8000}},
    {80, "lina1b5g5r5", 0x1005, 16, 0, {0x1F, 0x3E0, 0x7C00, 0x8000}},
    {81, "lina4r4g4b4", 0x1005, 16, 0, {0xF00, 0xF0, 0xF, 0xF000}},
    {82, "lina8", 0x1004, 8, 0, {0, 0, 0, 0xFF}},
    {83, "linp8", 0x1040, 8, 0, {0xFF, 0, 0, 0}},
    {84, "linl8", 0x1100, 8, 0, {0, 0, 0xFF, 0}},
    {85, "lina8l8", 0x1104, 16, 0, {0, 0, 0xFF, 0xFF00}},
    {86, "linv8u8", 0x1400, 16, 0, {0xFF, 0xFF00, 0, 0}},
    {87, "linl6v5u5", 0x1500, 16, 0, {0x1F, 0x3E0, 0xFC00, 0}},
    {88, "linx8l8v8u8", 0x1500, 32, 0, {0xFF0000, 0xFF00, 0xFF, 0}},
    {89, "linq8w8v8u8", 0x1400, 32, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {90, "linv16u16", 0x400, 32, 0, {0xFFFF, 0xFFFF0000, 0, 0}},
    {91, "linz16", 0x808, 16, 0, {0, 0, 0, 0xFFFF}},
    {92, "linz24x8", 0x1808, 32, 0, {0, 0, 0, 0xFFFFFF00}},
    {93, "linz24s8", 0x1A08, 32, 0, {0xFF, 0, 0, 0xFFFFFF00}},
    {94, "lina8b8g8r8", 0x1005, 32, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {95, "linb8g8r8a8", 0x1005, 32, 0, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}},
    {96, "linr4g4b4a4", 0x1005, 16, 0, {0xF000, 0xF00, 0xF0, 0xF}},
    {97, "linr5g5b5a1", 0x1005, 16, 0, {0xF800, 0x7C0, 0x3E, 0x1}},
    {98, "linr8g8b8a8", 0x1005, 32, 0, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}},
    {99, "linl16", 0x1100, 16, 0, {0, 0, 0xFFFF, 0}},
    {100, "linr8b8", 0x1001, 16, 0, {0xFF00, 0, 0xFF, 0}},
    {101, "ling8b8", 0x1001, 16, 0, {0, 0xFF00, 0xFF, 0}},
    {102, "lind16", 0x1008, 16, 0, {0, 0, 0, 0xFFFF}},
    {103, "lind24x8", 0x1008, 32, 0, {0, 0, 0, 0xFFFFFF00}},
    {104, "lind24s8", 0x1208, 32, 0, {0xFF, 0, 0, 0xFFFFFF00}},
};

static_assert(kRows[kPixelFormatCount - 1].id == kPixelFormatCount - 1);

}  // namespace

const CPixelFormatRow& GetPixelFormatRow(int32_t id) {
  if (id < 0 || id >= kPixelFormatCount) return kRows[0];
  return kRows[id];
}

const CPixelFormatRow& CPixelFormat::Row() const { return GetPixelFormatRow(m_id); }

CPixelFormat::CPixelFormat(uint32_t bits, uint32_t flags, uint32_t fourCC, uint32_t mask1, uint32_t mask2,
                           uint32_t mask3, uint32_t mask4) {
  for (const CPixelFormatRow& row : kRows) {
    if (row.bits == bits && row.flags == flags && row.fourCC == fourCC && row.masks[0] == mask1 &&
        row.masks[1] == mask2 && row.masks[2] == mask3 && row.masks[3] == mask4) {
      m_id = row.id;
      return;
    }
  }
}

CPixelFormat::CPixelFormat(const char* name) {
  if (name == nullptr) return;
  for (const CPixelFormatRow& row : kRows) {
    if (std::strcmp(row.name, name) == 0) {
      m_id = row.id;
      return;
    }
  }
}

uint32_t CountMaskBits(uint32_t mask) {
  if (mask == 0) return 0;
  mask >>= MaskShift(mask);
  uint32_t count = 0;
  while (mask & 1) {
    ++count;
    mask >>= 1;
  }
  return count;
}

uint32_t MaskShift(uint32_t mask) {
  if (mask == 0) return 0;
  uint32_t shift = 0;
  while ((mask & 1) == 0) {
    ++shift;
    mask >>= 1;
  }
  return shift;
}

uint32_t ShiftSigned(uint32_t value, int32_t count) {
  if (count >= 32 || count <= -32) return 0;
  if (count > 0) return value >> count;
  if (count < 0) return value << -count;
  return value;
}

namespace {

// The top bits of an 8-bit channel value, placed where the mask says.
uint32_t PlaceByte(uint32_t byte, uint32_t mask) {
  const uint32_t bits = CountMaskBits(mask);
  if (bits == 0) return 0;
  const uint32_t value = bits <= 8 ? byte >> (8 - bits) : byte << (bits - 8);
  return ShiftSigned(value, -int32_t(MaskShift(mask))) & mask;
}

}  // namespace

uint32_t ColorToPixel(CPixelFormat format, const uint32_t& colour) {
  const CPixelFormatRow& row = format.Row();
  if (row.flags & PF_PALETTE) return colour;
  const uint32_t red = (colour >> 16) & 0xFF;
  const uint32_t green = (colour >> 8) & 0xFF;
  const uint32_t blue = colour & 0xFF;
  if (row.flags & PF_RGB) {
    return PlaceByte(blue, row.masks[2]) | PlaceByte(green, row.masks[1]) | PlaceByte(red, row.masks[0]);
  }
  if (row.flags & PF_LUMINANCE) {
    // Weights 3, 6 and 1 for red, green and blue: close to the eye's
    // sensitivity, and the largest sum (2550) divides back to 255.
    const uint32_t luminance = (red * 3 + green * 6 + blue * 1) / 10;
    return PlaceByte(luminance, row.masks[2]);
  }
  return 0;
}

CChannelRule::CChannelRule(uint32_t source, uint32_t destination) : sourceMask(source), destinationMask(destination) {
  const int32_t sourceTop = int32_t(MaskShift(source) + CountMaskBits(source));
  const int32_t destinationTop = int32_t(MaskShift(destination) + CountMaskBits(destination));
  shift = sourceTop - destinationTop;
}

uint32_t ConvertPixelValue(CPixelFormat destination, CPixelFormat source, uint32_t value) {
  const CPixelFormatRow& d = destination.Row();
  const CPixelFormatRow& s = source.Row();
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) result |= CChannelRule(s.masks[i], d.masks[i]).Apply(value);
  return result;
}
