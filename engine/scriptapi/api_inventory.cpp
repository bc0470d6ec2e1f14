// Items, pages, the inventory and dragging: sprite items made at run time,
// the visibility, position and descriptions of items, pages added to the
// menu, the root interface's inventory, the active interface's drag and
// widgets, and the core's set of ignored item names.
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/link_text_item.h"
#include "engine/ui/sprite_part.h"
#include "engine/ui/widget.h"
#include "engine/world/interface.h"
#include "engine/world/item.h"
#include "engine/world/menu.h"
#include "engine/world/scene.h"

#include <strings.h>

#include <memory>
#include <string>

namespace scriptapi {
namespace {

int CreateSprItem(lua_State* L) {
  SCRIPT_ARGS("CreateSprItem", S, S, N, N, N, N);
  // A name already in use returns the existing item instead of making a second one.
  if (CItem* existing = LookupItem(GetString(L, 1))) return PushItem(L, existing);
  CCore* core = Core();
  if (!core) return PushItem(L, nullptr);
  const CInterface* active = core->GetActiveInterface();
  // Without an active interface the part is sized against a 640 x 480 area.
  const int32_t width = active ? active->GetWidth() : 640;
  const int32_t height = active ? active->GetHeight() : 480;
  // The sprite item's maker; without one no sprite item can be made.
  CItem* item = NewSpritePart(GetString(L, 1), GetString(L, 2), GetInt(L, 3), script_binding::GetFloat(L, 4),
                              script_binding::GetFloat(L, 5), width, height, GetInt(L, 6) != 0);
  // Only an item that was made is registered; a null one is pushed as it is.
  if (item) core->RegisterItem(item);
  return PushItem(L, item);
}

// A script's sprite belongs to no scene and steps every 66 ms.
constexpr int32_t kScriptSpritePeriod = 66;

int CreateSpwItem(lua_State* L) {
  SCRIPT_ARGS("CreateSpwItem", S, S, N, N);
  const char* name = GetString(L, 1);
  // As in CreateSprItem, an existing name returns that item, and this is checked before the file
  // name is validated.
  if (CItem* existing = LookupItem(name)) return PushItem(L, existing);
  CCore* core = Core();
  const char* file = GetString(L, 2);
  // Any missing core, name or file, or a file that fails IsContainedName, yields a null item.
  if (!core || !name || !file || !IsContainedName(file)) return PushItem(L, nullptr);
  auto item = std::make_unique<CSpwItem>();
  // If CreateSprite fails, the unique_ptr deletes the half-made item on return.
  if (!item->CreateSprite(name, file, false, 0, kScriptSpritePeriod, nullptr)) return PushItem(L, nullptr);
  item->SetPosition(script_binding::GetFloat(L, 3), script_binding::GetFloat(L, 4));
  // Ownership leaves the unique_ptr only after creation succeeded, and the item is registered with
  // the core right after.
  CSpwItem* kept = item.release();
  core->RegisterItem(kept);
  return PushItem(L, kept);
}

int DestroySpwItemInstance(lua_State* L) {
  SCRIPT_ARGS("DestroySpwItemInstance", S);
  CCore* core = Core();
  // A current scene is needed even for items that are not sprite-world items. Without one nothing
  // is destroyed and 0 comes back.
  CScene* scene = core ? core->GetCurScenePtr() : nullptr;
  CItem* item = scene ? LookupItem(GetString(L, 1)) : nullptr;
  if (!item) return PushNumber(L, 0);
  // A sprite-world item is first removed from the scene's sprite list, so the scene no longer
  // refers to it when DestroyRuntimeItem runs.
  if (item->GetKind() == kItemSpw) scene->RemoveSpriteItem(item);
  DestroyRuntimeItem(item);
  // Answers 1 once the item was found, whatever DestroyRuntimeItem did.
  return PushNumber(L, 1);
}

// Hiding a sprite stops its state's sounds, whose script may destroy it:
// the call answers then as for a missing item.
int SetVisibleItem(lua_State* L) {
  SCRIPT_ARGS("SetVisibleItem", S, N);
  const CWatch<CItem> item(LookupItem(GetString(L, 1)));
  if (item) item->SetVisible(GetInt(L, 2) != 0);
  // An item that its sounds destroyed makes this answer false even though it was found.
  return PushResult(L, item != nullptr);
}

int SetVisibleItemCond(lua_State* L) {
  SCRIPT_ARGS("SetVisibleItemCond", S, N);
  const CWatch<CItem> item(LookupItem(GetString(L, 1)));
  const bool visible = GetInt(L, 2) != 0;
  // SetVisible is called only when the state changes, so nothing runs when the item already
  // matches. The same watch covers a change that destroys the item.
  if (item && item->IsVisible() != visible) item->SetVisible(visible);
  return PushResult(L, item != nullptr);
}

int IsVisibleItem(lua_State* L) {
  SCRIPT_ARGS("IsVisibleItem", S);
  CItem* item = LookupItem(GetString(L, 1));
  // A found item answers 1 or 0 and an unknown name answers -1, so scripts can tell missing from
  // hidden.
  return PushNumber(L, item ? (item->IsVisible() ? 1 : 0) : -1);
}

int MoveItem(lua_State* L) {
  SCRIPT_ARGS("MoveItem", S, N, N);
  CItem* item = LookupItem(GetString(L, 1));
  // Positions are read as floats. The answer is the number 1 or 0.
  if (item) item->SetPosition(script_binding::GetFloat(L, 2), script_binding::GetFloat(L, 3));
  return PushNumber(L, item ? 1 : 0);
}

int IsSpwInScene(lua_State* L) {
  SCRIPT_ARGS("IsSpwInScene", S);
  CItem* item = LookupItem(GetString(L, 1));
  // Only the item's kind is tested; no scene's sprite list is consulted.
  return PushNumber(L, item && item->GetKind() == kItemSpw ? 1 : 0);
}

int GetItemName(lua_State* L) {
  SCRIPT_ARGS("GetItemName", "CItem");
  auto* item = static_cast<CItem*>(tolua_getusertype(L, 1, nullptr));
  // An item the engine no longer holds is never read.
  return PushText(L, IsKnownItem(item) ? item->GetName().c_str() : nullptr);
}

int SetItemLocDescr(lua_State* L) {
  SCRIPT_ARGS("SetItemLocDescr", S, N, N);
  CItem* item = LookupItem(GetString(L, 1));
  if (item) {
    item->SetShortDescription(GetInt(L, 2));
    item->SetLongDescription(GetInt(L, 3));
    // The two-description form resets the third description to -1 on every call.
    item->SetThirdDescription(-1);
  }
  return PushResult(L, item != nullptr);
}

int SetItemLocDescr2(lua_State* L) {
  SCRIPT_ARGS("SetItemLocDescr2", S, N, N, N);
  CItem* item = LookupItem(GetString(L, 1));
  if (item) {
    // Same as SetItemLocDescr, except that the third description comes from argument 4.
    item->SetShortDescription(GetInt(L, 2));
    item->SetLongDescription(GetInt(L, 3));
    item->SetThirdDescription(GetInt(L, 4));
  }
  return PushResult(L, item != nullptr);
}

int GetItemLocDescr(lua_State* L) {
  SCRIPT_ARGS("GetItemLocDescr", S);
  CItem* item = LookupItem(GetString(L, 1));
  // An unknown item reads -1; otherwise the stored short description id is returned as it is.
  return PushNumber(L, item ? item->GetShortDescription() : -1);
}

int GetItemLocLongDescr(lua_State* L) {
  SCRIPT_ARGS("GetItemLocLongDescr", S);
  CItem* item = LookupItem(GetString(L, 1));
  return PushNumber(L, item ? item->GetLongDescription() : -1);
}

int SetMemoSelectionLinkTextItem(lua_State* L) {
  SCRIPT_ARGS("SetMemoSelectionLinkTextItem", S, N);
  // Only a link-text item remembers its selection.
  auto* item = LookupItemAs<CLinkTextItem>(GetString(L, 1));
  if (item) item->SetMemoSelection(GetInt(L, 2) != 0);
  return PushResult(L, item != nullptr);
}

// The transparency of a sprite-world item; an item of another kind is left
// alone and reads 0.
int SetTransparence(lua_State* L) {
  SCRIPT_ARGS("SetTransparence", S, N);
  if (auto* item = LookupItemAs<CSpwItem>(GetString(L, 1))) item->SetTransparence(GetInt(L, 2));
  return 0;
}

int GetTransparence(lua_State* L) {
  SCRIPT_ARGS("GetTransparence", S);
  auto* item = LookupItemAs<CSpwItem>(GetString(L, 1));
  // Another kind of item, or an unknown name, reads 0, just as the setter ignores it.
  return PushNumber(L, item ? item->GetTransparence() : 0);
}

int SetTransparence255(lua_State* L) {
  SCRIPT_ARGS("SetTransparence255", S, N);
  // Uses the same lookup as SetTransparence and, like it, pushes nothing back.
  if (auto* item = LookupItemAs<CSpwItem>(GetString(L, 1))) item->SetTransparence255(GetInt(L, 2));
  return 0;
}

int CreatePageMenu(lua_State* L) {
  SCRIPT_ARGS("CreatePageMenu", P, S, S, S, S);
  CCore* core = Core();
  // Argument 1 is the menu, 2 the page name, 3 the background file, and 4 and 5 the two script
  // files passed to Create.
  CMenu* menu = MenuAt(L, 1);
  const char* name = GetString(L, 2);
  // Script files stay inside the data folder; nil or "" is no script.
  for (int at = 4; at <= 5; ++at) {
    const char* script = GetString(L, at);
    if (script && *script && !IsContainedName(script)) return PushPage(L, nullptr);
  }
  const char* background = GetString(L, 3);
  // A nil background is allowed, but a given one must pass IsContainedName. A missing menu or name
  // gives a null page.
  if (!menu || !name || (background && !IsContainedName(background))) return PushPage(L, nullptr);
  auto page = std::make_unique<CPage>();
  // If Create or AddPage fails, the unique_ptr still owns the page and deletes it. Only after both
  // succeed is it released and pushed.
  if (!page->Create(name, background, &core->GetScreenSurface(), GetString(L, 4), GetString(L, 5), menu) ||
      !menu->AddPage(name, page.get()))
    return PushPage(L, nullptr);
  return PushPage(L, page.release());
}

int RefreshPage(lua_State* L) {
  SCRIPT_ARGS("RefreshPage", P, S);
  CMenu* menu = MenuAt(L, 1);
  // The page is looked up by name in the given menu only.
  CPage* page = menu ? menu->FindPagePtr(GetString(L, 2)) : nullptr;
  if (!page) return PushResult(L, false);
  // Rebuild runs on the page that was found, and the answer is true once it was found.
  page->Rebuild();
  return PushResult(L, true);
}

int AddInventoryItem(lua_State* L) {
  SCRIPT_ARGS("AddInventoryItem", S);
  CInterface* root = RootInterface();
  // The inventory belongs to the root interface, not the active one. An unknown name passes a null
  // item to AddItem, whose result decides.
  return PushResult(L, root && root->AddItem(LookupItem(GetString(L, 1))));
}

int SupInventoryItem(lua_State* L) {
  SCRIPT_ARGS("SupInventoryItem", S);
  CInterface* root = RootInterface();
  // Removal is by name, so no item lookup is needed.
  return PushResult(L, root && root->RemoveItem(GetString(L, 1)));
}

int IsItemInInventory(lua_State* L) {
  SCRIPT_ARGS("IsItemInInventory", S);
  CInterface* root = RootInterface();
  // Answers -1 without a root interface, else 1 or 0.
  return PushNumber(L, root ? (root->FindItem(GetString(L, 1)) ? 1 : 0) : -1);
}

int SetDraggedItem(lua_State* L) {
  SCRIPT_ARGS("SetDraggedItem", S);
  CInterface* active = ActiveInterface();
  // A name that matches nothing sets a null dragged item, the same as RemDraggedItem.
  if (active) active->Dragged(LookupItem(GetString(L, 1)));
  return PushResult(L, active != nullptr);
}

int RemDraggedItem(lua_State* L) {
  SCRIPT_ARGS("RemDraggedItem", S);
  CInterface* active = ActiveInterface();
  // The name argument is required by the signature but is not read.
  if (active) active->Dragged(nullptr);
  return PushResult(L, active != nullptr);
}

int IsDraggedItem(lua_State* L) {
  SCRIPT_ARGS("IsDraggedItem", S);
  CInterface* active = ActiveInterface();
  if (!active) return PushNumber(L, -1);
  CItem* dragged = active->GetDraggedItem();
  const char* name = GetString(L, 1);
  // No dragged item, or a nil name, reads 0, not -1.
  if (!dragged || !name) return PushNumber(L, 0);
  const std::string& d = dragged->GetName();
  // ML_<name> counts as <name>, with the case kept after the prefix.
  if (d.compare(0, 3, "ML_") == 0 && d.compare(3, std::string::npos, name) == 0) return PushNumber(L, 1);
  // Otherwise the whole name is compared ignoring case. Dragging ML_Key matches Key through the
  // prefix rule, and KEY matches key here, but ML_Key does not match key.
  return PushNumber(L, strcasecmp(d.c_str(), name) == 0 ? 1 : 0);
}

int HasDraggedItem(lua_State* L) {
  SCRIPT_ARGS("HasDraggedItem");
  CInterface* active = ActiveInterface();
  // Answers -1 without an active interface, else 1 or 0.
  return PushNumber(L, active ? (active->GetDraggedItem() ? 1 : 0) : -1);
}

int GetDraggedItemName(lua_State* L) {
  SCRIPT_ARGS("GetDraggedItemName");
  CInterface* active = ActiveInterface();
  CItem* dragged = active ? active->GetDraggedItem() : nullptr;
  // Null text when nothing is dragged or there is no active interface.
  return PushText(L, dragged ? dragged->GetName().c_str() : nullptr);
}

int UndoDrag(lua_State* L) {
  SCRIPT_ARGS("UndoDrag");
  if (CInterface* active = ActiveInterface()) active->UndoDrag();
  return 0;
}

// The active interface's "Root" container; null when there is none.
CWidgetContainer* RootContainer() {
  CInterface* active = ActiveInterface();
  // dynamic_cast also gives null when the root exists but is not a container.
  return active ? dynamic_cast<CWidgetContainer*>(active->GetRoot()) : nullptr;
}

int GetWidgetItem(lua_State* L) {
  SCRIPT_ARGS("GetWidgetItem", S);
  CWidgetContainer* root = RootContainer();
  const char* name = GetString(L, 1);
  // Only the root's direct children are searched, by exact case-sensitive name, and the first
  // match wins.
  if (root && name)
    for (CWidget* widget : root->GetChildren())
      if (widget && std::string(widget->GetName()) == name) {
        CItem* item = widget->GetItem();
        // A widget holding no item and a name that matches no widget both give the empty string.
        return PushText(L, item ? item->GetName().c_str() : "");
      }
  return PushText(L, "");
}

int SetNotifyWidget(lua_State* L) {
  SCRIPT_ARGS("SetNotifyWidget", S, N);
  CWidgetContainer* root = RootContainer();
  const char* name = GetString(L, 1);
  // This uses the container's FindByName instead of walking the children as GetWidgetItem does.
  CWidget* widget = root && name ? root->FindByName(name) : nullptr;
  // Only exactly 1 enables; any other number, such as 2, disables.
  if (widget) widget->SetEnabled(GetInt(L, 2) == 1);
  return PushResult(L, widget != nullptr);
}

int ResetIgnoredItemsList(lua_State* L) {
  SCRIPT_ARGS("ResetIgnoredItemsList");
  // These calls act on the core's set of ignored names. Without a core they do nothing.
  if (CCore* core = Core()) core->ResetIgnoredItemsList();
  return 0;
}

int AddIgnoredItem(lua_State* L) {
  SCRIPT_ARGS("AddIgnoredItem", S);
  CCore* core = Core();
  // A nil name is skipped.
  if (core && GetString(L, 1)) core->AddIgnoredItem(GetString(L, 1));
  return 0;
}

int RemoveIgnoredItem(lua_State* L) {
  SCRIPT_ARGS("RemoveIgnoredItem", S);
  CCore* core = Core();
  if (core && GetString(L, 1)) core->RemoveIgnoredItem(GetString(L, 1));
  return 0;
}

int IsIgnoredItem(lua_State* L) {
  SCRIPT_ARGS("IsIgnoredItem", S);
  CCore* core = Core();
  // Answers 0 for no core, a nil name or a name not in the set.
  return PushNumber(L, core && GetString(L, 1) && core->IsIgnoredItem(GetString(L, 1)) ? 1 : 0);
}

const ScriptFunctionEntry kInventoryFunctions[] = {
    {"CreateSprItem", CreateSprItem},
    {"CreateSpwItem", CreateSpwItem},
    {"DestroySpwItemInstance", DestroySpwItemInstance},
    {"SetVisibleItem", SetVisibleItem},
    {"SetVisibleItemCond", SetVisibleItemCond},
    {"IsVisibleItem", IsVisibleItem},
    {"MoveItem", MoveItem},
    {"IsSpwInScene", IsSpwInScene},
    {"GetItemName", GetItemName},
    {"SetItemLocDescr", SetItemLocDescr},
    {"SetItemLocDescr2", SetItemLocDescr2},
    {"GetItemLocDescr", GetItemLocDescr},
    {"GetItemLocLongDescr", GetItemLocLongDescr},
    {"SetMemoSelectionLinkTextItem", SetMemoSelectionLinkTextItem},
    {"SetTransparence", SetTransparence},
    {"GetTransparence", GetTransparence},
    {"SetTransparence255", SetTransparence255},
    {"CreatePageMenu", CreatePageMenu},
    {"RefreshPage", RefreshPage},
    {"AddInventoryItem", AddInventoryItem},
    {"SupInventoryItem", SupInventoryItem},
    {"IsItemInInventory", IsItemInInventory},
    {"SetDraggedItem", SetDraggedItem},
    {"RemDraggedItem", RemDraggedItem},
    {"IsDraggedItem", IsDraggedItem},
    {"HasDraggedItem", HasDraggedItem},
    {"GetDraggedItemName", GetDraggedItemName},
    {"UndoDrag", UndoDrag},
    {"GetWidgetItem", GetWidgetItem},
    {"SetNotifyWidget", SetNotifyWidget},
    {"ResetIgnoredItemsList", ResetIgnoredItemsList},
    {"AddIgnoredItem", AddIgnoredItem},
    {"RemoveIgnoredItem", RemoveIgnoredItem},
    {"IsIgnoredItem", IsIgnoredItem},
};

}  // namespace

std::span<const ScriptFunctionEntry> InventoryFunctions() { return kInventoryFunctions; }

}  // namespace scriptapi
