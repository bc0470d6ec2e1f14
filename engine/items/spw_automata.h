// Sprite animation automata. A sprite-world item plays its sprite as named
// states, each a range of frames with play options; the states, the
// transitions between them and the events that choose a transition come from
// a text file beside the sprite file: ".au2" (version 2, 1-based frames) or
// ".aut" (version 1, 0-based frames).
//
// File syntax: tokens are separated by blanks, tabs, line ends and commas;
// ';' starts a comment to the end of the line; a double-quoted token may hold
// blanks and commas. The file is a list of state blocks, ended by the end of
// the file or a block named "end":
//
//   Walk "1 12" loop notifyend {     ; name, frames, options
//     default Idle                   ; event, target state (100 %)
//     go "Run 30" go "Jump 70"       ; target and percentage
//   }
//
// Options: "loop" or a quoted "loop N" (the frames are a loop part played N
// times, -1 forever; any token beginning with "loop" counts), "break" (an
// event moves the state on at once), "default" (the item's starting state),
// "notifystart", "notifyloop", "notifyend". Without "loop" the frames are an
// end part played once.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <utility>

class CFileManager;
class CLoader;
class CSoundEntity;
class CSpwItem;

// The play record of one state of a sprite item. Frame ranges include both
// ends; a last frame of -1 runs through the sprite's last frame (ranges are
// compared as unsigned numbers).
struct CSpwStateRecord {
  uint8_t isDefault = 0;
  uint8_t hasStartPart = 0;
  uint8_t hasLoopPart = 0;
  uint8_t hasEndPart = 0;
  int32_t startFirst = 0, startLast = 0;
  int32_t loopFirst = 0, loopLast = 0;
  int32_t loopCount = -1;  // passes of the loop part; -1 forever
  int32_t endFirst = 0, endLast = 0;
  uint8_t notifyStart = 0;
  uint8_t notifyLoop = 0;
  uint8_t notifyEnd = 0;
  int32_t playPart = 0;  // 0 none, 1 start, 2 loop, 3 end
  int32_t currentFrame = 0;
  int32_t loopsDone = 0;
  // Sounds played while the state runs. Shared with the copies of the record
  // that item instances make; the item that owns the description creates and
  // destroys its sounds.
  std::shared_ptr<CSoundEntity> soundSet;

  // Every flag off, every frame 0, loop count -1; the sound set stays.
  void Reset();
};

// A sprite item's states by name, in name order.
using CSpwStateTable = std::map<std::string, CSpwStateRecord>;

// One state of the automaton: its break flag and its transitions from an
// event number to a target state name; transitions of one event keep the
// order in which the file gave them.
struct CSpwAutomatonState {
  uint8_t breakFlag = 0;
  std::multimap<int32_t, std::string> transitions;
};

class CSpwAnimationAutomata {
 public:
  using StateMap = std::map<std::string, CSpwAutomatonState>;
  using State = StateMap::value_type;

  CSpwAnimationAutomata();
  // A copy points its default state into its own state map.
  CSpwAnimationAutomata(const CSpwAnimationAutomata& other);
  CSpwAnimationAutomata& operator=(const CSpwAnimationAutomata& other);
  ~CSpwAnimationAutomata();

  // Parses the file opened through the loader into this automaton and into
  // the item's state table and default state name. False only when the file
  // cannot be opened. A damaged file is read as far as it makes sense, with
  // one log line per fault.
  bool Load(const char* fileName, CSpwStateTable& stateTable, std::string& defaultStateName, CLoader* loader,
            int32_t version);
  // Inserts a state when none has that name; otherwise returns the existing
  // one unchanged. The bool tells whether it was inserted.
  std::pair<State*, bool> AddState(const std::string& name, bool breakFlag);
  // The target of a transition of the state for the event, drawn by
  // percentage among several; null when there is none or when the chosen
  // target is not a state.
  State* ChooseTransition(const State* state, int32_t event);

  State* FindState(const std::string& name);
  // The event's number; -1 when the file never named it.
  int32_t FindEvent(const std::string& name) const;
  // The percentage of the transition from one state to another; 0 when the
  // file gave none.
  int32_t GetPercentage(const std::string& from, const std::string& to) const;

  const StateMap& GetStates() const { return states_; }
  const std::map<std::string, int32_t>& GetEvents() const { return events_; }
  State* GetDefaultState() const { return defaultState_; }
  const std::string& GetDefaultStateName() const { return defaultStateName_; }
  CLoader* GetLoader() const { return loader_; }
  // Keeps a loader alive with the automaton (and its copies) and makes it the
  // automaton's loader.
  void KeepLoader(std::shared_ptr<CLoader> loader);

 private:
  void Clear();

  StateMap states_;
  std::map<std::string, int32_t> events_;
  std::map<std::string, int32_t> percentages_;  // key: source name followed by target name
  State* defaultState_ = nullptr;
  std::string defaultStateName_;
  CLoader* loader_ = nullptr;
  std::shared_ptr<CLoader> ownedLoader_;
};

// The runtime cursor that moves an item from state to state.
class CSpwAnimationAutomataState {
 public:
  CSpwAnimationAutomataState() = default;
  virtual ~CSpwAnimationAutomataState() = default;
  CSpwAnimationAutomataState(const CSpwAnimationAutomataState&) = default;
  CSpwAnimationAutomataState& operator=(const CSpwAnimationAutomataState&) = default;

  // Called just before Next moves the cursor to another state.
  virtual void OnChangeState(const std::string& oldStateName, const std::string& newStateName);

  // Starts at the automaton's default state (none when the file named none).
  void Bind(CSpwAnimationAutomata* automaton);
  // Takes the place of another cursor over a copy of its automaton: same
  // state (looked up by name in the copy), event and state name.
  void BindCopy(const CSpwAnimationAutomataState& other, CSpwAnimationAutomata* automaton);
  void SetOwner(CSpwItem* owner) { owner_ = owner; }
  CSpwItem* GetOwner() const { return owner_; }

  // The event's number becomes current; 0 for a name the file never used.
  void SetEvent(const std::string& eventName);
  // Jumps to a state of that name with no event; nothing for an unknown name.
  void SetState(const std::string& stateName);
  // Moves to the state chosen for the current event, else for the "default"
  // event; false (and no state) when neither gives one.
  bool Next();

  CSpwAnimationAutomata::State* GetCurrentState() const { return current_; }
  const std::string& GetCurrentStateName() const { return currentName_; }
  int32_t GetCurrentEvent() const { return event_; }
  CSpwAnimationAutomata* GetAutomaton() const { return automaton_; }

 private:
  CSpwItem* owner_ = nullptr;  // the item this cursor is a member of
  CSpwAnimationAutomata::State* current_ = nullptr;
  CSpwAnimationAutomata* automaton_ = nullptr;
  int32_t event_ = 0;
  std::string currentName_;
};

// Reads one token of an automaton file. False when the file ended before a
// token began (the token is then empty); an empty quoted token is true.
bool ReadAutomatonToken(std::istream& in, std::string& token);

// Finds the automaton file of a sprite file, trying with ".au2" (version 2)
// then ".aut" (version 1), in the sprite's folder: the base name, its first
// four characters, its fourth character replaced by "_", and its first three
// characters followed by "_". False when none opens.
bool FindSpwAutomatonFile(CFileManager* files, const std::string& spriteFile, std::string& automatonFile,
                          int32_t& version);

// The automaton step of a sprite item's creation: finds the file of the
// sprite file, parses it into the automaton and the state table, binds the
// cursor and records the owner. False, with no message, when no file is
// found or it cannot be opened; the caller then keeps its states as they are.
bool LoadSpwAutomaton(const std::string& spriteFile, CSpwStateTable& stateTable, std::string& defaultStateName,
                      CSpwAnimationAutomata& automaton, CSpwAnimationAutomataState& cursor, CSpwItem* owner,
                      CFileManager* files = nullptr);
