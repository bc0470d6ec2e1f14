#include "engine/items/loader.h"

#include "engine/files/bigfile.h"
#include "engine/files/file_manager.h"
#include "engine/items/items_seams.h"
#include "platform/win32/msvcrt_stdio.h"

#include <utility>

namespace {

// The size of the file behind a handle: the archive's entry size, or for a
// disk file the end found by seeking (the position is put back); 0 when the
// handle is unknown.
int32_t HandleSize(CFileManager& files, int32_t handle) {
  CFileHandleRecord* record = files.GetFileEntry(handle);
  if (!record) return 0;
  if (record->file) {
    const LONG position = win32::ftell(record->file);
    if (win32::fseek(record->file, 0, SEEK_END) != 0) return 0;
    const LONG end = win32::ftell(record->file);
    win32::fseek(record->file, position, SEEK_SET);
    return end > 0 ? static_cast<int32_t>(end) : 0;
  }
  if (record->archive) {
    const int32_t size = record->archive->GetSize(record->entry);
    return size > 0 ? size : 0;
  }
  return 0;
}

}  // namespace

CBFLoader::CBFLoader(std::string baseFolder, CFileManager* files) : base_(std::move(baseFolder)), files_(files) {}

CBFLoader::~CBFLoader() = default;

std::istream* CBFLoader::Open(const char* name, std::ios::openmode /*mode*/) {
  CFileManager* files = files_ ? files_ : items::GetFileManager();
  if (!files || !name) return nullptr;
  const std::string path = base_ + name;
  int32_t handle = 0;
  if (!files->Open(&handle, path.c_str(), "rb")) {
    files->Close(handle);  // a failed open keeps its handle until closed
    return nullptr;
  }
  const int32_t size = HandleSize(*files, handle);
  // A short read leaves the rest of the copy zeroed: the stream still holds
  // the file's size in bytes.
  std::string contents(static_cast<size_t>(size), '\0');
  if (size > 0) files->ReadFileData(handle, contents.data(), size);
  files->Close(handle);
  auto stream = std::make_unique<std::istringstream>(std::move(contents), std::ios::in | std::ios::binary);
  std::istream* key = stream.get();
  streams_.emplace(key, std::move(stream));
  return key;
}

void CBFLoader::Close(std::istream* stream) { streams_.erase(stream); }

bool ReadFileString(CFileManager* files, int32_t handle, std::string& out) {
  if (!files || !files->GetFileEntry(handle)) {
    out.clear();
    return true;
  }
  return files->ReadFileString(handle, out);
}
