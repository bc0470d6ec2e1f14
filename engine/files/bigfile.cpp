#include "engine/files/bigfile.h"

#include "engine/base/byte_order.h"
#include "platform/win32/codepage.h"
#include "platform/win32/msgbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kMaxDepth = 256;  // the depth of the directory stack

int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    x = win32::ToLowerCp(x);
    y = win32::ToLowerCp(y);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    x = win32::ToLowerCp(x);
    y = win32::ToLowerCp(y);
    if (x != y) return false;
  }
  return true;
}

bool ReadU32(win32::FILE* f, uint32_t& v) {
  uint8_t b[4];
  if (win32::fread(b, 1, 4, f) != 4) return false;
  v = LoadLe32(b);
  return true;
}

char g_errorText[512];

}  // namespace

CBigFile::CBigFile(int32_t slots) : slotCount_(std::max<int32_t>(slots, 1)) {}

CBigFile::~CBigFile() {
  if (archiveOpen_) CloseArchive();
  for (Slot& s : slots_) CloseSlot(s);
}

int32_t CBigFile::Fail(int32_t code, int32_t detail) {
  lastError_ = code;
  lastDetail_ = detail;
  return 0;
}

int32_t CBigFile::Init(int32_t version) {
  if (version != kLibraryVersion) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "ZORLBF reports to be at version %d\nand LIBRARY indicates version %d.\nCheck out for updated "
                  "library\nat technical direction offices.",
                  kLibraryVersion, version);
    MessageBoxA(nullptr, text, "WARNING...", MB_OK | MB_ICONWARNING);
  }
  std::lock_guard guard(lock_);
  slots_.clear();
  slots_.resize(static_cast<size_t>(slotCount_));
  initialised_ = true;
  return 1;
}

int32_t CBigFile::CountFreeSlots() const {
  std::lock_guard guard(lock_);
  int32_t n = 0;
  for (size_t i = 1; i < slots_.size(); ++i) n += slots_[i].kind == SlotKind::kFree;
  return n;
}

int32_t CBigFile::OpenArchive(const char* path, uint32_t options) {
  if (!path) return Fail(kErrBadParameter, 1);
  std::lock_guard guard(lock_);
  if (archiveOpen_) {
    if (CompareNoCase(path_, path) == 0) return 1;
    CloseArchive();
  }
  path_ = path;
  archiveOpen_ = true;
  archiveEnabled_ = true;
  preferDisk_ = false;
  shared_ = win32::fopen(path, "rb");
  if (!shared_) {
    archiveOpen_ = false;
    path_.clear();
    return Fail(kErrCannotOpen, 0);
  }
  if (options & 1u) win32::setvbuf(shared_, nullptr, _IONBF, 0);
  win32::fseek(shared_, 0, SEEK_END);
  fileSize_ = win32::ftell(shared_);
  win32::fseek(shared_, 0, SEEK_SET);

  char signature[16];
  uint32_t dirs = 0, files = 0;
  if (fileSize_ < 0) return CloseArchive(), Fail(kErrSeek, 0);
  bool ok = win32::fread(signature, 1, 16, shared_) == 16 && SameNoCase(signature, kSignature, 6) &&
            static_cast<uint8_t>(signature[15]) == 0x1A && ReadU32(shared_, dirs) && ReadU32(shared_, files) &&
            ReadU32(shared_, treeOffset_) && ReadU32(shared_, dataBase_);
  if (!ok) {
    CloseArchive();
    return Fail(kErrIo, 1);
  }
  if (!SameNoCase(signature + 9, kSignature + 9, 6)) {
    char mine[16] = {}, theirs[16] = {};
    std::memcpy(mine, kSignature, 15);
    std::memcpy(theirs, signature, 15);
    char text[128];
    std::snprintf(text, sizeof text, "Current version : \n%15s\nBigfile version : \n%15s", mine, theirs);
    MessageBoxA(nullptr, text, "BIGFILE FILE VERSION WARNING...", MB_OK | MB_ICONWARNING);
  }
  if (int32_t rc = ReadTree(); rc != 1) {
    const int32_t code = lastError_, detail = lastDetail_;
    CloseArchive();
    return Fail(code, detail);
  }
  cachedPosition_ = -1;
  return 1;
}

// Reads the directory tree without recursion, so that no archive can exhaust
// the stack; nesting deeper than the directory stack is refused.
int32_t CBigFile::ReadTree() {
  if (treeOffset_ > fileSize_ || win32::fseek(shared_, static_cast<LONG>(treeOffset_), SEEK_SET) != 0)
    return Fail(kErrIo, kDetailCount);
  root_ = std::make_unique<Directory>();
  struct Frame {
    Directory* dir;
    uint32_t remaining;
  };
  std::vector<Frame> stack;
  uint32_t count = 0;
  if (!ReadU32(shared_, count)) return Fail(kErrIo, kDetailCount);
  stack.push_back({root_.get(), count});

  auto finish = [&](Directory* dir) {
    std::stable_sort(dir->items.begin(), dir->items.end(),
                     [](const Item& a, const Item& b) { return CompareNoCase(a.name, b.name) < 0; });
    for (size_t i = 0; i < dir->items.size();) {
      size_t j = i + 1;
      while (j < dir->items.size() && CompareNoCase(dir->items[i].name, dir->items[j].name) == 0) ++j;
      // Only a folder and a file may share a name.
      if (j - i > 2 || (j - i == 2 && dir->items[i].IsDirectory() == dir->items[i + 1].IsDirectory()))
        return false;
      i = j;
    }
    return true;
  };

  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.remaining == 0) {
      if (!finish(frame.dir)) return Fail(kErrIo, kDetailDuplicate);
      stack.pop_back();
      continue;
    }
    --frame.remaining;
    Directory* dir = frame.dir;
    uint32_t nameLength = 0;
    if (!ReadU32(shared_, nameLength)) return Fail(kErrIo, kDetailNameLength);
    if (nameLength > static_cast<uint64_t>(fileSize_ - win32::ftell(shared_))) return Fail(kErrIo, kDetailName);
    Item item;
    item.name.resize(nameLength);
    if (nameLength && win32::fread(item.name.data(), 1, nameLength, shared_) != nameLength)
      return Fail(kErrIo, kDetailName);
    if (!ReadU32(shared_, item.attributes)) return Fail(kErrIo, kDetailAttributes);
    if (item.IsDirectory()) {
      if (stack.size() >= kMaxDepth) return Fail(kErrIo, kDetailTooDeep);
      uint32_t n = 0;
      if (!ReadU32(shared_, n)) return Fail(kErrIo, kDetailCount);
      item.directory = std::make_unique<Directory>();
      item.directory->parent = dir;
      Directory* child = item.directory.get();
      dir->items.push_back(std::move(item));
      stack.push_back({child, n});  // invalidates `frame`
    } else {
      if (!ReadU32(shared_, item.size) || !ReadU32(shared_, item.packed) || !ReadU32(shared_, item.offset))
        return Fail(kErrIo, kDetailFileFields);
      dir->items.push_back(std::move(item));
    }
  }
  return 1;
}

void CBigFile::FreeTree() {
  // Folders are freed bottom-up with an explicit stack for the same reason
  // they are read that way.
  std::vector<std::unique_ptr<Directory>> pending;
  if (root_) pending.push_back(std::move(root_));
  while (!pending.empty()) {
    std::unique_ptr<Directory> dir = std::move(pending.back());
    pending.pop_back();
    for (Item& item : dir->items)
      if (item.directory) pending.push_back(std::move(item.directory));
  }
}

int32_t CBigFile::CloseArchive() {
  std::lock_guard guard(lock_);
  if (!archiveOpen_) return 1;
  for (size_t i = 1; i < slots_.size(); ++i) CloseSlot(slots_[i]);
  if (shared_) win32::fclose(shared_);
  shared_ = nullptr;
  FreeTree();
  path_.clear();
  archiveOpen_ = false;
  cachedPosition_ = -1;
  return 1;
}

void CBigFile::CloseSlot(Slot& slot) {
  if (slot.kind == SlotKind::kDisk && slot.disk) win32::fclose(slot.disk);
  if (slot.kind == SlotKind::kEntry) cachedPosition_ = -1;
  slot.disk = nullptr;
  slot.entry.reset();
  slot.kind = SlotKind::kFree;
}

int32_t CBigFile::FreeSlot() const {
  for (size_t i = 1; i < slots_.size(); ++i)
    if (slots_[i].kind == SlotKind::kFree) return static_cast<int32_t>(i);
  return 0;
}

CBigFile::Slot* CBigFile::GetSlot(int32_t handle) {
  if (handle <= 0 || static_cast<size_t>(handle) >= slots_.size()) return nullptr;
  Slot* s = &slots_[static_cast<size_t>(handle)];
  return s->kind == SlotKind::kFree ? nullptr : s;
}

std::vector<std::string> CBigFile::ListFiles() const {
  std::lock_guard guard(lock_);
  std::vector<std::string> out;
  if (!root_) return out;
  std::vector<std::pair<const Directory*, std::string>> pending = {{root_.get(), ""}};
  while (!pending.empty()) {
    auto [dir, prefix] = pending.back();
    pending.pop_back();
    for (const Item& item : dir->items) {
      if (item.directory) pending.emplace_back(item.directory.get(), prefix + item.name + "\\");
      else if (item.attributes & 2u) out.push_back(prefix + item.name);
    }
  }
  return out;
}

const CBigFile::Item* CBigFile::FindFile(const char* path) const {
  if (!root_) return nullptr;
  std::string p = path;
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);  // the drive is ignored
  auto find = [](const Directory* dir, const std::string& name, bool wantDirectory) -> const Item* {
    auto it = std::lower_bound(dir->items.begin(), dir->items.end(), name,
                               [](const Item& item, const std::string& n) { return CompareNoCase(item.name, n) < 0; });
    for (; it != dir->items.end() && CompareNoCase(it->name, name) == 0; ++it) {
      if (wantDirectory ? it->IsDirectory() : (it->attributes & 2u) != 0) return &*it;
    }
    return nullptr;
  };
  const Directory* dir = root_.get();  // the current folder is always the root here
  size_t pos = 0;
  size_t last = p.find_last_of("/\\");
  if (last != std::string::npos) {
    while (pos < last) {
      size_t end = p.find_first_of("/\\", pos);
      if (end > last) end = last;
      if (end > pos) {
        const Item* sub = find(dir, p.substr(pos, end - pos), true);
        if (!sub || !sub->directory) return nullptr;
        dir = sub->directory.get();
      }
      pos = end + 1;
    }
    pos = last + 1;
  }
  return find(dir, p.substr(pos), false);
}

int32_t CBigFile::OpenDisk(const char* path, int32_t* handle, int32_t mode) {
  int32_t slot = FreeSlot();
  if (!slot) return Fail(kErrMemory, 0);
  win32::FILE* f = win32::fopen(path, mode == kModeBinary ? "rb" : "rt");
  if (!f) return Fail(kErrCannotOpen, 0);
  slots_[static_cast<size_t>(slot)].kind = SlotKind::kDisk;
  slots_[static_cast<size_t>(slot)].disk = f;
  *handle = slot;
  return 1;
}

int32_t CBigFile::Open(const char* path, int32_t* handle, int32_t mode) {
  if (!path) return Fail(kErrBadParameter, 1);
  if (!handle) return Fail(kErrBadParameter, 2);
  std::lock_guard guard(lock_);
  if (!initialised_) return Fail(kErrMemory, 0);
  if (!archiveEnabled_) return OpenDisk(path, handle, mode);
  if (preferDisk_ && OpenDisk(path, handle, mode) == 1) return 1;
  *handle = 0;
  if (!archiveOpen_) return Fail(kErrCannotOpen, 0);
  const Item* item = FindFile(path);
  if (!item) return Fail(kErrCannotOpen, 0);
  int32_t slot = FreeSlot();
  if (!slot) return Fail(kErrMemory, 0);

  auto entry = std::make_unique<Entry>();
  entry->item = item;
  entry->start = static_cast<int64_t>(dataBase_) + item->offset;
  entry->position = entry->start;
  entry->end = entry->start + item->size;
  entry->mode = mode;
  if (item->size > static_cast<uint32_t>(INT32_MAX) || entry->start > INT32_MAX) return Fail(kErrIo, kDetailOutOfFile);
  if (item->packed) {
    if (mode != kModeBinary) return Fail(kErrPackedText, 0);
    if (entry->start + 4 > fileSize_) return Fail(kErrIo, kDetailOutOfFile);
    cachedPosition_ = -1;
    entry->lzss = std::make_unique<CPackedEntryReader>();
    if (win32::fseek(shared_, static_cast<LONG>(entry->start), SEEK_SET) != 0 ||
        !entry->lzss->Open(shared_, CLzssStream::kDecompress))
      return Fail(kErrPackedReader, 0);
  } else if (entry->end > fileSize_) {
    return Fail(kErrIo, kDetailOutOfFile);
  }
  cachedPosition_ = -1;
  Slot& s = slots_[static_cast<size_t>(slot)];
  s.kind = SlotKind::kEntry;
  s.entry = std::move(entry);
  *handle = slot;
  return 1;
}

int32_t CBigFile::ReadStoredText(Entry& e, uint8_t* out, int32_t count, int32_t* read) {
  // Text mode turns CR LF into LF and stops at 0x1A, as the C library's text
  // streams do, but never reads past the entry's own bytes; the position
  // counts raw bytes, so a CR LF pair advances it by two.
  int32_t produced = 0;
  uint8_t raw[4096];
  bool stop = false;
  while (!stop && produced < count && e.position < e.end) {
    const int64_t chunk = std::min<int64_t>({count - produced, e.end - e.position, static_cast<int64_t>(sizeof raw)});
    if (cachedPosition_ != e.position && win32::fseek(shared_, static_cast<LONG>(e.position), SEEK_SET) != 0) {
      cachedPosition_ = -1;
      return Fail(kErrSeek, 0);
    }
    const size_t got = win32::fread(raw, 1, static_cast<size_t>(chunk), shared_);
    cachedPosition_ = e.position + static_cast<int64_t>(got);
    if (win32::ferror(shared_)) {
      cachedPosition_ = -1;
      return Fail(kErrIo, 0);
    }
    if (got == 0) break;
    size_t k = 0;
    int64_t extra = 0;  // a look-ahead LF consumed after the chunk
    while (k < got && produced < count) {
      const uint8_t b = raw[k];
      if (b == 0x1A) {
        e.eof = true;
        stop = true;
        break;
      }
      if (b == '\r') {
        if (k + 1 < got) {
          if (raw[k + 1] == '\n') {
            out[produced++] = '\n';
            k += 2;
            continue;
          }
        } else if (cachedPosition_ < e.end) {
          const int next = win32::fgetc(shared_);
          cachedPosition_ = next < 0 ? -1 : cachedPosition_ + 1;
          if (next == '\n') {
            out[produced++] = '\n';
            ++k;
            extra = 1;
            continue;
          }
        }
      }
      out[produced++] = b;
      ++k;
    }
    e.position += static_cast<int64_t>(k) + extra;
  }
  *read = produced;
  return 1;
}

int32_t CBigFile::Read(int32_t handle, void* buffer, int32_t count, int32_t* read) {
  if (!buffer) return Fail(kErrBadParameter, 1);
  if (!read) return Fail(kErrBadParameter, 2);
  *read = 0;
  std::lock_guard guard(lock_);
  Slot* s = GetSlot(handle);
  if (!s) return Fail(kErrBadHandle, handle);
  if (count <= 0) return 1;
  if (s->kind == SlotKind::kDisk) {
    *read = static_cast<int32_t>(win32::fread(buffer, 1, static_cast<size_t>(count), s->disk));
    return win32::ferror(s->disk) ? Fail(kErrIo, 1) : 1;
  }
  Entry& e = *s->entry;
  if (e.position + count > e.end) {
    count = static_cast<int32_t>(std::max<int64_t>(0, e.end - e.position));
    e.eof = true;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  if (count == 0) return 1;
  if (e.lzss) {
    cachedPosition_ = -1;
    if (!e.lzss->Read(out, count)) return Fail(kErrPackedReader, 0);
    e.position += count;
    *read = count;
    return 1;
  }
  if (e.mode != kModeBinary) return ReadStoredText(e, out, count, read);
  if (cachedPosition_ != e.position && win32::fseek(shared_, static_cast<LONG>(e.position), SEEK_SET) != 0) {
    cachedPosition_ = -1;
    return Fail(kErrSeek, 0);
  }
  size_t got = 0;
  if (count == 1) {
    const int c = win32::fgetc(shared_);
    if (c >= 0) out[got++] = static_cast<uint8_t>(c);
  } else {
    got = win32::fread(out, 1, static_cast<size_t>(count), shared_);
  }
  e.position += static_cast<int64_t>(got);
  cachedPosition_ = e.position;
  *read = static_cast<int32_t>(got);
  if (win32::ferror(shared_)) return Fail(kErrIo, 0);
  return 1;
}

int32_t CBigFile::GetSize(int32_t handle) {
  std::lock_guard guard(lock_);
  Slot* s = GetSlot(handle);
  if (!s) return Fail(kErrBadHandle, handle);
  if (s->kind == SlotKind::kDisk) {
    LONG at = win32::ftell(s->disk);
    win32::fseek(s->disk, 0, SEEK_END);
    LONG size = win32::ftell(s->disk);
    win32::fseek(s->disk, at, SEEK_SET);
    return size;
  }
  return static_cast<int32_t>(s->entry->item->size);
}

int32_t CBigFile::Tell(int32_t handle) {
  std::lock_guard guard(lock_);
  Slot* s = GetSlot(handle);
  if (!s) return Fail(kErrBadHandle, handle);
  if (s->kind == SlotKind::kDisk) return win32::ftell(s->disk);
  return static_cast<int32_t>(s->entry->position - s->entry->start);
}

int32_t CBigFile::Eof(int32_t handle) {
  std::lock_guard guard(lock_);
  Slot* s = GetSlot(handle);
  if (!s) return Fail(kErrBadHandle, handle);
  if (s->kind == SlotKind::kDisk) return win32::feof(s->disk) ? 1 : 0;
  return s->entry->eof ? 1 : 0;
}

int32_t CBigFile::Seek(int32_t handle, int32_t offset, int32_t origin) {
  std::lock_guard guard(lock_);
  Slot* s = GetSlot(handle);
  if (!s) return Fail(kErrBadHandle, handle);
  if (s->kind == SlotKind::kDisk) {
    static const int origins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) return 0;
    return win32::fseek(s->disk, offset, origins[origin]) == 0 ? 1 : Fail(kErrSeek, 0);
  }
  Entry& e = *s->entry;
  int64_t target;
  switch (origin) {
    case 1: target = e.position + offset; break;
    case 2: target = e.end - offset; break;
    default: target = e.start + (origin == 0 ? offset : 0); break;
  }
  if (target < e.start || target > e.end) return Fail(kErrSeek, 1);
  if (e.lzss) {
    cachedPosition_ = -1;
    if (e.lzss->Seek(static_cast<int32_t>(target - e.start), 0) != target - e.start) return Fail(kErrPackedReader, 0);
  } else {
    if (win32::fseek(shared_, static_cast<LONG>(target), SEEK_SET) != 0) {
      cachedPosition_ = -1;
      return Fail(kErrSeek, 0);
    }
    cachedPosition_ = target;
  }
  e.position = target;
  e.eof = false;
  return 1;
}

int32_t CBigFile::Close(int32_t handle) {
  std::lock_guard guard(lock_);
  Slot* s = GetSlot(handle);
  if (!s) return Fail(kErrBadHandle, handle);
  CloseSlot(*s);
  return 1;
}

const char* CBigFile::GetErrorText(int32_t code, int32_t detail) {
  const char* text;
  switch (code) {
    case kErrNone: return g_errorText;
    case kErrUndefined: text = "%sUndefined error (%x)."; break;
    case kErrCannotOpen: text = "%sFile cannot be opened.(%x)."; break;
    case kErrIo: text = "%sFile i/o error (%x)."; break;
    case kErrMemory: text = "%sMemory allocation error (%x)."; break;
    case kErrFatal: text = "%sFatal error (%x)."; break;
    case kErrBadParameter: text = "%sBad parameter (%x)."; break;
    case kErrDirStackFull: text = "%sDirectory stack is full (%x)."; break;
    case kErrDirStackEmpty: text = "%sDirectory stack is empty (%x)."; break;
    case kErrNoMoreEntries: text = "%sNo more entries in directory (%x)."; break;
    case kErrBadSignature: text = "%sSpecified big file error is invalid (%x)."; break;
    case kErrSeek: text = "%sSeek file error (%x)."; break;
    case kErrBadHandle: text = "%sbad big file handle (%x)."; break;
    case kErrCriticalSection: text = "%scannot initialize critical section handle (%x)."; break;
    default: text = "%sUndefined error."; break;
  }
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "BigFile Error %4d\t", code);
  std::snprintf(g_errorText, sizeof g_errorText, text, prefix, static_cast<unsigned>(detail));
  return g_errorText;
}
