/*
 * Keeps the two process-wide host pointers and falls back to neutral instances while none is
 * installed. Two helpers reach the core through them: the file manager and the developer-key test.
 */
#include "engine/items/items_seams.h"

#include "engine/base/config.h"
#include "engine/base/input.h"

namespace items {
CFileManager* GetFileManager() { return GetItemsHost()->GetFileManager(); }

bool DeveloperKeyDown(const char* keyName) {
  const CCoreConfig* config = GetCoreConfig();
  // Without a config or outside developer mode no key counts, and a name whose code is 0 is never
  // held.
  if (!config || !config->IsDevMode()) return false;
  const int32_t code = GetKeyCode(keyName);
  return code != 0 && IsKeyDown(code);
}
}  // namespace items

CItemsHost::~CItemsHost() = default;
CItemSceneHost::~CItemSceneHost() = default;

namespace {
// Answered while nothing is installed, so the getters never return null; setting null restores
// them.
CItemsHost g_neutralHost;
CItemSceneHost g_neutralSceneHost;
CItemsHost* g_host = nullptr;
CItemSceneHost* g_sceneHost = nullptr;
}  // namespace

CItemsHost* GetItemsHost() { return g_host ? g_host : &g_neutralHost; }
void SetItemsHost(CItemsHost* host) { g_host = host; }
CItemSceneHost* GetItemSceneHost() { return g_sceneHost ? g_sceneHost : &g_neutralSceneHost; }
void SetItemSceneHost(CItemSceneHost* host) { g_sceneHost = host; }
