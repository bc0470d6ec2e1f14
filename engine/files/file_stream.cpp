#include "engine/files/file_stream.h"

#include "engine/files/file_manager.h"
#include "platform/win32/path.h"

#include <algorithm>
#include <cstring>
#include <fstream>

CBigFileStreamBuf::~CBigFileStreamBuf() {
  if (ownsEntry_ && entry_ > 0 && archive_) archive_->Close(entry_);
}

CBigFileStreamBuf* CBigFileStreamBuf::open(const char* name, std::ios::openmode mode) {
  if (!archive_ || !name || entry_ > 0) return nullptr;
  int32_t handle = 0;
  const int32_t archiveMode = (mode & std::ios::binary) ? CBigFile::kModeBinary : CBigFile::kModeText;
  if (archive_->Open(name, &handle, archiveMode) != 1 || handle <= 0) return nullptr;
  entry_ = handle;
  ownsEntry_ = true;
  setg(buffer_, buffer_, buffer_);
  return this;
}

int64_t CBigFileStreamBuf::Position() {
  return static_cast<int64_t>(archive_->Tell(entry_)) - (egptr() - gptr());
}

CBigFileStreamBuf::int_type CBigFileStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (entry_ <= 0) return traits_type::eof();
  int32_t got = 0;
  if (archive_->Read(entry_, buffer_, static_cast<int32_t>(sizeof buffer_), &got) != 1 || got <= 0) {
    setg(buffer_, buffer_, buffer_);
    return traits_type::eof();
  }
  setg(buffer_, buffer_, buffer_ + got);
  return traits_type::to_int_type(*gptr());
}

std::streamsize CBigFileStreamBuf::xsgetn(char* out, std::streamsize count) {
  if (count <= 0) return 0;
  std::streamsize done = std::min<std::streamsize>(count, egptr() - gptr());
  if (done > 0) {
    std::memcpy(out, gptr(), static_cast<size_t>(done));
    gbump(static_cast<int>(done));
  }
  while (done < count && entry_ > 0) {
    int32_t got = 0;
    const auto want = static_cast<int32_t>(std::min<std::streamsize>(count - done, 1 << 30));
    if (archive_->Read(entry_, out + done, want, &got) != 1 || got <= 0) break;
    done += got;
  }
  return done;
}

CBigFileStreamBuf::int_type CBigFileStreamBuf::pbackfail(int_type c) {
  if (entry_ <= 0) return traits_type::eof();
  if (gptr() > eback()) {
    gbump(-1);
    if (!traits_type::eq_int_type(c, traits_type::eof())) *gptr() = traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  // Nothing buffered before the position: move the entry back one byte.
  const int64_t target = Position() - 1;
  if (target < 0 || archive_->Seek(entry_, static_cast<int32_t>(target), 0) != 1) return traits_type::eof();
  setg(buffer_, buffer_, buffer_);
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  return c;
}

CBigFileStreamBuf::int_type CBigFileStreamBuf::overflow(int_type c) {
  return traits_type::eq_int_type(c, traits_type::eof()) ? traits_type::not_eof(c) : traits_type::eof();
}

CBigFileStreamBuf::pos_type CBigFileStreamBuf::SeekTo(int64_t target) {
  if (entry_ <= 0 || target < 0 || target > INT32_MAX) return pos_type(off_type(-1));
  if (archive_->Seek(entry_, static_cast<int32_t>(target), 0) != 1) return pos_type(off_type(-1));
  setg(buffer_, buffer_, buffer_);
  return pos_type(off_type(archive_->Tell(entry_)));
}

CBigFileStreamBuf::pos_type CBigFileStreamBuf::seekoff(off_type offset, std::ios::seekdir direction,
                                                       std::ios::openmode which) {
  if (entry_ <= 0 || !(which & std::ios::in)) return pos_type(off_type(-1));
  switch (direction) {
    case std::ios::beg: return SeekTo(offset);
    case std::ios::cur:
      if (offset == 0) return pos_type(off_type(Position()));
      return SeekTo(Position() + offset);
    // As the archive's origin 2: the offset counts backwards from the end.
    case std::ios::end: return SeekTo(static_cast<int64_t>(archive_->GetSize(entry_)) - offset);
    default: return pos_type(off_type(-1));
  }
}

CBigFileStreamBuf::pos_type CBigFileStreamBuf::seekpos(pos_type position, std::ios::openmode which) {
  if (!(which & std::ios::in)) return pos_type(off_type(-1));
  return SeekTo(static_cast<off_type>(position));
}

std::streambuf* CBigFileStreamBuf::setbuf(char*, std::streamsize size) {
  win32::FILE* shared = archive_ ? archive_->GetSharedFile() : nullptr;
  if (!shared) return nullptr;
  win32::setvbuf(shared, nullptr, size > 0 ? _IOFBF : _IONBF, size > 0 ? static_cast<size_t>(size) : 0);
  return this;
}

int CBigFileStreamBuf::sync() {
  win32::FILE* shared = archive_ ? archive_->GetSharedFile() : nullptr;
  if (!shared) return 0;
  return win32::fflush(shared) == 0 ? 0 : -1;
}

// ---- CFileManager streams -------------------------------------------------

namespace {
std::istream* OpenLoose(const std::vector<std::string>& folders, const char* name, std::ios::openmode mode) {
  for (const std::string& folder : folders) {
    std::string path = folder + name;
    if (path.size() >= CFileManager::kMaxPath) continue;
    const std::string host = win32::ResolvePath(path.c_str());
    if (host.empty()) continue;
    auto* stream = new std::ifstream(host, mode | std::ios::in);
    if (stream->is_open()) return stream;
    delete stream;
  }
  return nullptr;
}
}  // namespace

std::istream* CFileManager::OpenStream(const char* name, std::ios::openmode mode) {
  if (!name) return nullptr;
  if (devMode_) {
    std::vector<std::string> candidates = FourFolders(root_);
    candidates.push_back(root_);
    candidates.emplace_back();
    return OpenLoose(candidates, name, mode);
  }
  auto it = files_.find(UpperKey(name, false));
  if (it == files_.end()) return nullptr;
  const FileRecord& rec = it->second;
  const uint8_t location = ChooseLocation(rec, true);
  const std::string entryName = UpperKey(name, false);
  std::istream* result = nullptr;
  auto tryEntry = [&](CBigFile* archive) {
    auto* stream = new CBigFileIStream(archive);
    if (!stream->streambuf()->open(entryName.c_str(), mode)) {
      delete stream;
      return false;
    }
    result = stream;
    return true;
  };
  if (location == kPatchLocation) {
    CBigFile* patch = PatchArchive();
    if (patch) tryEntry(patch);
    return result;
  }
  if (rec.packed) {
    bool failed = false;
    if (location <= 2) SearchArchives(location, tryEntry, &failed);
    return result;
  }
  if (location == kLooseLocation) return OpenLoose(FourFolders(root_), name, mode);
  const std::string external = ExternalRoot(location);
  return external.empty() ? nullptr : OpenLoose(FourFolders(external), name, mode);
}

bool CFileManager::CloseStream(std::istream* stream) {
  if (!stream) return false;
  delete stream;
  return true;
}
