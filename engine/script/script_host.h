// What the script host needs of the application core, reached through small
// process-wide hooks until the core owns the script manager and answers these
// itself: the core's script manager, its file manager, its action hook and
// the card database's plain Lua functions.
#pragma once

#include <cstdint>

struct lua_State;
class CFileManager;
class CScriptManager;

// The core's script manager; null until one is installed (not owned).
CScriptManager* GetScriptManager();
void SetScriptManager(CScriptManager* manager);

// The file manager that scripts are read through and whose root folder is
// the data root of developer mode; null until one is installed (not owned).
CFileManager* GetScriptFileManager();
void SetScriptFileManager(CFileManager* files);

// The core's action hook, called for every deferred action before the action
// reaches any script (the core selects a cursor on "SetCursor").
using ScriptActionHook = void (*)(int32_t handle, const char* name, const char* event, void* data,
                                  uint32_t value);
void SetScriptActionHook(ScriptActionHook hook);
ScriptActionHook GetScriptActionHook();

// The card database registers its three plain Lua functions when the state
// opens and removes them before it closes.
using ScriptStateHook = void (*)(lua_State* L);
void SetDataBaseLuaHooks(ScriptStateHook registerFunctions, ScriptStateHook removeFunctions);
ScriptStateHook GetDataBaseRegisterHook();
ScriptStateHook GetDataBaseRemoveHook();
