// Little-endian fields of the held-object and combination records on a stdio
// stream. The readers refuse a short read and an oversized name instead of
// leaving half-filled values; callers report the failure once.
#pragma once

#include "game/core/object_entry.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace record_io {

// Stored names fit a 255-byte field followed by a terminating zero.
constexpr uint32_t kMaxNameLength = 255;

bool WriteU32(FILE* stream, uint32_t value);
bool ReadU32(FILE* stream, uint32_t& value);
// A u32 byte count and the bytes, without a terminating zero.
bool WriteName(FILE* stream, const std::string& name);
// The stored text up to its first zero byte, as a C string reader sees it.
bool ReadName(FILE* stream, std::string& name);

bool WriteObject(FILE* stream, const CObjectEntry& entry);
bool ReadObject(FILE* stream, CObjectEntry& entry);

}  // namespace record_io
