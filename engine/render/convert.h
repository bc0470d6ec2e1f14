// Whole-surface pixel-format conversion: colour keys, palettes and depths.
#pragma once

#include <cstdint>

#include "engine/render/color.h"
#include "engine/render/surface.h"

// Copies the overlapping top-left area of two surfaces, converting every
// pixel to the destination's format. Nothing is scaled.
void ConvertSurface(Halvane::CSurface& destination, Halvane::CSurface& source);
void ConvertSurfaceColorKey(Halvane::CSurface& destination, Halvane::CSurface& source, uint32_t key);
void ConvertSurface(Halvane::CSurface& destination, Halvane::CSurface& source, bool keyFlag, uint32_t key);

// The same for a palette-index source, expanded through a palette surface
// whose first row holds the entries.
void ConvertSurfacePalette(Halvane::CSurface& destination, Halvane::CSurface& source, Halvane::CSurface& palette);
void ConvertSurfacePaletteColorKey(Halvane::CSurface& destination, Halvane::CSurface& source,
                                   Halvane::CSurface& palette, uint32_t key);
void ConvertSurfacePalette(Halvane::CSurface& destination, Halvane::CSurface& source, Halvane::CSurface& palette,
                           bool keyFlag, uint32_t key);

// Keyed copy between rectangles of two surfaces of one 16- or 32-bit RGB
// format; source pixels equal to the key colour are skipped.
void ConvertSurfaceRect(Halvane::CSurface& destination, const CRectangle& destinationRect,
                        Halvane::CSurface& source, const CRectangle& sourceRect, const uint32_t& keyColour);

// The dispatch, on surfaces that are already locked.
void ConvertPixels(Halvane::CSurface& destination, const Halvane::CSurface& source,
                   const Halvane::CSurface* palette, bool keyFlag, uint32_t key);

// Floating-point depths (0 to 1) into the engine's or the device's depth
// formats.
void ConvertDepthSurface(Halvane::CSurface& destination, const Halvane::CSurface& source);
