// Appends a 32-bit little-endian word to a file image being built.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace tools
