// Writers of the sound records of the data files: a sound entity (the
// sounds of a sprite-automaton state or a 3D item) and an ambiance.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tools {

inline void PutRecordLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PutRecordName(std::vector<uint8_t>& out, const std::string& name) {
  PutRecordLe32(out, static_cast<uint32_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
}

// Volume, pitch, probability, the two distances, the period code, the count
// (which may differ from the names given, to make damaged records) and the
// counted names.
inline std::vector<uint8_t> SoundEntityRecord(int32_t volume, int32_t pitch, int32_t probability, float minimum,
                                              float maximum, int32_t code, int32_t count,
                                              const std::vector<std::string>& names) {
  std::vector<uint8_t> out;
  PutRecordLe32(out, static_cast<uint32_t>(volume));
  PutRecordLe32(out, static_cast<uint32_t>(pitch));
  PutRecordLe32(out, static_cast<uint32_t>(probability));
  for (float distance : {minimum, maximum}) {
    uint32_t bits;
    std::memcpy(&bits, &distance, 4);
    PutRecordLe32(out, bits);
  }
  PutRecordLe32(out, static_cast<uint32_t>(code));
  PutRecordLe32(out, static_cast<uint32_t>(count));
  for (const std::string& name : names) PutRecordName(out, name);
  return out;
}

struct AmbianceEntry {
  std::string name;
  int32_t volume = 100, pan = 0, pitch = 0, probability = 100, period = 0;
};

// The count (the number of entries when negative), then each entry's counted
// name and its five numbers.
inline std::vector<uint8_t> AmbianceRecord(const std::vector<AmbianceEntry>& entries, int32_t count = -1) {
  std::vector<uint8_t> out;
  PutRecordLe32(out, static_cast<uint32_t>(count >= 0 ? count : static_cast<int32_t>(entries.size())));
  for (const AmbianceEntry& e : entries) {
    PutRecordName(out, e.name);
    for (int32_t v : {e.volume, e.pan, e.pitch, e.probability, e.period}) PutRecordLe32(out, static_cast<uint32_t>(v));
  }
  return out;
}

}  // namespace tools
