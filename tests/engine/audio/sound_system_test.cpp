#include "engine/audio/sound_system.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_seams.h"
#include "tests/engine/audio/audio_test_host.h"
#include "tests/engine/audio/audio_test_support.h"

using namespace audiotest;

namespace {

DWORD WaveOutControl() {
  HMIXER mixer = nullptr;
  EXPECT_EQ(mixerOpen(&mixer, 0, 0, 0, 0), MMSYSERR_NOERROR);
  MIXERCONTROLDETAILS_UNSIGNED value{};
  MIXERCONTROLDETAILS details{};
  details.cbStruct = sizeof details;
  details.dwControlID = 0;  // the wave-out line's volume
  details.cChannels = 1;
  details.cbDetails = sizeof value;
  details.paDetails = &value;
  EXPECT_EQ(mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(mixer), &details, 0), MMSYSERR_NOERROR);
  mixerClose(mixer);
  return value.dwValue;
}

std::vector<std::string> g_log;
void Collect(const char* line) { g_log.emplace_back(line); }
const char* g_mixing = nullptr;
const char* Option(const char* key) { return std::string(key) == "Mixing" ? g_mixing : nullptr; }

class SoundSystemTest : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    g_log.clear();
    host_.log = &Collect;
    host_.option = &Option;
    audio::SetHost(&host_);
  }
  void TearDown() override {
    audio::SetHost(nullptr);
    winmm::SetMixerDeviceCount(1);
    SetWaveOutVolume(1.0f);
    AudioFixture::TearDown();
  }
  audiotest::CTestAudioHost host_;
};

TEST(SoundSystemFlags, MixingOptionAddsSoftwareMixing) {
  struct Case {
    const char* value;
    DWORD flags;
  } cases[] = {{nullptr, 0x4000C1}, {"", 0x4000C1}, {"software", 0x4000C1}, {"ss", 0x4000C1},
               {"s", 0x6000C1},     {"S", 0x6000C1}};
  for (const auto& c : cases) EXPECT_EQ(SoundSystemOpenFlags(c.value), c.flags) << (c.value ? c.value : "null");
}

TEST_F(SoundSystemTest, MixerLineVolumes) {
  ASSERT_TRUE(SetWaveOutVolume(1.0f));
  EXPECT_EQ(WaveOutControl(), 65535u);
  EXPECT_FLOAT_EQ(dsound::GetMasterGain(), 1.0f);
  ASSERT_TRUE(SetWaveOutVolume(0.5f));
  EXPECT_EQ(WaveOutControl(), 127u | (127u << 8));
  float v = 0;
  ASSERT_TRUE(GetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, &v));
  EXPECT_FLOAT_EQ(v, 127.0f / 255.0f);
  SystemMixerVolumes saved;  // saves on construction
  EXPECT_FLOAT_EQ(saved.waveOut, 127.0f / 255.0f);
  winmm::SetMixerDeviceCount(0);
  EXPECT_FALSE(GetMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, &v));
  EXPECT_FALSE(saved.Save());
  EXPECT_FALSE(SetWaveOutVolume(0.2f));
}

TEST_F(SoundSystemTest, StartUpOpensTheDeviceAndRestoresTheVolume) {
  for (const char* mixing : {static_cast<const char*>(nullptr), "s"}) {
    g_mixing = mixing;
    SetWaveOutVolume(0.8f);
    const DWORD before = WaveOutControl();
    CSoundManager m;
    SystemMixerVolumes volumes;
    ASSERT_TRUE(InitSoundSystemWith(m, volumes, Window()));
    EXPECT_TRUE(m.IsOpen());
    EXPECT_EQ(m.GetOpenFlags(), SoundSystemOpenFlags(mixing));
    EXPECT_EQ(m.IsSoftwareMixing(), mixing != nullptr);
    EXPECT_EQ(m.GetListener().params.vOrientFront.z, 1.0f);
    EXPECT_EQ(WaveOutControl(), before);
    EXPECT_TRUE(g_log.empty());
  }
}

TEST_F(SoundSystemTest, FailedStartUpLogsAndLeavesTheVolume) {
  driver.devices.clear();
  SetWaveOutVolume(0.6f);
  const DWORD before = WaveOutControl();
  CSoundManager m;
  SystemMixerVolumes volumes;
  EXPECT_FALSE(InitSoundSystemWith(m, volumes, Window()));
  EXPECT_EQ(WaveOutControl(), before);
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0].rfind("Erreur donné par CSoundManager::GetDevice(0) : SoundManager Error    0\t", 0), 0u)
      << g_log[0];

  // Without any mixer device, start-up goes on.
  driver.devices = FakeDriver().devices;
  winmm::SetMixerDeviceCount(0);
  CSoundManager other;
  SystemMixerVolumes none;
  EXPECT_TRUE(InitSoundSystemWith(other, none, Window()));
}

}  // namespace
