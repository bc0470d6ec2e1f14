// The workshop's objects, alive for the whole program: three inventory pages
// of 4 x 4 cells, the storage pile, the object in hand, the workshop
// variables, the current page and the notebook's tab state. The workshop
// screen shows this state and changes it; the root interface's commands
// change it while the screen is closed; the saved game carries it (the
// workshop chunk). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/core/object_entry.h"

// What changes windows or sprites when the data changes: the screen listens
// to the cells and the storage while it is open; the object-in-hand picture
// listens to the hand for the whole program.
class IAtelierListener {
 public:
  virtual ~IAtelierListener() = default;
  // A cell of a page lost its object.
  virtual void OnCellEmptied(int32_t /*page*/, int32_t /*column*/, int32_t /*row*/) {}
  // The storage entry at that position from the front was removed.
  virtual void OnStorageRemoved(size_t /*position*/) {}
  // The object in hand is gone: its picture must go with it.
  virtual void OnHandDropped() {}
  // The object in hand changed its name: its picture must follow.
  virtual void OnHandRenamed() {}
  // A saved game put an object in hand (its picture file is known).
  virtual void OnHandLoaded() {}
};

class CAtelierState {
 public:
  static constexpr int32_t kPageCount = 3;
  static constexpr int32_t kColumns = 4;
  static constexpr int32_t kRows = 4;
  // The zoom source page of the storage's front object.
  static constexpr int32_t kStoragePage = 99;
  // Workshop variable: 1 once the tool box is available.
  static constexpr const char* kToolBoxVar = "bBoiteAOutils";

  using CellKey = std::pair<int32_t, int32_t>;  // column, row
  using Page = std::map<CellKey, CObjectEntry>;

  // ---- Reset -----------------------------------------------------------------
  // A new game: pages, storage, hand, variables, current page 0, book tab 0
  // and no book open.
  void Reset();

  // ---- Cells and storage -------------------------------------------------------
  static bool IsCell(int32_t page, int32_t column, int32_t row);
  // The cell's entry; an empty entry for a cell never written or outside
  // the pages.
  const CObjectEntry& GetCell(int32_t page, int32_t column, int32_t row) const;
  void SetCell(int32_t page, int32_t column, int32_t row, const CObjectEntry& entry);
  void EmptyCell(int32_t page, int32_t column, int32_t row) { SetCell(page, column, row, CObjectEntry()); }
  // Pushes {name, id, now} at the front of the storage.
  void AddObjectToStorage(const std::string& name, int32_t id);
  // The front entry, taken out; an empty entry when the storage is empty.
  CObjectEntry PopStorageFront();
  const std::deque<CObjectEntry>& GetStorage() const { return m_storage; }
  int32_t GetCurrentPage() const { return m_currentPage; }
  void SetCurrentPage(int32_t page);
  // The number of objects in the cells, the storage and the hand.
  size_t CountObjects() const;

  // ---- The object in hand ----------------------------------------------------------
  bool HasObjectInHand() const { return !m_inHand.name.empty(); }
  const CObjectEntry& GetObjectInHand() const { return m_inHand; }
  // The picture file of the object in hand (saved with it).
  const std::string& GetHeldSpriteFile() const { return m_heldSpriteFile; }
  void TakeInHand(const CObjectEntry& entry, const std::string& spriteFile);
  // Forgets the object in hand; its picture is the caller's business.
  void ClearHand();
  // A copy of the object in hand goes to the front of the storage and the
  // hand is emptied; false when nothing is in hand.
  bool ReturnHeldObjectToStorage();
  const std::string& GetObjectInHandAtEntry() const { return m_inHandAtEntry; }
  void SetObjectInHandAtEntry(const std::string& name) { m_inHandAtEntry = name; }
  // The listener of the hand's picture (not owned; null for none).
  void SetHandListener(IAtelierListener* listener) { m_handListener = listener; }

  // ---- Searching, removing, renaming -------------------------------------------------
  bool IsObjectInWorkshop(const std::string& name) const;
  int32_t CountObjectInWorkshop(const std::string& name) const;
  // Removes the object from the cells (page, column, row order), then the
  // storage (front first), then the hand; with onlyOne the first occurrence
  // only. The windows listener (null when the screen is closed) hears of
  // removed cells of the current page and of the first four storage
  // positions. True when something was removed.
  bool RemoveObjectFromWorkshop(const std::string& name, bool onlyOne, IAtelierListener* windows);
  // Renames every occurrence with a fresh id and stamp, or removes every one
  // for an empty new name. True when the old name was found.
  bool ReplaceObjectEverywhere(const std::string& oldName, const std::string& newName);

  // ---- Storing the storage into cells ---------------------------------------------
  struct SStored {
    int32_t column;
    int32_t row;
  };
  // Moves storage objects into the empty cells of the page, from the scan
  // position on (column fastest); the scan restarts at the first cell when
  // it passes the last one, which sets `full`. Each placed object is
  // reported to `placed` before the next one moves. Stops when the storage
  // is empty or a whole pass finds no empty cell.
  template <typename Placed>
  bool StoreAll(int32_t page, Placed&& placed);

  // The next (forward) or previous occupied cell from the given one, over the
  // 48 cells and round the three pages; false when only the starting cell
  // holds an object. The arguments are updated on success.
  bool FindNextOccupiedCell(int32_t& page, int32_t& column, int32_t& row, bool forward) const;

  // ---- Variables -------------------------------------------------------------------
  int32_t GetWorkshopVar(const std::string& name) const;
  void SetWorkshopVar(const std::string& name, int32_t value) { m_vars[name] = value; }
  const std::map<std::string, int32_t>& GetWorkshopVars() const { return m_vars; }

  // ---- Notebook tab state ----------------------------------------------------------
  int32_t GetBookTab() const { return m_bookTab; }
  void SetBookTab(int32_t tab) { m_bookTab = tab; }
  bool IsBookOpen() const { return m_bookOpen; }
  void SetBookOpen(bool open) { m_bookOpen = open; }

  // ---- The saved chunk ---------------------------------------------------------------
  // Writes pages, storage, hand, variables and the five book records
  // (GetAtelierBooks). False, with
  // a log line, when the stream refuses the bytes.
  bool SaveWorkshopState(FILE* file) const;
  // Reads a chunk and replaces the pages it names, the storage, the
  // variables it holds and, when it holds one, the object in hand. A damaged
  // or short chunk (count, index or name out of range, record cut short)
  // changes nothing in the workshop (the books read their records last) and answers false with one log line. A loaded
  // object in hand sets the restore-hand flag and is told to the hand's listener.
  bool LoadWorkshopState(FILE* file);
  // True once after a load brought an object in hand back.
  bool TakeRestoreHandFlag() { return std::exchange(m_restoreHand, false); }

 private:
  bool SaveInventoryPage(int32_t page, FILE* file) const;
  bool SaveStorage(FILE* file) const;
  bool SaveHeldObject(FILE* file) const;
  bool SaveWorkshopVars(FILE* file) const;
  // The readers fill a scratch state and answer false on the first fault.
  bool LoadInventoryPage(FILE* file);
  bool LoadStorage(FILE* file);
  bool LoadHeldObject(FILE* file);
  bool LoadWorkshopVars(FILE* file);
  Page& PageOf(int32_t page) { return m_pages[static_cast<size_t>(page)]; }

  std::array<Page, kPageCount> m_pages;
  std::deque<CObjectEntry> m_storage;
  int32_t m_currentPage = 0;
  CObjectEntry m_inHand;
  std::string m_heldSpriteFile;
  std::string m_inHandAtEntry;
  std::map<std::string, int32_t> m_vars;
  int32_t m_bookTab = 0;
  bool m_bookOpen = false;
  bool m_restoreHand = false;
  IAtelierListener* m_handListener = nullptr;
};

// The one workshop state of the program.
CAtelierState& GetAtelierState();

template <typename Placed>
bool CAtelierState::StoreAll(int32_t page, Placed&& placed) {
  if (page < 0 || page >= kPageCount) return false;
  int32_t column = 0;
  int32_t row = 0;
  bool full = false;
  // A pass over the page that finds no empty cell ends the scan: nothing
  // more can be placed.
  int32_t scannedSincePlacement = 0;
  while (!m_storage.empty() && scannedSincePlacement <= kColumns * kRows) {
    if (GetCell(page, column, row).name.empty()) {
      SetCell(page, column, row, PopStorageFront());
      scannedSincePlacement = 0;
      placed(SStored{column, row});
    } else {
      ++scannedSincePlacement;
    }
    if (++column == kColumns) {
      column = 0;
      if (++row == kRows) {
        row = 0;
        full = true;
      }
    }
  }
  return full;
}

// The workshop chunk of a saved game, on the one state.
bool SaveWorkshopState(FILE* file);
bool LoadWorkshopState(FILE* file);
// Makes the game's save manager write and read the chunk.
void InstallWorkshopChunk();
