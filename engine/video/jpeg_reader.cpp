#include "engine/video/jpeg_reader.h"

#include "engine/base/log.h"
#include "engine/video/video_files.h"

#include <algorithm>
#include <new>

CJpegReader::CJpegReader(int32_t handle) : m_handle(handle), m_files(GetVideoFileAccess()) {
  m_size = GetSize();
}

CJpegReader::~CJpegReader() {
  JpegLib_Free(&m_properties);
}

void CJpegReader::ReleaseBuffer() {
  m_buffer.reset();
  m_buffered = 0;
}

void CJpegReader::ReadHeader() {
  ReleaseBuffer();
  m_properties = JpegLibProperties{};
  JpegLib_Init(&m_properties);

  // The size comes from the file's own records: never allocate more than
  // the file still holds from here.
  uint32_t want = m_size;
  const int64_t position = Tell();
  const int64_t total = GetSize();
  const int64_t left = position >= 0 && total > position ? total - position : 0;
  want = static_cast<uint32_t>(std::min<int64_t>(want, left));
  if (want > 0) {
    m_buffer.reset(new (std::nothrow) uint8_t[want]);
    if (m_buffer) {
      const int64_t got = m_files->Read(m_handle, m_buffer.get(), want);
      m_buffered = got > 0 ? static_cast<uint32_t>(got) : 0;
    }
  }
  m_properties.jpgBytes = m_buffer.get();
  m_properties.jpgSizeBytes = m_buffered;
  JpegLib_Read(&m_properties, JPEGLIB_READ_PARAMS_BUFFER);
  m_width = m_properties.jpgWidth;
  m_height = m_properties.jpgHeight;
}

void CJpegReader::Decode(Halvane::CSurface* surface) { Decode(ViewOf(surface)); }

void CJpegReader::Decode(const CSurfaceView& surface) {
  const int32_t result = DecodeQuietly(surface);
  if (result != JPEGLIB_OK) LogMessage("Jpg %d\n", result);
}

int32_t CJpegReader::DecodeQuietly(const CSurfaceView& surface) { return DecodeInto(surface, 24, nullptr); }

int32_t CJpegReader::DecodeQuietly32(const CSurfaceView& surface, int32_t* rowsWritten) {
  return DecodeInto(surface, 32, rowsWritten);
}

int32_t CJpegReader::DecodeInto(const CSurfaceView& surface, int32_t bits, int32_t* rowsWritten) {
  int32_t result = JPEGLIB_ERR_BAD_OUTPUT;
  if (rowsWritten) *rowsWritten = 0;
  // The output is the surface itself: rows at its pitch, and the library
  // refuses a picture larger than the surface before writing anything.
  // With a surface of exactly the picture's size the rows are packed.
  if (surface.Holds(bits)) {
    const int32_t channels = bits / 8;
    m_properties.dibBytes = surface.pixels;
    m_properties.dibWidth = surface.width;
    m_properties.dibHeight = surface.height;
    m_properties.dibChannels = channels;
    m_properties.dibColor = JPEGLIB_COLOR_BGR;
    m_properties.dibPadBytes = (surface.pitch - surface.width) * channels;
    m_properties.jpgBytes = m_buffer.get();
    m_properties.jpgSizeBytes = m_buffered;
    result = JpegLib_Read(&m_properties, JPEGLIB_READ_IMAGE_BUFFER);
    if (rowsWritten) *rowsWritten = m_properties.dibRowsWritten;
  }
  JpegLib_Free(&m_properties);
  ReleaseBuffer();
  return result;
}

bool CJpegReader::Read(void* buffer, uint32_t count) {
  if (count == 0) return true;
  if (!buffer || m_handle == 0) return false;
  return m_files->Read(m_handle, buffer, count) == static_cast<int64_t>(count);
}

bool CJpegReader::Write(const void* data, uint32_t count) {
  if (m_handle == 0) return false;
  return m_files->Write(m_handle, data, count) == static_cast<int64_t>(count);
}

void CJpegReader::Seek(int32_t offset, bool relative) {
  if (m_handle == 0) return;
  m_files->Seek(m_handle, offset, relative ? 1 : 0);
}

int32_t CJpegReader::Tell() {
  if (m_handle == 0) return 0;
  const int64_t position = m_files->Tell(m_handle);
  return position < 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(position, INT32_MAX));
}

uint32_t CJpegReader::GetSize() {
  if (m_handle == 0) return 0;
  const int64_t size = m_files->GetSize(m_handle);
  return size < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(size, UINT32_MAX));
}
