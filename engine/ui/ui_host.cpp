/*
 * Implements the default host's screen queries from the display settings, GDI device contexts over
 * surfaces and software drawing of filled boxes and widget frames, plus the global host slot.
 * GetSurfaceDC copies a surface's pixels into a fresh DIB and records the bitmap and its row
 * stride in m_surfaceDCs under the new context; ReleaseSurfaceDC copies them back and frees
 * everything, and the destructor frees any context never released. Every GetSurfaceDC should
 * therefore be paired with ReleaseSurfaceDC on the same surface, or its drawing is lost.
 */
#include "engine/ui/ui_host.h"

#include <algorithm>
#include <cstring>

#include "engine/math3d/matrix.h"
#include "engine/render/blit.h"
#include "engine/render/display.h"
#include "engine/render/immediate.h"
#include "engine/render/pixel_format.h"
#include "engine/render/render_state.h"
#include "engine/ui/font_manager.h"

// Contexts still open at destruction are freed without copying their pixels back to any surface.
CUiHost::~CUiHost() {
  for (auto& [dc, entry] : m_surfaceDCs) {
    SelectObject(dc, entry.previous);
    DeleteDC(dc);
    DeleteObject(entry.bitmap);
  }
}

uint16_t CUiHost::GetScreenWidth() {
  const CDisplaySettings* s = CDisplay::GetSettings();
  return s ? uint16_t(s->width) : 0;
}

uint16_t CUiHost::GetScreenHeight() {
  const CDisplaySettings* s = CDisplay::GetSettings();
  return s ? uint16_t(s->height) : 0;
}

CPixelFormat CUiHost::GetDisplayPixelFormat() {
  const CDisplaySettings* s = CDisplay::GetSettings();
  return s ? CPixelFormat(s->colorFormat) : CPixelFormat();
}

// ---- Device contexts over surfaces ------------------------------------------------

HDC CUiHost::GetSurfaceDC(Halvane::CSurface& surface) {
  // A header followed by three colour masks, laid out as GDI reads them for BI_BITFIELDS.
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  // 40 is the size of BITMAPINFOHEADER alone; the masks after it are read only with BI_BITFIELDS.
  info.header.biSize = 40;
  info.header.biPlanes = 1;
  info.header.biCompression = BI_RGB;
  switch (surface.format.GetId()) {
    case CPixelFormat::X8R8G8B8:
    case CPixelFormat::A8R8G8B8: info.header.biBitCount = 32; break;
    case CPixelFormat::R8G8B8: info.header.biBitCount = 24; break;
    case CPixelFormat::X1R5G5B5:
    case CPixelFormat::A1R5G5B5: info.header.biBitCount = 16; break;
    case CPixelFormat::R5G6B5:
      info.header.biBitCount = 16;
      info.header.biCompression = BI_BITFIELDS;
      info.masks[0] = 0xF800;
      info.masks[1] = 0x07E0;
      info.masks[2] = 0x001F;
      break;
    default: return nullptr;
  }
  if (surface.width <= 0 || surface.height <= 0) return nullptr;
  info.header.biWidth = surface.width;
  // A negative height makes the DIB top-down, so row y of the DIB is row y of the surface.
  info.header.biHeight = -surface.height;

  // The read lock lasts to the end of the function, covering the copy into the DIB.
  Halvane::CSurfaceLock lock(surface, Halvane::CSurface::kLockRead);
  if (!surface.data) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  SurfaceDC entry;
  entry.bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &entry.bits,
                                  nullptr, 0);
  if (!entry.bitmap || !entry.bits) {
    DeleteDC(dc);
    return nullptr;
  }
  // DIB rows are padded to a multiple of four bytes: a 24-bit surface 3 pixels wide has 9 bytes
  // per line and a stride of 12.
  const size_t lineBytes = size_t(surface.width) * surface.BytesPerPixel();
  entry.rowBytes = (lineBytes + 3) & ~size_t(3);
  for (int32_t y = 0; y < surface.height; ++y)
    std::memcpy(static_cast<uint8_t*>(entry.bits) + size_t(y) * entry.rowBytes, surface.Row(y), lineBytes);
  entry.previous = SelectObject(dc, entry.bitmap);
  // The stride is stored so that ReleaseSurfaceDC copies back with the same row layout.
  m_surfaceDCs[dc] = entry;
  return dc;
}

// An unknown context is ignored. The surface is expected to keep the size and format it had when
// the context was taken.
void CUiHost::ReleaseSurfaceDC(Halvane::CSurface& surface, HDC dc) {
  auto it = m_surfaceDCs.find(dc);
  if (it == m_surfaceDCs.end()) return;
  // Copied before the erase, which would otherwise leave the reference dangling.
  const SurfaceDC entry = it->second;
  m_surfaceDCs.erase(it);
  {
    Halvane::CSurfaceLock lock(surface, Halvane::CSurface::kLockWrite);
    if (surface.data) {
      const size_t lineBytes = size_t(surface.width) * surface.BytesPerPixel();
      for (int32_t y = 0; y < surface.height; ++y)
        std::memcpy(surface.Row(y), static_cast<uint8_t*>(entry.bits) + size_t(y) * entry.rowBytes, lineBytes);
    }
  }
  // The previous object is selected back before deleting, so the bitmap is no longer selected when
  // it is destroyed.
  SelectObject(dc, entry.previous);
  DeleteDC(dc);
  DeleteObject(entry.bitmap);
}


void CUiHost::DrawFilledRect(Halvane::CSurface* surface, const CRectangle& rectangle, CColor32 colour) {
  if (!surface) return;
  // A fully transparent colour returns before the surface is even locked.
  const uint32_t alpha = colour.value >> 24;
  if (alpha == 0) return;
  Halvane::CSurfaceLock lock(*surface, Halvane::CSurface::kLockWrite);
  if (!surface->data) return;
  // The rectangle is inclusive and is clipped to the surface; a rectangle wholly outside ends up
  // with left > right or top > bottom and draws nothing.
  const int32_t left = std::max(rectangle.left, 0), top = std::max(rectangle.top, 0);
  const int32_t right = std::min(rectangle.right, surface->width - 1);
  const int32_t bottom = std::min(rectangle.bottom, surface->height - 1);
  if (left > right || top > bottom) return;
  // Opaque colours take the plain fill; only translucent ones blend pixel by pixel.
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
      // Only the blue, green and red bytes are blended; the result is stored opaque.
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t o = (old >> shift) & 0xFF, c = (colour.value >> shift) & 0xFF;
        // Rounded blend: with alpha 128, colour 255 over 0 gives (32640 + 127) / 255 = 128.
        blended |= ((c * alpha + o * (255 - alpha) + 127) / 255) << shift;
      }
      StorePixel(at, bits, ColorToPixel(surface->format, 0xFF000000u | blended));
    }
  }
}

void CUiHost::DrawWidgetFrame(const CRectangle& frame, CColor32 colour) {
  const CDisplaySettings* settings = CDisplay::GetSettings();
  // Without display settings the projection spans zero pixels.
  const float width = settings ? float(settings->width) : 0.0f;
  const float height = settings ? float(settings->height) : 0.0f;
  // The state is pushed here and popped after End, so the frame's settings do not leak to later
  // drawing.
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

// The fallback is built on the first call and answers whenever no host is installed.
CUiHost* GetUiHost() {
  static CUiHost fallback;
  return g_uiHost ? g_uiHost : &fallback;
}

void SetUiHost(CUiHost* host) { g_uiHost = host; }

void SetScreenSpaceMatrices(float width, float height) {
  SetMatrix(kMatrixProjection,
            CMatrix(0.0f, 0.0f, width, height, 0.0f, 1.0f, kProjectionOrthographic | CDisplay::GetProjectionFlags()));
  SetMatrix(kMatrixView, CMatrix());
  SetMatrix(kMatrixWorld, CMatrix());
}
