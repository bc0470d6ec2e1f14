/*
 * Tests the host's functions that read and write Lua globals by kind, the manager's value
 * accessors by name and kind, and the C calls into the scripts' SaveGlobalArray and
 * LoadGlobalArray. Each test first opens a state whose global script is written under the scratch
 * root. It then calls the C side and checks the globals, the captured log and the Lua stack.
 * SavedArrayTest adds a save file that is created empty in SetUp and closed in TearDown before the
 * base fixture tears down. The round-trip test registers two float primitives after every Open,
 * because each Open builds a new state.
 */
#include "platform/win32/msvcrt_stdio.h"
#include "tests/engine/script/script_test_util.h"

#include <string>

using namespace script_test;

namespace {

using VariablesTest = ScriptFixture;

// The global script defines values of each kind. Each reader below answers true while the state is
// open, even for missing or mismatched globals.
TEST_F(VariablesTest, ReadingGlobalsByKind) {
  Open("bTwo = 2\nbOneText = '1'\nbOne = 1\nnText = '2.5'\nnNum = 3\nsText = 'abc'\nt = {}\nT = { n = 4.5, s = 'x' }");
  struct BoolCase {
    const char* name;
    bool expected;
  } const bools[] = {{"bTwo", false}, {"bOneText", true}, {"bOne", true}, {"bMissing", false}, {"t", false}};
  for (const BoolCase& c : bools) {
    // The flag starts as the opposite of the expectation, so the check fails if the reader leaves
    // it untouched.
    bool flag = !c.expected;
    EXPECT_TRUE(GetScriptVarBool(c.name, &flag));
    EXPECT_EQ(flag, c.expected) << c.name;
  }
  float f = -1;
  EXPECT_TRUE(GetScriptVarFloat("nText", &f));
  EXPECT_EQ(f, 2.5f);
  // A missing global and a non-numeric text both read as 0.
  EXPECT_TRUE(GetScriptVarFloat("nMissing", &f));
  EXPECT_EQ(f, 0.0f);
  EXPECT_TRUE(GetScriptVarFloat("sText", &f));
  EXPECT_EQ(f, 0.0f);

  std::string s = "old";
  EXPECT_TRUE(GetScriptVarString("nNum", &s));
  EXPECT_EQ(s, "3");
  EXPECT_TRUE(GetScriptVarString("sText", &s));
  EXPECT_EQ(s, "abc");
  // A table gives an empty text rather than leaving "old" in place.
  EXPECT_TRUE(GetScriptVarString("t", &s));
  EXPECT_EQ(s, "");

  f = -1;
  EXPECT_TRUE(GetScriptTableVarFloat("T", "n", &f));
  EXPECT_EQ(f, 4.5f);
  // Only a numeric field of a table global is read. A text field, a missing key, a global that is
  // no table and a missing global all leave the float at -1.
  for (auto [table, key] : {std::pair{"T", "s"}, {"T", "missing"}, {"nNum", "n"}, {"Nope", "n"}}) {
    f = -1;
    EXPECT_TRUE(GetScriptTableVarFloat(table, key, &f));
    EXPECT_EQ(f, -1.0f) << table << "." << key;  // left unchanged
  }
}

TEST_F(VariablesTest, WritingGlobals) {
  Open();
  // Flags are stored as the numbers 1 and 0, so Number reads them back.
  EXPECT_TRUE(SetScriptVarBool("bFlag", true));
  EXPECT_EQ(Number("bFlag"), 1);
  EXPECT_TRUE(SetScriptVarBool("bFlag", false));
  EXPECT_EQ(Number("bFlag"), 0);
  EXPECT_TRUE(SetScriptVarFloat("nVolume1", 0.75f));
  EXPECT_EQ(Number("nVolume1"), 0.75);
  EXPECT_TRUE(SetScriptVarString("sDialName", "Intro"));
  EXPECT_EQ(Text("sDialName"), "Intro");
  // A null text sets the global to nil, which the string reader then gives as an empty text.
  EXPECT_TRUE(SetScriptVarString("sDialName", nullptr));
  EXPECT_EQ(Text("sDialName"), "<nil>");
  std::string s = "old";
  GetScriptVarString("sDialName", &s);
  EXPECT_EQ(s, "");
}

TEST_F(VariablesTest, ASavedValueReplacesAnyNumberTextOrNothingButNoFunctionTableOrUserdata) {
  // Lua converts numbers and numeric texts freely: a saved number, flag,
  // text or nothing takes the place of a global holding any of them. What
  // only the scripts build (a function, a table, a userdata) stays, with
  // one log line, and the answer is still true.
  Open("function Script() return 1 end");
  // The userdata case is set straight onto this state through the C API.
  lua_State* L = GetCurrentLuaState();
  struct Held {
    const char* type;
    const char* code;
    bool kept;
  } const helds[] = {{"nil", "G = nil", false},          {"number", "G = 3", false},
                     {"string", "G = 'ink'", false},     {"string", "G = '12'", false},
                     {"table", "G = { 1 }", true},       {"function", "G = Script", true},
                     {"userdata", nullptr, true}};
  struct Saved {
    const char* type;
    bool (*restore)();
    const char* text;  // the global afterwards, as Text reads it
  } const saveds[] = {
      {"number", [] { return RestoreScriptVarFloat("G", 2.5f); }, "2.5"},
      {"number", [] { return RestoreScriptVarBool("G", true); }, "1"},
      {"string", [] { return RestoreScriptVarString("G", "Gaspard"); }, "Gaspard"},
      {"nil", [] { return RestoreScriptVarString("G", nullptr); }, "<nil>"},
  };
  // Every held kind is crossed with every saved kind, giving 7 × 4 = 28 cases, each named by the
  // trace.
  for (const Held& held : helds)
    for (const Saved& saved : saveds) {
      SCOPED_TRACE(std::string(held.code ? held.code : "G = userdata") + " <- " + saved.type + " " + saved.text);
      if (held.code) {
        Run(held.code);
      } else {
        // A static gives the userdata a pointer that outlives each pass of the loop.
        static int anchor = 0;
        lua_pushuserdata(L, &anchor);
        lua_setglobal(L, "G");
      }
      // The log is cleared so that the count below sees only the restore call's line.
      ClearLog();
      EXPECT_TRUE(saved.restore());
      // The type is read back through a global, since Text reads only globals.
      Run("Kind = type(G)");
      if (held.kept) {
        EXPECT_EQ(Text("Kind"), held.type);
        EXPECT_EQ(CountLogged("Erreur ( SetScriptVar ) : la variable G"), 1u) << Log();
      } else {
        EXPECT_EQ(Text("Kind"), saved.type);
        EXPECT_EQ(Text("G"), saved.text);
        EXPECT_EQ(Log(), "");
      }
    }
}

TEST_F(VariablesTest, WithoutAnOpenStateNothingIsTouched) {
  // Before Open there is no state. The getters answer false yet still reset their outputs to 0,
  // false and an empty text.
  float f = 9;
  bool b = true;
  std::string s = "x";
  EXPECT_FALSE(GetScriptVarFloat("n", &f));
  EXPECT_FALSE(GetScriptVarBool("b", &b));
  EXPECT_FALSE(GetScriptVarString("s", &s));
  EXPECT_FALSE(SetScriptVarFloat("n", 1));
  EXPECT_EQ(f, 0.0f);
  EXPECT_FALSE(b);
  EXPECT_EQ(s, "");
  Open();
  // Once Destroy has closed the state, the setter answers false instead of writing into it.
  manager_->Destroy();
  EXPECT_FALSE(SetScriptVarBool("b", true));  // the closed state is not used
}

TEST_F(VariablesTest, ValuesByNameAndKind) {
  Open("sName = 'Rex'\nnAge = 7\nt = {}");
  // The kinds used here are 0 for nil, 1 for a number and 2 for a text. A table is refused with a
  // log line, but the getter still answers true.
  CScriptManager::Value v;
  int kind = -1;
  EXPECT_TRUE(manager_->GetValueWithName("sName", &kind, &v));
  EXPECT_EQ(kind, 2);
  EXPECT_STREQ(v.text, "Rex");
  EXPECT_TRUE(manager_->GetValueWithName("nAge", &kind, &v));
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(v.number, 7.0f);
  EXPECT_TRUE(manager_->GetValueWithName("nothing", &kind, &v));
  EXPECT_EQ(kind, 0);
  kind = -1;
  EXPECT_TRUE(manager_->GetValueWithName("t", &kind, &v));
  EXPECT_EQ(kind, -1);  // unchanged
  EXPECT_TRUE(Logged("Erreur ( CScriptManager \\ GetValueWithName ) : Type non supporté par cette fonction !"));
  // A null name is the one case shown where the getter answers false.
  EXPECT_FALSE(manager_->GetValueWithName(nullptr, &kind, &v));
  EXPECT_TRUE(Logged("Erreur ( CScriptManager \\ GetValueWithName ) : Argument 1 invalide !"));

  const float number = 1.5f;
  const char* text = "hello";
  EXPECT_TRUE(manager_->SetValueWithName("nNew", 1, &number));
  EXPECT_EQ(Number("nNew"), 1.5);
  EXPECT_TRUE(manager_->SetValueWithName("sNew", 2, &text));
  EXPECT_EQ(Text("sNew"), "hello");
  EXPECT_TRUE(manager_->SetValueWithName("sNew", 0, nullptr));
  EXPECT_EQ(Text("sNew"), "<nil>");
  // An unknown kind is logged and the global is kept, yet the setter answers true.
  EXPECT_TRUE(manager_->SetValueWithName("nNew", 7, &number));
  EXPECT_EQ(Number("nNew"), 1.5);  // unchanged
  EXPECT_TRUE(Logged("Erreur ( CScriptManager \\ SetValueWithName ) : Type 7 non supporté par cette fonction !"));
  ClearLog();
  // A number kind with null data and a null name both answer false, and each logs the same line,
  // so the count is 2.
  EXPECT_FALSE(manager_->SetValueWithName("x", 1, nullptr));
  EXPECT_FALSE(manager_->SetValueWithName(nullptr, 0, nullptr));
  EXPECT_EQ(CountLogged("Erreur ( CScriptManager \\ SetValueWithName ) : Argument invalide !"), 2u);
}

class SavedArrayTest : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    path_ = (dir_.path() / "save.bin").string();
    // "w+b" creates or truncates the file for every test, so FileSize starts at 0.
    file_ = win32::fopen(path_.c_str(), "w+b");
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    if (file_) win32::fclose(file_);
    ScriptFixture::TearDown();
  }
  // This moves the file position to the end, so any later read must seek back first.
  long FileSize() {
    win32::fseek(file_, 0, SEEK_END);
    return win32::ftell(file_);
  }
  std::string path_;
  win32::FILE* file_ = nullptr;
};

TEST_F(SavedArrayTest, TheGameFunctionsReceiveTheFileAndName) {
  // The scripts copy their arguments into globals, so the test can see what the C calls passed.
  Open("function SaveGlobalArray(f, name) SavedFile = f SavedName = name end\n"
       "function LoadGlobalArray(f, extra) LoadedFile = f LoadedExtra = extra end");
  EXPECT_TRUE(CallSaveGlobalArray(file_, "tInventory"));
  EXPECT_TRUE(CallLoadGlobalArray(file_));
  lua_State* L = manager_->GetLuaState();
  for (const char* global : {"SavedFile", "LoadedFile"}) {
    lua_getglobal(L, global);
    // The FILE pointer reaches Lua as a plain userdata holding the pointer itself.
    EXPECT_EQ(lua_tag(L, -1), LUA_TUSERDATA) << global;  // plain userdata
    EXPECT_EQ(lua_touserdata(L, -1), static_cast<void*>(file_)) << global;
    lua_pop(L, 1);
  }
  EXPECT_EQ(Text("SavedName"), "tInventory");
  EXPECT_EQ(Text("LoadedExtra"), "<nil>");
}

TEST_F(SavedArrayTest, MissingFunctionsAnswerFalseAndWriteNothing) {
  // LoadGlobalArray is a number and SaveGlobalArray is absent. Both calls answer false, nothing
  // reaches the file, and the stack top is unchanged.
  Open("LoadGlobalArray = 3");
  const int top = manager_->GetStackTop();
  EXPECT_FALSE(CallSaveGlobalArray(file_, "t"));
  EXPECT_FALSE(CallLoadGlobalArray(file_));
  EXPECT_EQ(FileSize(), 0);
  EXPECT_EQ(manager_->GetStackTop(), top);
}

TEST_F(SavedArrayTest, ALuaErrorInsideStillAnswersTrue) {
  // An error raised inside the Lua function is logged under the LUA ERROR header, and the call
  // still answers true.
  Open("function LoadGlobalArray(f) error('corrupt array') end");
  EXPECT_TRUE(CallLoadGlobalArray(file_));
  EXPECT_TRUE(Logged("\n/** LUA ERROR\n")) << Log();
  EXPECT_TRUE(Logged("corrupt array")) << Log();
}

// Stand-ins for the save-array primitives of the script API: a float per
// value, written to and read from the save file at its position.
int TestWriteNumber(lua_State* L) {
  // Argument 1 is the save file and argument 2 the value, narrowed to a 4-byte float.
  const float v = static_cast<float>(lua_tonumber(L, 2));
  win32::fwrite(&v, sizeof v, 1, static_cast<win32::FILE*>(lua_touserdata(L, 1)));
  return 0;
}
int TestReadNumber(lua_State* L) {
  float v = 0;
  // A read of fewer than 4 bytes raises a Lua error, which the cut-file case below relies on.
  if (win32::fread(&v, sizeof v, 1, static_cast<win32::FILE*>(lua_touserdata(L, 1))) != 1) lua_error(L, "short save file");
  lua_pushnumber(L, v);
  return 1;
}

TEST_F(SavedArrayTest, AnArrayRoundTripsThroughTheSaveFile) {
  const std::string functions =
      "function SaveGlobalArray(f, name)\n"
      "  local t = getglobal(name)\n"
      "  WriteNumber(f, getn(t))\n"
      "  for i = 1, getn(t) do WriteNumber(f, t[i]) end\n"
      "end\n"
      "function LoadGlobalArray(f)\n"
      "  local n = ReadNumber(f)\n"
      "  tLoaded = {}\n"
      "  for i = 1, n do tLoaded[i] = ReadNumber(f) end\n"
      "end\n";
  // Open builds a new state, so the primitives must be registered again after each Open, before
  // the Lua functions call them.
  auto open = [&] {
    Open(functions);
    lua_register(manager_->GetLuaState(), "WriteNumber", TestWriteNumber);
    lua_register(manager_->GetLuaState(), "ReadNumber", TestReadNumber);
  };
  open();
  Run("tScores = { 3, 1.5, -2 }");
  EXPECT_TRUE(CallSaveGlobalArray(file_, "tScores"));
  // 4 bytes for the count plus 4 for each of the 3 values gives 16.
  EXPECT_EQ(FileSize(), 16);

  // A new state reads it back.
  manager_->Destroy();
  open();
  // The file is rewound because FileSize left the position at the end.
  win32::fseek(file_, 0, SEEK_SET);
  EXPECT_TRUE(CallLoadGlobalArray(file_));
  Run("r = tLoaded[1] .. ' ' .. tLoaded[2] .. ' ' .. tLoaded[3] .. ' ' .. getn(tLoaded)");
  EXPECT_EQ(Text("r"), "3 1.5 -2 3");

  // A save file cut short: the Lua error is logged, the call still answers
  // true and the save manager goes on.
  win32::fclose(file_);
  // The file is reopened to read its first 6 bytes, then "w+b" truncates it and only those bytes
  // are written back. That leaves the 4-byte count and 2 bytes of the first value, so reading the
  // first value fails.
  file_ = win32::fopen(path_.c_str(), "r+b");
  char head[6];
  ASSERT_EQ(win32::fread(head, 1, 6, file_), 6u);
  win32::fclose(file_);
  file_ = win32::fopen(path_.c_str(), "w+b");
  win32::fwrite(head, 1, 6, file_);
  win32::fseek(file_, 0, SEEK_SET);
  ClearLog();
  EXPECT_TRUE(CallLoadGlobalArray(file_));
  EXPECT_TRUE(Logged("short save file")) << Log();
}

TEST_F(SavedArrayTest, NoStateNoCall) {
  // With no state open, neither script function is called, and both calls answer false.
  EXPECT_FALSE(CallSaveGlobalArray(file_, "t"));
  EXPECT_FALSE(CallLoadGlobalArray(file_));
}

}  // namespace
