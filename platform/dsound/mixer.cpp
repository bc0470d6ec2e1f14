/*
 * Mixes the playing secondary buffers, here called voices, into 16-bit PCM and feeds the result to
 * an SDL audio device. Voices join and leave a shared list under mutex_. Render copies that list,
 * takes each voice's own lock, works out its gains from volume, pan and 3D position, and resamples
 * it into a float stereo accumulator. It then applies the master gain and clamps the sum into the
 * output. Output reaches the device in one of three ways: SDL's callback pulls it, AdvanceFrame
 * pushes one frame of it when the frame clock runs, or a caller renders it by hand. OpenOutput
 * must come before StartOutput, and CloseOutput undoes both.
 */
#include "platform/dsound/mixer.h"

#include <SDL.h>

#include "platform/win32/frame_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace dsound {
namespace {

// Atomic, so the audio thread can read the master gain during a mix without taking mutex_.
std::atomic<float> g_masterGain{1.0f};

// A monotonic clock, so the timestamps of mixes and the elapsed times that ReportedCursor measures
// never jump backwards.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// DirectSound's attenuation law: hundredths of a decibel, -10000 is silence.
float GainOf(LONG millibels) {
  // Anything at or below -10000 is exactly silent, where the formula would still give 10^-5.
  if (millibels <= DSBVOLUME_MIN) return 0.0f;
  if (millibels >= 0) return 1.0f;
  // Amplitude is 10^(dB/20), and in hundredths of a decibel that is 10^(mb/2000); for example -600
  // gives 10^-0.3, about 0.501.
  return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

struct Gains {
  float left;
  float right;
};

D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// With top (0,1,0) and front (0,0,1), Gains3D's Cross(top, front) gives (1,0,0), the right axis of
// the default listener.
D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Distance attenuation and azimuth of a positioned source, in DirectSound's
// left-handed frame (x right, y up, z ahead of a listener facing +z).
Gains Gains3D(const Voice& v, const DS3DLISTENER& l) {
  const DS3DBUFFER& p = v.params3d;
  // A disabled 3D buffer is neither attenuated nor panned here; only its own volume and pan apply.
  if (p.dwMode == DS3DMODE_DISABLE) return {1.0f, 1.0f};
  // A head-relative position is already measured from the listener; otherwise the listener's
  // position is subtracted.
  D3DVECTOR d = p.dwMode == DS3DMODE_HEADRELATIVE ? p.vPosition : Sub(p.vPosition, l.vPosition);
  D3DVECTOR front = l.vOrientFront;
  D3DVECTOR right = Cross(l.vOrientTop, front);
  float rn = std::sqrt(Dot(right, right));
  // The negated test also catches NaN, so parallel or zero orientation vectors fall back to +x as
  // the right axis.
  if (!(rn > 0.0f)) {
    right = {1.0f, 0.0f, 0.0f};
    rn = 1.0f;
  }
  // Head-relative sources ignore the listener's orientation and always pan against fixed +x.
  if (p.dwMode == DS3DMODE_HEADRELATIVE) right = {1.0f, 0.0f, 0.0f}, rn = 1.0f;
  const float dist = std::sqrt(Dot(d, d));
  // A non-positive minimum distance becomes 1, and a maximum below the minimum is raised to it.
  const float minD = p.flMinDistance > 0.0f ? p.flMinDistance : 1.0f;
  const float maxD = p.flMaxDistance > minD ? p.flMaxDistance : minD;
  const float rolloff = l.flRolloffFactor >= 0.0f ? l.flRolloffFactor : 1.0f;
  const float held = std::min(dist, maxD);
  // Gain is full inside minD and falls off with inverse distance beyond it, held at maxD: with
  // minD 1 and rolloff 1, distance 5 gives 1/(1+4) = 0.2.
  float gain = held <= minD ? 1.0f : minD / (minD + rolloff * (held - minD));
  if (dist > maxD && (v.flags & DSBCAPS_MUTE3DATMAXDISTANCE)) gain = 0.0f;
  // Side is the cosine between the source direction and the right axis, from -1 (left) to +1
  // (right); a source at distance zero counts as centred.
  float side = dist > 0.0f ? Dot(d, right) / (rn * dist) : 0.0f;
  if (!std::isfinite(side)) side = 0.0f;
  side = std::clamp(side, -1.0f, 1.0f);
  // Left is sqrt(1-side) and right is sqrt(1+side), each capped at 1, so a centred source loses
  // nothing; side 0.5 gives left 0.707 and right 1.
  return {gain * std::min(1.0f, std::sqrt(1.0f - side)), gain * std::min(1.0f, std::sqrt(1.0f + side))};
}

// 8-bit data is unsigned around 128 and is scaled into the 16-bit range (byte 0 gives -32768, byte
// 255 gives 32512); 16-bit samples are read with memcpy so the data needs no alignment.
template <typename T>
inline float Sample(const uint8_t* data, uint32_t index) {
  if constexpr (sizeof(T) == 1) {
    return static_cast<float>(static_cast<int>(data[index]) - 128) * 256.0f;
  } else {
    int16_t s;
    std::memcpy(&s, data + static_cast<size_t>(index) * 2, 2);
    return static_cast<float>(s);
  }
}

// Mixes one voice into the stereo accumulator with linear interpolation.
// Returns the number of source frames (32.32) the cursor moved.
template <typename T, int Channels>
uint64_t MixInto(Voice& v, float* acc, int frames, uint64_t step, Gains g) {
  const uint8_t* data = v.data->data();
  const uint32_t count = v.Frames();
  const uint64_t end = static_cast<uint64_t>(count) << 32;
  uint64_t pos = v.position;
  // A cursor left at or past the end, for example by a one-shot that ran out and was played again,
  // restarts at frame 0.
  if (pos >= end) pos = 0;
  uint64_t moved = 0;
  for (int i = 0; i < frames; ++i) {
    const uint32_t idx = static_cast<uint32_t>(pos >> 32);
    uint32_t next = idx + 1;
    // This is the partner for interpolation: at the last frame a looping voice blends towards
    // frame 0, while a one-shot repeats its last sample.
    if (next >= count) next = v.looping ? 0 : idx;
    // The low 32 bits are the fraction; for example pos 0x0000000280000000 is frame 2 and half of
    // the way to frame 3.
    const float frac = static_cast<float>(pos & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
    if constexpr (Channels == 1) {
      const float a = Sample<T>(data, idx);
      const float s = a + (Sample<T>(data, next) - a) * frac;
      acc[2 * i] += s * g.left;
      acc[2 * i + 1] += s * g.right;
    } else {
      const float al = Sample<T>(data, idx * 2), ar = Sample<T>(data, idx * 2 + 1);
      acc[2 * i] += (al + (Sample<T>(data, next * 2) - al) * frac) * g.left;
      acc[2 * i + 1] += (ar + (Sample<T>(data, next * 2 + 1) - ar) * frac) * g.right;
    }
    // With an 11025 Hz source in a 22050 Hz mix, step is 2^31, half a source frame per output
    // frame.
    pos += step;
    moved += step;
    if (pos >= end) {
      if (v.looping) {
        // A looping voice wraps by the buffer length, which keeps any fractional part.
        pos %= end;
      } else {
        // A one-shot stops, is marked at its end and parks its cursor exactly on the end, leaving
        // the rest of this mix silent; moved still counts the whole final step.
        v.playing = false;
        v.atEnd = true;
        pos = end;
        break;
      }
    }
  }
  v.position = pos;
  return moved;
}

}  // namespace

void SetMasterGain(float gain) { g_masterGain.store(std::clamp(gain, 0.0f, 1.0f)); }
float GetMasterGain() { return g_masterGain.load(); }

DS3DBUFFER DefaultBuffer3D() {
  // Zero-initialisation leaves position and velocity at the origin, the mode at normal and the
  // cone's outside volume at 0.
  DS3DBUFFER p{};
  p.dwSize = 64;
  p.dwInsideConeAngle = 360;
  p.dwOutsideConeAngle = 360;
  p.vConeOrientation = {0.0f, 0.0f, 1.0f};
  p.flMinDistance = 1.0f;
  p.flMaxDistance = 1000000000.0f;
  return p;
}

DS3DLISTENER DefaultListener() {
  // The listener faces +z with +y up, and its distance, rolloff and Doppler factors are all 1.
  DS3DLISTENER l{};
  l.dwSize = 64;
  l.vOrientFront = {0.0f, 0.0f, 1.0f};
  l.vOrientTop = {0.0f, 1.0f, 0.0f};
  l.flDistanceFactor = 1.0f;
  l.flRolloffFactor = 1.0f;
  l.flDopplerFactor = 1.0f;
  return l;
}

// The byte offset becomes a 32.32 frame position, rounded down to a whole frame. A block align of
// 0 is treated as 1, so nothing divides by zero: with block align 4, byte 10 becomes frame 2.
void Voice::SetCursorFromReport(DWORD bytes) {
  const DWORD size = Bytes();
  // An offset at or past the size parks a one-shot at its end, while a looping voice restarts at 0
  // rather than wrapping.
  if (bytes >= size) {
    if (!looping) {
      atEnd = true;
      position = static_cast<uint64_t>(Frames()) << 32;
      return;
    }
    bytes = 0;
  }
  position = static_cast<uint64_t>(bytes / std::max<WORD>(1, format.nBlockAlign)) << 32;
}

MixerCore::MixerCore() {
  // The default mix format is 22050 Hz, 16-bit stereo, 4 bytes per frame, until SetMixFormat
  // replaces it.
  format_.wFormatTag = WAVE_FORMAT_PCM;
  format_.nChannels = 2;
  format_.nSamplesPerSec = 22050;
  format_.wBitsPerSample = 16;
  format_.nBlockAlign = 4;
  format_.nAvgBytesPerSec = 22050 * 4;
  listener_ = DefaultListener();
}

// Closing the output first stops SDL from calling Callback with this object once its members are
// gone.
MixerCore::~MixerCore() { CloseOutput(); }

void MixerCore::Add(const std::shared_ptr<Voice>& voice) {
  std::lock_guard lock(mutex_);
  voices_.push_back(voice);
}

// Removal goes by address and drops every entry holding that voice. It waits for a mix in
// progress, because Render holds mutex_ for the whole mix.
void MixerCore::Remove(const Voice* voice) {
  std::lock_guard lock(mutex_);
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [voice](const std::shared_ptr<Voice>& v) { return v.get() == voice; }),
                voices_.end());
}

WAVEFORMATEX MixerCore::MixFormat() const {
  std::lock_guard lock(mutex_);
  return format_;
}

bool MixerCore::SetMixFormat(const WAVEFORMATEX& f) {
  // Only 16-bit PCM, mono or stereo, at 8000 to 192000 Hz is accepted; any other format leaves the
  // mix format unchanged.
  if (f.wFormatTag != WAVE_FORMAT_PCM || (f.nChannels != 1 && f.nChannels != 2) ||
      (f.wBitsPerSample != 16) || f.nSamplesPerSec < 8000 || f.nSamplesPerSec > 192000)
    return false;
  WAVEFORMATEX format = f;
  // Block align and byte rate are recomputed rather than taken from the caller: 44100 Hz stereo
  // gives 4 and 176400.
  format.nBlockAlign = static_cast<WORD>(f.nChannels * 2);
  format.nAvgBytesPerSec = f.nSamplesPerSec * format.nBlockAlign;
  format.cbSize = 0;
  bool same;
  {
    std::lock_guard lock(mutex_);
    // Bits per sample is always 16 here, so channels and rate alone decide whether the device must
    // be reopened.
    same = format_.nChannels == format.nChannels && format_.nSamplesPerSec == format.nSamplesPerSec;
    format_ = format;
  }
  if (realtime_.load()) {
    std::lock_guard lock(outputMutex_);
    // An output not yet started opens in the new format; one that already
    // plays this format stays: closing it waits for the audio thread's
    // current buffer, time lost for nothing.
    if (!device_ || same) return true;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    // The device reopens with the new format, and the result of that open is the result of the
    // call.
    return OpenDevice(format);
  }
  return true;
}

DS3DLISTENER MixerCore::GetListener() const {
  std::lock_guard lock(mutex_);
  return listener_;
}

void MixerCore::SetListener(const DS3DLISTENER& listener) {
  std::lock_guard lock(mutex_);
  listener_ = listener;
  // The record's size is forced to 64 whatever the caller passed.
  listener_.dwSize = 64;
}

// The caller holds outputMutex_. No allowed changes are passed, so SDL converts to the requested
// spec and `have` needs no checking; unpausing starts playback at once.
bool MixerCore::OpenDevice(const WAVEFORMATEX& format) {
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(format.nSamplesPerSec);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(format.nChannels);
  want.samples = 512;
  // A frame-clocked mixer queues what its frames mix.
  want.callback = frameClocked_.load() ? nullptr : &MixerCore::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device_) return false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

bool MixerCore::OpenOutput() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // Whether the frame clock runs is read once, here, and decides both how OpenDevice feeds the
  // device and how ReportedCursor moves.
  frameClocked_.store(win32::FrameClockRuns());
  realtime_.store(true);
  return true;
}

bool MixerCore::StartOutput() {
  if (!realtime_.load()) return true;  // mixed by hand, no device
  std::lock_guard lock(outputMutex_);
  return device_ || OpenDevice(MixFormat());
}

void MixerCore::CloseOutput() {
  // The exchange makes a second close return at once, so the audio subsystem is quit once for each
  // successful OpenOutput.
  if (!realtime_.exchange(false)) return;
  {
    std::lock_guard lock(outputMutex_);
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// This runs on SDL's audio thread: len is in bytes. The buffer is taken to be heard from now for
// its play time, which is at least 1 ns so ReportedCursor never divides by zero; 512 frames at
// 22050 Hz last 23219954 ns.
void MixerCore::Callback(void* self, uint8_t* stream, int len) {
  auto* core = static_cast<MixerCore*>(self);
  const WAVEFORMATEX f = core->MixFormat();
  const int frames = len / f.nBlockAlign;
  core->Render(reinterpret_cast<int16_t*>(stream), frames, NowNs(),
               std::max<int64_t>(1, static_cast<int64_t>(frames) * 1000000000LL / f.nSamplesPerSec));
}

// A mix by hand carries no real timing, so it records start 0 and length 1.
void MixerCore::Render(int16_t* out, int frames) { Render(out, frames, 0, 1); }

void MixerCore::AdvanceFrame() {
  const WAVEFORMATEX f = MixFormat();
  // The frames' sample counts add up to the rate each second.
  frameRemainder_ += f.nSamplesPerSec;
  // The remainder carries the leftover samples: at 22050 Hz the calls render 367 frames (30 left
  // over), then 368 frames (0 left over), 367.5 on average.
  const int frames = static_cast<int>(frameRemainder_ / 60);
  frameRemainder_ %= 60;
  frameMix_.assign(static_cast<size_t>(frames) * f.nChannels, 0);
  // The mix runs under mutex_ before outputMutex_ is taken, so this method never holds both locks
  // at once.
  Render(frameMix_.data(), frames);
  std::lock_guard lock(outputMutex_);
  if (!device_) return;
  // No more than a quarter of a second waits to be heard: a run faster than
  // the sound drops what it cannot play rather than fall behind.
  const Uint32 bytes = static_cast<Uint32>(frameMix_.size() * sizeof(int16_t));
  if (SDL_GetQueuedAudioSize(device_) < f.nAvgBytesPerSec / 4) SDL_QueueAudio(device_, frameMix_.data(), bytes);
}

void MixerCore::Render(int16_t* out, int frames, int64_t startNs, int64_t lengthNs) {
  if (frames <= 0) return;
  // Format, listener and the voice list stay fixed for the whole mix. The voices are copied into
  // snapshot_, and accumulator_ is refilled in place, keeping its capacity from call to call.
  std::unique_lock lock(mutex_);
  const WAVEFORMATEX f = format_;
  const DS3DLISTENER listener = listener_;
  snapshot_ = voices_;
  // The accumulator is always stereo; mono output is folded down only at the end.
  accumulator_.assign(static_cast<size_t>(frames) * 2, 0.0f);
  float* acc = accumulator_.data();
  for (auto& vp : snapshot_) {
    Voice& v = *vp;
    // Each voice is locked inside mutex_, so writes made through Lock and Unlock never land in the
    // middle of its mix.
    std::lock_guard vl(v.mutex);
    // Stopped or empty voices are skipped, and their cursor reports are left as they were.
    if (!v.playing || !v.data || v.Frames() == 0) continue;
    const DWORD rate = v.frequency ? v.frequency : v.format.nSamplesPerSec;
    // A frequency of 0 means the buffer's own rate. The step is source frames per output frame in
    // 32.32: a 44100 Hz voice in a 22050 Hz mix steps 2 << 32.
    const uint64_t step = (static_cast<uint64_t>(rate) << 32) / f.nSamplesPerSec;
    Gains g{GainOf(v.volume), GainOf(v.volume)};
    // Pan only attenuates the opposite side: pan +2000 multiplies left by 10^-1 = 0.1 and leaves
    // right alone.
    if (v.pan > 0) g.left *= GainOf(-v.pan);
    if (v.pan < 0) g.right *= GainOf(v.pan);
    if (v.flags & DSBCAPS_CTRL3D) {
      const Gains g3 = Gains3D(v, listener);
      g.left *= g3.left;
      g.right *= g3.right;
    }
    // The start position, the advance and the timing are kept with the voice, so ReportedCursor
    // can place the cursor within this mix.
    v.reportBase = v.position;
    uint64_t moved;
    // 8-bit data is mixed as unsigned bytes; every other depth is read as 16-bit, and every
    // channel count other than 1 as stereo.
    if (v.format.wBitsPerSample == 8)
      moved = v.format.nChannels == 1 ? MixInto<uint8_t, 1>(v, acc, frames, step, g)
                                      : MixInto<uint8_t, 2>(v, acc, frames, step, g);
    else
      moved = v.format.nChannels == 1 ? MixInto<int16_t, 1>(v, acc, frames, step, g)
                                      : MixInto<int16_t, 2>(v, acc, frames, step, g);
    v.reportAdvance = moved;
    v.reportStartNs = startNs;
    v.reportLengthNs = lengthNs;
    v.reportValid = true;
  }
  // Clearing the snapshot drops its references, so removed voices are not kept alive until the
  // next mix.
  snapshot_.clear();
  const float master = g_masterGain.load();
  for (int i = 0; i < frames; ++i) {
    float l = acc[2 * i] * master, r = acc[2 * i + 1] * master;
    if (f.nChannels == 1) {
      // Mono output averages left and right; every sample is clamped before lrint rounds it to the
      // nearest value, so loud mixes saturate instead of wrapping.
      out[i] = static_cast<int16_t>(std::lrint(std::clamp((l + r) * 0.5f, -32768.0f, 32767.0f)));
    } else {
      out[2 * i] = static_cast<int16_t>(std::lrint(std::clamp(l, -32768.0f, 32767.0f)));
      out[2 * i + 1] = static_cast<int16_t>(std::lrint(std::clamp(r, -32768.0f, 32767.0f)));
    }
  }
}

DWORD MixerCore::ReportedCursor(const Voice& v) const {
  const uint32_t frames = v.Frames();
  const DWORD align = v.format.nBlockAlign;
  // The output's cursor moves between two mixes; a frame-clocked one stands
  // where the last frame's mix left it.
  const bool between = realtime_.load() && !frameClocked_.load();
  // A finished one-shot reads as its size, unless a callback-driven mix is still playing its last
  // part; then it keeps interpolating towards the end.
  if (v.atEnd && !v.playing && (!between || !v.reportValid)) return v.Bytes();
  uint64_t pos = v.position;
  if (between && v.reportValid) {
    const int64_t elapsed = NowNs() - v.reportStartNs;
    // The cursor moves linearly through the last mix by the fraction of its length that has
    // elapsed: with base frame 100, advance 512 and half the length gone, it reads frame 356.
    const double t = std::clamp(static_cast<double>(elapsed) / static_cast<double>(v.reportLengthNs), 0.0, 1.0);
    pos = v.reportBase + static_cast<uint64_t>(static_cast<double>(v.reportAdvance) * t);
    const uint64_t end = static_cast<uint64_t>(frames) << 32;
    if (pos >= end) {
      if (!v.looping) return v.Bytes();
      // A looping voice wraps, and a buffer of no frames reads 0.
      pos = end ? pos % end : 0;
    }
  }
  const uint64_t frame = pos >> 32;
  if (frame >= frames) return v.Bytes();
  // The byte offset is always a whole number of frames.
  return static_cast<DWORD>(frame * align);
}

}  // namespace dsound
