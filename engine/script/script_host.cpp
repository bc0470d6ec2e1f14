/*
 * Keeps the installed host, falling back to a default whose methods answer nothing.
 */
#include "engine/script/script_host.h"

CScriptHost::~CScriptHost() = default;

namespace {
CScriptHost g_default;
CScriptHost* g_host = nullptr;
}  // namespace

CScriptHost* GetScriptHost() { return g_host ? g_host : &g_default; }
void SetScriptHost(CScriptHost* host) { g_host = host; }
