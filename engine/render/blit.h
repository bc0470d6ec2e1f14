// Software rectangle copies, nearest-pixel stretches and solid fills.
#pragma once

#include <cstdint>

#include "engine/render/color.h"
#include "engine/render/pixel_format.h"
#include "engine/render/surface.h"

// The intersection of two rectangles, with a flag telling whether they meet.
struct CSourceRect {
  CRectangle rect;
  uint8_t valid = 0;

  CSourceRect() = default;
  CSourceRect(const CRectangle& r, uint8_t isValid) : rect(r), valid(isValid) {}
};

// A and B when they meet (flag 1); A itself with flag 0 when they do not.
CSourceRect IntersectRectangles(const CRectangle& a, const CRectangle& b);

// The whole of a surface as an inclusive rectangle.
CRectangle SurfaceBounds(const Halvane::CSurface& surface);

// One software blit between two surfaces.
class CBlitParams {
 public:
  enum : uint32_t {
    // Copy raw pixels even though the two formats differ.
    kCopyAcrossFormats = 0x1,
  };

  CBlitParams(Halvane::CSurface* destination, Halvane::CSurface* source, uint32_t flags);
  CBlitParams(Halvane::CSurface* destination, const CRectangle& destinationRect, Halvane::CSurface* source,
              const CRectangle& sourceRect, uint32_t flags);

  // Clips an unscaled copy; bit 0 of the result is set when something is left.
  uint32_t Clip();
  // Clips the destination of a stretched copy.
  void ClipStretch();
  void Blit();
  void Copy();
  void Stretch();

  CPixelFormat sourceFormat;
  Halvane::CSurface* source = nullptr;
  CRectangle sourceRect;
  CRectangle sourceBounds;
  CRectangle clippedSource;
  CPixelFormat destinationFormat;
  Halvane::CSurface* destination = nullptr;
  CRectangle destinationRect;
  CRectangle destinationBounds;
  CRectangle clippedDestination;
  uint32_t stepX = 0;  // 16.16 source columns per destination column
  uint32_t stepY = 0;  // 16.16 source rows per destination row
  uint32_t flags = 0;
};

// Fills an inclusive rectangle, clipped to the surface, with a colour word.
void FillSurfaceRect(Halvane::CSurface& surface, const CRectangle& rectangle, const uint32_t& colour);
// Fills the whole surface with a colour word.
void FillSurface(Halvane::CSurface& surface, const uint32_t& colour);

// Writes or reads one pixel value at the given address, by bits per pixel
// (8, 16, 24 as three bytes low first, 32).
inline void StorePixel(uint8_t* at, uint32_t bits, uint32_t value) {
  switch (bits) {
    case 8: *at = uint8_t(value); break;
    case 16: at[0] = uint8_t(value); at[1] = uint8_t(value >> 8); break;
    case 24: at[0] = uint8_t(value); at[1] = uint8_t(value >> 8); at[2] = uint8_t(value >> 16); break;
    case 32:
      at[0] = uint8_t(value); at[1] = uint8_t(value >> 8); at[2] = uint8_t(value >> 16); at[3] = uint8_t(value >> 24);
      break;
    default: break;
  }
}

inline uint32_t LoadPixel(const uint8_t* at, uint32_t bits) {
  switch (bits) {
    case 8: return at[0];
    case 16: return uint32_t(at[0]) | uint32_t(at[1]) << 8;
    case 24: return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
    case 32: return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    default: return 0;
  }
}
