/*
 * Holds the process-wide debugger bridge pointer, null until SetLuaDebugServer installs one.
 */
#include "engine/script/lua_debug_server.h"

namespace {
CLuaDebugServer* g_server = nullptr;
}  // namespace

CLuaDebugServer* GetLuaDebugServer() { return g_server; }
void SetLuaDebugServer(CLuaDebugServer* server) { g_server = server; }
