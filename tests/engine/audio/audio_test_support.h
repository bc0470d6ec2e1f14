// Test helpers: a recording DirectSound driver over our mixer in manual
// output, in-memory sound readers, and generated PCM.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/sound_manager.h"
#include "platform/dsound/dsound.h"

namespace audiotest {

// Wraps our device to count what the library asks of it.
class RecordingDevice final : public IDirectSound {
 public:
  RecordingDevice(IDirectSound* inner, DSCAPS caps) : inner_(inner), caps_(caps) {}
  HRESULT QueryInterface(REFIID iid, void** out) override { return inner_->QueryInterface(iid, out); }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      inner_->Release();
      delete this;
    }
    return left;
  }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown* outer) override {
    if (desc && !(desc->dwFlags & DSBCAPS_PRIMARYBUFFER)) {
      ++created;
      lastFlags = desc->dwFlags;
    }
    return inner_->CreateSoundBuffer(desc, out, outer);
  }
  HRESULT GetCaps(DSCAPS* caps) override {
    *caps = caps_;
    return DS_OK;
  }
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override {
    ++duplicated;
    return inner_->DuplicateSoundBuffer(original, duplicate);
  }
  HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
    lastLevel = level;
    return inner_->SetCooperativeLevel(window, level);
  }
  HRESULT GetSpeakerConfig(DWORD* config) override { return inner_->GetSpeakerConfig(config); }
  HRESULT SetSpeakerConfig(DWORD config) override { return inner_->SetSpeakerConfig(config); }

  static inline int created = 0;
  static inline int duplicated = 0;
  static inline DWORD lastFlags = 0;
  static inline DWORD lastLevel = 0;

 private:
  ~RecordingDevice() override = default;
  IDirectSound* inner_;
  DSCAPS caps_;
  ULONG refs_ = 1;
};

struct FakeDevice {
  std::string description;
  bool refuse = false;
  GUID guid{};
};

class FakeDriver final : public dsound::Driver {
 public:
  std::vector<FakeDevice> devices{{"Primary Sound Driver", false, {1, 0, 0, {0}}}};
  DSCAPS caps{};

  FakeDriver() { caps.dwSize = 96; }
  HRESULT Enumerate(LPDSENUMCALLBACKA callback, LPVOID context) override {
    for (auto& d : devices) callback(&d.guid, d.description.c_str(), "fake", context);
    return DS_OK;
  }
  HRESULT Create(const GUID* guid, IDirectSound** out) override {
    for (auto& d : devices) {
      if (guid && *guid == d.guid) {
        if (d.refuse) return DSERR_NODRIVER;
        IDirectSound* inner = nullptr;
        const HRESULT hr = dsound::CreateMixerDevice(&inner);
        if (FAILED(hr)) return hr;
        *out = new RecordingDevice(inner, caps);
        return DS_OK;
      }
    }
    return DSERR_NODRIVER;
  }
};

// Installs the fake driver with manual output for one test.
class AudioFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dsound::SetManualOutput(true);
    dsound::SetDriver(&driver);
    RecordingDevice::created = RecordingDevice::duplicated = 0;
  }
  void TearDown() override {
    manager.reset();
    dsound::SetDriver(nullptr);
    dsound::SetManualOutput(false);
  }
  HWND Window() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234)); }
  // Initialises and opens a fresh manager with the given flags.
  CSoundManager& Open(DWORD flags) {
    manager = std::make_unique<CSoundManager>();
    EXPECT_EQ(manager->Initialize(SOUND_LIBRARY_HEADER_VERSION, 0), 1);
    EXPECT_EQ(manager->Open(Window(), manager->GetDevice(0), flags), 1) << manager->GetErrorText();
    return *manager;
  }
  // Renders output frames and returns them (stereo, 22050 Hz by default).
  std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(dsound::RenderManual(out.data(), frames));
    return out;
  }

  FakeDriver driver;
  std::unique_ptr<CSoundManager> manager;
};

// A sound in memory, readable by the reader callbacks.
struct MemorySound {
  std::vector<uint8_t> data;
  DWORD rate = 22050, bits = 16, channels = 1;
  size_t position = 0;
  int opens = 0, reads = 0, closes = 0, seeks = 0;
  bool failOpen = false;
  bool failReads = false;

  static BOOL Open(const char*, DWORD* size, DWORD* rate, DWORD* bits, DWORD* channels, void* user) {
    auto* m = static_cast<MemorySound*>(user);
    ++m->opens;
    if (m->failOpen) return FALSE;
    *size = static_cast<DWORD>(m->data.size());
    *rate = m->rate;
    *bits = m->bits;
    *channels = m->channels;
    m->position = 0;
    return TRUE;
  }
  static BOOL Read(void* destination, DWORD count, void* user) {
    auto* m = static_cast<MemorySound*>(user);
    ++m->reads;
    if (m->failReads || m->position + count > m->data.size()) return FALSE;
    std::memcpy(destination, m->data.data() + m->position, count);
    m->position += count;
    return TRUE;
  }
  static LONG Seek(LONG offset, DWORD kind, void* user) {
    auto* m = static_cast<MemorySound*>(user);
    ++m->seeks;
    LONG base;
    if (kind == 1) base = 0;
    else if (kind == 2) base = static_cast<LONG>(m->position);
    else if (kind == 4) base = static_cast<LONG>(m->data.size());
    else return -1;
    m->position = static_cast<size_t>(base + offset);
    return static_cast<LONG>(m->position);
  }
  static BOOL Close(void* user) {
    ++static_cast<MemorySound*>(user)->closes;
    return TRUE;
  }
};

// 16-bit mono PCM whose sample i is a recognisable ramp value.
inline std::vector<uint8_t> Ramp16(size_t samples) {
  std::vector<uint8_t> bytes(samples * 2);
  for (size_t i = 0; i < samples; ++i) {
    const auto v = static_cast<int16_t>(static_cast<int>(i % 30000) - 15000);
    std::memcpy(&bytes[i * 2], &v, 2);
  }
  return bytes;
}

inline std::vector<uint8_t> Sine16(size_t frames, double frequency, double rate, double amplitude, int channels) {
  std::vector<uint8_t> bytes(frames * 2 * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lrint(amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
    for (int c = 0; c < channels; ++c) std::memcpy(&bytes[(i * channels + c) * 2], &v, 2);
  }
  return bytes;
}

}  // namespace audiotest
