/*
 * Builds and runs the game's root interface: its heads-up windows, its per-frame input handling
 * and the lending of those windows to other screens. Create must succeed first. It builds every
 * window from the tables below into the root container, each not drawn and disabled, and later
 * commands and RestoreHudState show them. Update passes each frame to the base interface, then
 * updates the scrollers, timed text, info band and skip key, and sends a right click to the scene,
 * the dialogue, the drag or the workshop. SaveHudState adds the windows to a borrower's container
 * and records their drawn flags, and RestoreHudState puts those flags back and removes the
 * windows. Teardown removes them from any borrower still registered, then forgets every window
 * pointer.
 */
#include "game/interface/game_interface.h"

#include <algorithm>
#include <cstring>

#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/render/color.h"
#include "engine/ui/button_item.h"
#include "engine/ui/link_text_item.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "engine/world/save_manager.h"
#include "game/core/game_core.h"
#include "game/interface/hud_windows.h"
#include "game/interface/interface_space.h"
#include "game/interface/workshop_link.h"

namespace {

// The inventory limit that Create stores in m_inventoryLimit.
constexpr int32_t kMaxItems = 500;


// One row per tool window: window name, sprite item name, sprite file, then position, size and
// text id. Position and size are in pixels and are divided by kSpaceW and kSpaceH into fractions;
// a size of -1 stays -1.0f, and a text id of -1 is passed unchanged.
struct SpriteWindow {
  const char* window;
  const char* item;
  const char* file;
  int32_t x, y, w, h, text;
};

// The rows follow m_tools: index 0 is the box, 1 to 6 are the tools, and 7 (kToolsBoxFade) is the
// fade.
const SpriteWindow kToolTable[CGameInterface::kToolWindows] = {
    {"WToolsBox", "SPR_ToolsBox", "SPR\\I_fond_outils.SPR", 7, 16, -1, -1, -1},
    {"WToolPince", "SPR_ToolPince", "SPR\\I_pince.SPR", 26, 108, 43, 179, 1362},
    {"WToolCiseaux", "SPR_ToolCiseaux", "SPR\\I_ciseaux.SPR", 100, 94, 45, 187, 1360},
    {"WToolLoupe", "SPR_ToolLoupe", "SPR\\I_loupe.SPR", 28, 489, 120, 62, 1363},
    {"WToolCompas", "SPR_ToolCompas", "SPR\\I_compas.SPR", 77, 317, 65, 162, 1365},
    {"WToolScalpel", "SPR_ToolScalpel", "SPR\\I_scalpel.SPR", 75, 37, 23, 202, 1361},
    {"WToolCrayon", "SPR_ToolCrayon", "SPR\\I_crayon.SPR", 37, 325, 37, 148, 1366},
    {"WToolsBoxFade", "SPR_ToolsBoxFade", "SPR\\I_outil_apparition.SPR", 7, 16, -1, -1, -1},
};

// itemX and itemY place the button item given to CButtonItem2::Create; x, y, w and h place the
// window around it.
struct ButtonWindow {
  const char* window;
  const char* item;
  const char* file;
  int32_t itemX, itemY, x, y, w, h, text;
};

// TxtUp, TxtDown, TxtFirst, TxtLast.
const ButtonWindow kScrollTable[4] = {
    {"TxtUp", "SPR_TxtUp", "Spr\\I_texte_up.SPR", 142, 647, 127, 632, 30, 30, 51},
    {"TxtDown", "SPR_TxtDown", "Spr\\I_texte_down.SPR", 142, 680, 127, 665, 30, 30, 50},
    {"TxtFirst", "SPR_TxtFirst", "Spr\\I_texte_debut.SPR", 142, 613, 127, 598, 30, 30, 51},
    {"TxtLast", "SPR_TxtLast", "Spr\\I_texte_fin.SPR", 142, 714, 127, 699, 30, 30, 51},
};

// Tools whose sprite goes back to its first frame when the windows return.
constexpr int kResetTools[] = {1, 2, 4, 5, 6};

CGameCore* Game() { return GetGameCore(); }

// The look of an enabled button: its face's first frame.
void ClearButtonDisabled(CWidget* window) {
  // A null window, or an item that is not a CButtonBase with a CSprItem face, leaves everything
  // unchanged.
  auto* button = window ? dynamic_cast<CButtonBase*>(window->GetItem()) : nullptr;
  if (auto* face = button ? dynamic_cast<CSprItem*>(button->GetSprite()) : nullptr) face->SetFrame(0);
}

// Tolerates null. Drawn and enabled are separate flags, so a window can be drawn yet take no
// input.
void ShowWindow(CWidget* window, bool drawn, bool enabled) {
  if (!window) return;
  window->SetDrawn(drawn);
  window->SetEnabled(enabled);
}

// The rectangle's edges are inclusive, so width is right - left + 1: for example, left 10 and
// right 19 give 10 pixels. The area starts with its first boolean flag true and its second false.
CDialogAreaWindow* MakeArea(const CRectangle& r, const char* name) {
  const float x = float(r.left) / kSpaceW, y = float(r.top) / kSpaceH;
  const float w = float(r.right - r.left + 1) / kSpaceW, h = float(r.bottom - r.top + 1) / kSpaceH;
  return new CDialogAreaWindow(name, x, y, w, h, 0, -1, true, false);
}

}  // namespace

// The caller owns the returned interface.
CInterface* MakeGameInterface(int32_t width, int32_t height) { return new CGameInterface(width, height); }

CGameInterface::CGameInterface(int32_t width, int32_t height) : CInterface(width, height) {}

// Destroy also runs Teardown, so Teardown must be safe to repeat. A second run finds no borrowers,
// a null linked copy and null window pointers.
CGameInterface::~CGameInterface() { Teardown(); }

// Null when m_root is not a CWidgetContainer; Create checks this before it builds any window.
CWidgetContainer* CGameInterface::GetRootContainer() const { return dynamic_cast<CWidgetContainer*>(m_root); }

// Binds the item to this interface's script handle and routes the item's notifications to this
// interface.
void CGameInterface::Notify(CItem* item) {
  if (!item) return;
  item->SetScriptHandle(m_scriptHandle);
  item->SetNotify(true, this);
}

CWidget* CGameInterface::AddSpriteWindow(const char* window, const char* item, const char* file, int32_t x, int32_t y,
                                         int32_t w, int32_t h, int32_t textId) {
  // A negative width or height becomes -1.0f; any other value becomes a fraction of the space.
  auto* widget = new CWidget(window, float(x) / kSpaceW, float(y) / kSpaceH, w < 0 ? -1.0f : float(w) / kSpaceW,
                             h < 0 ? -1.0f : float(h) / kSpaceH, 0, textId, true, false);
  auto* sprite = new CSprItem();
  // Only the fade sprite gets its own value for Create's third argument, and its animation is
  // stopped right after creation.
  const bool fade = std::strcmp(item, "SPR_ToolsBoxFade") == 0;
  if (sprite->Create(item, file, fade ? 66 : -1, 0.0f, 0.0f, 1024, 768, false, true)) {
    if (fade) sprite->Animate(false);
    widget->SetItem(sprite, kPlacementDefault, false);
  } else {
    delete sprite;
    // Without its picture the window still takes its place.
    if (w < 0) widget->SetSize(0.0f, widget->GetH() < 0 ? 0.0f : widget->GetH());
  }
  // Every window starts hidden and disabled; commands or RestoreHudState show it later.
  widget->SetDrawn(false);
  widget->SetEnabled(false);
  GetRootContainer()->AddChild(widget, false);
  return widget;
}

CWidget* CGameInterface::AddButtonWindow(const char* window, const char* item, const char* file, int32_t itemX,
                                         int32_t itemY, int32_t x, int32_t y, int32_t w, int32_t h, int32_t textId) {
  auto* widget = new CWidget(window, float(x) / kSpaceW, float(y) / kSpaceH, float(w) / kSpaceW, float(h) / kSpaceH,
                             0, textId, true, false);
  auto* button = new CButtonItem2();
  // If the button cannot be created, it is deleted and the window stays in the root with no item.
  if (button->Create(item, float(itemX) / kSpaceW, float(itemY) / kSpaceH, file, "", 0, -1.0f, 4, 0, 0.0f, false,
                     false, false)) {
    // Notify runs before SetItem, so the button's clicks reach the interface script.
    Notify(button);
    widget->SetItem(button, kPlacementDefault, false);
  } else {
    delete button;
  }
  widget->SetDrawn(false);
  widget->SetEnabled(false);
  GetRootContainer()->AddChild(widget, false);
  return widget;
}

bool CGameInterface::Create(const char* scriptFile) {
  // If the base Create succeeds but the root is not a container, m_inventoryLimit is already set,
  // yet the function returns false with no windows built.
  if (!CInterface::Create(scriptFile)) return false;
  m_inventoryLimit = kMaxItems;
  m_backToGameShown = false;
  if (!GetRootContainer()) return false;

  for (int i = 0; i < kToolWindows; ++i) {
    const SpriteWindow& t = kToolTable[i];
    m_tools[i] = AddSpriteWindow(t.window, t.item, t.file, t.x, t.y, t.w, t.h, t.text);
  }

  const CColor32 white(kWhite);
  const char* const names[3] = {"Dialogue1", "Dialogue2", "Dialogue3"};
  // The multiple-choice area (index 2) reuses the first area's rectangle; only the second area
  // uses kDialogAreaB.
  const CRectangle* const rects[3] = {&kDialogAreaA, &kDialogAreaB, &kDialogAreaA};
  for (int i = 0; i < 3; ++i) {
    CDialogAreaWindow* area = MakeArea(*rects[i], names[i]);
    CItem* item = nullptr;
    // Areas 0 and 1 get a text item as large as the area; area 2 gets link text for the retort
    // choices, with separate colours for normal and told choices.
    if (i < 2) {
      auto* text = new CTxtItem();
      text->Create(i == 0 ? "DialogArea" : "DialogArea2", "", 1, &white, 0.0f, 0.0f, 4, 0, area->GetW(),
                   area->GetH());
      item = text;
    } else {
      auto* choices = new CLinkTextItem();
      choices->Create("MultipleChoiceArea", "", 1, 0.0f, 0.0f, 674.0f / kSpaceW, 135.0f / kSpaceH);
      const CColor32 normal(230, 230, 230, 255), told(254, 255, 171, 255);
      choices->SetColors(&normal, &normal, &told, CColor32(0xFF969696u));
      item = choices;
    }
    Notify(item);
    // The area window stays disabled while its item is enabled.
    area->SetItem(item, kPlacementOffset, true);
    area->SetEnabled(false);
    item->SetEnabled(true);
    GetRootContainer()->AddChild(area, false);
    m_dialogues[i] = area;
  }
  // The kind is set to -1 (none) before area 0 is selected.
  m_dialogAreaKind = -1;
  SelectDialogArea(0);

  m_txtInfo = new CWidget("TxtInfo", 512.0f / kSpaceW, 5.0f / kSpaceH, 508.0f / kSpaceW, 40.0f / kSpaceH, 0, -1, true,
                          false);
  ShowWindow(m_txtInfo, false, false);
  GetRootContainer()->AddChild(m_txtInfo, false);

  // Text id 33. DisplayBackToGame(false) below hides and disables this window and clears its
  // button's disabled look.
  m_backToGame = new CWidget("BackToGame", 905.0f / kSpaceW, 680.0f / kSpaceH, 53.0f / kSpaceW, 53.0f / kSpaceH, 0,
                             33, true, false);
  auto* back = new CButtonItem2();
  if (back->Create("ButtonBackToGame", 0.0f, 0.0f, "Spr\\I_Quitter_inventaire.SPR", "", 0, -1.0f, 4, 0, 0.0f, false,
                   false, false)) {
    Notify(back);
    m_backToGame->SetItem(back, kPlacementDefault, true);
  } else {
    delete back;
  }
  GetRootContainer()->AddChild(m_backToGame, false);
  DisplayBackToGame(false);

  // Two 149 x 145 pixel frames, one at the top left and one at x 872 on the right.
  m_inHand = new CObjectFrameWindow("InHand", 0.0f, 0.0f, 149.0f / kSpaceW, 145.0f / kSpaceH, 0, -1, true, false);
  m_taken = new CObjectFrameWindow("Taken", 872.0f / kSpaceW, 0.0f, 149.0f / kSpaceW, 145.0f / kSpaceH, 0, -1, true,
                                   false);
  for (CObjectFrameWindow* frame : {m_inHand, m_taken}) {
    ShowWindow(frame, false, false);
    GetRootContainer()->AddChild(frame, false);
  }
  for (int i = 0; i < 4; ++i) {
    const ButtonWindow& b = kScrollTable[i];
    // The order of kScrollTable matches m_scrollButtons: up, down, first, last.
    m_scrollButtons[i] = AddButtonWindow(b.window, b.item, b.file, b.itemX, b.itemY, b.x, b.y, b.w, b.h, b.text);
  }
  // The poison gauge passes a width and height of -1.
  m_poison = AddSpriteWindow("WJaugePoison", "SPR_JaugePoison", "SPR\\jac1062062.SPR", 9, 577, -1, -1, -1);

  // The workshop's inventory is reset on every successful Create.
  GetWorkshopLink().ResetInventory();
  return true;
}

void CGameInterface::Teardown() {
  // Windows lent to another screen (the workshop draws them in its root)
  // come back before they go with this root: the borrower keeps no freed
  // child.
  if (!m_hudBorrowers.empty()) {
    // CollectHudWindows writes 21 entries: 2 single windows, 3 areas, 4 buttons, 4 more single
    // windows and 8 tools. 32 slots hold them.
    CWidget* windows[32];
    const int count = CollectHudWindows(windows);
    // Each borrower is watched, so a container that is already gone reads as null and is skipped.
    for (CWidgetContainer* borrower : m_hudBorrowers)
      for (int i = 0; i < count && borrower; ++i)
        if (windows[i]) borrower->RemoveChild(windows[i]);
    m_hudBorrowers.clear();
  }
  // Releases the workshop's object in hand, detaches the core's cursor items and deletes the
  // linked copy before the pointers are cleared.
  GetWorkshopLink().ReleaseObjectInHand();
  m_hiddenItemName.clear();
  m_hiddenItemText.clear();
  if (CCore* core = GetCore()) core->DetachCursorItems();
  DropLinkedItem();
  m_dialogAreaKind = -1;
  // The windows go with the root: forget them first.
  m_currentArea = nullptr;
  for (auto*& area : m_dialogues) area = nullptr;
  for (auto*& tool : m_tools) tool = nullptr;
  for (auto*& button : m_scrollButtons) button = nullptr;
  m_backToGame = m_txtInfo = m_poison = nullptr;
  m_inHand = m_taken = nullptr;
  m_heldObject = m_lastTaken = nullptr;
  // Any enable flags saved by EnableRoot are dropped as well.
  m_enabledBeforeDisable.clear();
}

void CGameInterface::Destroy() {
  // Teardown runs first, while the root and its windows still exist to be removed from borrowers.
  Teardown();
  CInterface::Destroy();
}

void CGameInterface::EnableRoot(bool enabled) {
  CWidgetContainer* root = GetRootContainer();
  // The snapshot is taken only on the change from enabled to disabled. A second disable while
  // already off keeps the first snapshot.
  if (!enabled && m_rootEnabled && root) {
    m_enabledBeforeDisable.clear();
    for (CWidget* child : root->GetChildren()) m_enabledBeforeDisable.emplace_back(child, child->IsEnabled());
  }
  SetRootEnabled(enabled);
  if (enabled && root) {
    for (const auto& [child, on] : m_enabledBeforeDisable) {
      const auto& children = root->GetChildren();
      // A child that was deleted (its watch is null) or has left the root is skipped.
      if (child && std::find(children.begin(), children.end(), child) != children.end()) child->SetEnabled(on);
    }
    m_enabledBeforeDisable.clear();
  }
}

void CGameInterface::DropLinkedItem() {
  // Deleting null does nothing, so a repeated call is harmless. The linked object entry returns to
  // its default value.
  delete m_linkedItem;
  m_linkedItem = nullptr;
  m_linkedObject = CObjectEntry();
}

bool CGameInterface::IsRightClick() const {
  CWorldHost* host = GetWorldHost();
  // True only when IsButtonDown(1, false) holds and IsButtonDown(1, true), IsButtonDown(0, false)
  // and IsButtonDown(0, true) are all false.
  return host->IsButtonDown(1, false) && !host->IsButtonDown(1, true) && !host->IsButtonDown(0, false) &&
         !host->IsButtonDown(0, true);
}

void CGameInterface::Update(int32_t ms) {
  // Its scripts may close this screen: nothing more when they did.
  const CWatch<CScreen> self(this);
  CInterface::Update(ms);
  if (!self) return;
  // Without a root or a current dialogue area, the scrollers, the right click and the script
  // update are all skipped for this frame.
  if (!m_root || !m_currentArea) return;
  UpdateScrollers();
  UpdateTimedText();
  UpdateInfo();
  UpdateSkipKey();

  // The message box is modal: a right click while it shows opens nothing.
  if (IsRightClick() && !GetMessageBoxHolder()) {
    CWorldHost* host = GetWorldHost();
    CScriptManager* scripts = host->GetScriptManager();
    // The first matching case decides. The scene script takes the click when m_rightClickToScene
    // is set. During a dialogue or choice, only a visible multiple choice sends DialStop. A hidden
    // cursor or a disabled inventory ignores the click. A cursor copy or a workshop drag is
    // undone. Otherwise the workshop opens.
    if (m_rightClickToScene) {
      const int32_t scene = host->GetCurSceneScriptHandle();
      if (scene != -1 && scripts) scripts->ActionNotifyScript(scene, "", "RightClic", nullptr, 0);
    } else if (m_dialogPlaying || m_inMultipleChoice) {
      if (m_inMultipleChoice && m_cursorVisible && scripts && m_scriptHandle != -1)
        scripts->ActionNotifyScript(m_scriptHandle, "", "DialStop", nullptr, 0);
    } else if (!m_cursorVisible || !m_inventoryEnabled) {
      // Nothing opens while the cursor is hidden or the inventory is off.
    } else if (m_linkedItem || GetWorkshopLink().HasDraggedItem()) {
      UndoDrag();
    } else {
      OpenInventory();
    }
    // The script notification, UndoDrag or OpenInventory may have closed this screen.
    if (!self) return;
  }
  // The interface script gets the elapsed milliseconds once per frame.
  if (m_scriptManager && m_scriptHandle != -1) m_scriptManager->ScriptUpdate(m_scriptHandle, uint32_t(ms));
}

void CGameInterface::OpenInventory() {
  // Before the "Atelier" screen is created, the save list is refreshed, the info band is cleared,
  // the held object is released, the Taken frame is reset and the current dialogue area is hidden.
  if (CSaveManager* saves = GetWorldHost()->GetSaveManager()) saves->Update();
  SetInfoText(nullptr, kWhite);
  SetHeldObject(nullptr, false);
  if (m_taken) m_taken->ResetObject(false);
  if (m_currentArea) m_currentArea->SetDrawn(false);
  if (CCore* core = GetCore()) core->CreateScreen("Atelier");
}

void CGameInterface::Draw() {
  // The root interface never draws the dragged copy at the cursor.
  CWidgetBase* dragged = m_dragged;
  // m_dragged is restored after the base draw, so the field is unchanged once Draw returns. The
  // info background is drawn first, beneath the windows.
  m_dragged = nullptr;
  DrawInfoBackground();
  CInterface::Draw();
  m_dragged = dragged;
}

void CGameInterface::PreRefresh() {
  // The linked copy is not a root child, so it is refreshed here before the base refresh.
  if (m_linkedItem) m_linkedItem->PreRefresh();
  CInterface::PreRefresh();
}

void CGameInterface::Refresh() {
  if (m_linkedItem) m_linkedItem->Refresh();
  CInterface::Refresh();
  // Each refresh marks the held object as changed on the game core, if one exists.
  if (CGameCore* game = Game()) game->SetHeldObjectChanged(true);
}

bool CGameInterface::Reload() {
  const bool reloaded = CInterface::Reload();
  // After the base reload, warps are unlocked, scene input is enabled and the items are cleared;
  // the result is still the base reload's.
  CWarpItem::UnlockWarp();
  // A box another interface still shows keeps the scene until it closes.
  EnableSceneInput();
  ClearItems();
  return reloaded;
}

bool CGameInterface::AddItem(CItem* item) {
  if (!item) return false;
  // Null is rejected; a duplicate item is appended again.
  m_inventory.emplace_back(item);
  return true;
}

bool CGameInterface::RemoveItem(const char* name) { return CInterface::RemoveItem(name); }

CItem* CGameInterface::FindItem(const char* name) {
  // Null when the name is null or the workshop link reports the object absent; only then does the
  // base lookup run.
  if (!name || !GetWorkshopLink().IsObjectPresent(name, true)) return nullptr;
  return CInterface::FindItem(name);
}

void CGameInterface::SetCursorVisible(bool visible) {
  // The hovered widget's leave runs scripts that may end this interface.
  const CWatch<CScreen> self(this);
  CInterface::OnShowCursor(visible);
  // The flag changes only if this interface survived the base call.
  if (self) m_cursorVisible = visible;
}

void CGameInterface::OnItemEvent(CWidgetBase* widget, int32_t code, intptr_t argument) {
  // While the root is disabled, widget events are dropped.
  if (m_rootEnabled) CInterface::OnWidgetEvent(widget, code, argument);
}

bool CGameInterface::OnSaveEvent() {
  CSaveManager* saves = GetWorldHost()->GetSaveManager();
  if (saves) saves->Update();
  // With no save manager, last is -1 and the script gets 0. For example, if RefreshList returns 4,
  // the script gets 5. The function returns true either way.
  const int32_t last = saves ? saves->RefreshList() : -1;
  if (m_scriptManager && m_scriptHandle != -1)
    m_scriptManager->ActionNotifyScript(m_scriptHandle, "Interface", "Save", nullptr, uint32_t(last + 1));
  return true;
}

bool CGameInterface::OnLoadEvent() {
  CSaveManager* saves = GetWorldHost()->GetSaveManager();
  // Unlike a save, no Update runs first. The script is told only when last is above 0, and it gets
  // last unchanged.
  const int32_t last = saves ? saves->RefreshList() : -1;
  if (last > 0 && m_scriptManager && m_scriptHandle != -1)
    m_scriptManager->ActionNotifyScript(m_scriptHandle, "Interface", "Load", nullptr, uint32_t(last));
  return true;
}

void CGameInterface::SoundEvent(const char* name, int32_t value) {
  // Each notification is dropped when there is no script manager or the handle is -1.
  if (m_scriptManager && m_scriptHandle != -1)
    m_scriptManager->ActionNotifyScript(m_scriptHandle, name, "SoundEvent", nullptr, uint32_t(value));
}

void CGameInterface::StartVoixOffCharacter(int32_t value, const char* name) {
  if (m_scriptManager && m_scriptHandle != -1)
    m_scriptManager->ActionNotifyScript(m_scriptHandle, name, "StartVoixOffCharacter", nullptr, uint32_t(value));
}

void CGameInterface::Bonus(const char* name) {
  if (m_scriptManager && m_scriptHandle != -1)
    m_scriptManager->ActionNotifyScript(m_scriptHandle, name, "Bonus", nullptr, 0);
}

void CGameInterface::DisplayBackToGame(bool show) {
  // The flag is kept apart from the window's drawn state; SaveHudState records the flag.
  m_backToGameShown = show;
  ShowWindow(m_backToGame, show, show);
  ClearButtonDisabled(m_backToGame);
}

void CGameInterface::LockScene(bool lock) {
  // Only a change of state acts, so repeated locks do not lock twice and one unlock undoes them.
  if (lock && !m_sceneLocked) {
    CWarpItem::LockWarp();
    CWarpItem::LockCamera(true);
    CSpwItem::EnableSprites(false);
    CZoneItem::EnableZones(false);
  } else if (!lock && m_sceneLocked) {
    CWarpItem::UnlockWarp();
    CWarpItem::LockCamera(false);
    CSpwItem::EnableSprites(true);
    CZoneItem::EnableZones(true);
  }
  m_sceneLocked = lock;
}

// ---- Lending the heads-up windows ---------------------------------------------

int CGameInterface::CollectHudWindows(CWidget** windows) const {
  int n = 0;
  // m_currentArea is also one of m_dialogues, so it appears twice. Entries may be null, and the
  // caller must provide at least 21 slots.
  windows[n++] = m_currentArea;
  windows[n++] = m_backToGame;
  for (CDialogAreaWindow* area : m_dialogues) windows[n++] = area;
  for (CWidget* button : m_scrollButtons) windows[n++] = button;
  windows[n++] = m_inHand;
  windows[n++] = m_taken;
  windows[n++] = m_txtInfo;
  windows[n++] = m_poison;
  for (CWidget* tool : m_tools) windows[n++] = tool;
  return n;
}

bool CGameInterface::IsHudWindow(const CWidget* window) const {
  CWidget* windows[32];
  const int count = CollectHudWindows(windows);
  // Null is never a heads-up window.
  return window && std::find(windows, windows + count, window) != windows + count;
}

void CGameInterface::SaveHudState(CWidgetContainer* container, HudState& state) {
  // With no container or no root, nothing is lent and the state is left unchanged.
  if (!container || !m_root) return;
  // A container is registered once, however many times it borrows.
  if (std::find(m_hudBorrowers.begin(), m_hudBorrowers.end(), container) == m_hudBorrowers.end())
    m_hudBorrowers.emplace_back(container);
  CWidget* windows[32];
  const int count = CollectHudWindows(windows);
  // The current area is also one of the three: it goes in once.
  for (int i = 0; i < count; ++i) {
    bool seen = false;
    // The list is small, so each entry is compared with all earlier entries.
    for (int k = 0; k < i; ++k) seen = seen || windows[k] == windows[i];
    if (windows[i] && !seen) container->AddChild(windows[i], false);
  }
  ClearButtonDisabled(m_backToGame);
  // A null window counts as not drawn.
  auto drawn = [](CWidget* w) -> uint8_t { return w && w->IsDrawn() ? 1 : 0; };
  state.dialogue1 = drawn(m_dialogues[0]);
  state.dialogue2 = drawn(m_dialogues[1]);
  state.dialogue3 = drawn(m_dialogues[2]);
  state.backToGame = m_backToGameShown ? 1 : 0;
  state.dialogAreaKind = m_dialogAreaKind;
  state.txtUp = drawn(m_scrollButtons[0]);
  state.txtDown = drawn(m_scrollButtons[1]);
  state.txtFirst = drawn(m_scrollButtons[2]);
  state.txtLast = drawn(m_scrollButtons[3]);
  state.inHand = drawn(m_inHand);
  state.taken = drawn(m_taken);
  state.txtInfo = drawn(m_txtInfo);
  state.toolsBox = drawn(m_tools[0]);
  state.poison = drawn(m_poison);
}

void CGameInterface::RestoreHudState(CWidgetContainer* container, const HudState& state, bool clearText) {
  // The container is unregistered even when the root is gone.
  m_hudBorrowers.erase(std::remove(m_hudBorrowers.begin(), m_hudBorrowers.end(), container), m_hudBorrowers.end());
  if (!m_root) return;
  // The dialogue area kind is restored before the area flags.
  SelectDialogArea(state.dialogAreaKind);
  for (int i = 0; i < 3; ++i) {
    const uint8_t drawn[3] = {state.dialogue1, state.dialogue2, state.dialogue3};
    if (m_dialogues[i]) m_dialogues[i]->SetDrawn(drawn[i] != 0);
  }
  ShowWindow(m_backToGame, state.backToGame != 0, state.backToGame != 0);
  const uint8_t scroll[4] = {state.txtUp, state.txtDown, state.txtFirst, state.txtLast};
  for (int i = 0; i < 4; ++i) ShowWindow(m_scrollButtons[i], scroll[i] != 0, scroll[i] != 0);
  if (m_inHand) m_inHand->SetDrawn(state.inHand != 0);
  if (m_taken) m_taken->SetDrawn(state.taken != 0);
  if (m_txtInfo) m_txtInfo->SetDrawn(state.txtInfo != 0);
  ShowWindow(m_poison, state.poison != 0, state.poison != 0);
  // Tools 0 to 6 follow the box flag, the fade is always hidden, and tools 1, 2, 4, 5 and 6 go
  // back to frame 0.
  for (int i = 0; i < kToolsBoxFade; ++i) ShowWindow(m_tools[i], state.toolsBox != 0, state.toolsBox != 0);
  if (m_tools[kToolsBoxFade]) m_tools[kToolsBoxFade]->SetDrawn(false);
  for (int tool : kResetTools)
    if (auto* sprite = m_tools[tool] ? dynamic_cast<CSprItem*>(m_tools[tool]->GetItem()) : nullptr)
      sprite->SetFrame(0);
  // A null container only skips the removal; the flags are still applied.
  if (container) {
    CWidget* windows[32];
    const int count = CollectHudWindows(windows);
    for (int i = 0; i < count; ++i)
      if (windows[i]) container->RemoveChild(windows[i]);
  }
  ClearButtonDisabled(m_backToGame);
  if (clearText) ClearText(false);
}

void CGameInterface::HideHud() {
  // Of the dialogue areas, only the current one is hidden. The fade tool is hidden but its enabled
  // flag is left as it is.
  if (m_currentArea) m_currentArea->SetDrawn(false);
  ShowWindow(m_backToGame, false, false);
  for (CWidget* button : m_scrollButtons) ShowWindow(button, false, false);
  if (m_inHand) m_inHand->SetDrawn(false);
  if (m_taken) m_taken->SetDrawn(false);
  if (m_txtInfo) m_txtInfo->SetDrawn(false);
  ShowWindow(m_poison, false, false);
  for (int i = 0; i < kToolWindows; ++i) {
    if (!m_tools[i]) continue;
    m_tools[i]->SetDrawn(false);
    if (i != kToolsBoxFade) m_tools[i]->SetEnabled(false);
  }
}
