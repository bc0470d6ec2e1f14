// CJpegReader decodes one JPEG stream of an open file (loose or inside an
// archive) into a 24-bit surface, and is a small stream over that file's
// handle: the JP6 container does all its reading and writing through it.
//
// Use: open the file, construct the reader over the handle, ReadHeader,
// make a surface of GetWidth() x GetHeight(), Decode into it, close the file.
// The reader never opens or closes the file itself.
#pragma once

#include "engine/video/surface_view.h"
#include "platform/jpeg/jpeg.h"

#include <cstdint>
#include <memory>

class CVideoFileAccess;

class CJpegReader {
 public:
  explicit CJpegReader(int32_t handle);
  ~CJpegReader();
  CJpegReader(const CJpegReader&) = delete;
  CJpegReader& operator=(const CJpegReader&) = delete;

  // Reads `size` bytes from the current position (never more than the file
  // still holds) and the picture's parameters from them.
  void ReadHeader();
  // Decodes the bytes ReadHeader kept into the surface's pixels, then lets
  // them go. A failure is logged as "Jpg %d" with the library's code; a
  // surface that cannot hold the picture (not r8g8b8, or smaller) is left
  // untouched. The surface's pixels must be addressable.
  void Decode(Halvane::CSurface* surface);
  void Decode(const CSurfaceView& surface);
  // The same without the log line: the library's code (JPEGLIB_OK on
  // success). Touches nothing but this reader and the surface, so readers
  // of different pictures may decode on different threads.
  int32_t DecodeQuietly(const CSurfaceView& surface);
  // The same into a 32-bit surface (blue, green, red, then alpha 255),
  // straight from the library's colour conversion: the colours are those a
  // 24-bit decode gives. A surface that is not 32-bit or is smaller than the
  // picture is left untouched. rowsWritten, when given, receives the number
  // of rows written from the top.
  int32_t DecodeQuietly32(const CSurfaceView& surface, int32_t* rowsWritten = nullptr);

  bool Read(void* buffer, uint32_t count);
  bool Write(const void* data, uint32_t count);
  void Seek(int32_t offset, bool relative);
  int32_t Tell();
  uint32_t GetSize();

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  uint32_t GetReadSize() const { return m_size; }
  // The number of JPEG bytes the next ReadHeader takes (the whole file after
  // construction).
  void SetReadSize(uint32_t size) { m_size = size; }
  // The number of bytes the last ReadHeader actually took.
  uint32_t GetBufferedSize() const { return m_buffered; }

 private:
  void ReleaseBuffer();
  int32_t DecodeInto(const CSurfaceView& surface, int32_t bits, int32_t* rowsWritten);

  int32_t m_width = 0;
  int32_t m_height = 0;
  uint32_t m_size = 0;
  std::unique_ptr<uint8_t[]> m_buffer;
  uint32_t m_buffered = 0;
  JpegLibProperties m_properties;
  int32_t m_handle = 0;
  CVideoFileAccess* m_files = nullptr;
};
