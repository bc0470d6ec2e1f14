/*
 * Reads sprite automaton text files and runs them. ReadAutomatonToken cuts the stream into tokens,
 * and CSpwAnimationAutomata::Load turns each state block into a play record in the item's state
 * table plus a state in its own map, with event numbers and transition percentages.
 * ChooseTransition picks a target for an event, and the cursor CSpwAnimationAutomataState walks
 * the states, falling back to event 0 ("default") when the current event gives nothing.
 * LoadSpwAutomaton does the setup in a fixed order: find the file, keep the loader, parse, bind
 * the cursor, set the owner.
 */
#include "engine/items/spw_automata.h"

#include "engine/audio/sound_entity.h"
#include "engine/base/log.h"
#include "engine/files/file_manager.h"
#include "engine/items/items_seams.h"
#include "engine/items/loader.h"
#include "platform/win32/splitpath.h"
#include "platform/win32/win32.h"

#include <cstring>
#include <iterator>

void CSpwStateRecord::Reset() {
  isDefault = hasStartPart = hasLoopPart = hasEndPart = 0;
  startFirst = startLast = loopFirst = loopLast = endFirst = endLast = 0;
  loopCount = -1;
  notifyStart = notifyLoop = notifyEnd = 0;
  playPart = 0;
  currentFrame = 0;
  loopsDone = 0;
}

namespace {

// The same six characters that isspace accepts in the C locale, with no locale lookup.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads a decimal integer as "%d" does: blanks, a sign, at least one digit.
// Values beyond 32 bits are held at the nearest bound.
bool ScanInt(const char*& p, int32_t& out) {
  // Works on a copy, so p moves only when a number was read; on failure p and out are left
  // untouched.
  const char* q = p;
  while (IsSpace(*q)) ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  // A lone sign or any other character fails, so "+" or "x" reads nothing.
  if (*q < '0' || *q > '9') return false;
  int64_t value = 0;
  for (; *q >= '0' && *q <= '9'; ++q) {
    value = value * 10 + (*q - '0');
    // Capping at 2^32 stops a long run of digits from overflowing int64. The cap is outside both
    // 32-bit bounds, so the clamps below still act. For example, "-99999999999" caps at
    // 4294967296, is negated, and ends as INT32_MIN.
    if (value > int64_t{1} << 32) value = int64_t{1} << 32;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  out = static_cast<int32_t>(value);
  p = q;
  return true;
}

// A version 2 frame number counts from 1; -1 past 0 wraps as the 32-bit
// word does.
int32_t ToZeroBased(int32_t frame, int32_t version) {
  // Example for version 2: "1 12" becomes 0..11, and a written 0 becomes -1, the "through the last
  // frame" value. The subtraction is unsigned, so even INT32_MIN gives no signed overflow.
  return version == 2 ? static_cast<int32_t>(static_cast<uint32_t>(frame) - 1u) : frame;
}

// Tokens appear in log lines cut to a readable length.
constexpr const char* kLoadError = "Erreur( CSpwAnimationAutomata \\ Load ) : ";

}  // namespace

bool ReadAutomatonToken(std::istream& in, std::string& token) {
  // Cleared first, so every false return leaves the token empty.
  token.clear();
  // Reads raw characters from the stream buffer, bypassing formatted input and its whitespace
  // skipping; a stream with no buffer gives false.
  std::streambuf* buf = in.rdbuf();
  if (!buf) return false;
  using Traits = std::char_traits<char>;
  const auto eof = Traits::eof();
  // Only eofbit is set, never failbit, when the buffer runs dry.
  auto finish = [&in] { in.setstate(std::ios::eofbit); };
  for (;;) {
    int c = buf->sbumpc();
    if (c == eof) {
      finish();
      return false;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') continue;
    if (c == ';') {
      do {
        c = buf->sbumpc();
      } while (c != eof && c != '\r' && c != '\n');
      if (c == eof) {
        finish();
        return false;
      }
      continue;
    }
    // No escapes exist. A line end inside quotes ends the token as a closing quote would, so an
    // unclosed quote cannot swallow the next line.
    if (c == '"') {
      for (;;) {
        c = buf->sbumpc();
        if (c == eof) {
          finish();
          return true;
        }
        if (c == '"' || c == '\r' || c == '\n') return true;
        token.push_back(Traits::to_char_type(c));
      }
    }
    // In an unquoted token, ';' and '"' are ordinary characters. The separator that ends the token
    // is consumed.
    for (;;) {
      token.push_back(Traits::to_char_type(c));
      c = buf->sbumpc();
      if (c == eof) {
        finish();
        return true;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') return true;
    }
  }
}

CSpwAnimationAutomata::CSpwAnimationAutomata() { Clear(); }

// The members are default-built first, then filled by the assignment below.
CSpwAnimationAutomata::CSpwAnimationAutomata(const CSpwAnimationAutomata& other) { *this = other; }

CSpwAnimationAutomata& CSpwAnimationAutomata::operator=(const CSpwAnimationAutomata& other) {
  if (this == &other) return *this;
  states_ = other.states_;
  events_ = other.events_;
  percentages_ = other.percentages_;
  defaultStateName_ = other.defaultStateName_;
  // defaultState_ points into other's map. The copied map has its own nodes, so the state is found
  // again by name.
  defaultState_ = other.defaultState_ ? FindState(other.defaultState_->first) : nullptr;
  // Both copies share ownership of the loader, which lives as long as either of them.
  loader_ = other.loader_;
  ownedLoader_ = other.ownedLoader_;
  return *this;
}

CSpwAnimationAutomata::~CSpwAnimationAutomata() = default;

void CSpwAnimationAutomata::Clear() {
  states_.clear();
  events_.clear();
  // Event 0 is the fallback Next uses and the number SetEvent gives to unknown names; events named
  // in the file are numbered from 1.
  events_["default"] = 0;
  percentages_.clear();
  defaultState_ = nullptr;
  defaultStateName_.clear();
}

void CSpwAnimationAutomata::KeepLoader(std::shared_ptr<CLoader> loader) {
  // The raw pointer is taken before the move, since the move empties the argument.
  loader_ = loader.get();
  ownedLoader_ = std::move(loader);
}

std::pair<CSpwAnimationAutomata::State*, bool> CSpwAnimationAutomata::AddState(const std::string& name,
                                                                               bool breakFlag) {
  // An existing state keeps its break flag and transitions. Pointers to map nodes survive later
  // insertions, which Load and the cursor rely on.
  auto [it, inserted] = states_.try_emplace(name);
  if (inserted) it->second.breakFlag = breakFlag ? 1 : 0;
  return {&*it, inserted};
}

CSpwAnimationAutomata::State* CSpwAnimationAutomata::FindState(const std::string& name) {
  auto it = states_.find(name);
  return it == states_.end() ? nullptr : &*it;
}

int32_t CSpwAnimationAutomata::FindEvent(const std::string& name) const {
  auto it = events_.find(name);
  return it == events_.end() ? -1 : it->second;
}

int32_t CSpwAnimationAutomata::GetPercentage(const std::string& from, const std::string& to) const {
  // The key is built the same way Load builds it: source name followed by target name.
  auto it = percentages_.find(from + to);
  return it == percentages_.end() ? 0 : it->second;
}

bool CSpwAnimationAutomata::Load(const char* fileName, CSpwStateTable& stateTable, std::string& defaultStateName,
                                 CLoader* loader, int32_t version) {
  // Set even when opening fails below.
  loader_ = loader;
  if (!loader || !fileName) return false;
  std::istream* in = loader->Open(fileName, kLoaderOpenMode);
  if (!in) return false;
  // The automaton is cleared only after the file opens, so a missing file leaves the previous
  // content in place.
  Clear();
  // Events get numbers 1, 2, … in the order they first appear as a transition's event.
  int32_t eventCounter = 0;
  defaultStateName.clear();

  std::string name, token;
  // name is captured by reference, so the log names the block being read when the file ran out.
  auto truncated = [&] { LogMessage("%sFichier %s tronque dans l'etat %.64s !", kLoadError, fileName, name.c_str()); };
  for (;;) {
    // 1. The state's name; the file may end here.
    if (!ReadAutomatonToken(*in, name) || name == "end") break;

    // 2. The frames, "first last".
    if (!ReadAutomatonToken(*in, token)) {
      truncated();
      break;
    }
    // Defaults used when scanning fails. "5" gives 5..5, which is 4..4 in version 2. "abc" gives
    // the default 1..1 in version 2, which becomes 0..0.
    int32_t first = version == 2 ? 1 : 0;
    int32_t last = first;
    const char* p = token.c_str();
    const bool hasFirst = ScanInt(p, first);
    const bool hasLast = hasFirst && ScanInt(p, last);
    if (!hasLast) {
      // A single number makes a one-frame range; no number, the first frame.
      LogMessage("%sFrames \"%.64s\" invalides pour l'etat %.64s du fichier %s !", kLoadError, token.c_str(),
                 name.c_str(), fileName);
      last = first;
    }
    first = ToZeroBased(first, version);
    last = ToZeroBased(last, version);

    // 3. The item's record: a new one with its sound set, or the existing one
    // reset (its sound set stays).
    auto [recordIt, created] = stateTable.try_emplace(name);
    CSpwStateRecord& record = recordIt->second;
    record.Reset();
    if (created || !record.soundSet) record.soundSet = std::make_shared<CSoundEntity>();

    // 4. Options up to "{".
    bool hasLoop = false, breakFlag = false, isDefault = false, opened = false;
    while (ReadAutomatonToken(*in, token)) {
      if (token == "{") {
        opened = true;
        break;
      }
      // "loop" alone gives 1 pass, a quoted "loop 3" gives 3, and "loop -1" loops forever. "loopy"
      // fails to scan and keeps 1. The loop range is the block's frames.
      if (token.compare(0, 4, "loop") == 0) {
        hasLoop = true;
        record.hasLoopPart = 1;
        record.loopCount = 1;
        const char* count = token.c_str() + 4;
        int32_t value = 0;
        if (ScanInt(count, value)) record.loopCount = value;
        record.loopFirst = first;
        record.loopLast = last;
      } else if (token == "break") {
        breakFlag = true;
      } else if (token == "default") {
        isDefault = true;
        record.isDefault = 1;
        // Each block flagged default overwrites the name, so the last such block wins, both here
        // and at defaultState_ below.
        defaultStateName = name;
      } else if (token == "notifyloop") {
        record.notifyLoop = 1;
      } else if (token == "notifyend") {
        record.notifyEnd = 1;
      } else if (token == "notifystart") {
        // Any other option token is ignored without a log line.
        record.notifyStart = 1;
      }
    }

    // 5. Without a loop the frames are an end part.
    if (!hasLoop) {
      // Load never sets a start part; a block has either a loop part or an end part.
      record.hasEndPart = 1;
      record.endFirst = first;
      record.endLast = last;
    }

    // 6. The automaton's state; a second block of a name keeps the first
    // block's break flag.
    State* state = AddState(name, breakFlag).first;

    // 7. Transitions: event and target pairs up to "}".
    bool closed = false;
    while (opened) {
      std::string event, target;
      if (!ReadAutomatonToken(*in, event)) break;
      if (event == "}") {
        closed = true;
        break;
      }
      // The first word of this token is the target and the rest its percentage. "Run 30" gives Run
      // at 30, and a bare "Idle" keeps 100.
      if (!ReadAutomatonToken(*in, token)) break;
      const char* q = token.c_str();
      while (IsSpace(*q)) ++q;
      while (*q && !IsSpace(*q)) target.push_back(*q++);
      if (target.empty()) {
        LogMessage("%sTransition \"%.64s\" invalide pour l'etat %.64s du fichier %s !", kLoadError, token.c_str(),
                   name.c_str(), fileName);
        // The event token is already consumed, so the pair is dropped whole and reading goes on
        // with the next token.
        continue;
      }
      int32_t percentage = 100;
      ScanInt(q, percentage);
      // Percentages are per source and target, not per event. The same target under two events
      // shares one value, and the later one wins.
      percentages_[name + target] = percentage;
      auto [eventIt, isNew] = events_.try_emplace(event, 0);
      if (isNew) eventIt->second = ++eventCounter;
      // multimap insertion puts equal keys after existing ones, which keeps file order for the
      // draw in ChooseTransition.
      state->second.transitions.emplace(eventIt->second, target);
    }
    if (!closed) truncated();

    // The default is recorded even for a block cut short, just before reading stops.
    if (isDefault) {
      defaultState_ = state;
      defaultStateName_ = name;
    }
    if (!closed) break;
  }
  // Every exit of the loop comes here, so a damaged file still returns true.
  loader->Close(in);
  return true;
}

CSpwAnimationAutomata::State* CSpwAnimationAutomata::ChooseTransition(const State* state, int32_t event) {
  if (!state) return nullptr;
  auto [begin, end] = state->second.transitions.equal_range(event);
  if (begin == end) return nullptr;
  // A single transition is taken without a draw and without its percentage.
  if (std::next(begin) == end) return FindState(begin->second);
  // The draw runs from 0 to 99: r x (1/32767 in single precision) x 100,
  // computed in double.
  const double step = static_cast<double>(1.0f / 32767.0f);
  // Each candidate gets a fresh draw, and the percentages are not summed. With "Run 30" then "Jump
  // 70", Run is taken when the draw is under 30; otherwise Jump is taken because it is last, and
  // its 70 is never read. A missing percentage reads 0, so that transition is taken only when it
  // is last.
  for (auto it = begin; it != end; ++it) {
    const int32_t draw = static_cast<int32_t>(static_cast<double>(win32::rand()) * step * 100.0);
    if (std::next(it) == end || draw < GetPercentage(state->first, it->second)) return FindState(it->second);
  }
  return nullptr;
}

// The base hook does nothing; a subclass overrides it.
void CSpwAnimationAutomataState::OnChangeState(const std::string&, const std::string&) {}

void CSpwAnimationAutomataState::Bind(CSpwAnimationAutomata* automaton) {
  automaton_ = automaton;
  // The current event is left as it was.
  current_ = automaton ? automaton->GetDefaultState() : nullptr;
  currentName_ = automaton ? automaton->GetDefaultStateName() : std::string();
}

void CSpwAnimationAutomataState::BindCopy(const CSpwAnimationAutomataState& other, CSpwAnimationAutomata* automaton) {
  automaton_ = automaton;
  event_ = other.event_;
  currentName_ = other.currentName_;
  // The name and event are copied even when the copy has no state of that name.
  current_ = automaton && other.current_ ? automaton->FindState(other.current_->first) : nullptr;
}

void CSpwAnimationAutomataState::SetEvent(const std::string& eventName) {
  const int32_t number = automaton_ ? automaton_->FindEvent(eventName) : -1;
  // A name the file never used, or no automaton at all, gives the "default" event 0.
  event_ = number < 0 ? 0 : number;
}

void CSpwAnimationAutomataState::SetState(const std::string& stateName) {
  if (!automaton_) return;
  CSpwAnimationAutomata::State* state = automaton_->FindState(stateName);
  if (!state) return;
  current_ = state;
  currentName_ = stateName;
  // A jump clears the event, so the next Next follows the default transitions.
  event_ = 0;
}

bool CSpwAnimationAutomataState::Next() {
  if (!automaton_) {
    currentName_.clear();
    return false;
  }
  CSpwAnimationAutomata::State* next = automaton_->ChooseTransition(current_, event_);
  if (!next) {
    // On fallback the event and current_ are both overwritten. If this also finds nothing, the
    // cursor is left with no state.
    next = automaton_->ChooseTransition(current_, 0);
    event_ = 0;
    current_ = next;
  }
  if (!next) {
    currentName_.clear();
    return false;
  }
  // The hook may look at the cursor: it still stands on the old state name.
  const std::string newName = next->first;
  OnChangeState(currentName_, newName);
  current_ = next;
  currentName_ = newName;
  return true;
}

bool FindSpwAutomatonFile(CFileManager* files, const std::string& spriteFile, std::string& automatonFile,
                          int32_t& version) {
  if (!files) return false;
  char drive[_MAX_DRIVE], dir[_MAX_DIR], base[_MAX_FNAME], ext[_MAX_EXT];
  _splitpath(spriteFile.c_str(), drive, dir, base, ext);
  const std::string name = base;
  // Cutting past the end of a short base name gives an empty piece instead of throwing.
  auto part = [&name](size_t from, size_t count) {
    return from < name.size() ? name.substr(from, count) : std::string();
  };
  // For base name "abcde" the candidates are "abcde", "abcd", "abc_e" and "abc_". Short names can
  // repeat a candidate, which only costs an extra open.
  const std::string bases[4] = {name, part(0, 4), part(0, 3) + "_" + part(4, std::string::npos), part(0, 3) + "_"};
  const char* extensions[2] = {".au2", ".aut"};
  // All four names are tried with ".au2" before any with ".aut", so a version 2 file wins.
  for (int32_t e = 0; e < 2; ++e) {
    for (const std::string& b : bases) {
      const std::string candidate = std::string(drive) + dir + b + extensions[e];
      int32_t handle = 0;
      // An open that succeeds is the existence test; the handle is closed at once either way.
      const bool found = files->Open(&handle, candidate.c_str(), "rb");
      files->Close(handle);
      if (found) {
        automatonFile = candidate;
        version = e == 0 ? 2 : 1;
        return true;
      }
    }
  }
  return false;
}

bool LoadSpwAutomaton(const std::string& spriteFile, CSpwStateTable& stateTable, std::string& defaultStateName,
                      CSpwAnimationAutomata& automaton, CSpwAnimationAutomataState& cursor, CSpwItem* owner,
                      CFileManager* files) {
  if (!files) files = items::GetFileManager();
  std::string automatonFile;
  int32_t version = 0;
  if (!FindSpwAutomatonFile(files, spriteFile, automatonFile, version)) return false;
  // The automaton keeps the loader it was read with.
  auto loader = std::make_shared<CBFLoader>(std::string(), files);
  // Kept before Load, because Load stores only the raw pointer; without it the loader would die
  // with this local at return.
  automaton.KeepLoader(loader);
  if (!automaton.Load(automatonFile.c_str(), stateTable, defaultStateName, loader.get(), version)) return false;
  // Bound after Load so the cursor starts on the default state Load just set. On failure the
  // cursor is left untouched.
  cursor.Bind(&automaton);
  cursor.SetOwner(owner);
  return true;
}
