#include "engine/render/draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/render/blit.h"
#include "engine/render/span_region.h"

using Halvane::CSurface;
using Halvane::CSurfaceLock;

namespace {

struct BitmapFont {
  int32_t width = 10;
  int32_t height = 16;
  uint8_t rows[kBitmapFontBytes];

  BitmapFont() { std::memcpy(rows, GetBuiltinFontGlyphs(), sizeof rows); }
};

BitmapFont& CurrentFont() {
  static BitmapFont font;
  return font;
}

bool Drawable(const CSurface& surface) {
  if (surface.data == nullptr) return false;
  const uint32_t bits = surface.format.GetBitsPerPixel();
  if (surface.format.Has(PF_PALETTE)) return bits == 8 || bits == 16;
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The clip rectangle, kept inside the surface; false when nothing is left.
bool EffectiveClip(const CSurface& surface, const CRectangle& clip, CRectangle& out) {
  out = CRectangle(std::max(clip.top, 0), std::min(clip.bottom, surface.height - 1),
                   std::min(clip.right, surface.width - 1), std::max(clip.left, 0));
  return out.left <= out.right && out.top <= out.bottom;
}

bool Contains(const CRectangle& r, int64_t x, int64_t y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// What every drawer needs once per call: where it may write and what.
struct Pen {
  CSurface* surface = nullptr;
  CRectangle clip;
  uint32_t bits = 0;
  uint32_t pixel = 0;

  bool Begin(CSurface& target, const CRectangle& requested, const uint32_t& colour) {
    if (!Drawable(target) || !EffectiveClip(target, requested, clip)) return false;
    surface = &target;
    bits = target.format.GetBitsPerPixel();
    pixel = ColorToPixel(target.format, colour);
    return true;
  }
  void Plot(int64_t x, int64_t y) const {
    if (Contains(clip, x, y)) StorePixel(surface->PixelAddress(int32_t(x), int32_t(y)), bits, pixel);
  }
};

int32_t RoundToInt(double v) {
  v = std::trunc(v + 0.5);
  return int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

int32_t Outcode(const CRectangle& c, int32_t x, int32_t y) {
  int32_t code = 0;
  if (x < c.left) code |= 2;
  else if (x > c.right) code |= 1;
  if (y < c.top) code |= 4;
  else if (y > c.bottom) code |= 8;
  return code;
}

// Moves the end (x, y) onto the clip rectangle along the line from
// (ox, oy); false when neither edge candidate lies on the rectangle.
bool ClipEnd(const CRectangle& c, int32_t ox, int32_t oy, int32_t& x, int32_t& y) {
  const float dx = float(x) - float(ox);
  const float dy = float(y) - float(oy);
  bool took = false;
  int32_t nx = x, ny = y;
  if (dx != 0.0f && (x > c.right || x < c.left)) {
    const int32_t edge = x > c.right ? c.right : c.left;
    const int32_t cy = RoundToInt(double(float(oy) + dy / dx * float(int64_t(edge) - ox)));
    if (cy >= c.top && cy <= c.bottom) {
      nx = edge;
      ny = cy;
      took = true;
    }
  }
  if (dy != 0.0f && (y > c.bottom || y < c.top)) {
    const int32_t edge = y > c.bottom ? c.bottom : c.top;
    const int32_t cx = RoundToInt(double(float(ox) + dx / dy * float(int64_t(edge) - oy)));
    if (cx >= c.left && cx <= c.right) {
      nx = cx;
      ny = edge;
      took = true;
    }
  }
  x = nx;
  y = ny;
  return took;
}

}  // namespace

void PutPixel(CSurface& surface, const CPixelPoint& point, const CRectangle& clip, const uint32_t& colour) {
  Pen pen;
  if (pen.Begin(surface, clip, colour)) pen.Plot(point.x, point.y);
}

void PutPixel(CSurface& surface, const CPixelPoint& point, const uint32_t& colour) {
  PutPixel(surface, point, SurfaceBounds(surface), colour);
}

bool ClipLine(const CRectangle& clip, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
  const int32_t code0 = Outcode(clip, x0, y0);
  const int32_t code1 = Outcode(clip, x1, y1);
  if (code0 == 0 && code1 == 0) return true;
  if (code0 & code1) return false;
  bool moved = false;
  if (code1 != 0) {
    if (!ClipEnd(clip, x0, y0, x1, y1)) return false;
    moved = true;
  }
  if (code0 == 0) return true;
  const bool took = ClipEnd(clip, x1, y1, x0, y0);
  return took || moved;
}

void DrawLine(CSurface& surface, const CPixelPoint& from, const CPixelPoint& to, const CRectangle& clip,
              const uint32_t& colour) {
  Pen pen;
  if (!pen.Begin(surface, clip, colour)) return;
  int32_t x0 = from.x, y0 = from.y, x1 = to.x, y1 = to.y;
  if (!ClipLine(pen.clip, x0, y0, x1, y1)) return;
  // Near a corner an end can stay outside after clipping; it is pulled onto
  // the rectangle so the walk stays short and inside.
  x0 = std::clamp(x0, pen.clip.left, pen.clip.right);
  x1 = std::clamp(x1, pen.clip.left, pen.clip.right);
  y0 = std::clamp(y0, pen.clip.top, pen.clip.bottom);
  y1 = std::clamp(y1, pen.clip.top, pen.clip.bottom);
  const int64_t dx = std::abs(int64_t(x1) - x0);
  const int64_t dy = std::abs(int64_t(y1) - y0);
  if (dx < dy) {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int64_t xstep = x0 < x1 ? 1 : -1;
    int64_t error = 2 * dx - dy;
    int64_t x = x0;
    pen.Plot(x, y0);
    for (int64_t y = int64_t(y0) + 1; y <= y1; ++y) {
      if (error < 0) {
        error += 2 * dx;
      } else {
        error += 2 * dx - 2 * dy;
        x += xstep;
      }
      pen.Plot(x, y);
    }
    return;
  }
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int64_t ystep = y0 < y1 ? 1 : -1;
  int64_t error = 2 * dy - dx;
  int64_t y = y0;
  pen.Plot(x0, y);
  for (int64_t x = int64_t(x0) + 1; x <= x1; ++x) {
    if (error < 0) {
      error += 2 * dy;
    } else {
      error += 2 * dy - 2 * dx;
      y += ystep;
    }
    pen.Plot(x, y);
  }
}

void DrawLine(CSurface& surface, const CPixelPoint& from, const CPixelPoint& to, const uint32_t& colour) {
  DrawLine(surface, from, to, SurfaceBounds(surface), colour);
}

void DrawRect(CSurface& surface, const CRectangle& r, const CRectangle& clip, const uint32_t& colour) {
  DrawLine(surface, {r.left, r.bottom}, {r.right, r.bottom}, clip, colour);
  DrawLine(surface, {r.right, r.bottom}, {r.right, r.top}, clip, colour);
  DrawLine(surface, {r.right, r.top}, {r.left, r.top}, clip, colour);
  DrawLine(surface, {r.left, r.top}, {r.left, r.bottom}, clip, colour);
}

void DrawRect(CSurface& surface, const CRectangle& rectangle, const uint32_t& colour) {
  DrawRect(surface, rectangle, SurfaceBounds(surface), colour);
}

void DrawCheckerboardRect(CSurface& surface, int32_t cellSize, const CRectangle& rectangle) {
  if (cellSize <= 0) return;
  const uint32_t black = 0xFF000000, white = 0xFFFFFFFF;
  Pen dark, light;
  if (!dark.Begin(surface, rectangle, black) || !light.Begin(surface, rectangle, white)) return;
  // The pattern starts at the rectangle's own corner, so that a rectangle
  // anywhere on the surface gets the same cells as one at the origin.
  const CRectangle& area = dark.clip;
  for (int32_t y = area.top; y <= area.bottom; ++y) {
    for (int32_t x = area.left; x <= area.right; ++x) {
      const int64_t cells = (int64_t(x) - rectangle.left) / cellSize + (int64_t(y) - rectangle.top) / cellSize;
      (cells % 2 ? dark : light).Plot(x, y);
    }
  }
}

void DrawCheckerboard(CSurface& surface, int32_t cellSize) {
  DrawCheckerboardRect(surface, cellSize, SurfaceBounds(surface));
}

void SetBitmapFont(const uint8_t* glyphRows, int32_t glyphWidth, int32_t glyphHeight) {
  BitmapFont& font = CurrentFont();
  if (glyphRows != nullptr) std::memcpy(font.rows, glyphRows, sizeof font.rows);
  font.width = glyphWidth;
  font.height = glyphHeight;
}

bool LoadBitmapFont(const char* path, uint8_t* buffer) {
  if (path == nullptr || buffer == nullptr) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  const size_t got = std::fread(buffer, 1, kBitmapFontBytes, file);
  std::fclose(file);
  std::memset(buffer + got, 0, kBitmapFontBytes - got);
  return true;
}

int32_t GetBitmapFontWidth() { return CurrentFont().width; }
int32_t GetBitmapFontHeight() { return CurrentFont().height; }

void DrawText(CSurface& surface, const CPixelPoint& point, const char* text, const CRectangle& clip,
              const uint32_t& colour) {
  Pen pen;
  if (text == nullptr || !pen.Begin(surface, clip, colour)) return;
  const BitmapFont& font = CurrentFont();
  // A glyph has 16 row bytes of 8 bits; a larger font size only adds blank
  // space rather than reading the next glyph's rows.
  const int32_t rows = std::clamp(font.height, 0, 16);
  const int32_t bitsPerRow = std::clamp(font.width, 0, 8);
  int64_t x = point.x;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    const uint8_t* glyph = font.rows + size_t(*c) * 16;
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t j = 0; j < bitsPerRow; ++j) {
        if (glyph[r] & (1u << j)) pen.Plot(x + font.width - j, int64_t(point.y) + r);
      }
    }
    x += font.width;
  }
}

void DrawText(CSurface& surface, const CPixelPoint& point, const char* text, const uint32_t& colour) {
  DrawText(surface, point, text, SurfaceBounds(surface), colour);
}

void DarkenMaskedCells(CSurface& destination, CSurface& source, const CSpanRegion& cells) {
  if (destination.format.GetBitsPerPixel() != 16 || source.format.GetBitsPerPixel() != 16) return;
  if (!cells.IsDirty()) return;
  Halvane::CSurface& d = destination;
  CSurfaceLock destinationLock(d, CSurface::kLockWrite | CSurface::kLockDirect);
  CSurfaceLock sourceLock(source, CSurface::kLockRead);
  if (d.data == nullptr || source.data == nullptr || source.width <= 0 || source.height <= 0) return;
  const uint32_t red = d.format.GetMask(0), green = d.format.GetMask(1);
  const uint32_t darken = ((((red >> 1) & red) | ((green >> 1) & green)) & 0x7FFF) | 0xF;
  const auto& rows = cells.Rows();
  const int64_t first = std::max<int64_t>(cells.FirstRow(), 0);
  const int64_t last = std::min<int64_t>({cells.LastRow(), int64_t(rows.size()) - 1, int64_t(source.height) - 1});
  const int64_t cellWidth = cells.CellWidth();
  auto darkenArea = [&](int64_t sx, int64_t sy) {
    const int64_t x0 = sx * d.width / source.width, x1 = std::max(x0, (sx + 1) * d.width / source.width - 1);
    const int64_t y0 = sy * d.height / source.height, y1 = std::max(y0, (sy + 1) * d.height / source.height - 1);
    for (int64_t y = y0; y <= y1 && y < d.height; ++y) {
      for (int64_t x = x0; x <= x1 && x < d.width; ++x) {
        uint8_t* at = d.PixelAddress(int32_t(x), int32_t(y));
        StorePixel(at, 16, darken & (LoadPixel(at, 16) >> 1));
      }
    }
  };
  for (int64_t row = first; row <= last; ++row) {
    const uint64_t word = rows[size_t(row)];
    uint32_t previous = 4095;
    for (int32_t cell = 0; cell < 64; ++cell) {
      if ((word & (uint64_t(1) << (63 - cell))) == 0) {
        previous = 4095;
        continue;
      }
      for (int64_t sx = cell * cellWidth; sx < (cell + 1) * cellWidth && sx < source.width; ++sx) {
        const uint32_t value = LoadPixel(source.PixelAddress(int32_t(sx), int32_t(row)), 16);
        if (value != 4095 || value != previous) darkenArea(sx, row);
        previous = value;
      }
    }
  }
}
