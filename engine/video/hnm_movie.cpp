#include "engine/video/hnm_movie.h"

#include "engine/audio/sound_system.h"
#include "engine/render/blit.h"
#include "engine/render/pixel_format.h"
#include "engine/video/convert.h"
#include "platform/win32/win32.h"

#include <xvid.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {
std::atomic<int32_t> g_screenWidth{0};
std::atomic<int32_t> g_screenHeight{0};
std::atomic<CHnmSoundOutput*> g_soundOutput{nullptr};

constexpr uint32_t kLockBits = Halvane::CSurface::kLockWrite;
constexpr uint32_t kFrameWaitLimit = 1000;  // milliseconds

int32_t NextPowerOfTwo(int32_t value) {
  int32_t p = 1;
  while (p < value && p < (1 << 30)) p <<= 1;
  return p;
}
}  // namespace

void CHnmMovie::SetScreenSize(int32_t width, int32_t height) {
  g_screenWidth = width;
  g_screenHeight = height;
}

void CHnmMovie::SetSoundOutput(CHnmSoundOutput* output) { g_soundOutput = output; }

CHnmMovie::~CHnmMovie() { Close(); }

void CHnmMovie::SoundTrack(int32_t track) {
  m_soundTrack = track;
  m_flags &= 4;
  throw Halvane::CHnmMovieException("CHnmMovie::SoundTrack : not supported");
}

bool CHnmMovie::SetVolume(float volume) {
  m_volume = volume;
  if (!m_player) return false;
  return m_player->SetVolume(static_cast<int32_t>(volume * 100.0f));
}

float CHnmMovie::GetTime() {
  return m_frameRate != 0.0f ? static_cast<float>(m_currentFrame) / m_frameRate : 0.0f;
}

float CHnmMovie::GetDuration() {
  return m_frameRate != 0.0f ? static_cast<float>(m_frameCount) / m_frameRate : 0.0f;
}

Halvane::CSurface* CHnmMovie::GetFrameSurface() { return m_frameSurface.get(); }

void CHnmMovie::Open(const char* path) {
  if (m_open) Close();
  m_player = std::make_unique<CHnmPlayer>();
  if (CHnmSoundOutput* output = g_soundOutput.load()) {
    m_player->Init(CHnmPlayer::kInterfaceVersion, 0, output);
  } else {
    m_player->Init(CHnmPlayer::kInterfaceVersion, 0, &GetSoundManager());
  }
  if (m_player->Open(path, 0) != 0) {
    m_player.reset();
    throw Halvane::CHnmMovieException("CHnmMovie::Open : error opening Hnm file");
  }
  m_height = m_player->GetHeight();
  m_width = m_player->GetWidth();
  m_frameCount = m_player->GetFrameCount();
  m_frameRate = m_player->GetFrameRate();
  m_frameSurface = std::make_unique<CMemorySurface>();
  m_frameSurface->Create(m_width, m_height, CPixelFormat::A8R8G8B8, 0, 1);
  m_frameSurface->flags |= kLockBits;
  m_frameSurface->VirtualLock(0);
  m_newFrame = false;
  m_open = true;
}

void CHnmMovie::Close() {
  if (!m_open) return;
  if (m_player) m_player->Close();
  m_player.reset();
  m_frameEvent.reset();
  if (m_frameSurface) {
    m_frameSurface->flags &= Halvane::CSurface::kKeepMask;
    m_frameSurface->VirtualUnlock();
    m_frameSurface.reset();
  }
  m_flags = 0;
  m_frameRate = 0.0f;
  m_volume = 1.0f;
  m_open = false;
  m_frameCount = 0;
  m_currentFrame = 0;
  m_state = kStopped;
  m_fillColor = 0;
  m_newFrame = false;
}

int32_t CHnmMovie::Start() {
  if (!m_player || !m_frameSurface) return hnm::kErrShortRead;
  const int32_t pw = NextPowerOfTwo(m_width);
  const int32_t ph = NextPowerOfTwo(m_height);
  m_textureRect[0] = 0.0f;
  m_textureRect[1] = 0.0f;
  m_textureRect[2] = static_cast<float>(m_width) / static_cast<float>(pw);
  m_textureRect[3] = static_cast<float>(m_height) / static_cast<float>(ph);
  m_frameEvent = m_player->CreateFrameEvent();
  const int32_t code = m_player->Play(m_frameSurface->data, kSlotCount);
  m_state = kPlaying;
  return code;
}

void CHnmMovie::Pause(bool pause) {
  if (!m_player) return;
  if (pause) {
    m_player->Pause();
    m_state = kPaused;
  } else {
    m_player->Resume();
    m_state = kPlaying;
  }
}

int32_t CHnmMovie::Stop() {
  if (m_state == kStopped) return 1;
  m_state = kStopped;
  if (m_player) m_player->Close();
  m_frameEvent.reset();
  return 0;
}

void CHnmMovie::WaitFrame() {
  if (m_state == kPlaying && m_player) {
    if (m_player->IsRunning()) {
      // Bounded, so that a sound output that stops pulling frames cannot
      // hold the main loop for ever; the caller simply waits again.
      if (m_frameEvent && m_frameEvent->Wait(kFrameWaitLimit)) m_newFrame = true;
      m_currentFrame = m_player->GetDecodeIndex();
    }
    if (!m_player->IsRunning()) {
      // The last frame may have been decoded after the count above was read,
      // or signalled after the player had already ended: it is still shown.
      if (m_frameEvent && m_frameEvent->Wait(0)) m_newFrame = true;
      m_currentFrame = m_player->GetDecodeIndex();
      Stop();
    }
  }
  std::this_thread::yield();
}

int32_t CHnmMovie::Upload(Halvane::CSurface* target, const CRectangle& rect, bool clear) {
  if (!m_frameSurface) return 0;
  if (m_currentFrame <= 0) return m_currentFrame;
  if (!m_newFrame || !target || !m_player) return 0;

  if (clear) {
    int32_t w = g_screenWidth.load(), h = g_screenHeight.load();
    if (w <= 0 || h <= 0) w = target->width, h = target->height;
    const uint32_t colour = m_fillColor;
    // Each band reaches one row or column into the picture, which covers it.
    if (rect.top > 0) FillSurfaceRect(*target, CRectangle(0, rect.top, w - 1, 0), colour);
    if (rect.bottom < h - 1) FillSurfaceRect(*target, CRectangle(rect.bottom, h - 1, w - 1, 0), colour);
    if (rect.left > 0) FillSurfaceRect(*target, CRectangle(rect.top, rect.bottom, rect.left, 0), colour);
    if (rect.right < w - 1) FillSurfaceRect(*target, CRectangle(rect.top, rect.bottom, w - 1, rect.right), colour);
  }

  target->flags |= kLockBits;
  target->VirtualLock(0);
  const int32_t green = static_cast<int32_t>(CountMaskBits(target->format.GetMask(1)));
  if (green == 5 || green == 6 || green == 8) {
    const int32_t bytes = green == 8 ? 4 : 2;
    std::lock_guard lock(m_player->PictureLock());
    // Under load the decoding thread may have gone on past the frame
    // WaitFrame counted: the movie's time is that of the picture drawn, so
    // that what is timed by it (the subtitles) goes with what is seen.
    m_currentFrame = m_player->GetPictureCount();
    const CHnmPlayer::OutputImage* image = m_player->GetOutputImage();
    const bool decoded = image->plane[0] != nullptr;
    // The picture goes at the rectangle's top-left corner only when it fits
    // there whole; a decoded picture larger than the movie's frame is not
    // drawn either.
    const int32_t w = decoded ? image->width : m_frameSurface->width;
    const int32_t h = decoded ? image->height : m_frameSurface->height;
    const bool fits = target->data && rect.left >= 0 && rect.top >= 0 && target->pitch >= 0 &&
                      w <= m_frameSurface->width + 1 && h <= m_frameSurface->height &&
                      int64_t(rect.left) + w <= target->width && int64_t(rect.top) + h <= target->height;
    uint8_t* destination =
        fits ? target->data + (static_cast<ptrdiff_t>(rect.top) * target->pitch + rect.left) * bytes : nullptr;
    if (!fits) {
      // Nothing is drawn.
    } else if (decoded) {
      // The YV12 converter reads one block: Y, then V, then U, with rows as
      // wide as the picture.
      xvid_gbl_convert_t convert;
      std::memset(&convert, 0, sizeof convert);
      convert.version = XVID_VERSION;
      convert.input.csp = XVID_CSP_YV12;
      convert.input.plane[0] = image->plane[0];
      convert.input.stride[0] = image->stride[0];
      convert.output.csp = green == 5 ? XVID_CSP_RGB555 : green == 6 ? XVID_CSP_RGB565 : XVID_CSP_BGRA;
      convert.output.plane[0] = destination;
      convert.output.stride[0] = target->pitch * bytes;
      convert.width = w;
      convert.height = h;
      convert.interlacing = 0;
      xvid_global(nullptr, XVID_GBL_CONVERT, &convert, nullptr);
    } else if (green == 5) {
      ConvertRgb24ToRgb16DitherX4(m_frameSurface->data, destination, w, h, target->pitch);
    } else if (green == 6) {
      ConvertRgb24ToRgb16Dither(m_frameSurface->data, destination, w, h, target->pitch);
    } else {
      ConvertRgb24ToRgb32(m_frameSurface->data, destination, w, h, target->pitch);
    }
  }
  target->flags &= Halvane::CSurface::kKeepMask;
  target->VirtualUnlock();
  m_newFrame = false;
  return 1;
}
