/*
 * Exercises the manager's two notification routes. Notify calls a function by owner handle or by
 * global name, pushing arguments by format letter, and answers whether the call returned a nonzero
 * number. PostActionNotify only queues an action record; FlushActions delivers each record first
 * to the core hook, then to the owning script's ActionNotify. The hook's calls and the cursor it
 * sets live in file-level statics, which ActionTest::SetUp resets. The test host's manager pointer
 * is set so the PostAction and Cursor script functions can reach the fixture's manager.
 */
#include "tests/engine/script/script_test_util.h"
#include "tests/support/script_test_host.h"

#include <string>
#include <vector>

using namespace script_test;

namespace {

using NotifyTest = ScriptFixture;

// The callers' convention: the owner's function first, the global
// "Default" + name only when that answered false.
bool NotifyWithDefault(CScriptManager& m, int32_t handle, const char* fn, const char* a, const char* b, const char* c) {
  // Handle -1 means no owner script, so only the global default is tried; for "TriggerNotify" that
  // is the global "DefaultTriggerNotify".
  if (handle != -1 && m.Notify(handle, fn, "sss", a, b, c)) return true;
  return m.Notify((std::string("Default") + fn).c_str(), "sss", a, b, c);
}

// YES returns 1, so the default is skipped and Defaults stays unset. NO returns nothing, which
// counts as false, so Defaults becomes 1. Handle -1 goes straight to the default and makes it 2.
TEST_F(NotifyTest, HandledNotificationKeepsTheDefaultFromRunning) {
  Open("function DefaultTriggerNotify(a, b, c) Defaults = (Defaults or 0) + 1 end");
  const int32_t yes = Load("scp\\Yes.scp", "YES = {}\nfunction YES.TriggerNotify(a, b, c) return 1 end\n");
  const int32_t no = Load("scp\\No.scp", "NO = {}\nfunction NO.TriggerNotify(a, b, c) end\n");
  NotifyWithDefault(*manager_, yes, "TriggerNotify", "Hero", "Enter", "Zone1");
  EXPECT_EQ(Text("Defaults"), "<nil>");
  NotifyWithDefault(*manager_, no, "TriggerNotify", "Hero", "Leave", "Zone1");
  EXPECT_EQ(Number("Defaults"), 1);
  NotifyWithDefault(*manager_, -1, "TriggerNotify", "Hero", "Inside", "Zone1");
  EXPECT_EQ(Number("Defaults"), 2);
}

TEST_F(NotifyTest, FormatLettersPushTheirArguments) {
  // Probe brackets each argument through the vararg table (arg, arg.n) and returns 1, so every
  // call that reaches it answers true.
  Open("function Probe(...) Got = '' for i = 1, arg.n do Got = Got .. '[' .. tostring(arg[i]) .. ']' end return 1 end");
  const int32_t h = Load("scp\\F.scp", "F = { Probe = Probe }\n");
  EXPECT_TRUE(manager_->Notify(h, "Probe", "ssi", "Bob", "End", 5));
  EXPECT_EQ(Text("Got"), "[Bob][End][5]");
  // The letter "d" pushes a double, "f" a float and "i" an integer; 0.25 is exact as a float, so
  // it prints unchanged.
  EXPECT_TRUE(manager_->Notify(h, "Probe", "dfi", 2.5, 0.25f, -7));
  EXPECT_EQ(Text("Got"), "[2.5][0.25][-7]");
  // A null text is pushed as nil, so tostring shows it as nil.
  EXPECT_TRUE(manager_->Notify(h, "Probe", "s", static_cast<const char*>(nullptr)));
  EXPECT_EQ(Text("Got"), "[nil]");
  EXPECT_TRUE(manager_->Notify(h, "Probe", ""));
  EXPECT_EQ(Text("Got"), "");
  EXPECT_TRUE(manager_->Notify("Probe", "ssi", "a", "b", 1));  // the global form
  EXPECT_EQ(Text("Got"), "[a][b][1]");
  // A letter outside the four: nothing is called.
  Run("Got = 'untouched'");
  // The format is checked before anything is called, so Got keeps the value set just above.
  EXPECT_FALSE(manager_->Notify(h, "Probe", "sx", "a", 1));
  EXPECT_EQ(Text("Got"), "untouched");
}

TEST_F(NotifyTest, EveryFailureAnswersFalse) {
  // Zero returns 0 and answers false. Text returns '3', which converts to a nonzero number and
  // answers true. Bad raises an error inside the call.
  Open("function Zero() return 0 end\nfunction Text() return '3' end\nfunction Bad() error('x') end");
  const int32_t h = Load("scp\\G.scp", "G = { Zero = Zero, Text = Text, Bad = Bad, NotFn = 1 }\n");
  lua_State* L = manager_->GetLuaState();
  // The top is recorded so the test can show that no failing path leaves values on the stack.
  const int top = lua_gettop(L);
  EXPECT_FALSE(manager_->Notify(h, "Zero", ""));
  EXPECT_TRUE(manager_->Notify(h, "Text", ""));  // a text that converts counts as a number
  EXPECT_FALSE(manager_->Notify(h, "Bad", ""));
  EXPECT_FALSE(manager_->Notify(h, "NotFn", ""));
  EXPECT_FALSE(manager_->Notify(h, "Missing", ""));
  EXPECT_FALSE(manager_->Notify(4242424, "Zero", ""));
  EXPECT_FALSE(manager_->Notify("Missing", ""));
  EXPECT_FALSE(manager_->Notify("Bad", ""));
  EXPECT_EQ(lua_gettop(L), top);
  // A table that is gone raises outside any protected call: caught and logged.
  Run("G = nil");
  EXPECT_FALSE(manager_->Notify(h, "Zero", ""));
  EXPECT_TRUE(Logged("Erreur dans CScriptManager::Notify() : l'exécution d'une fonction du script G a rencontré une erreur !"))
      << Log();
  EXPECT_EQ(lua_gettop(L), top);
}

// One record per hook call; the texts are copied, and a null text is stored as "<null>" so it can
// be compared.
struct HookCall {
  int32_t handle;
  std::string name, event;
  void* data;
  uint32_t value;
};
std::vector<HookCall>& HookCalls() {
  static std::vector<HookCall> calls;
  return calls;
}
// Last value the hook set on "SetCursor"; the Cursor script function reads it back to show the
// hook runs before the script.
int g_cursor = 0;
// What the core's hook does: select the cursor on "SetCursor", exactly.
void CoreHook(int32_t handle, const char* name, const char* event, void* data, uint32_t value) {
  HookCalls().push_back({handle, name ? name : "<null>", event ? event : "<null>", data, value});
  // The exact comparison means "setcursor" or any other spelling leaves the cursor unchanged.
  if (event && std::string(event) == "SetCursor") g_cursor = static_cast<int>(value);
}

// Lets a script post an action, as item updates and script functions do.
int PostAction(lua_State* L) {
  GetScriptManager()->PostActionNotify(static_cast<int32_t>(lua_tonumber(L, 1)), lua_tostring(L, 2),
                                       lua_tostring(L, 3), nullptr, static_cast<uint32_t>(lua_tonumber(L, 4)));
  return 0;
}
int Cursor(lua_State* L) {
  lua_pushnumber(L, g_cursor);
  return 1;
}

class ActionTest : public ScriptFixture {
 protected:
  // The statics are cleared first so each test starts with an empty hook log and cursor 0.
  void SetUp() override {
    ScriptFixture::SetUp();
    HookCalls().clear();
    g_cursor = 0;
    TestScriptHost().action = &CoreHook;
    Open();
    TestScriptHost().manager = manager_.get();
    lua_register(manager_->GetLuaState(), "PostAction", PostAction);
    lua_register(manager_->GetLuaState(), "Cursor", Cursor);
  }
  // The manager pointer is cleared before the base teardown, so no later test sees a manager that
  // is gone.
  void TearDown() override {
    TestScriptHost().manager = nullptr;
    ScriptFixture::TearDown();
  }
};

// On 'Chain', ACT.ActionNotify posts a child action from inside the flush, which shows that a
// flush also drains actions added during it.
TEST_F(ActionTest, ActionsWaitForTheFlushAndKeepTheirOrder) {
  const int32_t h = Load("scp\\Act.scp",
                         "ACT = { Log = '' }\n"
                         "function ACT.ActionNotify(n, e, d, v)\n"
                         "  ACT.Log = ACT.Log .. n .. ':' .. e .. ':' .. v .. ' '\n"
                         "  if e == 'Chain' then PostAction(" "ACT.handle, 'Child', 'Late', 9) end\n"
                         "end\n");
  Run("ACT.handle = " + std::to_string(h));
  int data = 0;
  std::string name = "First";
  manager_->PostActionNotify(h, name.c_str(), "Chain", &data, 1);
  // The later check that the hook saw "First" proves the record copied the text when it was
  // posted.
  name = "Overwritten";  // the record keeps its own copy
  manager_->PostActionNotify(h, "Second", "Plain", nullptr, 2);
  manager_->PostActionNotify(-1, "Nobody", "Plain", nullptr, 3);
  lua_State* L = manager_->GetLuaState();
  lua_getglobal(L, "ACT");
  lua_pushstring(L, "Log");
  lua_gettable(L, -2);
  // The log is read straight from the stack to show that posting alone delivers nothing to the
  // script.
  EXPECT_STREQ(lua_tostring(L, -1), "");  // nothing delivered before the flush
  lua_pop(L, 2);

  manager_->FlushActions();
  Run("r = ACT.Log");
  // The action posted during the flush comes in the same flush, last.
  EXPECT_EQ(Text("r"), "First:Chain:1 Second:Plain:2 Child:Late:9 ");
  EXPECT_EQ(manager_->GetPendingActionCount(), 0u);
  // There are four hook calls: First, Second, Nobody (handle -1, which only the hook sees) and the
  // child Late.
  ASSERT_EQ(HookCalls().size(), 4u);
  EXPECT_EQ(HookCalls()[0].name, "First");
  EXPECT_EQ(HookCalls()[0].data, &data);
  EXPECT_EQ(HookCalls()[2].handle, -1);  // the hook sees actions for no script
  EXPECT_EQ(HookCalls()[3].event, "Late");
}

TEST_F(ActionTest, TheHookSeesSetCursorBeforeTheScript) {
  const int32_t h = Load("scp\\Cur.scp",
                         "CUR = { Seen = '' }\n"
                         "function CUR.ActionNotify(n, e, d, v) CUR.Seen = CUR.Seen .. Cursor() .. ' ' end\n");
  // The hook sets the cursor to 3 before the script runs, so the script reads 3.
  manager_->PostActionNotify(h, "c", "SetCursor", nullptr, 3);
  // This differs in case, so the hook ignores it, the cursor stays 3 and the result is "3 3 ".
  manager_->PostActionNotify(h, "c", "setcursor", nullptr, 5);  // compared with case
  manager_->FlushActions();
  Run("r = CUR.Seen");
  EXPECT_EQ(Text("r"), "3 3 ");
}

TEST_F(ActionTest, UnknownHandleReachesTheHookThenIsLogged) {
  // An unknown handle still reaches the hook once; only the delivery to a script fails and is
  // logged.
  manager_->PostActionNotify(31337, "x", "y", nullptr, 0);
  manager_->FlushActions();
  EXPECT_EQ(HookCalls().size(), 1u);
  EXPECT_TRUE(Logged("Erreur ( CScriptManager \\ ActionNotifyScript ) : Script introuvable !\n"));
}

TEST_F(ActionTest, DestroyDropsPendingActions) {
  const int32_t h = Load("scp\\A.scp", "A = {}\nfunction A.ActionNotify() Delivered = 1 end\n");
  manager_->PostActionNotify(h, "x", "y", nullptr, 0);
  // Destroy empties the queue, so the flush afterwards calls nothing.
  manager_->Destroy();
  manager_->FlushActions();
  EXPECT_TRUE(HookCalls().empty());
}

TEST_F(ActionTest, NullTextsStayNull) {
  const int32_t h = Load("scp\\N.scp", "N = {}\nfunction N.ActionNotify(n, e) Kinds = type(n) .. ' ' .. type(e) end\n");
  // Null texts reach the script as nil, not as empty strings.
  manager_->PostActionNotify(h, nullptr, nullptr, nullptr, 0);
  manager_->FlushActions();
  EXPECT_EQ(Text("Kinds"), "nil nil");
}

}  // namespace
