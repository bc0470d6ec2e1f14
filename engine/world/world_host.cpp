/*
 * Supplies the world host's out-of-line defaults and the global slot behind GetWorldHost, which
 * falls back to a static default host; DeleteWorldItem asks that host to forget an item before
 * deleting it.
 */
#include "engine/world/world_host.h"

#include "engine/base/config.h"
#include "engine/script/script_host.h"
#include "engine/world/decor.h"
#include "engine/world/item.h"
#include "platform/win32/window.h"

CWorldHost::~CWorldHost() = default;

CScriptManager* CWorldHost::GetScriptManager() { return ::GetScriptManager(); }
CFileManager* CWorldHost::GetFileManager() { return GetScriptFileManager(); }
// Always reports success; deleting a null item does nothing.
bool CWorldHost::DestroyRuntimeItem(CItem* item) {
  delete item;
  return true;
}
void CWorldHost::KeepAmbianceRunning(CDecor* decor) {
  if (decor) decor->UpdateAmbiance();
}
std::string CWorldHost::GetInstallFolder() { return GetCoreConfig()->GetInstallPath(); }
// The low word of the thread's input locale.
int32_t CWorldHost::GetKeyboardLanguage() { return LOWORD(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0))); }

namespace {
CWorldHost* g_host = nullptr;
}

CWorldHost* GetWorldHost() {
  static CWorldHost fallback;
  return g_host ? g_host : &fallback;
}

void SetWorldHost(CWorldHost* host) { g_host = host; }

void DeleteWorldItem(CItem* item) {
  if (!item) return;
  // Forgetting first lets the lists that scripts read drop the pointer before it dangles.
  GetWorldHost()->ForgetItem(item);
  delete item;
}
