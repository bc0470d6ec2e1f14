// The workshop's object windows: inventory cells, page tabs, the storage
// pile, the tools, the bin, the zoom view with its combinations, the avatar,
// the score and the tool box's arrival.
#include <cstdio>
#include <cstdlib>

#include "engine/core/core.h"
#include "engine/script/script_manager.h"
#include "engine/ui/picture_items.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/widget.h"
#include "engine/world/scene.h"
#include "game/core/game_core.h"
#include "game/interface/atelier_internal.h"
#include "game/interface/game_interface.h"

using namespace atelier;

namespace {

// One page tab's rectangle. The three tabs below sit 66 pixels apart on one row.
struct PageTab {
  int32_t x, y, w, h;
};
const PageTab kPageTabs[3] = {{182, 148, 60, 30}, {248, 148, 60, 30}, {314, 148, 60, 30}};
// Frame numbers of the page-tab sprites for the selected, normal and hover looks.
constexpr int32_t kTabSelected = 3;
constexpr int32_t kTabNormal = 0;
constexpr int32_t kTabHover = 1;

// Sent when a taken tool goes back to the box, by tool number.
const char* const kPutBackEvents[7] = {nullptr,           "N_UndoDragPince",  "N_UndoDragCiseaux",
                                       "N_UndoDragLoupe", "N_UndoDragCompas", "N_UndoDragScalpel",
                                       "N_UndoDragPlume"};

// Rules (cut at their first "-") and the sound events they send.
struct RuleEvent {
  const char* rule;
  const char* event;
};
// Each rule is compared whole against the rule name cut at its first '-'. Only the first match
// sends its event.
const RuleEvent kRuleEvents[] = {
    {"CombiPerruque", "N_TrousseCouperPerruque"},
    {"CombiPetitPaquet", "N_TrousseOuvrirPetitPaquet"},
    {"CombiPapierFroisse", "N_TrousseDefroisserPlan"},
    {"CombiFiole", "N_RetirerFeuille"},
    {"CombiLivreAMP", "N_OuvrirLivre"},
    {"CombiCylindre", "N_DeplierBaton"},
    {"CombiMandragore", "N_CouperMandragore"},
    {"CombiCarnetDuMoine", "N_CouperCuir"},
    {"CombiLettre", "N_OuvrirLettre"},
};
// The pieces DisplayAvatar names, in the order of the avatar's windows; the
// epaulettes and the strip of cloth follow the first figure.
const char* const kAvatarPieceNames[12] = {"Homme", nullptr,    nullptr,    "Femme",      "Bottes",  "Chaussures",
                                           "Robe",  "Perruque", "Lunettes", "Moustaches", "Chapeau", "Suie"};

// Key rules match by prefix. Whatever follows "CombiClef" is appended to the event name, so a base
// "CombiClefX" sends "N_Int_EcarterClefX".
constexpr const char* kKeyRule = "CombiClef";
constexpr const char* kKeyEvent = "N_Int_EcarterClef";

// The window's name encodes its object and position so that ParseCell can read them back. "Vase"
// at column 2, row 1 becomes "objinv(Vase 2 1)", and an empty cell there becomes "voidinv(2 1)".
std::string CellName(const CObjectEntry& entry, int32_t column, int32_t row) {
  char name[320];
  if (entry.name.empty())
    std::snprintf(name, sizeof(name), "voidinv(%d %d)", column, row);
  else
    std::snprintf(name, sizeof(name), "objinv(%s %d %d)", entry.name.c_str(), column, row);
  return name;
}

// Reads column and row back from a cell window's name; false when they are
// not those of a cell.
bool ParseCell(const char* name, bool occupied, int32_t& column, int32_t& row) {
  char object[256];
  // %255s reads up to the first blank. The object name read is thrown away, and only the column
  // and row are returned.
  const bool read = occupied ? std::sscanf(name, "objinv(%255s %d %d)", object, &column, &row) == 3
                             : std::sscanf(name, "voidinv(%d %d)", &column, &row) == 2;
  // The column and row are checked against page 0's grid.
  return read && CAtelierState::IsCell(0, column, row);
}

// The picture file a window's item shows; "" when it has none.
std::string PictureOf(CWidget* window) {
  CSprItem* sprite = SpriteOf(window);
  return sprite ? sprite->GetPath() : std::string();
}

}  // namespace

namespace atelier {

// The page is ignored. The window at that column and row is refilled from the current page's cell.
void CellWindows::OnCellEmptied(int32_t /*page*/, int32_t column, int32_t row) {
  m_screen.EmptyCellWindow(column, row);
}
void CellWindows::OnStorageRemoved(size_t position) { m_screen.EmptyStorageWindow(position); }

}  // namespace atelier

// ---- Cells and page tabs --------------------------------------------------------------

CWidget* CAtelierInterface::CellWindow(int32_t column, int32_t row) const {
  // Null outside the grid. CloseZoom passes the storage zoom's -1 position and gets null.
  return CAtelierState::IsCell(0, column, row) ? m_cells[column][row] : nullptr;
}

void CAtelierInterface::FillCellWindow(CWidget* window, int32_t column, int32_t row, bool withItem) {
  if (!window) return;
  const CAtelierState& state = GetAtelierState();
  const CObjectEntry& entry = state.GetCell(state.GetCurrentPage(), column, row);
  // The old item is always destroyed and the name and text id reset, so even without an item the
  // window matches the state's cell.
  window->DestroyItem();
  window->SetName(CellName(entry, column, row).c_str());
  window->SetTextId(entry.name.empty() ? -1 : GetObjectDescriptionId(entry));
  if (entry.name.empty() || !withItem) return;
  if (CSprItem* picture = CloneObjectItem(entry.name, entry.name.c_str())) {
    // Frame 1 is the cell frame. Hovering shows 2, the zoom shows 4, and CloseZoom restores 1.
    if (picture->GetFrameCount() > 1) picture->SetFrame(1);
    picture->SetScriptHandle(GetScriptHandle());
    picture->SetNotify(true, nullptr);
    window->SetItem(picture, kPlacementDefault, true);
  }
}

void CAtelierInterface::EmptyCellWindow(int32_t column, int32_t row) {
  CWidget* window = CellWindow(column, row);
  if (!window) return;
  if (m_zoomOpen && m_zoomPage == GetAtelierState().GetCurrentPage() && m_zoomColumn == column && m_zoomRow == row) {
    // The zoomed picture is the cell's: it goes with the object.
    m_zoomObject->DestroyItem();
  }
  FillCellWindow(window, column, row, false);
}

void CAtelierInterface::EmptyStorageWindow(size_t position) {
  // There are four storage windows; other positions have no window and are ignored.
  if (position < 4 && m_storageWindows[position]) m_storageWindows[position]->DestroyItem();
}

void CAtelierInterface::BuildPageTabs() {
  // The tabs are built only once; later calls do nothing.
  if (m_pageTabsBuilt) return;
  const int32_t current = GetAtelierState().GetCurrentPage();
  for (int n = 0; n < 3; ++n) {
    const PageTab& t = kPageTabs[n];
    char item[32], file[48], window[32];
    std::snprintf(item, sizeof(item), "SPR_Onglet%d", n);
    // Sprite files are numbered from 1, while items and windows are numbered from 0.
    std::snprintf(file, sizeof(file), "SPR\\I_onglet%d.spr", n + 1);
    std::snprintf(window, sizeof(window), "WOnglet%d", n);
    m_pageTabs[n] = AddSpriteWindow(window, item, file, t.x, t.y, t.w, t.h, -1, true, true);
    ShowFrame(m_pageTabs[n], n == current ? kTabSelected : kTabNormal);
  }
  m_pageTabsBuilt = true;
}

void CAtelierInterface::BuildInventoryCells(int32_t page) {
  (void)page;  // the cells show the current page
  for (int32_t column = 0; column < 4; ++column)
    for (int32_t row = 0; row < 4; ++row) {
      // A 4×4 grid of 88-pixel cells at a 96-pixel pitch from (184,186). Column 3, row 2 sits at
      // (472,378).
      m_cells[column][row] = AddWindow("voidinv", 184 + 96 * column, 186 + 96 * row, 88, 88, -1, true, true);
      FillCellWindow(m_cells[column][row], column, row, true);
    }
}

void CAtelierInterface::DestroyInventoryCells() {
  CWidgetContainer* root = GetRootContainer();
  for (auto& column : m_cells)
    for (CWidget*& cell : column) {
      if (!cell) continue;
      if (root) root->RemoveChild(cell);
      delete cell;
      cell = nullptr;
    }
}

void CAtelierInterface::OnPageTabClick(CWidget* window) {
  CAtelierState& state = GetAtelierState();
  int tab = -1;
  for (int n = 0; n < 3; ++n)
    if (window == m_pageTabs[n]) tab = n;
  // A click on the selected tab, or on a window that is not a tab, does nothing.
  if (tab < 0 || tab == state.GetCurrentPage()) return;
  ShowFrame(m_pageTabs[state.GetCurrentPage()], kTabNormal);
  ShowFrame(m_pageTabs[tab], kTabSelected);
  state.SetCurrentPage(tab);
  // The grid is rebuilt from scratch and filled from the new current page.
  DestroyInventoryCells();
  BuildInventoryCells(tab);
}

void CAtelierInterface::OnPageTabHover(CWidget* window, bool entering) {
  const int32_t current = GetAtelierState().GetCurrentPage();
  // The selected tab keeps its frame while hovered.
  if (window == m_pageTabs[current]) return;
  ShowFrame(window, entering ? kTabHover : kTabNormal);
}

// ---- Taking and putting down ---------------------------------------------------------------

void CAtelierInterface::TakeIntoHand(const CObjectEntry& entry, CWidget* from) {
  // The picture file comes from the source window's sprite when there is one, and from the
  // object's own picture file otherwise.
  std::string file = PictureOf(from);
  if (file.empty()) file = ObjectPictureFile(entry.name);
  GetAtelierState().TakeInHand(entry, file);
  SetHeldObjectSprite(MakeObjectSprite(entry.name, file));
  // The source item is destroyed only after the hand's sprite is made from the file name, not from
  // that item.
  if (from) from->DestroyItem();
  if (GetHeldObjectSprite()) AttachSpriteToCursor(GetHeldObjectSprite());
  m_cursorKind = kCursorCustom;
}

void CAtelierInterface::OnCellObjectClick(CWidget* window) {
  CAtelierState& state = GetAtelierState();
  int32_t column = 0, row = 0;
  if (!ParseCell(window->GetName(), true, column, row)) return;
  if (state.HasObjectInHand()) {
    // With the magnifier in hand, a click zooms the cell instead of taking its object. Any other
    // held object makes the click do nothing.
    if (state.GetObjectInHand().name == "ToolLoupe") OpenZoom(state.GetCurrentPage(), column, row);
    return;
  }
  // A copy is taken because EmptyCell changes the cell that the reference would point at.
  const CObjectEntry entry = state.GetCell(state.GetCurrentPage(), column, row);
  if (entry.name.empty()) return;
  state.EmptyCell(state.GetCurrentPage(), column, row);
  TakeIntoHand(entry, window);
  // The window is refilled without an item, so its name becomes the empty cell's.
  FillCellWindow(window, column, row, false);
}

void CAtelierInterface::OnEmptyCellClick(CWidget* window) {
  CAtelierState& state = GetAtelierState();
  // Tools cannot be laid in cells.
  if (!state.HasObjectInHand() || IsTool(state.GetObjectInHand().name)) return;
  int32_t column = 0, row = 0;
  if (!ParseCell(window->GetName(), false, column, row)) return;
  if (!state.GetCell(state.GetCurrentPage(), column, row).name.empty()) return;
  state.SetCell(state.GetCurrentPage(), column, row, state.GetObjectInHand());
  FillCellWindow(window, column, row, true);
  // The sprite goes before the hand is cleared, and the cursor returns to normal.
  DeleteHeldObjectSprite();
  state.ClearHand();
  m_cursorKind = kCursorNormal;
  ClearObjectDescription();
  ShowWorkshopHint(" ", kWhite);
}

void CAtelierInterface::OnStorageObjectClick(CWidget* window) {
  CAtelierState& state = GetAtelierState();
  if (state.HasObjectInHand()) {
    // With the magnifier, any zoom already open is closed, which returns its object. Then the
    // storage's front is zoomed.
    if (state.GetObjectInHand().name != "ToolLoupe") return;
    CloseZoom();
    OpenZoom(CAtelierState::kStoragePage, -1, -1);
    return;
  }
  if (state.GetStorage().empty()) return;
  // The front entry leaves the storage, and its window's picture goes to the hand. The window no
  // longer names a description.
  TakeIntoHand(state.PopStorageFront(), window);
  window->SetTextId(-1);
}

void CAtelierInterface::OnEmptyStorageClick() {
  if (!GetAtelierState().HasObjectInHand()) return;
  // Clicking an empty storage while holding an object shows timed text 102 for 2000 ms. With an
  // empty hand the click does nothing.
  if (CGameInterface* root = Root()) root->DisplayTimedTextById(102, 2000, 0xffffff);
}

void CAtelierInterface::OnCellObjectHover(CWidget* window, bool entering) {
  const bool handEmpty = !GetAtelierState().HasObjectInHand();
  CSprItem* sprite = SpriteOf(window);
  if (entering) {
    if (handEmpty) {
      m_cursorKind = kCursorTake;
      char object[256];
      int32_t column = 0, row = 0;
      // The object name is read back from the window's name, and only that name is used to build
      // the entry to describe.
      if (std::sscanf(window->GetName(), "objinv(%255s %d %d)", object, &column, &row) == 3)
        ShowObjectDescription(CObjectEntry(object, 0, -1), false);
    }
    // Frame 2 is shown on hover only when the sprite has at least 3 frames. Leaving restores frame
    // 1.
    if (sprite && sprite->GetFrameCount() >= 3) sprite->SetFrame(2);
    return;
  }
  if (handEmpty) {
    m_cursorKind = kCursorNormal;
    if (CGameInterface* root = Root()) root->SetScrollTextVAlign(0);
  }
  if (sprite && sprite->GetFrameCount() >= 2) sprite->SetFrame(1);
}

void CAtelierInterface::OnStorageHover(bool entering) {
  const CAtelierState& state = GetAtelierState();
  if (entering) {
    ShowWorkshopHintById(1618, kWhite);
    // The take cursor appears only when the storage has something and the hand is empty.
    if (!state.GetStorage().empty() && !state.HasObjectInHand()) m_cursorKind = kCursorTake;
    return;
  }
  ShowWorkshopHint(" ", kWhite);
  if (!state.HasObjectInHand()) m_cursorKind = kCursorNormal;
}

// ---- The storage pile ---------------------------------------------------------------------

void CAtelierInterface::RefreshStorageWindows() {
  const CAtelierState& state = GetAtelierState();
  const auto& storage = state.GetStorage();
  for (size_t k = 0; k < 4; ++k) {
    CWidget* window = m_storageWindows[k];
    if (!window) continue;
    char name[320];
    if (k < storage.size()) {
      const CObjectEntry& entry = storage[k];
      // An occupied window is named after its object and position, for example "objcaph(Vase 0)".
      std::snprintf(name, sizeof(name), "objcaph(%s %d)", entry.name.c_str(), static_cast<int>(k));
      // The picture is made again only when the window shows another object.
      if (std::strcmp(window->GetName(), name) != 0 || !window->GetItem()) {
        window->DestroyItem();
        if (CSprItem* picture = CloneObjectItem(entry.name, name)) {
          if (picture->GetFrameCount() > 0) picture->SetFrame(0);
          window->SetItem(picture, kPlacementDefault, true);
        }
      }
      // Only the front window carries the object's description id, since only the front entry can
      // be taken. Empty windows get text 73.
      window->SetTextId(k == 0 ? GetObjectDescriptionId(entry) : -1);
    } else {
      std::snprintf(name, sizeof(name), "voidcaph(%d)", static_cast<int>(k));
      window->DestroyItem();
      window->SetTextId(73);
    }
    // The name is set after the comparison, so the next refresh compares against what is now
    // shown.
    window->SetName(name);
  }
}

void CAtelierInterface::StoreAll() {
  CAtelierState& state = GetAtelierState();
  // For each cell stored, the callback refills that cell's window and the storage windows. When
  // StoreAll reports the storage full, timed text 258 shows for 4000 ms.
  const bool full = state.StoreAll(state.GetCurrentPage(), [this](CAtelierState::SStored at) {
    FillCellWindow(CellWindow(at.column, at.row), at.column, at.row, true);
    RefreshStorageWindows();
  });
  if (full)
    if (CGameInterface* root = Root()) root->DisplayTimedTextById(258, 4000, kWhite);
}

// ---- Tools, bin, quit -------------------------------------------------------------------------

void CAtelierInterface::OnToolClick(CWidget* window, bool keepCursorItems) {
  CAtelierState& state = GetAtelierState();
  CGameInterface* root = Root();
  // Nothing happens without a root, or while the workshop's tool-box variable is 0.
  if (!root || state.GetWorkshopVar(CAtelierState::kToolBoxVar) == 0) return;
  int tool = -1;
  // The clicked window's index among the seven tool windows, or -1. Index 0 is the box itself.
  for (int i = 0; i < 7; ++i)
    if (window && window == root->GetToolWindow(i)) tool = i;
  if (state.HasObjectInHand()) {
    // With a tool in hand, clicking any tool window puts back the current tool.
    if (IsTool(state.GetObjectInHand().name)) {
      if (m_currentTool >= 1 && m_currentTool <= 6) {
        const CWatch<CScreen> self(this);
        // The sound event may run scripts that end the screen, so the screen is checked before
        // going on.
        root->SoundEvent(kPutBackEvents[m_currentTool], 0);
        if (!self) return;
      }
      // The put-back target is the tool's window, or the box window when no tool number is set.
      CWidget* box = root->GetToolWindow(m_currentTool >= 1 && m_currentTool <= 6 ? m_currentTool : 0);
      // This shows the tool's picture in its window again, after it was hidden when the tool was
      // taken.
      if (box && box->GetItem()) box->GetItem()->SetVisible(true);
      m_currentTool = 0;
      DeleteHeldObjectSprite();
      state.ClearHand();
      m_cursorKind = kCursorNormal;
      ClearObjectDescription();
      ShowWorkshopHint(" ", kWhite);
      ClearHoveredWidget();
      if (!keepCursorItems)
        if (CCore* core = GetCore()) core->DetachCursorItems();
    } else if (tool == kMagnifier && !m_zoomOpen && !state.IsBookOpen()) {
      ReturnHeldObjectToStorage();
      m_cursorKind = kCursorNormal;
      OpenZoom(CAtelierState::kStoragePage, -1, -1);
      ClearHoveredWidget();
    }
    return;
  }
  // With an empty hand, a tool can be taken only when it is the magnifier or when a zoom or a book
  // is open. The box and unknown windows never give a tool.
  if (tool <= 0 || !(tool == kMagnifier || m_zoomOpen || state.IsBookOpen())) return;
  // The object's name is the window's name without its first character.
  const std::string object = window->GetName() + 1;
  // The tool is taken first with no picture file, then taken again with the sprite's path once the
  // sprite exists.
  state.TakeInHand(CObjectEntry(object, 0xFFFFFFFFu, -1), std::string());
  CSprItem* sprite = CloneObjectItem(object, object.c_str());
  if (sprite && sprite->GetFrameCount() > 3) sprite->SetFrame(3);
  SetHeldObjectSprite(sprite);
  if (sprite) state.TakeInHand(state.GetObjectInHand(), sprite->GetPath());
  if (sprite) AttachSpriteToCursor(sprite);
  m_cursorKind = kCursorCustom;
  m_currentTool = tool;
  if (window->GetItem()) window->GetItem()->SetVisible(false);
}

// Gives true when there is no root or no tool is out. Otherwise it gives whether the screen
// survived the put-back.
bool CAtelierInterface::PutBackTool() {
  CGameInterface* root = Root();
  if (!root || m_currentTool < 1 || m_currentTool > 6) return true;
  const CWatch<CScreen> self(this);
  // This reuses OnToolClick's put-back branch by clicking the current tool's own window, and lets
  // the cursor items go.
  OnToolClick(root->GetToolWindow(m_currentTool), false);
  return self;
}

void CAtelierInterface::OnBinRelease() {
  CAtelierState& state = GetAtelierState();
  if (!state.HasObjectInHand()) return;
  CCombiManager* combis = Combis();
  // Only @ObjetsJetables objects are thrown away. Any other object stays in hand and queues a
  // voice line for the player.
  if (combis && combis->IsObjectOfClass("@ObjetsJetables", state.GetObjectInHand().name)) {
    DeleteHeldObjectSprite();
    state.ClearHand();
    m_cursorKind = kCursorNormal;
    ClearObjectDescription();
    ShowWorkshopHint(" ", kWhite);
    if (CGameInterface* root = Root()) root->SoundEvent("N_JeterPoubelle", 0);
    return;
  }
  m_voiceLine = 1611;
  m_voiceSpeaker = kPlayerSpeaker;
}

void CAtelierInterface::OnQuit() {
  CAtelierState& state = GetAtelierState();
  CCore* core = GetCore();
  // A tool is put back first; if the screen ends there, nothing more runs.
  if (!PutBackTool()) return;
  CloseZoom();
  // The held sprite is handed to the root interface before the cursor items are detached.
  if (CSprItem* held = GetHeldObjectSprite()) {
    if (CGameInterface* root = Root()) root->SetHeldObject(held, false);
    if (core) core->DetachCursorItems();
  }
  // The scene is told only when the object in hand differs from the one held when the workshop
  // opened.
  if (core && state.GetObjectInHand().name != state.GetObjectInHandAtEntry())
    if (CScene* scene = core->GetCurScenePtr())
      core->GetScriptManager().PostActionNotify(scene->GetScriptHandle(), state.GetObjectInHand().name.c_str(),
                                                "ObjectInHandChanged", nullptr, 0);
  if (core) core->CloseTopScreen();
}

// ---- The zoom view --------------------------------------------------------------------------

const CObjectEntry& CAtelierInterface::ZoomedObject() const {
  // A storage zoom keeps its own copy, because the entry was popped from the storage. A cell zoom
  // reads the live cell.
  if (m_zoomPage == CAtelierState::kStoragePage) return m_zoomedStorage;
  return GetAtelierState().GetCell(m_zoomPage, m_zoomColumn, m_zoomRow);
}

void CAtelierInterface::OpenZoom(int32_t page, int32_t column, int32_t row) {
  CAtelierState& state = GetAtelierState();
  CItem* picture = nullptr;
  if (page == CAtelierState::kStoragePage) {
    if (state.GetStorage().empty()) return;
    // The front entry leaves the storage for the zoom, and a new picture is cloned for it.
    m_zoomedStorage = state.PopStorageFront();
    if (m_storageTop) m_storageTop->DestroyItem();
    RefreshStorageWindows();
    picture = CloneObjectItem(m_zoomedStorage.name, "ZoomObjCapharnaum");
  } else {
    // Only occupied cells of the current page can be zoomed.
    if (state.GetCell(page, column, row).name.empty() || page != state.GetCurrentPage()) return;
    if (CWidget* cell = CellWindow(column, row)) {
      picture = cell->GetItem();
      // The cell's picture is moved out of the cell without being destroyed, so CloseZoom can give
      // it back.
      cell->SetItem(nullptr, kPlacementDefault, false);
    }
  }
  m_zoomOpen = true;
  ShowWindow(m_storeAll, m_storeAll && m_storeAll->IsDrawn(), false);
  ShowWindow(m_storageTop, m_storageTop && m_storageTop->IsDrawn(), false);
  m_zoomPage = page;
  m_zoomColumn = column;
  m_zoomRow = row;
  // Frame 4 is the zoom frame.
  if (auto* sprite = dynamic_cast<CSprItem*>(picture)) ShowFrame(sprite, 4);
  if (m_zoomObject && picture) m_zoomObject->SetItem(picture, kPlacementDefault, true);
  CCombiManager* combis = Combis();
  // @ZoomObjects membership decides the interaction window's frame 2 and whether it is enabled.
  const bool interactive = combis && combis->IsObjectOfClass("@ZoomObjects", ZoomedObject().name);
  ShowFrame(m_zoomInteraction, interactive ? 2 : 0);
  for (CWidget* window : {m_zoomBase, m_zoomInteraction, m_zoomPrevious, m_zoomNext, m_zoomQuit, m_zoomObject})
    if (window) window->SetDrawn(true);
  ShowWindow(m_zoomInteraction, true, interactive);
  // Previous and next step only through cells; a storage zoom cannot step.
  const bool stepping = page != CAtelierState::kStoragePage;
  ShowWindow(m_zoomPrevious, true, stepping);
  ShowWindow(m_zoomNext, true, stepping);
  ShowWindow(m_zoomQuit, true, true);
  ShowWindow(m_zoomObject, true, true);
  // Page tabs and cells are hidden and disabled while the zoom is open.
  for (CWidget* tab : m_pageTabs) ShowWindow(tab, false, false);
  for (auto& cells : m_cells)
    for (CWidget* cell : cells) ShowWindow(cell, false, false);
}

void CAtelierInterface::CloseZoom() {
  if (!m_zoomOpen) return;
  CAtelierState& state = GetAtelierState();
  ShowWindow(m_storeAll, m_storeAll && m_storeAll->IsDrawn(), true);
  ShowWindow(m_storageTop, m_storageTop && m_storageTop->IsDrawn(), true);
  CWidget* cell = CellWindow(m_zoomColumn, m_zoomRow);
  if (m_zoomPage == CAtelierState::kStoragePage) {
    if (m_zoomObject) m_zoomObject->DestroyItem();
    // A storage object that was zoomed goes back to the storage by name and id.
    if (!m_zoomedStorage.name.empty()) state.AddObjectToStorage(m_zoomedStorage.name, m_zoomedStorage.id);
  } else if (m_zoomObject) {
    CItem* picture = m_zoomObject->GetItem();
    m_zoomObject->SetItem(nullptr, kPlacementDefault, false);
    // The cell gets its picture back at frame 1. Without a cell, the picture is deleted.
    if (cell && picture) {
      cell->SetItem(picture, kPlacementDefault, true);
      if (auto* sprite = dynamic_cast<CSprItem*>(picture)) ShowFrame(sprite, 1);
    } else {
      delete picture;
    }
  }
  if (m_currentTool != 0 && !PutBackTool()) return;
  CCombiManager* combis = Combis();
  // A pending combination uses up the zoomed object, from the storage front or from its cell. Then
  // every kResult step adds its object to the storage, and the combination is removed.
  if (m_pendingCombination != -1 && combis) {
    if (m_zoomPage == CAtelierState::kStoragePage) {
      state.PopStorageFront();
      if (m_storageTop) m_storageTop->DestroyItem();
      RefreshStorageWindows();
    } else {
      state.EmptyCell(m_zoomPage, m_zoomColumn, m_zoomRow);
      FillCellWindow(cell, m_zoomColumn, m_zoomRow, false);
    }
    for (SCombiStep step = combis->GetFirstResult(m_pendingCombination); step.kind != SCombiStep::kEnd;
         step = combis->GetNextResult(m_pendingCombination))
      if (step.kind == SCombiStep::kResult) state.AddObjectToStorage(step.entry.name, -1);
    combis->RemoveCombination(m_pendingCombination);
    m_pendingCombination = -1;
  }
  m_zoomOpen = false;
  // The position is reset to -1 so that EmptyCellWindow's zoom test no longer matches any cell.
  m_zoomPage = m_zoomColumn = m_zoomRow = -1;
  m_zoomedStorage = CObjectEntry();
  for (CWidget* window : {m_zoomBase, m_zoomInteraction, m_zoomPrevious, m_zoomNext, m_zoomQuit, m_zoomObject})
    ShowWindow(window, false, window == m_zoomBase && window && window->IsEnabled());
  for (CWidget* tab : m_pageTabs) ShowWindow(tab, true, true);
  for (auto& cells : m_cells)
    for (CWidget* c : cells) ShowWindow(c, true, true);
}

void CAtelierInterface::ZoomStep(bool forward) {
  int32_t page = m_zoomPage, column = m_zoomColumn, row = m_zoomRow;
  // FindNextOccupiedCell updates the position in place. A false result leaves the zoom as it was.
  if (!GetAtelierState().FindNextOccupiedCell(page, column, row, forward)) return;
  CloseZoom();
  // The page is switched first, because OpenZoom accepts only cells of the current page.
  if (page != GetAtelierState().GetCurrentPage()) OnPageTabClick(m_pageTabs[page]);
  OpenZoom(page, column, row);
}

void CAtelierInterface::OnZoomClick(CWidget* window) {
  if (window == m_zoomPrevious) return ZoomPrevious();
  if (window == m_zoomNext) return ZoomNext();
  if (window == m_zoomQuit) return CloseZoom();
  if (window == m_zoomObject) OnZoomObjectClick();
}

void CAtelierInterface::OnZoomObjectClick() {
  CAtelierState& state = GetAtelierState();
  CCombiManager* combis = Combis();
  // One combination at a time: a click is ignored while one is pending.
  if (m_pendingCombination != -1 || !combis || !m_zoomOpen) return;
  // The bare hand acts when nothing is held. A held object that is not a tool blocks the click.
  CObjectEntry actor(kBareHand, 0, -1);
  if (state.HasObjectInHand()) {
    if (!IsTool(state.GetObjectInHand().name)) return;
    actor = state.GetObjectInHand();
  }
  const CObjectEntry target = ZoomedObject();
  int32_t indexA = -1, indexB = -1;
  const SCombiMatch match = combis->FindCombination(actor, target, indexA, indexB);
  if (!match.found) return;
  // An incomplete match is removed at once, so the attempt leaves nothing pending.
  if (!combis->IsCombinationComplete(match.id)) {
    combis->RemoveCombination(match.id);
    return;
  }
  m_pendingCombination = match.id;
  const std::string rule = combis->GetRuleName(match.id);
  // The part before the first '-': "CombiLettre-2" gives "CombiLettre", and a rule without '-'
  // stays whole.
  const std::string base = rule.substr(0, rule.find('-'));
  CGameInterface* root = Root();
  // The scripts told may start a new game, whose manager replaces this one
  // and the combination under way with it: then the click ends there.
  const CWatch<CCombiManager> manager(combis);
  if (root) {
    root->Bonus(base.c_str());
    for (const RuleEvent& e : kRuleEvents)
      if (base == e.rule) {
        root->SoundEvent(e.event, 0);
        break;
      }
    if (base.compare(0, std::strlen(kKeyRule), kKeyRule) == 0)
      root->SoundEvent((kKeyEvent + base.substr(std::strlen(kKeyRule))).c_str(), 0);
  }
  if (!manager) {
    m_pendingCombination = -1;
    return;
  }
  if (base == "CombiPetitePierre") Books().SetJournalPageVar(15, "bPetitePierreRetourne", 1);

  // A reversible rule replaces the zoomed object in place with the last result step. The
  // combination is removed and nothing stays pending.
  if (combis->IsObjectOfClass("@CombinaisonsReversibles", rule)) {
    std::string kept;
    for (SCombiStep step = combis->GetFirstResult(match.id); step.kind != SCombiStep::kEnd;
         step = combis->GetNextResult(match.id))
      if (step.kind == SCombiStep::kResult) kept = step.entry.name;
    combis->RemoveCombination(match.id);
    m_pendingCombination = -1;
    if (kept.empty()) return;
    // The result gets the object clock's time and a new unique id.
    const CObjectEntry result(kept, ObjectClockNow(), NextUniqueId());
    CItem* picture = nullptr;
    if (m_zoomPage == CAtelierState::kStoragePage) {
      m_zoomedStorage = result;
      picture = CloneObjectItem(kept, "ZoomObjCapharnaum");
    } else if (CWidget* cell = CellWindow(m_zoomColumn, m_zoomRow)) {
      state.SetCell(m_zoomPage, m_zoomColumn, m_zoomRow, result);
      FillCellWindow(cell, m_zoomColumn, m_zoomRow, true);
      picture = cell->GetItem();
      cell->SetItem(nullptr, kPlacementDefault, false);
    }
    if (m_zoomObject) {
      // The old zoom picture is destroyed before the new one is attached.
      m_zoomObject->DestroyItem();
      if (auto* sprite = dynamic_cast<CSprItem*>(picture)) ShowFrame(sprite, 4);
      if (picture) m_zoomObject->SetItem(picture, kPlacementDefault, true);
    }
    return;
  }
  // Otherwise the combination stays pending, and CloseZoom applies it. Frame 5 shows on the zoom
  // object, and the busy time starts now.
  ShowFrame(m_zoomObject, 5);
  ShowFrame(m_zoomInteraction, 0);
  m_cursorKind = GetHeldObjectSprite() ? kCursorCustom : kCursorNormal;
  m_notBusy = false;
  m_busyStart = ObjectClockNow();
}

void CAtelierInterface::OnZoomHover(CWidget* window, bool entering) {
  CAtelierState& state = GetAtelierState();
  if (window == m_zoomInteraction) {
    if (entering)
      ShowWorkshopHintById(3642, kWhite);
    else
      ShowWorkshopHint(" ", kWhite);
    return;
  }
  if (window != m_zoomObject) return;
  if (!entering) {
    if (CGameInterface* root = Root()) root->SetScrollText(nullptr);
    m_cursorKind = GetHeldObjectSprite() ? kCursorCustom : kCursorNormal;
    return;
  }
  const CObjectEntry zoomed = ZoomedObject();
  ShowObjectDescription(zoomed, true);
  CCombiManager* combis = Combis();
  // Only @ZoomObjects are probed, and only while no combination is pending.
  if (!combis || !combis->IsObjectOfClass("@ZoomObjects", zoomed.name) || m_pendingCombination != -1) return;
  m_cursorKind = kCursorNoAction;
  CObjectEntry actor(kBareHand, 0, -1);
  if (state.HasObjectInHand()) {
    if (!IsTool(state.GetObjectInHand().name)) return;
    actor = state.GetObjectInHand();
  }
  int32_t indexA = -1, indexB = -1;
  const SCombiMatch probe = combis->FindCombination(actor, zoomed, indexA, indexB);
  if (!probe.found) return;
  // The action cursor appears only for a complete combination. The probe is removed either way, so
  // hovering leaves nothing registered.
  if (combis->IsCombinationComplete(probe.id)) m_cursorKind = kCursorAction;
  combis->RemoveCombination(probe.id);
}

void CAtelierInterface::OnToolHover(CWidget* window, bool entering) {
  CAtelierState& state = GetAtelierState();
  CGameInterface* root = Root();
  if (!root || state.GetWorkshopVar(CAtelierState::kToolBoxVar) == 0) return;
  // The box window shows only its hint.
  if (window == root->GetToolWindow(0)) {
    if (entering)
      ShowWorkshopHintById(1620, kWhite);
    else
      ShowWorkshopHint(" ", kWhite);
    return;
  }
  CSprItem* sprite = SpriteOf(window);
  const bool magnifier = window == root->GetToolWindow(kMagnifier);
  const bool busyView = m_zoomOpen || state.IsBookOpen();
  if (!entering) {
    // Leaving resets only the hover frame 1, so the frames set by UpdateZoomAndToolBox are kept.
    if (sprite && sprite->GetFrame() == 1 && sprite->GetFrameCount() > 0) sprite->SetFrame(0);
    if (GetHeldObjectSprite()) {
      m_cursorKind = kCursorCustom;
    } else {
      m_cursorKind = kCursorNormal;
      root->SetScrollText(nullptr);
    }
    return;
  }
  // With something in hand, only the magnifier offers an action, and only while no zoom or book is
  // open.
  if (state.HasObjectInHand()) {
    if (busyView) return;
    if (magnifier) {
      if (sprite && sprite->GetFrameCount() > 1) sprite->SetFrame(1);
      m_cursorKind = kCursorAction;
    } else {
      m_cursorKind = kCursorNoAction;
    }
    return;
  }
  // With an empty hand, the magnifier can always be taken and other tools only during a zoom or an
  // open book. This matches OnToolClick's rule.
  if (magnifier || busyView) {
    if (sprite && sprite->GetFrameCount() > 1) sprite->SetFrame(1);
    m_cursorKind = kCursorTake;
    ShowObjectDescription(CObjectEntry(window->GetName() + 1, 0, -1), true);
  } else {
    m_cursorKind = kCursorNoAction;
  }
}

// ---- Avatar, score, tool box ------------------------------------------------------------------

bool CAtelierInterface::DisplayAvatar(const std::string& piece, int32_t value) {
  // The match ignores case, and the last matching name gives the index.
  int index = -1;
  for (int i = 0; i < 12; ++i)
    if (kAvatarPieceNames[i] && strcasecmp(piece.c_str(), kAvatarPieceNames[i]) == 0) index = i;
  if (index < 0) return false;
  CWidget* window = m_avatar[index];
  // Values below -1 hide the piece like -1.
  if (value < 0) {
    ShowWindow(window, false, false);
  } else {
    ShowWindow(window, true, true);
    CSprItem* sprite = SpriteOf(window);
    // A value past the last frame shows the piece but keeps its previous frame.
    if (sprite && value < sprite->GetFrameCount()) sprite->SetFrame(value);
  }
  // The first figure's value drives windows 1 and 2: value 1 shows window 2, value 2 shows window
  // 1, value 3 shows both, and any other value shows neither.
  if (index == 0) {
    ShowWindow(m_avatar[2], value == 1 || value == 3, value == 1 || value == 3);
    ShowWindow(m_avatar[1], value == 2 || value == 3, value == 2 || value == 3);
  }
  return true;
}

void CAtelierInterface::DisplayScore(int32_t number) {
  // The score is clamped to 0 to 999 and written as three digits, so 7 gives "007" and frames 0,
  // 0, 7.
  number = number < 0 ? 0 : (number > 999 ? 999 : number);
  char digits[8];
  std::snprintf(digits, sizeof(digits), "%03d", number);
  for (int i = 0; i < 3; ++i) ShowFrame(m_score[i], digits[i] - '0');
}

void CAtelierInterface::UpdateZoomAndToolBox(uint32_t ms) {
  CAtelierState& state = GetAtelierState();
  CGameInterface* root = Root();
  if (!root) return;
  // The tool frames change only while the variable is 1, and only when a view opens or closes.
  // Tools 1, 2, 4, 5 and 6 get frame 0 while a zoom or book is open and frame 2 otherwise; the
  // magnifier is left alone.
  if (state.GetWorkshopVar(CAtelierState::kToolBoxVar) == 1) {
    const bool viewOpen = m_zoomOpen || state.IsBookOpen();
    if (m_toolsDimmed && !viewOpen) {
      m_toolsDimmed = false;
      for (int tool : {1, 2, 4, 5, 6}) ShowFrame(root->GetToolWindow(tool), 2);
    } else if (!m_toolsDimmed && viewOpen) {
      m_toolsDimmed = true;
      for (int tool : {1, 2, 4, 5, 6}) ShowFrame(root->GetToolWindow(tool), 0);
    }
  }
  CWidget* fade = root->GetToolWindow(CGameInterface::kToolsBoxFade);
  CSprItem* fadeSprite = SpriteOf(fade);
  // The tool box arrives in steps: 1 starts the clock; 2 waits over 1000 ms, then plays the fade
  // and a sound; 3 waits for the fade's last frame; 4 waits 1000 ms more, then sets the variable,
  // swaps the background and quits. Unsigned subtraction keeps the waits right when ms wraps.
  switch (m_toolBoxState) {
    case 1:
      m_notBusy = false;
      m_toolBoxStart = ms;
      m_toolBoxState = 2;
      break;
    case 2:
      if (ms - m_toolBoxStart > 1000) {
        m_toolBoxState = 3;
        if (fade) fade->SetDrawn(true);
        if (fadeSprite && !fadeSprite->IsAnimating()) {
          fadeSprite->Restart();
          fadeSprite->Animate(true);
        }
        root->SoundEvent("N_int_ArriveeTrousse", 0);
      }
      break;
    case 3:
      // Without a fade sprite, this step does not wait.
      if (!fadeSprite || fadeSprite->GetFrame() >= fadeSprite->GetFrameCount() - 1) {
        m_toolBoxStart = ms;
        m_toolBoxState = 4;
      }
      break;
    case 4:
      if (ms - m_toolBoxStart > 1000) {
        m_toolBoxState = 0;
        m_notBusy = true;
        state.SetWorkshopVar(CAtelierState::kToolBoxVar, 1);
        if (m_background) {
          m_background->Release();
          // The background is released and made again from the second background picture.
          m_background->Create("JPG_AtelierFOND", "Jpg\\I_fond_inventaire2.jpg", nullptr, 0.0f, 0.0f);
          m_background->SetVisible(true);
        }
        // The arrival ends by quitting the workshop screen.
        OnQuit();
      }
      break;
    default:
      break;
  }
}
