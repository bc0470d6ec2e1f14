// Input recordings: a file of 16-byte events played back until it ends.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/base/input.h"
#include "engine/base/input_recorder.h"
#include "fuzz/core_files.h"
#include "fuzz/seeds.h"

namespace {

// The recorder reads this clock through SetTimeSource; it is moved by hand so that timestamps
// repeat from run to run.
uint32_t g_now = 1000;
uint32_t Now() { return g_now; }

// Runs before each recording and each input: starts the core, clears the keyboard and mouse state,
// and maps each key code to itself.
void Prepare() {
  fuzz_core::StartCore(true);
  CInputRecorder::SetTimeSource(&Now);
  g_keyboard = CKeyboardState{};
  g_mouse = CMouseState{};
  for (int32_t i = 0; i < 256; ++i) g_keyboard.keyMap[i] = i;
}

// A session recorded by the recorder itself: keys, buttons and motion.
std::string Record(bool motion) {
  Prepare();
  CInputRecorder recorder;
  recorder.StartRecording(motion);
  // Six steps 40 ms apart change keys 30 to 32, the buttons and the deltas, giving events of each
  // kind.
  for (int step = 1; step <= 6; ++step) {
    g_now += 40;
    g_keyboard.keyDown[30 + step % 3] = static_cast<uint8_t>(step & 1);
    g_mouse.buttons = step % 2;
    g_mouse.deltaX = step * 3;
    g_mouse.deltaY = -step;
    recorder.Update(0);
  }
  const auto path = fuzz_core::Folder() / "data" / "seed.rec";
  recorder.Save(path.c_str());
  std::ifstream in(path, std::ios::binary);
  // Returns the saved file's bytes as the seed.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  AddSeed(seeds, Record(false));
  AddSeed(seeds, Record(true));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  fuzz_core::PutData("take.rec", data, size);
  CInputRecorder recorder;
  recorder.Play((fuzz_core::Folder() / "data" / "take.rec").c_str());
  // Each frame adds 50 ms; the 4096-frame cap bounds recordings that never end.
  for (int frame = 0; frame < 4096 && recorder.IsPlaying(); ++frame) {
    g_now += 50;
    recorder.Update(0);
  }
  return 0;
}
