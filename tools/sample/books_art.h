// The pictures of the notebook's monk's notes, map and dialogue history
// pages in the sample.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sample {

void DrawBooksArt(std::map<std::string, std::vector<uint8_t>>& pictures);

}  // namespace sample
