// The archive library: CBigFile reads one ".bf" archive.
//
// Archive file (32-bit little-endian integers):
//   0  16  signature "ZorlBF - 2.02.0" and the byte 0x1A
//   16  4  number of directories (informational)
//   20  4  number of files (informational)
//   24  4  offset of the directory tree
//   28  4  data base: file offsets count from here
// Directory: a 32-bit item count, then the items. Item: 32-bit name length,
// the name (no terminating zero), 32-bit attributes (bit 0 directory, bit 1
// file); a directory's own directory follows at once; a file has its size,
// packed flag (not 0: LZSS-coded) and offset from the data base.
//
// The whole directory is read when the archive opens and looked up by binary
// search. Entries share one open file whose position is cached, so that
// sequential reads of one entry seek once. Operations answer 1 for success
// and 0 for failure, keeping the failure's code and detail as the last
// error; GetErrorText gives its text.
#pragma once

#include "engine/files/lzss.h"
#include "platform/win32/msvcrt_stdio.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBigFile {
 public:
  static constexpr int32_t kLibraryVersion = 2070;
  static constexpr int32_t kModeBinary = 0x8000;
  static constexpr int32_t kModeText = 0x4000;
  static constexpr const char* kBanner = "Zorl BigFile Library Version 2.07.0";
  static constexpr const char* kSignature = "ZorlBF - 2.02.0";

  enum : int32_t {
    kErrNone = -5000,
    kErrUndefined = -5050,
    kErrCannotOpen = -5100,
    kErrIo = -5110,
    kErrMemory = -5120,
    kErrFatal = -5130,
    kErrBadParameter = -5360,
    kErrDirStackFull = -5500,
    kErrDirStackEmpty = -5510,
    kErrNoMoreEntries = -5520,
    kErrBadSignature = -5530,
    kErrSeek = -5540,
    kErrBadHandle = -5550,
    kErrCriticalSection = -5560,
    kErrPackedReader = -5570,
    kErrPackedText = -5580,
  };
  // Details of kErrIo while the directory is read.
  enum : int32_t {
    kDetailCount = 1,
    kDetailNameLength = 2,
    kDetailName = 3,
    kDetailAttributes = 4,
    kDetailFileFields = 5,
    kDetailOutOfFile = 6,  // an entry's data lies (partly) outside the archive file
    kDetailDuplicate = 7,  // two items of one directory of the same kind share a name
    kDetailTooDeep = 8,    // folders nested deeper than the directory stack
  };

  explicit CBigFile(int32_t slots = 256);
  CBigFile(const CBigFile&) = delete;
  CBigFile& operator=(const CBigFile&) = delete;
  ~CBigFile();

  // Warns in a message box when the version is not the library's, then goes
  // on. 0 when the handle tables cannot be allocated.
  int32_t Init(int32_t version);
  // Option bit 0 makes the shared file unbuffered. Opening the same path
  // again (any case) is a success; another path closes the first archive.
  int32_t OpenArchive(const char* path, uint32_t options = 0);
  int32_t CloseArchive();
  // Opens an entry (mode kModeBinary or kModeText), or a plain disk file when
  // the archive is disabled or disk files are preferred. Folders are
  // separated by "/" or "\"; names match without regard to case.
  int32_t Open(const char* path, int32_t* handle, int32_t mode);
  // Reads up to count bytes; a request past the end is shortened and sets
  // the end-of-file flag.
  int32_t Read(int32_t handle, void* buffer, int32_t count, int32_t* read);
  int32_t GetSize(int32_t handle);
  int32_t Tell(int32_t handle);
  // Origin 0: from the start; 1: from the position; 2: backwards from the
  // end. A target outside the entry fails and nothing moves.
  int32_t Seek(int32_t handle, int32_t offset, int32_t origin);
  int32_t Eof(int32_t handle);
  int32_t Close(int32_t handle);

  // "BigFile Error %4d\t" and the code's text, in one static buffer shared
  // by all readers.
  static const char* GetErrorText(int32_t code, int32_t detail);
  int32_t GetLastError() const { return lastError_; }
  int32_t GetLastErrorDetail() const { return lastDetail_; }
  const char* GetLastErrorText() const { return GetErrorText(lastError_, lastDetail_); }

  bool IsArchiveOpen() const { return archiveOpen_; }
  const std::string& GetArchivePath() const { return path_; }
  win32::FILE* GetSharedFile() const { return shared_; }
  void SetArchiveEnabled(bool on) { archiveEnabled_ = on; }
  void SetPreferDisk(bool on) { preferDisk_ = on; }
  // The paths of every file of the open archive, folders separated by "\",
  // in directory order (for tools and diagnostics).
  std::vector<std::string> ListFiles() const;
  // Free handle slots left (for tests and diagnostics).
  int32_t CountFreeSlots() const;

 private:
  struct Directory;
  struct Item {
    std::string name;
    uint32_t attributes = 0;
    std::unique_ptr<Directory> directory;
    uint32_t size = 0;
    uint32_t packed = 0;
    uint32_t offset = 0;
    bool IsDirectory() const { return (attributes & 1u) != 0; }
  };
  struct Directory {
    std::vector<Item> items;  // sorted by name without regard to case
    Directory* parent = nullptr;
  };
  struct Entry {
    const Item* item = nullptr;
    int64_t position = 0;  // absolute offset in the archive file
    int64_t start = 0;
    int64_t end = 0;
    bool eof = false;
    int32_t mode = kModeBinary;
    std::unique_ptr<CPackedEntryReader> lzss;
  };
  enum class SlotKind : uint8_t { kFree, kDisk, kEntry };
  struct Slot {
    SlotKind kind = SlotKind::kFree;
    win32::FILE* disk = nullptr;
    std::unique_ptr<Entry> entry;
  };

  int32_t Fail(int32_t code, int32_t detail);
  int32_t ReadTree();
  const Item* FindFile(const char* path) const;
  int32_t OpenDisk(const char* path, int32_t* handle, int32_t mode);
  int32_t FreeSlot() const;
  Slot* GetSlot(int32_t handle);
  int32_t ReadStoredText(Entry& e, uint8_t* out, int32_t count, int32_t* read);
  void CloseSlot(Slot& slot);
  void FreeTree();

  mutable std::recursive_mutex lock_;
  bool initialised_ = false;
  int32_t slotCount_;
  std::vector<Slot> slots_;
  std::string path_;
  bool archiveOpen_ = false;
  win32::FILE* shared_ = nullptr;
  int64_t fileSize_ = 0;
  int64_t cachedPosition_ = -1;  // -1: unknown
  uint32_t treeOffset_ = 0;
  uint32_t dataBase_ = 0;
  std::unique_ptr<Directory> root_;
  int32_t lastError_ = kErrNone;
  int32_t lastDetail_ = 0;
  bool archiveEnabled_ = true;
  bool preferDisk_ = false;
};
