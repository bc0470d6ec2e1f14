// The int32 little-endian fields of the notebook's save records.
#pragma once

#include <cstdint>

#include "platform/win32/msvcrt_stdio.h"

namespace notebook {

inline void WriteInt32(win32::FILE* file, int32_t value) {
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  win32::fwrite(bytes, 1, 4, file);
}

// False, the value untouched, when the file ends first.
inline bool ReadInt32(win32::FILE* file, int32_t& value) {
  uint8_t bytes[4];
  if (win32::fread(bytes, 1, 4, file) != 4) return false;
  value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
  return true;
}

// A page's flags after its variables: the values of a save are read into
// a scratch array first, so a record cut short (false, with a log line
// naming the page) leaves the page's flags as they were.
bool ReadFlags(win32::FILE* file, int32_t* flags, int32_t count, const char* page);

}  // namespace notebook
