// CGameDialogManager: the game's dialogue controller. On top of the engine's
// controller it remembers what has been told (subjects started, retorts
// ended, keys the scripts mark) and the history of ended retorts with their
// speakers; both travel with the saved game.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/world/dialog_controller.h"
#include "platform/win32/msvcrt_stdio.h"

struct CDialogHistoryRecord {
  int32_t retort = 0;
  std::string speaker;
  bool operator==(const CDialogHistoryRecord&) const = default;
};

class CGameDialogManager : public CDialogController {
 public:
  // Keys and speakers read back from a save are at most this long.
  static constexpr uint32_t kMaxText = 255;

  CGameDialogManager() = default;
  ~CGameDialogManager() override;

  // The controller's reset, then both memories are emptied.
  void Reset() override;
  // Marks the subject as told, then starts it.
  bool StartSubject(const char* name) override;
  // Ends the retort; on success marks its id as told and appends it to the
  // history unless the last record has the same id.
  bool EndRetort(int32_t line) override;

  // Adds the key, qualified by the current dialogue for "Q_" and "R_" keys.
  bool SetRetortTold(const char* key);
  bool HasRetortBeenTold(const char* key) const;

  // The told set and the history, little-endian counts and counted texts.
  bool Save(win32::FILE* file) const;
  // Replaces both memories with what the file holds. A short or damaged
  // block leaves them as they were and answers false; the save manager
  // reports the damaged save.
  bool Load(win32::FILE* file);

  const std::set<std::string>& GetTold() const { return m_told; }
  const std::vector<CDialogHistoryRecord>& GetHistory() const { return m_history; }

  // The key as it is stored: pure digits unchanged, "Q_" and "R_" keys
  // prefixed with the script's current dialogue name ("sDialName") and "_".
  static std::string QualifyKey(const char* key);

 private:
  std::vector<CDialogHistoryRecord> m_history;
  std::set<std::string> m_told;
};
