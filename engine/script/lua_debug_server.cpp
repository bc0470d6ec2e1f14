#include "engine/script/lua_debug_server.h"

namespace {
CLuaDebugServer* g_server = nullptr;
LuaDebugServerFactory g_factory = nullptr;
}  // namespace

CLuaDebugServer* GetLuaDebugServer() { return g_server; }
void SetLuaDebugServer(CLuaDebugServer* server) { g_server = server; }
void SetLuaDebugServerFactory(LuaDebugServerFactory factory) { g_factory = factory; }
LuaDebugServerFactory GetLuaDebugServerFactory() { return g_factory; }
