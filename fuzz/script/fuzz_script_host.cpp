// Drives the script host with sequences of operations chosen by the input:
// scripts created and destroyed by handle, entry points and notifications,
// actions posted and flushed, variables read and written, the state reopened.
// The scripts call back into the host (destroying handles, posting actions,
// flushing) from inside the calls the host makes, so lifetimes are exercised.
#include "tests/support/config_fixture.h"
#include "engine/files/file_manager.h"
#include "engine/script/script_host.h"
#include "engine/script/script_manager.h"
#include "lua40/lua.h"
#include "platform/win32/win32.h"
#include "fuzz/seeds.h"
#include "tests/support/script_test_host.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The script files by their file manager name and source. A's handlers call back into the host;
// B's WidgetNotify is a number, not a function, and its Initialize raises an error; C's Update
// raises an error.
const char* const kScripts[][2] = {
    {"scp\\A.scp",
     "A = {}\n"
     "function A.Initialize() A.n = 0 end\n"
     "function A.UnInitialize() A.n = nil end\n"
     "function A.Update(t) A.n = (A.n or 0) + 1 if t > 100 then HostDestroy(t - 100) end return t end\n"
     "function A.ActionNotify(n, e, d, v) if v > 0 then HostPost(v - 1, n, e, v - 1) end return v end\n"
     "function A.ZoneClicNotify(z, a, b) HostFlush() return a end\n"
     "function A.WidgetNotify(i, e, s, t) HostDestroy(tonumber(t) or -1) end\n"},
    {"scp\\B.scp",
     "B = { WidgetNotify = 1 }\n"
     "function B.Initialize() error('no') end\n"
     "function B.SoundNotify(n, a, b, c) B = nil end\n"
     "function B.Probe(...) return arg.n end\n"},
    {"scp\\C.scp", "C = {}\nfunction C.Update() error('u') end\n"},
    {"scp\\D.scp", "Dee = 1\n"},                                          // no table of its name
};

// Lua run by operation 13: some replace the A or B tables, one raises an error, and one defines
// SaveGlobalArray so that it posts an action.
const char* const kSnippets[] = {
    "x = 1", "A = nil", "B = 3", "v = Vector3D:new(1,2,3) w = v + v v:delete()", "collectgarbage()",
    "HostFlush()", "error('e')", "function SaveGlobalArray(f, n) HostPost(-1, n, 'Save', 0) end",
    "Default = function() return 1 end",
};
const char* const kFormats[] = {"", "s", "ss", "ssi", "d", "fi"};
// Names used both as variables to read and write and as functions to notify.
const char* const kNames[] = {"bFlag", "nValue", "sText", "A", "Probe", "Update", "ActionNotify"};

// The manager of the input being run, for the Lua C functions below, which take only the state; it
// is set at the start of each input and cleared at the end.
CScriptManager* g_manager = nullptr;

// Destroys the handle given as the first argument, converted to int32_t, even while a call into
// that script is still running.
int HostDestroy(lua_State* L) {
  g_manager->DestroyScript(static_cast<int32_t>(lua_tonumber(L, 1)));
  return 0;
}
// The last argument is reduced to 0 to 7, the same range the driver itself uses in operations 6
// and 8.
int HostPost(lua_State* L) {
  g_manager->PostActionNotify(static_cast<int32_t>(lua_tonumber(L, 1)), lua_tostring(L, 2), lua_tostring(L, 3),
                              nullptr, static_cast<uint32_t>(lua_tonumber(L, 4)) % 8);
  return 0;
}
// Replaces _ALERT so that script errors are dropped silently.
int Quiet(lua_State*) { return 0; }
int HostFlush(lua_State*) {
  g_manager->FlushActions();
  return 0;
}

// The debug output sink: every message is dropped.
void Discard(const char*) {}

// Built once per process as a static: writes the scripts under a temp folder, registers them with
// the file manager, and removes the folder at exit.
struct Setup {
  fs::path dir;
  CFileManager files;
  Setup() {
    dir = fs::temp_directory_path() / ("fuzz_script_host_" + std::to_string(getpid()));
    fs::create_directories(dir / "home");
    std::ofstream(dir / "home" / "config.ini") << "[OPTION]\r\nLOG=1\r\n";
    // Points the home folder at the temp one holding the config.ini written just above.
    setenv("ORVEX_HOME", (dir / "home").c_str(), 1);
    GetCoreConfig()->SetLogFlag(true);
    win32::SetDebugOutputSink(&Discard);
    files.SetRootFolder((dir / "root").c_str());
    for (const auto& s : kScripts) {
      std::string rel = s[0];
      // On disk the path needs slashes; the file manager keeps the name with backslashes, as
      // kScripts has it.
      for (char& c : rel)
        if (c == '\\') c = '/';
      fs::create_directories((dir / "root/CMN/CMN" / rel).parent_path());
      std::ofstream(dir / "root/CMN/CMN" / rel) << s[1];
      files.AddFile(s[0], CFileManager::kLooseLocation, 0);
    }
    std::ofstream(dir / "root/CMN/CMN/Global.scp") << "function Probe(...) return arg.n end\n";
    files.AddFile("Global.scp", CFileManager::kLooseLocation, 0);
    TestScriptHost().files = &files;
  }
  ~Setup() { fs::remove_all(dir); }
};

// Creates the Lua state from Global.scp and registers the host functions; it does nothing more
// when no state results. It runs at the start of each input and again from operation 15.
void OpenState(CScriptManager& m) {
  m.Create("Global.scp");
  if (lua_State* L = m.GetLuaState()) {
    lua_register(L, "HostDestroy", HostDestroy);
    lua_register(L, "HostPost", HostPost);
    lua_register(L, "HostFlush", HostFlush);
    lua_register(L, "_ALERT", Quiet);  // error reports would flood the output
  }
}

}  // namespace

// Operation sequences (an operation byte, then its operands): the four
// scripts created and initialised, every call and notification on them,
// actions posted and flushed, variables, snippets, a reinitialisation and a
// reopened state; then one with callbacks that destroy handles mid-call.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  // The first operation byte of each group picks the case (byte % 16) and the following bytes are
  // its operands; for example 0, 2 creates a script from kScripts[2], C.scp.
  std::vector<uint8_t> ops = {0, 0, 0, 1, 0, 2, 0, 3, 2, 0, 2, 1, 2, 2, 2, 3};
  ops.insert(ops.end(), {4, 0, 5, 4, 2, 7, 5, 0, 1, 6, 0, 3, 7, 0, 1, 7, 1, 0, 8, 0, 1, 3, 8, 1, 0, 2, 9});
  ops.insert(ops.end(), {10, 0, 4, 10, 1, 4, 10, 3, 5, 11, 2, 11, 4});
  for (uint8_t n = 0; n < 7; ++n) ops.insert(ops.end(), {12, n, uint8_t(6 - n), uint8_t(n & 1)});
  for (uint8_t n = 0; n < sizeof kSnippets / sizeof *kSnippets; ++n) ops.insert(ops.end(), {13, n});
  ops.insert(ops.end(), {3, 0, 3, 1, 1, 2, 14, 0, 0, 2, 0, 4, 0, 9, 15, 8, 0, 0, 2, 0, 1, 0, 15, 0});
  AddSeed(seeds, ops);
  // A's update destroys the handle it is given less 100; its action
  // notification posts more actions, flushed from its zone notification.
  AddSeed(seeds, std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 2, 1, 4, 0, 200, 6, 1, 7, 5, 1, 1, 7, 1, 0, 9, 4, 1, 101});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  // A fresh manager for each input; g_manager and the test host point to it until the end.
  CScriptManager manager;
  g_manager = &manager;
  TestScriptHost().manager = &manager;
  OpenState(manager);
  std::vector<int32_t> handles;
  size_t i = 0;
  // Once the input is used up every operand reads as 0, so the last operation still gets its
  // operands.
  auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  auto pick = [&]() -> int32_t {
    const uint8_t b = next();
    // Bytes 200 to 255, or any byte when no script exists yet, give b - 230, from -30 to 25:
    // invalid or stale handles (230 gives 0). Otherwise a created handle is picked by index,
    // possibly one already destroyed: with three handles, b = 7 gives handles[1].
    if (handles.empty() || b >= 200) return static_cast<int32_t>(b) - 230;
    return handles[b % handles.size()];
  };
  // At most 120 operations, so long inputs stay fast.
  for (int steps = 0; i < size && steps < 120; ++steps) {
    switch (next() % 16) {
      case 0: {
        const int32_t h = NewScriptHandle();
        // Only handles whose script was created are kept for pick.
        if (manager.CreateScript(nullptr, h, kScripts[next() % 4][0])) handles.push_back(h);
        break;
      }
      case 1: manager.DestroyScript(pick()); break;
      case 2: manager.InitializeScript(pick()); break;
      case 3: manager.UnInitializeScript(pick()); break;
      case 4: {
        const int32_t h = pick();
        manager.ScriptUpdate(h, next());
        break;
      }
      case 5: {
        const int32_t h = pick();
        manager.ZoneClicNotifyScript(h, "z", next() & 1, true);
        break;
      }
      case 6: {
        const int32_t h = pick();
        manager.ActionNotifyScript(h, "n", "e", nullptr, next() % 8);
        break;
      }
      case 7: {
        const int32_t h = pick();
        // A's WidgetNotify reads this text with tonumber and destroys that handle, so a live
        // script can be destroyed in the middle of the notification, just before the sound
        // notification is sent to h.
        const std::string text = std::to_string(pick());
        manager.WidgetNotifyScript(h, "w", "Clic", nullptr, text.c_str());
        manager.SoundNotifyScript(h, "s", true, true, 3);
        break;
      }
      case 8: {
        const int32_t h = pick();
        manager.PostActionNotify(h, "p", (next() & 1) ? "SetCursor" : "Other", nullptr, next() % 8);
        break;
      }
      case 9: manager.FlushActions(); break;
      case 10: {
        const int32_t h = pick();
        // kFormats[0] is empty, so the function is called with no arguments; the Probe call then
        // passes a null string among its three.
        manager.Notify(h, kNames[next() % 7], kFormats[0]);
        manager.Notify(h, "Probe", "ssi", "a", nullptr, 5);
        break;
      }
      case 11: manager.Notify(kNames[next() % 7], "fi", 0.5, 3); break;
      case 12: {
        const char* name = kNames[next() % 7];
        float f = 0;
        bool b = false;
        std::string s;
        GetScriptVarFloat(name, &f);
        GetScriptVarBool(name, &b);
        GetScriptVarString(name, &s);
        GetScriptTableVarFloat(name, "n", &f);
        // A null value half the time, so setting a variable with no string is exercised too.
        SetScriptVarString(kNames[next() % 7], (next() & 1) ? "t" : nullptr);
        CScriptManager::Value v;
        int kind = 0;
        manager.GetValueWithName(name, &kind, &v);
        break;
      }
      case 13: manager.DoString(kSnippets[next() % (sizeof kSnippets / sizeof *kSnippets)]); break;
      case 14: manager.ReInit(); break;
      case 15: {  // reopening costs a whole state: only now and then
        const uint8_t b = next();
        // One byte in eight gets through: b = 8 reopens the state, while b = 0 or 16 destroys it
        // and leaves the later operations without a state.
        if (b % 8) break;
        // The old handles belong to the state being replaced.
        handles.clear();
        if (b & 8)
          OpenState(manager);
        else
          manager.Destroy();
        break;
      }
    }
  }
  // Destroyed while the globals still point to it, then both are cleared, so no later call can
  // reach a manager that no longer exists.
  manager.Destroy();
  TestScriptHost().manager = nullptr;
  g_manager = nullptr;
  return 0;
}
