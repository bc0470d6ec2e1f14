// CFileManager: turns a file name used anywhere in the engine into an open
// file, loose in a folder of the installation or inside a ".bf" archive.
//
// Every name is tried per language and quality tier; for a base folder B the
// four candidates are, in order:
//   B "LOC\" language quality,  B "LOC\" language "CMN\",
//   B "CMN\" quality,           B "CMN\CMN\".
// Outside developer mode the install table ("INS\Install.ins") lists the
// archives of locations 0 to 2 and, for every file, whether it is packed and
// where it lies: a location 0 to 2, 254 for the patch archive or 255 loose.
// Open files are addressed by small positive handles.
#pragma once

#include "engine/files/bigfile.h"
#include "platform/win32/msvcrt_stdio.h"

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <ios>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The record behind a handle: an archive entry or a disk file; a record
// whose open failed holds neither.
struct CFileHandleRecord {
  CBigFile* archive = nullptr;
  int32_t entry = -1;
  win32::FILE* file = nullptr;
};

// Whether a file name given by data (a script, a save) stays inside the
// folder it is joined to: not null, not absolute, no drive, no ".."
// component.
bool IsContainedFileName(const char* name);

class CFileManager {
 public:
  static constexpr size_t kReadBufferSize = 65536;
  static constexpr size_t kMaxPath = 260;  // a name with its folders, terminating zero included
  static constexpr uint8_t kPatchLocation = 254;
  static constexpr uint8_t kLooseLocation = 255;

  CFileManager();
  CFileManager(const CFileManager&) = delete;
  CFileManager& operator=(const CFileManager&) = delete;
  ~CFileManager();

  // Both keep a trailing backslash (an empty text becomes "\"); null is ignored.
  void SetRootFolder(const char* folder);
  void SetDataFolder(const char* folder);
  const std::string& GetRootFolder() const { return root_; }
  const std::string& GetDataFolder() const { return data_; }
  void SetQualityTier(int32_t tier) { tier_ = tier; }
  int32_t GetQualityTier() const { return tier_; }
  void SetLanguage(int32_t language) { language_ = language; }
  int32_t GetLanguage() const { return language_; }
  // The quality folder of the tier ("CMN\" outside 0 to 4) and the language
  // folder (null outside 0 to 12).
  const char* GetQualityFolder() const;
  const char* GetLanguageFolder() const;

  // Reads the install table; true on success, always true in developer mode
  // (read from the core). A table is loaded once until Reset.
  bool LoadFileTable(const char* name);
  bool AddBigFile(const char* name, uint8_t location, uint8_t flag);
  bool AddFile(const char* name, uint8_t location, uint8_t flag);

  // Writes the new handle first, found or not (not for a null name or mode);
  // true when a file was opened. A failed open keeps its handle until Close.
  bool Open(int32_t* handle, const char* name, const char* mode);
  void Close(int32_t handle);
  int32_t ReadFileData(int32_t handle, void* buffer, int32_t count);
  int32_t Write(int32_t handle, const void* buffer, int32_t count);
  bool WriteByte(int32_t handle, uint8_t byte);
  CFileHandleRecord* GetFileEntry(int32_t handle);
  // Reads a 32-bit length and that many bytes into the read buffer; the text
  // is what comes before the first zero, valid until the next read. Always
  // true. A length above 65535 keeps the first 65535 bytes and skips the
  // rest, so the reader stays in step with the file.
  bool ReadFileString(int32_t handle, const char** text);
  bool ReadFileString(int32_t handle, std::string& text);
  // The disk path of a plain file, probed by opening; true when found. The
  // buffer (260 bytes) holds the candidate found, or the last one tried.
  bool GetFullPath(char* path, const char* name);

  // An input stream over the same lookup (loose file or archive entry);
  // none when the file is found nowhere.
  std::istream* OpenStream(const char* name, std::ios::openmode mode);
  bool CloseStream(std::istream* stream);

  // Closes everything and empties every table.
  void Reset();

  // The drive letter of location 0 to 2, for archives and files that live on
  // a drive of their own ("%c:\%s" with the data folder). When none was set,
  // the key CD1, CD2 or CD3 of the section [INSTALL] of the configuration is
  // asked (once until Reset); 0 when it is not known.
  void SetDriveLetter(int32_t location, char letter);
  char GetDriveLetter(int32_t location);

  // Shared by every reader of length-prefixed texts.
  char m_readBuffer[kReadBufferSize + 1];

 private:
  struct FileRecord {
    uint8_t packed = 0;
    std::vector<uint8_t> locations;
  };
  struct ArchiveRecord {
    uint8_t flag = 0;
    std::unique_ptr<CBigFile> reader;
  };

  std::vector<std::string> FourFolders(const std::string& base) const;
  uint8_t ChooseLocation(const FileRecord& record, bool allowPatch);
  std::string ExternalRoot(int32_t location);
  std::unique_ptr<CBigFile> OpenArchiveFile(const std::string& path);
  CBigFile* PatchArchive();
  // The archive names of a packed file at a location, in search order.
  std::vector<std::string> ArchiveNames() const;
  // Finds an archive holding `entryName` at `location`. *failed is set when
  // a registered archive could not be opened (the search stops there).
  bool SearchArchives(uint8_t location, const std::function<bool(CBigFile*)>& tryEntry, bool* failed);
  static std::string UpperKey(const char* name, bool slashes);
  win32::FILE* OpenFirst(const std::vector<std::string>& candidates, const char* name, const char* mode);

  std::string root_;
  std::string data_;
  std::map<std::string, FileRecord> files_;
  std::array<std::map<std::string, ArchiveRecord>, 3> archives_;
  std::unique_ptr<CBigFile> patch_;
  std::recursive_mutex handleLock_;
  std::map<int32_t, std::unique_ptr<CFileHandleRecord>> handles_;
  int32_t nextHandle_ = 1;
  bool devMode_ = false;
  int32_t tier_ = 2;
  int32_t language_ = 0;
  std::array<char, 3> drives_{};
  std::array<bool, 3> drivesAsked_{};  // the configuration is asked once per location
};
