// CScriptManager: the host of the game logic written in Lua. It owns the one
// Lua 4.0 state, opens the standard libraries and the binding package in it,
// runs the root script, and keeps every other loaded script as a CScript under
// an integer handle. Owners create, call and destroy their scripts by handle;
// deferred actions are posted here and delivered once per frame.
#pragma once

#include "engine/script/lua_debug_server.h"
#include "engine/script/script.h"
#include "platform/win32/msvcrt_stdio.h"

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

// One posted action: delivered to the core's hook and then, unless the handle
// is -1, to the script's ActionNotify.
struct CScriptAction {
  int32_t handle = -1;
  std::optional<std::string> name;  // texts are copies; null stays null
  std::optional<std::string> event;
  void* data = nullptr;
  uint32_t value = 0;
};

// A new script handle: 0 first in a run, then 1, 2 ...; never reused.
int NewScriptHandle();

class CScriptManager {
 public:
  CScriptManager();
  virtual ~CScriptManager();
  CScriptManager(const CScriptManager&) = delete;
  CScriptManager& operator=(const CScriptManager&) = delete;

  // Opens the state, the libraries and the package, then runs the root
  // script when a name is given. A second Create starts from nothing.
  bool Create(const char* rootScript);
  // Runs the root script again in the open state (its last byte left out).
  bool ReInit();
  // Closes everything; pending actions are dropped undelivered.
  void Destroy();
  void SetRootPath(const char* path);
  const std::string& GetRootPath() const { return m_rootPath; }

  bool CreateScript(void* owner, int32_t handle, const char* fileName);
  bool DestroyScript(int32_t handle);
  int DoString(const char* text);
  void SaveStackPosition();
  void RestoreStackPosition();
  int GetStackTop();

  // Wrappers by handle.
  bool InitializeScript(int32_t handle);
  bool UnInitializeScript(int32_t handle);
  bool ScriptUpdate(int32_t handle, uint32_t time);
  bool ZoneClicNotifyScript(int32_t handle, const char* zone, bool flag1, bool flag2);
  void SoundNotifyScript(int32_t handle, const char* sound, bool flag1, bool flag2, uint8_t value);
  void SpriteAnimNotifyScript(int32_t handle, const char* name, const char* name2, bool flag1, bool flag2,
                              bool flag3);
  void SpriteNotifyScript(int32_t handle, const char* sprite, bool flag1, bool flag2);
  bool ActionNotifyScript(int32_t handle, const char* name, const char* event, void* data, uint32_t value);
  void WidgetNotifyScript(int32_t handle, const char* item, const char* event, const char* secondItem,
                          const char* text);

  // Calls the function of the script's table with arguments described by the
  // format (d double, f floating point, i 32-bit integer, s text, nil for
  // null). True exactly when it answers a number other than 0.
  bool Notify(int32_t handle, const char* function, const char* format, ...);
  // The same with a global function.
  bool Notify(const char* function, const char* format, ...);
  bool NotifyV(int32_t handle, const char* function, const char* format, va_list args);
  bool NotifyGlobalV(const char* function, const char* format, va_list args);

  void PostActionNotify(int32_t handle, const char* name, const char* event, void* data, uint32_t value);
  void FlushActions();
  size_t GetPendingActionCount() const { return m_actions.size(); }

  // Lua globals by name: kind 0 nil, 1 a number (as a float), 2 a text.
  // Setting: kind 1 points to a float, kind 2 to a text pointer; the value
  // may be null for kind 0. Getting fills the member of the kind read; a
  // text stays valid while that string remains the global's value.
  bool SetValueWithName(const char* name, int kind, const void* value);
  struct Value {
    float number = 0.0f;
    const char* text = nullptr;
  };
  bool GetValueWithName(const char* name, int* kind, Value* value);

  lua_State* GetLuaState() const { return m_state; }
  // The debugger bridge made when the debugger option is on; null otherwise.
  CLuaDebugServer* GetDebugServer() const { return m_debugServer.get(); }
  CScript* GetScript(int32_t handle) const;
  // Whether the object is one of the loaded scripts: a script's `this` may
  // outlive its script, so functions that take it check it here first.
  bool IsLoadedScript(const CScript* script) const;
  size_t GetScriptCount() const { return m_scripts.size(); }
  bool IsOpen() const { return m_state != nullptr; }

  // How a script file was run.
  enum class RunResult { kNotFound, kFailed, kDone };
  // Runs a script file in the state: in developer mode the loose file under
  // the data root's CMN\CMN\ folder, else the file the file manager finds.
  // `path` receives the path that was run (developer mode) or the name.
  RunResult RunScriptFile(const char* name, bool dropLastByte, std::string& path);

 private:
  bool RunRoot(bool reinit);

  std::string m_rootPath;
  // Scripts are shared with the calls running them, so that a script which
  // destroys its own handle from inside a call is freed only once that call
  // has returned.
  std::map<int32_t, std::shared_ptr<CScript>> m_scripts;
  lua_State* m_state = nullptr;
  std::vector<CScriptAction> m_actions;
  std::string m_rootScript;
  int32_t m_savedTop = 0;
  std::unique_ptr<CLuaDebugServer> m_debugServer;
};

// The state that the variable operations use: the open script manager's,
// null while none is open.
lua_State* GetCurrentLuaState();

// Script variables: Lua globals of the current state. A flag is the number 1
// or 0. Each answers true while a state is open; with none they leave their
// out values as for a missing global and answer false.
bool GetScriptVarBool(const char* name, bool* flag);
bool GetScriptVarFloat(const char* name, float* value);
bool GetScriptTableVarFloat(const char* table, const char* key, float* value);
bool GetScriptVarString(const char* name, std::string* text);
// The Lua type of a global (LUA_TNIL when it is missing); LUA_TNONE while no
// state is open.
int GetScriptVarType(const char* name);
bool SetScriptVarBool(const char* name, bool flag);
bool SetScriptVarFloat(const char* name, float value);
bool SetScriptVarString(const char* name, const char* text);
// The same for a value read back from a save (a null text is nothing): the
// global is replaced only when it holds nothing, a number or a text, which
// Lua converts into one another; a table or a userdata is kept, as a
// function always is, with one log line, and the answer is still true.
bool RestoreScriptVarBool(const char* name, bool flag);
bool RestoreScriptVarFloat(const char* name, float value);
bool RestoreScriptVarString(const char* name, const char* text);
// The name or the text of a saved variable as a save holds it (any bytes)
// and what of it the restore takes: the part before the first zero byte,
// since globals are named and set from C texts. The load reads each saved
// name and text through this, and so does a look at a save before it is
// loaded, so that it judges the variables and values the load will set.
// A part of `saved`.
std::string_view RestoredScriptText(std::string_view saved);
// The Lua type a global would hold once a value of type `saved` (a number,
// a text or nil) is read back from a save into it by the three above: that
// type, or the global's own when the restore keeps it. A look at a save
// before it is loaded asks this, so that it judges what the load leaves.
// LUA_TNONE while no state is open.
int GetRestoredScriptVarType(const char* name, int saved);

// Saved arrays: call the game's Lua functions "SaveGlobalArray" (file, table
// name) and "LoadGlobalArray" (file) with an open save file.
bool CallSaveGlobalArray(win32::FILE* file, const char* tableName);
bool CallLoadGlobalArray(win32::FILE* file);
// The save file that one of the two calls above handed to the script, while
// that call runs; null otherwise. The script functions that read and write
// saved arrays act on no other file, whatever pointer a script passes them.
win32::FILE* GetLentArrayFile();
