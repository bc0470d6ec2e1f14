// The archive reader the sound library reads file names from once one is
// attached: the handle operations of one archive file. The file layer's
// archive class provides them.
#pragma once

#include <cstdint>

class SoundArchive {
 public:
  virtual ~SoundArchive() = default;
  // Opens an entry by name; true with a handle on success.
  virtual bool Open(const char* name, intptr_t* handle, int mode) = 0;
  // Reads up to count bytes; false on failure.
  virtual bool Read(intptr_t handle, void* buffer, uint32_t count, uint32_t* got) = 0;
  // origin 0 from the start, 1 from the current position, 2 from the end.
  virtual bool Seek(intptr_t handle, int32_t offset, int origin) = 0;
  virtual int32_t Tell(intptr_t handle) = 0;
  // True once a read has tried to go past the end of the entry.
  virtual bool Eof(intptr_t handle) = 0;
  // True when the handle was closed.
  virtual bool Close(intptr_t handle) = 0;
};

// The archive mode of a binary read.
constexpr int SOUND_ARCHIVE_BINARY = 0x8000;
