// Sprite animation automata: tokens, the file grammar, the choice of
// transitions by percentage, the cursor, and finding the file of a sprite.
#include "engine/audio/sound_entity.h"
#include "engine/items/spw_automata.h"
#include "tests/engine/items/items_fixture.h"

using itemstest::DataFixture;
using itemstest::LogLines;
using itemstest::MemoryLoader;

namespace {

// The draws the automaton will see after srand(seed), computed apart.
class Draws {
 public:
  explicit Draws(unsigned seed) : state_(seed) {}
  int32_t Next() {
    state_ = state_ * 214013u + 2531011u;
    const int32_t r = static_cast<int32_t>((state_ >> 16) & 0x7FFF);
    return static_cast<int32_t>(r * static_cast<double>(1.0f / 32767.0f) * 100.0);
  }

 private:
  uint32_t state_;
};

std::vector<std::string> Tokens(const std::string& text, bool* endedEmpty = nullptr) {
  std::istringstream in(text);
  std::vector<std::string> out;
  std::string t;
  while (ReadAutomatonToken(in, t)) out.push_back(t);
  if (endedEmpty) *endedEmpty = t.empty();
  return out;
}

using V = std::vector<std::string>;
using Pairs = std::vector<std::pair<int32_t, std::string>>;

Pairs Transitions(const CSpwAnimationAutomata::State* s) {
  return s ? Pairs(s->second.transitions.begin(), s->second.transitions.end()) : Pairs();
}

TEST(AutomatonTokens, SeparatorsCommentsAndQuotes) {
  struct Case {
    const char* text;
    V tokens;
  } cases[] = {
      {"", {}},
      {" \t\r\n,,", {}},
      {"Walk \"1 12\" loop {", {"Walk", "1 12", "loop", "{"}},
      {"a,b\tc\r\nd", {"a", "b", "c", "d"}},
      {"\"go, now\" x", {"go, now", "x"}},                       // blanks and commas inside quotes
      {"\"open\nrest", {"open", "rest"}},                         // a line end closes a quote
      {"\"open at end", {"open at end"}},
      {"\"\" x", {"", "x"}},                                      // an empty quoted token is a token
      {"a ; comment, \"quoted\"\r\nb", {"a", "b"}},
      {"a ;last line without a line feed", {"a"}},
      {";only a comment", {}},
      {"w;x \"y", {"w;x", "y"}},                                  // inside a word ; and " are plain
      {"word", {"word"}},
      {"\x0bvt", {"\x0bvt"}},                                     // only blanks, tabs and line ends separate
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

// Loads a text as a file of the given version into a fresh table.
struct Loaded {
  MemoryLoader loader;
  CSpwStateTable table;
  std::string defaultName = "stale";
  CSpwAnimationAutomata automaton;
  bool ok = false;

  Loaded(const std::string& text, int32_t version = 2, CSpwStateTable initial = {}) : table(std::move(initial)) {
    loader.files["Spr\\A.au2"] = text;
    ok = automaton.Load("Spr\\A.au2", table, defaultName, &loader, version);
  }
};

class AutomatonLoad : public DataFixture {};

TEST_F(AutomatonLoad, OptionsFillTheStateRecords) {
  Loaded l(
      "; a sprite's states\r\n"
      "Idle \"1 10\" default notifystart notifyend unknown {\r\n"
      "  go Walk\r\n"
      "}\r\n"
      "Walk \"11 20\" \"loop 3\" notifyloop break {\r\n"
      "  default Idle\r\n"
      "}\r\n"
      "Run \"21 30\" loopy { }\r\n"
      "Fly \"5 6\" \"loop -1\" { }\r\n"
      "Last \"7 7\" {}\r\n"  // "{}" is one word: the option list runs to the file's end
  );
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.loader.modes, std::vector<std::ios::openmode>{kLoaderOpenMode});
  EXPECT_EQ(l.loader.OpenCount(), 0u);
  EXPECT_EQ(l.loader.closed, 1);
  EXPECT_EQ(l.automaton.GetLoader(), &l.loader);
  ASSERT_EQ(l.table.size(), 5u);

  const CSpwStateRecord& idle = l.table["Idle"];
  EXPECT_TRUE(idle.isDefault && idle.notifyStart && idle.notifyEnd && idle.hasEndPart);
  EXPECT_FALSE(idle.hasLoopPart || idle.hasStartPart || idle.notifyLoop);
  EXPECT_EQ(idle.endFirst, 0);
  EXPECT_EQ(idle.endLast, 9);
  EXPECT_EQ(idle.loopCount, -1);
  ASSERT_TRUE(idle.soundSet);

  const CSpwStateRecord& walk = l.table["Walk"];
  EXPECT_TRUE(walk.hasLoopPart && walk.notifyLoop);
  EXPECT_FALSE(walk.hasEndPart || walk.isDefault);
  EXPECT_EQ(walk.loopFirst, 10);
  EXPECT_EQ(walk.loopLast, 19);
  EXPECT_EQ(walk.loopCount, 3);
  EXPECT_EQ(l.table["Run"].loopCount, 1);  // "loopy" counts as "loop", without a number
  EXPECT_TRUE(l.table["Run"].hasLoopPart);
  EXPECT_EQ(l.table["Fly"].loopCount, -1);
  EXPECT_TRUE(l.table["Last"].hasEndPart);

  EXPECT_EQ(l.defaultName, "Idle");
  ASSERT_NE(l.automaton.GetDefaultState(), nullptr);
  EXPECT_EQ(l.automaton.GetDefaultState()->first, "Idle");
  EXPECT_EQ(l.automaton.GetDefaultStateName(), "Idle");
  EXPECT_TRUE(l.automaton.FindState("Walk")->second.breakFlag);
  EXPECT_FALSE(l.automaton.FindState("Idle")->second.breakFlag);
  EXPECT_EQ(l.automaton.GetStates().size(), 5u);
  EXPECT_EQ(CountLogged("tronque"), 1u);  // the last block never closed
}

TEST_F(AutomatonLoad, FrameNumbersPerVersion) {
  struct Case {
    const char* frames;
    int32_t version;
    int32_t first, last;
    bool logged;
  } cases[] = {
      {"1 10", 2, 0, 9, false},  {"1 10", 1, 1, 10, false}, {"  3\t4 ", 2, 2, 3, false},
      {"0 0", 2, -1, -1, false},  // 0 in a 1-based file runs through the last frame
      {"1 0", 2, 0, -1, false},  {"7", 2, 6, 6, true},      {"7", 1, 7, 7, true},
      {"x", 2, 0, 0, true},      {"", 1, 0, 0, true},       {"99999999999 -99999999999", 1, INT32_MAX, INT32_MIN, false},
      {"-2147483648 5", 2, INT32_MAX, 4, false},  // wraps as a 32-bit word
  };
  for (const Case& c : cases) {
    LogLines().clear();
    Loaded l(std::string("S \"") + c.frames + "\" { }", c.version);
    ASSERT_TRUE(l.ok);
    const CSpwStateRecord& s = l.table["S"];
    EXPECT_EQ(s.endFirst, c.first) << c.frames << " v" << c.version;
    EXPECT_EQ(s.endLast, c.last) << c.frames << " v" << c.version;
    EXPECT_EQ(CountLogged("invalides"), c.logged ? 1u : 0u) << c.frames;
  }
}

TEST_F(AutomatonLoad, EventsAndPercentagesSpanTheFile) {
  Loaded l(
      "A \"1 2\" { go B  hit \"C 30\" go \"BC 70\" }\n"
      "AB \"1 2\" { go \"C 25\" stop A }\n"
      "B \"1 2\" { default A go A }\n"
      "C \"1 2\" { hit \"A 5\" hit \"A 7\" }\n"
      "end\n"
      "Z \"1 2\" { never A }\n");
  ASSERT_TRUE(l.ok);
  const std::map<std::string, int32_t> events{{"default", 0}, {"go", 1}, {"hit", 2}, {"stop", 3}};
  EXPECT_EQ(l.automaton.GetEvents(), events);
  EXPECT_EQ(l.automaton.FindState("Z"), nullptr);  // nothing after "end" is read
  EXPECT_EQ(l.table.count("Z"), 0u);

  EXPECT_EQ(Transitions(l.automaton.FindState("A")), (Pairs{{1, "B"}, {1, "BC"}, {2, "C"}}));
  EXPECT_EQ(l.automaton.GetPercentage("A", "B"), 100);
  // "A" to "BC" and "AB" to "C" share the key "ABC": the later pair wins.
  EXPECT_EQ(l.automaton.GetPercentage("A", "BC"), 25);
  EXPECT_EQ(l.automaton.GetPercentage("AB", "C"), 25);
  EXPECT_EQ(l.automaton.GetPercentage("C", "A"), 7);
  EXPECT_EQ(l.automaton.GetPercentage("B", "C"), 0);
  EXPECT_EQ(l.automaton.FindEvent("never"), -1);
  EXPECT_EQ(l.automaton.GetDefaultState(), nullptr);
  EXPECT_EQ(l.defaultName, "");  // cleared when the load starts
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(AutomatonLoad, ASecondBlockResetsTheRecordAndAddsTransitions) {
  CSpwStateTable initial;
  initial["Walk"].hasStartPart = 1;
  initial["Walk"].startLast = 4;
  initial["Walk"].isDefault = 1;
  auto sounds = std::make_shared<CSoundEntity>();
  initial["Walk"].soundSet = sounds;
  initial["Scene"].loopLast = 33;  // a state of the scene file that the automaton does not name
  Loaded l(
      "Walk \"1 5\" break notifyend { go Run }\n"
      "Run \"6 9\" { }\n"
      "Walk \"2 3\" \"loop 2\" { go Idle default Run }\n",
      2, initial);
  ASSERT_TRUE(l.ok);
  const CSpwStateRecord& walk = l.table["Walk"];
  EXPECT_EQ(walk.soundSet, sounds);  // the sound set stays
  EXPECT_FALSE(walk.hasStartPart || walk.isDefault || walk.notifyEnd || walk.hasEndPart);
  EXPECT_EQ(walk.startLast, 0);
  EXPECT_TRUE(walk.hasLoopPart);
  EXPECT_EQ(walk.loopFirst, 1);
  EXPECT_EQ(walk.loopLast, 2);
  EXPECT_EQ(walk.loopCount, 2);
  EXPECT_EQ(l.table["Scene"].loopLast, 33);
  EXPECT_NE(l.table["Run"].soundSet, nullptr);
  EXPECT_NE(l.table["Run"].soundSet, sounds);

  EXPECT_TRUE(l.automaton.FindState("Walk")->second.breakFlag);  // from the first block
  EXPECT_EQ(Transitions(l.automaton.FindState("Walk")), (Pairs{{0, "Run"}, {1, "Run"}, {1, "Idle"}}));
}

TEST_F(AutomatonLoad, DamagedFilesAreReadAsFarAsTheyGo) {
  struct Case {
    const char* text;
    size_t states;
    const char* logged;
  } cases[] = {
      {"Walk", 0, "tronque"},                           // the file ends after a name
      {"Walk \"1 5\" loop", 1, "tronque"},               // in the options
      {"Walk \"1 5\" { go", 1, "tronque"},               // between an event and its target
      {"Walk \"1 5\" { go Run ", 1, "tronque"},          // before the closing brace
      {"Walk \"1 5\" { go \"\" go Run }", 1, "Transition"},  // a pair without a target
      {"Walk \"1 5\" { go \" \" }", 1, "Transition"},
      {"Walk \"1 5\" { go \" 40\" }", 1, nullptr},  // a state named "40"
      {"\"\" \"1 5\" { }", 1, nullptr},                  // an empty name is a name
      {"Walk \"1 5\" { } }} \"1 2\" { }", 2, nullptr},  // a stray "}}" is the next state's name
  };
  for (const Case& c : cases) {
    LogLines().clear();
    Loaded l(c.text);
    EXPECT_TRUE(l.ok) << c.text;
    EXPECT_EQ(l.automaton.GetStates().size(), c.states) << c.text;
    EXPECT_EQ(l.loader.OpenCount(), 0u);
    if (c.logged) {
      ASSERT_EQ(LogLines().size(), 1u) << c.text;
      EXPECT_NE(LogLines()[0].find("Erreur( CSpwAnimationAutomata \\ Load ) : "), std::string::npos) << LogLines()[0];
      EXPECT_NE(LogLines()[0].find(c.logged), std::string::npos) << LogLines()[0];
    } else {
      EXPECT_TRUE(LogLines().empty()) << c.text;
    }
  }
  // A pair without a target adds nothing, the next pair still counts.
  Loaded l("Walk \"1 5\" { go \"\" go Run }");
  EXPECT_EQ(l.automaton.FindState("Walk")->second.transitions.size(), 1u);
}

TEST_F(AutomatonLoad, AFileThatDoesNotOpenLeavesEverything) {
  MemoryLoader loader;
  CSpwStateTable table;
  table["Keep"].isDefault = 1;
  std::string defaultName = "Keep";
  CSpwAnimationAutomata automaton;
  EXPECT_FALSE(automaton.Load("Spr\\None.au2", table, defaultName, &loader, 2));
  EXPECT_EQ(defaultName, "Keep");
  EXPECT_EQ(table.size(), 1u);
  EXPECT_FALSE(automaton.Load("Spr\\None.au2", table, defaultName, nullptr, 2));
  EXPECT_TRUE(LogLines().empty());
}

// ---- Choosing transitions ----------------------------------------------

struct Chooser {
  Loaded l;
  explicit Chooser(const std::string& text) : l(text) {}
  const char* Choose(const std::string& from, const std::string& event) {
    auto* s = l.automaton.ChooseTransition(l.automaton.FindState(from), l.automaton.FindEvent(event));
    return s ? s->first.c_str() : nullptr;
  }
};

TEST(AutomatonChoice, OneCandidateIsTakenWithoutADraw) {
  Chooser c("A \"1 2\" { go \"B 10\" miss Nowhere } B \"1 2\" { }");
  win32::srand(77);
  EXPECT_STREQ(c.Choose("A", "go"), "B");  // 10 % but alone
  EXPECT_EQ(c.Choose("A", "miss"), nullptr);  // not a state
  EXPECT_EQ(c.Choose("A", "default"), nullptr);  // no transition
  EXPECT_EQ(c.Choose("B", "go"), nullptr);
  EXPECT_EQ(c.l.automaton.ChooseTransition(nullptr, 1), nullptr);
  Draws expected(77);
  Draws fresh(77);
  win32::srand(77);
  EXPECT_EQ(fresh.Next(), expected.Next());
}

TEST(AutomatonChoice, PercentagesDecideInFileOrder) {
  Chooser c("A \"1 2\" { go \"B 30\" go \"C 70\" } B \"1 2\" { } C \"1 2\" { }");
  int firsts = 0;
  for (unsigned i = 1; i <= 200; ++i) {
    const unsigned seed = i * 2654435761u;  // the first draw follows the seed closely
    Draws draws(seed);
    const int32_t first = draws.Next();
    const char* expected = first < 30 ? "B" : "C";
    // The last candidate is taken whatever its draw, after one draw of its own.
    const int32_t following = first < 30 ? draws.Next() : (draws.Next(), draws.Next());
    win32::srand(seed);
    ASSERT_STREQ(c.Choose("A", "go"), expected) << seed;
    EXPECT_EQ(static_cast<int32_t>(win32::rand() * static_cast<double>(1.0f / 32767.0f) * 100.0), following);
    firsts += first < 30;
  }
  EXPECT_GT(firsts, 30);  // both branches were seen
  EXPECT_LT(firsts, 100);
}

TEST(AutomatonChoice, EdgePercentagesAndDeadTargets) {
  Chooser c(
      "A \"1 2\" { go \"B 100\" go \"C 0\" } D \"1 2\" { go \"C 0\" go \"B 0\" } "
      "E \"1 2\" { go \"Ghost 100\" go B } B \"1 2\" { } C \"1 2\" { }");
  for (unsigned i = 0; i < 300; ++i) {
    win32::srand(i * 2654435761u);
    ASSERT_STREQ(c.Choose("A", "go"), "B") << i;     // draws never reach 100
    ASSERT_STREQ(c.Choose("D", "go"), "B") << i;     // 0 % is never taken, but the last always is
    ASSERT_EQ(c.Choose("E", "go"), nullptr) << i;    // a chosen ghost ends the choice
  }
  // The largest draw is 99.
  win32::srand(0);
  int32_t highest = 0;
  for (int i = 0; i < 70000; ++i)
    highest = std::max(highest, static_cast<int32_t>(win32::rand() * static_cast<double>(1.0f / 32767.0f) * 100.0));
  EXPECT_EQ(highest, 99);
}

// ---- The cursor ----------------------------------------------------------

class RecordingCursor : public CSpwAnimationAutomataState {
 public:
  std::vector<std::pair<std::string, std::string>> changes;
  void OnChangeState(const std::string& from, const std::string& to) override {
    EXPECT_EQ(GetCurrentStateName(), from);  // called before the move
    changes.emplace_back(from, to);
  }
};

TEST(AutomatonCursor, MovesByEventThenByDefault) {
  Loaded l(
      "Idle \"1 2\" default { default Walk go Run }\n"
      "Walk \"1 2\" { default Idle }\n"
      "Run \"1 2\" { go Walk }\n"
      "Ghost \"1 2\" { go Nowhere default Idle }\n");
  RecordingCursor cursor;
  cursor.Bind(&l.automaton);
  EXPECT_EQ(cursor.GetCurrentStateName(), "Idle");
  EXPECT_EQ(cursor.GetCurrentState(), l.automaton.FindState("Idle"));

  cursor.SetEvent("go");
  EXPECT_EQ(cursor.GetCurrentEvent(), 1);
  EXPECT_TRUE(cursor.Next());
  EXPECT_EQ(cursor.GetCurrentStateName(), "Run");
  EXPECT_EQ(cursor.GetCurrentEvent(), 1);  // kept when the event found a transition
  EXPECT_TRUE(cursor.Next());               // Run goes on the same event
  EXPECT_EQ(cursor.GetCurrentStateName(), "Walk");
  EXPECT_TRUE(cursor.Next());  // no "go" in Walk: its default transition, event cleared
  EXPECT_EQ(cursor.GetCurrentStateName(), "Idle");
  EXPECT_EQ(cursor.GetCurrentEvent(), 0);

  cursor.SetEvent("unknown");
  EXPECT_EQ(cursor.GetCurrentEvent(), 0);
  cursor.SetEvent("go");
  cursor.SetState("Ghost");  // a jump forgets the event
  EXPECT_EQ(cursor.GetCurrentEvent(), 0);
  cursor.SetState("Missing");
  EXPECT_EQ(cursor.GetCurrentStateName(), "Ghost");
  cursor.SetEvent("go");
  EXPECT_TRUE(cursor.Next());  // the only "go" names no state: the default event moves on
  EXPECT_EQ(cursor.GetCurrentStateName(), "Idle");

  const std::vector<std::pair<std::string, std::string>> expected{
      {"Idle", "Run"}, {"Run", "Walk"}, {"Walk", "Idle"}, {"Ghost", "Idle"}};
  EXPECT_EQ(cursor.changes, expected);
}

TEST(AutomatonCursor, StopsWithoutATransition) {
  Loaded l("Idle \"1 2\" default { go End } End \"1 2\" { }");
  RecordingCursor cursor;
  cursor.Bind(&l.automaton);
  EXPECT_FALSE(cursor.Next());  // no event and no default transition
  EXPECT_EQ(cursor.GetCurrentStateName(), "");
  EXPECT_EQ(cursor.GetCurrentState(), nullptr);
  EXPECT_FALSE(cursor.Next());
  EXPECT_TRUE(cursor.changes.empty());

  Loaded none("A \"1 2\" { }");
  CSpwAnimationAutomataState idle;
  idle.Bind(&none.automaton);  // the file named no default state
  EXPECT_EQ(idle.GetCurrentState(), nullptr);
  EXPECT_EQ(idle.GetCurrentStateName(), "");
  CSpwAnimationAutomataState unbound;
  EXPECT_FALSE(unbound.Next());
  unbound.SetEvent("go");
  unbound.SetState("A");
  EXPECT_EQ(unbound.GetCurrentState(), nullptr);
}

TEST(AutomatonCursor, ACopyRunsOnItsOwnStates) {
  auto l = std::make_unique<Loaded>("Idle \"1 2\" default { go Walk } Walk \"1 2\" { go Idle }");
  CSpwAnimationAutomataState cursor;
  cursor.Bind(&l->automaton);
  cursor.SetEvent("go");
  ASSERT_TRUE(cursor.Next());
  CSpwAnimationAutomata copy(l->automaton);
  CSpwAnimationAutomataState copyCursor;
  copyCursor.BindCopy(cursor, &copy);
  l.reset();  // the original goes away
  EXPECT_EQ(copy.GetDefaultState(), copy.FindState("Idle"));
  EXPECT_EQ(copyCursor.GetCurrentState(), copy.FindState("Walk"));
  EXPECT_EQ(copyCursor.GetCurrentEvent(), 1);
  EXPECT_TRUE(copyCursor.Next());
  EXPECT_EQ(copyCursor.GetCurrentStateName(), "Idle");
}

// ---- Finding the file of a sprite -----------------------------------------

class AutomatonFiles : public DataFixture {};

TEST_F(AutomatonFiles, EightNamesInOrder) {
  const char* names[] = {"Spr\\ABCDEFG.au2", "Spr\\ABCD.au2", "Spr\\ABC_EFG.au2", "Spr\\ABC_.au2",
                         "Spr\\ABCDEFG.aut", "Spr\\ABCD.aut", "Spr\\ABC_EFG.aut", "Spr\\ABC_.aut"};
  for (const char* n : names) PutFile(n, "x");
  PutFile("Spr\\ABCDEFG.SPW.au2", "not this");
  for (int i = 0; i < 8; ++i) {
    std::string found;
    int32_t version = 0;
    ASSERT_TRUE(FindSpwAutomatonFile(files_.get(), "Spr\\ABCDEFG.spw", found, version)) << i;
    EXPECT_EQ(found, names[i]);
    EXPECT_EQ(version, i < 4 ? 2 : 1);
    RemoveFile(names[i]);
  }
  std::string found = "none";
  int32_t version = 0;
  EXPECT_FALSE(FindSpwAutomatonFile(files_.get(), "Spr\\ABCDEFG.spw", found, version));
  EXPECT_FALSE(FindSpwAutomatonFile(nullptr, "Spr\\ABCDEFG.spw", found, version));
  EXPECT_EQ(found, "none");
}

TEST_F(AutomatonFiles, ShortNamesAndDrives) {
  struct Case {
    const char* sprite;
    const char* file;
    const char* expected;
  } cases[] = {
      {"AB.spr", "AB_.aut", "AB_.aut"},                // parts beyond the name are empty
      {"Spr/Sub\\ABCD.spr", "Spr\\Sub\\ABC_.au2", "Spr/Sub\\ABC_.au2"},
      {"Spr\\ABCDE", "Spr\\ABC_E.au2", "Spr\\ABC_E.au2"},  // no extension
      {"Spr\\.hidden", "Spr\\.hid_.au2", nullptr},     // the name is empty: only "_" names are tried
      {"Spr\\.hidden", "Spr\\_.au2", "Spr\\_.au2"},
  };
  for (const Case& c : cases) {
    PutFile(c.file, "x");
    std::string found;
    int32_t version = 0;
    EXPECT_EQ(FindSpwAutomatonFile(files_.get(), c.sprite, found, version), c.expected != nullptr) << c.sprite;
    if (c.expected) {
      EXPECT_EQ(found, c.expected);
    }
    RemoveFile(c.file);
  }
}

TEST_F(AutomatonFiles, LoadingBindsTheCursorToTheDefaultState) {
  PutFile("Spr\\Bird.aut", "Sit \"0 4\" default \"loop -1\" { fly Fly }\r\nFly \"5 9\" { default Sit }\r\nend");
  CSpwStateTable table;
  table["Sit"].hasStartPart = 1;
  std::string defaultName;
  CSpwAnimationAutomata automaton;
  CSpwAnimationAutomataState cursor;
  auto* owner = reinterpret_cast<CSpwItem*>(&table);  // any address stands for the item
  ASSERT_TRUE(LoadSpwAutomaton("Spr\\Bird.spr", table, defaultName, automaton, cursor, owner));
  EXPECT_EQ(defaultName, "Sit");
  EXPECT_EQ(cursor.GetOwner(), owner);
  EXPECT_EQ(cursor.GetAutomaton(), &automaton);
  EXPECT_EQ(cursor.GetCurrentStateName(), "Sit");
  EXPECT_EQ(table["Sit"].loopFirst, 0);  // version 1: 0-based
  EXPECT_EQ(table["Sit"].loopLast, 4);
  EXPECT_FALSE(table["Sit"].hasStartPart);
  EXPECT_EQ(table["Fly"].endLast, 9);
  ASSERT_NE(automaton.GetLoader(), nullptr);
  cursor.SetEvent("fly");
  EXPECT_TRUE(cursor.Next());
  EXPECT_EQ(cursor.GetCurrentStateName(), "Fly");

  CSpwStateTable other;
  std::string otherDefault = "kept";
  CSpwAnimationAutomata none;
  CSpwAnimationAutomataState noCursor;
  EXPECT_FALSE(LoadSpwAutomaton("Spr\\Fish.spr", other, otherDefault, none, noCursor, owner));
  EXPECT_EQ(otherDefault, "kept");
  EXPECT_EQ(noCursor.GetAutomaton(), nullptr);
  EXPECT_TRUE(LogLines().empty());
}

}  // namespace
