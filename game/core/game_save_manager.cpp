/*
 * Adds the game's own data to the engine's CSaveManager saves. After the engine header comes a
 * "USR" mark with a user value, and for numbered slots a thumbnail and the current area. After the
 * engine's entries come two tagged entries. Tag kTagCombinations holds two counted blocks: the
 * combination manager's state, then the workshop objects written through the installed function
 * pointers. Each block is staged in a std::tmpfile. Tag kTagDialogs is written directly by the
 * dialogue manager. Reading and skipping follow the same order, and the displayed area is static
 * state shared by header reading, save selection and thumbnail drawing.
 */
#include "game/core/game_save_manager.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/base/log.h"
#include "engine/script/script_manager.h"
#include "engine/world/interface.h"
#include "engine/world/world_host.h"
#include "platform/win32/durable_file.h"
#include "game/core/combi_manager.h"
#include "game/core/game_dialog_manager.h"

namespace {

// The three-byte mark that opens the user block, with no terminator; it is only compared with
// memcmp.
constexpr char kUser[3] = {'U', 'S', 'R'};

// Shared by every instance and -1 when no area is shown; ReadHeaderTail, SelectSave and
// SetDisplayedArea set it, DrawThumbnail reads it.
int32_t g_displayedArea = -1;

// Closes the file when the scope ends, so every path out of UpdateList's loop body releases it; a
// null file is left alone.
struct FileCloser {
  win32::FILE* file;
  ~FileCloser() {
    if (file) win32::fclose(file);
  }
};

int32_t CurrentArea() {
  float area = 0.0f;
  GetScriptVarFloat("nAreaName", &area);
  return static_cast<int32_t>(area);
}

// Bytes left between the position and the end of the file; -1 when unknown.
long Remaining(win32::FILE* file) {
  const long here = win32::ftell(file);
  if (here < 0 || win32::fseek(file, 0, SEEK_END) != 0) return -1;
  const long end = win32::ftell(file);
  // The caller's position is restored, so the next read starts where it was; e.g. at 100 in a
  // 160-byte file the answer is 60.
  win32::fseek(file, here, SEEK_SET);
  return end < here ? -1 : end - here;
}

// The combination manager and the workshop speak host streams: their state
// goes through a temporary one and is stored as a counted block, so that a
// damaged block is refused before anything reads it.
template <typename Writer>
bool WriteBlock(win32::FILE* file, Writer&& write) {
  std::vector<char> bytes;
  // A standard-library temporary, because the savers take a plain FILE* rather than a win32 one.
  FILE* buffer = std::tmpfile();
  if (!buffer) return false;
  // The flush comes before ftell so that the size counts every byte the writer produced.
  bool ok = write(buffer) && std::fflush(buffer) == 0;
  const long size = ok ? std::ftell(buffer) : -1;
  // An oversized block fails the save, so the reader's limit in ReadBlockSize never refuses what
  // the writer accepted.
  ok = ok && size >= 0 && size <= CGameSaveManager::kMaxCombinationBlock;
  if (ok) {
    bytes.resize(static_cast<size_t>(size));
    std::rewind(buffer);
    ok = std::fread(bytes.data(), 1, bytes.size(), buffer) == bytes.size();
  }
  std::fclose(buffer);
  if (!ok) return false;
  // On disk: an int32 byte count, then the bytes; a writer that wrote nothing gives a count of 0
  // and no bytes.
  return CSaveManager::WriteInt32(file, static_cast<int32_t>(bytes.size())) &&
         CSaveManager::WriteBytes(file, bytes.data(), bytes.size());
}

// The size of the counted block at the file's position, read; false when
// it does not fit the file.
bool ReadBlockSize(win32::FILE* file, int32_t* size) {
  // A negative or oversized count is refused before anything is allocated.
  if (!CSaveManager::ReadInt32(file, size) || *size < 0 || *size > CGameSaveManager::kMaxCombinationBlock)
    return false;
  // A count larger than what is left fails, e.g. 1,000,000 with 500 bytes remaining, rather than
  // allocating and reading short.
  const long left = Remaining(file);
  return left >= 0 && *size <= left;
}

// Reads a counted block; `read` sees its bytes unless the block is empty.
template <typename Reader>
bool ReadBlock(win32::FILE* file, Reader&& read) {
  int32_t size = 0;
  if (!ReadBlockSize(file, &size)) return false;
  std::vector<char> bytes(static_cast<size_t>(size));
  if (!CSaveManager::ReadBytes(file, bytes.data(), bytes.size())) return false;
  // An empty block consumes only its count, and the reader is not called.
  if (size == 0) return true;
  FILE* buffer = std::tmpfile();
  if (!buffer) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), buffer) == bytes.size() && std::fflush(buffer) == 0;
  // Rewound so that the reader starts at the block's first byte.
  std::rewind(buffer);
  ok = ok && read(buffer);
  std::fclose(buffer);
  return ok;
}

// A save a writer of an earlier build left half written ("Save.%03d.new"):
// this build writes its saves through a temporary named after its process.
bool IsLeftSaveName(const std::string& name) {
  // E.g. "Save.012.new" gives at = 8 and the tail ".new", so it matches; "Save.12.new" has two
  // digits and fails; four or more digits still match.
  constexpr size_t kStart = 5, kDigits = 3;
  if (name.compare(0, kStart, "Save.") != 0 || name.size() <= kStart + kDigits) return false;
  size_t at = kStart;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
  return at - kStart >= kDigits && name.substr(at) == ".new";
}

// Shared by every instance. A null saver writes an empty block; a null loader lets the block be
// read and dropped.
CGameSaveManager::WorkshopChunk g_workshopSaver = nullptr;
CGameSaveManager::WorkshopChunk g_workshopLoader = nullptr;

}  // namespace

CGameSaveManager::~CGameSaveManager() = default;

void CGameSaveManager::SetWorkshopChunk(WorkshopChunk saver, WorkshopChunk loader) {
  g_workshopSaver = saver;
  g_workshopLoader = loader;
}

int32_t CGameSaveManager::GetDisplayedArea() { return g_displayedArea; }
void CGameSaveManager::SetDisplayedArea(int32_t area) { g_displayedArea = area; }

std::string CGameSaveManager::SaveFilePath(int32_t slot, int32_t userValue, bool forSave) const {
  // Slots from -1 up use the engine's paths. Lower slots are temporary saves named by the negated
  // slot and the user value: slot -3 with value 7 gives "\Save003_07.tmp".
  if (slot >= -1) return GetSlotPath(slot, forSave);
  const std::string folder = GetProfileFolder();
  // With no profile folder there is no path.
  if (folder.empty()) return std::string();
  char name[48];
  std::snprintf(name, sizeof(name), "\\Save%03lld_%02d.tmp", -static_cast<long long>(slot), userValue);
  return folder + name;
}

bool CGameSaveManager::ReadUserBlock(win32::FILE* file, int32_t* value) {
  *value = -1;
  // Remembered so that a file without the mark can be rewound to where the block would start.
  const long start = win32::ftell(file);
  char mark[3];
  if (ReadBytes(file, mark, 3) && std::memcmp(mark, kUser, 3) == 0) return ReadInt32(file, value);
  // Saves of the engine's own manager have no user block.
  return start >= 0 && win32::fseek(file, start, SEEK_SET) == 0;
}

bool CGameSaveManager::WriteHeaderTail(win32::FILE* file, int32_t slot, int32_t userValue) {
  if (!WriteBytes(file, kUser, 3) || !WriteInt32(file, userValue)) return false;
  // A negative slot stops after the user value; ReadHeaderTail tests the same sign, so the two
  // must agree.
  return slot < 0 || (WriteThumbnail(file) && WriteInt32(file, CurrentArea()));
}

bool CGameSaveManager::ReadHeaderTail(win32::FILE* file, int32_t slot) {
  int32_t user = 0;
  int32_t area = -1;
  if (!ReadUserBlock(file, &user)) return false;
  if (slot < 0) return true;
  if (!ReadThumbnail(file) || !ReadInt32(file, &area)) return false;
  // Only a numbered slot's header changes the shown area.
  g_displayedArea = area;
  return true;
}

bool CGameSaveManager::SelectSave(int32_t slot) {
  // A negative slot clears the shown area and hides the thumbnail.
  if (slot < 0) {
    g_displayedArea = -1;
    SetThumbnailShown(false);
    return false;
  }
  const std::vector<std::string>& paths = GetSavePaths();
  if (paths.empty()) return false;
  // A slot past the list is a new save. It shows the current area and a grab, and returns false
  // because there is no file to select.
  if (static_cast<size_t>(slot) >= paths.size()) {
    // A new save: the picture it would get.
    g_displayedArea = CurrentArea();
    ShowGrab();
    SetThumbnailShown(true);
    return false;
  }
  return CSaveManager::SelectSave(slot);
}

bool CGameSaveManager::IsHeaderReadable(win32::FILE* file) {
  std::string name;
  int32_t count = 0;
  int32_t user = 0;
  char next[3];
  if (!ReadHeader(file, &name, &count) || !ReadBytes(file, next, 3)) return false;
  // Bytes other than "USR" pass as an engine-format header; "USR" also needs its int32 to follow.
  return std::memcmp(next, kUser, 3) != 0 || ReadInt32(file, &user);
}

bool CGameSaveManager::GetUserData(int32_t index, int32_t* value) const {
  // The index counts from 1; on 0 or past the end the value is left untouched.
  if (index < 1 || static_cast<size_t>(index) > m_userValues.size()) return false;
  *value = m_userValues[static_cast<size_t>(index) - 1];
  return true;
}

int32_t CGameSaveManager::GetUserdata(int32_t slot, int32_t* value) {
  // A null value pointer answers 0.
  return value && GetUserData(slot, value) ? 1 : 0;
}

void CGameSaveManager::DrawThumbnail(int32_t x, int32_t y) {
  CSaveManager::DrawThumbnail(x, y);
  CWorldHost* host = GetWorldHost();
  CInterface* active = host->GetActiveInterface();
  CScriptManager* scripts = host->GetScriptManager();
  if (!active || !scripts) return;
  // The cast passes -1 to the script as 0xFFFFFFFF.
  const int32_t area = IsThumbnailLoaded() ? g_displayedArea : -1;
  scripts->ActionNotifyScript(active->GetScriptHandle(), "Area", "DisplayArea", nullptr, static_cast<uint32_t>(area));
}

void CGameSaveManager::UpdateList(const char* profile) {
  CSaveManager::UpdateList(profile);
  m_userValues.clear();
  const std::vector<std::string>& paths = GetSavePaths();
  // Starts at 1, so m_userValues[i-1] belongs to paths[i], which matches GetUserData's index - 1.
  for (size_t i = 1; i < paths.size(); ++i) {
    int32_t value = -1;
    if (win32::FILE* file = win32::fopen(paths[i].c_str(), "rb")) {
      FileCloser closer{file};
      std::string name;
      int32_t count = 0;
      // An unreadable header stores -1, and so does a save without a user block.
      if (!ReadHeader(file, &name, &count) || !ReadUserBlock(file, &value)) value = -1;
    }
    // Pushed even on failure, so later saves keep their indexes.
    m_userValues.push_back(value);
  }
}

int32_t CGameSaveManager::WriteEntries(win32::FILE* file) {
  const int32_t count = CSaveManager::WriteEntries(file);
  if (count < 0) return -1;
  const uint8_t combinations = kTagCombinations;
  const uint8_t dialogs = kTagDialogs;
  CCombiManager* combis = m_combiManager;
  // A tag byte, then the combinations block, then the workshop block; ReadEntry and SkipEntry
  // expect this order.
  if (!WriteBytes(file, &combinations, 1) ||
      !WriteBlock(file, [combis](FILE* block) { return !combis || combis->Save(block); }) ||
      !WriteBlock(file, [](FILE* block) { return !g_workshopSaver || g_workshopSaver(block); }))
    return -1;
  if (!WriteBytes(file, &dialogs, 1)) return -1;
  // Without a manager, a fresh one writes an empty state, so the entry still has a body a reader
  // can parse.
  const bool written = m_dialogManager ? m_dialogManager->Save(file) : CGameDialogManager().Save(file);
  // The two tagged entries are added to the engine's count.
  return written ? count + 2 : -1;
}

int32_t CGameSaveManager::ReadEntry(win32::FILE* file) {
  const int32_t tag = CSaveManager::ReadEntry(file);
  if (tag == kTagCombinations) {
    CCombiManager* combis = m_combiManager;
    // Both blocks are consumed even without a manager or loader; only the reader call is skipped.
    const bool read = ReadBlock(file, [combis](FILE* block) { return !combis || combis->Load(block); }) &&
                      ReadBlock(file, [](FILE* block) { return !g_workshopLoader || g_workshopLoader(block); });
    return read ? tag : -1;
  }
  if (tag == kTagDialogs) {
    CGameDialogManager scratch;
    // With no manager, a scratch one absorbs the memories so the file stays in step.
    return (m_dialogManager ? m_dialogManager : &scratch)->Load(file) ? tag : -1;
  }
  return tag;
}

bool CGameSaveManager::SkipEntry(win32::FILE* file, int32_t type) {
  if (type == kTagCombinations) {
    // Each of the two blocks is passed over by its count without reading its bytes.
    for (int block = 0; block < 2; ++block) {
      int32_t size = 0;
      if (!ReadBlockSize(file, &size) || win32::fseek(file, size, SEEK_CUR) != 0) return false;
    }
    return true;
  }
  // The memories are read into a manager of their own, which is dropped.
  return type == kTagDialogs && CGameDialogManager().Load(file);
}

void CGameSaveManager::RemoveLeftTemporaries(const std::string& installFolder, const std::string& usersFolder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The install folder gets only the process-tagged temporaries.
  win32::RemoveDeadWritersTemporaries(installFolder, "Save.tmp", true);
  // Errors end the loop without throwing; a missing users folder removes nothing.
  for (fs::directory_iterator it(usersFolder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    // Only subfolders are profile folders.
    if (!it->is_directory(kind)) continue;
    win32::RemoveDeadWritersTemporaries(it->path().string(), "Save", false);
    std::error_code inner;
    // In each profile folder, the earlier build's half-written saves are removed one by one;
    // failures are ignored.
    for (fs::directory_iterator file(it->path(), inner), last; !inner && file != last; file.increment(inner)) {
      std::error_code ignored;
      if (IsLeftSaveName(file->path().filename().string()) && file->is_regular_file(ignored))
        fs::remove(file->path(), ignored);
    }
  }
}
