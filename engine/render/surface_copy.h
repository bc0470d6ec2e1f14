// Copies and clears of device-backed surfaces. Two device surfaces of one
// pixel format are copied by the device, a device surface in device memory
// is filled by the device; everything else, and a copy the device refuses,
// is done in software.
#pragma once

#include <cstdint>

#include "engine/render/color.h"
#include "engine/render/dd_surface.h"

// The key colour takes effect only where the copy converts in software.
void BlitSurface(Halvane::CDirectDrawSurface& destination, Halvane::CDirectDrawSurface& source, uint32_t key);
void BlitSurfaceRect(Halvane::CDirectDrawSurface& destination, const CRectangle& destinationRect,
                     Halvane::CDirectDrawSurface& source, const CRectangle& sourceRect, const uint32_t& keyColour);
// Fills with a colour word (alpha, red, green, blue from the top byte). A
// failing device fill raises CDirectXException with the context "Clear".
void Clear(Halvane::CDirectDrawSurface& surface, const uint32_t& colour);
void Clear(Halvane::CDirectDrawSurface& surface, const CRectangle& rectangle, const uint32_t& colour);
