// Screens over play: the screen stack, the active interface and the running
// transition.
#include "engine/core/core.h"
#include "engine/ui/message_box.h"
#include "engine/ui/transition.h"
#include "engine/world/interface.h"
#include "engine/world/menu.h"
#include "platform/win32/win32.h"

void CCore::SwitchInterface(CScreen* screen) {
  ReleaseCursor();
  m_bMenuActive = 0;
  m_bTempCursor = 0;
  // A screen already on top is stacked together with the active interface, screen below interface,
  // so that PopScreen can bring both back as a pair.
  if (m_topScreen) {
    m_screenStack.push_back(m_topScreen);
    m_screenStack.push_back(m_activeInterface);
    m_topScreen = nullptr;
  }
  m_screenStack.push_back(screen);
  // The new screen was pushed last, so PushScreen takes it straight back off and loads it.
  PushScreen();
}

void CCore::EndScreen(CScreen* screen) {
  if (!screen || screen == m_rootInterface || screen == m_activeInterface) return;
  // While m_screenCodeDepth is above zero, screen code is still running, so the deletion waits in
  // m_endedScreens; the root and active interfaces are never deleted here.
  if (m_screenCodeDepth > 0)
    m_endedScreens.push_back(screen);
  else
    delete screen;
}

void CCore::DeleteEndedScreens() {
  // A screen's end may end another: until none is left.
  while (!m_endedScreens.empty()) {
    std::vector<CScreen*> ended;
    // Swapping takes the batch out, so screens ended by these deletions gather in a fresh list for
    // the next round.
    ended.swap(m_endedScreens);
    for (CScreen* screen : ended) delete screen;
  }
}

void CCore::PushScreen() {
  if (m_screenStack.empty()) return;
  CScreen* screen = m_screenStack.back();
  m_screenStack.pop_back();
  m_topScreen = screen;
  bool loaded = false, ended = false;
  {
    CScreenCodeScope scope(*this);
    loaded = screen && screen->Load();
    // Its script ended it while it loaded (StopPuzzleIm): the pop has given
    // the input back already, and the screen goes as the scope closes.
    ended = screen && m_topScreen != screen;
  }
  // A screen ended during its load gets neither a resume nor a centre-view record.
  if (ended) return;
  if (loaded) {
    ResumeTopScreen();
    m_bScreenPushed = 1;
  } else {
    CloseTopScreen();
  }
  // The centre-view flag is kept for this screen and cleared; PopScreen puts it back when the
  // screen leaves.
  m_screenStates[m_topScreen] = m_bCenterView;
  m_bCenterView = 0;
}

void CCore::CloseTopScreen() {
  if (m_topScreen) m_topScreen->RequestClose();
  // The pop is queued as a deferred command rather than done now, so the current caller finishes
  // with the screen first.
  QueueCommand(CDeferredCommand(CDeferredCommand::kPopScreen, {}));
}

void CCore::PauseTopScreen() { m_bScreenPaused = 1; }
void CCore::ResumeTopScreen() { m_bScreenPaused = 0; }

void CCore::PopScreen() {
  CScreen* top = m_topScreen;
  auto restoreCentreView = [this](CScreen* screen) {
    auto found = m_screenStates.find(screen);
    if (found == m_screenStates.end()) return;
    m_bCenterView = found->second;
    m_screenStates.erase(found);
  };
  // The screen leaves the stack before anything runs a script (the
  // interface shown again, the level's return, the screen's own going): a
  // script that ends the top screen then ends the one under it, or none.
  if (top || m_screenStack.size() >= 2) restoreCentreView(top);
  m_bScreenPushed = 0;
  m_bScreenPaused = 0;
  if (m_screenStack.size() >= 2) {
    CScreen* interface = m_screenStack.back();
    m_topScreen = m_screenStack[m_screenStack.size() - 2];
    m_screenStack.resize(m_screenStack.size() - 2);
    SetActiveInterface(interface);
  } else {
    m_topScreen = nullptr;
    if (m_bResumeLevel) {
      m_bResumeLevel = 0;
      m_scriptManager.Notify("RestaureWarpState", "");
    }
  }
  // The old top ends last, with the stack already consistent; EndScreen leaves it alone if it is
  // the root or the now-active interface.
  EndScreen(top);
}

void CCore::SetActiveInterface(CScreen* screen) {
  // Only CInterface screens become active; any other screen leaves m_activeInterface null. A new
  // interface is told whether the cursor is currently visible.
  CInterface* interface = dynamic_cast<CInterface*>(screen);
  m_activeInterface = interface;
  if (interface) interface->OnShowCursor(m_cursorState.IsVisible());
}

bool CCore::StartTransition(int32_t kind) {
  CScreenTransition* transition = CreateTransition(kind);
  // An unknown kind returns false and leaves the running transition alone; otherwise the running
  // one ends before the new one starts.
  if (!transition) return false;
  EndTransition();
  m_transition = transition;
  m_bTransitionStarted = 1;
  transition->Start();
  return true;
}

void CCore::EndTransition() {
  if (!m_transition) return;
  m_transition->Stop();
  // The ended notice runs while the transition object is still valid, before it is deleted.
  OnTransitionEnded(m_transition);
  delete m_transition;
  m_transition = nullptr;
  m_bTransitionStarted = 0;
}

bool CCore::SetStateTransition(int32_t state) {
  if (m_transition) m_transition->SetActive(state != 0);
  return true;
}

void CCore::ExitGame() {
  // The window's earlier procedure is put back before the quit message, so later messages no
  // longer reach CoreWindowProc.
  if (m_hWnd && m_previousWindowProc) SetWindowLongA(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousWindowProc));
  PostQuitMessage(0);
}

bool CCore::BuildMenu() {
  StopAllSounds();
  StartTransition(25);
  if (!m_menu) m_menu = new CMenu();
  // On failure the menu is deleted and reset, so a later call builds a fresh one.
  if (!m_menu->Create("Menu", "scp\\BUILDMENU.scp", "", 100.0f)) {
    delete m_menu;
    m_menu = nullptr;
    return false;
  }
  m_scriptManager.InitializeScript(m_menu->GetScriptHandle());
  return true;
}

namespace {

bool OpenMessageBox(CInterface* active, int32_t handle, const char* background, int32_t kind, int32_t textId,
                    const char* text) {
  // Without an active interface nothing is shown and false is returned.
  if (!active) return false;
  if (background) CMsgBox::Instance().SetBackground(background);
  CMessageBoxRequest request;
  request.kind = kind;
  request.textId = textId;
  request.scriptHandle = handle;
  if (text)
    active->ShowMessageBoxText(request, text);
  else
    active->ShowMessageBox(request);
  return true;
}

}  // namespace

bool CCore::ShowMessageHBox(int32_t handle, const char* background, int32_t textId, int32_t kind) {
  return OpenMessageBox(m_activeInterface, handle, background, kind, textId, nullptr);
}

bool CCore::ShowMessageTBox(int32_t handle, const char* background, const char* text, int32_t kind) {
  // Null text becomes an empty string, so a T box always takes the text path and its text id is 0,
  // while an H box passes null text and uses the id.
  return OpenMessageBox(m_activeInterface, handle, background, kind, 0, text ? text : "");
}
