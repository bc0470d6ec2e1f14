// The hall's great clock and the look of the engine's message box (the
// clock asks whether to wind it), drawn by code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sample {

class CCanvas;

// The hall's furniture on its panorama faces: the great clock on the wall
// ahead, right of the door, inside the square of the level's "Clock" zone.
void FurnishHall(CCanvas& canvas, int32_t face);

// The message box's picture and its two buttons ("spr\I_popup_H*.SPR").
void DrawClockArt(std::map<std::string, std::vector<uint8_t>>& pictures);

}  // namespace sample
