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

// An object's sprite in the looks the workshop asks for (on the pile, in a
// cell, under the pointer, in hand, enlarged, being combined): the drawing
// at each look's size and the object's name.
using ObjectDrawing = void (*)(CCanvas&, int32_t size);
std::vector<uint8_t> ObjectSprite(const std::string& label, ObjectDrawing drawing);

void DrawGameArt(std::map<std::string, std::vector<uint8_t>>& pictures);

}  // namespace sample
