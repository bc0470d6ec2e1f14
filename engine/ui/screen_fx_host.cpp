/*
 * Answers the fade filters' and transitions' questions through whichever host is installed,
 * falling back to a file-local host that reads the display settings; it also sets pixel-space
 * matrices for drawing over the screen.
 */
#include "engine/ui/screen_fx_host.h"

#include "engine/render/display.h"
#include "engine/render/render_state.h"

CScreenEffectsHost::~CScreenEffectsHost() = default;

namespace {

class CDisplayEffectsHost final : public CScreenEffectsHost {
 public:
  bool IsHardware() override { return true; }
  uint16_t GetScreenWidth() override {
    const CDisplaySettings* s = CDisplay::GetSettings();
    // Without display settings the size is 0; the height and the pixel format below fall back the
    // same way.
    return s ? uint16_t(s->width) : 0;
  }
  uint16_t GetScreenHeight() override {
    const CDisplaySettings* s = CDisplay::GetSettings();
    return s ? uint16_t(s->height) : 0;
  }
  CPixelFormat GetDisplayPixelFormat() override {
    const CDisplaySettings* s = CDisplay::GetSettings();
    return s ? CPixelFormat(s->colorFormat) : CPixelFormat();
  }
  Halvane::CSurface* GetScreenSurface() override { return nullptr; }
};

CDisplayEffectsHost g_displayHost;
CScreenEffectsHost* g_host = nullptr;

}  // namespace

// An installed host wins; passing null to SetScreenEffectsHost returns to the display default.
CScreenEffectsHost* GetScreenEffectsHost() { return g_host ? g_host : &g_displayHost; }

void SetScreenEffectsHost(CScreenEffectsHost* host) { g_host = host; }

void SetScreenSpaceMatrices(float width, float height) {
  SetMatrix(kMatrixProjection,
            CMatrix(0.0f, 0.0f, width, height, 0.0f, 1.0f, kProjectionOrthographic | CDisplay::GetProjectionFlags()));
  SetMatrix(kMatrixView, CMatrix());
  SetMatrix(kMatrixWorld, CMatrix());
}
