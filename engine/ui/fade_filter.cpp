/*
 * Tints the finished frame with the filter's colour in one of two ways. With a 3D device,
 * DrawHardware saves the render state, draws one screen-sized quad in the colour with the blend of
 * the mode, and restores the state. Otherwise DrawSoftware copies the screen surface into a
 * working surface of the same size and format, adds the colour to each pixel with saturation, and
 * copies the result back. 16-bit pixels go through three lookup tables shared by all filters; the
 * tables record the layout they were built for and are rebuilt when the working surface's layout
 * differs.
 */
#include "engine/ui/fade_filter.h"

#include <algorithm>

#include "engine/render/blit.h"
#include "engine/render/display.h"
#include "engine/render/immediate.h"
#include "engine/render/render_state.h"
#include "engine/render/texture_stage.h"
#include "engine/ui/ui_host.h"

namespace {

// Indexed by (colour channel in 5 bits) x 256 + (a byte of the pixel).
uint32_t g_redTable[32 * 256];
uint32_t g_greenTable[32 * 256];
uint32_t g_blueTable[32 * 256];
// Stays 0 until the first build, and AddColor16 reads the tables without checking it.
int32_t g_tableFormat = 0;

// 15 for a 5:5:5 screen, 16 for every other 16-bit one.
int32_t TableFormatOf(CPixelFormat format) { return CountMaskBits(format.GetMask(1)) == 5 ? 15 : 16; }

// One rectangle of the display as a triangle fan, texture coordinates 0 to 1.
void DrawScreenRect(float left, float top, float right, float bottom) {
  // The corners run top-left, top-right, bottom-right, bottom-left, so the fan's two triangles
  // cover the rectangle exactly once.
  Begin(kPrimitiveTriangleFan);
  TexCoord(0, 0.0f, 0.0f);
  Vertex(left, top, 0.0f);
  TexCoord(0, 1.0f, 0.0f);
  Vertex(right, top, 0.0f);
  TexCoord(0, 1.0f, 1.0f);
  Vertex(right, bottom, 0.0f);
  TexCoord(0, 0.0f, 1.0f);
  Vertex(left, bottom, 0.0f);
  End();
}

}  // namespace

CFadeFilter::CFadeFilter(int32_t blendMode) : m_blendMode(blendMode) {}

CFadeFilter::~CFadeFilter() { Disable(); }

bool CFadeFilter::Enable(const CColor32& colour) {
  // Enabling again frees any old working copy first, so a changed screen size or format gets a
  // fresh one.
  Disable();
  m_colour = colour;
  CUiHost* host = GetUiHost();
  // In hardware mode nothing is prepared, because the quad needs neither the copy nor the tables.
  if (!host->IsHardware()) {
    CreateWorkingSurface();
    // The tables follow the screen's own 16-bit layout, so that a 5:5:5
    // screen is not read as 5:6:5.
    BuildAddTables(TableFormatOf(host->GetDisplayPixelFormat()));
  }
  // The result does not depend on whether the surface was made; DrawSoftware tries again on its
  // first frame when it is missing.
  return true;
}

void CFadeFilter::Disable() { m_working.Free(); }

bool CFadeFilter::CreateWorkingSurface() {
  CUiHost* host = GetUiHost();
  const CPixelFormat format = host->GetDisplayPixelFormat();
  const uint32_t bytes = format.GetBytesPerPixel();
  // Only the two pixel loops below exist.
  if (bytes != 2 && bytes != 4) return false;
  const int32_t width = host->GetScreenWidth();
  const int32_t height = host->GetScreenHeight();
  if (width <= 0 || height <= 0) return false;
  m_working.Create(width, height, format);
  // Create returns nothing, so a failed allocation shows only as a null data pointer.
  return m_working.data != nullptr;
}

void CFadeFilter::BuildAddTables(int32_t format) {
  for (uint32_t i = 0; i < 32; ++i) {
    for (uint32_t c = 0; c < 256; ++c) {
      // Each entry holds one channel already shifted to its place, so AddColor16 adds the three
      // entries without masking: the fields never overlap.
      const uint32_t at = i * 256 + c;
      if (format == 15) {
        g_redTable[at] = std::min(31u, ((c >> 2) & 31) + i) << 10;
        g_greenTable[at] = std::min(31u, (c & 31) + i) << 5;
      } else {
        g_redTable[at] = std::min(31u, (c >> 3) + i) << 11;
        // Green has six bits here, so the five-bit amount is doubled. Example: pixel 0xF800 plus
        // red 4 gives a high byte of 0xF8, which is 31; 31 + 4 is clamped to 31, so red stays
        // 0xF800, and green and blue read 0.
        g_greenTable[at] = std::min(63u, (c & 63) + 2 * i) << 5;
      }
      g_blueTable[at] = std::min(31u, (c & 31) + i);
    }
  }
  g_tableFormat = format;
}

int32_t CFadeFilter::GetTableFormat() { return g_tableFormat; }

uint16_t CFadeFilter::AddColor16(uint16_t pixel, uint32_t red5, uint32_t green5, uint32_t blue5) {
  return uint16_t(g_redTable[(red5 & 31) * 256 + (pixel >> 8)] +
                  g_greenTable[(green5 & 31) * 256 + ((pixel >> 5) & 0xFF)] +
                  g_blueTable[(blue5 & 31) * 256 + (pixel & 0xFF)]);
}

uint32_t CFadeFilter::AddColor32(uint32_t pixel, uint32_t red, uint32_t green, uint32_t blue) {
  // Example: a channel of 0xF0 plus 0x20 is 0x110, which is clamped to 0xFF.
  auto add = [](uint32_t channel, uint32_t amount) { return std::min(255u, channel + amount); };
  return (pixel & 0xFF000000u) | add((pixel >> 16) & 0xFF, red) << 16 | add((pixel >> 8) & 0xFF, green) << 8 |
         add(pixel & 0xFF, blue);
}

void CFadeFilter::Draw() {
  if (GetUiHost()->IsHardware())
    DrawHardware();
  else
    DrawSoftware();
}

void CFadeFilter::DrawHardware() {
  const CDisplaySettings* settings = CDisplay::GetSettings();
  const float width = float(settings->width);
  const float height = float(settings->height);
  const uint32_t c = m_colour.value;

  PushRenderState(false);
  SetDepthWrite(false);
  SetDepthTest(0);
  SetCullMode(0);
  // The ARGB value is split into floats from 0 to 1, with alpha passed last.
  SetConstantColor(CColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                          float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f));
  SetColorOverride(true);
  SetScreenSpaceMatrices(width, height);
  SetFillMode(2);
  // Colour and alpha select the current (vertex) colour: no texture adds in.
  SetTextureCombine(0, 3, 2, 0, 3, 2, 0);
  SetBlend(true);
  // The cases follow the modes listed with the constructor; any unlisted number takes the default,
  // which matches mode 1.
  switch (m_blendMode) {
    case 0: SetBlendFunc(1, 0, 1); break;
    case 2: SetBlendFunc(7, 0, 1); break;
    case 3: SetBlendFunc(7, 2, 1); break;
    default: SetBlendFunc(7, 0, 9); break;
  }
  DrawScreenRect(0.0f, 0.0f, width, height);
  // Popping restores everything pushed above, so later drawing in the frame keeps its own state.
  PopRenderState();
}

void CFadeFilter::DrawSoftware() {
  if (m_working.data == nullptr && !CreateWorkingSurface()) return;
  CUiHost* host = GetUiHost();
  Halvane::CSurface* screen = host->GetScreenSurface();
  if (screen == nullptr) return;

  // Takes a copy of the finished screen into the working surface; the blit at the end runs the
  // other way.
  CBlitParams(&m_working, screen, 0).Blit();
  {
    Halvane::CSurfaceLock lock(m_working, Halvane::CSurface::kLockWrite);
    // The lock can leave the pixels unmapped, with data null.
    if (m_working.data == nullptr) return;
    const uint32_t c = m_colour.value;
    // The channels are cut to five bits for both pixel sizes. For example, 0x7F becomes 15, which
    // the 32-bit path adds back as 120, so the low three bits of each channel are lost.
    const uint32_t r5 = ((c >> 16) & 0xFF) >> 3;
    const uint32_t g5 = ((c >> 8) & 0xFF) >> 3;
    const uint32_t b5 = (c & 0xFF) >> 3;
    const uint32_t bytes = m_working.BytesPerPixel();
    if (bytes == 2) {
      const int32_t format = TableFormatOf(m_working.format);
      // The tables are rebuilt only when this surface's layout differs from the one they hold.
      if (g_tableFormat != format) BuildAddTables(format);
      for (int32_t y = 0; y < m_working.height; ++y) {
        uint8_t* p = m_working.Row(y);
        for (int32_t x = 0; x < m_working.width; ++x, p += 2)
          StorePixel(p, 16, AddColor16(uint16_t(LoadPixel(p, 16)), r5, g5, b5));
      }
    } else if (bytes == 4) {
      for (int32_t y = 0; y < m_working.height; ++y) {
        uint8_t* p = m_working.Row(y);
        for (int32_t x = 0; x < m_working.width; ++x, p += 4)
          StorePixel(p, 32, AddColor32(LoadPixel(p, 32), r5 * 8, g5 * 8, b5 * 8));
      }
    }
  }
  // Writes the tinted copy back over the screen surface.
  CBlitParams(screen, &m_working, 0).Blit();
}
