// The pictures of the journal's pages that hold the sample's puzzle,
// drawn by code.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sample {

void DrawNotebookArt(std::map<std::string, std::vector<uint8_t>>& pictures);

}  // namespace sample
