// What the user-interface items need of the application core beyond the
// world host (screen size, screen surface, pointer, buttons, string
// manager): the core's font manager, the filled boxes behind texts, the
// consumption of a click and the debug frames of widgets. One settable host
// until the core embeds these services; every operation has a working or
// neutral default so that the items run without a core.
#pragma once

#include <cstdint>

#include "engine/render/color.h"
#include "engine/render/surface.h"

class CFontManager;

class CUiHost {
 public:
  virtual ~CUiHost();

  // The core's font manager; null when there is none.
  virtual CFontManager* GetFontManager() { return nullptr; }
  // The screen-size work surface: by default the font manager host's.
  virtual Halvane::CSurface* GetWorkSurface();
  // Fills an inclusive rectangle with a translucent colour. The default
  // blends into the surface's pixels when they are addressable.
  virtual void DrawFilledRect(Halvane::CSurface* surface, const CRectangle& rectangle, CColor32 colour);
  // Clears the left, right and middle button-down states of this frame, so
  // that items updated later in the frame see no button.
  virtual void ConsumeClick() {}
  // A screen transition is running: lists take no clicks meanwhile.
  virtual bool IsTransitionRunning() { return false; }
  // A one-pixel frame in screen pixels through the render state: a line
  // strip (left, top) (right, top) (right, bottom) (left, bottom) (left, top).
  virtual void DrawWidgetFrame(const CRectangle& frame, CColor32 colour);
};

// The installed host, or a default one; never null.
CUiHost* GetUiHost();
// Installs a host (not owned); null restores the default.
void SetUiHost(CUiHost* host);
