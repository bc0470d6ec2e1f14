// How the picture readers reach files: by handle, the way the engine's file
// manager hands them out, so that a picture may be a loose file or an entry
// of an archive. The process has one such access: the engine installs one
// over its file manager (CFileManagerAccess); until it does, a plain one over
// loose files named by their disk paths serves.
#pragma once

#include <cstdint>

class CVideoFileAccess {
 public:
  virtual ~CVideoFileAccess() = default;
  // Opens name with mode "rb" or "wb"; true and a non-zero handle on success.
  virtual bool Open(int32_t* handle, const char* name, const char* mode) = 0;
  // Closes and forgets the handle; an unknown handle does nothing.
  virtual void Close(int32_t handle) = 0;
  // Bytes read (short at the end of the file); -1 for an unknown handle.
  virtual int64_t Read(int32_t handle, void* buffer, uint32_t count) = 0;
  // Bytes written; 0 where the file cannot be written; -1 for an unknown handle.
  virtual int64_t Write(int32_t handle, const void* data, uint32_t count) = 0;
  // Origin 0: from the start; 1: from the current position. False for an
  // unknown handle or a target before the start.
  virtual bool Seek(int32_t handle, int64_t offset, int32_t origin) = 0;
  // The position; -1 for an unknown handle.
  virtual int64_t Tell(int32_t handle) = 0;
  // The size in bytes; -1 for an unknown handle.
  virtual int64_t GetSize(int32_t handle) = 0;
};

class CFileManager;

// Files of the engine's file manager: loose files through the run-time
// library's streams it opened, archive entries through their archive.
// Writing reaches loose files only.
class CFileManagerAccess final : public CVideoFileAccess {
 public:
  explicit CFileManagerAccess(CFileManager* files) : m_files(files) {}
  bool Open(int32_t* handle, const char* name, const char* mode) override;
  void Close(int32_t handle) override;
  int64_t Read(int32_t handle, void* buffer, uint32_t count) override;
  int64_t Write(int32_t handle, const void* data, uint32_t count) override;
  bool Seek(int32_t handle, int64_t offset, int32_t origin) override;
  int64_t Tell(int32_t handle) override;
  int64_t GetSize(int32_t handle) override;

 private:
  CFileManager* m_files;
};

// The access in use (never null).
CVideoFileAccess* GetVideoFileAccess();
// Installs another access (not owned); null restores the loose-file one.
void SetVideoFileAccess(CVideoFileAccess* access);
