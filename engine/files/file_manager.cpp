/*
 * Turns engine file names into open files, either loose on disk or as entries of ".bf" archives,
 * using the install table and the language and quality folder tables. AddFile and AddBigFile fill
 * the table, usually through LoadFileTable. Open then chooses a location per file and tries the
 * patch archive, the location's archives or the four candidate folders. Archive readers and the
 * patch archive are opened lazily and kept until Reset. Every handle operation takes the recursive
 * handle lock, and Reset closes handle entries before the archives those entries point into.
 */
#include "engine/files/file_manager.h"

#include "engine/base/byte_order.h"
#include "engine/base/config.h"
#include "engine/base/log.h"
#include "platform/win32/codepage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by the quality tier; GetQualityFolder falls back to entry 0 for any tier outside 0 to 4.
constexpr const char* kQualityFolders[5] = {"CMN\\", "LOW\\", "MED\\", "HIG\\", "HD1\\"};
// Tier 4 has no entry here, so ArchiveNames leaves out the two tier-specific names for it.
constexpr const char* kQualityArchiveNames[4] = {"cmn", "low", "med", "hig"};  // HD1 has none
constexpr const char* kLanguageFolders[13] = {"FR\\", "UK\\", "US\\", "RU\\", "JP\\", "GE\\", "IT\\",
                                               "SP\\", "HU\\", "TW\\", "GK\\", "PL\\", "CZ\\"};
constexpr const char* kLanguageArchiveNames[13] = {"loc_FR", "loc_UK", "loc_US", "loc_RU", "loc_JP",
                                                    "loc_GE", "loc_IT", "loc_SP", "loc_HU", "loc_TW",
                                                    "loc_GK", "loc_PL", "loc_CZ"};
// Indexed by location 0 to 2; used only for archives whose flag is 1, which sit under the root
// folder.
constexpr const char* kLocationFolders[3] = {"cd1\\", "cd2\\", "cd3\\"};
constexpr const char* kPatchArchive = "patch.bf";

std::string WithBackslash(const char* folder) {
  std::string s = folder;
  if (s.empty() || s.back() != '\\') s += '\\';
  return s;
}

}  // namespace

// Starts the shared read buffer as an empty text, so it is a valid string before any
// ReadFileString.
CFileManager::CFileManager() { m_readBuffer[0] = '\0'; }

CFileManager::~CFileManager() { Reset(); }

void CFileManager::SetRootFolder(const char* folder) {
  if (folder) root_ = WithBackslash(folder);
}

void CFileManager::SetDataFolder(const char* folder) {
  if (folder) data_ = WithBackslash(folder);
}

const char* CFileManager::GetQualityFolder() const {
  return tier_ >= 0 && tier_ <= 4 ? kQualityFolders[tier_] : kQualityFolders[0];
}

const char* CFileManager::GetLanguageFolder() const {
  return language_ >= 0 && language_ <= 12 ? kLanguageFolders[language_] : nullptr;
}

// Upper-cases through the code-page helper; with `slashes`, every '/' also becomes '\', so
// "data/a.txt" looks up the key "DATA\A.TXT".
std::string CFileManager::UpperKey(const char* name, bool slashes) {
  std::string key = name;
  win32::MakeUpperCp(key);
  for (char& c : key) {
    if (slashes && c == '/') c = '\\';
  }
  return key;
}

// With language 1 and tier 2 this gives B"LOC\UK\MED\", B"LOC\UK\CMN\", B"CMN\MED\", B"CMN\CMN\".
// With a language outside 0 to 12 the language part is empty, giving B"LOC\MED\" and so on.
std::vector<std::string> CFileManager::FourFolders(const std::string& base) const {
  const char* lang = GetLanguageFolder();
  const std::string l = lang ? lang : "";
  const std::string q = GetQualityFolder();
  return {base + "LOC\\" + l + q, base + "LOC\\" + l + "CMN\\", base + "CMN\\" + q, base + "CMN\\CMN\\"};
}

// Paths of 260 characters or more are skipped without being tried; the first candidate that opens
// wins.
win32::FILE* CFileManager::OpenFirst(const std::vector<std::string>& candidates, const char* name, const char* mode) {
  for (const std::string& folder : candidates) {
    std::string path = folder + name;
    if (path.size() >= kMaxPath) continue;  // does not fit the engine's path buffers
    if (win32::FILE* f = win32::fopen(path.c_str(), mode)) return f;
  }
  return nullptr;
}

// ---- Install table ------------------------------------------------------

bool CFileManager::AddBigFile(const char* name, uint8_t location, uint8_t flag) {
  // Only locations 0 to 2 can hold archives; adding a name again changes its flag and keeps any
  // reader already opened.
  if (!name || location > 2) return false;
  archives_[location][name].flag = flag;
  return true;
}

// Patch and loose are the only locations allowed above 2; the packed value is set only when the
// name is first added.
bool CFileManager::AddFile(const char* name, uint8_t location, uint8_t flag) {
  if (!name || (location > 2 && location != kPatchLocation && location != kLooseLocation)) return false;
  const std::string key = UpperKey(name, false);
  auto it = files_.find(key);
  if (it == files_.end()) {
    FileRecord r;
    r.locations.push_back(location);
    r.packed = location == kPatchLocation ? 1 : flag;
    files_.emplace(key, std::move(r));
    return true;
  }
  std::vector<uint8_t>& list = it->second.locations;
  // Patch overrides everything and loose overrides drive locations but never patch. For example,
  // adds at 0, 1, 255, 254, 255 and 2 give [0], [0,1], [255], [254], [254] and [254,2].
  if (location == kPatchLocation) {
    list.assign(1, kPatchLocation);
  } else if (location == kLooseLocation) {
    if (list.empty() || list.front() != kPatchLocation) list.assign(1, kLooseLocation);
  } else {
    list.push_back(location);
  }
  return true;
}

bool CFileManager::LoadFileTable(const char* name) {
  // Developer mode is read from the core configuration on every call, and no table is needed then.
  devMode_ = GetCoreConfig()->IsDevMode();
  if (devMode_) return true;
  // A table that already has files refuses a second load; Reset empties it first.
  if (!name || !files_.empty()) return false;
  win32::FILE* f = OpenFirst(FourFolders(root_), name, "rt");
  if (!f) return false;

  char line[4096];
  char entry[4096];
  line[0] = '\0';
  win32::fgets(line, sizeof line, f);
  int major = 0, minor = 0, patch = 0;
  // The version line is optional; a match on at least the major number consumes it and reads the
  // next line.
  if (std::sscanf(line, "SetGameVersion(%d.%d.%d)\n", &major, &minor, &patch) >= 1) {
    GetCoreConfig()->SetGameVersion(major, minor, patch);
    win32::fgets(line, sizeof line, f);
  }
  // Fields that a line lacks keep the values of the line before.
  unsigned location = kLooseLocation;
  int flag = 0;
  bool ok = true;
  if (!win32::feof(f)) {
    // The AddBigFile lines must come first. The first line that does not match ends this loop and
    // stays in `line`, so the AddFile loop parses it next.
    while (std::sscanf(line, "AddBigFile(\"%4095[^\"]\",%u,%d)", entry, &location, &flag) >= 1) {
      if (!AddBigFile(entry, static_cast<uint8_t>(location), flag != 0)) {
        ok = false;
        break;
      }
      win32::fgets(line, sizeof line, f);
      if (win32::feof(f)) break;
    }
  }
  // Entries added before a failing line stay in the tables even though false is returned.
  while (ok && !win32::feof(f) && std::sscanf(line, "AddFile(\"%4095[^\"]\",%u,%d)", entry, &location, &flag) >= 1) {
    if (!AddFile(entry, static_cast<uint8_t>(location), flag != 0)) {
      ok = false;
      break;
    }
    win32::fgets(line, sizeof line, f);
  }
  win32::fclose(f);
  return ok;
}

// ---- Locations and archives ---------------------------------------------

void CFileManager::SetDriveLetter(int32_t location, char letter) {
  if (location >= 0 && location <= 2) drives_[static_cast<size_t>(location)] = letter;
}

// An empty configuration value gives no letter, because its element 0 is the terminating zero. The
// letter is stored in the case given.
char CFileManager::GetDriveLetter(int32_t location) {
  if (location < 0 || location > 2) return 0;
  char& letter = drives_[static_cast<size_t>(location)];
  bool& asked = drivesAsked_[static_cast<size_t>(location)];
  if (!letter && !asked) {
    asked = true;
    static const char* keys[3] = {"CD1", "CD2", "CD3"};
    std::string value;
    if (GetCoreConfig()->GetProfileValue("INSTALL", keys[location], value)) {
      char c = value[0];
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letter = c;
    }
  }
  return letter;
}

// Scans the locations from the last added back to the first, taking the first usable one. For
// example, with [0,1] and a drive letter known only for location 0, it returns 0. When none is
// usable it returns the first entry, or loose for an empty list.
uint8_t CFileManager::ChooseLocation(const FileRecord& record, bool allowPatch) {
  for (auto it = record.locations.rbegin(); it != record.locations.rend(); ++it) {
    const uint8_t l = *it;
    if (l == kLooseLocation || (allowPatch && l == kPatchLocation) || (l <= 2 && GetDriveLetter(l))) return l;
  }
  return record.locations.empty() ? kLooseLocation : record.locations.front();
}

// With letter 'D' and data folder "GAME\" the root is "D:\GAME\"; an empty result means the letter
// is unknown.
std::string CFileManager::ExternalRoot(int32_t location) {
  const char letter = GetDriveLetter(location);
  if (!letter) return {};
  char root[kMaxPath];
  std::snprintf(root, sizeof root, "%c:\\%s", letter, data_.c_str());
  return root;
}

std::unique_ptr<CBigFile> CFileManager::OpenArchiveFile(const std::string& path) {
  auto reader = std::make_unique<CBigFile>(256);
  // Both calls must return exactly 1; otherwise the reader's error text is logged and it is
  // discarded.
  if (reader->Init(CBigFile::kLibraryVersion) != 1 || reader->OpenArchive(path.c_str(), 0) != 1) {
    LogMessage("%s\n", reader->GetLastErrorText());
    return nullptr;
  }
  return reader;
}

// A failed open leaves `patch_` null, so the next call tries again.
CBigFile* CFileManager::PatchArchive() {
  if (!patch_) {
    const char* lang = GetLanguageFolder();
    patch_ = OpenArchiveFile(root_ + "LOC\\" + (lang ? lang : "") + kPatchArchive);
  }
  return patch_.get();
}

// With language 1 and tier 2 the names are "loc_UK_med.bf", "loc_UK_cmn.bf", "cmn_med.bf" and
// "cmn_cmn.bf". With a language out of range, "cmn_med.bf" would occur twice, and `add` drops the
// repeat.
std::vector<std::string> CFileManager::ArchiveNames() const {
  const std::string lang = language_ >= 0 && language_ <= 12 ? kLanguageArchiveNames[language_] : "cmn";
  const char* tier = tier_ >= 0 && tier_ <= 3 ? kQualityArchiveNames[tier_] : (tier_ == 4 ? nullptr : "cmn");
  std::vector<std::string> names;
  auto add = [&](const std::string& n) {
    if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  };
  if (tier) add(lang + "_" + tier + ".bf");
  add(lang + "_cmn.bf");
  if (tier) add(std::string("cmn_") + tier + ".bf");
  add("cmn_cmn.bf");
  return names;
}

// Names not registered at this location are passed over. A reader is opened on first use and kept
// in its record, so later searches reuse it.
bool CFileManager::SearchArchives(uint8_t location, const std::function<bool(CBigFile*)>& tryEntry, bool* failed) {
  *failed = false;
  auto& map = archives_[location];
  for (const std::string& name : ArchiveNames()) {
    auto it = map.find(name);
    if (it == map.end()) continue;
    ArchiveRecord& rec = it->second;
    if (!rec.reader) {
      std::string path;
      // Flag 1 means the archive lies under the root's cdN folder; any other flag means under the
      // location's drive root.
      if (rec.flag == 1) {
        path = root_ + kLocationFolders[location] + name;
      } else {
        const std::string external = ExternalRoot(location);
        if (external.empty()) {
          *failed = true;
          return false;
        }
        path = external + name;
      }
      rec.reader = OpenArchiveFile(path);
      if (!rec.reader) {
        *failed = true;
        return false;
      }
    }
    if (tryEntry(rec.reader.get())) return true;
  }
  return false;
}

// ---- Handles ------------------------------------------------------------

bool CFileManager::Open(int32_t* handle, const char* name, const char* mode) {
  if (!name || !mode || !handle) return false;
  std::lock_guard guard(handleLock_);
  // The handle is allocated and written before any lookup, so even a failed open leaves a record
  // to Close.
  const int32_t h = nextHandle_++;
  CFileHandleRecord* record = (handles_[h] = std::make_unique<CFileHandleRecord>()).get();
  *handle = h;

  if (devMode_) {
    std::vector<std::string> candidates = FourFolders(root_);
    // Developer mode tries the root itself after the four folders, then the bare name as given.
    candidates.push_back(root_);
    candidates.emplace_back();
    record->file = OpenFirst(candidates, name, mode);
    return record->file != nullptr;
  }
  auto it = files_.find(UpperKey(name, true));
  if (it == files_.end()) return false;
  const FileRecord& rec = it->second;
  const uint8_t location = ChooseLocation(rec, true);
  // The key keeps '/' as typed, while the lookup key above turned it into '\'.
  const std::string entryName = UpperKey(name, false);
  auto tryEntry = [&](CBigFile* archive) {
    int32_t entry = 0;
    if (archive->Open(entryName.c_str(), &entry, CBigFile::kModeBinary) != 1) return false;
    record->archive = archive;
    record->entry = entry;
    return true;
  };
  if (location == kPatchLocation) {
    CBigFile* patch = PatchArchive();
    return patch && tryEntry(patch);
  }
  // A packed file is searched only in the archives of locations 0 to 2.
  if (rec.packed) {
    if (location > 2) return false;
    bool failed = false;
    return SearchArchives(location, tryEntry, &failed);
  }
  if (location == kLooseLocation) {
    record->file = OpenFirst(FourFolders(root_), name, mode);
  } else {
    const std::string external = ExternalRoot(location);
    if (external.empty()) return false;
    record->file = OpenFirst(FourFolders(external), name, mode);
  }
  return record->file != nullptr;
}

// Only entries numbered above zero are closed in their archive; an unknown handle is ignored.
void CFileManager::Close(int32_t handle) {
  std::lock_guard guard(handleLock_);
  auto it = handles_.find(handle);
  if (it == handles_.end()) return;
  CFileHandleRecord& r = *it->second;
  if (r.file) win32::fclose(r.file);
  if (r.archive && r.entry > 0) r.archive->Close(r.entry);
  handles_.erase(it);
}

// Returns the bytes read; 0 for an unknown handle, a count of zero or less, or a record that holds
// neither a file nor an entry.
int32_t CFileManager::ReadFileData(int32_t handle, void* buffer, int32_t count) {
  if (count <= 0 || !buffer) return 0;
  std::lock_guard guard(handleLock_);
  auto it = handles_.find(handle);
  if (it == handles_.end()) return 0;
  CFileHandleRecord& r = *it->second;
  if (r.file) return static_cast<int32_t>(win32::fread(buffer, 1, static_cast<size_t>(count), r.file));
  if (r.archive) {
    int32_t got = 0;
    r.archive->Read(r.entry, buffer, count, &got);
    return got;
  }
  return 0;
}

int32_t CFileManager::Write(int32_t handle, const void* buffer, int32_t count) {
  if (count <= 0 || !buffer) return 0;
  std::lock_guard guard(handleLock_);
  auto it = handles_.find(handle);
  if (it == handles_.end()) return -1;
  CFileHandleRecord& r = *it->second;
  if (r.file) return static_cast<int32_t>(win32::fwrite(buffer, 1, static_cast<size_t>(count), r.file));
  // Archive entries accept no writes and give 0; an unknown handle or an empty record gives -1.
  return r.archive ? 0 : -1;
}

bool CFileManager::WriteByte(int32_t handle, uint8_t byte) {
  std::lock_guard guard(handleLock_);
  auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second->file) return false;
  return win32::fputc(byte, it->second->file) != EOF;
}

// The pointer is returned after the lock is released; it stays valid until Close or Reset erases
// the record.
CFileHandleRecord* CFileManager::GetFileEntry(int32_t handle) {
  std::lock_guard guard(handleLock_);
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : it->second.get();
}

bool CFileManager::ReadFileString(int32_t handle, const char** text) {
  // Zero-filled, so a short read of the prefix still yields a defined length. A negative length
  // gives an empty text.
  uint8_t raw[4] = {0, 0, 0, 0};
  ReadFileData(handle, raw, 4);
  const int32_t length = static_cast<int32_t>(LoadLe32(raw));
  m_readBuffer[0] = '\0';
  if (length >= 1) {
    // For a length of 70000, 65535 bytes are kept and 4465 are skipped in reads of 4096 and 369.
    // Skipping happens only when the kept part was read in full.
    const int32_t kept = std::min<int32_t>(length, static_cast<int32_t>(kReadBufferSize - 1));
    const int32_t got = ReadFileData(handle, m_readBuffer, kept);
    m_readBuffer[std::max(got, 0)] = '\0';
    // Skip what does not fit, so the next field is read from its place.
    for (int32_t rest = length - kept; rest > 0 && got == kept;) {
      char skip[4096];
      const int32_t n = ReadFileData(handle, skip, std::min<int32_t>(rest, sizeof skip));
      if (n <= 0) break;
      rest -= n;
    }
  }
  if (text) *text = m_readBuffer;
  return true;
}

bool CFileManager::ReadFileString(int32_t handle, std::string& text) {
  const char* p = nullptr;
  ReadFileString(handle, &p);
  text = p;
  return true;
}

// Each candidate that fits is copied into `path` before it is probed, so after a failure the
// buffer holds the last one tried.
bool CFileManager::GetFullPath(char* path, const char* name) {
  if (!path || !name) return false;
  auto probe = [&](const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
      std::string candidate = folder + name;
      if (candidate.size() >= kMaxPath) continue;
      std::memcpy(path, candidate.c_str(), candidate.size() + 1);
      if (win32::FILE* f = win32::fopen(candidate.c_str(), "r")) {
        win32::fclose(f);
        return true;
      }
    }
    return false;
  };
  // Developer mode probes only the four root folders, not the root itself or the bare name as Open
  // does.
  if (devMode_) return probe(FourFolders(root_));
  auto it = files_.find(UpperKey(name, false));
  if (it == files_.end()) return false;
  const uint8_t location = ChooseLocation(it->second, false);
  // Packed files have no disk path, and a patch-only file falls through to a location above 2, so
  // both give false.
  if (it->second.packed) return false;
  if (location == kLooseLocation) return probe(FourFolders(root_));
  if (location > 2) return false;
  const std::string external = ExternalRoot(location);
  if (external.empty()) return false;
  return probe(FourFolders(external));
}

// Root, data folder, tier, language and developer mode are kept; handle numbers restart at 1.
void CFileManager::Reset() {
  std::lock_guard guard(handleLock_);
  drives_.fill(0);
  drivesAsked_.fill(false);
  nextHandle_ = 1;
  files_.clear();
  // Handle entries are closed before the archive readers below are closed, because each entry
  // points into its reader.
  for (auto& [h, r] : handles_) {
    if (r->file) win32::fclose(r->file);
    if (r->archive && r->entry > 0) r->archive->Close(r->entry);
  }
  handles_.clear();
  for (auto& map : archives_) {
    for (auto& [name, rec] : map)
      if (rec.reader) rec.reader->CloseArchive();
    map.clear();
  }
  if (patch_) patch_->CloseArchive();
  patch_.reset();
}

// For example, "a/../b" and "C:x" are refused, while "..x" and "a/b" pass.
bool IsContainedFileName(const char* name) {
  if (!name || !*name) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
  // Components are separated by either slash.
  const char* start = name;
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      // A component is checked at each slash and at the end, so a trailing ".." as in "a/.." is
      // caught too.
      if (p - start == 2 && start[0] == '.' && start[1] == '.') return false;
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return true;
}
