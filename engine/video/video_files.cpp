#include "engine/video/video_files.h"

#include "engine/files/file_manager.h"
#include "platform/win32/msvcrt_stdio.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Loose files by handle, opened with the C library's buffered streams.
class CLooseVideoFiles final : public CVideoFileAccess {
 public:
  ~CLooseVideoFiles() override {
    for (auto& [handle, file] : files_) std::fclose(file);
  }
  bool Open(int32_t* handle, const char* name, const char* mode) override {
    if (!handle || !name || !mode) return false;
    if (std::strcmp(mode, "rb") != 0 && std::strcmp(mode, "wb") != 0) return false;
    std::FILE* file = std::fopen(name, mode);
    if (!file) return false;
    if (next_ <= 0) next_ = 1;
    *handle = next_++;
    files_[*handle] = file;
    return true;
  }
  void Close(int32_t handle) override {
    auto it = files_.find(handle);
    if (it == files_.end()) return;
    std::fclose(it->second);
    files_.erase(it);
  }
  int64_t Read(int32_t handle, void* buffer, uint32_t count) override {
    std::FILE* file = Find(handle);
    if (!file) return -1;
    if (count == 0) return 0;
    if (!buffer) return 0;
    return static_cast<int64_t>(std::fread(buffer, 1, count, file));
  }
  int64_t Write(int32_t handle, const void* data, uint32_t count) override {
    std::FILE* file = Find(handle);
    if (!file) return -1;
    if (!data || count == 0) return 0;
    return static_cast<int64_t>(std::fwrite(data, 1, count, file));
  }
  bool Seek(int32_t handle, int64_t offset, int32_t origin) override {
    std::FILE* file = Find(handle);
    if (!file || (origin != 0 && origin != 1)) return false;
    return fseeko(file, offset, origin == 0 ? SEEK_SET : SEEK_CUR) == 0;
  }
  int64_t Tell(int32_t handle) override {
    std::FILE* file = Find(handle);
    return file ? static_cast<int64_t>(ftello(file)) : -1;
  }
  int64_t GetSize(int32_t handle) override {
    std::FILE* file = Find(handle);
    if (!file) return -1;
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file);
    fseeko(file, here, SEEK_SET);
    return size;
  }

 private:
  std::FILE* Find(int32_t handle) {
    auto it = files_.find(handle);
    return it == files_.end() ? nullptr : it->second;
  }
  std::map<int32_t, std::FILE*> files_;
  int32_t next_ = 1;
};

CVideoFileAccess* g_access = nullptr;

}  // namespace

CVideoFileAccess* GetVideoFileAccess() {
  if (g_access) return g_access;
  static CLooseVideoFiles* loose = new CLooseVideoFiles;  // lives for the process
  return loose;
}

void SetVideoFileAccess(CVideoFileAccess* access) { g_access = access; }

// ---------------------------------------------------------------------------

bool CFileManagerAccess::Open(int32_t* handle, const char* name, const char* mode) {
  if (!m_files || !handle || !name || !mode) return false;
  int32_t opened = 0;
  if (!m_files->Open(&opened, name, mode)) {
    // The manager hands out a handle even for a failed open.
    if (opened != 0) m_files->Close(opened);
    return false;
  }
  *handle = opened;
  return true;
}

void CFileManagerAccess::Close(int32_t handle) {
  if (m_files) m_files->Close(handle);
}

int64_t CFileManagerAccess::Read(int32_t handle, void* buffer, uint32_t count) {
  CFileHandleRecord* entry = m_files ? m_files->GetFileEntry(handle) : nullptr;
  if (!entry) return -1;
  if (count == 0 || !buffer) return 0;
  if (entry->archive) {
    int32_t read = 0;
    const uint32_t asked = std::min<uint32_t>(count, INT32_MAX);
    entry->archive->Read(entry->entry, buffer, static_cast<int32_t>(asked), &read);
    return read < 0 ? 0 : read;
  }
  if (entry->file) return static_cast<int64_t>(win32::fread(buffer, 1, count, entry->file));
  return -1;
}

int64_t CFileManagerAccess::Write(int32_t handle, const void* data, uint32_t count) {
  if (!m_files) return -1;
  if (!m_files->GetFileEntry(handle)) return -1;
  return m_files->Write(handle, data, static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX)));
}

bool CFileManagerAccess::Seek(int32_t handle, int64_t offset, int32_t origin) {
  CFileHandleRecord* entry = m_files ? m_files->GetFileEntry(handle) : nullptr;
  if (!entry || (origin != 0 && origin != 1) || offset < INT32_MIN || offset > INT32_MAX) return false;
  if (entry->archive) return entry->archive->Seek(entry->entry, static_cast<int32_t>(offset), origin) != 0;
  if (entry->file) {
    return win32::fseek(entry->file, static_cast<LONG>(offset), origin == 0 ? SEEK_SET : SEEK_CUR) == 0;
  }
  return false;
}

int64_t CFileManagerAccess::Tell(int32_t handle) {
  CFileHandleRecord* entry = m_files ? m_files->GetFileEntry(handle) : nullptr;
  if (!entry) return -1;
  if (entry->archive) return entry->archive->Tell(entry->entry);
  if (entry->file) return win32::ftell(entry->file);
  return -1;
}

int64_t CFileManagerAccess::GetSize(int32_t handle) {
  CFileHandleRecord* entry = m_files ? m_files->GetFileEntry(handle) : nullptr;
  if (!entry) return -1;
  if (entry->archive) return entry->archive->GetSize(entry->entry);
  if (!entry->file) return -1;
  // The size by going to the end and back, as the streams have always done.
  const LONG here = win32::ftell(entry->file);
  if (here < 0 || win32::fseek(entry->file, 0, SEEK_END) != 0) return -1;
  const LONG size = win32::ftell(entry->file);
  win32::fseek(entry->file, here, SEEK_SET);
  return size;
}
