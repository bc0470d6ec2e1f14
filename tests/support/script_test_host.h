// A host of the script module for tests and fuzz targets: each service is a
// member that the test fills; TestScriptHost() installs the one shared host.
#pragma once

#include <functional>

#include "engine/script/script_host.h"

class CTestScriptHost : public CScriptHost {
 public:
  CScriptManager* manager = nullptr;
  CFileManager* files = nullptr;
  std::function<void(int32_t, const char*, const char*, void*, uint32_t)> action;
  std::function<void(lua_State*)> opened, closing;
  std::function<CLuaDebugServer*()> debugServer;

  CScriptManager* GetScriptManager() override { return manager; }
  CFileManager* GetFileManager() override { return files; }
  void OnAction(int32_t handle, const char* name, const char* event, void* data, uint32_t value) override {
    if (action) action(handle, name, event, data, value);
  }
  void OnStateOpened(lua_State* L) override {
    if (opened) opened(L);
  }
  void OnStateClosing(lua_State* L) override {
    if (closing) closing(L);
  }
  CLuaDebugServer* CreateDebugServer() override { return debugServer ? debugServer() : nullptr; }
};

// The shared test host, installed (again) at each use.
inline CTestScriptHost& TestScriptHost() {
  static CTestScriptHost host;
  SetScriptHost(&host);
  return host;
}
