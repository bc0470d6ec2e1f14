// Showing a software surface in a window through the window's device context.
#pragma once

#include "engine/render/surface.h"
#include "platform/gdi/gdi.h"

// A surface together with a bitmap-info header prepared for it.
struct CSurfaceDib {
  Halvane::CSurface* surface = nullptr;
  BITMAPINFOHEADER header{};
};

// Copies the whole surface, unscaled, to the origin of the window's client
// area. The rows must be contiguous (pitch equal to width) and each a
// multiple of 4 bytes; false, with nothing drawn, otherwise or when the
// window has no device context. 16-bit surfaces laid out r5g6b5 are
// described with their channel masks so they show their real colours; 8-bit
// pixels show as grey levels.
bool PresentSurface(HWND window, Halvane::CSurface& surface);
// The same with the record's own header.
bool PresentSurface(HWND window, CSurfaceDib& record);
