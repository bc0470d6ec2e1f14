// Feeds arbitrary bytes to the ".apc" reader: header, sized decoder in
// blocks, and whole-image decoding into a bounded output.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/audio/adpcm.h"
#include "fuzz/seeds.h"
#include "tools/audio/sound_files.h"

// Images of the engine's encoder: mono, stereo and a very short one.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  AddSeed(seeds, tools::ApcFile(tools::Sine(300, 1), 22050, false));
  AddSeed(seeds, tools::ApcFile(tools::Sine(200, 2, 12000.0, 17.0), 44100, true));
  AddSeed(seeds, tools::ApcFile(tools::Sine(3, 1), 8000, false));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  static const bool ready = Adpcm_Init(ADPCM_LIBRARY_VERSION) == 0;
  if (!ready) return 0;
  // Half of the inputs get a valid tag and version, so random bytes reach
  // the decoder too.
  std::vector<uint8_t> image(input, input + size);
  if (size >= 12 && (input[size - 1] & 1)) std::memcpy(image.data(), "ZORL_APC1.20", 12);
  const uint8_t* data = image.data();
  uint32_t pcmSize = 0;
  int frequency = 0, stereo = 0;
  if (Adpcm_ReadHeaderSized(data, size, &pcmSize, &frequency, &stereo) != 0) return 0;
  AdpcmDecoderState state;
  if (Adpcm_InitDecoderSized(data, size, &state) != 0) return 0;
  std::vector<int16_t> block(2 * 333);
  uint32_t missing = 0;
  for (int guard = 0; guard < 1 << 16 && state.framesLeft > 0; ++guard) {
    int16_t* out = block.data();
    if (Adpcm_Decode(&out, &state, 333, &missing) != 0) break;
    if (out > block.data() + block.size()) __builtin_trap();
  }
  std::vector<int16_t> all(4096);
  Adpcm_DecodeAllSized(data, size, all.data(), all.size() * sizeof(int16_t));
  return 0;
}
