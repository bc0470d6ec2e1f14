// Fixtures of the sound-object tests: sound files written by code (WAV, ADPCM
// ".apc" and Ogg Vorbis encoded here), a developer-mode file manager over a
// scratch folder, the sound library over the recording driver in manual
// output, and a recorder of the log and of script notifications.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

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

namespace soundtest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutTag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// A RIFF WAVE image; fmtSize above 16 pads the format chunk.
inline Bytes Wav(const Bytes& pcm, uint32_t rate, uint16_t bits, uint16_t channels, uint32_t fmtSize = 16) {
  Bytes fmt;
  Put16(fmt, 1);
  Put16(fmt, channels);
  Put32(fmt, rate);
  Put32(fmt, rate * channels * bits / 8);
  Put16(fmt, static_cast<uint16_t>(channels * bits / 8));
  Put16(fmt, bits);
  fmt.resize(fmtSize, 0);
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + pcm.size()));
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, static_cast<uint32_t>(fmt.size()));
  b.insert(b.end(), fmt.begin(), fmt.end());
  PutTag(b, "data");
  Put32(b, static_cast<uint32_t>(pcm.size()));
  b.insert(b.end(), pcm.begin(), pcm.end());
  return b;
}

inline Bytes Pcm16(const std::vector<int16_t>& samples) {
  Bytes b;
  for (int16_t s : samples) Put16(b, static_cast<uint16_t>(s));
  return b;
}

inline std::vector<int16_t> Sine(size_t frames, int channels, double amplitude = 8000.0, double period = 50.0) {
  std::vector<int16_t> out;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      out.push_back(static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * static_cast<double>(i) / period)));
  return out;
}

// An ".apc" image of the samples.
inline Bytes Apc(const std::vector<int16_t>& samples, int rate, bool stereo) {
  EXPECT_EQ(Adpcm_Init(ADPCM_LIBRARY_VERSION), 0);
  const auto bytes = static_cast<uint32_t>(samples.size() * 2);
  uint32_t size = 0;
  EXPECT_EQ(Adpcm_GetEncodedSize(bytes, &size, stereo ? 1 : 0), 0);
  Bytes image(size);
  EXPECT_EQ(Adpcm_Encode(samples.data(), bytes, image.data(), size, rate, stereo ? 1 : 0), 0);
  return image;
}

// An Ogg Vorbis file of the samples, encoded at quality 0.4.
inline Bytes Ogg(const std::vector<int16_t>& samples, long rate, int channels) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_encode_init_vbr(&vi, channels, rate, 0.4f), 0);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  Bytes out;
  auto append = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) append(page);
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    const size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = samples[(done + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) {
          append(page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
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
