// The JPEG library the engine decodes its pictures and movie frames with:
// initialise a properties record, read from it (parameters only, or the whole
// image), free what the read left. Built on libjpeg-turbo.
//
// The input is always a whole JPEG stream in memory; the output is packed
// rows of 3-channel pixels, or of 4-channel pixels whose fourth byte is 255,
// top row first. Every call works on its own record only, so
// pictures may decode on one thread while movie frames decode on another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Read modes.
constexpr int32_t JPEGLIB_READ_PARAMS_BUFFER = 1;  // width, height, channels
constexpr int32_t JPEGLIB_READ_IMAGE_BUFFER = 3;   // the whole image

// Output channel orders.
constexpr int32_t JPEGLIB_COLOR_RGB = 1;
constexpr int32_t JPEGLIB_COLOR_BGR = 2;

// Results: 0, or one of these negative codes.
enum : int32_t {
  JPEGLIB_OK = 0,
  JPEGLIB_ERR_NOT_INITIALISED = -1,  // Init was not called, or Free came after it
  JPEGLIB_ERR_BAD_ARGUMENT = -2,     // null record, unknown mode, no input
  JPEGLIB_ERR_BAD_OUTPUT = -3,       // no pixels, size not positive, not 3 or 4 channels
  JPEGLIB_ERR_TOO_LARGE = -4,        // the image does not fit the output
  JPEGLIB_ERR_UNSUPPORTED = -5,      // colour space that cannot give 3 channels
  JPEGLIB_ERR_DECODE = -6,           // the stream is not a readable JPEG
  JPEGLIB_ERR_CORRUPT = -7,          // decoded, but the data was damaged or cut
};

struct JpegLibProperties {
  // Input: a whole JPEG stream.
  const uint8_t* jpgBytes = nullptr;
  uint32_t jpgSizeBytes = 0;
  // Filled by either read mode.
  int32_t jpgWidth = 0;
  int32_t jpgHeight = 0;
  int32_t jpgChannels = 0;
  // Output of an image read: width x height pixels of dibChannels bytes (3,
  // or 4 with the fourth byte 255), each row followed by dibPadBytes bytes
  // that are not written.
  uint8_t* dibBytes = nullptr;
  int32_t dibWidth = 0;
  int32_t dibHeight = 0;
  int32_t dibChannels = 3;
  int32_t dibColor = JPEGLIB_COLOR_BGR;
  int32_t dibPadBytes = 0;
  // Set by an image read: the rows written from the top (all of the
  // picture's rows unless the stream broke off).
  int32_t dibRowsWritten = 0;
  // Set by Init, cleared by Free.
  uint32_t initialised = 0;
};

// Sets the record's defaults and marks it usable.
int32_t JpegLib_Init(JpegLibProperties* properties);
// Mode 1 reads the parameters; mode 3 decodes the whole image into the
// output. An image larger than the output fails before anything is written;
// a smaller one leaves the rest of the output as it was. Greyscale streams
// give 3 equal channels.
int32_t JpegLib_Read(JpegLibProperties* properties, int32_t mode);
// Releases the read state; safe after a failure and on a record never read.
int32_t JpegLib_Free(JpegLibProperties* properties);

// Encodes packed rows (top first, blue-green-red for 3 channels, one grey
// byte for 1) at quality 1..100 into out. False on bad arguments. The engine
// only reads JPEG: this serves the tools and the tests that build pictures.
bool JpegLib_Encode(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                    int32_t quality, std::vector<uint8_t>& out);
