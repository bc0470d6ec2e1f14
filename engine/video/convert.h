// Row converters between the decoders' packed pixel layouts and the screen
// formats. Each copies a block of height rows of width pixels, stored back to
// back, into a destination whose rows are pitch destination pixels apart.
//
// Layouts, bytes from the lowest address: 24-bit is blue, green, red; 32-bit
// is blue, green, red, alpha; RGB565 and RGB555 are 16-bit words with red on
// top. Widths are taken in steps of 4 pixels (2 for the routines that say
// so): a remainder is left unconverted and the next source row starts right
// after the last converted pixel, as it always has.
//
// Routines that accept a negative pitch write the block upside down: source
// row 0 lands (height - 1) rows below the destination pointer and each
// following row one row higher.
#pragma once

#include <cstdint>

// 24-bit -> 32-bit, alpha 255. Step 2; negative pitch allowed.
void ConvertRgb24ToRgb32(const void* source, void* destination, int32_t width, int32_t height,
                         int32_t pitch);
// 24-bit ORed into 32-bit pixels whose colour bytes are expected to be 0; the
// destination's alpha byte stays. Step 2; negative pitch allowed.
void ConvertRgb24ToRgb32Face(const void* source, void* destination, int32_t width, int32_t height,
                             int32_t pitch);
// 16-bit -> 16-bit copy. Step 4; negative pitch allowed.
void CopyRows64(const void* source, void* destination, int32_t width, int32_t height, int32_t pitch);
// RGB565 -> 32-bit with the low bits 0 and alpha 0. Step 4.
void ConvertRgb565ToRgb32(const void* source, void* destination, int32_t width, int32_t height,
                          int32_t pitch);
// 32-bit -> RGB565 with ordered dither; alpha is dropped. Step 4.
void ConvertRgb32ToRgb16Dither(const void* source, void* destination, int32_t width, int32_t height,
                               int32_t pitch);
// 24-bit -> RGB555 with ordered dither. Step 4.
void ConvertRgb24ToRgb16DitherX4(const void* source, void* destination, int32_t width,
                                 int32_t height, int32_t pitch);
// 24-bit -> RGB565 with ordered dither. Step 2.
void ConvertRgb24ToRgb16Dither(const void* source, void* destination, int32_t width, int32_t height,
                               int32_t pitch);

// The ordered-dither table: [row][column] = blue, green, red offsets 0..7.
// The source row with r rows left to convert (itself included) uses row
// r mod 4; column x of a row uses entry x mod 4.
extern const uint8_t kDitherTable[4][4][4];
