// Layout of our sprite files (".spr") and sprite-world files (".spw"), shared
// by the library that draws them in place and by the tools that write them.
// FORMAT.md in this folder describes the layout in prose.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sprfmt {

constexpr uint32_t Tag(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kMagicSprite = Tag('O', 'S', 'P', 'R');
constexpr uint32_t kMagicWorld = Tag('O', 'S', 'P', 'W');
constexpr uint32_t kVersion = 1;

// Header: sixteen 32-bit words.
constexpr size_t kHeaderSize = 64;
enum HeaderField : uint32_t {
  kHdrMagic = 0,
  kHdrVersion = 4,
  kHdrFileSize = 8,
  kHdrFlags = 12,
  kHdrFrameCount = 16,
  kHdrFrameTable = 20,
  kHdrPartCount = 24,
  kHdrPartTable = 28,
  kHdrPalette = 32,
  kHdrTexturePalette = 36,
  kHdrTransparentIndex = 40,
  kHdrFaceSize = 44,
};

enum Flags : uint32_t {
  kFlagIndexed = 1,          // pixels are 8-bit indices into the palette
  kFlagTexturePrepared = 2,  // the texture palette has been filled in place
};

// Frame record: eight 32-bit words.
constexpr size_t kFrameSize = 32;
enum FrameField : uint32_t {
  kFrmWidth = 0,
  kFrmHeight = 4,
  kFrmExportX = 8,
  kFrmExportY = 12,
  kFrmDrawX = 16,
  kFrmDrawY = 20,
  kFrmFirstPart = 24,
  kFrmPartCount = 28,
};

// Part record: six 32-bit words.
constexpr size_t kPartSize = 24;
enum PartField : uint32_t {
  kPartFace = 0,
  kPartX = 4,
  kPartY = 8,
  kPartWidth = 12,
  kPartHeight = 16,
  kPartRows = 20,
};

constexpr size_t kPaletteBytes = 256 * 4;
constexpr int32_t kMaxSide = 32767;             // widths and heights of frames and parts
constexpr int32_t kMaxCoordinate = 1 << 20;     // part positions
constexpr int32_t kFaceCount = 6;

inline uint16_t LoadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void StoreLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void StoreLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline constexpr uint64_t Pad4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

}  // namespace sprfmt
