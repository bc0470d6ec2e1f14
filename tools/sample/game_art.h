// The pictures of the game layer's fixed names (workshop, notebook, the
// sample's objects), drawn by code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sample {

class CCanvas;

// The study's furniture on its panorama faces: the worn rope on its peg,
// on the wall ahead, inside the square of the level's "Rope" zone.
void FurnishStudy(CCanvas& canvas, int32_t face);

void DrawGameArt(std::map<std::string, std::vector<uint8_t>>& pictures);

}  // namespace sample
