#include "engine/world/world_host.h"

#include "engine/base/config.h"
#include "engine/script/script_host.h"
#include "engine/world/item.h"

CWorldHost::~CWorldHost() = default;

CScriptManager* CWorldHost::GetScriptManager() { return ::GetScriptManager(); }
CFileManager* CWorldHost::GetFileManager() { return GetScriptFileManager(); }
bool CWorldHost::DestroyRuntimeItem(CItem* item) {
  delete item;
  return true;
}
std::string CWorldHost::GetInstallFolder() { return GetCoreConfig()->GetInstallPath(); }

namespace {
CWorldHost* g_host = nullptr;
}

CWorldHost* GetWorldHost() {
  static CWorldHost fallback;
  return g_host ? g_host : &fallback;
}

void SetWorldHost(CWorldHost* host) { g_host = host; }
