#include "engine/script/script_host.h"

namespace {
CScriptManager* g_manager = nullptr;
CFileManager* g_files = nullptr;
ScriptActionHook g_actionHook = nullptr;
ScriptStateHook g_dbRegister = nullptr;
ScriptStateHook g_dbRemove = nullptr;
}  // namespace

CScriptManager* GetScriptManager() { return g_manager; }
void SetScriptManager(CScriptManager* manager) { g_manager = manager; }
CFileManager* GetScriptFileManager() { return g_files; }
void SetScriptFileManager(CFileManager* files) { g_files = files; }
void SetScriptActionHook(ScriptActionHook hook) { g_actionHook = hook; }
ScriptActionHook GetScriptActionHook() { return g_actionHook; }
void SetDataBaseLuaHooks(ScriptStateHook registerFunctions, ScriptStateHook removeFunctions) {
  g_dbRegister = registerFunctions;
  g_dbRemove = removeFunctions;
}
ScriptStateHook GetDataBaseRegisterHook() { return g_dbRegister; }
ScriptStateHook GetDataBaseRemoveHook() { return g_dbRemove; }
