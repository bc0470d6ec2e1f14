// The workshop screen: the module, the windows, the per-frame update, the
// commands and the routing of the mouse.
#include "game/interface/atelier_interface.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/core.h"
#include "engine/items/warp_item.h"
#include "engine/script/script_manager.h"
#include "engine/ui/button_item.h"
#include "engine/ui/picture_items.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "engine/world/decor.h"
#include "engine/world/scene.h"
#include "game/core/game_core.h"
#include "game/interface/atelier_books.h"
#include "game/interface/atelier_internal.h"
#include "game/interface/atelier_state.h"
#include "game/interface/hud_windows.h"

using namespace atelier;

namespace {

// The three colours handed to SetColors in AddButtonWindow, in its order: normal, highlighted,
// disabled.
constexpr uint32_t kButtonNormal = 0xffe1e1e1u;
constexpr uint32_t kButtonHighlighted = 0xffffffffu;
constexpr uint32_t kButtonDisabled = 0xff817a6au;

// Position and size are pixels of the space that AddWindow divides by kSpaceW and kSpaceH; a -1
// size lets AddSpriteWindow take the sprite's own size, and a null item makes a bare window with
// no picture.
struct AvatarWindow {
  const char* window;
  const char* item;
  const char* file;
  int32_t x, y, w, h;
};

// The avatar's windows in their order; the figures are the player's two
// looks ("Homme" dressed as himself, "Femme" in disguise).
const AvatarWindow kAvatar[12] = {
    {"WAvatarHomme", "SPR_AvatarHomme", "SPR\\I_Homme.SPR", 633, 69, 294, 414},
    {"WAvatarEpaulettes", nullptr, nullptr, 720, 137, 113, 24},
    {"WAvatarBandeDeTissu", nullptr, nullptr, 740, 165, 72, 34},
    {"WAvatarFemme", "SPR_AvatarFemme", "SPR\\I_Femme.SPR", 633, 69, 294, 414},
    {"WAvatarBottes", "SPR_AvatarBottes", "SPR\\I_bottes.SPR", 733, 362, -1, -1},
    {"WAvatarChaussures", "SPR_AvatarChaussures", "SPR\\I_chaussons.SPR", 734, 433, -1, -1},
    {"WAvatarRobe", "SPR_AvatarRobe", "SPR\\I_robe.SPR", 704, 142, -1, -1},
    {"WAvatarPerruque", "SPR_AvatarPerruque", "SPR\\I_perruque.SPR", 741, 66, -1, -1},
    {"WAvatarLunettes", "SPR_AvatarLunettes", "SPR\\I_lunettes.SPR", 763, 103, -1, -1},
    {"WAvatarMoustaches", "SPR_AvatarMoustaches", "SPR\\I_moustache.SPR", 766, 117, -1, -1},
    {"WAvatarChapeau", "SPR_AvatarChapeau", "SPR\\I_chapeau.SPR", 738, 66, -1, -1},
    {"WAvatarSuie", "SPR_AvatarSuie", "SPR\\I_suie.SPR", 753, 81, -1, -1},
};
// The order in which Create builds them (the table of the screen).
const int kAvatarBuildOrder[12] = {0, 1, 2, 3, 4, 5, 7, 10, 8, 9, 11, 6};
// Text ids given to the five book tabs, in the tab order of CAtelierBooks (journal first, dialogue
// history last).
const int32_t kBookTabHintIds[5] = {3634, 3635, 3636, 325, 3637};

}  // namespace

// ---- The module --------------------------------------------------------------------

CAtelierModule::~CAtelierModule() { Unload(); }

// The active interface is read before the workshop replaces it, so that Unload can put it back;
// Create then runs its script with the workshop already active. A false answer after BaseCreate
// leaves nothing here for the caller to undo beyond that.
bool CAtelierModule::Load() {
  if (!BaseCreate("Atelier", "scp\\Interface\\Atelier.scp", 100.0f)) return false;
  CCore* core = GetCore();
  if (!core) return false;
  m_previous = core->GetActiveInterface();
  m_interface = new (std::nothrow) CAtelierInterface(core->GetScreenWidth(), core->GetScreenHeight());
  if (!m_interface) return false;
  m_interface->SetPreviousInterface(m_previous);
  core->SetActiveInterface(m_interface);
  m_interface->Create("scp\\Interface\\AtelierInterface.scp");
  if (CGameInterface* root = Root())
    if (CWidget* area = root->GetCurrentDialogArea()) area->SetDrawn(true);
  return true;
}

// The destructor calls this again after an explicit Unload; the second call finds m_interface null
// and only clears the root's text and dialogue area once more.
void CAtelierModule::Unload() {
  if (CGameInterface* root = Root()) {
    if (CTxtItem* text = root->GetAreaText()) text->SetText("");
    if (CWidget* area = root->GetCurrentDialogArea()) area->SetDrawn(false);
  }
  if (!m_interface) return;
  // Deleting the interface runs its Destroy (HUD handed back, warp released, sound volume
  // restored) before the previous interface becomes active again.
  delete m_interface;
  m_interface = nullptr;
  // The core watches its active interface: without a previous one (gone
  // meanwhile, or none at Load) it is left with none.
  if (CCore* core = GetCore(); core && m_previous) core->SetActiveInterface(m_previous);
  m_previous = nullptr;
}

// ---- The interface -------------------------------------------------------------------

CAtelierInterface::CAtelierInterface(int32_t width, int32_t height) : CInterface(width, height) {}

CAtelierInterface::~CAtelierInterface() { Destroy(); }

CWidgetContainer* CAtelierInterface::GetRootContainer() const { return dynamic_cast<CWidgetContainer*>(GetRoot()); }

CWidget* CAtelierInterface::FindWindow(const char* name) const {
  CWidgetContainer* root = GetRootContainer();
  return root ? root->FindByName(name) : nullptr;
}

// The window's item receives the same enabled flag, so a button's own state follows its window; a
// null window is ignored, which lets callers pass windows that were never built.
void CAtelierInterface::ShowWindow(CWidget* window, bool drawn, bool enabled) {
  if (!window) return;
  window->SetDrawn(drawn);
  window->SetEnabled(enabled);
  if (CItem* item = window->GetItem()) item->SetEnabled(enabled);
}

// Pixel values become fractions of kSpaceW and kSpaceH; a negative size becomes -1 for the widget;
// front decides where AddChild places the window among its siblings.
CWidget* CAtelierInterface::AddWindow(const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t textId,
                                      bool drawn, bool enabled, bool front) {
  auto* window = new CWidget(name, float(x) / kSpaceW, float(y) / kSpaceH, w < 0 ? -1.0f : float(w) / kSpaceW,
                             h < 0 ? -1.0f : float(h) / kSpaceH, 0, textId, true, false);
  window->SetDrawn(drawn);
  window->SetEnabled(enabled);
  if (CWidgetContainer* root = GetRootContainer()) root->AddChild(window, front);
  return window;
}

CWidget* CAtelierInterface::AddSpriteWindow(const char* name, const char* item, const char* file, int32_t x, int32_t y,
                                            int32_t w, int32_t h, int32_t textId, bool drawn, bool enabled) {
  auto* sprite = new CSprItem();
  // The sprite is laid out at the window's own fractional position in a 1024 x 768 frame.
  const bool made = sprite->Create(item, file, -1, float(x) / kSpaceW, float(y) / kSpaceH, 1024, 768, false, false);
  // A window sized by its item keeps a size of its own when the item is
  // missing.
  CWidget* window =
      AddWindow(name, x, y, made ? w : (w < 0 ? 1 : w), made ? h : (h < 0 ? 1 : h), textId, drawn, enabled);
  if (made) {
    window->SetItem(sprite, kPlacementOffset, false);
    sprite->SetEnabled(enabled);
    // With the item made, a -1 size passed to AddWindow is replaced by the sprite's width or
    // height; an explicit size is kept, e.g. WBookFond stays 802 x 546.
    if (w < 0 || h < 0)
      window->SetSize(w < 0 ? sprite->GetW() : window->GetW(), h < 0 ? sprite->GetH() : window->GetH());
  } else {
    delete sprite;
  }
  return window;
}

CWidget* CAtelierInterface::AddButtonWindow(const char* name, const char* item, const char* file, int32_t x, int32_t y,
                                            int32_t w, int32_t h, int32_t textId, bool drawn, bool enabled,
                                            bool front) {
  auto* button = new CButtonItem2();
  const bool made =
      button->Create(item, float(x) / kSpaceW, float(y) / kSpaceH, file, "", 0, -1.0f, 4, 0, 0.0f, false, false, false);
  // Unlike AddSpriteWindow, the window is sized before the button is known, at least 1 pixel, and
  // resized to the button only when a size was -1.
  CWidget* window = AddWindow(name, x, y, w < 0 ? 1 : w, h < 0 ? 1 : h, textId, drawn, enabled, front);
  if (made) {
    // The button shares this interface's script handle and gets the three button colours.
    button->SetScriptHandle(GetScriptHandle());
    button->SetNotify(true, nullptr);
    button->SetColors(CColor32(kButtonNormal), CColor32(kButtonHighlighted), CColor32(kButtonDisabled));
    window->SetItem(button, kPlacementDefault, false);
    button->SetEnabled(enabled);
    if (w < 0 || h < 0) window->SetSize(button->GetW(), button->GetH());
  } else {
    delete button;
  }
  return window;
}

bool CAtelierInterface::Create(const char* scriptFile) {
  CCore* core = GetCore();
  CAtelierState& state = GetAtelierState();
  // The sound-effect volume read here is what Destroy puts back with SetVolumeSfx3d, after 3D
  // effects are muted for the workshop.
  m_savedSfxVolume = static_cast<int32_t>(GetScriptNumber("GetVolumeSfx()"));
  RunScript("SetVolumeSfx3d(0)");
  // The panorama behind the workshop stands still while it is open.
  CWarpItem::LockWarp();
  // m_warpLocked records the lock, so ReleaseWarp undoes it exactly once, also after an early
  // false below: Destroy with no root still releases it.
  m_warpLocked = true;
  if (!CInterface::Create(scriptFile)) return false;
  if (!GetRootContainer()) return false;
  CreateWorkshopBackground();

  m_menu = AddButtonWindow("Menu", "MenuButton", "spr\\I_retourmenu.SPR", 885, 592, 75, 75, 70, true, true);
  m_storeAll =
      AddButtonWindow("StoreAll", "StoreAllButton", "SPR\\I_onglet_Cafarnaum.SPR", 398, 28, 33, 93, 256, true, true);
  m_bin = AddButtonWindow("Poubelle", "PoubelleButton", "SPR\\I_Poubelle.SPR", 176, 23, 143, 98, 3638, true, true);
  m_quit = AddButtonWindow("Quit", "QuitButton", "SPR\\I_Quitter_inventaire.SPR", 902, 678, 43, 43, 33, true, true);
  m_zoomBase =
      AddSpriteWindow("WZoomBase", "SPR_ZoomBase", "SPR\\I_ecran_zoom.SPR", 166, 126, -1, -1, -1, false, false);
  m_zoomInteraction = AddSpriteWindow("WZoomInteraction", "SPR_ZoomInteraction", "SPR\\I_interaction.SPR", 180, 140, -1,
                                      -1, 3641, false, false);
  m_zoomPrevious = AddButtonWindow("WZoomPrevious", "ZoomPreviousButton", "SPR\\i_zoom_precedent.SPR", 294, 143, 30, 30,
                                   -1, false, false);
  m_zoomNext =
      AddButtonWindow("WZoomNext", "ZoomNextButton", "SPR\\i_zoom_suivant.SPR", 337, 146, 30, 29, -1, false, false);
  m_zoomQuit =
      AddButtonWindow("WZoomQuit", "ZoomQuitButton", "SPR\\Quitter_zoom.SPR", 383, 143, -1, -1, 33, false, false);
  m_zoomObject = AddWindow("WZoomObject", 185, 189, 372, 372, -1, false, false);
  m_dropCarnet = AddWindow("WDropCarnet", 582, 20, 384, 544, -1, true, true);
  // Windows are added in kAvatarBuildOrder, but m_avatar stays indexed as kAvatar, so m_avatar[0]
  // is always WAvatarHomme whatever the build order.
  for (int index : kAvatarBuildOrder) {
    const AvatarWindow& a = kAvatar[index];
    m_avatar[index] = a.item ? AddSpriteWindow(a.window, a.item, a.file, a.x, a.y, a.w, a.h, -1, true, true)
                             : AddWindow(a.window, a.x, a.y, a.w, a.h, -1, true, true);
  }
  m_score[0] =
      AddSpriteWindow("WScoreCentaine", "SPR_ScoreCentaine", "SPR\\I_chiffre1.SPR", 739, 515, -1, -1, -1, true, false);
  m_score[1] =
      AddSpriteWindow("WScoreDizaine", "SPR_ScoreDizaine", "SPR\\I_chiffre2.SPR", 771, 515, -1, -1, -1, true, false);
  m_score[2] =
      AddSpriteWindow("WScoreUnite", "SPR_ScoreUnite", "SPR\\I_chiffre3.SPR", 802, 515, -1, -1, -1, true, false);
  // A bare zone over the digits, the only enabled score window: it carries the hover hint that
  // OnHover shows for m_score[3].
  m_score[3] = AddWindow("WScoreZone", 729, 510, 102, 40, -1, true, true);

  BuildPageTabs();
  BuildInventoryCells(state.GetCurrentPage());
  // Built from the back: k = 3 at (440, 37) down to k = 0 at (431, 28), each 3 pixels apart; only
  // the front one is enabled and becomes m_storageTop.
  for (int k = 3; k >= 0; --k) {
    char name[32];
    std::snprintf(name, sizeof(name), "voidcaph(%d)", k);
    m_storageWindows[k] = AddWindow(name, 431 + 3 * k, 28 + 3 * k, 128, 128, 73, true, k == 0);
  }
  m_storageTop = m_storageWindows[0];

  m_bookFond =
      AddSpriteWindow("WBookFond", "SPR_BookFond", "SPR\\I_Fond_Carnet.SPR", 166, 66, 802, 546, -1, false, false);
  for (int k = 0; k < 5; ++k) {
    char window[32], button[32], file[48];
    std::snprintf(window, sizeof(window), "WBookOnglet%d", k + 1);
    std::snprintf(button, sizeof(button), "Button_BookOnglet%d", k + 1);
    std::snprintf(file, sizeof(file), "SPR\\I_onglet%d_carnet.SPR", k + 1);
    m_bookTabs[k] = CreateBookTabButton(button, file, window);
    if (m_bookTabs[k]) m_bookTabs[k]->SetTextId(kBookTabHintIds[k]);
  }
  m_bookClose = AddButtonWindow("WBookClose", "Button_BookClose", "SPR\\I_quitter_carnet.SPR", 971, 497, 51, 55, -1,
                                false, false);
  m_bookPrevious = AddButtonWindow("WBookPrevious", "Button_BookPrevious", "SPR\\I_carnet_precedent.SPR", 184, 503, 82,
                                   71, -1, false, false, true);
  m_bookNext = AddButtonWindow("WBookNext", "Button_BookNext", "SPR\\I_carnet_Suivant.SPR", 910, 514, 64, 65, -1, false,
                               false, true);
  // Ties the book pages to this root; Destroy detaches them with SetParent(nullptr) before the
  // windows go.
  Books().SetParent(GetRootContainer());
  UpdateNotebookAvailability();

  TakeHudOver();
  state.SetObjectInHandAtEntry(state.GetObjectInHand().name);
  // An object already in hand on entry goes back on the pointer, and the cursor kind keeps Update
  // from detaching it.
  if (GetHeldObjectSprite()) AttachSpriteToCursor(GetHeldObjectSprite());
  if (state.HasObjectInHand()) m_cursorKind = kCursorCustom;
  SetLastDescribedSprite(nullptr);
  if (core) core->GetScriptManager().InitializeScript(GetScriptHandle());
  ClearObjectDescription();
  if (CGameInterface* root = Root()) root->DisplayText(" ", kWhite, 2);
  SetHintDelay(500);
  // A notebook left open is reopened by replaying a click on the saved tab; the flag is cleared
  // first so the click starts from a closed notebook.
  if (state.IsBookOpen()) {
    state.SetBookOpen(false);
    OnBookWindowClick(m_bookTabs[state.GetBookTab()]);
  }
  if (core) core->GetScriptManager().InitializeScript(GetScriptHandle());
  return true;
}

// The root interface's heads-up windows come into the workshop's root.
void CAtelierInterface::TakeHudOver() {
  CGameInterface* root = Root();
  if (!root || !GetRootContainer()) return;
  // The root's HUD layout is stored in m_hud; Destroy and PrepareMenuSwitch give it back with
  // RestoreHudState.
  root->SaveHudState(GetRootContainer(), m_hud);
  root->SelectDialogArea(0);
  if (CWidget* info = root->GetInfoBand()) info->SetDrawn(false);
  // The dialogue area stays drawn only while m_hudCountdown is non-zero, which Update arranges
  // when it takes the HUD over again.
  if (CWidget* area = root->GetCurrentDialogArea()) area->SetDrawn(m_hudCountdown == 0 ? false : true);
  if (CWidget* inHand = root->GetInHandFrame()) inHand->SetDrawn(false);
  if (CWidget* taken = root->GetTakenFrame()) taken->SetDrawn(false);
  root->DisplayBackToGame(false);
  root->ShowScrollers(true);
  ApplyToolBox();
}

// The tool box shows while it is available, its tools other than the
// magnifier dimmed (frame 2).
void CAtelierInterface::ApplyToolBox() {
  CGameInterface* root = Root();
  if (!root) return;
  // Exactly 1 shows the tool box; CreateWorkshopBackground picks its picture on any non-zero
  // value.
  const bool available = GetAtelierState().GetWorkshopVar(CAtelierState::kToolBoxVar) == 1;
  for (int i = 0; i < 7; ++i) {
    CWidget* tool = root->GetToolWindow(i);
    if (!tool) continue;
    ShowWindow(tool, available, available);
    CSprItem* sprite = SpriteOf(tool);
    // Frame 2 is set only when the sprite has more than two frames; tool 0 and the magnifier keep
    // their frame.
    if (available && i != kMagnifier && i != 0 && sprite && sprite->GetFrameCount() > 2) sprite->SetFrame(2);
  }
  if (CWidget* fade = root->GetToolWindow(CGameInterface::kToolsBoxFade)) fade->SetDrawn(false);
}

void CAtelierInterface::CreateWorkshopBackground() {
  // Built once per Create; a failed load leaves m_backgroundBuilt false, so a later call tries
  // again.
  if (m_backgroundBuilt) return;
  CCore* core = GetCore();
  auto* picture = new CJpegItem();
  const bool toolBox = GetAtelierState().GetWorkshopVar(CAtelierState::kToolBoxVar) != 0;
  if (!core ||
      // At its own size from the top-left corner: the picture is the screen's.
      !picture->Create("JPG_AtelierFOND", toolBox ? "Jpg\\I_fond_inventaire2.jpg" : "Jpg\\I_fond_inventaire.jpg",
                       nullptr, 0.0f, 0.0f)) {
    delete picture;
    return;
  }
  picture->SetVisible(true);
  // The core holds the registered picture; Destroy removes it through DestroyItem.
  core->RegisterItem(picture);
  m_background = picture;
  m_backgroundBuilt = true;
}

void CAtelierInterface::ReleaseWarp() {
  if (!m_warpLocked) return;
  m_warpLocked = false;
  CWarpItem::UnlockWarp();
}

void CAtelierInterface::Destroy() {
  // Without a root nothing was built, and only the warp lock may need releasing.
  if (!GetRoot()) {
    ReleaseWarp();
    return;
  }
  // A zoom view still open holds an object outside the pages and the
  // storage: it goes back before the windows go.
  CloseZoom();
  if (m_previous && m_previous->IsDialogPlaying()) m_previous->StopDialog();
  CGameInterface* root = Root();
  // The books close and forget this screen's windows, which go below.
  Books().CloseAll();
  Books().SetParent(nullptr);
  // The HUD goes back to the root before CInterface::Destroy removes this screen's root and its
  // windows.
  if (root && GetRootContainer()) root->RestoreHudState(GetRootContainer(), m_hud, true);
  m_pageTabsBuilt = false;
  if (m_background) {
    if (CCore* core = GetCore()) core->DestroyItem(m_background);
    m_background = nullptr;
  }
  m_backgroundBuilt = false;
  CInterface::Destroy();
  // The cell and storage pointers named windows that the base has just destroyed; nulling them
  // stops later code from reaching them.
  for (auto& column : m_cells)
    for (CWidget*& cell : column) cell = nullptr;
  for (CWidget*& window : m_storageWindows) window = nullptr;
  RunScript("CenterMouse()");
  ReleaseWarp();
  char line[48];
  // Puts back the volume read at Create.
  std::snprintf(line, sizeof(line), "SetVolumeSfx3d(%d)", m_savedSfxVolume);
  RunScript(line);
}

void CAtelierInterface::Draw() {
  // The background is painted under the windows and the open books over them.
  if (m_background) m_background->OnPaint();
  CInterface::Draw();
  Books().Draw();
}

void CAtelierInterface::StopDialog() {
  // With a previous interface, its dialogue is the one playing, and it is stopped there.
  if (m_previous)
    m_previous->StopDialog();
  else
    CInterface::StopDialog();
}

void CAtelierInterface::Update(int32_t ms) {
  CCore* core = GetCore();
  CAtelierState& state = GetAtelierState();
  CGameInterface* root = Root();
  // The frame's ms value serves as the time given to the zoom, tool box and script updates below.
  const uint32_t now = static_cast<uint32_t>(ms);
  if (IsBookVideoRunningFlag() && core && !core->IsVideoPlaying()) {
    ClearBookVideoFlag();
    core->ShowCursor(true);
  }
  // When the state asks for the hand back, the root's in-hand frame is emptied and the pointer
  // carries a fresh copy of the picture.
  if (state.TakeRestoreHandFlag() && GetHeldObjectSprite()) {
    if (root) {
      root->SetHeldObject(nullptr, false);
      if (CWidget* inHand = root->GetInHandFrame()) inHand->SetDrawn(false);
    }
    if (core) core->DetachCursorItems();
    AttachSpriteToCursor(GetHeldObjectSprite());
    m_cursorKind = kCursorCustom;
  }
  // PrepareMenuSwitch sets the countdown to 2: the next frame makes it 1, the one after 0, and the
  // HUD is then taken over again. The 1 set during TakeHudOver keeps the dialogue area drawn; 0
  // ends the countdown.
  if (m_hudCountdown > 0 && --m_hudCountdown == 0) {
    if (root) root->SetHeldObject(nullptr, false);
    m_hudCountdown = 1;  // the dialogue area stays drawn
    TakeHudOver();
    m_hudCountdown = 0;
    if (GetHeldObjectSprite()) {
      AttachSpriteToCursor(GetHeldObjectSprite());
      SetLastDescribedSprite(nullptr);
    }
  }
  if (core) {
    if (CDecor* decor = core->GetCurDecorPtr()) decor->UpdateAmbiance();
    if (CScene* scene = core->GetCurScenePtr()) scene->UpdateAmbiance();
  }
  // Its scripts may close this screen: nothing more when they did.
  const CWatch<CScreen> self(this);
  CInterface::Update(ms);
  // The scripts run by the base may have deleted this screen; every member access below needs the
  // watch still alive.
  if (!self) return;
  if (root) {
    root->UpdateScrollers();
    root->UpdateTimedText();
    root->UpdateSkipKey();
    root->UpdateInfo();
  }
  RefreshStorageWindows();
  Books().Update(ms);
  UpdateZoomAndToolBox(now);
  // 0xFFFFFFFF means no busy timer; the unsigned difference stays right across a wrap of the
  // clock. After kBusyMs the screen is made not busy and any zoom view closes.
  if (m_busyStart != 0xFFFFFFFFu && ObjectClockNow() - m_busyStart > kBusyMs) {
    m_busyStart = 0xFFFFFFFFu;
    m_notBusy = true;
    CloseZoom();
  }
  // A voice line is queued as an index; -1 means none, so each queued line starts once.
  if (m_voiceLine != -1) {
    if (root) root->StartVoixOffCharacter(m_voiceLine, m_voiceSpeaker.c_str());
    m_voiceLine = -1;
  }
  CSprItem* held = GetHeldObjectSprite();
  // The description shows once each time the held picture changes; while the same picture stays
  // and no timed text runs, it is cleared every frame. With no picture, or while timed text runs,
  // the mark is dropped, so the description comes back after the text ends.
  if (held && !(root && root->HasTimedText())) {
    if (held != GetLastDescribedSprite()) {
      SetLastDescribedSprite(held);
      ShowHeldObjectDescription();
    } else {
      ClearObjectDescription();
    }
  } else {
    SetLastDescribedSprite(nullptr);
  }
  if (core) {
    core->GetCursorState().Set(m_notBusy);
    // A carried picture stays on the pointer only with the custom, action and no-action kinds; any
    // other kind detaches it every frame.
    if (m_cursorKind != kCursorCustom && m_cursorKind != kCursorAction && m_cursorKind != kCursorNoAction)
      core->DetachCursorItems();
    char line[32];
    std::snprintf(line, sizeof(line), "ChangeCursor(%d)", m_cursorKind);
    RunScript(line);
    // The ChangeCursor script may close this screen, and so may ScriptUpdate.
    if (!self) return;
    core->GetScriptManager().ScriptUpdate(GetScriptHandle(), now);
    if (!self) return;
  }
  // QuitAtelier only sets the request, so the command answers before the screen closes here; a
  // false from CloseNotebook means the screen already ended.
  if (m_quitRequest) {
    m_quitRequest = false;
    if (!CloseNotebook()) return;
    ClearHoveredWidget();
    OnQuit();
  }
}

// ---- Commands ---------------------------------------------------------------------------

const char* CAtelierInterface::ExecuteCommand(const char* command, const char* argument) {
  CAtelierState& state = GetAtelierState();
  CGameInterface* root = Root();
  // Command names compare without regard to case; a null command matches nothing and is forwarded,
  // answering "0" when there is no root.
  const auto is = [command](const char* name) { return command && strcasecmp(command, name) == 0; };
  const auto forward = [&]() -> const char* { return root ? root->ExecuteCommand(command, argument) : "0"; };
  // A command may end this screen under it (see OnBookWindowClick): the
  // answers are the program's own texts.
  const auto answer = [](bool yes) -> const char* { return yes ? "1" : "0"; };
  // A copy, so the name is still valid after a command empties the hand.
  const std::string held = state.GetObjectInHand().name;
  if (is("QuitAtelier")) {
    m_quitRequest = true;
    return answer(true);
  }
  if (is("IsInAtelier")) return answer(true);
  if (is("IsAtelierBusy")) return answer(!m_notBusy);
  if (is("IsCursorVisible")) return answer(m_notBusy);
  if (is("StartOfDial")) {
    m_notBusy = false;
    return forward();
  }
  if (is("EndOfDial")) {
    m_notBusy = true;
    return forward();
  }
  if (is("HasDraggedItem")) return answer(!held.empty());
  // An exact, case-sensitive match; an empty hand never matches, even against an empty argument.
  if (is("IsDraggedItem")) return answer(argument && !held.empty() && held == argument);
  if (is("IsDraggedItemAObjectOfClass")) {
    CCombiManager* combis = Combis();
    return answer(argument && combis && combis->IsObjectOfClass(argument, held));
  }
  if (is("LeaveDraggedItem")) {
    m_cursorKind = kCursorNormal;
    DropHeldObject();
    ShowWorkshopHint(" ", kWhite);
    return forward();
  }
  if (is("RemoveItemFromInventory") || is("RemoveItemsFromInventory")) {
    if (argument) {
      CellWindows windows(*this);
      // The singular command passes true for one object, the plural false; both answer "1" even
      // when nothing was removed.
      state.RemoveObjectFromWorkshop(argument, is("RemoveItemFromInventory"), &windows);
    }
    return answer(true);
  }
  if (is("DisableMenuButtons")) {
    // The menu button keeps its drawn state but stops answering.
    ShowWindow(m_menu, m_menu && m_menu->IsDrawn(), false);
    return forward();
  }
  if (is("ToolsBoxFade")) {
    if (state.GetWorkshopVar(CAtelierState::kToolBoxVar) == 0) m_toolBoxState = 1;
    return answer(true);
  }
  if (is("UndoDragTool")) {
    if (m_currentTool != 0) PutBackTool();
    return answer(true);
  }
  if (is("SetCursor")) {
    SetCursorByName(argument);
    return forward();
  }
  if (is("OpenBookP23P24") || is("OpenBookP15P16")) {
    // Spread k holds pages 2k+1 and 2k+2: pages 23 and 24 are spread 11, pages 15 and 16 spread 7.
    // The spread is only set while the journal is closed, so an open journal stays where it is.
    const bool late = is("OpenBookP23P24");
    Books().SetPageEnabled(CAtelierBooks::kJournal, late ? 23 : 15, true);
    Books().SetPageEnabled(CAtelierBooks::kJournal, late ? 24 : 16, true);
    if (!Books().IsOpen(CAtelierBooks::kJournal)) Books().SetCurrentSpread(CAtelierBooks::kJournal, late ? 11 : 7);
    OnBookWindowClick(m_bookTabs[0]);
    return answer(true);
  }
  if (is("DisplayAvatar") && argument) {
    char piece[64] = {};
    int32_t value = -1;
    // "Robe 1" gives piece Robe and value 1; "Robe" alone reads one field and keeps -1; an empty
    // argument returns EOF and answers "0".
    const int read = std::sscanf(argument, "%63s %d", piece, &value);
    if (read < 2) value = -1;
    return answer(read >= 1 && DisplayAvatar(piece, value));
  }
  if (is("DisplayScore") && argument) {
    // A non-numeric argument gives atoi's 0.
    DisplayScore(std::atoi(argument));
    return answer(true);
  }
  if (is("UpdateBookPreviousNext")) {
    UpdateBookPreviousNext();
    return forward();
  }
  return forward();
}

void CAtelierInterface::SetCursorByName(const char* name) {
  struct Named {
    const char* name;
    int32_t kind;
  } static const kCursors[] = {{"CS_TAKE", 10},         {"CS_ACTION", 12},         {"CS_NOACTION", 11},
                               {"CS_CUSTOM_ACTION", 3}, {"CS_CUSTOM_NOACTION", 4}, {"CS_CUSTOM", 15},
                               {"CS_ROTATE", 2}};
  // An unknown or null name leaves the normal cursor, e.g. the " " that OnRightClick passes; names
  // match exactly and case-sensitively.
  m_cursorKind = kCursorNormal;
  if (!name) return;
  for (const Named& cursor : kCursors)
    if (std::strcmp(name, cursor.name) == 0) m_cursorKind = cursor.kind;
}

// ---- Mouse routing ---------------------------------------------------------------------------

void CAtelierInterface::OnWidgetEvent(CWidgetBase* widget, int32_t code, intptr_t argument) {
  // While a message box shows, the mouse reaches only the box: its buttons
  // answer, and no click closes the workshop or opens a book under it.
  if (IsMessageBoxShown()) return CInterface::OnWidgetEvent(widget, code, argument);
  auto* window = dynamic_cast<CWidget*>(widget);
  // Nothing but message boxes answers while the screen is busy (a dialogue between StartOfDial and
  // EndOfDial).
  if (!m_notBusy || !window) return;
  // The open book's page may run a script that starts a new game, which
  // takes back and deletes the play windows this screen borrowed.
  const CWatch<CWidgetBase> watched(window);
  // Every event, hover included, reaches the open books before this screen's routing.
  Books().OnEvent(window, code, static_cast<int32_t>(argument));
  if (!watched) return;
  if (code == kWidgetEnter || code == kWidgetLeave) {
    OnHover(window, code == kWidgetEnter);
  } else if (code == kWidgetRelease && argument == 1) {
    OnLeftRelease(window);
  } else if (code == kWidgetClick && argument == 2) {
    OnRightClick();
  } else if (code == kWidgetClick && argument == 1) {
    OnLeftClick(window);
  }
}

void CAtelierInterface::OnHover(CWidget* window, bool entering) {
  const char* name = window->GetName();
  CGameInterface* root = Root();
  // Prefixes are tested in this order; the storage top, also named voidcaph, is told apart by
  // pointer.
  if (StartsWith(name, "objinv")) return OnCellObjectHover(window, entering);
  if (StartsWith(name, "voidinv")) {
    if (entering)
      ShowWorkshopHintById(1623, kWhite);
    else
      ShowWorkshopHint(" ", kWhite);
    return;
  }
  if (StartsWith(name, "WOnglet")) return OnPageTabHover(window, entering);
  if (window == m_storageTop) return OnStorageHover(entering);
  if (window == m_storeAll) return;
  // The store-all button and the root's scroll buttons show no hint.
  if (root)
    for (int i = 0; i < 4; ++i)
      if (window == root->GetScrollButton(i)) return;
  if (window == m_bin) {
    if (entering)
      ShowWorkshopHintById(1619, kWhite);
    else
      ShowWorkshopHint(" ", kWhite);
    return;
  }
  if (StartsWith(name, "WTool")) return OnToolHover(window, entering);
  if (StartsWith(name, "WBook")) return OnBookWindowHover(window, entering);
  if (window == m_dropCarnet) return OnDropZoneHover(entering);
  if (window == m_score[3]) {
    if (entering)
      ShowWorkshopHintById(1621, kWhite);
    else
      ShowWorkshopHint(" ", kWhite);
    return;
  }
  if (StartsWith(name, "WAvatar")) {
    // While the sheet in hand belongs to a book, every avatar window acts as the drop zone;
    // otherwise only WAvatarHomme shows a hint.
    if (BookForSheet() >= 0) return OnDropZoneHover(entering);
    if (window != m_avatar[0]) return;
    if (entering)
      ShowWorkshopHintById(1622, kWhite);
    else
      ShowWorkshopHint(" ", kWhite);
    return;
  }
  if (StartsWith(name, "WZoom")) return OnZoomHover(window, entering);
  if (root && window == root->GetPoisonGauge()) {
    if (entering)
      ShowWorkshopHintById(1627, kWhite);
    else
      ShowWorkshopHint(" ", kWhite);
  }
}

void CAtelierInterface::OnLeftRelease(CWidget* window) {
  CGameInterface* root = Root();
  // Store-all, menu, scroll and bin act on the release; the other windows act on the click.
  if (window == m_storeAll) return StoreAll();
  if (window == m_menu) {
    PrepareMenuSwitch();
    if (CCore* core = GetCore()) core->CreateScreen("Menus");
    return;
  }
  if (root)
    for (int i = 0; i < 4; ++i)
      if (window == root->GetScrollButton(i)) return root->ScrollText(window);
  if (window == m_bin) OnBinRelease();
}

void CAtelierInterface::PrepareMenuSwitch() {
  CGameInterface* root = Root();
  if (root) {
    // The HUD goes back to the root before the Menus screen is made; the countdown of 2 makes
    // Update take it over again two frames later.
    if (GetRootContainer()) root->RestoreHudState(GetRootContainer(), m_hud, true);
  }
  m_hudCountdown = 2;
  if (CCore* core = GetCore()) core->DetachCursorItems();
}

void CAtelierInterface::OnRightClick() {
  // Priority: a playing dialogue blocks the right button, then a tool goes back, then the zoom
  // closes, then the notebook closes, and only then the workshop quits.
  if (m_previous && m_previous->IsDialogPlaying()) return;
  if (m_currentTool != 0) {
    PutBackTool();
    return;
  }
  if (m_zoomOpen) return CloseZoom();
  if (GetAtelierState().IsBookOpen()) {
    // False means closing the books ended this screen; nothing here may be touched after it.
    if (!CloseNotebook()) return;
    ReturnHeldObjectToStorage();
    ShowWorkshopHint(" ", kWhite);
    ClearHoveredWidget();
    ExecuteCommand("SetCursor", " ");
    return;
  }
  OnQuit();
}

void CAtelierInterface::OnLeftClick(CWidget* window) {
  const char* name = window->GetName();
  if (window == m_quit) {
    // Quitting is refused while the previous interface plays a dialogue.
    if (!(m_previous && m_previous->IsDialogPlaying())) OnQuit();
    return;
  }
  if (StartsWith(name, "WOnglet")) return OnPageTabClick(window);
  if (StartsWith(name, "objinv")) return OnCellObjectClick(window);
  if (StartsWith(name, "voidinv")) return OnEmptyCellClick(window);
  if (StartsWith(name, "objcaph")) return OnStorageObjectClick(window);
  if (StartsWith(name, "voidcaph")) return OnEmptyStorageClick();
  if (StartsWith(name, "WTool")) return OnToolClick(window, false);
  if (StartsWith(name, "WZoom")) return OnZoomClick(window);
  if (StartsWith(name, "WBook")) return OnBookWindowClick(window);
}

bool CAtelierInterface::CloseNotebook() {
  // The notebook's windows are hidden before CloseAll, which may end this screen; on false the
  // caller must return at once.
  for (CWidget* window : {m_bookFond, m_bookPrevious, m_bookNext, m_bookClose}) ShowWindow(window, false, false);
  const CWatch<CScreen> self(this);
  Books().CloseAll();
  if (!self) return false;
  GetAtelierState().SetBookOpen(false);
  // The tabs are redrawn for the saved tab, which stays the one the notebook reopens at.
  UpdateBookTabs(GetAtelierState().GetBookTab());
  return true;
}
