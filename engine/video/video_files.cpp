#include "engine/video/video_files.h"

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
