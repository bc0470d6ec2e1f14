/*
 * Extends the engine's dialogue controller with a set of told keys and a history of ended retorts,
 * and saves and loads both. StartSubject, EndRetort and SetRetortTold all store keys through
 * QualifyKey, which scopes "Q_" and "R_" keys by the script's current dialogue name. Save writes
 * each count followed by its items. Load reads into locals and commits only when every read
 * succeeds.
 */
#include "game/core/game_dialog_manager.h"

#include <cstring>
#include <string>

#include "engine/script/script_manager.h"
#include "engine/world/save_manager.h"

namespace {

bool ReadCount(win32::FILE* file, uint32_t* value) {
  int32_t raw = 0;
  if (!CSaveManager::ReadInt32(file, &raw)) return false;
  *value = static_cast<uint32_t>(raw);
  return true;
}

bool ReadCounted(win32::FILE* file, std::string* text) {
  uint32_t size = 0;
  // Sizes above kMaxText are refused before any read, keeping the copy inside the 255-byte buffer;
  // a size of 0 gives an empty string.
  if (!ReadCount(file, &size) || size > CGameDialogManager::kMaxText) return false;
  char buffer[CGameDialogManager::kMaxText];
  if (!CSaveManager::ReadBytes(file, buffer, size)) return false;
  text->assign(buffer, size);
  return true;
}

}  // namespace

CGameDialogManager::~CGameDialogManager() = default;

std::string CGameDialogManager::QualifyKey(const char* key) {
  const std::string text = key ? key : "";
  // An all-digit key such as "42" is kept as is. So is the empty key, because find_first_not_of on
  // an empty string returns npos.
  if (text.find_first_not_of("0123456789") == std::string::npos) return text;
  if (text.compare(0, 2, "Q_") != 0 && text.compare(0, 2, "R_") != 0) return text;
  std::string dialogue;
  // Without a dialogue name the key stays unqualified. With sDialName "Inn", the key "Q_door" is
  // stored as "Inn_Q_door".
  if (!GetScriptVarString("sDialName", &dialogue) || dialogue.empty()) return text;
  return dialogue + "_" + text;
}

void CGameDialogManager::Reset() {
  CDialogController::Reset();
  m_told.clear();
  m_history.clear();
}

bool CGameDialogManager::StartSubject(const char* name) {
  // The subject is marked before the base call, so it counts as told even when starting it fails.
  SetRetortTold(name);
  return CDialogController::StartSubject(name);
}

bool CGameDialogManager::EndRetort(int32_t line) {
  // The end is told to the dialogue's script, which may end the subject or
  // start another retort: the speaker kept is the ended retort's, copied
  // before.
  const CDialogRetort* retort = GetCurrentRetort();
  const std::string speaker = retort ? retort->speaker : std::string();
  if (!CDialogController::EndRetort(line)) return false;
  SetRetortTold(std::to_string(line).c_str());
  // Consecutive ends of the same id add one record: ending 7, 7, then 3 gives the history 7, 3.
  if (m_history.empty() || m_history.back().retort != line) m_history.push_back({line, speaker});
  return true;
}

bool CGameDialogManager::SetRetortTold(const char* key) {
  m_told.insert(QualifyKey(key));
  return true;
}

bool CGameDialogManager::HasRetortBeenTold(const char* key) const { return m_told.count(QualifyKey(key)) != 0; }

bool CGameDialogManager::Save(win32::FILE* file) const {
  // Because of the && short-circuit, nothing more is written after the first failed write, and
  // false is returned.
  bool ok = CSaveManager::WriteInt32(file, static_cast<int32_t>(m_told.size()));
  for (const std::string& key : m_told) ok = ok && CSaveManager::WriteText(file, key, true);
  ok = ok && CSaveManager::WriteInt32(file, static_cast<int32_t>(m_history.size()));
  for (const CDialogHistoryRecord& record : m_history)
    ok = ok && CSaveManager::WriteInt32(file, record.retort) && CSaveManager::WriteText(file, record.speaker, true);
  return ok;
}

bool CGameDialogManager::Load(win32::FILE* file) {
  // Read into copies, so that a damaged block changes nothing.
  std::set<std::string> told;
  std::vector<CDialogHistoryRecord> history;
  uint32_t count = 0;
  bool ok = ReadCount(file, &count);
  for (uint32_t i = 0; ok && i < count; ++i) {
    std::string key;
    ok = ReadCounted(file, &key);
    // A key that appears twice in the file is stored once, since the set ignores duplicates.
    if (ok) told.insert(key);
  }
  ok = ok && ReadCount(file, &count);
  for (uint32_t i = 0; ok && i < count; ++i) {
    CDialogHistoryRecord record;
    ok = CSaveManager::ReadInt32(file, &record.retort) && ReadCounted(file, &record.speaker);
    if (ok) history.push_back(std::move(record));
  }
  if (!ok) return false;
  m_told = std::move(told);
  m_history = std::move(history);
  return true;
}
