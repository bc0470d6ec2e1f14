// orvex_hnm: writes an HNM movie of a moving test picture, for samples and
// manual checks.
//   orvex_hnm <out.hnm> [frames] [width] [height] [xv|jp] [silent|adpcm|ogg]
// 25 frames per second; the sound is a 440 Hz tone at 22050 Hz, mono.
#include "tools/video/hnm_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills w x h pixels of three bytes each, which the encoders read as blue, green, red. Byte 0
// draws vertical bars 16 pixels wide that move 4 pixels left per frame; for example, x = 12 is a
// bar at k = 0 but not at k = 1. Byte 1 ramps from top to bottom, and byte 2 ramps from left to
// right.
std::vector<uint8_t> Picture(int32_t k, int32_t w, int32_t h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      const bool bar = ((x + 4 * k) / 16) % 2 == 0;
      p[0] = static_cast<uint8_t>(bar ? 200 : 40);
      // The divisor guard keeps a one-pixel side from dividing by zero.
      p[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
    }
  return px;
}

}  // namespace

using hnm_tools::MakeChunk;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <out.hnm> [frames] [width] [height] [xv|jp] [silent|adpcm|ogg]\n", argv[0]);
    return 2;
  }
  // atoi yields 0 for text that is not a number, and the range check below rejects that.
  const int32_t frames = argc > 2 ? std::atoi(argv[2]) : 50;
  const int32_t w = argc > 3 ? std::atoi(argv[3]) : 320;
  const int32_t h = argc > 4 ? std::atoi(argv[4]) : 240;
  // Any fifth argument other than "jp" selects MPEG-4 through xvid.
  const bool jpeg = argc > 5 && std::strcmp(argv[5], "jp") == 0;
  const std::string sound = argc > 6 ? argv[6] : "silent";
  if (frames <= 0 || frames > 65535 || w <= 0 || h <= 0 || w > 4096 || h > 4096 || (w % 2) || (h % 2)) {
    std::fprintf(stderr, "frames 1..65535, even sizes up to 4096\n");
    return 2;
  }
  // 882 samples is one 25 fps frame at 22050 Hz (22050 / 25).
  constexpr int32_t kRate = 22050, kSamples = 882;
  std::vector<std::vector<uint8_t>> soundFrames;
  if (sound != "silent") {
    // The 31 extra frames of samples match what the split functions require: frame 0 carries the
    // lead-in sound.
    std::vector<int16_t> pcm(static_cast<size_t>(frames + 31) * kSamples);
    for (size_t i = 0; i < pcm.size(); ++i)
      pcm[i] = static_cast<int16_t>(8000.0 * std::sin(6.283185307179586 * 440.0 * static_cast<double>(i) / kRate));
    // Any sound choice other than "silent" and "ogg" falls to ADPCM.
    soundFrames = sound == "ogg" ? hnm_tools::SplitVorbisTrack(pcm, frames, kSamples, kRate, false)
                                 : hnm_tools::SplitAdpcmTrack(pcm, frames, kSamples, kRate, false);
    if (soundFrames.empty()) {
      std::fprintf(stderr, "cannot encode the sound\n");
      return 1;
    }
  }
  hnm_tools::CHnmWriter writer;
  writer.width = static_cast<uint16_t>(w);
  writer.height = static_cast<uint16_t>(h);
  // 8 units of 1/200 s give 25 frames per second, the rate the sound is cut for.
  writer.frameDuration = 8;
  writer.soundFlag = soundFrames.empty() ? 0 : 1;
  // The encoder is created even for JPEG output, where it stays unused.
  hnm_tools::CXvidEncoder encoder(w, h);
  for (int32_t k = 0; k < frames; ++k) {
    const std::vector<uint8_t> px = Picture(k, w, h);
    std::vector<hnm_tools::Chunk> chunks;
    chunks.push_back(jpeg ? hnm_tools::MakeChunk("JP", 0, hnm_tools::EncodeJpeg(px.data(), w, h))
                          : hnm_tools::MakeChunk("XV", 0, encoder.Encode(px.data())));
    if (chunks.back().payload.empty()) {
      std::fprintf(stderr, "cannot encode frame %d\n", k);
      return 1;
    }
    if (!soundFrames.empty())
      chunks.push_back(hnm_tools::MakeChunk(sound == "ogg" ? "OG" : "AA", 0, soundFrames[static_cast<size_t>(k)]));
    writer.AddFrame(chunks);
  }
  if (!writer.Save(argv[1])) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
