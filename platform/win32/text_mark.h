// The UTF-8 byte-order mark that many editors put at the start of a text
// file they save. The readers of the configuration files and of the players'
// files read the text after it; writers keep the file's bytes as they are,
// mark included.
#pragma once

#include <cstddef>
#include <cstring>

namespace win32 {

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// How many bytes the mark takes at the start of the zero-terminated text:
// 3, or 0 when the text does not begin with it.
inline size_t Utf8MarkLength(const char* text) {
  return text && std::strncmp(text, kUtf8Mark, sizeof kUtf8Mark - 1) == 0 ? sizeof kUtf8Mark - 1 : 0;
}

}  // namespace win32
