#include "engine/world/save_manager.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/base/log.h"
#include "engine/files/file_manager.h"
#include "engine/render/convert.h"
#include "engine/script/script_manager.h"
#include "engine/world/interface.h"
#include "engine/world/level.h"
#include "engine/world/world_host.h"
#include "platform/win32/durable_file.h"
#include "platform/win32/path.h"
#include "lua40/lua.h"

namespace {

constexpr char kMagic[3] = {'S', 'A', 'V'};
constexpr uint8_t kVersion = 1;
constexpr char kNoName[] = "temporaire";

// A profile name is one folder name: anything that would leave the users'
// folder is refused.
bool IsSafeProfile(const std::string& profile) {
  if (profile.empty() || profile == "." || profile == "..") return false;
  return profile.find_first_of("\\/:") == std::string::npos;
}

std::string JoinFolder(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return folder + ((last == '\\' || last == '/') ? "" : "\\") + name;
}

// Closes a stream when the scope ends.
struct FileCloser {
  win32::FILE* file;
  ~FileCloser() {
    if (file) win32::fclose(file);
  }
};

bool FileExists(const std::string& path) {
  win32::FILE* file = win32::fopen(path.c_str(), "rb");
  if (!file) return false;
  win32::fclose(file);
  return true;
}

// Copies 32-bit pixels from one surface into another of any size, sampling
// the nearest source pixel; the fourth byte is set when asked.
void StretchPixels(Halvane::CSurface& destination, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                   ptrdiff_t sourceRowBytes, bool opaque) {
  if (!destination.data || destination.BytesPerPixel() != 4 || sourceWidth <= 0 || sourceHeight <= 0) return;
  for (int32_t y = 0; y < destination.height; ++y) {
    const int64_t sy = int64_t(y) * sourceHeight / destination.height;
    const uint8_t* row = source + sy * sourceRowBytes;
    uint8_t* out = destination.Row(y);
    for (int32_t x = 0; x < destination.width; ++x) {
      const int64_t sx = int64_t(x) * sourceWidth / destination.width;
      std::memcpy(out + x * 4, row + sx * 4, 4);
      if (opaque) out[x * 4 + 3] = 0xFF;
    }
  }
}

}  // namespace

CSaveManager::CSaveManager() = default;
CSaveManager::~CSaveManager() = default;

// ---------------------------------------------------------------------------
// Field readers and writers.

bool CSaveManager::WriteBytes(win32::FILE* file, const void* data, size_t size) {
  return size == 0 || win32::fwrite(data, 1, size, file) == size;
}

bool CSaveManager::WriteInt32(win32::FILE* file, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return WriteBytes(file, bytes, 4);
}

bool CSaveManager::WriteFloat(win32::FILE* file, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return WriteInt32(file, static_cast<int32_t>(bits));
}

bool CSaveManager::WriteText(win32::FILE* file, const std::string& text, bool allowEmpty) {
  if (text.empty() && !allowEmpty) return false;
  // A longer text could never be read back: the save fails instead.
  if (text.size() > static_cast<size_t>(kMaxText)) return false;
  return WriteInt32(file, static_cast<int32_t>(text.size())) && WriteBytes(file, text.data(), text.size());
}

bool CSaveManager::ReadBytes(win32::FILE* file, void* data, size_t size) {
  return size == 0 || win32::fread(data, 1, size, file) == size;
}

bool CSaveManager::ReadInt32(win32::FILE* file, int32_t* value) {
  uint8_t b[4];
  if (!ReadBytes(file, b, 4)) return false;
  *value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return true;
}

bool CSaveManager::ReadFloat(win32::FILE* file, float* value) {
  int32_t bits = 0;
  if (!ReadInt32(file, &bits)) return false;
  std::memcpy(value, &bits, 4);
  return true;
}

bool CSaveManager::ReadText(win32::FILE* file, std::string* text, bool allowEmpty) {
  int32_t size = 0;
  if (!ReadInt32(file, &size) || size < 0 || size > kMaxText || (size == 0 && !allowEmpty)) return false;
  char buffer[kMaxText];
  if (!ReadBytes(file, buffer, static_cast<size_t>(size))) return false;
  text->assign(buffer, static_cast<size_t>(size));
  return true;
}

// ---------------------------------------------------------------------------
// Thumbnails.

bool CSaveManager::SetThumbnailSize(int32_t slotCount, int32_t width, int32_t height) {
  m_slotCount = slotCount;
  m_thumbWidth = width;
  m_thumbHeight = height;
  m_thumbnailLoaded = false;
  m_grab.Free();
  m_shown.Free();
  if (width <= 0 || height <= 0 || width > kMaxThumbnailSide || height > kMaxThumbnailSide) return false;
  m_grab.Create(width, height, CPixelFormat::X8R8G8B8);
  m_shown.Create(width, height, CPixelFormat::A8R8G8B8);
  return m_grab.data && m_shown.data;
}

bool CSaveManager::SetThumbnailScale(int32_t slotCount, float fraction) {
  if (!(fraction > 0.0f) || !std::isfinite(fraction)) return false;
  m_scaleDivisor = static_cast<int32_t>(1.0f / fraction);
  CWorldHost* host = GetWorldHost();
  const int32_t width = static_cast<int32_t>(std::lround(host->GetScreenWidth() * double(fraction)));
  const int32_t height = static_cast<int32_t>(std::lround(host->GetScreenHeight() * double(fraction)));
  return SetThumbnailSize(slotCount, width, height);
}

void CSaveManager::RebuildThumbnails() {
  const bool loaded = m_thumbnailLoaded;
  if (m_thumbWidth <= 0 || m_thumbHeight <= 0) return;
  if (!m_grab.data) m_grab.Create(m_thumbWidth, m_thumbHeight, CPixelFormat::X8R8G8B8);
  if (!m_shown.data) m_shown.Create(m_thumbWidth, m_thumbHeight, CPixelFormat::A8R8G8B8);
  m_thumbnailLoaded = loaded && m_shown.data;
}

void CSaveManager::ShowGrab() {
  if (!m_grab.data || !m_shown.data) return;
  StretchPixels(m_shown, m_grab.data, m_grab.width, m_grab.height, ptrdiff_t(m_grab.pitch) * 4, true);
}

void CSaveManager::DrawThumbnail(int32_t x, int32_t y) {
  if (m_thumbnailLoaded && m_shown.data) GetWorldHost()->DrawThumbnail(m_shown, x, y);
}

bool CSaveManager::Update() {
  LogMessage("********* SaveManager::Update *********");
  // Both rendering modes draw the frame into the device's back buffer: the
  // thumbnail is taken from there, the last frame drawn.
  Halvane::CSurface* screen = GetWorldHost()->GetRenderTarget();
  if (!screen || screen->width <= 0 || screen->height <= 0) {
    LogMessage("CSaveManager:: GetRenderTarget failed");
    return false;
  }
  CMemorySurface copy(screen->width, screen->height, CPixelFormat::X8R8G8B8);
  if (!copy.data || !m_grab.data || !m_shown.data) {
    LogMessage("CSaveManager:: CDirectDrawSurface failed");
    return false;
  }
  {
    Halvane::CSurfaceLock lock(*screen, Halvane::CSurface::kLockRead);
    if (!screen->data) {
      LogMessage("GetRenderTargetData failed in dxDumpRenderTarget");
      return false;
    }
    ConvertSurface(copy, *screen);
  }
  StretchPixels(m_grab, copy.data, copy.width, copy.height, ptrdiff_t(copy.pitch) * 4, false);
  ShowGrab();
  return true;
}

bool CSaveManager::WriteThumbnail(win32::FILE* file) {
  if (!WriteInt32(file, m_thumbWidth) || !WriteInt32(file, m_thumbHeight)) return false;
  const size_t rowBytes = size_t(m_thumbWidth > 0 ? m_thumbWidth : 0) * 4;
  std::vector<uint8_t> blank(rowBytes, 0);
  Halvane::CSurfaceLock lock(m_grab, Halvane::CSurface::kLockRead);
  for (int32_t y = 0; y < m_thumbHeight; ++y) {
    const uint8_t* row = m_grab.data ? m_grab.Row(y) : blank.data();
    if (!WriteBytes(file, row, rowBytes)) return false;
  }
  return true;
}

bool CSaveManager::ReadThumbnail(win32::FILE* file) {
  int32_t width = 0;
  int32_t height = 0;
  if (!ReadInt32(file, &width) || !ReadInt32(file, &height)) return false;
  if (width < 0 || height < 0 || width > kMaxThumbnailSide || height > kMaxThumbnailSide) return false;
  // Rows are read one by one, so a damaged size fails at the end of the
  // file rather than asking for memory the file cannot fill.
  const size_t rowBytes = size_t(width) * 4;
  std::vector<uint8_t> pixels;
  for (int32_t y = 0; y < height; ++y) {
    pixels.resize(pixels.size() + rowBytes);
    if (!ReadBytes(file, pixels.data() + pixels.size() - rowBytes, rowBytes)) return false;
  }
  // A save made at another screen size is scaled to this manager's size.
  if (m_shown.data && width > 0 && height > 0)
    StretchPixels(m_shown, pixels.data(), width, height, ptrdiff_t(rowBytes), true);
  m_thumbnailLoaded = m_shown.data != nullptr;
  return true;
}

// ---------------------------------------------------------------------------
// Slots, folders and the listing.

std::string CSaveManager::GetProfileFolder() const {
  if (!IsSafeProfile(m_profile)) return std::string();
  CFileManager* files = GetWorldHost()->GetFileManager();
  const std::string root = files ? files->GetRootFolder() : std::string();
  return JoinFolder(root, kUsersFolder) + m_profile;
}

std::string CSaveManager::GetSlotPath(int32_t slot, bool forSave) const {
  char name[32];
  if (slot == -1) return JoinFolder(GetWorldHost()->GetInstallFolder(), "Save.tmp");
  if (slot < -1) {
    const std::string folder = GetProfileFolder();
    if (folder.empty()) return std::string();
    std::snprintf(name, sizeof(name), "Save%03lld.tmp", -static_cast<long long>(slot));
    return JoinFolder(folder, name);
  }
  if (static_cast<size_t>(slot) < m_savePaths.size()) return m_savePaths[static_cast<size_t>(slot)];
  if (!forSave) return std::string();
  const std::string folder = GetProfileFolder();
  if (folder.empty()) return std::string();
  // A new save takes the first missing number, where the listing stops, so
  // that it is listed, and never replaces a file the list skipped.
  int32_t n = 1;
  while (n < INT32_MAX && FileExists(NumberedSavePath(folder, n))) ++n;
  return NumberedSavePath(folder, n);
}

std::string CSaveManager::NumberedSavePath(const std::string& folder, int32_t number) {
  char name[24];
  std::snprintf(name, sizeof(name), "Save.%03d", number);
  return JoinFolder(folder, name);
}

bool CSaveManager::ReadHeader(win32::FILE* file, std::string* name, int32_t* count) {
  char magic[3];
  uint8_t version = 0;
  std::string date;
  return ReadBytes(file, magic, 3) && std::memcmp(magic, kMagic, 3) == 0 && ReadBytes(file, &version, 1) &&
         ReadInt32(file, count) && ReadText(file, name, false) && ReadText(file, &date, true);
}

void CSaveManager::UpdateList(const char* profile) {
  m_profile = profile ? profile : "";
  m_saveNames.clear();
  m_savePaths.clear();
  const std::string folder = GetProfileFolder();
  if (folder.empty()) {
    m_slot0Present = false;
    return;
  }
  m_saveNames.emplace_back();
  m_savePaths.push_back(JoinFolder(folder, "Save.000"));
  m_slot0Present = FileExists(m_savePaths[0]);
  // Numbers run on until the first missing file; a file whose header does
  // not read as a save is not listed.
  for (int32_t n = 1; n < INT32_MAX; ++n) {
    const std::string path = NumberedSavePath(folder, n);
    win32::FILE* file = win32::fopen(path.c_str(), "rb");
    if (!file) break;
    FileCloser closer{file};
    std::string saveName;
    int32_t count = 0;
    if (!ReadHeader(file, &saveName, &count)) continue;
    m_saveNames.push_back(saveName);
    m_savePaths.push_back(path);
  }
}

int32_t CSaveManager::RefreshList() {
  UpdateList(GetWorldHost()->GetProfileName().c_str());
  return static_cast<int32_t>(m_saveNames.size()) - 1;
}

const char* CSaveManager::GetSaveText(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_saveNames.size()) return nullptr;
  return m_saveNames[static_cast<size_t>(index)].c_str();
}

bool CSaveManager::IsEmpty(int32_t slot) {
  if (slot >= 0 && static_cast<size_t>(slot) >= m_savePaths.size()) return true;
  if (slot == 0 && !m_slot0Present) return true;
  const std::string path = GetSlotPath(slot, false);
  if (path.empty()) return true;
  win32::FILE* file = win32::fopen(path.c_str(), "rb");
  if (!file) return true;
  FileCloser closer{file};
  return !IsHeaderReadable(file);
}

bool CSaveManager::IsHeaderReadable(win32::FILE* file) {
  std::string name;
  int32_t count = 0;
  return ReadHeader(file, &name, &count);
}

bool CSaveManager::SelectSave(int32_t slot) {
  if (m_savePaths.empty() || slot < 0) return false;
  if (static_cast<size_t>(slot) >= m_savePaths.size()) {
    ShowGrab();
    m_thumbnailLoaded = false;
    return false;
  }
  win32::FILE* file = win32::fopen(m_savePaths[static_cast<size_t>(slot)].c_str(), "rb");
  if (!file) return false;
  FileCloser closer{file};
  std::string name;
  int32_t count = 0;
  return ReadHeader(file, &name, &count) && ReadHeaderTail(file, slot);
}

// ---------------------------------------------------------------------------
// Dates.

std::string CSaveManager::FormatDate(bool seconds) const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int32_t language = GetWorldHost()->GetKeyboardLanguage();
  const bool french = language == 1036 || language == 2060 || language == 4108 || language == 5132 || language == 6156;
  const int first = french ? local.tm_mday : local.tm_mon + 1;
  const int second = french ? local.tm_mon + 1 : local.tm_mday;
  char text[64];
  if (seconds)
    std::snprintf(text, sizeof(text), "%02d/%02d/%02d %02d:%02d:%02d", first, second, local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec);
  else
    std::snprintf(text, sizeof(text), "%02d/%02d/%02d %02d:%02d", first, second, local.tm_year + 1900, local.tm_hour,
                  local.tm_min);
  return text;
}

std::string CSaveManager::GetSaveTime() { return FormatDate(false); }

// ---------------------------------------------------------------------------
// Saving and loading.

bool CSaveManager::AddVariable(const char* name, int32_t type) {
  if (!name || !*name) return false;
  return m_variables.emplace(name, type).second;
}

int32_t CSaveManager::WriteEntries(win32::FILE* file) {
  int32_t count = 0;
  // A script array's save runs the script, which may add variables or clear
  // them all (a new game): each entry is a copy, and the walk goes on from
  // its name, looked up again.
  for (auto it = m_variables.begin(); it != m_variables.end();) {
    const std::string name = it->first;
    const int32_t type = it->second;
    const uint8_t typeByte = static_cast<uint8_t>(type);
    switch (type) {
      case kEntryNumber: {
        float value = 0.0f;
        if (!GetScriptVarFloat(name.c_str(), &value)) return -1;
        if (!WriteBytes(file, &typeByte, 1) || !WriteText(file, name, false) || !WriteFloat(file, value)) return -1;
        ++count;
        break;
      }
      case kEntryText: {
        std::string value;
        if (!GetScriptVarString(name.c_str(), &value)) return -1;
        if (!WriteBytes(file, &typeByte, 1) || !WriteText(file, name, false) || !WriteText(file, value, true))
          return -1;
        ++count;
        break;
      }
      case kEntryFlag: {
        bool value = false;
        if (!GetScriptVarBool(name.c_str(), &value)) return -1;
        const uint8_t flag = value ? 1 : 0;
        if (!WriteBytes(file, &typeByte, 1) || !WriteText(file, name, false) || !WriteBytes(file, &flag, 1))
          return -1;
        ++count;
        break;
      }
      case kEntryInventory: {
        CInterface* root = GetWorldHost()->GetRootInterface();
        if (!root) break;
        for (const char* item = root->GetNextItemName(true); item; item = root->GetNextItemName(false)) {
          if (!WriteBytes(file, &typeByte, 1) || !WriteText(file, item, false)) return -1;
          ++count;
        }
        break;
      }
      case kEntryArray:
        if (!WriteBytes(file, &typeByte, 1) || !CallSaveGlobalArray(file, name.c_str())) return -1;
        ++count;
        break;
      default:
        return -1;
    }
    it = m_variables.upper_bound(name);
  }
  return count;
}

// A saved variable's name or text value as the load sets it: what the
// restore takes of the bytes (RestoredScriptText). The look ahead of a load
// reads them so too.
static bool ReadRestoredText(win32::FILE* file, std::string* text, bool allowEmpty) {
  if (!CSaveManager::ReadText(file, text, allowEmpty)) return false;
  text->resize(RestoredScriptText(*text).size());
  return true;
}

// A variable goes back only into a global that holds nothing, a number or a
// text; any other is kept with a log line and the load goes on.
int32_t CSaveManager::ReadEntry(win32::FILE* file) {
  uint8_t type = 0;
  if (!ReadBytes(file, &type, 1)) return -1;
  std::string name;
  switch (type) {
    case kEntryNumber: {
      float value = 0.0f;
      if (!ReadRestoredText(file, &name, false) || !ReadFloat(file, &value) ||
          !RestoreScriptVarFloat(name.c_str(), value))
        return -1;
      break;
    }
    case kEntryText: {
      std::string value;
      if (!ReadRestoredText(file, &name, false) || !ReadRestoredText(file, &value, true) ||
          !RestoreScriptVarString(name.c_str(), value.c_str()))
        return -1;
      break;
    }
    case kEntryFlag: {
      uint8_t flag = 0;
      if (!ReadRestoredText(file, &name, false) || !ReadBytes(file, &flag, 1) ||
          !RestoreScriptVarBool(name.c_str(), flag == 1))
        return -1;
      break;
    }
    case kEntryInventory: {
      CInterface* root = GetWorldHost()->GetRootInterface();
      if (!root) return -1;
      if (m_firstInventoryEntry) {
        m_firstInventoryEntry = false;
        root->ClearItems();
      }
      if (!ReadText(file, &name, false) || !root->AddItemByName(name.c_str())) return -1;
      break;
    }
    case kEntryArray:
      if (!CallLoadGlobalArray(file)) return -1;
      break;
    default:
      break;
  }
  return type;
}

// The name as it is stored: a save's name is cut to what a load reads back.
static std::string SaveName(const char* name) {
  std::string text = name ? name : kNoName;
  if (text.size() > static_cast<size_t>(CSaveManager::kMaxText)) text.resize(CSaveManager::kMaxText);
  return text;
}

bool CSaveManager::Save(int32_t slot, const char* name, int32_t userValue) {
  if (name && !*name) return false;
  if (!name && slot >= -1) slot = -1;
  const std::string path = SaveFilePath(slot, userValue, true);
  if (path.empty()) return false;
  // The save goes to a file beside the target and replaces it only once it
  // is complete, so a failed save leaves the previous one as it was; the
  // temporary carries the writer's process id, so that a start can tell one
  // a killed writer left.
  const std::string temporary = win32::TemporaryFor(path);
  win32::FILE* file = win32::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  bool ok = WriteBytes(file, kMagic, 3) && WriteBytes(file, &kVersion, 1);
  const long countPosition = ok ? win32::ftell(file) : -1;
  ok = ok && countPosition >= 0 && WriteInt32(file, static_cast<int32_t>(m_variables.size())) &&
       WriteText(file, SaveName(name), false) && WriteText(file, FormatDate(true), true) &&
       WriteHeaderTail(file, slot, userValue);
  const int32_t count = ok ? WriteEntries(file) : -1;
  ok = ok && count >= 0 && win32::fseek(file, countPosition, SEEK_SET) == 0 && WriteInt32(file, count);
  ok = (win32::fclose(file) == 0) && ok;
  const std::string hostTemporary = win32::ResolvePath(temporary.c_str());
  if (ok) ok = win32::ReplaceFileDurably(hostTemporary, win32::ResolvePath(path.c_str()));
  if (!ok) {
    std::remove(hostTemporary.c_str());
    LogMessage("Erreur ( CSaveManager \\ Save ) : Ecriture de la sauvegarde impossible, l'ancienne est conservee !\n");
  }
  return ok;
}

bool CSaveManager::WriteHeaderTail(win32::FILE* file, int32_t slot, int32_t /*userValue*/) {
  return slot < 0 || WriteThumbnail(file);
}

bool CSaveManager::ReadHeaderTail(win32::FILE* file, int32_t slot) { return slot < 0 || ReadThumbnail(file); }

// What one of the warp state's globals will hold once a load is through:
// its Lua kind, and its text when it is one.
struct PlaceValue {
  int kind = LUA_TNIL;
  std::string text;
  std::string Describe() const {
    if (kind == LUA_TSTRING) return "\"" + text + "\"";
    return kind == LUA_TNIL ? std::string("rien") : std::string("une valeur de type ") + lua_typename(nullptr, kind);
  }
};

bool CSaveManager::SkipEntry(win32::FILE* /*file*/, int32_t /*type*/) { return false; }

// The look ahead passes over every entry it can without setting anything: the
// variables and the inventory, and a subclass's entries (SkipEntry). A script
// array is read by the scripts alone, so the walk stops there; the load then
// looks again once the array is read. A variable the save sets is judged as
// the load will leave it (GetRestoredScriptVarType): the saved value (a flag
// is a number), unless the global holds what the load keeps; the others keep
// what they hold. Names and texts are read as the load sets them: up to a
// zero byte (ReadRestoredText). A save that sets none of the four leads
// nowhere new and is not checked; four that hold nothing or empty texts (a
// save made while the warp state held nothing) name no place either.
// Otherwise the four must be texts that name a scene of a level file: an
// empty one, a number or a missing scene is refused.
bool CSaveManager::LeadsToMissingPlace(win32::FILE* file, int32_t count, std::string* place, int32_t* passed) {
  static constexpr const char* kPlaceGlobals[4] = {"CurLevelFile", "CurLevel", "CurDecor", "CurScene"};
  *passed = 0;
  const long start = win32::ftell(file);
  if (start < 0) return false;
  PlaceValue saved[4];
  bool isSaved[4] = {false, false, false, false};
  for (; *passed < count; ++*passed) {
    uint8_t type = 0;
    std::string name, text;
    float number = 0.0f;
    uint8_t flag = 0;
    if (!ReadBytes(file, &type, 1)) break;
    bool read = false;
    int kind = LUA_TNIL;
    switch (type) {
      case kEntryNumber:
        read = ReadRestoredText(file, &name, false) && ReadFloat(file, &number);
        kind = LUA_TNUMBER;
        break;
      case kEntryText:
        read = ReadRestoredText(file, &name, false) && ReadRestoredText(file, &text, true);
        kind = LUA_TSTRING;
        break;
      case kEntryFlag:
        read = ReadRestoredText(file, &name, false) && ReadBytes(file, &flag, 1);
        kind = LUA_TNUMBER;
        break;
      case kEntryInventory:
        read = ReadText(file, &name, false);
        break;
      case kEntryArray:
        break;
      default:
        read = SkipEntry(file, type);
        break;
    }
    if (!read) break;
    for (int k = 0; kind != LUA_TNIL && k < 4; ++k) {
      if (name != kPlaceGlobals[k]) continue;
      saved[k] = PlaceValue{kind, text};
      isSaved[k] = true;
    }
  }
  if (win32::fseek(file, start, SEEK_SET) != 0) return false;
  if (!isSaved[0] && !isSaved[1] && !isSaved[2] && !isSaved[3]) return false;
  PlaceValue names[4];
  bool nowhere = true;
  for (int k = 0; k < 4; ++k) {
    const int holds = isSaved[k] ? GetRestoredScriptVarType(kPlaceGlobals[k], saved[k].kind)
                                 : GetScriptVarType(kPlaceGlobals[k]);
    if (isSaved[k] && holds == saved[k].kind) {
      names[k] = saved[k];
    } else {
      names[k].kind = holds == LUA_TNONE ? LUA_TNIL : holds;
      if (holds == LUA_TSTRING) GetScriptVarString(kPlaceGlobals[k], &names[k].text);
    }
    nowhere = nowhere && (names[k].kind == LUA_TNIL || (names[k].kind == LUA_TSTRING && names[k].text.empty()));
  }
  if (nowhere) return false;
  bool texts = true;
  for (const PlaceValue& value : names) texts = texts && value.kind == LUA_TSTRING && !value.text.empty();
  if (texts && CLevel::HoldsPlace(names[0].text, names[1].text, names[2].text, names[3].text)) return false;
  *place = "level " + names[1].Describe() + ", decor " + names[2].Describe() + ", scene " + names[3].Describe() +
           " (" + names[0].Describe() + ")";
  return true;
}

bool CSaveManager::Load(int32_t slot, int32_t userValue) {
  m_firstInventoryEntry = true;
  const std::string path = SaveFilePath(slot, userValue, false);
  if (path.empty()) return false;
  win32::FILE* file = win32::fopen(path.c_str(), "rb");
  if (!file) return false;
  FileCloser closer{file};
  std::string name;
  int32_t count = 0;
  bool ok = ReadHeader(file, &name, &count) && count >= 0 && ReadHeaderTail(file, slot);
  // A save that would take the player to a place that does not exist is
  // refused before anything of it is set: the game goes on where it is.
  // The place is looked at again after each script array the look ahead
  // could not pass, before the entries that follow it are set.
  int32_t checkAt = 0;
  for (int32_t i = 0; ok && i < count; ++i) {
    std::string place;
    int32_t passed = 0;
    if (i == checkAt) {
      if (LeadsToMissingPlace(file, count - i, &place, &passed)) {
        LogMessage("Erreur ( CSaveManager \\ Load ) : La sauvegarde mene a un lieu inexistant, %.900s : elle n'est "
                   "pas chargee !\n",
                   place.c_str());
        return false;
      }
      checkAt = i + passed + 1;
    }
    ok = ReadEntry(file) >= 1;
  }
  if (!ok) LogMessage("Erreur ( CSaveManager \\ Load ) : Fichier de sauvegarde endommage ou incomplet !\n");
  return ok;
}
