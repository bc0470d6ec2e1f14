// What the fade filters and the screen transitions need of the application
// core: whether frames go through the 3D device, the screen's size and pixel
// format, and the software screen surface. The core installs its own answer;
// until it does, a default one reads the display: hardware rendering, the
// display's size and colour format, no software screen.
#pragma once

#include <cstdint>

#include "engine/render/pixel_format.h"
#include "engine/render/surface.h"

class CScreenEffectsHost {
 public:
  virtual ~CScreenEffectsHost();

  // Set: frames are drawn through the 3D device; clear: into the software
  // screen surface.
  virtual bool IsHardware() = 0;
  virtual uint16_t GetScreenWidth() = 0;
  virtual uint16_t GetScreenHeight() = 0;
  // The pixel format of the screen: working copies are created in it.
  virtual CPixelFormat GetDisplayPixelFormat() = 0;
  // The software screen surface, or null.
  virtual Halvane::CSurface* GetScreenSurface() = 0;
};

// The installed host (not owned), or the display-reading default when none
// is installed; never null.
CScreenEffectsHost* GetScreenEffectsHost();
void SetScreenEffectsHost(CScreenEffectsHost* host);

// Screen-space drawing over the display: an orthographic projection from
// (0, 0) at the top left to (width, height) in pixels with depth 0 to 1,
// view and world identity. Sets the current render-state level.
void SetScreenSpaceMatrices(float width, float height);
