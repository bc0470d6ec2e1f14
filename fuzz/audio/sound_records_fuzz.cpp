// Sound-entity and ambiance records of the data files, read through the file
// manager; the first byte chooses the record.
#include <cstdint>

#include "engine/audio/ambiance.h"
#include "engine/audio/audio_seams.h"
#include "engine/audio/sound_entity.h"
#include "fuzz/core_files.h"
#include "fuzz/seeds.h"
#include "tools/audio/sound_records.h"

// Each seed record is prefixed with its selector byte: 0 for a sound entity, 1 for an ambiance.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  auto tagged = [&seeds](uint8_t tag, std::vector<uint8_t> record) {
    record.insert(record.begin(), tag);
    AddSeed(seeds, std::move(record));
  };
  tagged(0, tools::SoundEntityRecord(80, -2, 60, 10.0f, 200.0f, 7, 2, {"Bird.wav", "frog.wav"}));
  tagged(0, tools::SoundEntityRecord(100, 0, 100, 1.0f, 50.0f, -1, 1, {"wind.wav"}));
  tagged(1, tools::AmbianceRecord({{"Vent.WAV", 50, -20, 1, 30, 4}, {"", 100, 0, 0, 100, 0}}));
  tagged(1, tools::AmbianceRecord({{"rain.wav", 70, 10, 0, 100, -1}}, 3));
}

// Sound files read through the fuzzing file manager.
class FilesHost final : public CAudioHost {
 public:
  CFileManager* GetFileManager() override { return &fuzz_core::Files(); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process: installs the audio host so that sound files named by a record are
  // opened through the same fuzzing file manager.
  static CFileManager& files = [] () -> CFileManager& {
    static FilesHost host;
    audio::SetHost(&host);
    return fuzz_core::Files();
  }();
  if (size == 0) return 0;
  // The selector byte is not written; only the remaining bytes form the record file.
  fuzz_core::PutData("record.bin", data + 1, size - 1);
  int32_t handle = 0;
  if (!files.Open(&handle, "record.bin", "rb")) {
    files.Close(handle);
    return 0;
  }
  // Only bit 0 of the selector counts, so tag 1 reads an ambiance and tag 0 a sound entity.
  if (data[0] & 1) {
    CAmbiance ambiance;
    ambiance.Read(handle);
  } else {
    CSoundEntity entity(nullptr);
    entity.Load(handle);
  }
  files.Close(handle);
  return 0;
}
