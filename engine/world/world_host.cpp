#include "engine/world/world_host.h"

#include "engine/base/config.h"
#include "engine/script/script_host.h"

CWorldHost::~CWorldHost() = default;

CScriptManager* CWorldHost::GetScriptManager() { return ::GetScriptManager(); }
CFileManager* CWorldHost::GetFileManager() { return GetScriptFileManager(); }
std::string CWorldHost::GetInstallFolder() { return GetCoreConfig()->GetInstallPath(); }

namespace {
CWorldHost* g_host = nullptr;
}

CWorldHost* GetWorldHost() {
  static CWorldHost fallback;
  return g_host ? g_host : &fallback;
}

void SetWorldHost(CWorldHost* host) { g_host = host; }
