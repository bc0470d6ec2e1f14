// LZSS encoder for archive entries: produces the coded form that the engine's
// CLzssStream decodes (a signed 32-bit length, then 32-bit code words).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

// Codes a content. Contents under 17 bytes are stored as they are behind a
// negative length, as the engine's own coder did. Empty for a content of
// 2 GiB or more, which the 32-bit length cannot describe.
std::vector<uint8_t> LzssEncode(const uint8_t* data, size_t size);
inline std::vector<uint8_t> LzssEncode(const std::vector<uint8_t>& data) {
  return LzssEncode(data.data(), data.size());
}

// The stored form: the negated length, then the bytes.
std::vector<uint8_t> LzssStore(const uint8_t* data, size_t size);

}  // namespace tools
