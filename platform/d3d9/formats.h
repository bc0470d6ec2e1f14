// Platform-internal: the surface formats, their sizes and their conversion
// to and from 0xAARRGGBB words, which is how every colour format reaches GL.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace d3d9 {

struct FormatInfo {
  D3DFORMAT format;
  uint8_t bytes;        // per pixel; 0 for block-compressed formats
  uint8_t block_bytes;  // per 4x4 block for DXT, else 0
  bool depth;
  bool stencil;
  bool alpha;       // samples an alpha channel of its own
  bool paletted;    // P8 and A8P8 go through the current palette
  bool renderable;  // may be a render target
};

// Null for a format we do not accept.
const FormatInfo* FindFormat(D3DFORMAT format);

// Bytes of one row of blocks or pixels, and the number of such rows.
size_t RowBytes(const FormatInfo& info, UINT width);
UINT RowCount(const FormatInfo& info, UINT height);

// Converts n pixels to 0xAARRGGBB. Paletted formats need 256 entries (alpha
// from peFlags); formats that only live on the CPU (bump, YUV) give zero.
void DecodeRow(const FormatInfo& info, const uint8_t* src, uint32_t* dst, size_t n,
               const PALETTEENTRY* palette);
// Converts n 0xAARRGGBB words into the format (colour formats only; others
// are left untouched).
void EncodeRow(const FormatInfo& info, const uint32_t* src, uint8_t* dst, size_t n);

}  // namespace d3d9
