#include "platform/dsound/dsound.h"
// Direct3D and DirectSound share their vector type, so both headers go together.
#include "platform/d3d9/d3d9.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/scripted_run.h"

namespace {

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dsound::SetManualOutput(true);
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    DSBUFFERDESC primary{};
    primary.dwSize = 36;
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    ASSERT_EQ(ds->CreateSoundBuffer(&primary, &this->primary, nullptr), DS_OK);
    WAVEFORMATEX mix{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    ASSERT_EQ(this->primary->SetFormat(&mix), DS_OK);
  }
  void TearDown() override {
    for (auto* b : buffers) b->Release();
    primary->Release();
    ds->Release();
    dsound::SetManualOutput(false);
  }
  IDirectSoundBuffer* Make(DWORD bytes, WORD channels, DWORD rate, DWORD flags, int16_t fill) {
    WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, rate * channels * 2u, static_cast<WORD>(channels * 2), 16, 0};
    DSBUFFERDESC d{};
    d.dwSize = 36;
    d.dwFlags = flags;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    void *p1, *p2;
    DWORD n1, n2;
    EXPECT_EQ(b->Lock(0, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    auto* s = static_cast<int16_t*>(p1);
    for (DWORD i = 0; i < n1 / 2; ++i) s[i] = fill;
    b->Unlock(p1, n1, p2, n2);
    buffers.push_back(b);
    return b;
  }
  std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(dsound::RenderManual(out.data(), frames));
    return out;
  }
  IDirectSound* ds = nullptr;
  IDirectSoundBuffer* primary = nullptr;
  std::vector<IDirectSoundBuffer*> buffers;
};

TEST_F(MixerTest, VolumeLawAndOneChannelPan) {
  auto* b = Make(4000, 1, 22050, 0x100E2, 10000);
  b->Play(0, 0, DSBPLAY_LOOPING);
  struct Case {
    LONG volume, pan;
    double left, right;
  } cases[] = {
      {0, 0, 10000, 10000},       {-602, 0, 5000, 5000},   {-10000, 0, 0, 0},
      {0, 602, 5000, 10000},      {0, -2000, 10000, 1000}, {0, 10000, 0, 10000},
  };
  for (const auto& c : cases) {
    b->SetVolume(c.volume);
    b->SetPan(c.pan);
    auto out = Render(8);
    EXPECT_NEAR(out[0], c.left, 5) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[1], c.right, 5) << c.volume << " " << c.pan;
  }
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetPan(-10001), DSERR_INVALIDPARAM);
}

TEST_F(MixerTest, CursorsFollowTheRateAndStopAtTheEnd) {
  auto* b = Make(2000, 1, 11025, 0x100E2, 1);
  DWORD play = 0, write = 0;
  b->Play(0, 0, 0);
  Render(400);  // 200 source frames at half the mix rate
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 400u);
  EXPECT_EQ(write, 400u + 220u);
  b->SetFrequency(22050);
  Render(100);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 600u);
  Render(2000);
  DWORD status = 7;
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 2000u);  // a one-shot reads its size until replayed
  b->Play(0, 0, DSBPLAY_LOOPING);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
  Render(1100);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 200u);  // wrapped
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // Stop keeps the cursor.
  b->Stop();
  Render(100);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 200u);
}

TEST_F(MixerTest, LocksWrapAndDuplicatesShareMemory) {
  auto* b = Make(1000, 1, 22050, 0x100E2, 0);
  void *p1, *p2;
  DWORD n1, n2;
  ASSERT_EQ(b->Lock(900, 300, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 200u);
  std::memset(p2, 0, n2);
  static_cast<int16_t*>(p2)[0] = 1234;
  b->Unlock(p1, n1, p2, n2);
  IDirectSoundBuffer* dup = nullptr;
  ASSERT_EQ(ds->DuplicateSoundBuffer(b, &dup), DS_OK);
  buffers.push_back(dup);
  dup->Play(0, 0, 0);
  dup->SetVolume(-602);
  auto out = Render(1);
  EXPECT_NEAR(out[0], 617, 2);
  EXPECT_EQ(b->Lock(0, 2000, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
}

TEST_F(MixerTest, PositionedSourcesAreMonoAndAttenuated) {
  WAVEFORMATEX stereo{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  DSBUFFERDESC d{36, 0x100E2 | DSBCAPS_CTRL3D, 4000, 0, &stereo, {}};
  IDirectSoundBuffer* refused = nullptr;
  EXPECT_EQ(ds->CreateSoundBuffer(&d, &refused, nullptr), DSERR_INVALIDPARAM);

  auto* b = Make(4000, 1, 22050, 0x100E2 | DSBCAPS_CTRL3D, 8000);
  void* out3d = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, &out3d), S_OK);
  auto* b3d = static_cast<IDirectSound3DBuffer*>(out3d);
  void* props = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IKsPropertySet, &props), S_OK);
  ULONG support = 9;
  static_cast<IKsPropertySet*>(props)->QuerySupport(DSPROPSETID_EAX_ReverbProperties, 0, &support);
  EXPECT_EQ(support, 0u);
  static_cast<IKsPropertySet*>(props)->Release();
  b->Play(0, 0, DSBPLAY_LOOPING);
  struct Case {
    float x, z;
    double left, right;
  } cases[] = {{0, 1, 8000, 8000}, {0, 4, 2000, 2000}, {2, 0, 0, 4000}, {-1, 0, 8000, 0}};
  for (const auto& c : cases) {
    DS3DBUFFER p{};
    b3d->GetAllParameters(&p);
    p.vPosition = {c.x, 0, c.z};
    b3d->SetAllParameters(&p, DS3D_IMMEDIATE);
    auto out = Render(4);
    EXPECT_NEAR(out[0], c.left, 3) << c.x << "," << c.z;
    EXPECT_NEAR(out[1], c.right, 3) << c.x << "," << c.z;
  }
  b3d->Release();
}

// The dummy audio driver gives one output at a time: a second open fails
// while ours holds the sound card.
bool SoundCardIsFree() {
  SDL_AudioSpec want{};
  want.freq = 22050;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (id) SDL_CloseAudioDevice(id);
  return id != 0;
}

// A device made only to read its capabilities never takes the sound card;
// its first buffer does, a change of the mix format keeps it, and the
// device's release gives it back.
TEST(SoundCard, TakenAtTheFirstBufferAndGivenBackWithTheDevice) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) GTEST_SKIP() << "no audio driver";
  if (std::strcmp(SDL_GetCurrentAudioDriver(), "dummy") != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    GTEST_SKIP() << "needs the dummy audio driver";
  }
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  DSCAPS caps{};
  caps.dwSize = 96;
  EXPECT_EQ(ds->GetCaps(&caps), DS_OK);
  EXPECT_TRUE(SoundCardIsFree());

  DSBUFFERDESC desc{};
  desc.dwSize = 36;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
  EXPECT_FALSE(SoundCardIsFree());
  for (DWORD rate : {22050u, 22050u, 44100u}) {
    WAVEFORMATEX mix{WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0};
    EXPECT_EQ(primary->SetFormat(&mix), DS_OK) << rate;
    EXPECT_FALSE(SoundCardIsFree()) << rate;
    WAVEFORMATEX now{};
    EXPECT_EQ(primary->GetFormat(&now, sizeof now, nullptr), DS_OK);
    EXPECT_EQ(now.nSamplesPerSec, rate);
  }
  primary->Release();
  ds->Release();
  EXPECT_TRUE(SoundCardIsFree());
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

namespace {

// In a scripted run the voices follow the frame clock: a tenth of a second
// of sound plays through six presents, however long the machine takes
// between them, its cursor standing between presents and moving by the
// frame's samples at each; it ends at the sixth.
TEST(FrameClockedMixer, AScriptedRunsVoicesPlayOnePresentsSoundAPresent) {
  platformtest::CScriptedRun scripted;
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  DSBUFFERDESC primaryDesc{};
  primaryDesc.dwSize = 36;
  primaryDesc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&primaryDesc, &primary, nullptr), DS_OK);
  WAVEFORMATEX mix{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  ASSERT_EQ(primary->SetFormat(&mix), DS_OK);
  WAVEFORMATEX mono{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  DSBUFFERDESC d{};
  d.dwSize = 36;
  d.dwBufferBytes = 4410;  // 2205 samples
  d.lpwfxFormat = &mono;
  IDirectSoundBuffer* voice = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &voice, nullptr), DS_OK);
  ASSERT_EQ(voice->Play(0, 0, 0), DS_OK);
  const auto cursor = [&] {
    DWORD play = 0;
    voice->GetCurrentPosition(&play, nullptr);
    return play;
  };
  const auto playing = [&] {
    DWORD status = 0;
    voice->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(cursor(), 0u) << "the sound waits for the frame clock";
  EXPECT_TRUE(playing());
  // 22050 samples a second: 367 or 368 a frame, 367.5 on average.
  const DWORD heard[] = {367, 735, 1102, 1470, 1837};
  for (DWORD samples : heard) {
    scripted.Present();
    EXPECT_EQ(cursor(), samples * 2);
    EXPECT_TRUE(playing()) << samples;
  }
  scripted.Present();
  EXPECT_FALSE(playing()) << "the voice ends with the sixth frame";
  EXPECT_EQ(cursor(), 4410u);
  voice->Release();
  primary->Release();
  ds->Release();
}

}  // namespace
