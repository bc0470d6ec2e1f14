#include "platform/d3d9/formats.h"

#include <cstring>

namespace d3d9 {
namespace {

constexpr FormatInfo kFormats[] = {
    // format, bytes, block, depth, stencil, alpha, paletted, renderable
    {D3DFMT_R8G8B8, 3, 0, false, false, false, false, false},
    {D3DFMT_A8R8G8B8, 4, 0, false, false, true, false, true},
    {D3DFMT_X8R8G8B8, 4, 0, false, false, false, false, true},
    {D3DFMT_R5G6B5, 2, 0, false, false, false, false, true},
    {D3DFMT_X1R5G5B5, 2, 0, false, false, false, false, true},
    {D3DFMT_A1R5G5B5, 2, 0, false, false, true, false, true},
    {D3DFMT_A4R4G4B4, 2, 0, false, false, true, false, true},
    {D3DFMT_R3G3B2, 1, 0, false, false, false, false, false},
    {D3DFMT_A8, 1, 0, false, false, true, false, false},
    {D3DFMT_A8R3G3B2, 2, 0, false, false, true, false, false},
    {D3DFMT_X4R4G4B4, 2, 0, false, false, false, false, true},
    {D3DFMT_A8P8, 2, 0, false, false, true, true, false},
    {D3DFMT_P8, 1, 0, false, false, true, true, false},
    {D3DFMT_L8, 1, 0, false, false, false, false, false},
    {D3DFMT_A8L8, 2, 0, false, false, true, false, false},
    {D3DFMT_A4L4, 1, 0, false, false, true, false, false},
    {D3DFMT_V8U8, 2, 0, false, false, false, false, false},
    {D3DFMT_L6V5U5, 2, 0, false, false, false, false, false},
    {D3DFMT_X8L8V8U8, 4, 0, false, false, false, false, false},
    {D3DFMT_UYVY, 2, 0, false, false, false, false, false},
    {D3DFMT_YUY2, 2, 0, false, false, false, false, false},
    {D3DFMT_DXT1, 0, 8, false, false, true, false, false},
    {D3DFMT_DXT2, 0, 16, false, false, true, false, false},
    {D3DFMT_DXT3, 0, 16, false, false, true, false, false},
    {D3DFMT_DXT4, 0, 16, false, false, true, false, false},
    {D3DFMT_DXT5, 0, 16, false, false, true, false, false},
    {D3DFMT_D16_LOCKABLE, 2, 0, true, false, false, false, false},
    {D3DFMT_D16, 2, 0, true, false, false, false, false},
    {D3DFMT_D32, 4, 0, true, false, false, false, false},
    {D3DFMT_D32F_LOCKABLE, 4, 0, true, false, false, false, false},
    {D3DFMT_D15S1, 2, 0, true, true, false, false, false},
    {D3DFMT_D24S8, 4, 0, true, true, false, false, false},
    {D3DFMT_D24X8, 4, 0, true, false, false, false, false},
    {D3DFMT_D24X4S4, 4, 0, true, true, false, false, false},
    {D3DFMT_D24FS8, 4, 0, true, true, false, false, false},
};

inline uint32_t Expand(uint32_t value, int bits) {
  // Replicates the high bits into the low ones, so full scale stays 255.
  if (bits == 0) return 0;
  uint32_t v = value << (8 - bits);
  for (int filled = bits; filled < 8; filled += bits) v |= v >> bits;
  return v & 0xFF;
}
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}
inline uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline uint32_t Pack(uint32_t c, int shift_r, int bits_r, int shift_g, int bits_g, int shift_b,
                     int bits_b) {
  uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return (r >> (8 - bits_r)) << shift_r | (g >> (8 - bits_g)) << shift_g |
         (b >> (8 - bits_b)) << shift_b;
}

}  // namespace

const FormatInfo* FindFormat(D3DFORMAT format) {
  for (const FormatInfo& info : kFormats)
    if (info.format == format) return &info;
  return nullptr;
}

size_t RowBytes(const FormatInfo& info, UINT width) {
  if (info.block_bytes) return size_t((width + 3) / 4) * info.block_bytes;
  return size_t(width) * info.bytes;
}

UINT RowCount(const FormatInfo& info, UINT height) {
  return info.block_bytes ? (height + 3) / 4 : height;
}

void DecodeRow(const FormatInfo& info, const uint8_t* s, uint32_t* d, size_t n,
               const PALETTEENTRY* pal) {
  // The formats of pictures and screens in tight loops of their own.
  if (info.format == D3DFMT_X8R8G8B8) {
    for (size_t i = 0; i < n; ++i) d[i] = Load32(s + 4 * i) | 0xFF000000u;
    return;
  }
  if (info.format == D3DFMT_A8R8G8B8) {  // the text tiles and work textures
    for (size_t i = 0; i < n; ++i) d[i] = Load32(s + 4 * i);
    return;
  }
  if (info.format == D3DFMT_R8G8B8) {
    for (size_t i = 0; i < n; ++i) d[i] = Argb(255, s[3 * i + 2], s[3 * i + 1], s[3 * i]);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    uint32_t out = 0;
    switch (info.format) {
      case D3DFMT_R8G8B8: {
        const uint8_t* p = s + 3 * i;
        out = Argb(255, p[2], p[1], p[0]);
        break;
      }
      case D3DFMT_A8R8G8B8: out = Load32(s + 4 * i); break;
      case D3DFMT_X8R8G8B8: out = Load32(s + 4 * i) | 0xFF000000u; break;
      case D3DFMT_R5G6B5: {
        uint32_t v = Load16(s + 2 * i);
        out = Argb(255, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
        break;
      }
      case D3DFMT_X1R5G5B5:
      case D3DFMT_A1R5G5B5: {
        uint32_t v = Load16(s + 2 * i);
        uint32_t a = info.format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0;
        out = Argb(a, Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
        break;
      }
      case D3DFMT_A4R4G4B4:
      case D3DFMT_X4R4G4B4: {
        uint32_t v = Load16(s + 2 * i);
        uint32_t a = info.format == D3DFMT_X4R4G4B4 ? 255 : Expand(v >> 12, 4);
        out = Argb(a, Expand((v >> 8) & 15, 4), Expand((v >> 4) & 15, 4), Expand(v & 15, 4));
        break;
      }
      case D3DFMT_R3G3B2: {
        uint32_t v = s[i];
        out = Argb(255, Expand(v >> 5, 3), Expand((v >> 2) & 7, 3), Expand(v & 3, 2));
        break;
      }
      case D3DFMT_A8R3G3B2: {
        uint32_t v = Load16(s + 2 * i);
        out = Argb(v >> 8, Expand((v >> 5) & 7, 3), Expand((v >> 2) & 7, 3), Expand(v & 3, 2));
        break;
      }
      case D3DFMT_A8: out = uint32_t(s[i]) << 24; break;
      case D3DFMT_L8: out = Argb(255, s[i], s[i], s[i]); break;
      case D3DFMT_A8L8: {
        uint32_t l = s[2 * i], a = s[2 * i + 1];
        out = Argb(a, l, l, l);
        break;
      }
      case D3DFMT_A4L4: {
        uint32_t l = Expand(s[i] & 15, 4), a = Expand(s[i] >> 4, 4);
        out = Argb(a, l, l, l);
        break;
      }
      case D3DFMT_P8:
      case D3DFMT_A8P8: {
        uint32_t index = s[i * info.bytes];
        const PALETTEENTRY& e = pal[index];
        uint32_t a = info.format == D3DFMT_A8P8 ? s[2 * i + 1] : e.peFlags;
        out = Argb(a, e.peRed, e.peGreen, e.peBlue);
        break;
      }
      default: out = 0; break;  // bump and YUV formats sample as zero
    }
    d[i] = out;
  }
}

void EncodeRow(const FormatInfo& info, const uint32_t* s, uint8_t* d, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    uint32_t a = c >> 24;
    switch (info.format) {
      case D3DFMT_R8G8B8:
        d[3 * i] = uint8_t(c);
        d[3 * i + 1] = uint8_t(c >> 8);
        d[3 * i + 2] = uint8_t(c >> 16);
        break;
      case D3DFMT_A8R8G8B8: Store32(d + 4 * i, c); break;
      case D3DFMT_X8R8G8B8: Store32(d + 4 * i, c | 0xFF000000u); break;
      case D3DFMT_R5G6B5: Store16(d + 2 * i, Pack(c, 11, 5, 5, 6, 0, 5)); break;
      case D3DFMT_X1R5G5B5: Store16(d + 2 * i, Pack(c, 10, 5, 5, 5, 0, 5) | 0x8000); break;
      case D3DFMT_A1R5G5B5:
        Store16(d + 2 * i, Pack(c, 10, 5, 5, 5, 0, 5) | (a >= 128 ? 0x8000 : 0));
        break;
      case D3DFMT_A4R4G4B4:
        Store16(d + 2 * i, Pack(c, 8, 4, 4, 4, 0, 4) | (a >> 4) << 12);
        break;
      case D3DFMT_X4R4G4B4: Store16(d + 2 * i, Pack(c, 8, 4, 4, 4, 0, 4) | 0xF000); break;
      case D3DFMT_R3G3B2: d[i] = uint8_t(Pack(c, 5, 3, 2, 3, 0, 2)); break;
      case D3DFMT_A8R3G3B2: Store16(d + 2 * i, Pack(c, 5, 3, 2, 3, 0, 2) | a << 8); break;
      case D3DFMT_A8: d[i] = uint8_t(a); break;
      case D3DFMT_L8: d[i] = uint8_t((c >> 8) & 0xFF); break;
      case D3DFMT_A8L8:
        d[2 * i] = uint8_t((c >> 8) & 0xFF);
        d[2 * i + 1] = uint8_t(a);
        break;
      default: return;
    }
  }
}

}  // namespace d3d9
