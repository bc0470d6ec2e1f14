// The sample's pictures, drawn by code: each one by its engine name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sample {

std::map<std::string, std::vector<uint8_t>> DrawPictures();

}  // namespace sample
