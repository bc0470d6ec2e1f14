// The game's knowledge of its objects: named classes of objects (sets of
// object names) and combination rules (a tool or the hand applied to an object
// yields other objects), with the combinations found between held objects.
// One instance, created and deleted by the in-game interface; main thread only.
#pragma once

#include "engine/base/watch.h"
#include "game/core/object_entry.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

// One slot of a rule or a combination. The object fields name the object, a
// class ("@...") or the placeholder "NULL"; a slot filled by an actual object
// carries that object's name, id and time stamp.
struct CCombiEntry : CObjectEntry {
  // Slot states inside a combination.
  static constexpr int32_t kEmpty = 0;
  static constexpr int32_t kReleased = 1;
  static constexpr int32_t kFilled = 2;
  static constexpr int32_t kReturned = 3;

  bool operator==(const CCombiEntry&) const = default;

  int32_t state = kEmpty;
  // Set when the ingredient was written in parentheses or braces; kept and
  // saved with the entry, read by nothing in the game.
  uint8_t parenthesis = 0;
  uint8_t brace = 0;
};

struct CCombiRule {
  std::vector<CCombiEntry> ingredients;
  std::vector<CCombiEntry> results;
  uint8_t skip = 0;     // a rule with it set is never matched
  uint8_t enabled = 1;  // matched only while exactly 1
};

// Where GetFirstResult / GetNextResult stand in a combination: the list
// (0 ingredients, 1 results) and the position in it. Unset until the first
// GetFirstResult after the combination was made or loaded.
struct CCombiCursor {
  bool valid = false;
  int32_t list = 0;
  uint32_t index = 0;
};

// A copy of a rule whose ingredient slots are filled with actual objects.
struct CCombination {
  std::vector<CCombiEntry> ingredients;
  std::vector<CCombiEntry> results;
  uint8_t skip = 0;
  uint8_t enabled = 1;
  // The rule it was made from, by name; hasRule is clear when a loaded
  // combination named a rule that is not in the tables.
  std::string rule;
  bool hasRule = false;
  CCombiCursor cursor;
  int32_t stage = 0;  // 0 ingredients, 1 results, 2 end
};

// Answers of the queries.
struct SCombiMatch {
  bool found = false;
  int32_t id = -1;
};
struct SCombiStep {
  static constexpr int32_t kIngredient = 0;
  static constexpr int32_t kResult = 1;
  static constexpr int32_t kEnd = 2;
  int32_t kind = kEnd;
  CCombiEntry entry;  // empty for kEnd
};
struct SCombiSlot {
  bool found = false;
  CCombiEntry entry;
};

// Whether a run-time item of that name exists: the unknown-object check asks
// it. Until the game core installs its lookup, no item is known.
using CombiItemLookup = bool (*)(const char* name);
void SetCombiItemLookup(CombiItemLookup lookup);

// A new game replaces the game core's manager, also from a script that the
// workshop tells of a combination: the workshop watches the one it uses.
class CCombiManager : public CWatchTarget {
 public:
  enum class Tables { Game, None };

  // Defines the game's thirteen classes and twenty-three rules; Tables::None
  // starts with empty tables.
  explicit CCombiManager(Tables tables = Tables::Game);
  virtual ~CCombiManager();
  CCombiManager(const CCombiManager&) = delete;
  CCombiManager& operator=(const CCombiManager&) = delete;

  // ---- Definition ----
  bool AddClass(const std::string& className);
  bool AddObjectToClass(const std::string& className, const std::string& objectName);
  bool CopyClassMembers(const std::string& target, const std::string& source);
  bool RemoveObjectFromClass(const std::string& className, const std::string& objectName);
  // s1 and s2 are ingredients; "=" in s3, s4 or s5 separates the further
  // ingredients from the results (s3 when neither s4 nor s5 is "="). Null
  // slots after the separator add nothing.
  bool AddRule(const std::string& ruleName, uint8_t skip, const char* s1, const char* s2, const char* s3,
               const char* s4, const char* s5, const char* s6);
  bool CreateRule(const std::string& ruleName, uint8_t skip);
  // "(name)" and "{name}" set the entry's bracket flags; a result "[name]" is
  // entered in the bracketed result names.
  bool AddIngredient(const std::string& ruleName, const std::string& text);
  bool AddResult(const std::string& ruleName, const std::string& text);
  bool SetRuleEnabled(const std::string& ruleName, uint8_t flag);
  bool IsBracketedResult(const std::string& name) const;

  // ---- Queries ----
  bool IsObjectOfClass(const std::string& className, const std::string& objectName) const;
  // The first enabled rule, in name order, that takes both objects in two
  // different slots becomes a pending combination under a fresh id; the
  // indexes give the slots that a and b filled. {false, -1} and both
  // indexes -1 when no rule takes them; no id is used then.
  SCombiMatch FindCombination(const CObjectEntry& a, const CObjectEntry& b, int32_t& indexA, int32_t& indexB);
  // Logs every class member, ingredient and result that names neither a
  // run-time item nor a class where one is expected. Changes nothing.
  void CheckUnknownObjects() const;

  // ---- Pending combinations ----
  bool IsCombinationComplete(int32_t id) const;
  SCombiStep GetFirstResult(int32_t id);
  SCombiStep GetNextResult(int32_t id);
  std::string GetRuleName(int32_t id) const;
  // Erases the combination and answers the next larger pending id, else the
  // next smaller one, else -1; 0 and no change for an unknown id.
  int32_t RemoveCombination(int32_t id);

  const CCombination* GetCombination(int32_t id) const;
  bool GetCursor(int32_t id, CCombiCursor& cursor) const;
  bool HasFilledIngredient(int32_t id) const;
  int32_t ReleaseIngredient(int32_t id, const std::string& name);
  void FillAllResults(int32_t id);
  bool AreAllResultsReturned(int32_t id) const;
  SCombiSlot FindIngredientEntry(int32_t id, const CObjectEntry& object) const;
  SCombiSlot FindResultEntry(int32_t id, const CObjectEntry& object) const;
  SCombiStep FindResult(int32_t id, const std::string& text);
  // A copy under a new id; -1 and nothing made for an unknown id.
  int32_t CloneCombination(int32_t id);
  bool SetCombinationRule(int32_t id, const std::string& ruleName);
  int32_t ExtendCombination(int32_t id, const CObjectEntry& object);
  void CommitCombination(int32_t id);
  SCombiMatch UndoCombination(const CObjectEntry& object);
  SCombiStep GetFirstCommittedResult(const CObjectEntry& object);
  SCombiStep GetNextCommittedResult(const CObjectEntry& object);
  int32_t GetFirstCombinationId() const;
  int32_t GetPreviousCombinationId(int32_t id) const;
  int32_t GetNextCombinationId(int32_t id) const;
  bool IsFirstCombination(int32_t id) const;
  bool IsLastCombination(int32_t id) const;

  // ---- Saved state ----
  // Writes every table and the id counter. False, with a log line, when the
  // stream refuses the bytes or a name does not fit its stored field.
  bool Save(FILE* stream) const;
  // Reads them back and sets the id counter. Damaged or short data leaves
  // every table and the counter as they were and answers false with one log
  // line.
  bool Load(FILE* stream);

  // ---- Inspection ----
  const std::set<std::string>* GetClass(const std::string& className) const;
  const CCombiRule* GetRule(const std::string& ruleName) const;
  const std::map<std::string, std::set<std::string>>& GetClasses() const { return m_classes; }
  const std::map<std::string, CCombiRule>& GetRules() const { return m_rules; }
  const std::map<int32_t, CCombination>& GetPendingCombinations() const { return m_pending; }
  const std::map<int32_t, CCombination>& GetCommittedCombinations() const { return m_committed; }

 private:
  void DefineGameTables();
  // Whether the slot name names a class holding the object or is the object.
  bool Accepts(const std::string& slotName, const std::string& objectName) const;
  // The first slot not yet used that accepts the object; the list's size
  // when none does.
  size_t FindIngredient(const std::vector<CCombiEntry>& list, const std::string& objectName,
                        const std::vector<bool>& used) const;

  std::map<std::string, uint8_t> m_bracketed;
  std::map<std::string, CCombiRule> m_rules;
  std::map<int32_t, CCombination> m_pending;
  std::map<int32_t, CCombination> m_committed;
  std::map<std::string, std::set<std::string>> m_classes;
};
