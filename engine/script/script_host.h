// What the script module needs of the application core, in one host that the
// core implements and installs when it starts: its script manager, the file
// manager that scripts are read through (its root folder is the data root of
// developer mode), the hook that sees every deferred action before any
// script does (the core selects a cursor on "SetCursor"), the functions that
// other services register in each new script state and remove before it
// closes (the card database's), and the debugger bridge made when the
// debugger option is on.
//
// Until a host is installed the default one answers nothing: no manager, no
// files, no hook, no bridge. Tests install their own.
#pragma once

#include <cstdint>

struct lua_State;
class CFileManager;
class CLuaDebugServer;
class CScriptManager;

class CScriptHost {
 public:
  virtual ~CScriptHost();

  virtual CScriptManager* GetScriptManager() { return nullptr; }
  virtual CFileManager* GetFileManager() { return nullptr; }
  // Called for every deferred action before the action reaches any script.
  virtual void OnAction(int32_t /*handle*/, const char* /*name*/, const char* /*event*/, void* /*data*/,
                        uint32_t /*value*/) {}
  // A script state was opened, or is about to be closed.
  virtual void OnStateOpened(lua_State* /*L*/) {}
  virtual void OnStateClosing(lua_State* /*L*/) {}
  // A new debugger bridge (owned by the caller), or null.
  virtual CLuaDebugServer* CreateDebugServer() { return nullptr; }
};

// The installed host (not owned), or the default one; never null.
CScriptHost* GetScriptHost();
// Installs a host; null puts the default back.
void SetScriptHost(CScriptHost* host);

// Shorthands for the host's manager and files.
inline CScriptManager* GetScriptManager() { return GetScriptHost()->GetScriptManager(); }
inline CFileManager* GetScriptFileManager() { return GetScriptHost()->GetFileManager(); }
