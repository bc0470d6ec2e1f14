// What the picture readers need of a surface: its pixels, its size, its row
// distance in pixels and its bits per pixel. Faces are 24-bit (blue, green,
// red), alpha planes 32-bit with alpha in the fourth byte.
#pragma once

#include "engine/render/surface.h"

#include <cstddef>
#include <cstdint>

struct CSurfaceView {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // pixels from one row to the next
  int32_t bitsPerPixel = 0;

  // True when the view describes pixels that hold width x height pixels of
  // the given size, rows pitch pixels apart, top row first.
  bool Holds(int32_t bits) const {
    return pixels && width > 0 && height > 0 && pitch >= width && bitsPerPixel == bits;
  }
};

// The view of a surface whose pixels are addressable (locked); an empty view
// for null.
inline CSurfaceView ViewOf(const Halvane::CSurface* surface) {
  if (!surface) return {};
  return {surface->data, surface->width, surface->height, surface->pitch,
          static_cast<int32_t>(surface->format.GetBitsPerPixel())};
}
