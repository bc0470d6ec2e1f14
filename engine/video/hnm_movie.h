// The engine's movie object: CMovie is the abstract interface the movie item
// plays through; CHnmMovie plays HNM files with a CHnmPlayer into a memory
// surface and turns each new picture into the pixels of a target surface.
// A movie that cannot be opened is reported by throwing
// Halvane::CHnmMovieException.
#pragma once

#include "engine/base/exception.h"
#include "engine/render/color.h"
#include "engine/render/surface.h"
#include "engine/video/hnm_player.h"

#include <cstdint>
#include <memory>

namespace Halvane {
class CMovieException : public CException {
 public:
  using CException::CException;
};
class CHnmMovieException : public CMovieException {
 public:
  using CMovieException::CMovieException;
};
}  // namespace Halvane

class CMovie {
 public:
  // States.
  static constexpr int32_t kPaused = 0;
  static constexpr int32_t kStopped = 1;
  static constexpr int32_t kPlaying = 2;

  virtual ~CMovie() = default;
  virtual int32_t GetFlags() { return m_flags; }
  virtual int32_t AddFlags(int32_t flags) {
    m_flags |= flags;
    return flags;
  }
  virtual void SoundTrack(int32_t track) = 0;
  virtual int32_t GetSoundTrack() { return m_soundTrack; }
  virtual float GetVolume() { return m_volume; }
  virtual bool SetVolume(float volume) = 0;
  virtual int32_t GetFrameCount() { return m_frameCount; }
  virtual int32_t GetCurrentFrame() { return m_currentFrame; }
  virtual float GetTime() = 0;
  virtual float GetDuration() = 0;
  virtual float GetFrameRate() { return m_frameRate; }
  virtual int32_t GetHeight() { return m_height; }
  virtual int32_t GetWidth() { return m_width; }
  virtual Halvane::CSurface* GetFrameSurface() = 0;
  virtual void GetTextureRect(float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = m_textureRect[i];
  }
  virtual void Open(const char* path) = 0;
  virtual void Close() = 0;
  virtual int32_t Start() = 0;
  virtual void Pause(bool pause) = 0;
  virtual int32_t GetState() { return m_state; }
  virtual int32_t Stop() = 0;
  virtual int32_t Upload(Halvane::CSurface* target, const CRectangle& rectangle, bool clear) = 0;
  virtual void WaitFrame() = 0;
  virtual void Reserved(int32_t) {}

  void SetFillColor(uint32_t colour) { m_fillColor = colour; }
  uint32_t GetFillColor() const { return m_fillColor; }
  bool IsOpen() const { return m_open; }

 protected:
  float m_textureRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // u0, v0, u1, v1
  int32_t m_soundTrack = 0;
  int32_t m_height = 0;
  int32_t m_width = 0;
  int32_t m_flags = 0;
  float m_frameRate = 0.0f;
  float m_volume = 1.0f;
  bool m_open = false;
  int32_t m_frameCount = 0;
  int32_t m_currentFrame = 0;
  int32_t m_state = kStopped;
  uint32_t m_fillColor = 0;
};

class CHnmMovie : public CMovie {
 public:
  static constexpr int32_t kSlotCount = 16;

  CHnmMovie() = default;
  ~CHnmMovie() override;
  CHnmMovie(const CHnmMovie&) = delete;
  CHnmMovie& operator=(const CHnmMovie&) = delete;

  void SoundTrack(int32_t track) override;
  bool SetVolume(float volume) override;
  float GetTime() override;
  float GetDuration() override;
  Halvane::CSurface* GetFrameSurface() override;
  void Open(const char* path) override;
  void Close() override;
  int32_t Start() override;
  void Pause(bool pause) override;
  int32_t Stop() override;
  int32_t Upload(Halvane::CSurface* target, const CRectangle& rectangle, bool clear) override;
  void WaitFrame() override;

  CHnmPlayer* GetPlayer() { return m_player.get(); }
  bool HasNewFrame() const { return m_newFrame; }

  // The screen whose borders Upload fills: by default the target surface's
  // own size; the engine sets its display size.
  static void SetScreenSize(int32_t width, int32_t height);
  // The sound output of the movies opened afterwards: by default the
  // engine's sound manager; null restores it.
  static void SetSoundOutput(CHnmSoundOutput* output);

 private:
  std::shared_ptr<CHnmEvent> m_frameEvent;
  std::unique_ptr<CHnmPlayer> m_player;
  std::unique_ptr<CMemorySurface> m_frameSurface;
  bool m_newFrame = false;
};
