// The manager's tables on a stdio stream. All integers are 32-bit
// little-endian; a name is its byte count and its bytes. An entry is the
// held-object record followed by its state and its two bracket flags.
#include "game/core/combi_manager.h"
#include "game/core/record_io.h"

#include "engine/base/log.h"

using record_io::ReadName;
using record_io::ReadU32;
using record_io::WriteName;
using record_io::WriteU32;

namespace {

// Writes the held-object record, then the slot state as an unsigned 32-bit value, then each
// bracket flag reduced to 0 or 1. The && chain stops at the first refused write and answers false,
// leaving on the stream whatever was already written.
bool WriteEntry(FILE* s, const CCombiEntry& e) {
  return record_io::WriteObject(s, e) && WriteU32(s, static_cast<uint32_t>(e.state)) &&
         WriteU32(s, e.parenthesis ? 1u : 0u) && WriteU32(s, e.brace ? 1u : 0u);
}

// Any nonzero stored value reads back as 1 and zero as 0, so a stored 7 gives a flag of 1.
bool ReadFlag(FILE* s, uint8_t& flag) {
  uint32_t value = 0;
  if (!ReadU32(s, value)) return false;
  flag = value != 0 ? 1 : 0;
  return true;
}

bool ReadEntry(FILE* s, CCombiEntry& e) {
  uint32_t state = 0;
  if (!record_io::ReadObject(s, e) || !ReadU32(s, state)) return false;
  // The stored value is taken bit for bit, so 3 gives kReturned and 0xFFFFFFFF gives -1.
  e.state = static_cast<int32_t>(state);
  return ReadFlag(s, e.parenthesis) && ReadFlag(s, e.brace);
}

bool WriteList(FILE* s, const std::vector<CCombiEntry>& list) {
  if (!WriteU32(s, static_cast<uint32_t>(list.size()))) return false;
  for (const CCombiEntry& e : list)
    if (!WriteEntry(s, e)) return false;
  return true;
}

// The count is not trusted for a reservation: each entry is read in turn, so
// a damaged count fails at the end of the data instead of allocating.
bool ReadList(FILE* s, std::vector<CCombiEntry>& list) {
  uint32_t count = 0;
  if (!ReadU32(s, count)) return false;
  // Clearing makes the read replace whatever the vector held. When an entry fails, the entries
  // read so far stay in it, and Load drops them with the rest of its local tables.
  list.clear();
  for (uint32_t n = 0; n < count; ++n) {
    CCombiEntry e;
    if (!ReadEntry(s, e)) return false;
    list.push_back(std::move(e));
  }
  return true;
}

bool WriteBody(FILE* s, uint8_t skip, uint8_t enabled, const std::vector<CCombiEntry>& ingredients,
               const std::vector<CCombiEntry>& results) {
  // skip is reduced to 0 or 1, but enabled is written as held. Both come back through ReadFlag, so
  // an enabled value of 2 is saved as 2 and loads as 1.
  return WriteU32(s, skip ? 1u : 0u) && WriteU32(s, enabled) && WriteList(s, ingredients) && WriteList(s, results);
}

bool ReadBody(FILE* s, uint8_t& skip, uint8_t& enabled, std::vector<CCombiEntry>& ingredients,
              std::vector<CCombiEntry>& results) {
  return ReadFlag(s, skip) && ReadFlag(s, enabled) && ReadList(s, ingredients) && ReadList(s, results);
}

bool WriteCombinations(FILE* s, const std::map<int32_t, CCombination>& table) {
  if (!WriteU32(s, static_cast<uint32_t>(table.size()))) return false;
  for (const auto& [id, c] : table) {
    // A combination without a rule is written with an empty name, which ReadCombinations turns
    // back into hasRule clear.
    if (!WriteU32(s, static_cast<uint32_t>(id)) || !WriteBody(s, c.skip, c.enabled, c.ingredients, c.results) ||
        !WriteName(s, c.hasRule ? c.rule : std::string()) || !WriteU32(s, static_cast<uint32_t>(c.stage)))
      return false;
  }
  return true;
}

bool ReadCombinations(FILE* s, const std::map<std::string, CCombiRule>& rules,
                      std::map<int32_t, CCombination>& table) {
  uint32_t count = 0;
  if (!ReadU32(s, count)) return false;
  for (uint32_t n = 0; n < count; ++n) {
    uint32_t id = 0;
    uint32_t stage = 0;
    CCombination c;
    if (!ReadU32(s, id) || !ReadBody(s, c.skip, c.enabled, c.ingredients, c.results) || !ReadName(s, c.rule) ||
        !ReadU32(s, stage))
      return false;
    // The name is looked up in the rules read from the same stream, not in the manager's current
    // table, so Load must read the rules before any combination.
    c.hasRule = rules.count(c.rule) != 0;
    if (!c.hasRule) c.rule.clear();
    c.stage = static_cast<int32_t>(stage);
    // The position in the lists is not stored: the walk starts again with
    // GetFirstResult.
    c.cursor = CCombiCursor{};
    // Entries are assigned by id, so when the data repeats an id the last one read stands.
    table[static_cast<int32_t>(id)] = std::move(c);
  }
  return true;
}

}  // namespace

bool CCombiManager::Save(FILE* stream) const {
  // The order written here is the order Load reads: bracketed names, named rules, pending
  // combinations, committed combinations, then the id counter. Only the bracketed names are
  // written, not their values; Load sets each value to 1.
  bool ok = WriteU32(stream, static_cast<uint32_t>(m_bracketed.size()));
  // Putting ok in the loop condition stops the writes at the first refusal.
  for (auto it = m_bracketed.begin(); ok && it != m_bracketed.end(); ++it) ok = WriteName(stream, it->first);
  ok = ok && WriteU32(stream, static_cast<uint32_t>(m_rules.size()));
  for (auto it = m_rules.begin(); ok && it != m_rules.end(); ++it) {
    const CCombiRule& r = it->second;
    ok = WriteName(stream, it->first) && WriteBody(stream, r.skip, r.enabled, r.ingredients, r.results);
  }
  ok = ok && WriteCombinations(stream, m_pending) && WriteCombinations(stream, m_committed) &&
       WriteU32(stream, static_cast<uint32_t>(PeekNextUniqueId()));
  if (!ok) LogMessage("Erreur( CCombiManager \\ Save ) : ecriture des combinaisons impossible !");
  return ok;
}

bool CCombiManager::Load(FILE* stream) {
  // Everything is read aside first, so damaged data changes nothing.
  std::map<std::string, uint8_t> bracketed;
  std::map<std::string, CCombiRule> rules;
  std::map<int32_t, CCombination> pending;
  std::map<int32_t, CCombination> committed;
  uint32_t nextId = 0;

  // Each step returns false at the first short or failed read, and nothing after it is read.
  auto read = [&]() {
    uint32_t count = 0;
    if (!ReadU32(stream, count)) return false;
    for (uint32_t n = 0; n < count; ++n) {
      std::string name;
      if (!ReadName(stream, name)) return false;
      bracketed[name] = 1;
    }
    if (!ReadU32(stream, count)) return false;
    for (uint32_t n = 0; n < count; ++n) {
      std::string name;
      CCombiRule rule;
      if (!ReadName(stream, name) || !ReadBody(stream, rule.skip, rule.enabled, rule.ingredients, rule.results))
        return false;
      // When a rule name repeats, the later rule replaces the earlier one.
      rules[name] = std::move(rule);
    }
    return ReadCombinations(stream, rules, pending) && ReadCombinations(stream, rules, committed) &&
           ReadU32(stream, nextId);
  };
  if (!read()) {
    LogMessage("Erreur( CCombiManager \\ Load ) : donnees de combinaisons endommagees !");
    return false;
  }
  // The members are replaced only once every part has been read, and all five together, so the
  // tables and the counter come from one stream.
  m_bracketed = std::move(bracketed);
  m_rules = std::move(rules);
  m_pending = std::move(pending);
  m_committed = std::move(committed);
  SetNextUniqueId(static_cast<int32_t>(nextId));
  return true;
}
