#include "engine/ui/transition.h"

#include <cmath>
#include <limits>

#include "engine/render/d3d_textures.h"
#include "engine/render/display.h"
#include "engine/render/immediate.h"
#include "engine/render/render_state.h"
#include "engine/render/resources.h"
#include "engine/render/texture_stage.h"
#include "engine/script/script_host.h"
#include "engine/script/script_manager.h"
#include "engine/ui/ui_host.h"

namespace {

void DropTexture(C2DTexture*& texture) {
  if (texture == nullptr) return;
  texture->Release();
  ReleaseReference(texture);
  texture = nullptr;
}

// The two screen pictures of the last transition, kept for the next one:
// making a screen-size texture costs more than several frames, and every
// change of screen starts a transition.
C2DTexture* g_spares[2] = {};

// A kept picture serves while its device lives (a destroyed device leaves
// its textures without a device object) and the screen has not changed.
bool Fits(const C2DTexture* texture, uint32_t width, uint32_t height, CPixelFormat format) {
  return texture->GetType() == CDirect3D2DTexture::s_type &&
         static_cast<const CDirect3D2DTexture*>(texture)->GetTexture() != nullptr &&
         texture->m_width == width && texture->m_height == height && texture->m_format == format;
}

C2DTexture* TakePicture(uint32_t width, uint32_t height, CPixelFormat format) {
  for (C2DTexture*& spare : g_spares) {
    C2DTexture* texture = spare;
    spare = nullptr;
    if (texture && Fits(texture, width, height, format)) return texture;
    DropTexture(texture);
  }
  return AddReference(CDisplay::Create2DTexture(width, height, format, 1, 2, nullptr));
}

void GiveBackPicture(C2DTexture*& texture) {
  if (texture == nullptr) return;
  for (C2DTexture*& spare : g_spares)
    if (spare == nullptr) {
      spare = texture;
      texture = nullptr;
      return;
    }
  DropTexture(texture);
}

// The new picture, copied from the back buffer and drawn back onto it
// unblended, would give the back buffer the colours it already has: only a
// back buffer that keeps alpha would see a change (the overlay's alpha).
// Without one the copy and its quad are left out, which spares two
// screen-size passes on every frame of the fade.
bool NewPictureChangesTheFrame() {
  return CPixelFormat(CDisplay::GetSettings()->colorFormat).GetMask(3) != 0;
}

}  // namespace

CScreenTransition::~CScreenTransition() = default;

// The pictures are taken when they are first needed, not as the transition
// is made: the core makes the next transition before it ends the running
// one, so pictures taken then could never be the ones the running
// transition gives back, and the picture of the new frame is only ever
// captured where the back buffer keeps alpha.
CCaptureTransition::CCaptureTransition() = default;

// A screen-size picture in the display's format, or null without a screen.
C2DTexture* CCaptureTransition::ScreenPicture() {
  CUiHost* host = GetUiHost();
  const uint32_t width = host->GetScreenWidth();
  const uint32_t height = host->GetScreenHeight();
  if (width == 0 || height == 0) return nullptr;
  return TakePicture(width, height, CPixelFormat(CDisplay::GetSettings()->colorFormat));
}

CCaptureTransition::~CCaptureTransition() {
  GiveBackPicture(m_oldPicture);
  GiveBackPicture(m_newPicture);
}

void CCaptureTransition::Start() {
  m_startTime = -1;
  if (m_oldPicture == nullptr) m_oldPicture = ScreenPicture();
  CaptureOldFrame();
  SetActive(false);
  m_finished = false;
}

bool CCaptureTransition::Stop() {
  const bool wasFinished = m_finished;
  if (!m_finished) {
    m_progress = 1.0f;
    m_finished = true;
  }
  return wasFinished;
}

bool CCaptureTransition::Update(int32_t time) {
  if (m_startTime == -1) {
    SetActive(true);
    m_startTime = time;
  }
  if (!m_active) {
    m_progress = 0.0f;
    return m_active;
  }
  const double elapsed = double(int64_t(time) - int64_t(m_startTime));
  if (m_duration != 0) {
    m_progress = float(elapsed / double(m_duration));
  } else if (elapsed == 0.0) {
    // 0 / 0: not a number, which the next draw takes as the end.
    m_progress = std::numeric_limits<float>::quiet_NaN();
  } else {
    m_progress = elapsed > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return m_active;
}

void CCaptureTransition::SetParams(const void* params) {
  if (params == nullptr) return;
  m_duration = static_cast<const CTransitionParams*>(params)->duration;
}

void CCaptureTransition::CaptureOldFrame() {
  if (m_oldPicture) CDisplay::CopyFrameBuffer(m_oldPicture);
}

void CCaptureTransition::CaptureNewFrame() {
  if (m_newPicture == nullptr) m_newPicture = ScreenPicture();
  if (m_newPicture == nullptr) return;
  CDisplay::CopyFrameBuffer(m_newPicture);
  m_newCaptured = true;
}

int32_t CCaptureTransition::OverlayAlpha(float progress) {
  if (!(progress >= 0.0f && progress <= 1.0f)) return 255;
  const int32_t value = 255 - int32_t(progress * 255.0f);
  return value < 0 || value > 255 ? 255 : value;
}

bool CCaptureTransition::CheckFinished() {
  if (m_progress > 1.0f || m_progress < 0.0f || std::isnan(m_progress)) {
    if (!m_finished) Stop();
    return true;
  }
  return false;
}

void CCaptureTransition::DrawScreenQuad(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const CDisplaySettings* settings = CDisplay::GetSettings();
  const float w = float(settings->width ? settings->width : 1);
  const float h = float(settings->height ? settings->height : 1);
  const float u = 0.5f / w;
  const float v = 0.5f / h;
  Begin(kPrimitiveTriangleFan);
  TexCoord(0, u, v);
  Vertex(float(left), float(top), 0.0f);
  TexCoord(0, 1.0f + u, v);
  Vertex(float(right + 1), float(top), 0.0f);
  TexCoord(0, 1.0f + u, 1.0f + v);
  Vertex(float(right + 1), float(bottom + 1), 0.0f);
  TexCoord(0, u, 1.0f + v);
  Vertex(float(left), float(bottom + 1), 0.0f);
  End();
}

void CCaptureTransition::BeginOverlay(int32_t alpha) {
  const CDisplaySettings* settings = CDisplay::GetSettings();
  PushRenderState(false);
  SetCullMode(0);
  SetConstantColor(CColor(CColor32(255, 255, 255, uint32_t(alpha))));
  SetColorOverride(true);
  SetScreenSpaceMatrices(float(settings->width), float(settings->height));
  SetFillMode(2);
  // The texture times the constant colour.
  SetTextureCombine(0, 3, 3, 0, 3, 3, 0);
  // The new picture is drawn only once something was captured into it: an
  // uncaptured texture would cover the new screen with whatever it held when
  // it was created.
  if (m_newCaptured) {
    SetTexture(0, m_newPicture);
    DrawScreenQuad(0, 0, int32_t(settings->width) - 1, int32_t(settings->height) - 1);
  }
}

bool CCaptureTransition::Draw() {
  const bool finished = CheckFinished();
  if (m_active) {
    if (NewPictureChangesTheFrame()) CaptureNewFrame();
    const CDisplaySettings* settings = CDisplay::GetSettings();
    BeginOverlay(OverlayAlpha(m_progress));
    SetBlend(true);
    SetBlendFunc(7, 0, 9);
    // A transition never started has no old picture to fade out.
    if (m_oldPicture) {
      SetTexture(0, m_oldPicture);
      DrawScreenQuad(0, 0, int32_t(settings->width) - 1, int32_t(settings->height) - 1);
    }
    PopRenderState();
  }
  if (finished) PreRefresh();
  return finished;
}

void CCrossFadeTransition::Start() {
  CCaptureTransition::Start();
  m_progress = 0.0f;
}

void CBlackFadeTransition::SetParams(const void* params) {
  if (params == nullptr) return;
  CCaptureTransition::SetParams(params);
  m_notifyHandle = static_cast<const CTransitionParams*>(params)->notifyHandle;
}

bool CBlackFadeTransition::Draw() {
  const bool finished = CheckFinished();
  if (m_active) {
    CaptureNewFrame();
    const CDisplaySettings* settings = CDisplay::GetSettings();
    const int32_t alpha = OverlayAlpha(m_progress);
    BeginOverlay(alpha);
    SetBlend(true);
    SetBlendFunc(7, 0, 9);
    SetConstantColor(CColor(CColor32(0, 0, 0, uint32_t(alpha))));
    // The constant colour alone.
    SetTextureCombine(0, 3, 1, 0, 3, 1, 0);
    SetTexture(0, nullptr);
    DrawScreenQuad(0, 0, int32_t(settings->width) - 1, int32_t(settings->height) - 1);
    PopRenderState();
  }
  if (m_progress >= 1.0f && m_notifyHandle != -1) {
    if (CScriptManager* scripts = GetScriptManager())
      scripts->PostActionNotify(m_notifyHandle, "Fader", "Black", nullptr, 0);
  }
  return finished;
}
