// The fixed table of named pixel formats and the per-pixel colour rules.
#pragma once

#include <cstdint>

// Kind bits of a pixel-format row.
enum : uint32_t {
  PF_RGB = 0x1,
  PF_YUV = 0x2,
  PF_ALPHA = 0x4,
  PF_DEPTH = 0x8,
  PF_COMPRESSED = 0x10,
  PF_DXT = 0x20,
  PF_PALETTE = 0x40,
  PF_LUMINANCE = 0x100,
  PF_STENCIL = 0x200,
  PF_BUMP = 0x400,
  PF_ENGINE_DEPTH = 0x800,
  PF_LINEAR = 0x1000,
};

struct CPixelFormatRow {
  int32_t id;
  const char* name;
  uint32_t flags;
  uint32_t bits;
  uint32_t fourCC;
  uint32_t masks[4];
};

constexpr int32_t kPixelFormatCount = 105;

// A pixel layout, named by the index of its row in the table.
class CPixelFormat {
 public:
  // Ids of the rows the engine names most often.
  enum Id : int32_t {
    Unknown = 0,
    P8 = 4,
    P16 = 5,
    R3G3B2 = 7,
    X1R5G5B5 = 9,
    R5G6B5 = 11,
    A4R4G4B4 = 14,
    A1R5G5B5 = 16,
    R8G8B8 = 25,
    X8R8G8B8 = 27,
    A8R8G8B8 = 31,
    A8 = 35,
    L8 = 36,
    D16 = 47,
    D32 = 51,
    Z16 = 52,
    Z32 = 56,
  };

  constexpr CPixelFormat() = default;
  constexpr CPixelFormat(int32_t id) : m_id(id) {}
  // The first row whose seven fields all match; "unknown" when none does.
  CPixelFormat(uint32_t bits, uint32_t flags, uint32_t fourCC, uint32_t mask1, uint32_t mask2, uint32_t mask3,
               uint32_t mask4);
  // Exact, case-sensitive name lookup; "unknown" when none matches.
  explicit CPixelFormat(const char* name);

  constexpr int32_t GetId() const { return m_id; }
  constexpr bool operator==(const CPixelFormat&) const = default;

  // An id outside the table reads as the "unknown" row.
  const CPixelFormatRow& Row() const;
  const char* GetName() const { return Row().name; }
  uint32_t GetFlags() const { return Row().flags; }
  uint32_t GetBitsPerPixel() const { return Row().bits; }
  uint32_t GetBytesPerPixel() const { return Row().bits / 8; }
  uint32_t GetFourCC() const { return Row().fourCC; }
  uint32_t GetMask(int index) const { return Row().masks[index & 3]; }
  bool Has(uint32_t flag) const { return (Row().flags & flag) != 0; }

 private:
  int32_t m_id = 0;
};

const CPixelFormatRow& GetPixelFormatRow(int32_t id);

// Number of contiguous set bits from the lowest set bit; 0 for 0.
uint32_t CountMaskBits(uint32_t mask);
// Index of the lowest set bit; 0 for 0.
uint32_t MaskShift(uint32_t mask);
// Right shift for a positive count, left for a negative one. Shifts of 32 or
// more give 0 instead of being undefined.
uint32_t ShiftSigned(uint32_t value, int32_t count);

// The pixel value of a colour word (alpha, red, green, blue from the top
// byte down). Alpha bits are never written.
uint32_t ColorToPixel(CPixelFormat format, const uint32_t& colour);

// One channel of the conversion rule, with its shift precomputed: the most
// significant bits of the two masks are aligned.
struct CChannelRule {
  uint32_t sourceMask = 0;
  uint32_t destinationMask = 0;
  int32_t shift = 0;

  CChannelRule() = default;
  CChannelRule(uint32_t source, uint32_t destination);
  uint32_t Apply(uint32_t pixel) const {
    if (sourceMask == 0) return 0;
    return ShiftSigned(pixel & sourceMask, shift) & destinationMask;
  }
};

// One pixel value converted between formats, channel by channel over all
// four masks; no alpha filling, no key.
uint32_t ConvertPixelValue(CPixelFormat destination, CPixelFormat source, uint32_t value);
