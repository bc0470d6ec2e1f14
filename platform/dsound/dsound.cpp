// DirectSound over our own mixer. Every secondary buffer is mixed into the
// primary buffer's format and handed to SDL2 audio output, which converts it
// for the real device. Objects lock themselves and never call back into the
// engine, so the engine may call them under its own locks from any thread.
#include "platform/dsound/dsound.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/dsound/mixer.h"
#include "platform/win32/frame_clock.h"

const GUID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IKsPropertySet = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
const GUID DSPROPSETID_EAX_ReverbProperties = {0x4A4E6FC1, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID DSPROPSETID_EAXBUFFER_ReverbProperties = {0x4A4E6FC0, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace dsound {
namespace {

std::atomic<Driver*> g_driver{nullptr};
std::atomic<bool> g_manual{false};
std::mutex g_currentMutex;
std::weak_ptr<MixerCore> g_current;

class SoundBuffer;

// The 3D, listener and property-set interfaces live inside their buffer and
// share its reference count and its QueryInterface, as aggregated COM
// objects do.
template <class Interface>
class Inner : public Interface {
 public:
  explicit Inner(IUnknown* outer) : outer_(outer) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    return outer_->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return outer_->AddRef(); }
  ULONG Release() override { return outer_->Release(); }

 private:
  IUnknown* outer_;
};

class Buffer3D final : public Inner<IDirectSound3DBuffer> {
 public:
  Buffer3D(IUnknown* outer, SoundBuffer* owner) : Inner(outer), owner_(owner) {}
  HRESULT GetAllParameters(DS3DBUFFER* params) override;
  HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) override;

 private:
  SoundBuffer* owner_;
};

class Listener final : public Inner<IDirectSound3DListener> {
 public:
  Listener(IUnknown* outer, SoundBuffer* owner) : Inner(outer), owner_(owner) {}
  HRESULT GetAllParameters(DS3DLISTENER* params) override;
  HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) override;

 private:
  SoundBuffer* owner_;
};

class PropertySet final : public Inner<IKsPropertySet> {
 public:
  explicit PropertySet(IUnknown* outer) : Inner(outer) {}
  // Our mixer has no environmental reverb: every property is unsupported.
  HRESULT Get(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG, ULONG* returned) override {
    if (returned) *returned = 0;
    return E_NOTIMPL;
  }
  HRESULT Set(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG) override { return E_NOTIMPL; }
  HRESULT QuerySupport(REFGUID, ULONG, ULONG* support) override {
    if (!support) return DSERR_INVALIDPARAM;
    *support = 0;
    return S_OK;
  }
};

class SoundBuffer final : public win32::CRefCounted<IDirectSoundBuffer, std::atomic<ULONG>> {
 public:
  SoundBuffer(std::shared_ptr<MixerCore> core, std::shared_ptr<Voice> voice, bool primary)
      : core_(std::move(core)), voice_(std::move(voice)), primary_(primary), buffer3d_(this, this),
        listener_(this, this), properties_(this) {
    if (!primary_) core_->Add(voice_);
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    const bool has3d = (voice_->flags & DSBCAPS_CTRL3D) != 0;
    if (!primary_ && has3d && iid == IID_IDirectSound3DBuffer) {
      *out = static_cast<IDirectSound3DBuffer*>(&buffer3d_);
    } else if (!primary_ && has3d && iid == IID_IKsPropertySet) {
      *out = static_cast<IKsPropertySet*>(&properties_);
    } else if (primary_ && has3d && iid == IID_IDirectSound3DListener) {
      *out = static_cast<IDirectSound3DListener*>(&listener_);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  HRESULT GetCaps(DSBCAPS* caps) override {
    if (!caps) return DSERR_INVALIDPARAM;
    caps->dwSize = 20;
    caps->dwFlags = voice_->flags;
    caps->dwBufferBytes = voice_->Bytes();
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
  }
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    if (primary_) {
      if (play) *play = 0;
      if (write) *write = 0;
      return DS_OK;
    }
    std::lock_guard lock(voice_->mutex);
    DWORD cursor = core_->ReportedCursor(*voice_);
    if (play) *play = cursor;
    if (write) {
      const DWORD bytes = voice_->Bytes();
      const DWORD ahead = voice_->format.nAvgBytesPerSec / 100 / std::max<DWORD>(1, voice_->format.nBlockAlign) *
                          voice_->format.nBlockAlign;
      *write = bytes ? (std::min(cursor, bytes) + ahead) % bytes : 0;
    }
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
    WAVEFORMATEX f = primary_ ? core_->MixFormat() : voice_->format;
    if (format) {
      if (size < 16) return DSERR_INVALIDPARAM;
      std::memcpy(format, &f, std::min<size_t>(size, sizeof(WAVEFORMATEX)));
    }
    if (written) *written = std::min<DWORD>(size, 18);
    return DS_OK;
  }
  HRESULT GetVolume(LONG* volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    std::lock_guard lock(voice_->mutex);
    *volume = voice_->volume;
    return DS_OK;
  }
  HRESULT GetPan(LONG* pan) override {
    if (!pan) return DSERR_INVALIDPARAM;
    std::lock_guard lock(voice_->mutex);
    *pan = voice_->pan;
    return DS_OK;
  }
  HRESULT GetFrequency(DWORD* frequency) override {
    if (!frequency) return DSERR_INVALIDPARAM;
    std::lock_guard lock(voice_->mutex);
    *frequency = voice_->frequency ? voice_->frequency : voice_->format.nSamplesPerSec;
    return DS_OK;
  }
  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard lock(voice_->mutex);
    *status = 0;
    if (voice_->playing) *status = DSBSTATUS_PLAYING | (voice_->looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
  }
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* p1, DWORD* n1, LPVOID* p2, DWORD* n2, DWORD) override {
    if (primary_ || !p1 || !n1) return DSERR_INVALIDPARAM;
    const DWORD size = voice_->Bytes();
    if (offset >= size || bytes > size || bytes == 0) return DSERR_INVALIDPARAM;
    voice_->mutex.lock();
    uint8_t* base = voice_->data->data();
    const DWORD first = std::min(bytes, size - offset);
    *p1 = base + offset;
    *n1 = first;
    if (p2) *p2 = first < bytes ? base : nullptr;
    if (n2) *n2 = first < bytes ? bytes - first : 0;
    return DS_OK;
  }
  HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override {
    if (primary_) return DSERR_INVALIDPARAM;
    voice_->mutex.unlock();
    return DS_OK;
  }
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    if (primary_) return DS_OK;
    std::lock_guard lock(voice_->mutex);
    if (voice_->atEnd) {
      voice_->position = 0;
      voice_->atEnd = false;
    }
    voice_->playing = true;
    voice_->looping = (flags & DSBPLAY_LOOPING) != 0;
    voice_->reportValid = false;
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD position) override {
    if (primary_) return DSERR_INVALIDCALL;
    std::lock_guard lock(voice_->mutex);
    const DWORD frames = voice_->Frames();
    DWORD frame = position / std::max<DWORD>(1, voice_->format.nBlockAlign);
    if (frame >= frames) frame = frames ? frames - 1 : 0;
    voice_->position = static_cast<uint64_t>(frame) << 32;
    voice_->atEnd = false;
    voice_->reportValid = false;
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX* format) override {
    if (!format) return DSERR_INVALIDPARAM;
    if (!primary_) return DSERR_INVALIDCALL;
    return core_->SetMixFormat(*format) ? DS_OK : DSERR_INVALIDPARAM;
  }
  HRESULT SetVolume(LONG volume) override {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard lock(voice_->mutex);
    voice_->volume = volume;
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard lock(voice_->mutex);
    voice_->pan = pan;
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD frequency) override {
    if (frequency != 0 && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
      return DSERR_INVALIDPARAM;
    std::lock_guard lock(voice_->mutex);
    voice_->frequency = frequency;
    return DS_OK;
  }
  HRESULT Stop() override {
    if (primary_) return DS_OK;
    std::lock_guard lock(voice_->mutex);
    if (voice_->playing) {
      // Keep the cursor where the listener heard it, so a later Play resumes there.
      voice_->SetCursorFromReport(core_->ReportedCursor(*voice_));
    }
    voice_->playing = false;
    voice_->reportValid = false;
    return DS_OK;
  }
  HRESULT Restore() override { return DS_OK; }

  std::shared_ptr<MixerCore> core() const { return core_; }
  std::shared_ptr<Voice> voice() const { return voice_; }

 private:
  ~SoundBuffer() override = default;
  void OnFinalRelease() override {
    if (!primary_) core_->Remove(voice_.get());
  }
  friend class Buffer3D;
  friend class Listener;
  std::shared_ptr<MixerCore> core_;
  std::shared_ptr<Voice> voice_;
  bool primary_;
  Buffer3D buffer3d_;
  Listener listener_;
  PropertySet properties_;
};

HRESULT Buffer3D::GetAllParameters(DS3DBUFFER* params) {
  if (!params) return DSERR_INVALIDPARAM;
  std::lock_guard lock(owner_->voice_->mutex);
  *params = owner_->voice_->params3d;
  return DS_OK;
}
HRESULT Buffer3D::SetAllParameters(const DS3DBUFFER* params, DWORD) {
  if (!params) return DSERR_INVALIDPARAM;
  std::lock_guard lock(owner_->voice_->mutex);
  owner_->voice_->params3d = *params;
  return DS_OK;
}

HRESULT Listener::GetAllParameters(DS3DLISTENER* params) {
  if (!params) return DSERR_INVALIDPARAM;
  *params = owner_->core_->GetListener();
  return DS_OK;
}
HRESULT Listener::SetAllParameters(const DS3DLISTENER* params, DWORD) {
  if (!params) return DSERR_INVALIDPARAM;
  owner_->core_->SetListener(*params);
  return DS_OK;
}


bool ValidFormat(const WAVEFORMATEX* f) {
  if (!f || f->wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f->nChannels != 1 && f->nChannels != 2) return false;
  if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return false;
  if (f->nSamplesPerSec < DSBFREQUENCY_MIN || f->nSamplesPerSec > DSBFREQUENCY_MAX) return false;
  return f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

class Device final : public win32::CRefCounted<IDirectSound, std::atomic<ULONG>> {
 public:
  explicit Device(std::shared_ptr<MixerCore> core) : core_(std::move(core)) {}

  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown*) override {
    if (!desc || !out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!core_->StartOutput()) return DSERR_NODRIVER;
    auto voice = std::make_shared<Voice>();
    voice->flags = desc->dwFlags;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      voice->format = core_->MixFormat();
      *out = new (std::nothrow) SoundBuffer(core_, voice, true);
      return *out ? DS_OK : E_OUTOFMEMORY;
    }
    if (!ValidFormat(desc->lpwfxFormat)) return DSERR_INVALIDPARAM;
    // A positioned source is one point: DirectSound refuses stereo 3D buffers.
    if ((desc->dwFlags & DSBCAPS_CTRL3D) && desc->lpwfxFormat->nChannels != 1) return DSERR_INVALIDPARAM;
    const DWORD align = desc->lpwfxFormat->nBlockAlign;
    if (desc->dwBufferBytes < 4 || desc->dwBufferBytes > 0x0FFFFFFF || desc->dwBufferBytes % align)
      return DSERR_INVALIDPARAM;
    voice->format = *desc->lpwfxFormat;
    voice->format.cbSize = 0;
    voice->format.nAvgBytesPerSec = voice->format.nSamplesPerSec * align;
    try {
      voice->data = std::make_shared<std::vector<uint8_t>>(desc->dwBufferBytes,
                                                           voice->format.wBitsPerSample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    voice->params3d = DefaultBuffer3D();
    *out = new (std::nothrow) SoundBuffer(core_, voice, false);
    return *out ? DS_OK : E_OUTOFMEMORY;
  }
  HRESULT GetCaps(DSCAPS* caps) override {
    if (!caps) return DSERR_INVALIDPARAM;
    std::memset(caps, 0, sizeof *caps);
    caps->dwSize = 96;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
  }
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override {
    if (!original || !duplicate) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    auto* source = dynamic_cast<SoundBuffer*>(original);
    if (!source || source->core() != core_) return DSERR_INVALIDPARAM;
    auto from = source->voice();
    auto voice = std::make_shared<Voice>();
    {
      std::lock_guard lock(from->mutex);
      voice->flags = from->flags;
      voice->format = from->format;
      voice->data = from->data;  // the PCM memory is shared
      voice->params3d = DefaultBuffer3D();
    }
    *duplicate = new (std::nothrow) SoundBuffer(core_, voice, false);
    return *duplicate ? DS_OK : E_OUTOFMEMORY;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    return level >= 1 && level <= 4 ? DS_OK : DSERR_INVALIDPARAM;
  }
  HRESULT GetSpeakerConfig(DWORD* config) override {
    if (!config) return DSERR_INVALIDPARAM;
    *config = speaker_;
    return DS_OK;
  }
  HRESULT SetSpeakerConfig(DWORD config) override {
    speaker_ = config;
    return DS_OK;
  }

 private:
  ~Device() override = default;
  void OnFinalRelease() override { core_->CloseOutput(); }
  std::shared_ptr<MixerCore> core_;
  std::atomic<DWORD> speaker_{0};
};

// A scripted run's present: the current mixer plays the frame's sound.
void AdvanceCurrentMixer() {
  std::shared_ptr<MixerCore> core;
  {
    std::lock_guard lock(g_currentMutex);
    core = g_current.lock();
  }
  if (core && core->FrameClocked()) core->AdvanceFrame();
}

BOOL Describe(LPDSENUMCALLBACKA callback, LPVOID context) {
  return callback(nullptr, "Primary Sound Driver", "orvex-mixer", context);
}

}  // namespace

void SetDriver(Driver* driver) { g_driver.store(driver); }
void SetManualOutput(bool manual) { g_manual.store(manual); }

bool RenderManual(int16_t* out, int frames) {
  std::shared_ptr<MixerCore> core;
  {
    std::lock_guard lock(g_currentMutex);
    core = g_current.lock();
  }
  if (!core || !out || frames < 0) return false;
  core->Render(out, frames);
  return true;
}

HRESULT CreateMixerDevice(IDirectSound** out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  auto core = std::make_shared<MixerCore>();
  if (!g_manual.load() && !core->OpenOutput()) return DSERR_NODRIVER;
  auto* device = new (std::nothrow) Device(core);
  if (!device) {
    core->CloseOutput();
    return E_OUTOFMEMORY;
  }
  {
    std::lock_guard lock(g_currentMutex);
    g_current = core;
  }
  if (core->FrameClocked()) win32::SetFrameClockHook(win32::FrameClockSlot::kSound, &AdvanceCurrentMixer);
  *out = device;
  return DS_OK;
}

}  // namespace dsound

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
  if (!callback) return DSERR_INVALIDPARAM;
  if (auto* driver = dsound::g_driver.load()) return driver->Enumerate(callback, context);
  dsound::Describe(callback, context);
  return DS_OK;
}

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, IUnknown*) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (auto* driver = dsound::g_driver.load()) return driver->Create(device, out);
  if (device) return DSERR_NODRIVER;
  return dsound::CreateMixerDevice(out);
}
