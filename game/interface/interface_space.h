// What the game's interfaces share: their windows are placed in pixels of a
// 1024 x 768 screen, turned into fractions of it, and their texts are looked
// up by number in the core's strings.
#pragma once

#include <cstdint>
#include <string>

inline constexpr float kSpaceW = 1024.0f;
inline constexpr float kSpaceH = 768.0f;

// The core's string of that number; "" for a negative number, a missing
// string or no core.
std::string StringOf(int32_t id);
