/*
 * Computes the reflected CRC-32 with a 256-entry table built at compile time; the text overload
 * hashes only the bytes before the terminator.
 */
#include "engine/base/crc32.h"

#include <array>
#include <cstring>

namespace {
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr auto kTable = MakeTable();
}  // namespace

uint32_t Crc32(const void* data, size_t size) {
  // Null data answers 0 whatever the size, and an empty buffer also gives 0.
  if (!data) return 0;
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t Crc32(const char* text) { return text ? Crc32(text, std::strlen(text)) : 0; }
