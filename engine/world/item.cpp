/*
 * Implements the shared item base and the registry of item loaders. Each item registers itself as
 * live when constructed and retires when destroyed, and its rectangle is recomputed whenever its
 * position or size changes. Loaders live in one map keyed by type name. Create reads a record
 * header, checks that the announced data fits in the file, lets the type's loader read that data,
 * and leaves the reader at the end the record announced. Destroyer and GetLoaderRecordSize look up
 * the same map.
 */
#include "engine/world/item.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/base/log.h"
#include "engine/files/file_manager.h"
#include "engine/script/script_manager.h"
#include "engine/world/live_items.h"
#include "engine/world/record_reader.h"
#include "engine/world/world_host.h"
#include "platform/win32/msvcrt_stdio.h"

namespace {

// The callbacks and record size that AddLoader was given for one type name.
struct LoaderEntry {
  ItemLoaderFn loader = nullptr;
  ItemCreaterFn creater = nullptr;
  ItemDestroyerFn destroyer = nullptr;
  int32_t recordSize = 0;
};

// The map is a function-local static, built on the first call, so AddLoader can run before any
// other use of the registry.
std::map<std::string, LoaderEntry>& Loaders() {
  static std::map<std::string, LoaderEntry> loaders;
  return loaders;
}

}  // namespace

CItem::CItem(int32_t kind) : m_kind(kind) { RegisterLiveItem(this); }

// Calls the class's own release step directly, because a virtual call made in a destructor would
// reach only this class's version anyway.
CItem::~CItem() {
  ReleaseItem();
  RetireLiveItem(this);
}

bool CItem::Init(const char* name, float x, float y, float width, float height) {
  m_x = x;
  m_y = y;
  m_width = width;
  m_height = height;
  m_name = name ? name : "";
  ComputeRect();
  m_surface = GetWorldHost()->GetScreenSurface();
  return true;
}

void CItem::Release() { ReleaseItem(); }

// Resetting m_lastUpdate to -1 makes the next Update count as the first one.
void CItem::ReleaseItem() {
  m_lastUpdate = -1;
  m_elapsed = 0;
  m_x = m_y = m_width = m_height = 0.0f;
}

// Example: Update(1000) on a fresh item sets elapsed to 0 and returns 1000; Update(1040) then sets
// elapsed to 40 and still returns 1000. Across a wrap, a previous time of 2147483640 followed by
// -2147483646 gives an elapsed time of 10.
int32_t CItem::Update(int32_t ms) {
  if (m_lastUpdate == -1) {
    m_elapsed = 0;
    m_lastUpdate = ms;
    return ms;
  }
  const int32_t previous = m_lastUpdate;
  // Wrapping, as 32-bit millisecond counters do, rather than overflowing.
  m_elapsed = static_cast<int32_t>(static_cast<uint32_t>(ms) - static_cast<uint32_t>(previous));
  m_lastUpdate = ms;
  return previous;
}

bool CItem::IsInside(float x, float y) {
  if (!m_visible || !m_enabled) return false;
  return m_left <= x && x <= m_right && m_top <= y && y <= m_bottom;
}

void CItem::SetPosition(float x, float y) {
  m_x = x;
  m_y = y;
  ComputeRect();
}

void CItem::SetSize(float width, float height) {
  m_width = width;
  m_height = height;
  ComputeRect();
}

void CItem::ComputeRect() {
  m_left = m_x;
  m_right = m_x + m_width;
  m_top = m_y;
  m_bottom = m_y + m_height;
}

void CItem::PostNotify(const char* event, void* data, int32_t value) {
  if (!m_notify) return;
  CScriptManager* scripts = GetWorldHost()->GetScriptManager();
  if (!scripts) return;
  scripts->PostActionNotify(m_scriptHandle, m_name.c_str(), event, data, static_cast<uint32_t>(value));
}

// Rounds halves up. Example: 0.5 of 801 is 400.5, plus 0.5 is 401, which floors to 401.
int32_t CItem::ToPixels(float fraction, int32_t size) {
  return ClampPixels(std::floor(double(fraction) * double(size) + 0.5));
}

int32_t CItem::ClampPixels(double pixels) {
  // The negated test is also true for NaN, since every comparison with NaN is false.
  if (!(pixels > -2147483649.0)) return INT32_MIN;  // also NaN
  if (pixels >= 2147483648.0) return INT32_MAX;
  return static_cast<int32_t>(pixels);
}

const char* CItem::GetKindName(int32_t kind) {
  static const char* const kNames[] = {
      "Button", "Button2",   "Flare",      "JPEG",   "Keyboard Receiver", "Link Text", "List Box", "Save",
      "Scroll", "Slider",    "Sprite",     "Spw",    "Text",              "TGA",       "Vertical Slider",
      "Video",  "View",      "Warp",       "Zone",   "FixedView",         "3D",        "Horizontal Slider",
      "Text List"};
  // Any kind outside the name table, negative or too large, gets "Unknown kind".
  if (kind < 0 || kind >= static_cast<int32_t>(sizeof kNames / sizeof kNames[0])) return "Unknown kind";
  return kNames[kind];
}

bool CItem::AddLoader(const char* typeName, ItemLoaderFn loader, ItemCreaterFn creater, ItemDestroyerFn destroyer,
                      int32_t recordSize) {
  const std::string name = typeName ? typeName : "";
  // emplace never overwrites an existing entry, so the first registration under a name is kept and
  // a duplicate returns false.
  auto [it, added] = Loaders().emplace(name, LoaderEntry{loader, creater, destroyer, recordSize});
  if (!added) {
    LogMessage("Erreur( CItem \\ AddLoader ) : Erreur loader item %s existant !", name.c_str());
    return false;
  }
  return true;
}

bool CItem::Create(int32_t file, CItemRecord* record) {
  CFileManager* files = GetWorldHost()->GetFileManager();
  if (!files) return false;
  CRecordReader reader(*files, file);
  return Create(reader, record);
}

bool CItem::Create(CRecordReader& reader, CItemRecord* record) {
  if (Loaders().empty()) {
    LogMessage("Erreur( CItem \\ Create ) : Aucun loader de disponible !\n");
    return false;
  }
  if (!record) return false;
  reader.ReadText(record->name);
  reader.ReadText(record->typeName);
  reader.ReadInt32(record->dataSize);
  // All three header reads run first, and a failure in any of them is caught by this single check.
  if (reader.Failed()) return false;
  // The data ends where the record says, whatever its loader reads: a
  // negative size never moves the reader backwards, and a size past the end
  // of the file is a cut record.
  const int64_t start = reader.Tell();
  const int64_t end = start + std::max<int32_t>(record->dataSize, 0);
  const int64_t size = reader.Size();
  if (start < 0 || (size >= 0 && end > size)) {
    reader.MarkFailed();
    return false;
  }
  auto it = Loaders().find(record->typeName);
  if (it == Loaders().end()) {
    LogMessage("Erreur( CItem \\ Create ) : Erreur loader item %.200s introuvable !", record->typeName.c_str());
    reader.SeekTo(end);
    return false;
  }
  record->creater = it->second.creater;
  bool loaded = it->second.loader && it->second.loader(reader.Handle(), &record->data);
  const int64_t reached = reader.Tell();
  // A loader that succeeded but read a different number of bytes than announced still fails the
  // record.
  if (loaded && reached != end) {
    LogMessage("Erreur( CItem \\ Create ) : Erreur taille de l'item %.200s (%d octets annonces, %lld lus) !",
               record->name.c_str(), record->dataSize, static_cast<long long>(reached - start));
    loaded = false;
  }
  // Only a failed load frees the loader's data, with a null owner; on success the data stays in
  // the record for the Creater and a later Destroyer.
  if (!loaded && record->data) {
    if (it->second.destroyer) it->second.destroyer(record->data, nullptr);
    record->data = nullptr;
  }
  // The reader moves only when it is not already at the announced end; if that seek fails, the
  // reader is marked failed.
  if (reached != end && !reader.SeekTo(end)) reader.MarkFailed();
  return loaded;
}

// When the name is unknown or has no destroyer, the error is logged and the data is left unfreed.
void CItem::Destroyer(const char* typeName, void* data, CScene* owner) {
  const std::string name = typeName ? typeName : "";
  auto it = Loaders().find(name);
  if (it == Loaders().end()) {
    LogMessage("Erreur( CItem \\ Destroyer ) : Erreur loader item %s introuvable !", name.c_str());
    return;
  }
  if (!it->second.destroyer) {
    LogMessage("Erreur( CItem \\ Destroyer ) : Erreur pointeur destroyer item %s invalide !", name.c_str());
    return;
  }
  it->second.destroyer(data, owner);
}

int32_t CItem::GetLoaderRecordSize(const char* typeName) {
  auto it = Loaders().find(typeName ? typeName : "");
  // -1 marks a type name that has no loader.
  return it == Loaders().end() ? -1 : it->second.recordSize;
}

void CItem::ClearLoaders() { Loaders().clear(); }
