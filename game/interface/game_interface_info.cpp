// The info band, the frames of the held and taken objects, the cursor
// link, the inventory forwarders and the tools of the root interface.
#include <strings.h>

#include <cstring>
#include <string>

#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "game/core/combi_manager.h"
#include "game/core/game_core.h"
#include "game/interface/game_interface.h"
#include "game/interface/hud_windows.h"
#include "game/interface/workshop_link.h"

namespace {

// Plain pointers installed by the screens; the caller keeps each link alive.
CWorkshopLink* g_workshop = nullptr;
CNotebookLink* g_notebook = nullptr;

// The object clock narrowed to 32 bits, so info times compare with the -1 that marks no timer.
int32_t InfoNow() { return int32_t(ObjectClockNow()); }

// An empty name or "--" names no item.
bool NamesItem(const std::string& name) { return !name.empty() && name != "--"; }

// Tool i lives in m_tools[i + 1] (see SetToolVisible), so slot 0 has no name here.
const char* const kToolNames[] = {"ToolPince", "ToolCiseaux", "ToolLoupe", "ToolCompas", "ToolScalpel", "ToolCrayon"};

}  // namespace

void SetWorkshopLink(CWorkshopLink* link) { g_workshop = link; }
CWorkshopLink& GetWorkshopLink() {
  static CWorkshopLink none;
  // Returns the installed link or a function-local base link, so callers never check for null.
  return g_workshop ? *g_workshop : none;
}
void SetNotebookLink(CNotebookLink* link) { g_notebook = link; }
CNotebookLink& GetNotebookLink() {
  static CNotebookLink none;
  return g_notebook ? *g_notebook : none;
}

// ---- Info band -----------------------------------------------------------------

void CGameInterface::SetInfoText(const char* text, uint32_t colour) {
  // Without a band window nothing is shown, but the timer is still cleared below.
  if (m_txtInfo) {
    // The old text goes first, so a null or empty text leaves the band empty and hidden.
    m_txtInfo->DestroyItem();
    if (text && *text) {
      auto* item = new CTxtItem();
      const CColor32 c(colour);
      if (item->Create("TxtInfoArea", text, 1, &c, 0.0f, 0.0f, 4, 0, -1.0f, -1.0f)) {
        // x = 1009/1024 minus the text width, and the band is the text width plus 10 px wide. A
        // text 200/1024 wide starts at 809/1024, and the band ends at 1019/1024.
        m_txtInfo->SetPosition(1009.0f / 1024.0f - item->GetW(), 5.0f / 768.0f);
        m_txtInfo->SetSize(item->GetW() + 10.0f / 1024.0f, item->GetH() + 5.0f / 768.0f);
        m_txtInfo->SetItem(item, kPlacementDefault, true);
        // The band stays hidden while the taken frame shows an object; UpdateInfo draws it once
        // that frame is empty.
        m_txtInfo->SetDrawn(!(m_taken && m_taken->IsDrawn() && m_taken->GetItem()));
      } else {
        // A failed create leaves the band with no item, so UpdateInfo will not show it.
        delete item;
        m_txtInfo->SetDrawn(false);
      }
    } else {
      m_txtInfo->SetDrawn(false);
    }
  }
  // Any change of text ends a running timed info; DisplayTimedInfo sets its timer after this call.
  m_timedInfoStart = m_timedInfoDuration = -1;
}

void CGameInterface::DisplayInfo(int32_t id, uint32_t colour) {
  CCore* core = GetCore();
  // -1 and an unknown number both clear the band.
  SetInfoText(id == -1 || !core ? nullptr : core->GetStringManager().GetString(uint32_t(id)), colour);
}

void CGameInterface::DisplayTimedInfo(const char* text, int32_t duration, uint32_t colour) {
  SetInfoText(text, colour);
  // Set after SetInfoText, which would otherwise clear it.
  m_timedInfoStart = InfoNow();
  m_timedInfoDuration = duration;
}

void CGameInterface::UpdateInfo() {
  // The text expires once more than the duration has passed. Started at 5000 with 2000, it is
  // cleared at the first update after 7000.
  if (m_timedInfoStart != -1 && InfoNow() - m_timedInfoStart > m_timedInfoDuration) {
    m_timedInfoStart = m_timedInfoDuration = -1;
    SetInfoText(nullptr, kWhite);
  }
  // Shows a band that has text and was hidden only because the taken frame held an object.
  if (m_txtInfo && !m_txtInfo->IsDrawn() && m_txtInfo->GetItem() &&
      !(m_taken && m_taken->IsDrawn() && m_taken->GetItem()))
    m_txtInfo->SetDrawn(true);
}

void CGameInterface::DrawInfoBackground() {
  CCore* core = GetCore();
  if (!core || !m_txtInfo || !m_txtInfo->IsDrawn()) return;
  const float w = float(core->GetScreenWidth()), h = float(core->GetScreenHeight());
  // The band's fractions become pixels of the current screen: from its top to its bottom, and from
  // its left edge to 5 px short of the screen's right edge.
  const CRectangle r(int32_t(m_txtInfo->GetY() * h), int32_t((m_txtInfo->GetY() + m_txtInfo->GetH()) * h),
                     int32_t(w) - 5, int32_t(m_txtInfo->GetX() * w));
  ::DrawFilledRect(&core->GetBackBufferSurface(), r, 0x80000000u);
}

// ---- Held and taken objects ------------------------------------------------------

void CGameInterface::SetHeldObject(CItem* item, bool noFrame) {
  // Only a real change flags the game core and rebuilds the dragged window; the same item is just
  // passed again.
  if (item != m_heldObject) {
    if (CGameCore* game = GetGameCore()) game->SetHeldObjectChanged(true);
    // The engine's dragged window keeps its first item: it is made anew.
    Dragged(nullptr);
  }
  Dragged(item);
  m_heldObject = item;
  // noFrame lets LinkItemToCursor, UndoDrag and LeaveDraggedItem change the held object without
  // touching the in-hand frame; a null item empties that frame in hold mode.
  if (!noFrame && m_inHand) {
    if (item)
      m_inHand->ShowObject(item, true);
    else
      m_inHand->ResetObject(true);
  }
}

void CGameInterface::DisplayTakenObject(bool hideInfo) {
  if (m_taken) {
    // Shows the item last added by AddItemToInventory for the timed display, or empties the frame
    // when there is none.
    if (m_lastTaken) m_taken->ShowObject(m_lastTaken, false);
    else m_taken->ResetObject(false);
  }
  // UpdateInfo shows the band again once the taken frame is empty.
  if (hideInfo && m_txtInfo) m_txtInfo->SetDrawn(false);
}

// ---- Cursor link -------------------------------------------------------------------

void CGameInterface::LinkItemToCursor(const char* object, const char* hiddenItem, const char* text, bool keep) {
  // Unless keep is set, an object already on the pointer, linked here or dragged in the workshop,
  // is undone first, which notifies the scene's script.
  if (!keep && (GetWorkshopLink().HasDraggedItem() || m_linkedItem)) UndoDrag();
  CCore* core = GetCore();
  CItem* source = core && object ? core->FindItem(object) : nullptr;
  if (!source) return;
  CItem* copy = nullptr;
  // Sprite clones keep the name and position; spw clones are named "ML_" followed by the object's
  // name.
  if (source->GetKind() == kItemSprite) {
    copy = static_cast<CSprItem*>(source)->Clone(object, source->GetX(), source->GetY());
  } else if (source->GetKind() == kItemSpw) {
    const std::string name = std::string("ML_") + object;
    copy = static_cast<CSpwItem*>(source)->Clone(name.c_str(), nullptr);
  }
  // Any other kind of item, or a failed clone, leaves the pointer as the undo left it.
  if (!copy) return;
  DropLinkedItem();
  m_linkedItem = copy;
  AttachLinkedItemToCursor(copy);
  // Records the copy's name and the time; UndoDrag reports that name to the script.
  m_linkedObject = CObjectEntry(copy->GetName(), ObjectClockNow(), -1);
  if (CGameCore* game = GetGameCore()) game->SetItemLinkedToCursor(true);
  const std::string hidden = hiddenItem ? hiddenItem : "";
  // The named item is made visible again by UndoDrag; an empty or "--" name clears both the name
  // and its text.
  if (NamesItem(hidden)) {
    m_hiddenItemName = hidden;
    m_hiddenItemText = text ? text : "";
  } else {
    m_hiddenItemName.clear();
    m_hiddenItemText.clear();
  }
  // noFrame: the in-hand frame is left as it is.
  SetHeldObject(m_linkedItem, true);
}

void CGameInterface::AttachLinkedItemToCursor(CItem* item) {
  CCore* core = GetCore();
  if (!core || !item) return;
  // Detaches whatever was on the pointer, so one copy is attached at a time.
  core->DetachCursorItems();
  CGameCore* game = GetGameCore();
  // Objects of the combi class "@Tools" are offset by 50 px on each axis; others sit at the
  // pointer.
  const bool tool = game && game->GetCombiManager().IsObjectOfClass("@Tools", item->GetName().c_str());
  const float dx = tool ? 50.0f / 1024.0f : 0.0f, dy = tool ? 50.0f / 768.0f : 0.0f;
  // The core keeps the cursor's copy in its items and deletes it when it
  // is detached.
  if (item->GetKind() == kItemSprite) {
    // m_linkedItem stays with the interface, and the pointer gets a second clone of it.
    if (CSprItem* copy = static_cast<CSprItem*>(item)->Clone(item->GetName().c_str(), item->GetX(), item->GetY())) {
      core->AttachItemToCursor(copy, dx, dy);
    }
  } else if (item->GetKind() == kItemSpw) {
    if (CSpwItem* copy = static_cast<CSpwItem*>(item)->Clone(item->GetName().c_str(), nullptr)) {
      // The spw copy is bound to the current scene's script handle.
      copy->SetScriptHandle(GetWorldHost()->GetCurSceneScriptHandle());
      core->AttachItemToCursor(copy, dx, dy);
    }
  }
}

void CGameInterface::DisplayLinkItemToCursor(bool show) {
  if (!m_linkedItem) return;
  // Showing attaches a fresh clone of the linked item; hiding only detaches the pointer's copies
  // and keeps m_linkedItem.
  if (show)
    AttachLinkedItemToCursor(m_linkedItem);
  else if (CCore* core = GetCore())
    core->DetachCursorItems();
}

void CGameInterface::UndoDrag() {
  // The name the script hears when nothing was on the pointer.
  std::string name = "noundodrag";
  CCore* core = GetCore();
  // A linked copy is undone in preference to the workshop's dragged item.
  if (m_linkedItem) {
    name = m_linkedObject.name;
    SetHeldObject(nullptr, true);
    DropLinkedItem();
    if (core) core->DetachCursorItems();
    if (CGameCore* game = GetGameCore()) game->SetItemLinkedToCursor(false);
    // The item hidden when the object was linked is shown again.
    if (NamesItem(m_hiddenItemName))
      if (CItem* hidden = GetWorldHost()->LookupItem(m_hiddenItemName.c_str())) hidden->SetVisible(true);
  } else if (GetWorkshopLink().HasDraggedItem()) {
    name = GetWorkshopLink().GetDraggedItemName();
    GetWorkshopLink().PutBackDraggedItem();
  }
  const int32_t scene = GetWorldHost()->GetCurSceneScriptHandle();
  // The scene's script hears "UndoDrag" with the name whenever there is a scene handle and a
  // script manager.
  if (scene != -1 && m_scriptManager) m_scriptManager->ActionNotifyScript(scene, name.c_str(), "UndoDrag", nullptr, 0);
}

bool CGameInterface::LeaveDraggedItem() {
  // With no workshop drag nothing happens, even when an item is linked; the result is always true.
  if (!GetWorkshopLink().HasDraggedItem()) return true;
  // Unlike UndoDrag, the hidden item stays hidden and no script is told.
  if (m_linkedItem) {
    SetHeldObject(nullptr, true);
    DropLinkedItem();
    if (CCore* core = GetCore()) core->DetachCursorItems();
    if (CGameCore* game = GetGameCore()) game->SetItemLinkedToCursor(false);
  } else {
    GetWorkshopLink().DropDraggedItem();
  }
  return true;
}

// ---- Inventory forwarders ------------------------------------------------------------

bool CGameInterface::AddItemToInventory(const char* name) {
  // A null name is passed as ""; the result becomes m_lastTaken for DisplayTakenObject, and a
  // refusal sets it to null.
  m_lastTaken = GetWorkshopLink().AddObject(name ? name : "", -1);
  return m_lastTaken != nullptr;
}

bool CGameInterface::RemoveItemFromInventory(const char* name) {
  // one = true removes a single object; RemoveItemsFromInventory passes false to remove all of
  // them.
  return GetWorkshopLink().RemoveObject(name ? name : "", true, false);
}

bool CGameInterface::RemoveItemsFromInventory(const char* name) {
  return GetWorkshopLink().RemoveObject(name ? name : "", false, false);
}

bool CGameInterface::SetObjInvInHand(const char* name) { return GetWorkshopLink().SetObjInvInHand(name ? name : ""); }

bool CGameInterface::SetObjInHand(const char* name) { return GetWorkshopLink().SetObjInHand(name ? name : ""); }

// ---- Tools and the poison gauge ---------------------------------------------------------

void CGameInterface::DisplayToolBox(bool show) {
  for (int i = 0; i < kToolsBoxFade; ++i) {
    // Missing tool windows are skipped; drawing and input are switched together.
    if (!m_tools[i]) continue;
    m_tools[i]->SetDrawn(show);
    m_tools[i]->SetEnabled(show);
  }
}

void CGameInterface::SetToolVisible(const char* tool, bool visible) {
  for (int i = 0; i < 6; ++i) {
    // Matched without regard to case; only the first match acts, and a null or unknown name does
    // nothing.
    if (!tool || strcasecmp(tool, kToolNames[i]) != 0) continue;
    // Only the tool's item changes visibility; its window stays drawn.
    if (CItem* item = m_tools[i + 1] ? m_tools[i + 1]->GetItem() : nullptr) item->SetVisible(visible);
    return;
  }
}

void CGameInterface::SetPoison(int32_t level) {
  // Clamped to 0..10, so 14 shows frame 10 and -3 shows frame 0; a frame beyond the gauge's count
  // is ignored and the old frame stays.
  const int32_t frame = level < 0 ? 0 : level > 10 ? 10 : level;
  auto* gauge = m_poison ? dynamic_cast<CSprItem*>(m_poison->GetItem()) : nullptr;
  if (gauge && frame < gauge->GetFrameCount()) gauge->SetFrame(frame);
}

void CGameInterface::DisplayPoison(bool show) {
  if (!m_poison) return;
  m_poison->SetDrawn(show);
  m_poison->SetEnabled(show);
}
