// The pictures of the notebook's monk's notes, map and dialogue history
// pages in the sample.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sample {

class CCanvas;

// The study's wall behind the visitor (its "bk" face): the piece torn from
// the plan and a recipe card, where the level's zones for them lie.
void FurnishStudyBackWall(CCanvas& canvas);

void DrawBooksArt(std::map<std::string, std::vector<uint8_t>>& pictures);

}  // namespace sample
