/*
 * Exercises the script manager through the shared ScriptFixture, which opens the manager, runs
 * code and reads globals and the log back. The tests cover handle numbering, the root script's run
 * and re-run, a second Create and Destroy, per-script creation errors with their logged lines, and
 * the saved stack position. StartCore switches the core to developer mode, optionally with a
 * debugger option, before Create. The test host's hooks decide which bridge is built and what runs
 * when the state opens and closes. Log lines are matched as text, including the program's French
 * messages.
 */
#include "engine/script/lua_debug_server.h"
#include "engine/script/script_package.h"
#include "tests/engine/script/script_test_util.h"
#include "tests/support/script_test_host.h"

#include <string>
#include <vector>

using namespace script_test;

namespace {

using ScriptManagerTest = ScriptFixture;

TEST_F(ScriptManagerTest, HandlesCountUpAndAreNeverGivenBack) {
  // NewScriptHandle hands out the next number itself, so Load's handle is one above it.
  const int first = NewScriptHandle();
  EXPECT_GE(first, 0);
  Open();
  const int32_t a = Load("scp\\A.scp", "A = {}\n");
  EXPECT_EQ(a, first + 1);
  EXPECT_TRUE(manager_->DestroyScript(a));
  // The destroyed handle is not reused: the next one is a + 1.
  EXPECT_EQ(NewScriptHandle(), a + 1);
  EXPECT_EQ(manager_->GetScript(a), nullptr);
}

TEST_F(ScriptManagerTest, CreateRunsTheRootScriptWithTheLibrariesAndPackage) {
  // strlen('abc') + floor(2.5) is 3 + 2, hence r = 5.
  Open("GLOBAL = { n = strlen('abc') + floor(2.5) }\nVersion = 7");
  EXPECT_EQ(Number("Version"), 7);
  Run("r = GLOBAL.n");
  EXPECT_EQ(Number("r"), 5);
  // The package is open: its classes exist, and the user types are known.
  Run("v = Vector3D:new(1, 2, 3); vx = v.x; v:delete()");
  EXPECT_EQ(Number("vx"), 1);
  // The variable operations work on this state.
  EXPECT_EQ(GetCurrentLuaState(), manager_->GetLuaState());
}

TEST_F(ScriptManagerTest, NullRootOpensTheStateOnly) {
  EXPECT_TRUE(manager_->Create(nullptr));
  EXPECT_TRUE(manager_->IsOpen());
  // With no root script, ReInit has nothing to run and fails.
  EXPECT_FALSE(manager_->ReInit());  // no root script to run again
}

TEST_F(ScriptManagerTest, RootScriptErrorsAreLogged) {
  PutScript("Scp\\Global.scp", "x = = 1\n");
  EXPECT_FALSE(manager_->Create("Scp\\Global.scp"));
  // A syntax error logs the Lua error marker, then the path and the manager's message.
  EXPECT_TRUE(Logged("\n/** LUA ERROR\n")) << Log();
  EXPECT_TRUE(Logged("Scp\\Global.scp\n\nErreur ( CScriptManager \\ Create ) : Création de table de script impossible !\n"))
      << Log();
  // The state stays open whatever the root script did.
  EXPECT_TRUE(manager_->IsOpen());
  // A missing root script is a quiet failure.
  ClearLog();
  // A missing file fails without that message.
  EXPECT_FALSE(manager_->Create("Scp\\Missing.scp"));
  EXPECT_FALSE(Logged("Création de table")) << Log();
}

TEST_F(ScriptManagerTest, PathsWithFormatCharactersAreLoggedAsText) {
  PutScript("Scp\\100%s.scp", "x = = 1\n");
  EXPECT_FALSE(manager_->Create("Scp\\100%s.scp"));
  // The percent sign in the path reaches the log as written.
  EXPECT_TRUE(Logged("Scp\\100%s.scp\n")) << Log();
}

TEST_F(ScriptManagerTest, ReInitRunsTheRootAgainWithoutItsLastByte) {
  // The last byte of the file is dropped: a file ending in a blank runs
  // again, one whose last statement ends at the last byte does not.
  PutScript("Scp\\Global.scp", "n = (n or 0) + 1\n");
  ASSERT_TRUE(manager_->Create("Scp\\Global.scp"));
  Run("kept = 'yes'");
  EXPECT_TRUE(manager_->ReInit());
  // "n = (n or 0) + 1\n" without its newline still parses, so n goes from 1 to 2.
  EXPECT_EQ(Number("n"), 2);
  EXPECT_EQ(Text("kept"), "yes");  // the state was not reopened

  PutScript("Scp\\Global.scp", "s = 'abc'");
  ClearLog();
  // Without its last quote, "s = 'abc'" no longer parses, so ReInit fails and logs.
  EXPECT_FALSE(manager_->ReInit());
  EXPECT_TRUE(Logged("CScriptManager::ReInit() : erreur lors de l'exécution de Scp\\Global.scp")) << Log();

  // An empty root file runs as nothing rather than as a negative size.
  PutScript("Scp\\Global.scp", "");
  // A size of 0 would become -1 when the last byte is dropped; the empty file succeeds instead.
  EXPECT_TRUE(manager_->ReInit());
}

TEST_F(ScriptManagerTest, SecondCreateStartsFromNothing) {
  Open("Old = 1");
  const int32_t h = Load("scp\\A.scp", "A = {}\n");
  // A pending action and a loaded script belong to the first state.
  manager_->PostActionNotify(h, "n", "e", nullptr, 0);
  lua_State* first = manager_->GetLuaState();
  ASSERT_TRUE(manager_->Create("Scp\\Global.scp"));
  EXPECT_EQ(manager_->GetScriptCount(), 0u);
  EXPECT_EQ(manager_->GetPendingActionCount(), 0u);
  EXPECT_EQ(manager_->GetScript(h), nullptr);
  // The first state's script vector objects are gone too.
  EXPECT_EQ(CountScriptVectorObjects(first), 0u);
  EXPECT_EQ(Number("Old"), 1);  // run again in the new state
}

TEST_F(ScriptManagerTest, DestroyClosesEverythingAndIsSafeTwice) {
  Open();
  manager_->SetRootPath("C:\\root\\");
  Load("scp\\A.scp", "A = {}\n");
  manager_->Destroy();
  EXPECT_FALSE(manager_->IsOpen());
  EXPECT_EQ(manager_->GetScriptCount(), 0u);
  // The root path is cleared along with the scripts and the current state.
  EXPECT_EQ(manager_->GetRootPath(), "");
  EXPECT_EQ(GetCurrentLuaState(), nullptr);
  manager_->Destroy();
  ClearLog();
  // After Destroy the state is closed, so CreateScript fails and DoString reports an error.
  EXPECT_FALSE(manager_->CreateScript(nullptr, NewScriptHandle(), "scp\\A.scp"));
  EXPECT_TRUE(Logged("Erreur ( CScriptManager \\ CreateScript ) : Erreur objet LUA non ouvert !\n")) << Log();
  EXPECT_NE(manager_->DoString("x = 1"), 0);
}

TEST_F(ScriptManagerTest, CreateScriptFailures) {
  Open();
  const int32_t h = Load("scp\\A.scp", "A = { v = 1 }\n");
  struct Case {
    int32_t handle;
    const char* file;
    const char* line;
  } const cases[] = {
      {NewScriptHandle(), nullptr, "Erreur ( CScriptManager \\ CreateScript ) : Argument invalide !\n"},
      {h, "scp\\B.scp", "Erreur ( CScriptManager \\ CreateScript ) : Handle de script déja utilisé !\n"},
      {NewScriptHandle(), "scp\\Missing.scp",
       "Erreur ( CScriptManager \\ CreateScript ) : Erreur de chargement du script 'scp\\Missing.scp' !\n"},
      {NewScriptHandle(), "", "Erreur ( CScriptManager \\ CreateScript ) : Erreur de chargement du script '' !\n"},
  };
  // B.scp exists only so the used-handle case fails on the handle, not on a missing file; each
  // NewScriptHandle in the table has already consumed its number.
  PutScript("scp\\B.scp", "B = {}\n");
  for (const Case& c : cases) {
    ClearLog();
    EXPECT_FALSE(manager_->CreateScript(nullptr, c.handle, c.file));
    EXPECT_TRUE(Logged(c.line)) << c.line << "\n---\n" << Log();
  }
  // The first script under the used handle is untouched.
  EXPECT_EQ(manager_->GetScript(h)->GetTableName(), "A");
  EXPECT_EQ(manager_->GetScriptCount(), 1u);
}

TEST_F(ScriptManagerTest, DestroyScriptOfUnknownHandle) {
  Open();
  EXPECT_FALSE(manager_->DestroyScript(123456));
  EXPECT_TRUE(Logged("Erreur ( CScriptManager \\ DestroyScript ) : Script introuvable !\n"));
}

TEST_F(ScriptManagerTest, SetRootPathRefusesNull) {
  manager_->SetRootPath("D:\\game\\");
  manager_->SetRootPath(nullptr);
  // The null path is refused and the earlier one kept.
  EXPECT_EQ(manager_->GetRootPath(), "D:\\game\\");
  EXPECT_TRUE(Logged("Erreur ( CScriptManager \\ SetRootPath ) : Argument invalide !\n"));
}

TEST_F(ScriptManagerTest, StackPositionIsSavedAndRestored) {
  Open();
  const int base = manager_->GetStackTop();
  manager_->SaveStackPosition();
  lua_State* L = manager_->GetLuaState();
  lua_pushnumber(L, 1);
  lua_pushnumber(L, 2);
  EXPECT_EQ(manager_->GetStackTop(), base + 2);
  // Restore drops the two pushed numbers back to the saved top.
  manager_->RestoreStackPosition();
  EXPECT_EQ(manager_->GetStackTop(), base);
}

TEST_F(ScriptManagerTest, DeveloperModeReadsOnlyTheCommonFolder) {
  StartCore(true);
  dir_.Put("root/CMN/CMN/Scp/Global.scp", "Where = 'common'\n");
  dir_.Put("root/LOC/FR/MED/Scp/Global.scp", "Where = 'language'\n");
  dir_.Put("root/CMN/MED/Scp/Global.scp", "Where = 'quality'\n");
  // Developer mode reads only the CMN/CMN folder, so the language and quality copies are ignored.
  ASSERT_TRUE(manager_->Create("Scp\\Global.scp")) << Log();
  EXPECT_EQ(Text("Where"), "common");

  dir_.Put("root/CMN/CMN/scp/Bad.scp", "x = = 1\n");
  ClearLog();
  EXPECT_FALSE(manager_->Create("scp\\Bad.scp"));
  // The error names the full path under the root, with backslashes and the name's case kept.
  EXPECT_TRUE(Logged(Root() + "\\CMN\\CMN\\scp\\Bad.scp\n\nErreur ( CScriptManager \\ Create )")) << Log();
}

// A bridge that records what the host tells it.
struct RecordingBridge : CLuaDebugServer {
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  bool Connect(lua_State* L) override {
    Calls().push_back(L ? "connect" : "connect-null");
    // Returning false does not remove the bridge: the test still finds it after Create.
    return false;  // no client found: the bridge stays anyway
  }
  void Disconnect() override { Calls().push_back("disconnect"); }
  bool SendAndWait(int32_t kind, const void*, int32_t size) override {
    Calls().push_back("send " + std::to_string(kind) + " " + std::to_string(size));
    return true;
  }
  void BeginCall(const char* path) override { Calls().push_back(std::string("begin ") + path); }
  void EndCall() override { Calls().push_back("end"); }
  static CLuaDebugServer* Make() { return new RecordingBridge; }
};

TEST_F(ScriptManagerTest, DebuggerBridgeFramesEveryCall) {
  // DEBUGGER=2 enables the bridge as DEBUGGER=1 does.
  StartCore(true, "DEBUGGER=2\r\n");
  TestScriptHost().debugServer = &RecordingBridge::Make;
  RecordingBridge::Calls().clear();
  dir_.Put("root/CMN/CMN/Scp/Global.scp", "function Hello() return 1 end\n");
  dir_.Put("root/CMN/CMN/SCP/A.SCP", "A = { Update = function() return 1 end }\n function A.Initialize() end\n");
  ASSERT_TRUE(manager_->Create("Scp\\Global.scp")) << Log();
  ASSERT_NE(GetLuaDebugServer(), nullptr);
  const int32_t h = NewScriptHandle();
  ASSERT_TRUE(manager_->CreateScript(nullptr, h, "scp\\A.scp"));
  EXPECT_TRUE(manager_->InitializeScript(h));
  EXPECT_TRUE(manager_->ScriptUpdate(h, 5));
  EXPECT_TRUE(manager_->Notify("Hello", ""));
  manager_->Destroy();
  EXPECT_EQ(GetLuaDebugServer(), nullptr);
  const std::string a = Root() + "\\CMN\\CMN\\SCP\\A.SCP";
  // Every run is framed by begin and end with the script's full path; a global function called
  // through Notify gets an empty path; Destroy sends kind 3 with no data, then disconnects.
  const std::vector<std::string> expected = {
      "connect", "begin " + Root() + "\\CMN\\CMN\\Scp\\Global.scp", "end",  // the root script
      "begin " + a, "end",                                                  // loading A
      "begin " + a, "end",                                                  // Initialize
      "begin " + a, "end",                                                  // Update
      "begin ", "end",                                                      // a global function
      "send 3 0", "disconnect"};
  EXPECT_EQ(RecordingBridge::Calls(), expected);
  TestScriptHost().debugServer = nullptr;
}

TEST_F(ScriptManagerTest, NoBridgeWithoutTheDebuggerOption) {
  TestScriptHost().debugServer = &RecordingBridge::Make;
  RecordingBridge::Calls().clear();
  Open();
  // Without the debugger option the factory is never called.
  EXPECT_EQ(GetLuaDebugServer(), nullptr);
  EXPECT_TRUE(RecordingBridge::Calls().empty());
  TestScriptHost().debugServer = nullptr;
}

int Chapter(lua_State* L) {
  lua_pushnumber(L, 42);
  return 1;
}

TEST_F(ScriptManagerTest, CardDatabaseFunctionsOutliveThePackage) {
  // Statics let the captureless hooks report back to the test.
  static lua_State* removedFrom = nullptr;
  static bool stillThere = false;
  TestScriptHost().opened = [](lua_State* L) { lua_register(L, "SetCurChapter", Chapter); };
  // The hook checks that the registered function and the package's Vector3D class are still there,
  // then removes the function and records the state it ran on.
  TestScriptHost().closing = [](lua_State* L) {
    // Removed before the package closes, the state still open.
    lua_getglobal(L, "SetCurChapter");
    stillThere = lua_isfunction(L, -1);
    lua_pop(L, 1);
    lua_getglobal(L, "Vector3D");
    stillThere = stillThere && lua_istable(L, -1);
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setglobal(L, "SetCurChapter");
    removedFrom = L;
  };
  Open("c = SetCurChapter(0)");
  EXPECT_EQ(Number("c"), 42);
  lua_State* L = manager_->GetLuaState();
  manager_->Destroy();
  // The closing hook ran on the state being destroyed, before the package closed.
  EXPECT_EQ(removedFrom, L);
  EXPECT_TRUE(stillThere);
}

TEST_F(ScriptManagerTest, LuaErrorsGoToTheLogAsText) {
  Open();
  EXPECT_NE(manager_->DoString("error('50%s done')"), 0);
  // The error text with its percent sign reaches the log unchanged.
  EXPECT_TRUE(Logged("\n/** LUA ERROR\n50%s done")) << Log();
}

}  // namespace
