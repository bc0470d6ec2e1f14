/*
 * Keeps the workshop's one shared state: three pages of cells held as sparse maps, a storage deque
 * whose front is the newest entry, the object in hand with its picture file, and named integer
 * variables. Removing and renaming walk the cells first, then the storage, then the hand, and tell
 * listeners what the windows or the hand picture must follow. The chunk is written as a page
 * count, each page's occupied cells, the storage, the hand flag and object, the current page and
 * variables, then the book records. Loading reads the same order into a copy, which replaces the
 * state only when every read succeeded.
 */
#include "game/interface/atelier_state.h"

#include "engine/base/log.h"
#include "game/core/game_save_manager.h"
#include "game/core/record_io.h"
#include "game/interface/atelier_books.h"

namespace {

// Empty entry returned by reference from GetCell for cells never written or outside the pages.
const CObjectEntry kNoObject;

// A count that cannot be right: more records than a chunk can hold.
constexpr uint32_t kMaxRecords = 1u << 16;

// The bits are kept as they are, so -1 goes out as 0xFFFFFFFF and ReadI32 turns it back into -1.
bool WriteI32(FILE* file, int32_t value) { return record_io::WriteU32(file, static_cast<uint32_t>(value)); }

bool ReadI32(FILE* file, int32_t& value) {
  uint32_t raw = 0;
  if (!record_io::ReadU32(file, raw)) return false;
  value = static_cast<int32_t>(raw);
  return true;
}

// Fails both on a short read and on a count above 65536, so no load loop runs for an absurd count.
bool ReadCount(FILE* file, uint32_t& count) { return record_io::ReadU32(file, count) && count <= kMaxRecords; }

}  // namespace

namespace {

// Not owned; null until SetAtelierBooks is called.
CAtelierBooks* g_books = nullptr;

}  // namespace

void SetAtelierBooks(CAtelierBooks* books) { g_books = books; }

CAtelierBooks& GetAtelierBooks() {
  // Fallback books used while none are set, so callers always get a reference.
  static CAtelierBooks none;
  return g_books ? *g_books : none;
}

CAtelierState& GetAtelierState() {
  static CAtelierState state;
  return state;
}

// The hand listener is not reset, so it stays attached across new games.
void CAtelierState::Reset() {
  for (Page& page : m_pages) page.clear();
  m_storage.clear();
  m_inHand = CObjectEntry();
  m_heldSpriteFile.clear();
  m_inHandAtEntry.clear();
  m_currentPage = 0;
  m_vars.clear();
  m_bookTab = 0;
  m_bookOpen = false;
  m_restoreHand = false;
}

// Valid pages are 0 to 2; columns and rows are 0 to 3.
bool CAtelierState::IsCell(int32_t page, int32_t column, int32_t row) {
  return page >= 0 && page < kPageCount && column >= 0 && column < kColumns && row >= 0 && row < kRows;
}

const CObjectEntry& CAtelierState::GetCell(int32_t page, int32_t column, int32_t row) const {
  if (!IsCell(page, column, row)) return kNoObject;
  const Page& cells = m_pages[static_cast<size_t>(page)];
  const auto found = cells.find({column, row});
  return found == cells.end() ? kNoObject : found->second;
}

void CAtelierState::SetCell(int32_t page, int32_t column, int32_t row, const CObjectEntry& entry) {
  if (!IsCell(page, column, row)) return;
  // An empty name stores a default entry instead of erasing the key, so maps may hold empty-named
  // keys that every reader treats as empty cells.
  if (entry.name.empty())
    PageOf(page)[{column, row}] = CObjectEntry();
  else
    PageOf(page)[{column, row}] = entry;
}

void CAtelierState::AddObjectToStorage(const std::string& name, int32_t id) {
  // New objects go to the front, stamped with the current object clock.
  m_storage.emplace_front(name, ObjectClockNow(), id);
}

CObjectEntry CAtelierState::PopStorageFront() {
  if (m_storage.empty()) return CObjectEntry();
  // Moved out before pop_front destroys the slot.
  CObjectEntry front = std::move(m_storage.front());
  m_storage.pop_front();
  return front;
}

void CAtelierState::SetCurrentPage(int32_t page) {
  // An out-of-range page is ignored and the current page stays.
  if (page >= 0 && page < kPageCount) m_currentPage = page;
}

size_t CAtelierState::CountObjects() const {
  size_t count = m_storage.size() + (HasObjectInHand() ? 1 : 0);
  for (const Page& page : m_pages)
    for (const auto& [key, entry] : page) count += entry.name.empty() ? 0 : 1;
  return count;
}

void CAtelierState::TakeInHand(const CObjectEntry& entry, const std::string& spriteFile) {
  m_inHand = entry;
  m_heldSpriteFile = spriteFile;
}

void CAtelierState::ClearHand() {
  m_inHand = CObjectEntry();
  m_heldSpriteFile.clear();
}

bool CAtelierState::ReturnHeldObjectToStorage() {
  if (!HasObjectInHand()) return false;
  m_storage.push_front(m_inHand);
  ClearHand();
  return true;
}

bool CAtelierState::IsObjectInWorkshop(const std::string& name) const { return CountObjectInWorkshop(name) > 0; }

int32_t CAtelierState::CountObjectInWorkshop(const std::string& name) const {
  if (name.empty()) return 0;
  // An empty hand never matches, because an empty name returned 0 above.
  int32_t count = m_inHand.name == name ? 1 : 0;
  for (const CObjectEntry& entry : m_storage) count += entry.name == name ? 1 : 0;
  for (const Page& page : m_pages)
    for (const auto& [key, entry] : page) count += entry.name == name ? 1 : 0;
  return count;
}

bool CAtelierState::RemoveObjectFromWorkshop(const std::string& name, bool onlyOne, IAtelierListener* windows) {
  if (name.empty()) return false;
  bool removed = false;
  for (int32_t page = 0; page < kPageCount; ++page) {
    for (auto& [key, entry] : PageOf(page)) {
      if (entry.name != name) continue;
      // Blanking the entry instead of erasing keeps the map iterator valid during the walk.
      entry = CObjectEntry();
      // Only cells of the current page are reported, since the screen shows only that page.
      if (windows && page == m_currentPage) windows->OnCellEmptied(page, key.first, key.second);
      if (onlyOne) return true;
      removed = true;
    }
  }
  for (size_t position = 0; position < m_storage.size();) {
    if (m_storage[position].name != name) {
      ++position;
      continue;
    }
    // The position is not advanced, because the next entry shifts into it.
    m_storage.erase(m_storage.begin() + static_cast<std::ptrdiff_t>(position));
    // The position reported is the one after earlier removals: removing A from storage [A, A, B]
    // reports position 0 twice.
    if (windows && position < 4) windows->OnStorageRemoved(position);
    if (onlyOne) return true;
    removed = true;
  }
  if (m_inHand.name != name) return removed;
  ClearHand();
  // A removed hand always answers true, whatever was found before.
  if (m_handListener) m_handListener->OnHandDropped();
  return true;
}

bool CAtelierState::ReplaceObjectEverywhere(const std::string& oldName, const std::string& newName) {
  if (oldName.empty()) return false;
  bool found = false;
  // Each renamed occurrence gets its own new id and a fresh stamp.
  const auto renew = [&newName](CObjectEntry& entry) {
    entry.name = newName;
    entry.id = NextUniqueId();
    entry.timeStamp = ObjectClockNow();
  };
  for (Page& page : m_pages) {
    for (auto& [key, entry] : page) {
      if (entry.name != oldName) continue;
      found = true;
      // Cells are blanked but storage entries are erased when the new name is empty.
      if (newName.empty())
        entry = CObjectEntry();
      else
        renew(entry);
    }
  }
  for (auto it = m_storage.begin(); it != m_storage.end();) {
    if (it->name != oldName) {
      ++it;
      continue;
    }
    found = true;
    if (newName.empty()) {
      it = m_storage.erase(it);
    } else {
      renew(*it);
      ++it;
    }
  }
  if (m_inHand.name != oldName) return found;
  if (newName.empty()) {
    ClearHand();
    if (m_handListener) m_handListener->OnHandDropped();
  } else {
    renew(m_inHand);
    if (m_handListener) m_handListener->OnHandRenamed();
  }
  return true;
}

// The starting cell itself is never a result. Forward from page 0, column 3, row 3: c becomes 4,
// the column loop is skipped, r becomes 4, the row loop ends, and the scan continues at page 1,
// column 0, row 0.
bool CAtelierState::FindNextOccupiedCell(int32_t& page, int32_t& column, int32_t& row, bool forward) const {
  if (!IsCell(page, column, row)) return false;
  const int32_t step = forward ? 1 : -1;
  const int32_t startPage = page;
  const int32_t startColumn = column;
  const int32_t startRow = row;
  int32_t p = page;
  int32_t c = column + step;
  int32_t r = row;
  // At most one full round of the 48 cells, back to the starting one.
  for (;;) {
    while (r >= 0 && r < kRows) {
      while (c >= 0 && c < kColumns) {
        // Reaching the start again means a full round found nothing.
        if (p == startPage && c == startColumn && r == startRow) return false;
        if (!GetCell(p, c, r).name.empty()) {
          page = p;
          column = c;
          row = r;
          return true;
        }
        c += step;
      }
      // The next row starts at its first cell in the scan direction.
      c = forward ? 0 : kColumns - 1;
      r += step;
    }
    r = forward ? 0 : kRows - 1;
    c = forward ? 0 : kColumns - 1;
    p += step;
    // Pages wrap round in both directions.
    if (p >= kPageCount) p = 0;
    if (p < 0) p = kPageCount - 1;
  }
}

int32_t CAtelierState::GetWorkshopVar(const std::string& name) const {
  // A missing name reads as 0 and is not inserted.
  const auto found = m_vars.find(name);
  return found == m_vars.end() ? 0 : found->second;
}

// ---- The saved chunk ----------------------------------------------------------------

bool CAtelierState::SaveInventoryPage(int32_t page, FILE* file) const {
  // Occupied cells are gathered first so that their count can be written before the records,
  // column by column.
  std::vector<std::pair<CellKey, const CObjectEntry*>> occupied;
  for (int32_t column = 0; column < kColumns; ++column)
    for (int32_t row = 0; row < kRows; ++row) {
      const CObjectEntry& entry = GetCell(page, column, row);
      if (!entry.name.empty()) occupied.push_back({{column, row}, &entry});
    }
  bool ok = WriteI32(file, page) && WriteI32(file, static_cast<int32_t>(occupied.size()));
  for (const auto& [key, entry] : occupied)
    ok = ok && WriteI32(file, key.first) && WriteI32(file, key.second) && record_io::WriteObject(file, *entry);
  return ok;
}

bool CAtelierState::SaveStorage(FILE* file) const {
  bool ok = WriteI32(file, static_cast<int32_t>(m_storage.size()));
  for (const CObjectEntry& entry : m_storage) ok = ok && record_io::WriteObject(file, entry);
  return ok;
}

bool CAtelierState::SaveHeldObject(FILE* file) const {
  // Flag 0 with nothing after it; flag 1 followed by the object and its picture file name.
  if (!HasObjectInHand()) return WriteI32(file, 0);
  return WriteI32(file, 1) && record_io::WriteObject(file, m_inHand) && record_io::WriteName(file, m_heldSpriteFile);
}

bool CAtelierState::SaveWorkshopVars(FILE* file) const {
  // The current page is written before the variable count.
  bool ok = WriteI32(file, m_currentPage) && WriteI32(file, static_cast<int32_t>(m_vars.size()));
  // The map keeps its names in ascending byte order.
  for (const auto& [name, value] : m_vars) ok = ok && record_io::WriteName(file, name) && WriteI32(file, value);
  return ok;
}

bool CAtelierState::SaveWorkshopState(FILE* file) const {
  // Every page is written, each with its own index.
  bool ok = WriteI32(file, kPageCount);
  for (int32_t page = 0; page < kPageCount; ++page) ok = ok && SaveInventoryPage(page, file);
  ok = ok && SaveStorage(file) && SaveHeldObject(file) && SaveWorkshopVars(file);
  // The book records come last, after the workshop's own data.
  ok = ok && GetAtelierBooks().Save(file);
  if (!ok) LogMessage("Erreur( CAtelier \\ SaveWorkshopState ) : ecriture de l'atelier impossible !");
  return ok;
}

bool CAtelierState::LoadInventoryPage(FILE* file) {
  int32_t page = 0;
  uint32_t count = 0;
  // The page index comes from the record, and the page is cleared only after its header passed the
  // checks; pages the chunk does not name keep their contents.
  if (!ReadI32(file, page) || page < 0 || page >= kPageCount || !ReadCount(file, count)) return false;
  PageOf(page).clear();
  for (uint32_t i = 0; i < count; ++i) {
    int32_t column = 0;
    int32_t row = 0;
    CObjectEntry entry;
    // The coordinates are checked before the object is read.
    if (!ReadI32(file, column) || !ReadI32(file, row) || !IsCell(page, column, row)) return false;
    if (!record_io::ReadObject(file, entry)) return false;
    SetCell(page, column, row, entry);
  }
  return true;
}

bool CAtelierState::LoadStorage(FILE* file) {
  uint32_t count = 0;
  if (!ReadCount(file, count)) return false;
  // The storage is replaced even for a count of 0; push_back keeps the saved front-first order.
  m_storage.clear();
  for (uint32_t i = 0; i < count; ++i) {
    CObjectEntry entry;
    if (!record_io::ReadObject(file, entry)) return false;
    m_storage.push_back(std::move(entry));
  }
  return true;
}

bool CAtelierState::LoadHeldObject(FILE* file) {
  int32_t flag = 0;
  if (!ReadI32(file, flag)) return false;
  // Flag 0 leaves the hand as it was before the load; any other value means an object follows.
  if (flag == 0) return true;
  CObjectEntry entry;
  std::string sprite;
  // A held object with an empty name counts as damage.
  if (!record_io::ReadObject(file, entry) || !record_io::ReadName(file, sprite) || entry.name.empty()) return false;
  TakeInHand(entry, sprite);
  m_restoreHand = true;
  return true;
}

bool CAtelierState::LoadWorkshopVars(FILE* file) {
  int32_t page = 0;
  uint32_t count = 0;
  if (!ReadI32(file, page) || page < 0 || page >= kPageCount || !ReadCount(file, count)) return false;
  // Variables are merged into the map: names missing from the chunk keep their values.
  m_currentPage = page;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    int32_t value = 0;
    if (!record_io::ReadName(file, name) || !ReadI32(file, value)) return false;
    m_vars[name] = value;
  }
  return true;
}

bool CAtelierState::LoadWorkshopState(FILE* file) {
  // The chunk is read into a copy; the state changes only once all of it
  // was read. The hand's listener hears of the new object afterwards.
  CAtelierState loaded = *this;
  // Cleared so that after the load the flag reflects only this chunk.
  loaded.m_restoreHand = false;
  uint32_t pages = 0;
  // A null file or more than three pages fails before anything is read.
  bool ok = file && ReadCount(file, pages) && pages <= static_cast<uint32_t>(kPageCount);
  for (uint32_t i = 0; ok && i < pages; ++i) ok = loaded.LoadInventoryPage(file);
  ok = ok && loaded.LoadStorage(file) && loaded.LoadHeldObject(file) && loaded.LoadWorkshopVars(file);
  // The books read straight into the global books, not into the copy.
  ok = ok && GetAtelierBooks().Load(file);
  if (!ok) {
    LogMessage("Erreur( CAtelier \\ LoadWorkshopState ) : donnees de l'atelier endommagees !");
    return false;
  }
  *this = std::move(loaded);
  // Only runs after the successful replacement, so a failed load never notifies the listener.
  if (m_restoreHand && m_handListener) m_handListener->OnHandLoaded();
  return true;
}

// Free functions of the plain signature the save manager takes, both on the one state.
bool SaveWorkshopState(FILE* file) { return GetAtelierState().SaveWorkshopState(file); }
bool LoadWorkshopState(FILE* file) { return GetAtelierState().LoadWorkshopState(file); }

void InstallWorkshopChunk() { CGameSaveManager::SetWorkshopChunk(&SaveWorkshopState, &LoadWorkshopState); }
