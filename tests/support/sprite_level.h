// Sprite-world items as scene files hold them, and sprite-world files of
// one square per frame, for the tests and benchmarks that put animated
// sprites into a real panorama scene (the level around them is made with
// the level tool).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/level/level_writer.h"
#include "tools/sprite/sprite_writer.h"

namespace sprite_level {

// A random partner animation of a state: the partner's member code, a
// character and the partner's state, as "M_Blink".
struct Tic {
  std::string partner;
  int32_t probability = 100;
  int32_t period = 0;
};

// A state of one loop part over frames first..last, repeated `count` times
// (-1 for ever), or with `once` an end part played once.
struct LoopState {
  std::string name;
  int32_t first = 0;
  int32_t last = 0;
  int32_t count = -1;
  bool isDefault = false;
  std::vector<Tic> tics = {};
  bool once = false;
};

// The scene-file record of a sprite-world item: its states without sounds.
inline level_tool::Item SpriteWorld(const std::string& name, const std::string& file,
                                    const std::vector<LoopState>& states, const std::string& defaultState,
                                    int32_t cursorKind = 0) {
  level_tool::Item item{name, "CSpwItem", {}, {}};
  std::vector<uint8_t>& d = item.data;
  level_tool::PutText(d, name);
  level_tool::PutText(d, file);
  level_tool::PutInt32(d, int32_t(states.size()));
  d.push_back(cursorKind != 0 ? 1 : 0);
  level_tool::PutInt32(d, cursorKind);
  for (const LoopState& s : states) {
    level_tool::PutText(d, s.name);
    for (uint8_t flag : {uint8_t(s.isDefault ? 1 : 0), uint8_t(0), uint8_t(s.once ? 0 : 1), uint8_t(s.once ? 1 : 0)})
      d.push_back(flag);
    const int32_t loopFirst = s.once ? 0 : s.first, loopLast = s.once ? 0 : s.last;
    for (int32_t v : {0, 0, loopFirst, loopLast, s.count, s.once ? s.first : 0, s.once ? s.last : 0})
      level_tool::PutInt32(d, v);
    for (int k = 0; k < 3; ++k) d.push_back(0);
    // A sound set without sounds, then the tics.
    for (int32_t v : {100, 0, 100, 0, 0, 0, 0}) level_tool::PutInt32(d, v);
    level_tool::PutInt32(d, int32_t(s.tics.size()));
    for (const Tic& tic : s.tics) {
      level_tool::PutText(d, tic.partner);
      level_tool::PutInt32(d, tic.probability);
      level_tool::PutInt32(d, tic.period);
    }
  }
  level_tool::PutText(d, defaultState);
  return item;
}

// A square of `side` face pixels of one colour on a face at (x, y).
struct Square {
  int32_t face = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t side = 32;
  uint32_t argb = 0xFF10F010;
};

// A sprite world of 512-pixel faces whose frame i shows squares[i].
inline std::vector<uint8_t> SquareWorld(const std::vector<Square>& squares) {
  std::vector<tools::WorldFrame> frames;
  for (const Square& s : squares)
    frames.push_back(tools::WorldFrame{{tools::WorldPart{
        s.face, s.x, s.y,
        tools::SpritePicture{s.side, s.side, std::vector<uint32_t>(size_t(s.side) * size_t(s.side), s.argb)}}}});
  return tools::BuildWorld(frames, 512);
}

}  // namespace sprite_level
