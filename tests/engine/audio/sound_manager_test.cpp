#include "engine/audio/sound_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/engine/audio/audio_test_support.h"

using namespace audiotest;

namespace {

class ManagerTest : public AudioFixture {};

std::string g_boxText, g_boxCaption;
int RecordBox(const char* text, const char* caption) {
  g_boxText = text;
  g_boxCaption = caption;
  return 1;
}

LONG BufferVolume(CSMBuffer* b) {
  LONG v = 1;
  b->buffer->GetVolume(&v);
  return v;
}
LONG BufferPan(CSMBuffer* b) {
  LONG v = 1;
  b->buffer->GetPan(&v);
  return v;
}

TEST_F(ManagerTest, LifecycleErrorsAndDeviceTable) {
  driver.devices = {{"refused", true, {1, 0, 0, {0}}}, {"second", false, {2, 0, 0, {0}}},
                    {"third", false, {3, 0, 0, {0}}}};
  g_boxText.clear();
  audio::SetMessageBoxHandler(&RecordBox);
  CSoundManager m;
  ASSERT_EQ(m.Initialize(110007, 0), 1);
  audio::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(g_boxCaption, "WARNING...");
  EXPECT_NE(g_boxText.find("at version 110008\nand LIBRARY indicates version 110007."), std::string::npos);

  // The refused device is gone and the next one took its index.
  ASSERT_EQ(m.GetDeviceCount(), 2);
  EXPECT_EQ(m.GetDevice(0)->description, "second");
  EXPECT_EQ(m.GetDevice(2), nullptr);
  EXPECT_EQ(m.GetErrorCode(), 0);

  EXPECT_EQ(m.Open(Window(), m.GetDevice(0), 0x5000C0), 0);
  EXPECT_EQ(m.GetErrorCode(), -1360);
  EXPECT_FALSE(m.IsOpen());
  EXPECT_EQ(m.Close(), 0);
  EXPECT_EQ(m.GetErrorCode(), -1020);

  ASSERT_EQ(m.Open(Window(), m.GetDevice(0), 0x4000C1), 1);
  EXPECT_EQ(RecordingDevice::lastLevel, DSSCL_EXCLUSIVE);
  EXPECT_FALSE(m.IsSoftwareMixing());
  EXPECT_EQ(m.Open(Window(), m.GetDevice(0), 0x4000C1), 0);
  EXPECT_EQ(m.GetErrorCode(), -1010);
  EXPECT_EQ(m.Close(), 1);
}

TEST_F(ManagerTest, SoftwareMixingFromFlagsOrCapabilities) {
  struct Case {
    DWORD allHw, streamingHw, flags;
    bool software;
  } cases[] = {
      {0, 0, 0x4000C1, false}, {0, 0, 0x6000C1, true}, {8, 0, 0x4000C1, true}, {8, 4, 0x4000C1, false}};
  for (const auto& c : cases) {
    driver.caps.dwMaxHwMixingAllBuffers = c.allHw;
    driver.caps.dwMaxHwMixingStreamingBuffers = c.streamingHw;
    EXPECT_EQ(Open(c.flags).IsSoftwareMixing(), c.software) << c.allHw << " " << c.streamingHw << " " << c.flags;
  }
}

TEST(SoundManagerErrorText, FormatsCodeAndDetail) {
  struct Case {
    int32_t code;
    DWORD detail;
    const char* text;
  } cases[] = {
      {-1360, 1, "SoundManager Error -1360\tUndefined error."},
      {-1030, 0x88780078, "SoundManager Error -1030\tcannot create direct sound object (88780078)."},
      {-1510, 0, "SoundManager Error -1510\tGiven instance is now unavailable (0)."},
      {-1060, 7, "SoundManager Error -1060\tSound manager not opened"},
      {-1520, 1, "SoundManager Error -1520\tUndefined error."},
  };
  for (const auto& c : cases) EXPECT_STREQ(CSoundManager::GetErrorText(c.code, c.detail), c.text);
}

TEST(SoundManagerConversions, DecibelsAndPan) {
  struct Case {
    int32_t value;
    LONG volume;
  } volumes[] = {{0, -10000}, {100, 0}, {50, -602}, {1, -4000}, {10, -2000}, {99, -8}};
  for (const auto& c : volumes) EXPECT_EQ(CSoundManager::VolumeToAttenuation(c.value), c.volume) << c.value;
  CSoundManager m;
  struct PanCase {
    int32_t pan;
    int reverse;
    LONG expected;
  } pans[] = {{0, 0, 0}, {100, 0, 10000}, {-100, 0, -10000}, {100, 1, -10000}, {50, 0, 602}, {-50, 0, -602}};
  for (const auto& c : pans) {
    m.SetReverseStereo(c.reverse);
    EXPECT_EQ(m.PanToDirectSound(c.pan), c.expected) << c.pan << " " << c.reverse;
  }
}

TEST_F(ManagerTest, BufferControlsReachDirectSound) {
  CSoundManager& m = Open(0x4000C2 & ~0x4000C0u);  // plain 2D
  MemorySound mem;
  mem.data = Ramp16(1000);
  CSMSound sound;
  ASSERT_EQ(m.LoadSoundUser("ramp", &sound, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem, 0), 1);
  ASSERT_EQ(m.PlaySound(&sound, 0), 1);
  CSMBuffer* b = m.GetPoolBuffer(m.GetLastInstance());
  ASSERT_NE(b, nullptr);

  EXPECT_EQ(m.SetBufferVolume(b, 50), 1);
  EXPECT_EQ(BufferVolume(b), -602);
  EXPECT_EQ(m.SetBufferVolume(b, 101), 0);
  EXPECT_EQ(m.GetErrorCode(), -1360);
  EXPECT_EQ(m.GetErrorDetail(), 2u);
  EXPECT_EQ(BufferVolume(b), -602);
  EXPECT_EQ(m.SetBufferPan(b, 100), 1);
  EXPECT_EQ(BufferPan(b), 10000);
  m.SetReverseStereo(1);
  EXPECT_EQ(m.SetBufferPan(b, 100), 1);
  EXPECT_EQ(BufferPan(b), -10000);

  struct FreqCase {
    DWORD asked, got;
  } freqs[] = {{50, 100}, {200000, 100000}, {44100, 44100}, {0, 22050}};
  for (const auto& c : freqs) {
    EXPECT_EQ(m.SetBufferFrequency(b, c.asked), 1);
    DWORD f = 0;
    b->buffer->GetFrequency(&f);
    EXPECT_EQ(f, c.got) << c.asked;
  }
  // A position past the sound's data is held at its last byte.
  EXPECT_EQ(m.SetBufferPosition(b, 5000), 1);
  DWORD position = 0;
  EXPECT_EQ(m.GetBufferPosition(b, &position), 1);
  EXPECT_EQ(position, 1998u);

  EXPECT_EQ(m.ResumeBuffer(b), 0);
  EXPECT_EQ(m.GetErrorCode(), -1470);
  EXPECT_EQ(m.GetErrorDetail(), 0u);
  EXPECT_EQ(m.FreeSound(&sound), 1);
  EXPECT_EQ(sound.tag, 0);
}

TEST_F(ManagerTest, LoopingSurvivesALaterPlainPlayThroughPauseAndResume) {
  CSoundManager& m = Open(CSM_OPEN_2D);
  MemorySound mem;
  mem.data = Ramp16(4000);
  CSMSound sound;
  ASSERT_EQ(m.LoadSoundUser("s", &sound, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem, 0), 1);
  ASSERT_EQ(m.PlaySound(&sound, CSMB_LOOP), 1);
  CSMBuffer* b = m.GetPoolBuffer(m.GetLastInstance());
  ASSERT_EQ(m.StopBuffer(b), 1);
  ASSERT_EQ(m.PlaySound(&sound, 0), 1);
  ASSERT_EQ(m.GetPoolBuffer(m.GetLastInstance()), b);
  ASSERT_EQ(m.PauseBuffer(b), 1);
  ASSERT_EQ(m.ResumeBuffer(b), 1);
  DWORD status = 0;
  b->buffer->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  m.FreeSound(&sound);
}

// Plays a sound three times while the copies still play.
TEST_F(ManagerTest, PoolGivesEachPlayingCopyItsOwnBuffer) {
  struct Case {
    DWORD flags;
    int created, duplicated;
  } cases[] = {{CSM_OPEN_2D, 3, 0}, {CSM_OPEN_2D | CSM_OPEN_SOFTWARE_MIXING, 1, 2}};
  for (const auto& c : cases) {
    CSoundManager& m = Open(c.flags);
    RecordingDevice::created = RecordingDevice::duplicated = 0;
    MemorySound mem;
    mem.data = Ramp16(20000);
    CSMSound sound;
    ASSERT_EQ(m.LoadSoundUser("s", &sound, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem, 0), 1);
    std::vector<int32_t> instances;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(m.PlaySound(&sound, CSMB_LOOP), 1);
      instances.push_back(m.GetLastInstance());
    }
    EXPECT_EQ(instances, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(RecordingDevice::created, c.created);
    EXPECT_EQ(RecordingDevice::duplicated, c.duplicated);
    EXPECT_EQ(m.GetBufferBytes(), 40000u * static_cast<DWORD>(c.created));
    // A stopped copy is taken again without a new buffer.
    m.StopBuffer(m.GetPoolBuffer(1));
    ASSERT_EQ(m.PlaySound(&sound, 0), 1);
    EXPECT_EQ(m.GetLastInstance(), 1);
    EXPECT_EQ(RecordingDevice::created + RecordingDevice::duplicated, 3);
    m.FreeSound(&sound);
    EXPECT_EQ(m.GetBufferBytes(), 0u);
  }
}

TEST_F(ManagerTest, FreeingDuplicatesKeepsOtherSoundsBytes) {
  CSoundManager& m = Open(CSM_OPEN_2D | CSM_OPEN_SOFTWARE_MIXING);
  MemorySound a, b;
  a.data = Ramp16(10000);
  b.data = Ramp16(3000);
  CSMSound sa, sb;
  ASSERT_EQ(m.LoadSoundUser("a", &sa, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &a, 0), 1);
  ASSERT_EQ(m.LoadSoundUser("b", &sb, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &b, 0), 1);
  ASSERT_EQ(m.PlaySound(&sb, CSMB_LOOP), 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(m.PlaySound(&sa, CSMB_LOOP), 1);
  EXPECT_EQ(m.GetBufferBytes(), 26000u);
  m.FreeSound(&sa);
  EXPECT_EQ(m.GetBufferBytes(), 6000u);
  m.FreeSound(&sb);
}

TEST_F(ManagerTest, BudgetRecyclesTheOldestFreeBufferOfAnySound) {
  CSoundManager& m = Open(CSM_OPEN_2D);
  const size_t samples = 400 * 1024;  // 800 KB each
  MemorySound mems[3];
  CSMSound sounds[3];
  for (int i = 0; i < 3; ++i) {
    mems[i].data = Ramp16(samples);
    ASSERT_EQ(m.LoadSoundUser("s", &sounds[i], &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mems[i],
                              0),
              1);
  }
  ASSERT_EQ(m.PlaySound(&sounds[0], 0), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  ASSERT_EQ(m.PlaySound(&sounds[1], 0), 1);
  m.StopSound(&sounds[0]);
  m.StopSound(&sounds[1]);
  // 1.6 MB + 0.8 MB reaches 2 MB: the first sound's buffer, started first, goes.
  ASSERT_EQ(m.PlaySound(&sounds[2], CSMB_LOOP), 1);
  EXPECT_EQ(m.GetLastInstance(), 0);
  EXPECT_EQ(sounds[0].slots, std::vector<int32_t>{-1});
  EXPECT_EQ(m.GetPoolSize(), 2);
  EXPECT_EQ(m.GetBufferBytes(), 2u * samples * 2);
  // With every buffer playing a new one is made anyway.
  ASSERT_EQ(m.PlaySound(&sounds[1], CSMB_LOOP), 1);
  ASSERT_EQ(m.PlaySound(&sounds[0], CSMB_LOOP), 1);
  EXPECT_EQ(m.GetPoolSize(), 3);
  for (auto& s : sounds) m.FreeSound(&s);
  EXPECT_EQ(m.GetBufferBytes(), 0u);
}

TEST_F(ManagerTest, ReservedInstancesAndTheirErrors) {
  for (DWORD keep : {0u, static_cast<DWORD>(CSM_OPEN_KEEP_INSTANCES)}) {
    CSoundManager& m = Open(CSM_OPEN_2D | keep);
    MemorySound mem;
    mem.data = Ramp16(100);
    CSMSound sound;
    ASSERT_EQ(m.LoadSoundUser("s", &sound, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem, 0), 1);
    int32_t instance = -5;
    EXPECT_EQ(m.PlaySoundInstance(&sound, 0, nullptr), 0);
    EXPECT_EQ(m.GetErrorDetail(), 3u);
    ASSERT_EQ(m.PlaySoundInstance(&sound, 0, &instance), 1);
    EXPECT_EQ(instance, 0);
    // The reserved buffer is not handed to another play.
    ASSERT_EQ(m.PlaySound(&sound, 0), 1);
    EXPECT_EQ(m.GetLastInstance(), 1);
    EXPECT_EQ(m.SetInstanceVolume(instance, 40), 1);
    Render(400);  // both copies run out
    const int result = m.SetInstanceVolume(instance, 30);
    if (keep) {
      EXPECT_EQ(result, 1);
      int32_t freed[1] = {-1}, count = 0;
      EXPECT_EQ(m.FreeAllInstaces(freed, &count, 1), 1);
      EXPECT_EQ(count, 1);
      EXPECT_EQ(freed[0], instance);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(m.GetErrorCode(), -1510);
      EXPECT_EQ(m.GetPoolBuffer(instance)->flags & CSMB_RESERVED, 0u);
      int32_t count = 7;
      EXPECT_EQ(m.FreeAllInstaces(nullptr, &count, 0), 0);
      EXPECT_EQ(m.GetErrorCode(), 0);
    }
    EXPECT_EQ(m.SetInstanceVolume(m.GetPoolSize(), 30), 0);
    EXPECT_EQ(m.GetErrorCode(), -1360);
    EXPECT_EQ(m.GetErrorDetail(), 1u);
    EXPECT_EQ(m.ReleaseInstance(-1), 0);
    m.FreeSound(&sound);
    // An empty pool slot answers 0 without an error.
    EXPECT_EQ(m.SetInstanceVolume(0, 30), 0);
    EXPECT_EQ(m.GetErrorCode(), 0);
  }
}

TEST_F(ManagerTest, LoadingFailuresAndUnkeptData) {
  CSoundManager& m = Open(CSM_OPEN_2D);
  MemorySound mem;
  mem.data = Ramp16(500);
  CSMSound sound;
  mem.failOpen = true;
  EXPECT_EQ(m.LoadSoundUser("s", &sound, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem, 0), 0);
  EXPECT_EQ(m.GetErrorCode(), -1370);
  mem.failOpen = false;
  mem.failReads = true;
  EXPECT_EQ(m.LoadSoundUser("s", &sound, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem, 0), 0);
  EXPECT_EQ(m.GetErrorCode(), -1380);
  EXPECT_EQ(m.GetErrorDetail(), 2u);
  EXPECT_EQ(sound.tag, 0);
  EXPECT_EQ(mem.closes, 1);
  EXPECT_EQ(m.LoadSoundUser("s", &sound, nullptr, &MemorySound::Read, &MemorySound::Close, &mem, 0), 0);
  EXPECT_EQ(m.GetErrorDetail(), 3u);

  mem.failReads = false;
  mem.opens = 0;
  ASSERT_EQ(m.LoadSoundUser("s", &sound, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem,
                            CSMS_NOT_KEPT),
            1);
  EXPECT_EQ(sound.data, nullptr);
  ASSERT_EQ(m.PlaySound(&sound, CSMB_LOOP), 1);
  ASSERT_EQ(m.PlaySound(&sound, CSMB_LOOP), 1);
  EXPECT_EQ(sound.data, nullptr);
  EXPECT_EQ(mem.opens, 3);  // the load and one reload per filled buffer
  // The reloaded data reaches the mix.
  auto out = Render(4);
  int16_t first;
  std::memcpy(&first, mem.data.data(), 2);
  EXPECT_EQ(out[0], static_cast<int16_t>(first * 2));
  // A reader that describes other data at the reload cannot overrun the
  // buffer made for the first description.
  mem.data.resize(mem.data.size() * 2);
  EXPECT_EQ(m.PlaySound(&sound, 0), 0);
  EXPECT_EQ(m.GetErrorCode(), -1380);
  m.FreeSound(&sound);
  mem.data.resize(1000);
  // A format no buffer can hold fails the play, not the program.
  mem.channels = 7;
  ASSERT_EQ(m.LoadSoundUser("s", &sound, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem, 0), 1);
  EXPECT_EQ(m.PlaySound(&sound, 0), 0);
  EXPECT_EQ(m.GetErrorCode(), -1180);
  m.FreeSound(&sound);
}

TEST_F(ManagerTest, PlayOnceFreesItsSoundAfterTheLastNotification) {
  CSoundManager& m = Open(CSM_OPEN_2D | CSM_OPEN_POLLED);
  m.SetNotifyPeriod(0);
  MemorySound mem;
  mem.data = Ramp16(300);
  ASSERT_EQ(m.PlaySoundOnce("once", &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem), 1);
  const int32_t instance = m.GetLastInstance();
  ASSERT_NE(m.GetPoolBuffer(instance), nullptr);
  Render(200);
  m.PollNotifications();
  ASSERT_NE(m.GetPoolBuffer(instance), nullptr);
  Render(200);
  m.PollNotifications();
  EXPECT_EQ(m.GetPoolBuffer(instance), nullptr);
  EXPECT_EQ(m.GetBufferBytes(), 0u);
  EXPECT_EQ(m.PlaySoundOnce(nullptr, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem), 0);
  EXPECT_EQ(m.GetErrorDetail(), 1u);
}

// ---------------------------------------------------------------------------
// 3D

TEST_F(ManagerTest, SoftwareThreeDVolumeAndPan) {
  CSoundManager& m = Open(CSM_OPEN_3D | CSM_OPEN_SOFTWARE_3D);
  MemorySound mem;
  mem.data = Ramp16(1000);
  CSMSound sound;
  ASSERT_EQ(m.LoadSoundUser("s", &sound, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mem, 0), 1);
  struct Case {
    float x, y, z;
    int32_t volume, pan;
  } cases[] = {{10, 0, 0, 10, 100}, {0, 0, -5, 19, 0}, {0, 0, 0, 100, 0}, {-4, 0, 0, 25, -100}, {0, 0, 0.5f, 100, 0}};
  for (const auto& c : cases) {
    CSM3DParams p;
    ASSERT_EQ(m.Set3DDefaults(&p), 1);
    ASSERT_EQ(m.Set3DPosition(&p, c.x, c.y, c.z), 1);
    ASSERT_EQ(m.PlaySound3D(&sound, &p, CSMB_LOOP), 1);
    CSMBuffer* b = m.GetPoolBuffer(m.GetLastInstance());
    EXPECT_EQ(BufferVolume(b), CSoundManager::VolumeToAttenuation(c.volume)) << c.x << "," << c.z;
    EXPECT_EQ(BufferPan(b), m.PanToDirectSound(c.pan)) << c.x << "," << c.z;
  }
  m.FreeSound(&sound);
}

TEST_F(ManagerTest, ThreeDRecordsListenerAndModes) {
  {
    CSoundManager& m = Open(CSM_OPEN_2D);
    EXPECT_EQ(m.SetListenerPosition(1, 2, 3), 0);
    EXPECT_EQ(m.GetErrorCode(), -1320);
  }
  CSoundManager& m = Open(0x4000C1);
  EXPECT_EQ(m.SetCoordinateSystem(2, nullptr), 1);
  CSM3DParams p;
  m.Set3DDefaults(&p);
  m.Set3DPosition(&p, 1, 2, 3);
  EXPECT_EQ(p.params.vPosition.y, -2.0f);
  EXPECT_EQ(p.params.vPosition.z, 3.0f);
  CSM3DParams bad;
  EXPECT_EQ(m.Set3DPosition(&bad, 1, 2, 3), 0);
  EXPECT_EQ(m.GetErrorCode(), -1360);

  // The listener reaches DirectSound only at the commit.
  ASSERT_EQ(m.SetListenerPosition(5, 0, 0), 1);
  DS3DLISTENER sent{};
  m.GetListenerInterface()->GetAllParameters(&sent);
  EXPECT_EQ(sent.vPosition.x, 0.0f);
  ASSERT_EQ(m.Commit3D(), 1);
  m.GetListenerInterface()->GetAllParameters(&sent);
  EXPECT_EQ(sent.vPosition.x, 5.0f);

  EXPECT_EQ(m.GetEAXLevel(), -1);
  MemorySound mono, stereo;
  mono.data = Ramp16(1000);
  stereo.data = Ramp16(1000);
  stereo.channels = 2;
  CSMSound sm, ss;
  ASSERT_EQ(m.LoadSoundUser("m", &sm, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &mono, 0), 1);
  ASSERT_EQ(m.LoadSoundUser("s", &ss, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &stereo, 0), 1);
  ASSERT_EQ(m.PlaySound3D(&sm, &p, 0), 1);
  EXPECT_EQ(RecordingDevice::lastFlags & (DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE), DSBCAPS_CTRL3D);
  EXPECT_EQ(m.GetEAXLevel(), 0);  // probed: our driver offers no reverb
  EXPECT_EQ(m.SetBufferReverbMix(m.GetPoolBuffer(m.GetLastInstance()), 0.5f), 0);
  EXPECT_EQ(m.GetErrorCode(), 0);
  EXPECT_EQ(m.PlaySound3D(&ss, &p, 0), 0);  // a positioned source is mono
  EXPECT_EQ(m.GetErrorCode(), -1180);
  m.FreeSound(&sm);
  m.FreeSound(&ss);
}

}  // namespace
