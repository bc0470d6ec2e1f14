// The music room of the house: a fixed view whose picture is drawn by code
// from the same geometry as its scene database, a music box standing in it
// as a 3D item with two automaton states (closed and silent, open and
// playing its tune), a mirror on the back wall that reflects it, and the
// lamp over the hall's door to it whose lens flare the room lights.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/sample/art.h"
#include "tools/sample/room3d_scene.h"

namespace sample {

// The room's files by engine name: its picture, its scene database, the
// music box's model with its automaton and the two states' keyframes, the
// tune and the pictures of the lamp's flare.
void AddRoom3D(std::map<std::string, std::vector<uint8_t>>& files);

// The door to the music room and the lamp above it, on the hall's east wall
// (the panorama's right face, index 5); other faces are left alone.
void FurnishRoom3DDoor(CCanvas& canvas, int32_t face);

}  // namespace sample
