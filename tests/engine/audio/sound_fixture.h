// Fixtures of the sound-object tests: sound files written by code (WAV, ADPCM
// ".apc" and Ogg Vorbis encoded here), a developer-mode file manager over a
// scratch folder, the sound library over the recording driver in manual
// output, and a recorder of the log and of script notifications.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/adpcm.h"
#include "engine/audio/audio_seams.h"
#include "tests/engine/audio/audio_test_host.h"
#include "engine/audio/sound.h"
#include "tests/support/config_fixture.h"
#include "engine/files/file_manager.h"
#include "tests/engine/audio/audio_test_support.h"
#include "tools/audio/sound_files.h"

namespace soundtest {

using Bytes = std::vector<uint8_t>;

using tools::Pcm16;
using tools::Put16;
using tools::Put32;
using tools::PutTag;
using tools::Sine;

// A RIFF WAVE image; fmtSize above 16 pads the format chunk.
inline Bytes Wav(const Bytes& pcm, uint32_t rate, uint16_t bits, uint16_t channels, uint32_t fmtSize = 16) {
  return tools::WavFile(pcm, rate, bits, channels, fmtSize);
}

// An ".apc" image of the samples.
inline Bytes Apc(const std::vector<int16_t>& samples, int rate, bool stereo) {
  Bytes image = tools::ApcFile(samples, rate, stereo);
  EXPECT_FALSE(image.empty());
  return image;
}

// An Ogg Vorbis file of the samples, encoded at quality 0.4.
inline Bytes Ogg(const std::vector<int16_t>& samples, long rate, int channels) {
  Bytes file = tools::OggFile(samples, rate, channels);
  EXPECT_FALSE(file.empty());
  return file;
}

// A script notification as the recording fake received it.
struct Notice {
  int32_t script;
  std::string name;
  bool looped, ended;
  int category;
  bool operator==(const Notice&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Notice& n) {
  return os << "{" << n.script << " " << n.name << " looped=" << n.looped << " ended=" << n.ended << " cat="
            << n.category << "}";
}

inline std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}

// The library over the recording driver, a developer-mode file manager whose
// root is a scratch folder, the log and the notifications recorded.
class SoundFixture : public audiotest::AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    root_ = std::filesystem::temp_directory_path() /
            ("orvex_sound_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "home");
    std::ofstream(root_ / "home" / "config.ini") << "[OPTION]\r\nDEVMODE=1\r\n";
    setenv("ORVEX_HOME", (root_ / "home").c_str(), 1);
    testsupport::ReloadCoreConfig();
    files_ = std::make_unique<CFileManager>();
    files_->SetDataFolder("datas");
    files_->SetRootFolder((root_ / "data").c_str());
    ASSERT_TRUE(files_->LoadFileTable(nullptr));
    audioHost.files = files_.get();
    audio::SetHost(&audioHost);
    ASSERT_EQ(Adpcm_Init(ADPCM_LIBRARY_VERSION), 0);
    LogLines().clear();
    audioHost.log = [](const char* line) { LogLines().emplace_back(line); };
    audioHost.notify = [this](int32_t script, const char* name, bool looped, bool ended, uint8_t category) {
      notices.push_back({script, name ? name : "", looped, ended, category});
      if (onNotice) onNotice(name ? name : "");
    };
    for (int c = 0; c < 4; ++c) CSound::SetCategoryFactor(c, 1.0f);
    library = &Open(CSM_OPEN_3D | CSM_OPEN_POLLED);
  }
  void TearDown() override {
    Cleanup();
    audio::SetHost(nullptr);
    for (int c = 0; c < 4; ++c) CSound::SetCategoryFactor(c, 1.0f);
    files_.reset();
    testsupport::ReleaseCoreConfig();
    unsetenv("ORVEX_HOME");
    AudioFixture::TearDown();
    std::filesystem::remove_all(root_);
  }
  // Objects that hold library resources go before the library.
  virtual void Cleanup() {}

  // Writes a data file under the file manager's root ("\" or "/" separated).
  void PutFile(const std::string& name, const Bytes& bytes) {
    std::string rel = name;
    for (char& c : rel)
      if (c == '\\') c = '/';
    const auto path = root_ / "data" / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  // Renders output frames (22050 Hz) so that buffers play on.
  void RenderMs(int ms) { Render(ms * 22050 / 1000); }
  bool Logged(const std::string& text) const {
    for (const auto& l : LogLines())
      if (l == text) return true;
    return false;
  }
  LONG BufferVolume(CSound& s) {
    CSMBuffer* b = library->GetPoolBuffer(s.GetInstance());
    LONG v = 1;
    if (b && b->buffer) b->buffer->GetVolume(&v);
    return v;
  }
  DWORD BufferFrequency(CSound& s) {
    CSMBuffer* b = library->GetPoolBuffer(s.GetInstance());
    DWORD f = 0;
    if (b && b->buffer) b->buffer->GetFrequency(&f);
    return f;
  }

  std::filesystem::path root_;
  std::unique_ptr<CFileManager> files_;
  CSoundManager* library = nullptr;
  std::vector<Notice> notices;
  audiotest::CTestAudioHost audioHost;
  std::function<void(const std::string&)> onNotice;
};

}  // namespace soundtest
