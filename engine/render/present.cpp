#include "engine/render/present.h"

#include <cstring>

namespace {

// The header followed by what a DIB of its depth needs after it: the three
// channel masks of a BI_BITFIELDS picture or the 256 entries of a colour
// table (a grey ramp, since a surface carries no palette here).
struct DibInfo {
  alignas(4) uint8_t bytes[sizeof(BITMAPINFOHEADER) + 256 * 4] = {};

  explicit DibInfo(const BITMAPINFOHEADER& header, const Halvane::CSurface& surface) {
    std::memcpy(bytes, &header, sizeof header);
    uint8_t* after = bytes + sizeof header;
    if (header.biBitCount == 8) {
      for (int i = 0; i < 256; ++i) {
        after[4 * i] = after[4 * i + 1] = after[4 * i + 2] = uint8_t(i);
        after[4 * i + 3] = 0;
      }
    } else if (header.biCompression == BI_BITFIELDS) {
      for (int c = 0; c < 3; ++c) {
        uint32_t mask = surface.format.GetMask(c);
        for (int b = 0; b < 4; ++b) after[4 * c + b] = uint8_t(mask >> (8 * b));
      }
    }
  }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(bytes); }
};

bool Present(HWND window, Halvane::CSurface& surface, const BITMAPINFOHEADER& header) {
  uint32_t bytesPerPixel = header.biBitCount / 8u;
  if (surface.width <= 0 || surface.height <= 0 || bytesPerPixel == 0) return false;
  // The header must describe exactly the surface's pixels, or the copy
  // would read past them.
  LONG rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  if (header.biWidth != surface.width || rows != surface.height || bytesPerPixel != surface.BytesPerPixel())
    return false;
  // StretchDIBits reads the rows as one block padded to 4 bytes.
  if (surface.pitch != surface.width || (uint64_t(surface.width) * bytesPerPixel) % 4 != 0) return false;
  DibInfo info(header, surface);
  Halvane::CSurfaceLock lock(surface, Halvane::CSurface::kLockRead);
  if (!surface.data) return false;
  HDC dc = GetDC(window);
  if (!dc) return false;
  int copied = StretchDIBits(dc, 0, 0, surface.width, surface.height, 0, 0, surface.width, surface.height,
                           surface.data, info.Info(), DIB_RGB_COLORS, SRCCOPY);
  ReleaseDC(window, dc);
  return copied != 0;
}

}  // namespace

bool PresentSurface(HWND window, Halvane::CSurface& surface) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = surface.width;
  header.biHeight = -surface.height;  // rows run top-down
  header.biPlanes = 1;
  header.biBitCount = WORD(surface.format.GetBitsPerPixel() & ~7u);
  header.biCompression = BI_RGB;
  // Uncompressed 16-bit DIBs are x1r5g5b5; an r5g6b5 surface names its masks.
  if (header.biBitCount == 16 && surface.format.GetMask(0) == 0xF800 && surface.format.GetMask(1) == 0x07E0 &&
      surface.format.GetMask(2) == 0x001F)
    header.biCompression = BI_BITFIELDS;
  header.biSizeImage = 0;
  header.biXPelsPerMeter = 1;
  header.biYPelsPerMeter = 1;
  header.biClrUsed = 0;
  header.biClrImportant = 0;
  return Present(window, surface, header);
}

bool PresentSurface(HWND window, CSurfaceDib& record) {
  if (!record.surface) return false;
  return Present(window, *record.surface, record.header);
}
