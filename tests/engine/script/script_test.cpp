/*
 * Exercises CScript and the manager's per-handle wrappers. It covers the table name derived from a
 * file path; the Create, Initialize, UnInitialize and Destroy steps; and how each notification
 * wrapper passes its engine arguments. It also checks which return values count as true, that the
 * notification functions a script has are recorded at load, and the log line each wrapper writes
 * for an unknown handle or a replaced table. Further tests show that a script destroyed during its
 * own call is freed after it, and that scripts load from an archive listed in the install table or
 * through the file manager outside developer mode.
 */
#include "engine/script/script.h"
#include "tests/engine/script/script_test_util.h"

#include "lua40/tolua/tolua.h"
#include "tools/files/bigfile_writer.h"
#include "tools/files/install_writer.h"
#include "tests/support/script_test_host.h"

#include <string>

using namespace script_test;

namespace {

using ScriptTest = ScriptFixture;

TEST(ScriptTableName, FromTheFileName) {
  struct Case {
    const char* file;
    const char* table;
  } const cases[] = {
      {"scp\\Interface\\Atelier.scp", "ATELIER"},
      {"Scp\\Global.scp", "GLOBAL"},
      {"a\\x.y", "X.Y"},             // shorter than four characters: kept whole
      {"scp/menu/page.scp", "SCP/MENU/PAGE"},  // a forward slash is no separator
      {"abcd", ""},
      {"dir\\", ""},
  };
  // The name is the text after the last backslash, less its last four characters, in capitals.
  // "scp\\Interface\\Atelier.scp" gives "Atelier.scp", then "ATELIER". "x.y" has only three
  // characters and is kept whole. "abcd" loses all four characters and gives an empty name.
  for (const Case& c : cases) EXPECT_EQ(CScript::TableNameOf(c.file), c.table) << c.file;
}

TEST_F(ScriptTest, LoadSetsTheTableAndThisAndOwner) {
  Open();
  int owner = 0;
  const int32_t h = Load("scp\\Interface\\Atelier.scp",
                         "ATELIER = {}\n"
                         "function ATELIER.Initialize() InitSelf = ATELIER.this end\n"
                         "function ATELIER.UnInitialize() Uninit = 1 end\n",
                         &owner);
  CScript* script = manager_->GetScript(h);
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->GetTableName(), "ATELIER");
  // The stored path is in capitals, although the file was loaded by its mixed-case name.
  EXPECT_EQ(script->GetFilePath(), "SCP\\INTERFACE\\ATELIER.SCP");
  EXPECT_EQ(script->GetOwner(), &owner);
  EXPECT_TRUE(manager_->InitializeScript(h));
  lua_State* L = manager_->GetLuaState();
  lua_getglobal(L, "InitSelf");
  // ATELIER.this is a userdata holding the CScript's address, with the CScript tag, so the script
  // can pass itself to bound functions.
  EXPECT_EQ(lua_touserdata(L, -1), script);
  EXPECT_EQ(lua_tag(L, -1), tolua_tag(L, "CScript"));
  lua_pop(L, 1);
  EXPECT_TRUE(manager_->UnInitializeScript(h));
  EXPECT_EQ(Number("Uninit"), 1);
  EXPECT_TRUE(manager_->IsLoadedScript(script));
  EXPECT_TRUE(manager_->DestroyScript(h));
  EXPECT_FALSE(manager_->IsLoadedScript(script));  // `this` in Lua now names nothing
}

TEST_F(ScriptTest, MissingInitializeFailsThroughLua) {
  Open();
  const int32_t h = Load("scp\\Bare.scp", "BARE = {}\n");
  // With no Initialize in the table, the call fails inside Lua, which logs the Lua error marker;
  // UnInitializeScript fails the same way.
  EXPECT_FALSE(manager_->InitializeScript(h));
  EXPECT_TRUE(Logged("\n/** LUA ERROR\n")) << Log();
  EXPECT_FALSE(manager_->UnInitializeScript(h));
}

TEST_F(ScriptTest, AFileWithoutItsTableIsRefused) {
  Open();
  PutScript("scp\\NoTable.scp", "Something = 1\n");
  // The file runs but never defines NOTABLE, the table its name calls for, so it is refused and
  // logged; a syntax error is refused too.
  EXPECT_FALSE(manager_->CreateScript(nullptr, NewScriptHandle(), "scp\\NoTable.scp"));
  EXPECT_TRUE(Logged("Erreur de chargement du script 'scp\\NoTable.scp'")) << Log();
  PutScript("scp\\Broken.scp", "BROKEN = {\n");
  EXPECT_FALSE(manager_->CreateScript(nullptr, NewScriptHandle(), "scp\\Broken.scp"));
}

TEST_F(ScriptTest, SecondCreateOnTheSameObjectFails) {
  Open();
  PutScript("scp\\A.scp", "A = {}\n");
  CScript script(manager_.get());
  // The null root path fails, yet the same object can still be created afterwards; only a
  // successful Create makes the next one fail.
  EXPECT_FALSE(script.Create(nullptr, "scp\\A.scp", nullptr));  // null root path
  EXPECT_TRUE(script.Create(nullptr, "scp\\A.scp", ""));
  EXPECT_FALSE(script.Create(nullptr, "scp\\A.scp", ""));
}

TEST_F(ScriptTest, NotificationsReceiveTheEngineArguments) {
  Open();
  const int32_t h = Load("scp\\Scene.scp",
                         "SCENE = {}\n"
                         "function SCENE.ZoneClicNotify(n, a, b) Got = 'zone ' .. n .. a .. b return 1 end\n"
                         "function SCENE.SoundNotify(n, a, b, c) Got = 'sound ' .. n .. a .. b .. c end\n"
                         "function SCENE.SpriteAnimNotify(n, m, a, b, c) Got = 'anim ' .. n .. m .. a .. b .. c end\n"
                         "function SCENE.SpriteNotify(n, a, b) Got = 'sprite ' .. n .. a .. b end\n"
                         "function SCENE.ActionNotify(n, e, d, v) Got = 'action ' .. n .. e .. tag(d) .. v end\n"
                         "function SCENE.WidgetNotify(i, e, s, t) Got = 'widget ' .. i .. e .. '[' .. s .. ']' .. t end\n"
                         "function SCENE.Update(t) Got = 'update ' .. t return 1 end\n");
  int data = 0;
  // The flags arrive in Lua as the numbers 1 and 0, so concatenation gives "Door10".
  EXPECT_TRUE(manager_->ZoneClicNotifyScript(h, "Door", true, false));
  EXPECT_EQ(Text("Got"), "zone Door10");
  manager_->SoundNotifyScript(h, "Step", false, true, 255);
  EXPECT_EQ(Text("Got"), "sound Step01255");
  manager_->SpriteAnimNotifyScript(h, "Bird", "Fly", true, false, true);
  EXPECT_EQ(Text("Got"), "anim BirdFly101");
  manager_->SpriteNotifyScript(h, "Lamp", false, false);
  EXPECT_EQ(Text("Got"), "sprite Lamp00");
  // The data pointer is pushed as a plain userdata, with tag 0. The value 4000000000 is above the
  // largest int32 but arrives whole, so it is passed unsigned.
  EXPECT_TRUE(manager_->ActionNotifyScript(h, "Item", "Take", &data, 4000000000u));
  EXPECT_EQ(Text("Got"), "action ItemTake04000000000");  // plain userdata: tag 0
  manager_->WidgetNotifyScript(h, "WOk", "Drop", "WBag", "typed");
  EXPECT_EQ(Text("Got"), "widget WOkDrop[WBag]typed");
  // The null source reaches the script as an empty text: the concatenation succeeds with nothing
  // between the brackets.
  manager_->WidgetNotifyScript(h, "WOk", "Clic", nullptr, "");
  EXPECT_EQ(Text("Got"), "widget WOkClic[]");
  // The largest uint32, 4294967295, passes through Update without wrapping.
  EXPECT_TRUE(manager_->ScriptUpdate(h, 4294967295u));
  EXPECT_EQ(Text("Got"), "update 4294967295");
}

// The cases show three rules. ZoneClicNotify and Update answer true only for a nonzero number, or
// a text that converts to one. ActionNotify answers false only for a value that converts to 0.
// When a function is missing at load, all three answer true.
TEST_F(ScriptTest, ResultRules) {
  Open();
  // Per script: what its functions return; then the expected answers of
  // ZoneClicNotify, ActionNotify and Update.
  struct Case {
    const char* body;  // the functions' return statement, or "" for none
    bool defined;
    bool zone, action, update;
  } const cases[] = {
      {"", true, false, true, false},            // nothing returned
      {"return 0", true, false, false, false},
      {"return 1", true, true, true, true},
      {"return 2", true, true, true, true},
      {"return '0'", true, false, false, false},  // a text that converts
      {"return 'x'", true, false, true, false},
      {"return nil", true, false, true, false},
      {"error('boom')", true, false, true, false},  // a Lua error ends only the call
      {nullptr, false, true, true, true},         // the functions are missing
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own table, R0, R1 and so on, so the scripts loaded in one state do not
    // overwrite each other.
    const std::string table = "R" + std::to_string(n++);
    std::string text = table + " = {}\n";
    if (c.defined)
      for (const char* f : {"ZoneClicNotify", "ActionNotify", "Update"})
        text += "function " + table + "." + f + "() " + c.body + " end\n";
    const int32_t h = Load("scp\\" + table + ".scp", text);
    lua_State* L = manager_->GetLuaState();
    const int top = lua_gettop(L);
    EXPECT_EQ(manager_->ZoneClicNotifyScript(h, "z", true, true), c.zone) << table;
    EXPECT_EQ(manager_->ActionNotifyScript(h, "n", "e", nullptr, 0), c.action) << table;
    EXPECT_EQ(manager_->ScriptUpdate(h, 0), c.update) << table;
    // Every result rule, errors included, must leave the stack exactly as it was found.
    EXPECT_EQ(lua_gettop(L), top) << table;  // the stack is left as found
  }
}

TEST_F(ScriptTest, NotificationFlagsAreFixedAtLoad) {
  Open();
  const int32_t h = Load("scp\\Late.scp",
                         "LATE = {}\n"
                         "function LATE.SpriteNotify() Calls = (Calls or 0) + 1 end\n");
  // Only functions present when the file loads are recorded, so a SoundNotify added later is never
  // called.
  Run("function LATE.SoundNotify() Sounds = 1 end");  // added after loading: never called
  manager_->SoundNotifyScript(h, "s", true, true, 0);
  EXPECT_EQ(Text("Sounds"), "<nil>");
  manager_->SpriteNotifyScript(h, "s", true, true);
  EXPECT_EQ(Number("Calls"), 1);
  // SpriteNotify was recorded at load, so it is still looked up at each call; now absent, it is
  // skipped without counting.
  Run("LATE.SpriteNotify = nil");  // removed later: looked up and skipped
  manager_->SpriteNotifyScript(h, "s", true, true);
  EXPECT_EQ(Number("Calls"), 1);
  // Without the function at load the zone and action answers are true.
  EXPECT_TRUE(manager_->ZoneClicNotifyScript(h, "z", true, true));
  EXPECT_TRUE(manager_->ActionNotifyScript(h, "n", "e", nullptr, 0));
}

// Unlike the missing-at-load case, an ActionNotify recorded at load but removed later answers
// false.
TEST_F(ScriptTest, RemovedActionNotifyAnswersFalse) {
  Open();
  const int32_t h = Load("scp\\Act.scp", "ACT = {}\nfunction ACT.ActionNotify() return 1 end\n");
  Run("ACT.ActionNotify = nil");
  EXPECT_FALSE(manager_->ActionNotifyScript(h, "n", "e", nullptr, 0));
}

TEST_F(ScriptTest, WidgetNotifyThatIsNoFunctionIsLoggedEachTime) {
  Open();
  // The field exists but is a number, so each call logs "fonction introuvable" again; the count of
  // 2 matches the two calls.
  const int32_t h = Load("scp\\W.scp", "W = { WidgetNotify = 3 }\n");
  manager_->WidgetNotifyScript(h, "a", "Enter", nullptr, "");
  manager_->WidgetNotifyScript(h, "a", "Leave", nullptr, "");
  EXPECT_EQ(CountLogged("Erreur dans CScript::WidgetNotify() : script W, fonction introuvable !"), 2u) << Log();
}

TEST_F(ScriptTest, ATableReplacedByAnotherValueIsCaughtAndLogged) {
  Open();
  const int32_t h = Load("scp\\Gone.scp",
                         "GONE = {}\n"
                         "function GONE.Initialize() end\n"
                         "function GONE.ZoneClicNotify() return 0 end\n"
                         "function GONE.ActionNotify() return 1 end\n"
                         "function GONE.SoundNotify() end\n"
                         "function GONE.WidgetNotify() end\n");
  // Replacing the table with a number makes every lookup raise. Each wrapper catches this and logs
  // its own line; the answers still differ: zone true, action false, update true, Initialize
  // false.
  Run("GONE = 5");
  lua_State* L = manager_->GetLuaState();
  const int top = lua_gettop(L);
  ClearLog();
  EXPECT_TRUE(manager_->ZoneClicNotifyScript(h, "z", true, true));
  EXPECT_FALSE(manager_->ActionNotifyScript(h, "n", "e", nullptr, 0));
  EXPECT_TRUE(manager_->ScriptUpdate(h, 0));
  manager_->SoundNotifyScript(h, "s", true, true, 1);
  manager_->WidgetNotifyScript(h, "w", "Clic", nullptr, "");
  EXPECT_FALSE(manager_->InitializeScript(h));
  EXPECT_EQ(lua_gettop(L), top);
  for (const char* line :
       {"Erreur dans CScript::ZoneClicNotify() : l'exécution d'une fonction du script GONE a rencontré une erreur !",
        "Erreur dans CScript::ActionNotify() : l'exécution d'une fonction du script GONE a rencontré une erreur !",
        "Erreur dans CScript::Update() : l'exécution d'une fonction du script GONE a rencontré une erreur !",
        "Erreur dans CScript::SoundNotify() : l'exécution d'une fonction du script GONE a rencontré une erreur !",
        "Erreur dans CScript::WidgetNotify() : l'exécution d'une fonction du script GONE a rencontré une erreur !",
        "Erreur ( CScript \\ Initialize ) : L'execution d'une fonction du script GONE a rencontrée une erreur !\n"})
    EXPECT_TRUE(Logged(line)) << line << "\n---\n" << Log();
}

TEST_F(ScriptTest, UnknownHandlesAreLoggedPerWrapper) {
  Open();
  const int32_t h = 987654;
  EXPECT_FALSE(manager_->InitializeScript(h));
  EXPECT_FALSE(manager_->UnInitializeScript(h));
  EXPECT_FALSE(manager_->ScriptUpdate(h, 0));
  EXPECT_FALSE(manager_->ZoneClicNotifyScript(h, "z", true, true));
  manager_->SoundNotifyScript(h, "s", true, true, 0);
  manager_->SpriteAnimNotifyScript(h, "a", "b", true, true, true);
  manager_->SpriteNotifyScript(h, "s", true, true);
  EXPECT_FALSE(manager_->ActionNotifyScript(h, "n", "e", nullptr, 0));
  manager_->WidgetNotifyScript(h, "w", "Clic", nullptr, "");
  // Each wrapper logs its own name in the "Script introuvable" line, so the check runs once per
  // wrapper.
  for (const char* wrapper : {"InitializeScript", "UnInitializeScript", "ScriptUpdate", "ZoneClicNotifyScript",
                              "SoundNotifyScript", "SpriteAnimNotifyScript", "SpriteNotifyScript", "ActionNotifyScript",
                              "WidgetNotifyScript"})
    EXPECT_TRUE(Logged(std::string("Erreur ( CScriptManager \\ ") + wrapper + " ) : Script introuvable !\n")) << wrapper;
}

TEST_F(ScriptTest, DestroyedHandleIsUnknown) {
  Open();
  const int32_t h = Load("scp\\A.scp", "A = {}\nfunction A.Initialize() end\n");
  // Once destroyed, the handle behaves like one that was never loaded.
  EXPECT_TRUE(manager_->DestroyScript(h));
  EXPECT_FALSE(manager_->InitializeScript(h));
  EXPECT_TRUE(Logged("Erreur ( CScriptManager \\ InitializeScript ) : Script introuvable !\n"));
}

// A script function that destroys a script by handle, as the script API's
// owners may do from inside a notification.
int DestroyByHandle(lua_State* L) {
  // The handle arrives as a Lua number and is converted back to an int32 before DestroyScript is
  // called.
  GetScriptManager()->DestroyScript(static_cast<int32_t>(lua_tonumber(L, 1)));
  return 0;
}

TEST_F(ScriptTest, AScriptDestroyedFromInsideItsOwnCallIsFreedAfterIt) {
  Open();
  TestScriptHost().manager = manager_.get();
  lua_register(manager_->GetLuaState(), "DestroyByHandle", DestroyByHandle);
  const int32_t h = Load("scp\\Self.scp", "SELF = {}\nfunction SELF.Update(t) DestroyByHandle(t) return 1 end\n");
  // Update passes its own handle, so the script destroys itself mid-call. The call still answers
  // true, and the script is gone once it returns.
  EXPECT_TRUE(manager_->ScriptUpdate(h, static_cast<uint32_t>(h)));
  EXPECT_EQ(manager_->GetScript(h), nullptr);
  TestScriptHost().manager = nullptr;
}

TEST_F(ScriptTest, PackedScriptsLoadFromTheirArchive) {
  tools::BigFileWriter archive;
  // The third argument differs between the two files, so the loader must handle both ways of
  // storing a file.
  archive.AddFile("scp\\Packed.scp", std::string("PACKED = { v = 'from the archive' }\n"), true);
  archive.AddFile("scp\\Stored.scp", std::string("STORED = { v = 'stored' }\n"), false);
  dir_.Put("root/cd1/loc_FR_med.bf", archive.Build());
  tools::InstallTable table;
  table.archives = {{"loc_FR_med.bf", 0, 1}};
  table.files = {{"Scp\\Global.scp", 255, 0}, {"scp\\Packed.scp", 0, 1}, {"scp\\Stored.scp", 0, 1}};
  // The install table maps Global.scp to a loose file, and both test scripts only to the archive,
  // which is the single place they exist.
  dir_.Put("root/CMN/CMN/INS/Install.ins", tools::BuildInstallTable(table));
  dir_.Put("root/CMN/CMN/Scp/Global.scp", "G = 1\n");
  ASSERT_TRUE(files_->LoadFileTable("INS\\Install.ins"));
  ASSERT_TRUE(manager_->Create("Scp\\Global.scp")) << Log();
  for (const char* name : {"scp\\Packed.scp", "scp\\Stored.scp"})
    ASSERT_TRUE(manager_->CreateScript(nullptr, NewScriptHandle(), name)) << name << Log();
  Run("r = PACKED.v .. ', ' .. STORED.v");
  EXPECT_EQ(Text("r"), "from the archive, stored");
}

TEST_F(ScriptTest, OutsideDeveloperModeTheFileManagerFindsTheScript) {
  // Outside developer mode a script is whatever the file manager finds,
  // here under a language folder, which developer mode would not see.
  Open();
  dir_.Put("root/LOC/FR/CMN/scp/Loc.scp", "LOC = { v = 'fr' }\n");
  // The script is registered as a loose file. The manager finds it under the language folder,
  // where the only copy was put.
  files_->AddFile("scp\\Loc.scp", CFileManager::kLooseLocation, 0);
  const int32_t h = NewScriptHandle();
  ASSERT_TRUE(manager_->CreateScript(nullptr, h, "scp\\Loc.scp")) << Log();
  Run("r = LOC.v");
  EXPECT_EQ(Text("r"), "fr");
}

}  // namespace
