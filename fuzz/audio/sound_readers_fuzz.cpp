// Feeds arbitrary bytes as a sound file to the readers of the sound objects
// (WAV through the FAST procedure, Ogg Vorbis, ADPCM buffered and streamed),
// through the file manager in developer mode over a scratch folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/adpcm.h"
#include "engine/audio/audio_seams.h"
#include "engine/audio/sound_readers.h"
#include "engine/core/core.h"
#include "engine/files/file_manager.h"
#include "fuzz/core_files.h"
#include "fuzz/seeds.h"
#include "tools/audio/sound_files.h"

namespace {

std::filesystem::path Folder() { return fuzz_core::Folder(); }

// Sound files read through the fuzzing file manager.
class FilesHost final : public CAudioHost {
 public:
  CFileManager* GetFileManager() override { return &fuzz_core::Files(); }
};

CFileManager* Files() {
  static CFileManager* files = [] {
    CFileManager* f = &fuzz_core::Files();
    static FilesHost host;
    audio::SetHost(&host);
    Adpcm_Init(ADPCM_LIBRARY_VERSION);
    AcquireFastIOProc();
    return f;
  }();
  return files;
}

// Opens, reads everything in pieces (at most 1 MB) and closes.
template <typename Context>
void Drain(CSMOpenFn open, CSMReadFn read, CSMSeekFn seek, CSMCloseFn close, const char* name) {
  Context context;
  DWORD size = 0, rate = 0, bits = 0, channels = 0;
  if (!open(name, &size, &rate, &bits, &channels, &context)) return;
  if (seek) seek(0, 2, &context);
  std::vector<uint8_t> buffer(4096);
  DWORD left = size < (1u << 20) ? size : (1u << 20);
  while (left > 0) {
    const DWORD n = left < 4096 ? left : 4096;
    if (!read(buffer.data(), n, &context)) break;
    left -= n;
  }
  if (seek) seek(0, 1, &context);
  close(&context);
}

}  // namespace

// Files of each reader behind its selector byte: WAV (0), Ogg Vorbis (1) and
// ".apc" (2), mono and stereo.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  auto tagged = [&seeds](uint8_t tag, tools::Bytes file) {
    if (file.empty()) return;
    file.insert(file.begin(), tag);
    AddSeed(seeds, std::move(file));
  };
  tagged(0, tools::WavFile(tools::Pcm16(tools::Sine(600, 1)), 22050, 16, 1));
  tagged(0, tools::WavFile(tools::Pcm16(tools::Sine(300, 2)), 44100, 16, 2, 18));
  tagged(1, tools::OggFile(tools::Sine(2000, 1), 22050, 1));
  tagged(1, tools::OggFile(tools::Sine(1500, 2), 44100, 2));
  tagged(2, tools::ApcFile(tools::Sine(700, 1), 22050, false));
  tagged(2, tools::ApcFile(tools::Sine(500, 2), 44100, true));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Files();
  if (size == 0) return 0;
  static const char* names[] = {"in.wav", "in.ogg", "in.apc"};
  const char* name = names[data[0] % 3];
  std::ofstream(Folder() / "data" / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  switch (data[0] % 3) {
    case 0:
      Drain<WavReaderContext>(&WavReader::Open, &WavReader::Read, &WavReader::Seek, &WavReader::Close, name);
      break;
    case 1:
      Drain<OggReaderContext>(&OggReader::Open, &OggReader::Read, &OggReader::Seek, &OggReader::Close, name);
      break;
    default:
      if (size < (1u << 16)) {
        Drain<ApcBufferedContext>(&ApcReader::Open, &ApcReader::Read, nullptr, &ApcReader::Close, name);
      }
      Drain<ApcStreamContext>(&ApcReader::StreamOpen, &ApcReader::StreamRead, &ApcReader::StreamSeek,
                              &ApcReader::StreamClose, name);
      break;
  }
  return 0;
}
