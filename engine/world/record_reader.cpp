/*
 * Reads little-endian ints, floats and length-prefixed texts through a file manager handle,
 * setting m_failed on the first short read or on a size the file cannot hold. Tell, Size and
 * Remaining query the archive entry or loose file behind the handle. ReadText and ReadCount check
 * lengths and counts against Remaining before reading or allocating. An ambiance record is first
 * skipped to validate it and find its end, then the reader seeks back so the ambiance can read it,
 * then moves to that end.
 */
#include "engine/world/record_reader.h"

#include <cstdio>
#include <cstring>

#include "engine/audio/ambiance.h"
#include "engine/files/file_manager.h"
#include "platform/win32/msvcrt_stdio.h"

CRecordReader::CRecordReader(CFileManager& files, int32_t handle) : m_files(files), m_handle(handle) {}

bool CRecordReader::ReadBytes(void* buffer, int32_t count) {
  // A zero or negative count reads nothing and succeeds.
  if (count <= 0) return true;
  const int32_t got = m_files.ReadFileData(m_handle, buffer, count);
  if (got == count) return true;
  m_failed = true;
  return false;
}

bool CRecordReader::ReadInt32(int32_t& value) {
  uint8_t raw[4] = {0, 0, 0, 0};
  value = 0;
  if (!ReadBytes(raw, 4)) return false;
  // The bytes are assembled low byte first, so the result does not depend on host byte order;
  // bytes 01 02 00 00 give 513.
  value = static_cast<int32_t>(uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 |
                               uint32_t(raw[3]) << 24);
  return true;
}

bool CRecordReader::ReadFloat(float& value) {
  int32_t bits = 0;
  const bool ok = ReadInt32(bits);
  // The bits are copied even on failure, when they are zero, so a short read leaves 0.0f.
  std::memcpy(&value, &bits, sizeof value);
  return ok;
}

bool CRecordReader::ReadText(std::string& text) {
  text.clear();
  int32_t length = 0;
  if (!ReadInt32(length)) return false;
  if (length < 1) return true;
  if (length > kMaxText) {
    m_failed = true;
    m_textTooLong = true;
    return false;
  }
  // A length past the end of the file is a cut record: nothing of it is kept.
  const int64_t left = Remaining();
  // An unknown position or size makes left -1, which skips this bound and leaves only the
  // short-read check.
  if (left >= 0 && length > left) {
    m_failed = true;
    return false;
  }
  std::string raw(static_cast<size_t>(length), '\0');
  if (!ReadBytes(raw.data(), length)) return false;
  // The text is cut at its first zero byte: "ab\0c" read with length 4 becomes "ab".
  raw.resize(std::strlen(raw.c_str()));
  text = std::move(raw);
  return true;
}

bool CRecordReader::ReadCount(uint32_t& count, int32_t minRecordSize) {
  int32_t raw = 0;
  count = 0;
  if (!ReadInt32(raw)) return false;
  count = static_cast<uint32_t>(raw);
  const int64_t left = Remaining();
  if (left < 0 || minRecordSize <= 0) return true;
  // The product is taken in 64 bits: a raw count of -1 reads as 4294967295, and 4294967295 × 24 is
  // refused unless the file really is that large.
  if (int64_t(count) * minRecordSize > left) {
    m_failed = true;
    return false;
  }
  return true;
}

int64_t CRecordReader::Tell() const {
  CFileHandleRecord* entry = m_files.GetFileEntry(m_handle);
  if (!entry) return -1;
  if (entry->archive) return entry->archive->Tell(entry->entry);
  if (entry->file) return win32::ftell(entry->file);
  return -1;
}

int64_t CRecordReader::Size() const {
  CFileHandleRecord* entry = m_files.GetFileEntry(m_handle);
  if (!entry) return -1;
  if (entry->archive) return entry->archive->GetSize(entry->entry);
  if (!entry->file) return -1;
  // -2 means the size has not been measured yet; a failed measurement returns -1 without being
  // cached.
  if (m_looseSize != -2) return m_looseSize;
  const long here = win32::ftell(entry->file);
  if (here < 0 || win32::fseek(entry->file, 0, SEEK_END) != 0) return -1;
  const long size = win32::ftell(entry->file);
  // Restores the read position so measuring the size does not move the reader.
  win32::fseek(entry->file, here, SEEK_SET);
  m_looseSize = size;
  return size;
}

int64_t CRecordReader::Remaining() const {
  const int64_t here = Tell();
  const int64_t size = Size();
  if (here < 0 || size < 0) return -1;
  return size > here ? size - here : 0;
}

bool CRecordReader::SeekTo(int64_t position) {
  const int64_t size = Size();
  // Positions above INT32_MAX are refused because the archive seek takes an int32.
  if (position < 0 || (size >= 0 && position > size) || position > INT32_MAX) return false;
  CFileHandleRecord* entry = m_files.GetFileEntry(m_handle);
  if (!entry) return false;
  if (entry->archive) return entry->archive->Seek(entry->entry, static_cast<int32_t>(position), 0) == 1;
  if (entry->file) return win32::fseek(entry->file, static_cast<long>(position), SEEK_SET) == 0;
  return false;
}

bool SkipAmbianceRecord(CRecordReader& reader) {
  // A sound: its name length and five values.
  constexpr int32_t kMinSound = 24;
  uint32_t count = 0;
  // Bounding the count first makes a damaged count fail before the loop runs.
  bool ok = reader.ReadCount(count, kMinSound);
  std::string name;
  for (uint32_t i = 0; ok && i < count; ++i) {
    ok = reader.ReadText(name);
    for (int v = 0; ok && v < 5; ++v) {
      int32_t value = 0;
      ok = reader.ReadInt32(value);
    }
  }
  if (!ok) reader.MarkFailed();
  return ok;
}

bool ReadAmbianceRecord(CRecordReader& reader, CAmbiance& ambiance) {
  const int64_t start = reader.Tell();
  // The whole record is validated before the ambiance is given the handle, so a damaged record
  // loads nothing.
  const bool ok = start >= 0 && SkipAmbianceRecord(reader);
  const int64_t end = reader.Tell();
  if (!ok || end < 0 || !reader.SeekTo(start)) {
    reader.MarkFailed();
    return false;
  }
  const bool read = ambiance.Read(reader.Handle());
  // Whatever the ambiance took, the next record starts after this one.
  if (reader.Tell() != end && !reader.SeekTo(end)) reader.MarkFailed();
  return read;
}
