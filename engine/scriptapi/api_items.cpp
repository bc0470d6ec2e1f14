// Items that scripts create at run time (list boxes, buttons, texts,
// sliders, save slots, link texts, pictures, copies of sprite-world items)
// and the settings of existing items: colours, script, notifications,
// enabled state, destruction. Every item made here joins the core's list of
// run-time items, which owns it.
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/files/string_manager.h"
#include "engine/render/color.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/button_item.h"
#include "engine/ui/link_text_item.h"
#include "engine/ui/list_box_item.h"
#include "engine/ui/picture_items.h"
#include "engine/ui/save_item.h"
#include "engine/ui/slider_item.h"
#include "engine/ui/sprite_part.h"
#include "engine/ui/text_item.h"
#include "engine/world/item.h"
#include "engine/world/scene.h"

#include <cstring>
#include <memory>

namespace scriptapi {
namespace {

// An opaque colour from three script numbers, each taken modulo 256.
CColor32 ColourAt(lua_State* L, int pos) {
  // The uint8_t cast keeps the low eight bits, so 256 becomes 0 and -1 becomes 255.
  auto part = [L](int at) { return uint32_t(uint8_t(GetInt(L, at))); };
  return CColor32(part(pos), part(pos + 1), part(pos + 2), 255);
}

// Only the low byte is kept: 258 becomes font 2.
uint8_t FontAt(lua_State* L, int pos) { return static_cast<uint8_t>(GetInt(L, pos)); }

// The text of a string-table id; null for -1 or an id the tables lack.
const char* TableText(CCore& core, int32_t id) {
  // -1 is tested first, so it never reaches the string manager as 0xFFFFFFFF.
  return id == -1 ? nullptr : core.GetStringManager().GetString(static_cast<uint32_t>(id));
}

// Registers an item whose creation succeeded and pushes it; deletes a
// failed one and pushes nil.
template <class Item>
int Registered(lua_State* L, std::unique_ptr<Item> item, bool created) {
  CCore* core = Core();
  // On either failure the unique_ptr goes out of scope here and deletes the item.
  if (!core || !created) return PushItem(L, nullptr);
  Item* kept = item.release();
  core->RegisterItem(kept);
  return PushItem(L, kept);
}

int CreateLstBoxItem(lua_State* L) {
  SCRIPT_ARGS("CreateLstBoxItem", S, S, N, N, N, N, N);
  // A missing core stops before anything is built.
  if (!Core()) return PushItem(L, nullptr);
  auto list = std::make_unique<CLstBoxItem>();
  const float x = script_binding::GetFloat(L, 4), y = script_binding::GetFloat(L, 5);
  // Argument 3 is the font and 4 to 7 the position and size. The other values given to Create are
  // fixed for every script list. On failure Registered deletes the list and pushes null.
  if (!list->Create(GetString(L, 1), x, y, script_binding::GetFloat(L, 6), script_binding::GetFloat(L, 7),
                    FontAt(L, 3), 0.0333f, 0xFFFFFFFFu, 0xFF000000u, 0xFF323232u, -1, 0xFFFFFFFFu))
    return Registered(L, std::move(list), false);
  // The background and the scroll bar belong to the list; a part that
  // cannot be made leaves the list without it.
  if (CItem* background = NewSpritePart("lstspr", GetString(L, 2), 1, 0.1f, 0.1f, 800, 600, true)) {
    list->SetSprite(background);
    // FitToSprite runs only when the background exists, so without one the list keeps the size
    // from arguments 6 and 7.
    list->FitToSprite();
  }
  // The margins are set whether or not the background was made.
  list->SetMargins(0.03754693f, 0.03338898f, 0.06883605f, 0.03338898f);
  auto bar = std::make_unique<CSliderItem>();
  // The scroll bar's geometry and sprite files are fixed, not taken from the script.
  if (bar->Create("ScrollBar", 0.1f, 0.15826377f, 0.02753442f, 0.58430719f, "Spr\\Test_ButtonUp.spr",
                  "Spr\\Test_ButtonDown.spr", "Spr\\Test_Slider.spr"))
    list->SetScrollBar(bar.release());
  else
    bar->Release();
  // The list is registered even when its background or scroll bar could not be made.
  return Registered(L, std::move(list), true);
}

int CreateButtonItem(lua_State* L) {
  SCRIPT_ARGS("CreateButtonItem", S, S, N, N, N, N, N, N, N, N);
  CCore* core = Core();
  if (!core) return PushItem(L, nullptr);
  auto button = std::make_unique<CButtonItem>();
  // Argument 3 is a string-table id for the label (-1 gives none) and 4 is the font. Arguments 5
  // to 10 reach Create in the order 5, 6, 7, 9, 10, 8, so argument 8 comes after 9 and 10. The
  // final 3 is fixed.
  const bool created = button->Create(
      GetString(L, 1), GetString(L, 2), TableText(*core, GetInt(L, 3)), FontAt(L, 4), script_binding::GetFloat(L, 5),
      script_binding::GetFloat(L, 6), script_binding::GetFloat(L, 7), GetInt(L, 9), GetInt(L, 10),
      script_binding::GetFloat(L, 8), 3);
  return Registered(L, std::move(button), created);
}

// The alignment names of text items; -1 for a name outside the table.
int32_t Alignment(const char* name, bool horizontal) {
  struct Name {
    const char* text;
    int32_t value;
  };
  static const Name kHorizontal[] = {
      {"HA_LEFT", 0}, {"HA_RIGHT", 1}, {"HA_CENTER", 2}, {"HA_JUSTIFY", 3}, {"HA_DEFAULT", 4}};
  static const Name kVertical[] = {
      {"VA_DEFAULT", 0}, {"VA_TOP", 0}, {"VA_BOTTOM", 1}, {"VA_CENTER", 2}, {"VA_JUSTIFY", 3}};
  if (!name) return -1;
  for (const Name& entry : horizontal ? std::span<const Name>(kHorizontal) : std::span<const Name>(kVertical))
    if (std::strcmp(entry.text, name) == 0) return entry.value;
  return -1;
}

int CreateTextItem(lua_State* L) {
  SCRIPT_ARGS("CreateTextItem", S, N, N, N, N, N, N, N, N, N, S, S);
  CCore* core = Core();
  const int32_t horizontal = Alignment(GetString(L, 11), true);
  const int32_t vertical = Alignment(GetString(L, 12), false);
  // A bad alignment name refuses the item before anything is allocated.
  if (!core || horizontal < 0 || vertical < 0) return PushItem(L, nullptr);
  const int32_t id = GetInt(L, 2);
  // Id -1 gives a single space here instead of TableText's null.
  const char* text = id == -1 ? " " : TableText(*core, id);
  const CColor32 colour = ColourAt(L, 8);
  // A size of 0 or less follows the laid-out text.
  auto size = [L](int pos) {
    const float value = script_binding::GetFloat(L, pos);
    // For example, sizes 0 and -2 both become -1.
    return value > 0.0f ? value : -1.0f;
  };
  auto item = std::make_unique<CTxtItem>();
  // Arguments 4 and 5 are the position, 6 and 7 the size, and 8 to 10 the colour.
  const bool created = item->Create(GetString(L, 1), text, FontAt(L, 3), &colour, script_binding::GetFloat(L, 4),
                                    script_binding::GetFloat(L, 5), horizontal, vertical, size(6), size(7));
  return Registered(L, std::move(item), created);
}

int CreateVerticalSliderItem(lua_State* L) {
  SCRIPT_ARGS("CreateVerticalSliderItem", S, S, N, N, N, N);
  auto item = std::make_unique<CVerticalSliderItem>();
  // The core is checked inside the condition, so without one Create never runs and Registered
  // deletes the unused item.
  const bool created =
      Core() && item->Create(GetString(L, 1), GetString(L, 2), script_binding::GetFloat(L, 3),
                             script_binding::GetFloat(L, 4), script_binding::GetFloat(L, 5),
                             script_binding::GetFloat(L, 6));
  return Registered(L, std::move(item), created);
}

int CreateSaveItem(lua_State* L) {
  SCRIPT_ARGS("CreateSaveItem", S, N, N);
  CCore* core = Core();
  auto item = std::make_unique<CSaveItem>();
  // A save item needs the core's save manager; without one Create is skipped.
  const bool created = core && core->GetSaveManager() &&
                       item->Create(GetString(L, 1), script_binding::GetFloat(L, 2), script_binding::GetFloat(L, 3));
  return Registered(L, std::move(item), created);
}

int CreateLinkTextItem(lua_State* L) {
  SCRIPT_ARGS("CreateLinkTextItem", S, S, N, N, N, N, N);
  auto item = std::make_unique<CLinkTextItem>();
  const bool created = Core() && item->Create(GetString(L, 1), GetString(L, 2), FontAt(L, 3),
                                              script_binding::GetFloat(L, 4), script_binding::GetFloat(L, 5),
                                              script_binding::GetFloat(L, 6), script_binding::GetFloat(L, 7));
  return Registered(L, std::move(item), created);
}

// A picture on the core's screen layer: stretched to w x h when both are
// given (not 0), else at its own size.
int CreateJpegItem(lua_State* L) {
  SCRIPT_ARGS("CreateJpegItem", S, S, N, N, N, N);
  CCore* core = Core();
  auto item = std::make_unique<CJpegItem>();
  const float x = script_binding::GetFloat(L, 3), y = script_binding::GetFloat(L, 4);
  const float w = script_binding::GetFloat(L, 5), h = script_binding::GetFloat(L, 6);
  bool created = false;
  // With both w and h nonzero, all four numbers are fractions of the screen: on an 800 x 600
  // screen, x 0.5 and w 0.25 become 400 and 200 pixels. Otherwise x and y pass unscaled.
  if (core && w != 0.0f && h != 0.0f) {
    const float sw = core->GetScreenWidth(), sh = core->GetScreenHeight();
    created = item->Create(GetString(L, 1), GetString(L, 2), &core->GetScreenSurface(), x * sw, y * sh, w * sw, h * sh);
  } else if (core) {
    created = item->Create(GetString(L, 1), GetString(L, 2), &core->GetScreenSurface(), x, y);
  }
  return Registered(L, std::move(item), created);
}

// A TGA picture at its own size, copied onto the back buffer without the
// pixels of the colour given.
int CreateTgaItem(lua_State* L) {
  SCRIPT_ARGS("CreateTgaItem", S, S, N, N, N, N, N);
  CCore* core = Core();
  auto item = std::make_unique<CTgaItem>();
  const bool created = core && item->Create(GetString(L, 1), GetString(L, 2), &core->GetBackBufferSurface(),
                                            script_binding::GetFloat(L, 3), script_binding::GetFloat(L, 4),
                                            ColourAt(L, 5));
  return Registered(L, std::move(item), created);
}

// A copy of a sprite-world item, sharing its sprite and belonging to its
// scene (to none when it has none); the core owns it and the current scene
// plays it with its own sprites.
int CreateSpwItemInstance(lua_State* L) {
  SCRIPT_ARGS("CreateSpwItemInstance", S, S);
  // Only a sprite-world source counts. Another kind of item, no current scene or a nil name pushes
  // null text, not a null item.
  auto* source = LookupItemAs<CSpwItem>(GetString(L, 1));
  CScene* scene = CurrentScene();
  const char* name = GetString(L, 2);
  if (!source || !scene || !name) return PushText(L, nullptr);
  CSpwItem* copy = source->Clone(name, source->GetScene());
  Core()->RegisterItem(copy);
  scene->AddSpriteItem(copy);
  // Pushed as plain userdata, not through PushItem.
  tolua_pushuserdata(L, copy);
  return 1;
}

int AddLstLine(lua_State* L) {
  SCRIPT_ARGS("AddLstLine", S, S);
  auto* list = LookupItemAs<CLstBoxItem>(GetString(L, 1));
  // Answers AddLine's result, or -1 for an unknown list.
  return PushNumber(L, list ? list->AddLine(GetString(L, 2)) : -1);
}

int ClearLstLines(lua_State* L) {
  SCRIPT_ARGS("ClearLstLines", S);
  auto* list = LookupItemAs<CLstBoxItem>(GetString(L, 1));
  if (list) list->ClearLines();
  return PushResult(L, list != nullptr);
}

int GetLstPos(lua_State* L) {
  SCRIPT_ARGS("GetLstPos", S);
  auto* list = LookupItemAs<CLstBoxItem>(GetString(L, 1));
  // -1 for an unknown list.
  return PushNumber(L, list ? list->GetPos() : -1);
}

int SetLstPos(lua_State* L) {
  SCRIPT_ARGS("SetLstPos", S, N);
  auto* list = LookupItemAs<CLstBoxItem>(GetString(L, 1));
  if (list) list->SetPos(GetInt(L, 2));
  return PushResult(L, list != nullptr);
}

int SetColorTxtButtonItem(lua_State* L) {
  SCRIPT_ARGS("SetColorTxtButtonItem", S, N, N, N, N, N, N, N, N, N);
  // Any item of type CButtonBase is accepted. Arguments 2 to 4, 5 to 7 and 8 to 10 are the three
  // colours in order.
  auto* item = LookupItemAs<CButtonBase>(GetString(L, 1));
  if (!item) return PushNumber(L, -1);
  item->SetColors(ColourAt(L, 2), ColourAt(L, 5), ColourAt(L, 8));
  return PushNumber(L, 0);
}

int SetColorLinkTextItem(lua_State* L) {
  SCRIPT_ARGS("SetColorLinkTextItem", S, N, N, N, N, N, N, N, N, N);
  auto* item = LookupItemAs<CLinkTextItem>(GetString(L, 1));
  if (!item) return PushNumber(L, -1);
  const CColor32 first = ColourAt(L, 2), second = ColourAt(L, 5), third = ColourAt(L, 8);
  // The fourth colour is the raw value 0.
  item->SetColors(&first, &second, &third, CColor32(0u));
  return PushNumber(L, 0);
}

int SetScriptItem(lua_State* L) {
  SCRIPT_ARGS("SetScriptItem", S, N);
  CItem* item = LookupItem(GetString(L, 1));
  // The handle is set as given, with no check here that it names a script.
  if (item) item->SetScriptHandle(GetInt(L, 2));
  return PushResult(L, item != nullptr);
}

int SetNotifyItem(lua_State* L) {
  SCRIPT_ARGS("SetNotifyItem", S, "CMenu", N);
  CItem* item = LookupItem(GetString(L, 1));
  CMenu* menu = MenuAt(L, 2);
  // Argument 2 must be a CMenu, which becomes the notify target; only exactly 1 turns notification
  // on.
  if (item && menu) item->SetNotify(GetInt(L, 3) == 1, menu);
  return PushResult(L, item && menu);
}

int SetNotifyZone(lua_State* L) {
  SCRIPT_ARGS("SetNotifyZone", S, N);
  CCore* core = Core();
  CScene* scene = core ? core->GetCurScenePtr() : nullptr;
  CItem* item = scene ? LookupItem(GetString(L, 1)) : nullptr;
  if (item) {
    const bool on = GetInt(L, 2) == 1;
    // The current scene becomes the notify target, and the same flag also enables or disables the
    // item, so turning notification off disables it too.
    item->SetNotify(on, scene);
    item->SetEnabled(on);
  }
  return PushResult(L, item != nullptr);
}

int EnableItem(lua_State* L) {
  SCRIPT_ARGS("EnableItem", S, N);
  CItem* item = LookupItem(GetString(L, 1));
  // Only 1 enables; 0, 2 or -1 disable.
  if (item) item->SetEnabled(GetInt(L, 2) == 1);
  return PushResult(L, item != nullptr);
}

int DestroyItem(lua_State* L) {
  SCRIPT_ARGS("DestroyItem", "CItem");
  // Only compared with the run-time list, never followed.
  auto* item = static_cast<CItem*>(tolua_getusertype(L, 1, nullptr));
  // The answer is DestroyRuntimeItem's own result.
  return PushResult(L, DestroyRuntimeItem(item));
}

int DestroyItemByName(lua_State* L) {
  SCRIPT_ARGS("DestroyItemByName", S);
  CCore* core = Core();
  // The name goes through the core's FindItem, not LookupItem, before the same destruction.
  return PushResult(L, core && DestroyRuntimeItem(core->FindItem(GetString(L, 1))));
}

const ScriptFunctionEntry kItemFunctions[] = {
    {"CreateLstBoxItem", CreateLstBoxItem},
    {"CreateButtonItem", CreateButtonItem},
    {"CreateTextItem", CreateTextItem},
    {"CreateVerticalSliderItem", CreateVerticalSliderItem},
    {"CreateSaveItem", CreateSaveItem},
    {"CreateLinkTextItem", CreateLinkTextItem},
    {"CreateJpegItem", CreateJpegItem},
    {"CreateTgaItem", CreateTgaItem},
    {"CreateSpwItemInstance", CreateSpwItemInstance},
    {"AddLstLine", AddLstLine},
    {"ClearLstLines", ClearLstLines},
    {"GetLstPos", GetLstPos},
    {"SetLstPos", SetLstPos},
    {"SetColorTxtButtonItem", SetColorTxtButtonItem},
    {"SetColorLinkTextItem", SetColorLinkTextItem},
    {"SetScriptItem", SetScriptItem},
    {"SetNotifyItem", SetNotifyItem},
    {"SetNotifyZone", SetNotifyZone},
    {"EnableItem", EnableItem},
    {"DestroyItem", DestroyItem},
    {"DestroyItemByName", DestroyItemByName},
};

}  // namespace

std::span<const ScriptFunctionEntry> ItemFunctions() { return kItemFunctions; }

}  // namespace scriptapi
