// The bridge to an external Lua debugger, as the script host sees it: the
// host tells it which file is about to run and when the call is over, asks it
// to connect when the state opens and says farewell when the state closes.
// The bridge exists only when the configuration's debugger option is on; the
// transport behind it lives with its own implementation, which the core's
// script host makes.
#pragma once

#include <cstdint>

struct lua_State;

class CLuaDebugServer {
 public:
  virtual ~CLuaDebugServer() = default;
  // Looks for the debugger client and hooks the state; the bridge stays even
  // when no client answers.
  virtual bool Connect(lua_State* L) = 0;
  virtual void Disconnect() = 0;
  // Sends one message of the given kind and waits for the client's
  // acknowledgement (kind 3 with no data is the farewell).
  virtual bool SendAndWait(int32_t kind, const void* data, int32_t size) = 0;
  // Frames every call into a script: the file about to run ("" for a global
  // function), then the end of the call.
  virtual void BeginCall(const char* path) = 0;
  virtual void EndCall() = 0;
};

// The process-wide bridge: null unless the script manager made one.
CLuaDebugServer* GetLuaDebugServer();
void SetLuaDebugServer(CLuaDebugServer* server);


// Frames a call with the bridge when one exists.
class CDebugCallScope {
 public:
  explicit CDebugCallScope(const char* path) : m_server(GetLuaDebugServer()) {
    if (m_server) m_server->BeginCall(path ? path : "");
  }
  ~CDebugCallScope() {
    if (m_server) m_server->EndCall();
  }
  CDebugCallScope(const CDebugCallScope&) = delete;
  CDebugCallScope& operator=(const CDebugCallScope&) = delete;

 private:
  CLuaDebugServer* m_server;
};
