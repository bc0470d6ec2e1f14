/*
 * Every helper fetches the core through GetCoreInstance on each call, so all of them answer null
 * or false when no core exists. Scenes and panoramas are reached through the core's decor, and
 * items through the core's host. IsKnownItem and DestroyRuntimeItem match an item against the
 * entries the core, the menu pages and the scene hold before acting on it. The Push helpers tag
 * each object with its registered tolua type name, so scripts receive typed objects.
 */
#include "engine/scriptapi/api_support.h"

#include "engine/core/core.h"
#include "engine/core/core_host.h"
#include "engine/files/file_manager.h"
#include "engine/items/warp_item.h"
#include "engine/world/decor.h"
#include "engine/world/interface.h"
#include "engine/world/item.h"
#include "engine/world/menu.h"
#include "engine/world/scene.h"

#include <algorithm>
#include <cstring>

namespace scriptapi {

CCore* Core() { return GetCoreInstance(); }

CInterface* ActiveInterface() {
  CCore* core = Core();
  return core ? core->GetActiveInterface() : nullptr;
}

CInterface* RootInterface() {
  CCore* core = Core();
  return core ? core->GetRootInterface() : nullptr;
}

CScene* CurrentScene() {
  CCore* core = Core();
  // Both the current decor and that decor's current scene must exist before the core's scene
  // pointer is returned; a decor with no scene gives null.
  return core && core->GetCurDecorPtr() && core->GetCurDecorPtr()->GetCurScene() ? core->GetCurScenePtr() : nullptr;
}

CWarpItem* CurrentPanorama() {
  CScene* scene = CurrentScene();
  // The dynamic_cast gives null when the scene's item is not a CWarpItem.
  return scene ? dynamic_cast<CWarpItem*>(scene->GetSceneItem()) : nullptr;
}

CItem* LookupItem(const char* name) {
  CCore* core = Core();
  // A null name or a missing host gives null before the host's lookup is ever called.
  return core && name && core->GetHost() ? core->GetHost()->LookupItem(name) : nullptr;
}

bool IsKnownItem(const CItem* item) {
  CCore* core = Core();
  if (!core || !item) return false;
  // The lambda is generic so that one search serves both the run-time vector and the pages'
  // vectors of CWatch entries.
  auto holds = [item](const auto& items) {
    return std::find(items.begin(), items.end(), item) != items.end();
  };
  // The search order is run-time items, then each menu page, then the current scene's sprites; the
  // first match answers true.
  if (holds(core->GetRuntimeItems())) return true;
  if (CMenu* menu = core->GetMenu())
    for (const auto& [name, page] : menu->GetPages())
      if (holds(page->GetItems())) return true;
  CScene* scene = core->GetCurScenePtr();
  return scene && holds(scene->GetSpriteItems());
}

bool DestroyRuntimeItem(CItem* item) {
  CCore* core = Core();
  if (!core || !item) return false;
  const std::vector<CItem*>& runtime = core->GetRuntimeItems();
  // Only members of the core's run-time list are destroyed; any other item returns false
  // untouched.
  if (std::find(runtime.begin(), runtime.end(), item) == runtime.end()) return false;
  // The core's deletion takes it from the inventories and the scene too.
  if (CMenu* menu = core->GetMenu())
    for (const auto& [name, page] : menu->GetPages()) {
      const std::vector<CWatch<CItem>>& items = page->GetItems();
      // A page holds one item of a name; letting go of it deletes it
      // through the core.
      if (std::find(items.begin(), items.end(), item) != items.end()) return page->SupItem(item->GetName().c_str());
    }
  // An item held by no page is deleted by the core directly, and its result is returned. Only the
  // first page found holding the item is asked to remove it.
  return core->DestroyItem(item);
}

CMenu* MenuAt(lua_State* L, int pos) {
  CCore* core = Core();
  CMenu* menu = core ? core->GetMenu() : nullptr;
  // The userdata pointer is only compared with the menu's address and is never dereferenced.
  return menu && lua_isuserdata(L, pos) && lua_touserdata(L, pos) == menu ? menu : nullptr;
}

CMenu* MenuNamed(const char* name) {
  CCore* core = Core();
  CMenu* menu = core ? core->GetMenu() : nullptr;
  return menu && name && menu->GetName() == name ? menu : nullptr;
}

CItem* MenuItem(CMenu* menu, const char* page, const char* item) {
  // A null menu or a missing page short-circuits to null.
  CPage* found = menu ? menu->FindPagePtr(page) : nullptr;
  return found ? found->FindItemPtr(item) : nullptr;
}

int PushItem(lua_State* L, CItem* item) {
  tolua_pushusertype(L, item, tolua_tag(L, "CItem"));
  return 1;
}
int PushMenu(lua_State* L, CMenu* menu) {
  tolua_pushusertype(L, menu, tolua_tag(L, "CMenu"));
  return 1;
}
int PushPage(lua_State* L, CPage* page) {
  tolua_pushusertype(L, page, tolua_tag(L, "CPage"));
  return 1;
}

bool IsContainedName(const char* name) { return IsContainedFileName(name); }

}  // namespace scriptapi
