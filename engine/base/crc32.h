#pragma once

#include <cstddef>
#include <cstdint>

// The IEEE 802.3 CRC-32 (reflected, initial all ones, final inversion).
uint32_t Crc32(const void* data, size_t size);
// Of a zero-terminated name without its terminator; 0 for null.
uint32_t Crc32(const char* text);
