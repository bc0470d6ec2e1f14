// Sprite-world items as scene files hold them, and sprite-world files of
// one square per frame, for the tests and benchmarks that put animated
// sprites into a real panorama scene (the level around them is made with
// the level tool).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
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

// A sound entity as item records hold it (a sprite state's sound set, a 3D
// item's entity of an automaton state): the sounds, one of which plays at
// random, by the period code (-2 none, -1 once, 0 for ever, n > 0 every n
// seconds) and with the probability in percent.
struct SoundEntity {
  std::vector<std::string> sounds = {};
  int32_t periodCode = 0;
  int32_t volume = 100;
  int32_t pitch = 0;
  int32_t probability = 100;
  float minDistance = 0.0f;
  float maxDistance = 0.0f;
};

inline void PutSoundEntity(std::vector<uint8_t>& d, const SoundEntity& entity) {
  for (int32_t v : {entity.volume, entity.pitch, entity.probability}) level_tool::PutInt32(d, v);
  level_tool::PutFloat(d, entity.minDistance);
  level_tool::PutFloat(d, entity.maxDistance);
  level_tool::PutInt32(d, entity.periodCode);
  level_tool::PutInt32(d, int32_t(entity.sounds.size()));
  for (const std::string& sound : entity.sounds) level_tool::PutText(d, sound);
}

// A state of one loop part over frames first..last, repeated `count` times
// (-1 for ever), or with `once` an end part played once; its sound set.
// With `framed` the loop has a start part (frame first) before it and an
// end part (frame last) after it; with `notify` the state tells the scene's
// script as each part starts, loops and ends, with `notifyLoop` only as the
// loop passes.
struct LoopState {
  std::string name;
  int32_t first = 0;
  int32_t last = 0;
  int32_t count = -1;
  bool isDefault = false;
  std::vector<Tic> tics = {};
  bool once = false;
  SoundEntity sound = {};
  bool framed = false;
  bool notify = false;
  bool notifyLoop = false;
};

// The scene-file record of a sprite-world item (or of a sprite item, for a
// sprite file): its states and their sound sets.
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
    const bool framed = s.framed && !s.once;
    for (uint8_t flag : {uint8_t(s.isDefault ? 1 : 0), uint8_t(framed ? 1 : 0), uint8_t(s.once ? 0 : 1),
                         uint8_t(s.once || framed ? 1 : 0)})
      d.push_back(flag);
    const int32_t loopFirst = s.once ? 0 : s.first, loopLast = s.once ? 0 : s.last;
    const int32_t start = framed ? s.first : 0;
    const int32_t endFirst = s.once ? s.first : framed ? s.last : 0, endLast = s.once || framed ? s.last : 0;
    for (int32_t v : {start, start, loopFirst, loopLast, s.count, endFirst, endLast}) level_tool::PutInt32(d, v);
    for (bool told : {s.notify, s.notify || s.notifyLoop, s.notify}) d.push_back(told ? 1 : 0);
    // The sound set, then the tics.
    PutSoundEntity(d, s.sound);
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

// The scene-file record of a 3D item: its model, its flags and the sound
// entity of each of its automaton's states that has one.
inline level_tool::Item Item3D(const std::string& name, const std::string& model, const std::string& flags,
                               const std::vector<std::pair<std::string, SoundEntity>>& sounds) {
  level_tool::Item item{name, "C3DItem", {}, {}};
  for (const std::string& text : {name, model, flags}) level_tool::PutText(item.data, text);
  level_tool::PutInt32(item.data, int32_t(sounds.size()));
  for (const auto& [state, entity] : sounds) {
    level_tool::PutText(item.data, state);
    PutSoundEntity(item.data, entity);
  }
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
