#include "engine/ui/ui_host.h"

#include <algorithm>

#include "engine/math3d/matrix.h"
#include "engine/render/blit.h"
#include "engine/render/display.h"
#include "engine/render/immediate.h"
#include "engine/render/pixel_format.h"
#include "engine/render/render_state.h"
#include "engine/ui/font_manager.h"

CUiHost::~CUiHost() = default;

Halvane::CSurface* CUiHost::GetWorkSurface() {
  CFontManager* fonts = GetFontManager();
  CFontManagerHost* host = fonts ? fonts->GetHost() : nullptr;
  return host ? host->GetWorkSurface() : nullptr;
}

void CUiHost::DrawFilledRect(Halvane::CSurface* surface, const CRectangle& rectangle, CColor32 colour) {
  if (!surface) return;
  const uint32_t alpha = colour.value >> 24;
  if (alpha == 0) return;
  Halvane::CSurfaceLock lock(*surface, Halvane::CSurface::kLockWrite);
  if (!surface->data) return;
  const int32_t left = std::max(rectangle.left, 0), top = std::max(rectangle.top, 0);
  const int32_t right = std::min(rectangle.right, surface->width - 1);
  const int32_t bottom = std::min(rectangle.bottom, surface->height - 1);
  if (left > right || top > bottom) return;
  if (alpha == 255) {
    FillSurfaceRect(*surface, CRectangle(top, bottom, right, left), colour.value);
    return;
  }
  const uint32_t bits = surface->format.GetBitsPerPixel();
  for (int32_t y = top; y <= bottom; ++y) {
    for (int32_t x = left; x <= right; ++x) {
      uint8_t* at = surface->PixelAddress(x, y);
      const uint32_t old = ConvertPixelValue(CPixelFormat::X8R8G8B8, surface->format, LoadPixel(at, bits));
      uint32_t blended = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t o = (old >> shift) & 0xFF, c = (colour.value >> shift) & 0xFF;
        blended |= ((c * alpha + o * (255 - alpha) + 127) / 255) << shift;
      }
      StorePixel(at, bits, ColorToPixel(surface->format, 0xFF000000u | blended));
    }
  }
}

void CUiHost::DrawWidgetFrame(const CRectangle& frame, CColor32 colour) {
  const CDisplaySettings* settings = CDisplay::GetSettings();
  const float width = settings ? float(settings->width) : 0.0f;
  const float height = settings ? float(settings->height) : 0.0f;
  PushRenderState(false);
  SetCullMode(0);
  SetConstantColor(CColor(colour));
  SetDepthTest(0);
  SetColorOverride(true);
  SetBlend(true);
  SetBlendFunc(7, 0, 9);
  SetMatrix(1, CMatrix(0.0f, 0.0f, width, height, 0.0f, 1.0f,
                       kProjectionOrthographic | CDisplay::GetProjectionFlags()));
  SetMatrix(2, CMatrix());
  SetMatrix(0, CMatrix());
  SetFillMode(1);
  Begin(kPrimitiveLineStrip);
  Vertex(float(frame.left), float(frame.top), 0.0f);
  Vertex(float(frame.right), float(frame.top), 0.0f);
  Vertex(float(frame.right), float(frame.bottom), 0.0f);
  Vertex(float(frame.left), float(frame.bottom), 0.0f);
  Vertex(float(frame.left), float(frame.top), 0.0f);
  End();
  PopRenderState();
}

namespace {
CUiHost* g_uiHost = nullptr;
}

CUiHost* GetUiHost() {
  static CUiHost fallback;
  return g_uiHost ? g_uiHost : &fallback;
}

void SetUiHost(CUiHost* host) { g_uiHost = host; }
