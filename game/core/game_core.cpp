/*
 * Builds the game's core on top of the engine's core. Screens are made by name from an eight-slot
 * table of makers: the first four are media viewers and the rest stay empty until
 * RegisterGameScreen fills them. Each frame, a click requested by SendLeftClick is injected for
 * one frame, and the two colour filters are drawn over a full frame. Activation pauses and resumes
 * the filters and the transition. The core owns the dialogue manager and the combination manager
 * and lends both to the game's save manager while they exist. A transition locks the panorama
 * camera until that same transition ends.
 */
#include "game/core/game_core.h"

#include <strings.h>

#include <array>
#include <cstring>
#include <new>

#include "engine/base/input.h"
#include "engine/base/log.h"
#include "engine/items/warp_item.h"
#include "engine/ui/key_focus.h"
#include "engine/ui/media_viewer.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/transition.h"
#include "engine/world/interface.h"
#include "engine/world/item.h"
#include "engine/world/level.h"
#include "game/core/combi_manager.h"
#include "game/core/game_dialog_manager.h"
#include "game/core/game_save_manager.h"

namespace {

// The screens the game knows by name, in the order the factory compares
// them. Each gets its maker when its module joins the game.
constexpr std::array<const char*, 8> kScreenNames = {"Menus",   "Credits", "Avatar", "Logos",
                                                     "Atelier", "Comics",  "MsgBox", "Galerie"};

// The menu-like screens are media viewers, each with its pair of scripts.
CScreen* MakeMenus() {
  // Each maker allocates without throwing, so a failed allocation gives null and CreateScreen then
  // queues nothing.
  return new (std::nothrow) CMediaViewer("SCP\\Interface\\Menus.scp", "SCP\\Interface\\MenusInterface.scp");
}
CScreen* MakeCredits() {
  return new (std::nothrow) CMediaViewer("SCP\\Interface\\Credits.scp", "SCP\\Interface\\CreditsInterface.scp");
}
CScreen* MakeAvatar() {
  return new (std::nothrow) CMediaViewer("SCP\\Interface\\Avatar.scp", "SCP\\Interface\\AvatarInterface.scp");
}
CScreen* MakeLogos() { return new (std::nothrow) CMediaViewer("SCP\\logos.scp", "SCP\\logosInterface.scp"); }

std::array<GameScreenMaker, kScreenNames.size()>& ScreenMakers() {
  // One slot per name in kScreenNames; the last four start null until registered, and CreateScreen
  // reports a null slot as unavailable. The static is built on first use, so a registration made
  // before any screen exists still finds it.
  static std::array<GameScreenMaker, kScreenNames.size()> makers{&MakeMenus, &MakeCredits, &MakeAvatar, &MakeLogos};
  return makers;
}

int32_t ScreenIndex(const char* name) {
  // The comparison ignores letter case, so "menus" and "MENUS" both give 0. A null or unknown name
  // gives -1, which both callers treat as a refusal.
  if (!name) return -1;
  for (size_t i = 0; i < kScreenNames.size(); ++i)
    if (strcasecmp(name, kScreenNames[i]) == 0) return static_cast<int32_t>(i);
  return -1;
}

// The combination manager asks whether an object names a run-time item.
bool CoreHasItem(const char* name) {
  CCore* core = GetCoreInstance();
  // A missing core or a null name answers false without any lookup.
  return core && name && core->FindAnyItem(name) != nullptr;
}

constexpr int32_t kTitleText = 259;

}  // namespace

bool RegisterGameScreen(const char* name, GameScreenMaker maker) {
  const int32_t index = ScreenIndex(name);
  if (index < 0) return false;
  ScreenMakers()[static_cast<size_t>(index)] = maker;
  return true;
}

// The dynamic_cast gives null when the installed core is not a CGameCore.
CGameCore* GetGameCore() { return dynamic_cast<CGameCore*>(GetCoreInstance()); }

CGameCore::CGameCore() : m_combiManager(std::make_unique<CCombiManager>()) {
  // The lookup is installed together with the combination manager and cleared in the destructor
  // only after Shutdown has run.
  SetCombiItemLookup(&CoreHasItem);
}

CGameCore::~CGameCore() {
  Shutdown();
  SetCombiItemLookup(nullptr);
}

void CGameCore::Destroy() {
  // Shutdown nulls every pointer it deletes, so the second call from the destructor deletes
  // nothing twice.
  Shutdown();
  CCore::Destroy();
}

void CGameCore::Shutdown() {
  // The subtitle item the game gave is deleted here; the one the engine
  // made itself stays for the engine's Destroy, which deletes it.
  if (!m_bOwnSubtitleItem) {
    delete m_subtitleItem;
    m_subtitleItem = nullptr;
  }
  // The window's key hooks go back to what they were before the queue.
  CKeyboardQueue::Release();
  m_colorFilter.Disable();
  m_fadeFilter.Disable();
  // The engine's controller is cleared before the manager is deleted, so the engine is not left
  // holding the freed object. The save manager is then unlinked from both managers.
  SetDialogController(nullptr);
  delete m_dialogManager;
  m_dialogManager = nullptr;
  LinkSaveManager(false);
}

void CGameCore::SetDialogManager(CGameDialogManager* manager) {
  // Reinstalling the current manager returns early, since deleting it below would free the very
  // object being installed.
  if (manager == m_dialogManager) return;
  SetDialogController(nullptr);
  delete m_dialogManager;
  m_dialogManager = manager;
  SetDialogController(manager);
  // After installation the save manager receives the new dialogue manager and the current
  // combination manager.
  LinkSaveManager(true);
}

void CGameCore::LinkSaveManager(bool linked) {
  // Only the game's own save manager takes the managers; a save manager of any other kind is left
  // unchanged.
  auto* saves = dynamic_cast<CGameSaveManager*>(m_saveManager);
  if (!saves) return;
  saves->SetDialogManager(linked ? m_dialogManager : nullptr);
  saves->SetCombiManager(linked ? m_combiManager.get() : nullptr);
}

// ---- Frame --------------------------------------------------------------------

void CGameCore::OnFrameStart() {
  CCore::OnFrameStart();
  // The request from the previous frame moves into m_forcedThisFrame, and the left bit is ORed in
  // so this frame's handlers see a click. Clearing the request means a SendLeftClick made during
  // this frame applies to the next one.
  m_forcedThisFrame = m_forcedLeftClick;
  if (m_forcedThisFrame) g_mouse.buttons = static_cast<uint8_t>(g_mouse.buttons | kMouseLeft);
  m_forcedLeftClick = false;
}

void CGameCore::OnFrameHandled(int32_t value) {
  CCore::OnFrameHandled(value);
  // Only a value of 1 draws the filters. The colour filter goes first, so the fade filter covers
  // it.
  if (value == 1) {
    if (m_colorFilterEnabled) m_colorFilter.Draw();
    if (m_fadeFilterEnabled) m_fadeFilter.Draw();
  }
  // The forced click lasts one frame.
  if (m_forcedThisFrame) g_mouse.buttons = static_cast<uint8_t>(g_mouse.buttons & ~kMouseLeft);
  m_forcedThisFrame = false;
}

void CGameCore::EnableFilters(uint32_t colourFilter, uint32_t fadeFilter) {
  m_colorFilterColour = colourFilter;
  m_fadeFilterColour = fadeFilter;
  m_colorFilter.Enable(CColor32(colourFilter));
  m_fadeFilter.Enable(CColor32(fadeFilter));
}

void CGameCore::OnActivate(HWND window, bool active) {
  CCore::OnActivate(window, active);
  if (active)
    Resume();
  else
    Pause();
}

void CGameCore::Resume() {
  // Pause only disables the filters, so the remembered colours are still there to re-enable them.
  EnableFilters(m_colorFilterColour, m_fadeFilterColour);
  if (m_transition) m_transition->SetActive(true);
  SetCursorLoops();
}

void CGameCore::SetCursorLoops() {
  if (!m_cursorTable) return;
  // The bound i + 1 < m_cursorCount leaves out the last entry: with 4 entries, indices 0 to 2
  // loop, and with 0 or 1 entries none do. Items that are not sprites fail the cast and are
  // skipped.
  for (int32_t i = 0; i + 1 < m_cursorCount; ++i)
    if (auto* sprite = dynamic_cast<CSprItem*>(m_cursorTable[i].item.Get())) sprite->SetLoop(true);
}

void CGameCore::Pause() {
  m_colorFilter.Disable();
  m_fadeFilter.Disable();
  if (m_transition) m_transition->SetActive(false);
}

void CGameCore::OnReInitGame() {
  if (CLevel* level = GetCurLevel()) level->DeactivateCurDecor();
  SetCursorLoops();
  if (m_dialogManager) m_dialogManager->Reset();
  // The combinations start from the game's tables again, as when the root
  // interface makes its manager.
  m_combiManager = std::make_unique<CCombiManager>();
  LinkSaveManager(m_dialogManager != nullptr);
}

bool CGameCore::IsSkipRequested(const char*, bool) { return SkipKeyPressed(); }

bool CGameCore::SkipKeyPressed() {
  // This is edge detection: the result is true only when the key is down now and was up at the
  // previous call, so a held key answers true once. The latch is updated on every call.
  const bool down = IsKeyDown(kSkipKey);
  const bool pressed = !m_skipLatch && down;
  m_skipLatch = down;
  return pressed;
}

const char* CGameCore::GetTitle() {
  const char* title = m_stringManager.GetString(kTitleText);
  // A missing string gives an empty title rather than null.
  return title ? title : "";
}

// ---- Factories -------------------------------------------------------------------

CScreen* CGameCore::CreateScreen(const char* name) {
  const int32_t index = ScreenIndex(name);
  if (index < 0) {
    LogMessage("Erreur( CGameCore \\ CreateScreens ) : ecran inconnu %s !\n", name ? name : "(null)");
    return nullptr;
  }
  const GameScreenMaker maker = ScreenMakers()[static_cast<size_t>(index)];
  if (!maker) {
    LogMessage("Erreur( CGameCore \\ CreateScreens ) : ecran %s non disponible !\n", kScreenNames[size_t(index)]);
    return nullptr;
  }
  CScreen* screen = maker();
  // A screen that was made is queued to become the interface, and the caller receives the same
  // pointer.
  if (screen) QueueSetInterface(screen);
  return screen;
}

CScreenTransition* CGameCore::CreateTransition(int32_t kind) {
  // For example, kinds 1 and 25 give 350, kind 10 gives 2000, and other kinds from 20 to 31999
  // give 200. Kinds from 32000 up are black fades of 700, except 33000, which gets 2000. Anything
  // else, such as 0, 15 or a negative kind, makes no transition.
  int32_t duration = 0;
  bool black = false;
  if (kind == 1 || kind == 25)
    duration = 350;
  else if (kind == 10)
    duration = 2000;
  else if (kind >= 20 && kind <= 31999)
    duration = 200;
  else if (kind >= 32000) {
    black = true;
    duration = kind == 33000 ? 2000 : 700;
  } else {
    return nullptr;
  }
  CTransitionParams params;
  params.duration = duration;
  CScreenTransition* transition = nullptr;
  if (black) {
    // The end of a fade to black is told to the screen that asked for it.
    if (m_activeInterface) params.notifyHandle = m_activeInterface->GetScriptHandle();
    transition = new CBlackFadeTransition();
  } else {
    transition = new CCrossFadeTransition();
  }
  transition->SetParams(&params);
  // The last transition created is recorded, so when an older one ends the camera stays locked
  // until the newest ends.
  CWarpItem::LockCamera(true);
  m_lockingTransition = transition;
  return transition;
}

void CGameCore::OnTransitionEnded(CScreenTransition* transition) {
  // A newer transition that replaced this one keeps the camera locked.
  if (transition != m_lockingTransition) return;
  m_lockingTransition = nullptr;
  CWarpItem::LockCamera(false);
}
