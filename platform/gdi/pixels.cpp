#include "platform/gdi/pixels.h"

#include <algorithm>

namespace gdi {

namespace {

// One axis of a stretched copy: the destination span [d0, d0 + dn) and the
// source span [s0, s0 + sn), both normalised to positive sizes.
struct Axis {
  int64_t d0, dn, s0, sn;
  bool mirror;
};

Axis MakeAxis(int64_t d, int64_t dn, int64_t s, int64_t sn) {
  Axis a;
  a.mirror = (dn < 0) != (sn < 0);
  a.d0 = dn < 0 ? d + dn : d;
  a.dn = dn < 0 ? -dn : dn;
  a.s0 = sn < 0 ? s + sn : s;
  a.sn = sn < 0 ? -sn : sn;
  return a;
}

// The source coordinate of destination step i (0 <= i < dn).
int64_t SourceOf(const Axis& a, int64_t i) {
  int64_t u = a.mirror ? a.dn - 1 - i : i;
  return a.s0 + u * a.sn / a.dn;
}

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void Stretch(const Pixels& dst, SignedRect d, const Pixels& src, SignedRect s) {
  Axis ax = MakeAxis(d.x, d.width, s.x, s.width);
  Axis ay = MakeAxis(d.y, d.height, s.y, s.height);
  if (ax.dn == 0 || ay.dn == 0 || ax.sn == 0 || ay.sn == 0) return;
  // Only the destination steps that land inside the destination picture.
  int64_t i0 = std::max<int64_t>(0, -ax.d0), i1 = std::min<int64_t>(ax.dn, dst.width - ax.d0);
  int64_t j0 = std::max<int64_t>(0, -ay.d0), j1 = std::min<int64_t>(ay.dn, dst.height - ay.d0);
  for (int64_t j = j0; j < j1; ++j) {
    int64_t sy = SourceOf(ay, j);
    if (sy < 0 || sy >= src.height) continue;
    int dy = int(ay.d0 + j);
    for (int64_t i = i0; i < i1; ++i) {
      int64_t sx = SourceOf(ax, i);
      if (sx < 0 || sx >= src.width) continue;
      dst.Put(int(ax.d0 + i), dy, src.Get(int(sx), int(sy)));
    }
  }
}

bool ParseDib(const BITMAPINFO* info, UINT usage, bool allowPalette, DibFormat* out) {
  if (!info || !out || usage != DIB_RGB_COLORS) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(info);
  BITMAPINFOHEADER h;
  std::memcpy(&h, bytes, sizeof h);
  if (h.biSize != 40 || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0) return false;
  constexpr LONG kMaxSide = 32767;
  if (h.biWidth > kMaxSide || h.biHeight > kMaxSide || h.biHeight < -kMaxSide) return false;
  DibFormat f;
  f.width = h.biWidth;
  f.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  f.bottomUp = h.biHeight > 0;
  const uint8_t* after = bytes + h.biSize;
  switch (h.biBitCount) {
    case 8: {
      if (!allowPalette || h.biCompression != BI_RGB || h.biClrUsed > 256) return false;
      f.layout = Layout::kIndex8;
      uint32_t entries = h.biClrUsed ? h.biClrUsed : 256;
      for (uint32_t i = 0; i < entries; ++i) f.palette[i] = ReadLe32(after + 4 * i) & 0xFFFFFF;
      break;
    }
    case 16:
      if (h.biCompression == BI_RGB) {
        f.layout = Layout::k555;
      } else if (h.biCompression == BI_BITFIELDS) {
        uint32_t r = ReadLe32(after), g = ReadLe32(after + 4), b = ReadLe32(after + 8);
        if (r == 0xF800 && g == 0x07E0 && b == 0x001F) {
          f.layout = Layout::k565;
        } else if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) {
          f.layout = Layout::k555;
        } else {
          return false;
        }
      } else {
        return false;
      }
      break;
    case 24:
      if (h.biCompression != BI_RGB) return false;
      f.layout = Layout::k24;
      break;
    case 32:
      if (h.biCompression == BI_BITFIELDS) {
        if (ReadLe32(after) != 0xFF0000 || ReadLe32(after + 4) != 0xFF00 || ReadLe32(after + 8) != 0xFF)
          return false;
      } else if (h.biCompression != BI_RGB) {
        return false;
      }
      f.layout = Layout::k32;
      break;
    default:
      return false;
  }
  f.rowBytes = (size_t(f.width) * h.biBitCount + 31) / 32 * 4;
  *out = f;
  return true;
}

Pixels DibPixels(const DibFormat& format, const void* bits) {
  Pixels p;
  auto* base = static_cast<uint8_t*>(const_cast<void*>(bits));
  p.width = format.width;
  p.height = format.height;
  p.layout = format.layout;
  p.palette = format.palette.data();
  if (format.bottomUp) {
    p.row0 = base + (format.height - 1) * ptrdiff_t(format.rowBytes);
    p.stride = -ptrdiff_t(format.rowBytes);
  } else {
    p.row0 = base;
    p.stride = ptrdiff_t(format.rowBytes);
  }
  return p;
}

}  // namespace gdi
