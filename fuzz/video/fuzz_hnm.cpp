// Feeds the HNM reader hostile data: the first byte picks the target.
//   0: the chunk walk of a frame's chunk area, every tag and index;
//   1: the player on a file of a small sane header and the input as frames,
//      decoded a few frames on a test-driven timer, with or without a sound
//      stream that the fuzzer's sound output pulls;
//   2: the subtitle reader on the input as a file.
#include "engine/video/hnm_format.h"
#include "engine/video/hnm_player.h"
#include "engine/video/subtitles.h"
#include "engine/video/video_files.h"
#include "fuzz/seeds.h"
#include "tools/audio/sound_files.h"
#include "tools/video/hnm_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using hnm_tools::MakeChunk;

volatile uint32_t g_sink = 0;

void Touch(const hnm::Chunk& chunk) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < chunk.size; ++i) sum += chunk.data[i];
  g_sink = g_sink + sum;
}

void WalkChunks(const uint8_t* data, size_t size) {
  static const char* const tags[] = {"XV", "JP", "AA", "BB", "OG", "AL", "IX"};
  std::vector<uint8_t> area(data, data + size);  // exactly the area: overreads show
  hnm::Chunk chunk;
  for (const char* tag : tags)
    for (uint8_t index = 0; index < 3; ++index)
      if (hnm::FindChunk(area.data(), area.size(), tag, index, &chunk)) Touch(chunk);
  for (uint8_t track = 0; track < 3; ++track)
    if (hnm::FindAdpcmChunk(area.data(), area.size(), track, &chunk)) Touch(chunk);
  if (size >= hnm::kHeaderSize) g_sink = g_sink + static_cast<uint32_t>(hnm::Header::Decode(data).FrameRate());
}

struct PullingSound : CHnmSoundOutput {
  CSMReadFn fill = nullptr;
  void* user = nullptr;
  uint32_t segmentSize = 0;
  bool SetStreamParameters(int32_t, int32_t, int32_t, int32_t) override { return true; }
  bool SetTimerParams(uint32_t, uint32_t size) override {
    segmentSize = size;
    return size > 0 && size < (1u << 20);
  }
  bool OpenStream(const char* name, DWORD, void** stream, CSMOpenFn format, CSMReadFn read, CSMSeekFn seek,
                  CSMCloseFn, void* u) override {
    DWORD total = 0, rate = 0, bits = 0, channels = 0;
    format(name, &total, &rate, &bits, &channels, u);
    seek(0, 2, u);
    std::vector<uint8_t> buffer(static_cast<size_t>(segmentSize) * 32);
    if (!read(buffer.data(), static_cast<DWORD>(buffer.size()), u)) return false;
    fill = read;
    user = u;
    *stream = this;
    return true;
  }
  void CloseStream(void*) override { fill = nullptr; }
  void PauseStream(void*) override {}
  void ResumeStream(void*) override {}
  bool SetStreamVolume(void*, int32_t) override { return true; }
  void Pull() {
    if (!fill) return;
    std::vector<uint8_t> segment(segmentSize);
    fill(segment.data(), segmentSize, user);
  }
};

void PlayMovie(const uint8_t* data, size_t size) {
  // The player reads a file: each input is one, removed once played.
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("orvex_fuzz_hnm_" + std::to_string(::getpid()) + ".hnm")).string();
  if (size < 3) return;
  uint8_t header[hnm::kHeaderSize] = {};
  header[5] = data[0] & 3;            // tracks
  header[6] = data[0] & 4;            // sound
  header[8] = 16, header[10] = 8;     // 16 x 8
  header[16] = static_cast<uint8_t>(data[1] % 8);
  header[24] = 1;
  const bool sound = (data[0] & 4) != 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(header, 1, sizeof header, f);
  std::fwrite(data + 2, 1, size - 2, f);
  std::fclose(f);

  PullingSound output;
  CHnmPlayer player;
  player.Init(CHnmPlayer::kInterfaceVersion, 0, sound ? &output : nullptr);
  if (player.Open(path.c_str(), 0) == 0) {
    std::vector<uint8_t> target(16 * 8 * 4);
    player.CreateFrameEvent();
    player.Play(target.data(), 16);
    for (int i = 0; i < 10; ++i) {
      if (player.HasSound()) output.Pull(); else player.ManualTick();
    }
  }
  player.Close();
  std::remove(path.c_str());
}

class OneFile final : public CVideoFileAccess {
 public:
  OneFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Open(int32_t* handle, const char*, const char*) override { return *handle = 1, pos_ = 0, true; }
  void Close(int32_t) override {}
  int64_t Read(int32_t, void* buffer, uint32_t count) override {
    const size_t n = std::min<size_t>(count, size_ - pos_);
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return static_cast<int64_t>(n);
  }
  int64_t Write(int32_t, const void*, uint32_t) override { return 0; }
  bool Seek(int32_t, int64_t, int32_t) override { return false; }
  int64_t Tell(int32_t) override { return static_cast<int64_t>(pos_); }
  int64_t GetSize(int32_t) override { return static_cast<int64_t>(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void ReadSubtitles(const uint8_t* data, size_t size) {
  OneFile file(data, size);
  SetVideoFileAccess(&file);
  CSrtSubtitles subtitles;
  subtitles.SetBaseTime(60.0f);
  subtitles.Read("fuzz.srt");
  for (float t = 0.0f; t < 100.0f; t += 7.5f) g_sink = g_sink + static_cast<uint32_t>(subtitles.Lookup(t).size());
  SetVideoFileAccess(nullptr);
}

// Packed blue, green, red rows of the player's 16 x 8 pictures.
std::vector<uint8_t> Picture(int32_t frame) {
  std::vector<uint8_t> bgr(16 * 8 * 3);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(i * 5 + static_cast<size_t>(frame) * 40);
  return bgr;
}

// The frames of a movie written by the HNM writer, behind the player's
// selector, flags (sound bit 4) and frame count: the header is the target's.
std::vector<uint8_t> Movie(uint8_t flags, const std::vector<std::vector<hnm_tools::Chunk>>& frames) {
  hnm_tools::CHnmWriter writer;
  for (const auto& chunks : frames) writer.AddFrame(chunks);
  std::vector<uint8_t> bytes = writer.Build();
  bytes.erase(bytes.begin(), bytes.begin() + hnm::kHeaderSize);
  bytes.insert(bytes.begin(), {1, flags, static_cast<uint8_t>(frames.size())});
  return bytes;
}

}  // namespace

// A chunk area of every tag; movies of MPEG-4 and of JPEG pictures, with
// ADPCM sound on one or two tracks and with Ogg Vorbis sound; subtitles.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  constexpr int32_t kFrames = 4, kSamples = 40, kRate = 8000;  // 200 frames a second, as the header says
  std::vector<uint8_t> area = {0};
  for (const char* tag : {"XV", "JP", "AA", "BB", "OG", "AL", "IX"}) {
    const std::vector<uint8_t> chunk = hnm_tools::EncodeChunk(MakeChunk(tag, tag[0] == 'A' ? 1 : 0, {1, 2, 3, 4, 5}));
    area.insert(area.end(), chunk.begin(), chunk.end());
  }
  AddSeed(seeds, std::move(area));

  hnm_tools::CXvidEncoder xvid(16, 8);
  std::vector<std::vector<hnm_tools::Chunk>> mpeg, jpeg, adpcm, twoTracks, vorbis;
  const std::vector<int16_t> pcm = tools::Sine((kFrames + 31) * kSamples, 1);
  const auto adpcmTrack = hnm_tools::SplitAdpcmTrack(pcm, kFrames, kSamples, kRate, false);
  const auto vorbisTrack = hnm_tools::SplitVorbisTrack(pcm, kFrames, kSamples, kRate, false);
  for (int32_t k = 0; k < kFrames; ++k) {
    const size_t n = static_cast<size_t>(k);
    if (xvid.IsReady()) mpeg.push_back({MakeChunk("XV", 0, xvid.Encode(Picture(k).data()))});
    const hnm_tools::Chunk picture = MakeChunk("JP", 0, hnm_tools::EncodeJpeg(Picture(k).data(), 16, 8));
    jpeg.push_back({picture});
    if (n < adpcmTrack.size()) {
      adpcm.push_back({picture, MakeChunk("AA", 0, adpcmTrack[n])});
      twoTracks.push_back({picture, MakeChunk("AA", 0, adpcmTrack[n]), MakeChunk("AA", 1, adpcmTrack[n])});
    }
    if (n < vorbisTrack.size()) vorbis.push_back({picture, MakeChunk("OG", 0, vorbisTrack[n])});
  }
  AddSeed(seeds, Movie(0, mpeg));
  AddSeed(seeds, Movie(0, jpeg));
  AddSeed(seeds, Movie(4, adpcm));
  AddSeed(seeds, Movie(6, twoTracks));
  AddSeed(seeds, Movie(4, vorbis));

  const std::string subtitles =
      "\x02" "1\r\n00:00:01,000 --> 00:00:04,500\r\nBonjour\r\n\r\n"
      "2\n00:00:10,250 --> 00:01:02,000\nDeux lignes\net la suite\n\n"
      "3\n00:01:30,000 --> 00:01:20,000\nA l'envers\n";
  AddSeed(seeds, subtitles);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool manual = [] {
    CHnmPlayer::SetManualTimer(true);
    return true;
  }();
  (void)manual;
  if (size < 1) return 0;
  switch (data[0] % 3) {
    case 0: WalkChunks(data + 1, size - 1); break;
    case 1: PlayMovie(data + 1, size - 1); break;
    default: ReadSubtitles(data + 1, size - 1); break;
  }
  return 0;
}
