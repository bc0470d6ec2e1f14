// Reading the little-endian records of level files (levels, decors, scenes
// and the item records inside them) through the file manager, from a loose
// file or an archive entry alike. The reader remembers the first short read,
// bounds counts by what is left of the file and refuses texts longer than
// the file manager's shared buffer, so that a damaged file is refused as a
// whole instead of being read as zeros.
#pragma once

#include <cstdint>
#include <string>

class CAmbiance;
class CFileManager;

class CRecordReader {
 public:
  // The longest text a record may hold: the file manager's shared buffer
  // less its terminating zero.
  static constexpr int32_t kMaxText = 65535;

  CRecordReader(CFileManager& files, int32_t handle);

  // False after a short read (the value is then 0).
  bool ReadInt32(int32_t& value);
  bool ReadFloat(float& value);
  // An int32 length then the characters; a length below 1 is an empty text.
  // The text ends at its first zero byte. False for a short read or a length
  // above kMaxText (TextTooLong tells which); the text is then empty.
  bool ReadText(std::string& text);
  // An int32 count taken as unsigned; false when fewer than count records of
  // at least minRecordSize bytes fit in what is left of the file.
  bool ReadCount(uint32_t& count, int32_t minRecordSize);

  // Position and size of the file in bytes; -1 when unknown.
  int64_t Tell() const;
  int64_t Size() const;
  int64_t Remaining() const;
  // Moves to an absolute position inside the file; false when it lies
  // outside the file or cannot be reached.
  bool SeekTo(int64_t position);

  // True once a read came up short or a text was too long.
  bool Failed() const { return m_failed; }
  void MarkFailed() { m_failed = true; }
  bool TextTooLong() const { return m_textTooLong; }
  CFileManager& Files() const { return m_files; }
  int32_t Handle() const { return m_handle; }

 private:
  bool ReadBytes(void* buffer, int32_t count);

  CFileManager& m_files;
  int32_t m_handle;
  // A loose file's size, asked of the system once (-2: not yet): the
  // bounds checks of every text and item record need it.
  mutable int64_t m_looseSize = -2;
  bool m_failed = false;
  bool m_textTooLong = false;
};

// Reads an ambiance record at the reader's position into the ambiance. The
// record is checked first (its sound count bounded by what the file holds,
// no cut name or value), so that a damaged one loads nothing and marks the
// reader failed.
bool ReadAmbianceRecord(CRecordReader& reader, CAmbiance& ambiance);
// Passes over an ambiance record with the same checks; false (and the reader
// failed) when it is damaged.
bool SkipAmbianceRecord(CRecordReader& reader);

// The smallest records of a level file, which bound their counts: a decor
// (name length, scene count, an empty ambiance, database name length), a
// scene (type, name and script lengths, volume, item count) and an item
// (name and type lengths, data size).
constexpr int32_t kMinDecorRecord = 16;
constexpr int32_t kMinSceneRecord = 20;
constexpr int32_t kMinItemRecord = 12;
