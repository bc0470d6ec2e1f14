/*
 * Keeps the crafting tables and the combinations being worked on: classes are named sets of object
 * names, rules are ingredient and result slot lists, pending combinations are keyed by ids from
 * NextUniqueId, and committed ones are kept under the same id. FindCombination matches two objects
 * against the enabled rules and opens a pending combination, ExtendCombination refits it with one
 * more object, and SetCombinationRule binds it to a rule by name. GetFirstResult and GetNextResult
 * walk the ingredients, then the results, through a cursor stored in the combination itself.
 * CommitCombination copies a pending combination into the committed table, and UndoCombination
 * reopens one, either from that table or from a rule.
 */
#include "game/core/combi_manager.h"

#include "engine/base/log.h"

#include <atomic>

namespace {

// Null until SetCombiItemLookup is called; while it is null, IsRuntimeItem answers false for every
// name.
std::atomic<CombiItemLookup> g_itemLookup{nullptr};

bool IsRuntimeItem(const std::string& name) {
  CombiItemLookup lookup = g_itemLookup.load();
  return lookup && lookup(name.c_str());
}

// The slot takes the object's name, id and time stamp and counts as filled.
void Fill(CCombiEntry& slot, const CObjectEntry& object) {
  // Assigning through the base reference leaves the slot's own fields (its parenthesis and brace
  // marks among them) as they were; a class slot such as "@Fruit" then carries the object's own
  // name, so later name lookups see the object and not the class.
  static_cast<CObjectEntry&>(slot) = object;
  slot.state = CCombiEntry::kFilled;
}

// A value-initialised step marks the end of a walk.
SCombiStep End() { return SCombiStep{}; }

// The first step of the walk over ingredients, then results.
SCombiStep FirstStep(CCombination& c) {
  // The stage runs 0 for ingredients, 1 for results and 2 once finished; cursor.list mirrors it.
  // With no ingredients and two results, the walk opens at list 1, index 0, on the first result.
  c.cursor.valid = true;
  if (!c.ingredients.empty()) {
    c.cursor.list = 0;
    c.cursor.index = 0;
    c.stage = 0;
    return {SCombiStep::kIngredient, c.ingredients.front()};
  }
  if (!c.results.empty()) {
    c.cursor.list = 1;
    c.cursor.index = 0;
    c.stage = 1;
    return {SCombiStep::kResult, c.results.front()};
  }
  // Both lists are empty, so the cursor is parked past the ingredients at stage 2 and NextStep
  // also answers End.
  c.cursor.list = 0;
  c.cursor.index = static_cast<uint32_t>(c.ingredients.size());
  c.stage = 2;
  return End();
}

// Worked example with two ingredients and one result: FirstStep gives ingredient 0, then NextStep
// gives ingredient 1, then index 2 passes the end and the walk turns to result 0, then index 1
// passes the results and stage 2 answers End from then on.
SCombiStep NextStep(CCombination& c) {
  // Not started since the combination was made or loaded: there is no
  // position to go on from.
  if (!c.cursor.valid) return End();
  if (c.stage == 0) {
    ++c.cursor.index;
    if (c.cursor.index < c.ingredients.size()) return {SCombiStep::kIngredient, c.ingredients[c.cursor.index]};
    // Falls through to the result check at index 0, so when there are no results the walk goes
    // straight to stage 2.
    c.cursor.list = 1;
    c.cursor.index = 0;
    c.stage = 1;
  } else if (c.stage == 1) {
    ++c.cursor.index;
  } else {
    return End();
  }
  if (c.cursor.index < c.results.size()) return {SCombiStep::kResult, c.results[c.cursor.index]};
  c.cursor.list = 0;
  c.cursor.index = static_cast<uint32_t>(c.ingredients.size());
  c.stage = 2;
  return End();
}

}  // namespace

void SetCombiItemLookup(CombiItemLookup lookup) { g_itemLookup.store(lookup); }

// Only Tables::Game fills the definitions; any other value leaves every table empty.
CCombiManager::CCombiManager(Tables tables) {
  if (tables == Tables::Game) DefineGameTables();
}

CCombiManager::~CCombiManager() {
  m_classes.clear();
  m_committed.clear();
  m_pending.clear();
  m_rules.clear();
  m_bracketed.clear();
}

// ---- Definition -----------------------------------------------------------

bool CCombiManager::AddClass(const std::string& className) {
  // Adding a class that already exists empties its members; the call never fails.
  m_classes[className].clear();
  return true;
}

bool CCombiManager::AddObjectToClass(const std::string& className, const std::string& objectName) {
  auto it = m_classes.find(className);
  if (it == m_classes.end()) return false;
  it->second.insert(objectName);
  return true;
}

bool CCombiManager::CopyClassMembers(const std::string& target, const std::string& source) {
  auto to = m_classes.find(target);
  auto from = m_classes.find(source);
  if (to == m_classes.end() || from == m_classes.end()) return false;
  // Members are merged into the target, not replacing it; a class copied onto itself is left alone
  // and the call still succeeds.
  if (to != from) to->second.insert(from->second.begin(), from->second.end());
  return true;
}

bool CCombiManager::RemoveObjectFromClass(const std::string& className, const std::string& objectName) {
  auto it = m_classes.find(className);
  if (it == m_classes.end()) return false;
  it->second.erase(objectName);
  return true;
}

// Null arguments are skipped. s1 and s2 are always ingredients. "=" in s5 gives ingredients s3 and
// s4 with result s6; "=" in s4 gives ingredient s3 with results s5 and s6; otherwise s3 is not
// read and s4 to s6 are results. Example: ("A","B","=","C",null,null) makes ingredients A and B
// and result C.
bool CCombiManager::AddRule(const std::string& ruleName, uint8_t skip, const char* s1, const char* s2,
                            const char* s3, const char* s4, const char* s5, const char* s6) {
  auto isSeparator = [](const char* s) { return s && std::string(s) == "="; };
  auto ingredient = [&](const char* s) {
    if (s) AddIngredient(ruleName, s);
  };
  auto result = [&](const char* s) {
    if (s) AddResult(ruleName, s);
  };
  CreateRule(ruleName, skip);
  ingredient(s1);
  ingredient(s2);
  if (isSeparator(s5)) {
    ingredient(s3);
    ingredient(s4);
    result(s6);
  } else if (isSeparator(s4)) {
    ingredient(s3);
    result(s5);
    result(s6);
  } else {
    result(s4);
    result(s5);
    result(s6);
  }
  return true;
}

bool CCombiManager::CreateRule(const std::string& ruleName, uint8_t skip) {
  // A rule with an existing name is replaced whole, losing its ingredients and results; every rule
  // starts enabled.
  CCombiRule& rule = m_rules[ruleName];
  rule = CCombiRule{};
  rule.skip = skip;
  rule.enabled = 1;
  return true;
}

bool CCombiManager::AddIngredient(const std::string& ruleName, const std::string& text) {
  auto it = m_rules.find(ruleName);
  if (it == m_rules.end()) return false;
  CCombiEntry entry;
  entry.name = text;
  // The first and the last character are both dropped, whatever the last one is: "(Key)" becomes
  // "Key" with parenthesis set, "{Gem}" becomes "Gem" with brace set.
  if (!text.empty() && (text.front() == '(' || text.front() == '{')) {
    (text.front() == '(' ? entry.parenthesis : entry.brace) = 1;
    // The opening and the closing mark go; a lone mark leaves an empty name.
    entry.name = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
  }
  it->second.ingredients.push_back(std::move(entry));
  return true;
}

bool CCombiManager::AddResult(const std::string& ruleName, const std::string& text) {
  auto it = m_rules.find(ruleName);
  if (it == m_rules.end()) return false;
  CCombiEntry entry;
  entry.name = text;
  // A '[' anywhere in the text triggers this: "[Gem]" becomes "Gem", and the stripped name is
  // recorded for IsBracketedResult.
  if (text.find('[') != std::string::npos) {
    entry.name = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    m_bracketed[entry.name] = 1;
  }
  it->second.results.push_back(std::move(entry));
  return true;
}

bool CCombiManager::SetRuleEnabled(const std::string& ruleName, uint8_t flag) {
  auto it = m_rules.find(ruleName);
  if (it == m_rules.end()) return false;
  it->second.enabled = flag;
  return true;
}

bool CCombiManager::IsBracketedResult(const std::string& name) const { return m_bracketed.count(name) != 0; }

// ---- Queries --------------------------------------------------------------

bool CCombiManager::IsObjectOfClass(const std::string& className, const std::string& objectName) const {
  auto it = m_classes.find(className);
  return it != m_classes.end() && it->second.count(objectName) != 0;
}

// A slot accepts an object when the slot names a class holding the object or is the object's own
// name.
bool CCombiManager::Accepts(const std::string& slotName, const std::string& objectName) const {
  return IsObjectOfClass(slotName, objectName) || slotName == objectName;
}

// Returns the first unused slot that accepts the object, or list.size() when none does; slots
// beyond the end of a shorter used vector, such as an empty one, count as free.
size_t CCombiManager::FindIngredient(const std::vector<CCombiEntry>& list, const std::string& objectName,
                                     const std::vector<bool>& used) const {
  for (size_t n = 0; n < list.size(); ++n) {
    if (n < used.size() && used[n]) continue;
    if (Accepts(list[n].name, objectName)) return n;
  }
  return list.size();
}

SCombiMatch CCombiManager::FindCombination(const CObjectEntry& a, const CObjectEntry& b, int32_t& indexA,
                                           int32_t& indexB) {
  indexA = -1;
  indexB = -1;
  int count = 0;
  CCombination found;
  for (const auto& [name, rule] : m_rules) {
    // Only enabled rules with skip 0 take part. The slot found for a is marked used before b is
    // sought, so a rule with a single "@Tool" slot never matches two tools.
    if (rule.enabled != 1 || rule.skip != 0) continue;
    std::vector<bool> used(rule.ingredients.size(), false);
    const size_t slotA = FindIngredient(rule.ingredients, a.name, used);
    if (slotA < used.size()) used[slotA] = true;
    const size_t slotB = FindIngredient(rule.ingredients, b.name, used);
    if (slotA >= rule.ingredients.size() || slotB >= rule.ingredients.size()) continue;
    // Rules are visited in name order, so the first matching name is the one copied and filled;
    // later matches only raise the count. indexA and indexB are set from that rule alone.
    if (count == 0) {
      found.ingredients = rule.ingredients;
      found.results = rule.results;
      found.skip = rule.skip;
      found.enabled = rule.enabled;
      found.rule = name;
      found.hasRule = true;
      for (size_t n = 0; n < found.ingredients.size(); ++n) {
        CCombiEntry& slot = found.ingredients[n];
        if (indexA == -1 && Accepts(slot.name, a.name)) {
          Fill(slot, a);
          indexA = static_cast<int32_t>(n);
        } else if (indexB == -1 && Accepts(slot.name, b.name)) {
          Fill(slot, b);
          indexB = static_cast<int32_t>(n);
        }
      }
    }
    ++count;
  }
  // No rule matched, so no pending combination is made and the id is -1.
  if (count == 0) return {false, -1};
  const int32_t id = NextUniqueId();
  m_pending[id] = std::move(found);
  return {true, id};
}

void CCombiManager::CheckUnknownObjects() const {
  // "NULL" always counts as known; every other name depends on the runtime lookup.
  auto known = [](const std::string& name) { return name == "NULL" || IsRuntimeItem(name); };
  for (const auto& [className, members] : m_classes) {
    for (const std::string& member : members) {
      if (!known(member)) LogMessage("CCombiManager \\ CheckUnknownObjects: Unknown object '%s'.", member.c_str());
    }
  }
  for (const auto& [ruleName, rule] : m_rules) {
    for (const CCombiEntry& entry : rule.ingredients) {
      // Ingredient names that start with '@' are checked against the class table, and results that
      // start with '@' are reported as classes.
      if (!entry.name.empty() && entry.name.front() == '@') {
        if (!m_classes.count(entry.name))
          LogMessage("CCombiManager \\ CheckUnknownObjects: Unknown class '%s'.", entry.name.c_str());
      } else if (!known(entry.name)) {
        LogMessage("CCombiManager \\ CheckUnknownObjects: Unknown object '%s'.", entry.name.c_str());
      }
    }
    for (const CCombiEntry& entry : rule.results) {
      if (!entry.name.empty() && entry.name.front() == '@')
        LogMessage("CCombiManager \\ CheckUnknownObjects: a combi result is a class ('%s').", entry.name.c_str());
      else if (!known(entry.name))
        LogMessage("CCombiManager \\ CheckUnknownObjects: Unknown object '%s'.", entry.name.c_str());
    }
  }
}

// ---- Pending combinations ------------------------------------------------

bool CCombiManager::IsCombinationComplete(int32_t id) const {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return false;
  // An unknown id is never complete, while a combination with no ingredients always is.
  for (const CCombiEntry& e : it->second.ingredients)
    if (e.state != CCombiEntry::kFilled) return false;
  return true;
}

SCombiStep CCombiManager::GetFirstResult(int32_t id) {
  auto it = m_pending.find(id);
  return it == m_pending.end() ? End() : FirstStep(it->second);
}

SCombiStep CCombiManager::GetNextResult(int32_t id) {
  auto it = m_pending.find(id);
  return it == m_pending.end() ? End() : NextStep(it->second);
}

std::string CCombiManager::GetRuleName(int32_t id) const {
  auto it = m_pending.find(id);
  if (it == m_pending.end() || !it->second.hasRule) return std::string();
  return it->second.rule;
}

// Returns the id that follows in ascending order, else the one before it, -1 when the removed one
// was the only entry, and 0 for an unknown id.
int32_t CCombiManager::RemoveCombination(int32_t id) {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return 0;
  int32_t neighbour = -1;
  if (auto next = std::next(it); next != m_pending.end())
    neighbour = next->first;
  else if (it != m_pending.begin())
    neighbour = std::prev(it)->first;
  m_pending.erase(it);
  return neighbour;
}

const CCombination* CCombiManager::GetCombination(int32_t id) const {
  auto it = m_pending.find(id);
  return it == m_pending.end() ? nullptr : &it->second;
}

bool CCombiManager::GetCursor(int32_t id, CCombiCursor& cursor) const {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return false;
  cursor = it->second.cursor;
  return true;
}

bool CCombiManager::HasFilledIngredient(int32_t id) const {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return false;
  for (const CCombiEntry& e : it->second.ingredients)
    if (e.state == CCombiEntry::kFilled) return true;
  return false;
}

// Matches the exact name only, without class lookup, and releases only the first filled slot that
// has it; 0 means released or unknown id, -1 means no filled slot had that name.
int32_t CCombiManager::ReleaseIngredient(int32_t id, const std::string& name) {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return 0;
  for (CCombiEntry& e : it->second.ingredients) {
    if (e.state == CCombiEntry::kFilled && e.name == name) {
      e.state = CCombiEntry::kReleased;
      return 0;
    }
  }
  return -1;
}

void CCombiManager::FillAllResults(int32_t id) {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return;
  for (CCombiEntry& e : it->second.results) e.state = CCombiEntry::kFilled;
}

bool CCombiManager::AreAllResultsReturned(int32_t id) const {
  auto it = m_pending.find(id);
  // An unknown id, like an empty result list, counts as all returned.
  if (it == m_pending.end()) return true;
  for (const CCombiEntry& e : it->second.results)
    if (e.state != CCombiEntry::kReturned) return false;
  return true;
}

SCombiSlot CCombiManager::FindIngredientEntry(int32_t id, const CObjectEntry& object) const {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return {};
  const auto& list = it->second.ingredients;
  // The empty used vector leaves every slot eligible; the answer is a copy of the first accepting
  // slot. FindResultEntry applies the same matching to the results.
  const size_t n = FindIngredient(list, object.name, {});
  return n < list.size() ? SCombiSlot{true, list[n]} : SCombiSlot{};
}

SCombiSlot CCombiManager::FindResultEntry(int32_t id, const CObjectEntry& object) const {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return {};
  const auto& list = it->second.results;
  const size_t n = FindIngredient(list, object.name, {});
  return n < list.size() ? SCombiSlot{true, list[n]} : SCombiSlot{};
}

// The text is passed as the slot, so it may be a class that holds the entry's name. The walk moves
// the stored cursor, so a later GetNextResult carries on after the step found here.
SCombiStep CCombiManager::FindResult(int32_t id, const std::string& text) {
  for (SCombiStep step = GetFirstResult(id); step.kind != SCombiStep::kEnd; step = GetNextResult(id)) {
    if (Accepts(text, step.entry.name)) return step;
  }
  return End();
}

int32_t CCombiManager::CloneCombination(int32_t id) {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return -1;
  // The copy carries the cursor and every slot state, so the clone walks on from the same position
  // on its own.
  CCombination copy = it->second;
  const int32_t newId = NextUniqueId();
  m_pending[newId] = std::move(copy);
  return newId;
}

// The cursor is left valid at index 0, stage 0, so the first GetNextResult returns ingredient 1
// rather than ingredient 0. The skip and enabled values of the combination are kept.
bool CCombiManager::SetCombinationRule(int32_t id, const std::string& ruleName) {
  auto it = m_pending.find(id);
  auto rule = m_rules.find(ruleName);
  if (it == m_pending.end() || rule == m_rules.end()) return false;
  CCombination& c = it->second;
  c.ingredients = rule->second.ingredients;
  c.results = rule->second.results;
  c.rule = ruleName;
  c.hasRule = true;
  for (CCombiEntry& e : c.ingredients) e.state = CCombiEntry::kFilled;
  for (CCombiEntry& e : c.results) e.state = CCombiEntry::kFilled;
  c.cursor = CCombiCursor{true, 0, 0};
  c.stage = 0;
  return true;
}

// Released slots are left out of the fit: only filled ingredients must find slots in the rule. The
// result is the new object's slot index, or -1 for an unknown id or when no rule fits.
int32_t CCombiManager::ExtendCombination(int32_t id, const CObjectEntry& object) {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return -1;
  CCombination& c = it->second;
  int32_t placedAt = -1;
  bool firstPass = true;
  for (const auto& [ruleName, rule] : m_rules) {
    if (rule.enabled != 1 || rule.skip != 0) continue;
    // Every object already in the combination needs a slot of its own, and
    // the new object one of those left.
    std::vector<CCombiEntry> filled;
    for (const CCombiEntry& e : c.ingredients)
      if (e.state == CCombiEntry::kFilled) filled.push_back(e);
    std::vector<bool> used(rule.ingredients.size(), false);
    bool fits = true;
    for (const CCombiEntry& e : filled) {
      const size_t n = FindIngredient(rule.ingredients, e.name, used);
      if (n >= used.size()) {
        fits = false;
        break;
      }
      used[n] = true;
    }
    if (!fits || FindIngredient(rule.ingredients, object.name, used) >= used.size()) continue;

    // Refill a fresh copy of the rule's slots in order: the new object takes
    // the first slot that accepts it, every other slot the first earlier
    // object that it accepts.
    std::vector<CCombiEntry> slots = rule.ingredients;
    std::vector<bool> taken(filled.size(), false);
    int32_t position = -1;
    for (size_t n = 0; n < slots.size(); ++n) {
      CCombiEntry& slot = slots[n];
      // Slots that are already filled in the rule's own copy are kept as they are.
      if (slot.state == CCombiEntry::kFilled) continue;
      // Example: slots "@Fruit" and "Knife", with Apple already filled and Knife the new object;
      // slot 0 does not accept Knife and takes Apple, then slot 1 takes Knife, so the position is
      // 1.
      if (position == -1 && Accepts(slot.name, object.name)) {
        Fill(slot, object);
        position = static_cast<int32_t>(n);
        continue;
      }
      for (size_t k = 0; k < filled.size(); ++k) {
        if (taken[k] || !Accepts(slot.name, filled[k].name)) continue;
        Fill(slot, filled[k]);
        taken[k] = true;
        break;
      }
    }
    c.ingredients = std::move(slots);
    if (firstPass) {
      c.results = rule.results;
      c.rule = ruleName;
      c.hasRule = true;
      firstPass = false;
    }
    placedAt = position;
  }
  return placedAt;
}

// The pending entry stays in place; the committed copy sits under the same id, with its results
// stamped with that id, so UndoCombination can find it from an object that carries that id.
void CCombiManager::CommitCombination(int32_t id) {
  auto it = m_pending.find(id);
  if (it == m_pending.end()) return;
  for (CCombiEntry& e : it->second.results) {
    e.state = CCombiEntry::kFilled;
    e.id = id;
  }
  m_committed[id] = it->second;
}

// A committed combination under the object's id is moved back to pending under a new id. Failing
// that, the first rule in name order that lists the object's exact name among its results is used,
// whether or not it is enabled or skipped. Ingredients come back filled and results returned; -1
// when neither case applies.
SCombiMatch CCombiManager::UndoCombination(const CObjectEntry& object) {
  auto committed = m_committed.find(object.id);
  if (committed != m_committed.end()) {
    CCombination copy = committed->second;
    for (CCombiEntry& e : copy.ingredients) e.state = CCombiEntry::kFilled;
    for (CCombiEntry& e : copy.results) e.state = CCombiEntry::kReturned;
    m_committed.erase(committed);
    const int32_t id = NextUniqueId();
    m_pending[id] = std::move(copy);
    return {true, id};
  }
  for (const auto& [ruleName, rule] : m_rules) {
    bool produces = false;
    for (const CCombiEntry& e : rule.results) produces = produces || e.name == object.name;
    if (!produces) continue;
    CCombination copy;
    copy.ingredients = rule.ingredients;
    copy.results = rule.results;
    copy.skip = rule.skip;
    copy.enabled = rule.enabled;
    copy.rule = ruleName;
    copy.hasRule = true;
    for (CCombiEntry& e : copy.ingredients) e.state = CCombiEntry::kFilled;
    for (CCombiEntry& e : copy.results) e.state = CCombiEntry::kReturned;
    const int32_t id = NextUniqueId();
    m_pending[id] = std::move(copy);
    return {true, id};
  }
  return {false, -1};
}

// Walks the cursor stored in the committed copy, which is separate from that of the pending
// combination.
SCombiStep CCombiManager::GetFirstCommittedResult(const CObjectEntry& object) {
  auto it = m_committed.find(object.id);
  return it == m_committed.end() ? End() : FirstStep(it->second);
}

SCombiStep CCombiManager::GetNextCommittedResult(const CObjectEntry& object) {
  auto it = m_committed.find(object.id);
  return it == m_committed.end() ? End() : NextStep(it->second);
}

// Pending ids are kept in ascending order, and -1 stands for none in the walk that follows.
int32_t CCombiManager::GetFirstCombinationId() const { return m_pending.empty() ? -1 : m_pending.begin()->first; }

int32_t CCombiManager::GetPreviousCombinationId(int32_t id) const {
  auto it = m_pending.find(id);
  if (it == m_pending.end() || it == m_pending.begin()) return -1;
  return std::prev(it)->first;
}

int32_t CCombiManager::GetNextCombinationId(int32_t id) const {
  auto it = m_pending.find(id);
  if (it == m_pending.end() || std::next(it) == m_pending.end()) return -1;
  return std::next(it)->first;
}

bool CCombiManager::IsFirstCombination(int32_t id) const {
  return !m_pending.empty() && m_pending.begin()->first == id;
}

bool CCombiManager::IsLastCombination(int32_t id) const {
  return !m_pending.empty() && m_pending.rbegin()->first == id;
}

// ---- Inspection -------------------------------------------------------------

const std::set<std::string>* CCombiManager::GetClass(const std::string& className) const {
  // The pointer stays valid until the class is removed, since adding other entries does not move
  // map elements.
  auto it = m_classes.find(className);
  return it == m_classes.end() ? nullptr : &it->second;
}

const CCombiRule* CCombiManager::GetRule(const std::string& ruleName) const {
  auto it = m_rules.find(ruleName);
  return it == m_rules.end() ? nullptr : &it->second;
}
