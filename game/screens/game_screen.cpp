/*
 * Helpers shared by the game's screens, and the module base they derive from. A module's BeginLoad
 * records the interface active at that moment before building its own, Activate hands the new
 * interface to the core, and Destroy deletes that interface and gives the recorded one back only
 * if the core still shows this module's interface. CHudLoan moves the game root's heads-up windows
 * into a screen's container and back, holding the root only while they are lent. The *Previous
 * helpers pass drawing and refresh calls to the recorded interface whenever the watch still holds
 * one.
 */
#include "game/screens/game_screen.h"

#include "engine/core/core.h"
#include "engine/render/display.h"
#include "engine/script/script_manager.h"
#include "engine/world/decor.h"
#include "engine/ui/widget.h"
#include "engine/world/scene.h"

void ClearBackBuffer(const CColor32& colour, int32_t /*unused*/) { CDisplay::ClearViewport(3, colour, 1.0f, 0); }

void UpdateCurrentAmbiances() {
  CCore* core = GetCoreInstance();
  if (!core) return;
  if (CDecor* decor = core->GetCurDecorPtr()) decor->UpdateAmbiance();
  if (CScene* scene = core->GetCurScenePtr()) scene->UpdateAmbiance();
}

bool NotifySceneScript(const char* name, const char* event) {
  CCore* core = GetCoreInstance();
  CScene* scene = core ? core->GetCurScenePtr() : nullptr;
  if (!scene || scene->GetScriptHandle() == -1) return false;
  return core->GetScriptManager().ActionNotifyScript(scene->GetScriptHandle(), name, event, nullptr, 0);
}

// A missing core or a width of 0 or less falls back to 640, so callers that divide by the result
// never divide by zero.
int32_t ScreenWidth() {
  CCore* core = GetCoreInstance();
  return core && core->GetScreenWidth() > 0 ? core->GetScreenWidth() : 640;
}

// Same fallback for the height: 480.
int32_t ScreenHeight() {
  CCore* core = GetCoreInstance();
  return core && core->GetScreenHeight() > 0 ? core->GetScreenHeight() : 480;
}

// The cast gives null when the root interface is of another kind.
CGameInterface* GetGameRoot() {
  CCore* core = GetCoreInstance();
  return core ? dynamic_cast<CGameInterface*>(core->GetRootInterface()) : nullptr;
}

CGameInterface* CHudLoan::Lend(CWidgetContainer* container) {
  CGameInterface* root = GetGameRoot();
  // A second Lend while one is outstanding returns the same root without saving the state again,
  // so Return restores the state recorded by the first Lend.
  if (!root || !container || m_root) return m_root;
  root->SaveHudState(container, m_state);
  m_root = root;
  return root;
}

// Does nothing without a successful Lend; clearing m_root lets the windows be lent again later.
void CHudLoan::Return(CWidgetContainer* container, bool clearText) {
  if (!m_root) return;
  m_root->RestoreHudState(container, m_state, clearText);
  m_root = nullptr;
}

// The qualified call runs this class's Destroy; the derived parts are already gone by the time
// this destructor runs.
CGameScreenModule::~CGameScreenModule() { CGameScreenModule::Destroy(); }

void CGameScreenModule::Destroy() {
  // Only a module that got through BeginLoad has an interface to hand back; any other module goes
  // straight to the base teardown.
  if (m_hasPrevious) {
    CCore* core = GetCoreInstance();
    // Compared before the delete, while m_interface still names the live interface.
    const bool shown = core && core->GetActiveInterface() == m_interface;
    // The interface's going and the previous one's coming back run scripts:
    // the screen is set back first, and the previous interface is watched
    // across the interface's going.
    const CWatch<CInterface> previous(m_previous);
    // The members are cleared before the delete, so a Destroy reached again from the interface's
    // scripts finds m_hasPrevious false and skips this block.
    CInterface* interface = m_interface;
    m_interface = nullptr;
    m_hasPrevious = false;
    m_previous = nullptr;
    delete interface;
    if (shown) core->SetActiveInterface(previous);
  }
  CScreen::Destroy();
}

bool CGameScreenModule::BeginLoad(const char* name, const char* scriptFile) {
  // When the base creation fails, m_hasPrevious stays false and Destroy will not touch the active
  // interface.
  if (!BaseCreate(name, scriptFile, 100.0f)) return false;
  CCore* core = GetCoreInstance();
  m_previous = core ? core->GetActiveInterface() : nullptr;
  m_hasPrevious = true;
  return true;
}

void CGameScreenModule::Activate(CInterface* interface) {
  // Any earlier m_interface is not deleted here; only the newest one is owned.
  m_interface = interface;
  if (CCore* core = GetCoreInstance()) core->SetActiveInterface(interface);
}

void CGameScreenModule::DrawPrevious() {
  if (m_previous) m_previous->Draw();
}

void CGameScreenModule::PreRefreshPrevious() {
  if (m_previous) m_previous->PreRefresh();
}

void CGameScreenModule::RefreshPrevious() {
  if (m_previous) m_previous->Refresh();
}
