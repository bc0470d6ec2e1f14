// What the user-interface module needs of the application core, in one host
// that the core implements and installs when it starts: the screen (its size,
// format, software surface and whether frames go through the 3D device),
// the font manager with its work surface, device contexts over surfaces and
// the text tiles drawn through the device, the filled boxes behind texts,
// the consumption of a click and the debug frames of widgets.
//
// Until a host is installed a default one answers from the display (its
// size and format, hardware rendering, no software screen, no fonts, no
// tiles), so that items and effects run without a core; tests install
// their own.
#pragma once

#include <cstdint>
#include <map>

#include "engine/render/color.h"
#include "engine/render/pixel_format.h"
#include "engine/render/surface.h"
#include "platform/gdi/gdi.h"

class CFontManager;
class CSpritePartMaker;

// One textured quad of a text tile: screen corners (left, top, right,
// bottom) and texture coordinates inside the tile.
struct CTextTileQuad {
  float left = 0, top = 0, right = 0, bottom = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

class CUiHost {
 public:
  virtual ~CUiHost();

  // ---- The screen.
  // Set: frames are drawn through the 3D device; clear: into the software
  // screen surface.
  virtual bool IsHardware() { return true; }
  virtual uint16_t GetScreenWidth();
  virtual uint16_t GetScreenHeight();
  // The pixel format of the screen: working copies are created in it.
  virtual CPixelFormat GetDisplayPixelFormat();
  // The software screen surface, or null. Told apart from every other
  // surface by the font manager: no device context is ever taken of it, and
  // measuring for it goes through the work surface.
  virtual Halvane::CSurface* GetScreenSurface() { return nullptr; }

  // ---- Texts.
  // The core's font manager; null when there is none.
  virtual CFontManager* GetFontManager() { return nullptr; }
  // The screen-size work surface the texts are painted into; null when there
  // is none.
  virtual Halvane::CSurface* GetWorkSurface() { return nullptr; }
  // A GDI device context over a surface's pixels and its release. The
  // default works on any surface whose pixels are addressable while locked:
  // the pixels are copied into a DIB of the same layout and written back on
  // release. Null for a surface without pixels or of another layout.
  virtual HDC GetSurfaceDC(Halvane::CSurface& surface);
  virtual void ReleaseSurfaceDC(Halvane::CSurface& surface, HDC dc);
  virtual void LockSurface(Halvane::CSurface& surface) { surface.VirtualLock(0); }
  virtual void UnlockSurface(Halvane::CSurface& surface) { surface.VirtualUnlock(); }
  // Tiles on the current render target: BeginTiles pushes the render state
  // and sets screen-space drawing through the work texture of the tile's
  // size (point filtering, alpha blending, no culling); DrawTile uploads a
  // tile (size x size words 0xAARRGGBB, the mask in the top-left corner)
  // into that texture and draws the quad with the texture multiplied by the
  // colour; EndTiles pops the state. Without a device nothing is drawn.
  virtual bool BeginTiles(int32_t /*tileSize*/) { return false; }
  virtual void DrawTile(const uint32_t* /*tile*/, int32_t /*tileSize*/, const CTextTileQuad& /*quad*/,
                        const CColor& /*colour*/) {}
  virtual void EndTiles() {}
  // Fills an inclusive rectangle with a translucent colour. The default
  // blends into the surface's pixels when they are addressable.
  virtual void DrawFilledRect(Halvane::CSurface* surface, const CRectangle& rectangle, CColor32 colour);

  // ---- Input and widgets.
  // Clears the left, right and middle button-down states of this frame, so
  // that items updated later in the frame see no button.
  virtual void ConsumeClick() {}
  // A screen transition is running: lists take no clicks meanwhile.
  virtual bool IsTransitionRunning() { return false; }
  // A one-pixel frame in screen pixels through the render state: a line
  // strip (left, top) (right, top) (right, bottom) (left, bottom) (left, top).
  virtual void DrawWidgetFrame(const CRectangle& frame, CColor32 colour);
  // The maker of the sprite items buttons, sliders, scroll bars, list boxes
  // and text boxes are built from (not owned); null when none, and the
  // items that need one fail to create.
  virtual CSpritePartMaker* GetSpritePartMaker() { return nullptr; }

 private:
  struct SurfaceDC {
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
    size_t rowBytes = 0;
  };
  std::map<HDC, SurfaceDC> m_surfaceDCs;
};

// The installed host, or the default one; never null.
CUiHost* GetUiHost();
// Installs a host (not owned); null restores the default.
void SetUiHost(CUiHost* host);

// Screen-space drawing over the display: an orthographic projection from
// (0, 0) at the top left to (width, height) in pixels with depth 0 to 1,
// view and world identity. Sets the current render-state level.
void SetScreenSpaceMatrices(float width, float height);
