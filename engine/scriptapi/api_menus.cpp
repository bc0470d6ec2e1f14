// The menu, its pages and the items on them: showing the menu, switching and
// scripting pages, and changing the texts, levels, visibility, pictures and
// sounds of page items. A menu given as a pointer must be the core's menu;
// a menu given by name must carry the core's menu's name exactly.
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/link_text_item.h"
#include "engine/ui/picture_items.h"
#include "engine/ui/slider_item.h"
#include "engine/ui/text_item.h"
#include "engine/world/item.h"
#include "engine/world/menu.h"

#include <algorithm>
#include <string>

namespace scriptapi {
namespace {

// The item of the class on a page of the menu; null for anything missing or
// of another class.
template <class Item>
Item* PageItem(CMenu* menu, const char* page, const char* name) {
  return dynamic_cast<Item*>(MenuItem(menu, page, name));
}

int GetMenuPtr(lua_State* L) {
  SCRIPT_ARGS("GetMenuPtr");
  CCore* core = Core();
  return PushMenu(L, core ? core->GetMenu() : nullptr);
}

int DisplayMenu(lua_State* L) {
  SCRIPT_ARGS("DisplayMenu", N);
  if (CCore* core = Core()) {
    // The menu shows its own cursor, the fixed entry its pages choose.
    const bool on = GetInt(L, 1) == 1;
    core->SetMenuActive(on);
    core->SetTempCursor(on);
  }
  return PushNumber(L, 0);
}

int ActivatePage(lua_State* L) {
  SCRIPT_ARGS("ActivatePage", P, S);
  CMenu* menu = MenuAt(L, 1);
  return PushResult(L, menu && menu->ActivePage(GetString(L, 2)));
}

int ChangeScriptPage(lua_State* L) {
  SCRIPT_ARGS("ChangeScriptPage", P, S, S);
  CMenu* menu = MenuAt(L, 1);
  const char* script = GetString(L, 3);
  // A script file stays inside the data folder; nil removes the script.
  if (!menu || (script && *script && !IsContainedName(script))) return PushNumber(L, -1);
  menu->ChangeScriptPage(GetString(L, 2), script);
  return PushNumber(L, 0);
}

int GetScriptPage(lua_State* L) {
  SCRIPT_ARGS("GetScriptPage", P, S);
  CMenu* menu = MenuAt(L, 1);
  CPage* page = menu ? menu->FindPagePtr(GetString(L, 2)) : nullptr;
  return PushNumber(L, page ? page->GetScriptHandle() : -1);
}

int AddItemMenu(lua_State* L) {
  SCRIPT_ARGS("AddItemMenu", "CMenu", S, S);
  CMenu* menu = MenuAt(L, 1);
  CPage* page = menu ? menu->FindPagePtr(GetString(L, 2)) : nullptr;
  // A name that finds no item adds nothing.
  CItem* item = LookupItem(GetString(L, 3));
  return PushResult(L, page && item && page->AddItem(GetString(L, 3), item));
}

int SetTxtTxtItem(lua_State* L) {
  SCRIPT_ARGS("SetTxtTxtItem", S, S, S, S);
  auto* item = PageItem<CTxtItem>(MenuNamed(GetString(L, 1)), GetString(L, 2), GetString(L, 3));
  return PushResult(L, item && item->SetText(GetString(L, 4)));
}

int SetLinkTxtItem(lua_State* L) {
  SCRIPT_ARGS("SetLinkTxtItem", S, S, S, S);
  auto* item = PageItem<CLinkTextItem>(MenuNamed(GetString(L, 1)), GetString(L, 2), GetString(L, 3));
  return PushResult(L, item && item->SetText(GetString(L, 4), 3, 0));
}

int SetLinkTextLevel(lua_State* L) {
  SCRIPT_ARGS("SetLinkTextLevel", P, S, S, N);
  auto* item = PageItem<CLinkTextItem>(MenuAt(L, 1), GetString(L, 2), GetString(L, 3));
  // The link-text item turns a level in percent into its scroll offset.
  if (item) item->SetLevel(float(GetInt(L, 4)));
  return PushResult(L, item != nullptr);
}

int GetSliderLevel(lua_State* L) {
  SCRIPT_ARGS("GetSliderLevel", P, S, S);
  auto* item = PageItem<CVerticalSliderItem>(MenuAt(L, 1), GetString(L, 2), GetString(L, 3));
  return PushNumber(L, item ? item->GetValue() : -1);
}

int SetSliderLevel(lua_State* L) {
  SCRIPT_ARGS("SetSliderLevel", P, S, S, N);
  auto* item = PageItem<CVerticalSliderItem>(MenuAt(L, 1), GetString(L, 2), GetString(L, 3));
  // The slider clamps the level to its range and posts "Scroll".
  if (item) item->SetLevel(script_binding::GetFloat(L, 4));
  return PushResult(L, item != nullptr);
}

// Enable and show: the flag is on only for 1.
template <void (CItem::*Set)(bool)>
int SetMenuItemFlag(lua_State* L, const char* name) {
  SCRIPT_ARGS(name, S, S, S, N);
  CItem* item = MenuItem(MenuNamed(GetString(L, 1)), GetString(L, 2), GetString(L, 3));
  if (item) (item->*Set)(GetInt(L, 4) == 1);
  return PushResult(L, item != nullptr);
}

int EnableItemMenu(lua_State* L) { return SetMenuItemFlag<&CItem::SetEnabled>(L, "EnableItemMenu"); }
int ShowItemMenu(lua_State* L) { return SetMenuItemFlag<&CItem::SetVisible>(L, "ShowItemMenu"); }

int ShowItemGame(lua_State* L) {
  SCRIPT_ARGS("ShowItemGame");
  return 0;
}

int ChangeImageItem(lua_State* L) {
  SCRIPT_ARGS("ChangeImageItem", S, S, S, S, N);
  CCore* core = Core();
  CItem* item = MenuItem(MenuNamed(GetString(L, 1)), GetString(L, 2), GetString(L, 3));
  if (!core || !item) return PushNumber(L, -1);
  auto* picture = dynamic_cast<CJpegItem*>(item);
  const char* file = GetString(L, 4);
  if (!picture || !IsContainedName(file)) {
    LogMessage("Erreur ( CScriptFunction \\ ChangeImageItem ) : image %s invalide pour l'item %s !", file ? file : "",
               item->GetName().c_str());
    return PushNumber(L, -1);
  }
  // The new picture takes the old one's name, place and size (the scaled
  // creation counts in pixels).
  const std::string name = picture->GetName();
  const float width = core->GetScreenWidth(), height = core->GetScreenHeight();
  const float x = picture->GetX() * width, y = picture->GetY() * height;
  const float w = picture->GetW() * width, h = picture->GetH() * height;
  picture->Release();
  std::string path = file;
  // The small version: "Pic01.jpg" becomes "Pic01_S.jpg".
  if (GetInt(L, 5) == 1) path = path.substr(0, path.size() - std::min<size_t>(path.size(), 4)) + "_S.jpg";
  return PushResult(L, picture->Create(name.c_str(), path.c_str(), &core->GetScreenSurface(), x, y, w, h));
}

int PauseSoundMenu(lua_State* L) {
  SCRIPT_ARGS("PauseSoundMenu", S);
  CCore* core = Core();
  CMenu* menu = core ? core->GetMenu() : nullptr;
  if (!menu) return PushResult(L, false);
  menu->PauseSound(GetString(L, 1));
  return PushResult(L, true);
}

int ResumeSoundMenu(lua_State* L) {
  SCRIPT_ARGS("ResumeSoundMenu", S);
  CCore* core = Core();
  CMenu* menu = core ? core->GetMenu() : nullptr;
  if (menu) menu->ResumeSound(GetString(L, 1));
  return PushResult(L, menu != nullptr);
}

const ScriptFunctionEntry kMenuFunctions[] = {
    {"GetMenuPtr", GetMenuPtr},
    {"DisplayMenu", DisplayMenu},
    {"ActivatePage", ActivatePage},
    {"ChangeScriptPage", ChangeScriptPage},
    {"GetScriptPage", GetScriptPage},
    {"AddItemMenu", AddItemMenu},
    {"SetTxtTxtItem", SetTxtTxtItem},
    {"SetLinkTxtItem", SetLinkTxtItem},
    {"SetLinkTextLevel", SetLinkTextLevel},
    {"GetSliderLevel", GetSliderLevel},
    {"SetSliderLevel", SetSliderLevel},
    {"EnableItemMenu", EnableItemMenu},
    {"ShowItemMenu", ShowItemMenu},
    {"ShowItemGame", ShowItemGame},
    {"ChangeImageItem", ChangeImageItem},
    {"PauseSoundMenu", PauseSoundMenu},
    {"ResumeSoundMenu", ResumeSoundMenu},
};

}  // namespace

std::span<const ScriptFunctionEntry> MenuFunctions() { return kMenuFunctions; }

}  // namespace scriptapi
