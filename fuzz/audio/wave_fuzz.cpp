// Feeds arbitrary bytes to the library's WAVE reader through an mmio
// procedure that serves the input as a file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/audio/sound_file.h"
#include "fuzz/seeds.h"
#include "tools/audio/sound_files.h"

namespace {
const uint8_t* g_data = nullptr;
size_t g_size = 0;

LRESULT InputProc(LPSTR text, UINT message, LPARAM p1, LPARAM p2) {
  auto* info = reinterpret_cast<MMIOINFO*>(text);
  switch (message) {
    case MMIOM_OPEN:
      info->lDiskOffset = 0;
      return 0;
    case MMIOM_READ: {
      if (p2 < 0) return -1;
      const size_t at = static_cast<size_t>(info->lDiskOffset);
      const size_t n = at >= g_size ? 0 : (static_cast<size_t>(p2) < g_size - at ? static_cast<size_t>(p2) : g_size - at);
      if (n) std::memcpy(reinterpret_cast<void*>(p1), g_data + at, n);
      info->lDiskOffset += static_cast<LONG>(n);
      return static_cast<LRESULT>(n);
    }
    case MMIOM_SEEK: {
      int64_t base = p2 == SEEK_SET ? 0 : p2 == SEEK_CUR ? info->lDiskOffset : static_cast<int64_t>(g_size);
      if (p2 < SEEK_SET || p2 > SEEK_END) return -1;
      const int64_t at = base + p1;
      if (at < 0 || at > INT32_MAX) return -1;
      info->lDiskOffset = static_cast<LONG>(at);
      return info->lDiskOffset;
    }
    case MMIOM_CLOSE:
      return 0;
    default:
      return -1;
  }
}
}  // namespace

// Whole files (their last byte even, so that they are taken as they stand):
// 16-bit mono, 8-bit stereo and a padded format chunk.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  auto seed = [&seeds](tools::Bytes pcm, uint32_t rate, uint16_t bits, uint16_t channels, uint32_t fmtSize) {
    pcm.back() = 0;
    AddSeed(seeds, tools::WavFile(pcm, rate, bits, channels, fmtSize));
  };
  seed(tools::Pcm16(tools::Sine(64, 1)), 22050, 16, 1, 16);
  tools::Bytes bytes;
  for (int16_t s : tools::Sine(48, 2)) bytes.push_back(static_cast<uint8_t>(128 + s / 256));
  seed(bytes, 11025, 8, 2, 16);
  seed(tools::Pcm16(tools::Sine(40, 2)), 44100, 16, 2, 18);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CSoundManager* manager = [] {
    mmioInstallIOProcA(mmioFOURCC('F', 'U', 'Z', 'Z'), &InputProc, MMIO_INSTALLPROC);
    return new CSoundManager;
  }();
  // Half of the inputs are wrapped in a RIFF WAVE header, so random bytes
  // reach the chunk walk and the format.
  std::vector<uint8_t> file;
  if (size > 0 && (data[size - 1] & 1)) {
    const uint32_t riff = static_cast<uint32_t>(size + 4);
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(riff >> (8 * i)));
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  }
  file.insert(file.end(), data, data + size);
  g_data = file.data();
  g_size = file.size();
  WaveReader reader;
  reader.manager = manager;
  DWORD bytes = 0, rate = 0, bits = 0, channels = 0;
  if (WaveOpen("input.FUZZ+wav", &bytes, &rate, &bits, &channels, &reader)) {
    // The reader promised at most what the input holds.
    if (bytes > g_size) __builtin_trap();
    std::vector<uint8_t> pcm(bytes);
    WaveRead(pcm.data(), bytes, &reader);
    WaveSeek(0, 1, &reader);
  }
  WaveClose(&reader);
  return 0;
}
