// Platform-internal: the software mixer behind our DirectSound objects.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dsound/dsound.h"

namespace dsound {

// One secondary buffer as the mixer sees it. Its mutex is the buffer's lock:
// Lock takes it and Unlock releases it, and the mixer holds it while it reads
// the buffer, so writes into a playing buffer never tear.
struct Voice {
  std::recursive_mutex mutex;
  DWORD flags = 0;
  WAVEFORMATEX format{};
  std::shared_ptr<std::vector<uint8_t>> data;  // shared with duplicates
  LONG volume = 0;
  LONG pan = 0;
  DWORD frequency = 0;
  bool playing = false;
  bool looping = false;
  bool atEnd = false;        // a one-shot play ran out: the cursor reads the size
  uint64_t position = 0;     // frames, 32.32 fixed point
  DS3DBUFFER params3d{};
  // What the last mix call covered, so cursors move smoothly between calls.
  // Kept with the voice, under its lock, so a reader never pairs one call's
  // positions with another call's timing.
  bool reportValid = false;
  uint64_t reportBase = 0;
  uint64_t reportAdvance = 0;
  int64_t reportStartNs = 0;
  int64_t reportLengthNs = 1;

  DWORD Bytes() const { return data ? static_cast<DWORD>(data->size()) : 0; }
  DWORD Frames() const { return format.nBlockAlign ? Bytes() / format.nBlockAlign : 0; }
  void SetCursorFromReport(DWORD bytes);
};

class MixerCore {
 public:
  MixerCore();
  ~MixerCore();

  void Add(const std::shared_ptr<Voice>& voice);
  void Remove(const Voice* voice);

  WAVEFORMATEX MixFormat() const;
  bool SetMixFormat(const WAVEFORMATEX& format);
  DS3DLISTENER GetListener() const;
  void SetListener(const DS3DLISTENER& listener);

  // The sound card's output: OpenOutput readies the audio system (false
  // when there is none), StartOutput opens the device at the first buffer
  // made, so a device made only to read its capabilities and released
  // never opens it (closing waits for the audio thread's current buffer).
  bool OpenOutput();
  bool StartOutput();
  void CloseOutput();

  // In a scripted run the voices follow the frame clock (frame_clock.h):
  // FrameClocked says so (from OpenOutput on), and AdvanceFrame, at each
  // present, mixes the frame's 1/60 s of sound, moving the cursors and ending
  // the voices that run out; the output plays what it mixed, as far as it
  // keeps up, or silence.
  bool FrameClocked() const { return frameClocked_.load(); }
  void AdvanceFrame();

  // Mixes every playing voice into frames of interleaved 16-bit output in the
  // mix format, moving their cursors.
  void Render(int16_t* out, int frames);
  // The same, for output heard from startNs for lengthNs.
  void Render(int16_t* out, int frames, int64_t startNs, int64_t lengthNs);
  // The play cursor in bytes; the voice's mutex is held by the caller.
  DWORD ReportedCursor(const Voice& voice) const;

 private:
  static void Callback(void* self, uint8_t* stream, int len);
  bool OpenDevice(const WAVEFORMATEX& format);

  mutable std::mutex mutex_;  // voices, format and listener
  std::vector<std::shared_ptr<Voice>> voices_;
  WAVEFORMATEX format_{};
  DS3DLISTENER listener_{};
  std::vector<float> accumulator_;
  std::vector<std::shared_ptr<Voice>> snapshot_;

  std::mutex outputMutex_;
  uint32_t device_ = 0;
  std::atomic<bool> realtime_{false};
  std::atomic<bool> frameClocked_{false};
  std::vector<int16_t> frameMix_;  // AdvanceFrame's output
  uint64_t frameRemainder_ = 0;    // of the frames' sample counts, in 60ths
};

}  // namespace dsound
