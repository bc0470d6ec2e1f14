// The tower of the sample's second level, drawn by code: its panorama as a
// JP6 cube picture, the sprite worlds on its faces (the swallow at the
// window, the lantern, the key on its nail), the key as an object, the
// tower's scene database, and the animated ring cursor over ways through.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sample {

class CCanvas;

// The sign on the study's wall ahead that points to the tower's stairs,
// inside the level's "TowerSign" zone.
void TowerSign(CCanvas& canvas);

void DrawTowerArt(std::map<std::string, std::vector<uint8_t>>& out);

}  // namespace sample
