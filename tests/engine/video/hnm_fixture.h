// Shared by the movie tests: a temporary folder, movies written with the HNM
// writer, their source pictures, and a sound output that the test drives.
#pragma once

#include "engine/video/hnm_player.h"
#include "tools/video/hnm_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace hnm_test {

// The test program's folder of movies, made at its first use and removed,
// with what the tests left in it, as the program ends.
inline std::filesystem::path TempDir() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvex_hnm_" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

inline std::string TempPath(const std::string& name) { return (TempDir() / name).string(); }

struct Bgr {
  uint8_t b, g, r;
};

// Frame k of the test pattern: four flat quadrants whose colours change
// with k, so that every frame differs from the one before it.
inline Bgr QuadrantColour(int32_t k, int32_t quadrant) {
  const int v = (k * 37 + quadrant * 61) % 200 + 28;
  switch (quadrant) {
    case 0: return {static_cast<uint8_t>(v), 40, 200};
    case 1: return {60, static_cast<uint8_t>(v), 90};
    case 2: return {200, 180, static_cast<uint8_t>(v)};
    default: return {static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v), 128};
  }
}

inline int32_t QuadrantOf(int32_t x, int32_t y, int32_t w, int32_t h) {
  return (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
}

inline std::vector<uint8_t> PatternFrame(int32_t k, int32_t w, int32_t h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const Bgr c = QuadrantColour(k, QuadrantOf(x, y, w, h));
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
  return px;
}

using hnm_tools::MakeChunk;

enum class Picture { Xvid, Jpeg };

// A silent movie of the pattern.
inline std::string WritePatternMovie(const std::string& name, Picture kind, int32_t frames, int32_t w, int32_t h,
                                     uint16_t duration = 8, uint8_t channelOrder = 0) {
  hnm_tools::CHnmWriter writer;
  writer.width = static_cast<uint16_t>(w);
  writer.height = static_cast<uint16_t>(h);
  writer.frameDuration = duration;
  writer.channelOrder = channelOrder;
  hnm_tools::CXvidEncoder encoder(w, h);
  for (int32_t k = 0; k < frames; ++k) {
    std::vector<uint8_t> px = PatternFrame(k, w, h);
    if (kind == Picture::Xvid) {
      writer.AddFrame({MakeChunk("XV", 0, encoder.Encode(px.data()))});
    } else {
      writer.AddFrame({MakeChunk("JP", 0, hnm_tools::EncodeJpeg(px.data(), w, h))});
    }
  }
  const std::string path = TempPath(name);
  EXPECT_TRUE(writer.Save(path));
  return path;
}

// A sound output that hands the movie's stream to the test: the first fill
// happens when the stream opens, the test asks for each further segment.
struct FakeSound : CHnmSoundOutput {
  bool refuseParameters = false;
  bool refuseStream = false;
  int32_t volume = -1;
  uint32_t segmentCount = 0, segmentSize = 0;
  DWORD flags = 0;
  DWORD size = 0, rate = 0, bits = 0, channels = 0;
  CSMReadFn fill = nullptr;
  void* user = nullptr;
  std::vector<uint8_t> first;
  bool open = false, paused = false;
  int closes = 0;
  int32_t streamVolume = -1;

  bool SetStreamParameters(int32_t, int32_t v, int32_t, int32_t) override {
    volume = v;
    return !refuseParameters;
  }
  bool SetTimerParams(uint32_t count, uint32_t bytes) override {
    segmentCount = count;
    segmentSize = bytes;
    return true;
  }
  bool OpenStream(const char* name, DWORD f, void** stream, CSMOpenFn format, CSMReadFn read, CSMSeekFn seek,
                  CSMCloseFn, void* u) override {
    if (refuseStream) return false;
    flags = f;
    format(name, &size, &rate, &bits, &channels, u);
    seek(0, 2, u);
    first.assign(static_cast<size_t>(segmentCount) * segmentSize, 0xEE);
    if (!read(first.data(), static_cast<DWORD>(first.size()), u)) return false;
    fill = read;
    user = u;
    open = true;
    *stream = this;
    return true;
  }
  void CloseStream(void*) override {
    open = false;
    ++closes;
  }
  void PauseStream(void*) override { paused = true; }
  void ResumeStream(void*) override { paused = false; }
  bool SetStreamVolume(void*, int32_t v) override {
    streamVolume = v;
    return true;
  }
  // The next segment, as the sound library asks for it once one has played.
  bool Segment(std::vector<uint8_t>& out) {
    out.assign(segmentSize, 0xEE);
    return fill(out.data(), static_cast<DWORD>(out.size()), user) != 0;
  }
};

// Turns the player's timer into ticks the test runs itself.
struct ManualTimer {
  ManualTimer() { CHnmPlayer::SetManualTimer(true); }
  ~ManualTimer() { CHnmPlayer::SetManualTimer(false); }
};

// A mono or stereo sine of (frames + 31) x samplesPerFrame sample frames.
inline std::vector<int16_t> Sine(int32_t frames, int32_t samplesPerFrame, bool stereo, double hz, int32_t rate) {
  const size_t n = static_cast<size_t>(frames + 31) * samplesPerFrame;
  std::vector<int16_t> pcm(n * (stereo ? 2 : 1));
  for (size_t i = 0; i < n; ++i) {
    const auto v = static_cast<int16_t>(12000.0 * std::sin(6.283185307179586 * hz * static_cast<double>(i) / rate));
    if (stereo) {
      pcm[2 * i] = v;
      pcm[2 * i + 1] = static_cast<int16_t>(-v);
    } else {
      pcm[i] = v;
    }
  }
  return pcm;
}

}  // namespace hnm_test
