// Plays a generated tone through the real mixer into SDL's disk audio driver
// and measures the file it writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

#include "engine/audio/sound_manager.h"
#include "tests/engine/audio/audio_test_support.h"

using namespace audiotest;

namespace {

TEST(MixerOutputLevel, HalfVolumeToneMeasuresMinusSixDecibelsAtOneKilohertz) {
  const auto file = std::filesystem::temp_directory_path() / ("orvex_level_" + std::to_string(getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  dsound::SetManualOutput(false);
  dsound::SetDriver(nullptr);

  const double amplitude = 16384.0;
  MemorySound tone;
  tone.data = Sine16(22050, 1000.0, 22050.0, amplitude, 1);
  {
    CSoundManager m;
    ASSERT_EQ(m.Initialize(SOUND_LIBRARY_HEADER_VERSION, 0), 1);
    ASSERT_GE(m.GetDeviceCount(), 1);
    ASSERT_EQ(m.Open(reinterpret_cast<HWND>(static_cast<uintptr_t>(1)), m.GetDevice(0), CSM_OPEN_2D), 1)
        << m.GetErrorText();
    CSMSound sound;
    ASSERT_EQ(m.LoadSoundUser("tone", &sound, &MemorySound::Open, &MemorySound::Read, &MemorySound::Close, &tone, 0),
              1);
    ASSERT_EQ(m.PlaySound(&sound, CSMB_LOOP), 1);
    ASSERT_EQ(m.SetSoundVolume(&sound, 50), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    m.FreeSound(&sound);
    m.Close();
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  const size_t frames = bytes.size() / 4;
  ASSERT_GT(frames, 22050u / 2);
  auto left = [&](size_t i) {
    int16_t s;
    std::memcpy(&s, &bytes[i * 4], 2);
    return static_cast<double>(s);
  };
  // Skip the silence before the play and the first moments of the tone.
  size_t start = 0;
  while (start < frames && std::fabs(left(start)) < 100) ++start;
  start += 441;
  const size_t window = 4410;  // exactly 200 periods
  ASSERT_LT(start + window, frames);
  double sum = 0;
  int crossings = 0;
  for (size_t i = start; i < start + window; ++i) {
    sum += left(i) * left(i);
    if ((left(i) < 0) != (left(i + 1) < 0)) ++crossings;
  }
  const double rms = std::sqrt(sum / window);
  const double db = 20 * std::log10(rms / (amplitude / std::sqrt(2.0)));
  EXPECT_NEAR(db, -6.0, 0.5);
  RecordProperty("level_db", std::to_string(db));
  const double hz = crossings / 2.0 / (window / 22050.0);
  RecordProperty("frequency_hz", std::to_string(hz));
  EXPECT_NEAR(hz, 1000.0, 10.0);
}

// Streams a looping file in real time, refilled by the multimedia timers,
// and finds every sample of it, in order, in the output file.
TEST(MixerOutputLevel, TimerRefilledStreamIsContinuousInRealTime) {
  const auto file = std::filesystem::temp_directory_path() / ("orvex_stream_" + std::to_string(getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  dsound::SetManualOutput(false);
  dsound::SetDriver(nullptr);

  MemorySound ramp;
  const size_t samples = 44160 / 2 * 5 / 2 + 123;
  ramp.data = Ramp16(samples);
  {
    CSoundManager m;
    ASSERT_EQ(m.Initialize(SOUND_LIBRARY_HEADER_VERSION, 0), 1);
    ASSERT_EQ(m.Open(reinterpret_cast<HWND>(static_cast<uintptr_t>(1)), m.GetDevice(0), 0xC2), 1);
    CSMStream* st = nullptr;
    ASSERT_EQ(m.OpenStream("ramp", CSMST_LOOP, &st, &MemorySound::Open, &MemorySound::Read, &MemorySound::Seek,
                           &MemorySound::Close, &ramp),
              1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    m.CloseStream(st);
    m.Close();
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  const size_t frames = bytes.size() / 4;
  auto left = [&](size_t i) {
    int16_t s;
    std::memcpy(&s, &bytes[i * 4], 2);
    return s;
  };
  auto source = [&](size_t k) {
    int16_t s;
    std::memcpy(&s, &ramp.data[(k % samples) * 2], 2);
    return s;
  };
  size_t start = 0;
  while (start < frames && left(start) != source(0)) ++start;
  ASSERT_LT(start + 44100, frames);
  size_t matched = 0;
  for (size_t k = 0; start + k < frames && k < 2 * 22050; ++k) {
    ASSERT_EQ(left(start + k), source(k)) << "output frame " << start + k << " source sample " << k;
    ++matched;
  }
  EXPECT_GE(matched, 44100u);
}

}  // namespace
