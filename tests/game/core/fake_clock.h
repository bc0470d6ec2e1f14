// A settable millisecond clock for the held-object time stamps, and stdio
// streams over byte buffers.
#pragma once

#include "game/core/object_entry.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class FakeObjectClock {
 public:
  explicit FakeObjectClock(uint32_t start) {
    Now() = start;
    SetObjectClock(&Read);
  }
  ~FakeObjectClock() { SetObjectClock(nullptr); }
  FakeObjectClock(const FakeObjectClock&) = delete;
  FakeObjectClock& operator=(const FakeObjectClock&) = delete;

  void Set(uint32_t ms) { Now() = ms; }
  void Advance(uint32_t ms) { Now() += ms; }

 private:
  static uint32_t& Now() {
    static uint32_t now = 0;
    return now;
  }
  static uint32_t Read() { return Now(); }
};

// Everything written to the stream so far.
inline std::vector<uint8_t> StreamBytes(FILE* stream) {
  std::vector<uint8_t> bytes;
  const long end = std::ftell(stream);
  std::rewind(stream);
  bytes.resize(static_cast<size_t>(end));
  if (end > 0 && std::fread(bytes.data(), 1, bytes.size(), stream) != bytes.size()) bytes.clear();
  std::fseek(stream, end, SEEK_SET);
  return bytes;
}

// A temporary stream holding the bytes, positioned at its start.
inline FILE* StreamOf(const std::vector<uint8_t>& bytes) {
  FILE* stream = std::tmpfile();
  if (stream && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
  if (stream) std::rewind(stream);
  return stream;
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
