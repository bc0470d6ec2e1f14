#include "platform/jpeg/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>

#include <jpeglib.h>

// libjpeg reports fatal errors through a callback that must not return; we
// jump back to the call that started the work. The functions that set the
// jump point hold no object with a destructor, so the jump skips nothing.

namespace {

constexpr uint32_t kInitialisedMark = 0x4A50474Cu;  // "JPGL"
// A progressive stream may hold any number of scans, each one a full pass
// over the coefficients: a hostile file of tiny scans would take forever.
constexpr int kMaxScans = 500;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void OnFatal(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// Warnings are counted (the library does that) but never printed.
void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->progressive_mode && dinfo->input_scan_number > kMaxScans) OnFatal(cinfo);
}

void SetUpErrors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = OnFatal;
  err.pub.output_message = OnOutput;
}

bool ChannelsForOutput(const jpeg_decompress_struct& d) {
  switch (d.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      return true;
    default:
      return false;
  }
}

// The parameters only. Returns a result code.
int32_t ReadParams(JpegLibProperties* p) {
  ErrorManager err;
  jpeg_decompress_struct d;
  std::memset(&d, 0, sizeof d);
  SetUpErrors(err);
  d.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return JPEGLIB_ERR_DECODE;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, p->jpgBytes, p->jpgSizeBytes);
  jpeg_read_header(&d, TRUE);
  p->jpgWidth = static_cast<int32_t>(d.image_width);
  p->jpgHeight = static_cast<int32_t>(d.image_height);
  p->jpgChannels = d.num_components;
  jpeg_destroy_decompress(&d);
  return JPEGLIB_OK;
}

// The whole image into the output rows. Returns a result code.
int32_t ReadImage(JpegLibProperties* p, size_t stride) {
  ErrorManager err;
  jpeg_decompress_struct d;
  jpeg_progress_mgr progress;
  std::memset(&d, 0, sizeof d);
  std::memset(&progress, 0, sizeof progress);
  SetUpErrors(err);
  d.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return JPEGLIB_ERR_DECODE;
  }
  jpeg_create_decompress(&d);
  progress.progress_monitor = OnProgress;
  d.progress = &progress;
  jpeg_mem_src(&d, p->jpgBytes, p->jpgSizeBytes);
  jpeg_read_header(&d, TRUE);
  p->jpgWidth = static_cast<int32_t>(d.image_width);
  p->jpgHeight = static_cast<int32_t>(d.image_height);
  p->jpgChannels = d.num_components;
  if (!ChannelsForOutput(d)) {
    jpeg_destroy_decompress(&d);
    return JPEGLIB_ERR_UNSUPPORTED;
  }
  // Checked before any allocation or output: the caller's buffer bounds it.
  if (d.image_width > static_cast<JDIMENSION>(p->dibWidth) ||
      d.image_height > static_cast<JDIMENSION>(p->dibHeight)) {
    jpeg_destroy_decompress(&d);
    return JPEGLIB_ERR_TOO_LARGE;
  }
  // Four channels come straight from the library's colour conversion, with
  // the same colours as three and the fourth byte 255.
  const bool rgb = p->dibColor == JPEGLIB_COLOR_RGB;
  if (p->dibChannels == 4) d.out_color_space = rgb ? JCS_EXT_RGBA : JCS_EXT_BGRA;
  else d.out_color_space = rgb ? JCS_EXT_RGB : JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  // Several rows per call: the library hands out whole row groups at once.
  constexpr JDIMENSION kRowsPerCall = 16;
  JSAMPROW rows[kRowsPerCall];
  while (d.output_scanline < d.output_height) {
    const JDIMENSION first = d.output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(kRowsPerCall, d.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = p->dibBytes + static_cast<size_t>(first + i) * stride;
    jpeg_read_scanlines(&d, rows, count);
    p->dibRowsWritten = static_cast<int32_t>(d.output_scanline);
  }
  jpeg_finish_decompress(&d);
  const bool damaged = err.pub.num_warnings != 0;
  jpeg_destroy_decompress(&d);
  return damaged ? JPEGLIB_ERR_CORRUPT : JPEGLIB_OK;
}

}  // namespace

int32_t JpegLib_Init(JpegLibProperties* properties) {
  if (!properties) return JPEGLIB_ERR_BAD_ARGUMENT;
  *properties = JpegLibProperties{};
  properties->initialised = kInitialisedMark;
  return JPEGLIB_OK;
}

int32_t JpegLib_Read(JpegLibProperties* properties, int32_t mode) {
  if (!properties) return JPEGLIB_ERR_BAD_ARGUMENT;
  JpegLibProperties* p = properties;
  if (p->initialised != kInitialisedMark) return JPEGLIB_ERR_NOT_INITIALISED;
  if (mode != JPEGLIB_READ_PARAMS_BUFFER && mode != JPEGLIB_READ_IMAGE_BUFFER) {
    return JPEGLIB_ERR_BAD_ARGUMENT;
  }
  if (!p->jpgBytes || p->jpgSizeBytes == 0) return JPEGLIB_ERR_BAD_ARGUMENT;
  if (mode == JPEGLIB_READ_PARAMS_BUFFER) return ReadParams(p);

  p->dibRowsWritten = 0;
  if (!p->dibBytes || p->dibWidth <= 0 || p->dibHeight <= 0 || (p->dibChannels != 3 && p->dibChannels != 4) ||
      p->dibPadBytes < 0) {
    return JPEGLIB_ERR_BAD_OUTPUT;
  }
  if (p->dibColor != JPEGLIB_COLOR_RGB && p->dibColor != JPEGLIB_COLOR_BGR) {
    return JPEGLIB_ERR_BAD_OUTPUT;
  }
  const size_t stride =
      static_cast<size_t>(p->dibWidth) * static_cast<size_t>(p->dibChannels) + static_cast<size_t>(p->dibPadBytes);
  return ReadImage(p, stride);
}

int32_t JpegLib_Free(JpegLibProperties* properties) {
  if (!properties) return JPEGLIB_ERR_BAD_ARGUMENT;
  // Every read releases the library's objects before it returns; what is
  // left is the record's own claim to be usable.
  properties->initialised = 0;
  return JPEGLIB_OK;
}

namespace {

// Returns the library's malloc'ed output in *out / *size, or false.
bool EncodeRaw(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
               int32_t quality, unsigned char** out, unsigned long* size) {
  ErrorManager err;
  jpeg_compress_struct c;
  std::memset(&c, 0, sizeof c);
  SetUpErrors(err);
  c.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, out, size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = channels;
  c.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels) + static_cast<size_t>(c.next_scanline) * stride;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

}  // namespace

bool JpegLib_Encode(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                    int32_t quality, std::vector<uint8_t>& out) {
  out.clear();
  if (!pixels || width <= 0 || height <= 0 || width > 65500 || height > 65500) return false;
  if ((channels != 1 && channels != 3) || quality < 1 || quality > 100) return false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = EncodeRaw(pixels, width, height, channels, quality, &buffer, &size);
  if (ok && buffer) out.assign(buffer, buffer + size);
  std::free(buffer);
  return ok && !out.empty();
}
