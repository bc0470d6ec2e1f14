// CGameSaveManager: the game's saves. Every save lives in the current
// player's profile folder and carries, besides the engine's header and
// entries, a user value, the area shown with its thumbnail, the workshop
// (tag 7: the combinations, then the workshop's objects, each a counted
// block) and the dialogue memories (tag 8).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/world/save_manager.h"

class CCombiManager;
class CGameDialogManager;

class CGameSaveManager : public CSaveManager {
 public:
  static constexpr uint8_t kTagCombinations = 7;
  static constexpr uint8_t kTagDialogs = 8;
  // The combinations' block is refused beyond this size.
  static constexpr int32_t kMaxCombinationBlock = 16 * 1024 * 1024;

  CGameSaveManager() = default;
  ~CGameSaveManager() override;

  // The managers whose state travels with a save (not owned; may be null,
  // which writes an empty state and skips it on loading).
  void SetDialogManager(CGameDialogManager* manager) { m_dialogManager = manager; }
  void SetCombiManager(CCombiManager* manager) { m_combiManager = manager; }
  // The writer and reader of the workshop's objects, installed by the
  // in-game interface; without them the block is empty and skipped.
  using WorkshopChunk = bool (*)(FILE* block);
  static void SetWorkshopChunk(WorkshopChunk saver, WorkshopChunk loader);

  bool SelectSave(int32_t slot) override;
  // The user value of numbered save `slot` (1 onwards); 0 when none.
  int32_t GetUserdata(int32_t slot, int32_t* value) override;
  bool GetUserData(int32_t index, int32_t* value) const;
  // The engine's drawing, then "Area" / "DisplayArea" to the active
  // interface's script with the shown area (-1 when nothing is shown).
  void DrawThumbnail(int32_t x, int32_t y) override;
  // Lists the profile's saves: a damaged numbered save is left out and the
  // numbers after it are still listed.
  void UpdateList(const char* profile) override;
  int32_t WriteEntries(win32::FILE* file) override;
  int32_t ReadEntry(win32::FILE* file) override;
  // The workshop's two counted blocks and the dialogue memories, passed over.
  bool SkipEntry(win32::FILE* file, int32_t type) override;

  // At the game's start: removes the save temporaries writers left in the
  // install folder and the players' folders (host paths). A save being
  // written carries its writer's process id and is removed once that
  // process has ended; a save an earlier build left half written
  // ("Save.%03d.new") goes too. The quick save and the numbered temporary
  // saves are whole saves that a load reads back: they stay.
  static void RemoveLeftTemporaries(const std::string& installFolder, const std::string& usersFolder);

  const std::vector<int32_t>& GetUserValues() const { return m_userValues; }
  // The area of the save whose thumbnail is shown; -1 when none.
  static int32_t GetDisplayedArea();
  static void SetDisplayedArea(int32_t area);

 private:
  // The file of a slot: temporary saves carry the user value in their name.
  std::string SaveFilePath(int32_t slot, int32_t userValue, bool forSave) const override;
  // After the date "USR" and the user value; for a numbered slot the
  // thumbnail, then the area it shows.
  bool WriteHeaderTail(win32::FILE* file, int32_t slot, int32_t userValue) override;
  bool ReadHeaderTail(win32::FILE* file, int32_t slot) override;
  // The header up to the date, then three more bytes (and the user value
  // when they are "USR").
  bool IsHeaderReadable(win32::FILE* file) override;
  // After the engine's header: "USR" and the value, or nothing (the file
  // is left where the block would begin). -1 when there is no block.
  static bool ReadUserBlock(win32::FILE* file, int32_t* value);

  std::vector<int32_t> m_userValues;
  CGameDialogManager* m_dialogManager = nullptr;
  CCombiManager* m_combiManager = nullptr;
};
