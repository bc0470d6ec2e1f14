// The saved state of one sprite-world animation, kept by its decor under the
// family and member codes of its sprite file, so that a sprite comes back
// as it was left when the player returns to the decor.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct CSpwSavedState {
  std::string stateName;
  int32_t frameOffset = -1;
  int32_t loopsDone = 1;
  int32_t playPart = 2;
  uint8_t visible = 1;
  std::string automatonState;
};
using CSpwStateMemory = std::map<std::string, CSpwSavedState>;
