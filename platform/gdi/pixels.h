// Platform-internal: addressing and converting the pixels of GDI bitmaps and
// DIBs, and the nearest-pixel stretched copy every blit goes through.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/gdi/gdi.h"

namespace gdi {

enum class Layout { k555, k565, k24, k32, kIndex8 };

inline int BytesPerPixel(Layout layout) {
  switch (layout) {
    case Layout::k555:
    case Layout::k565:
      return 2;
    case Layout::k24:
      return 3;
    case Layout::k32:
      return 4;
    case Layout::kIndex8:
      return 1;
  }
  return 4;
}

// A 5- or 6-bit channel widened to 8 bits by repeating its top bits.
inline uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

// Pixels as rows: picture row y (top first) starts at row0 + y * stride, so a
// negative stride describes rows stored bottom-up. Colours are 0x00RRGGBB.
struct Pixels {
  uint8_t* row0 = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  Layout layout = Layout::k32;
  const uint32_t* palette = nullptr;  // 256 entries for kIndex8

  uint8_t* At(int x, int y) const { return row0 + ptrdiff_t(y) * stride + ptrdiff_t(x) * BytesPerPixel(layout); }

  uint32_t Get(int x, int y) const {
    const uint8_t* p = At(x, y);
    switch (layout) {
      case Layout::k555: {
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
        return Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
      }
      case Layout::k565: {
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
        return Widen5((v >> 11) & 31) << 16 | Widen6((v >> 5) & 63) << 8 | Widen5(v & 31);
      }
      case Layout::k24:
      case Layout::k32:
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
      case Layout::kIndex8:
        return palette ? palette[p[0]] : 0;
    }
    return 0;
  }

  void Put(int x, int y, uint32_t rgb) const {
    uint8_t* p = At(x, y);
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (layout) {
      case Layout::k555: {
        uint32_t v = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        return;
      }
      case Layout::k565: {
        uint32_t v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        return;
      }
      case Layout::k24:
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        return;
      case Layout::k32:
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        p[3] = 0;  // GDI writes no alpha
        return;
      case Layout::kIndex8:
        return;  // a read-only source layout
    }
  }
};

// A rectangle given as origin and signed size, the way the stretching calls
// take it.
struct SignedRect {
  int64_t x, y, width, height;
};

// Copies src's rectangle into dst's rectangle, nearest source pixel, mirrored
// on an axis where the two sizes differ in sign. Pixels outside either
// picture are skipped.
void Stretch(const Pixels& dst, SignedRect d, const Pixels& src, SignedRect s);

// A DIB described by a BITMAPINFO: its layout, its rows and its palette.
struct DibFormat {
  int width = 0;
  int height = 0;  // rows, positive
  bool bottomUp = false;
  Layout layout = Layout::k32;
  size_t rowBytes = 0;  // padded to 4 bytes
  std::array<uint32_t, 256> palette{};
};

// False for what we do not draw: another header size, compression or depth,
// or a picture larger than 32767 pixels on a side. The header is read
// field by field, so the caller's info may be followed by masks or colours.
bool ParseDib(const BITMAPINFO* info, UINT usage, bool allowPalette, DibFormat* out);

// The pixels of a DIB at `bits` as rows top first.
Pixels DibPixels(const DibFormat& format, const void* bits);

}  // namespace gdi
