// Feeds the sprite loaders arbitrary bytes, and well-formed packed files with
// bytes changed, then runs every query and draw on what they accept. The
// buffer is exactly the file's size, so any read or write past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sprite/sprite.h"
#include "tools/sprite/sprite_writer.h"
#include "fuzz/seeds.h"

namespace {

// The bytes the loader reads through Read, with how far it has read.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t position = 0;
};
// Set only while a load runs; Read uses it.
Input* g_input = nullptr;

// Every name opens the same input; the handle is a dummy.
intptr_t Open(const char*, void*) { return 1; }
// A size of zero asks for the rest of the input. The result is the byte count copied: with 10
// bytes and position 8, a request for 4 copies 2, and every request after that copies 0.
int32_t Read(intptr_t, void* buffer, int32_t size, void*) {
  const size_t left = g_input->size - g_input->position;
  const size_t n = size == 0 ? left : std::min(left, size_t(size));
  if (n) std::memcpy(buffer, g_input->data + g_input->position, n);
  g_input->position += n;
  return int32_t(n);
}
int32_t Close(intptr_t, void*) { return 0; }

// Builds a w by h ARGB picture with about one pixel in five fully transparent and the rest opaque;
// with many set the colour takes 24 bits of the hash, otherwise one of seven multiples of
// 0x203040.
tools::SpritePicture Pattern(int32_t w, int32_t h, uint32_t seed, bool many) {
  tools::SpritePicture p{w, h, {}};
  for (int32_t i = 0; i < w * h; ++i) {
    const uint32_t v = (uint32_t(i) * 2654435761u) ^ seed;
    p.argb.push_back(v % 5 == 0 ? 0 : 0xFF000000u | (many ? v & 0xFFFFFF : (v % 7) * 0x203040));
  }
  return p;
}

// Two sprite files and, at index 2, a world file, built once; the test function treats index 2 as
// the world.
const std::vector<std::vector<uint8_t>>& Seeds() {
  static const std::vector<std::vector<uint8_t>> seeds = [] {
    std::vector<std::vector<uint8_t>> s;
    s.push_back(tools::BuildSprite({{Pattern(5, 4, 1, false), 2, -1}, {Pattern(3, 6, 2, false), 0, 0}}));
    s.push_back(tools::BuildSprite({{Pattern(17, 3, 3, true), -3, 4}}));
    std::vector<tools::WorldFrame> frames(2);
    frames[0].parts = {{1, 3, 2, Pattern(6, 5, 4, false)}, {1, 5, 4, Pattern(2, 2, 5, false)}};
    frames[1].parts = {{5, 0, 0, Pattern(4, 4, 6, false)}};
    s.push_back(tools::BuildWorld(frames, 512));
    return s;
  }();
  return seeds;
}

void Exercise(void* data, bool world, uint8_t knob) {
  uint32_t pixels32[32 * 24];
  uint16_t pixels16[32 * 24];
  uint32_t texture[64 * 64];
  const int32_t frames = Spr_GetNb(data);
  // The knob gives an offset of -8 to 7 on each axis: knob 0x35 gives x = 5 - 8 = -3 and y = 3 - 8
  // = -5.
  const int32_t x = int32_t(knob % 16) - 8, y = int32_t(knob / 16) - 8;
  // Frames run from -1 to the count itself (capped at 7), so invalid frame numbers on both sides
  // are tried.
  for (int32_t frame = -1; frame <= frames && frame < 8; ++frame) {
    int32_t info[4];
    Spr_Gett(data, frame, info);
    SprTarget record{nullptr, 0, -40, 64, -40, 72};
    SprZone zone;
    if (!world) {
      Spr_Getz(data, &record, x, y, frame, &zone);
      for (const uint8_t* desc :
           {(const uint8_t*)"\x02\x10\x00\x08\x00\x00\x00", (const uint8_t*)"\x00\x0b\x03\x05\x02\x00\x03"}) {
        Spr_Init(SPR_LIB_VERSION, desc, 0);
        // A first description byte of 2 draws into the 32-bit buffer, anything else into the
        // 16-bit one; both buffers are 32 by 24.
        SprTarget t{desc[0] == 2 ? static_cast<void*>(pixels32) : static_cast<void*>(pixels16), 32, -3, 24, -2, 32};
        Spr_Aff(data, &t, x, y, frame);
        Spr_AffTrs(data, &t, x, y, frame, knob % 32);
      }
      // The engine keeps a texture write inside the texture by the clip.
      SprTarget tex{texture, 64, y, y + 40, x, x + 48};
      Spr_AffTexture(data, &tex, x, y, frame);
      Spr_Collision(data, {x + 2, y + 1}, x, y, frame);
      Spr_Modoff(data, x, y, frame);
    } else {
      for (int32_t face = -1; face <= 6; ++face) {
        SprTarget clip{nullptr, 0, 0, 24, 0, 32};
        Spw_Getz(data, &clip, frame, face, &zone);
        Spw_zonetexture(data, &clip, frame, face, &zone);
        SprTarget t{pixels32, 32, 0, 24, 0, 32};
        Spr_Init(SPR_LIB_VERSION, (const uint8_t*)"\x02\x10\x00\x08\x00\x00\x00", 0);
        Spw_Aff(data, &t, frame, face);
        SprTarget tex{texture, 64, y, y + 60, x, x + 60};
        Spw_AffTexture(data, &tex, 0, 0, frame, face);
        Spw_Collision(data, {x + 4, y + 4}, frame, face);
      }
    }
  }
  // The palette queries run once, after every frame has been drawn.
  Spr_TexturePal32(data);
  Spr_TexturePal16(data);
}

void LoadAndExercise(const uint8_t* bytes, size_t size, bool world, uint8_t knob) {
  Input input{bytes, size};
  g_input = &input;
  Spr_FileFonction(Open, Read, Close, nullptr);
  // The buffer has exactly the file's size (one byte when it is empty), so a loader writing past
  // the file's length goes outside it.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size ? size : 1]);
  const int32_t result = world ? Spw_Load("F", buffer.get()) : Spr_Load("F", buffer.get());
  // Cleared before the draws, which have no reason to read the input.
  g_input = nullptr;
  if (result == SPR_OK) Exercise(buffer.get(), world, knob);
}

}  // namespace

// The packed files taken whole: mode 0 for the sprites, 2 for the world.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  for (size_t n = 0; n < Seeds().size(); ++n) {
    // Each seed starts with a mode byte (0 for a sprite file, 2 for the world, both even, so the
    // file is loaded whole) and a knob of 1.
    std::vector<uint8_t> file = {static_cast<uint8_t>(n == 2 ? 2 : 0), 1};
    file.insert(file.end(), Seeds()[n].begin(), Seeds()[n].end());
    AddSeed(seeds, std::move(file));
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0], knob = data[1];
  data += 2;
  size -= 2;
  // An even mode loads the rest of the input as is; bit 2 of the mode picks the world loader.
  if (mode % 2 == 0) {
    LoadAndExercise(data, size, mode & 2, knob);
    return 0;
  }
  // A packed file with some bytes replaced: pairs of (position, value).
  const auto& seeds = Seeds();
  // An odd mode picks a seed by mode / 2: mode 5 gives 2 % 3 = 2, the world file.
  const std::vector<uint8_t>& seed = seeds[(mode / 2) % seeds.size()];
  std::vector<uint8_t> file = seed;
  // A few changes, so that most files still load and the draws run on them.
  const size_t edits = 1 + (mode >> 4) % 6;
  for (size_t i = 0; i + 2 < size && i < 3 * edits; i += 3)
    file[(size_t(data[i]) << 8 | data[i + 1]) % file.size()] = data[i + 2];
  // A knob of 0xFF also cuts the last byte, so a truncated file is tried.
  if (knob == 0xFF && !file.empty()) file.resize(file.size() - 1);
  // The loader is chosen by which seed was changed, not by the mode's bit 2.
  LoadAndExercise(file.data(), file.size(), &seed == &seeds[2], knob);
  return 0;
}
