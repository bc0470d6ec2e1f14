// The sample's pictures, drawn by code: each one by its engine name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sample {

std::map<std::string, std::vector<uint8_t>> DrawPictures();

// A button of the menus in its three looks: at rest, under the pointer and
// pressed, as the frames of one sprite, anchored at its centre.
std::vector<uint8_t> ButtonSprite(const std::string& label);

}  // namespace sample
