// The frame: the frame task's step, the deferred core commands and the frame
// stages the game may replace.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine/audio/music_manager.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/base/clock.h"
#include "engine/base/input.h"
#include "engine/base/input_recorder.h"
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/core/core_host.h"
#include "engine/render/display.h"
#include "engine/render/dx_error.h"
#include "engine/render/spr.h"
#include "engine/render3d/scene_manager.h"
#include "engine/ui/message_box.h"
#include "engine/ui/transition.h"
#include "engine/world/dialog_controller.h"
#include "engine/world/decor.h"
#include "engine/world/interface.h"
#include "engine/world/level.h"
#include "engine/world/menu.h"
#include "engine/world/save_manager.h"
#include "engine/world/scene.h"
#include "engine/world/item.h"
#include "platform/win32/win32.h"

namespace {
// The next record of the queue to run; kept between frames.
size_t g_nextCommand = 0;
// The argument of the device recovery that rebuilds the display.
constexpr const char* kRebuildDisplay = "display";
// The temporary save that keeps a level's state across the recovery; the
// player's own saves are never written.
constexpr int32_t kRestoreSaveSlot = -1;

bool AsyncDown(int key) { return GetAsyncKeyState(key) != 0; }

int32_t Component(const std::string& text) {
  // Read as an unsigned number: a component above 255 (a negative one
  // included) counts as 255.
  const uint32_t value = static_cast<uint32_t>(std::atoi(text.c_str()));
  return value > 255 ? 255 : int32_t(value);
}

// The cameras made for the old screen take the new one at once: the
// panorama's, those of every loaded decor and the current scene's own (a
// fixed view's), so the scene on show fills the new screen.
void FitSceneCameras(const CCore& core, int32_t width, int32_t height) {
  CWarpItem::FitCameraToScreen(width, height);
  for (const auto& [levelName, level] : core.GetLevels())
    for (const auto& [decorName, decor] : level->GetDecors())
      for (CCamera& camera : decor->GetCameras()) camera.FitToScreen(width, height);
  if (CScene* scene = core.GetCurScenePtr())
    if (CCamera* camera = scene->GetCamera()) camera->FitToScreen(width, height);
}
}  // namespace

void FrameTaskStep() {
  static bool built = false;
  static CTimeRecord rate{0.0, 0.0, 0.0};
  if (!built) {
    rate = CTimeRecord{GetClockTime(), 0.0, 0.0};
    built = true;
  }
  CCore* core = GetCoreInstance();
  if (core) core->OnFrameStart();

  if (AsyncDown(VK_LWIN) || AsyncDown(VK_RWIN) ||
      (AsyncDown(VK_DELETE) && (AsyncDown(VK_LCONTROL) || AsyncDown(VK_RCONTROL)) && AsyncDown(VK_MENU))) {
    if (core) core->Deactivate();
  }
  if (!core || !core->IsCreated()) return;
  if (!core->IsBackgroundRun() && (!CDisplay::IsActive() || !core->IsActive())) return;
  core->RunFrame(rate);
}

void CCore::Deactivate() {
  m_bActive = 0;
  if (m_hWnd) ShowWindow(m_hWnd, SW_MINIMIZE);
}

void CCore::RunFrame(CTimeRecord& rate) {
  CDisplay::BeginScene();
  // The scene is closed on every way out, an exception's too.
  struct SceneGuard {
    ~SceneGuard() { CDisplay::EndScene(); }
  } guard;
  CDisplay::ClearViewport(6, CColor32(0), 1.0f, 0);

  while (g_nextCommand < m_commands.size()) {
    // A copy: running the command may queue more and move the vector.
    const CDeferredCommand command = m_commands[g_nextCommand];
    ++g_nextCommand;
    ExecuteCommand(command);
  }
  if (g_nextCommand >= m_commands.size()) {
    m_commands.clear();
    g_nextCommand = 0;
  }
  // From here on screens run their code: one ended meanwhile (a script's
  // StopPuzzleIm) is deleted when the frame is over.
  CScreenCodeScope screenCode(*this);

  // What the sounds told scripts while a load kept them running.
  if (m_host) m_host->DeliverHeldSoundNotices();
  Update();
  // The decor's ambient sounds go on while a scene change plays out.
  if (m_sceneChange.running)
    if (CDecor* decor = GetCurDecorPtr()) decor->UpdateAmbiance();
  // The panorama keeps the mouse at the centre while the centre-view rule
  // applies; without a scene it keeps what it had.
  if (GetCurScenePtr()) CWarpItem::SetCenterMouseMode(IsCenteredCursor());
  if (RunStage(&CCore::VideoStage)) return;
  if (RunStage(&CCore::MainLoop)) return;
  if (RunStage(&CCore::SceneChangeStage)) return;

  if (IsDevMode() && IsKeyDown(122) && m_inputRecorder) {
    if (IsKeyDown(68)) m_inputRecorder->StartRecording(true);
    if (IsKeyDown(85)) m_inputRecorder->Play("scp/sequence.rec");
    if (IsKeyDown(84)) m_inputRecorder->Save((m_dataRoot + "cmn/cmn/scp/sequence.rec").c_str());
  }
  m_cursorState.ClearChanged();
  if (m_inputRecorder) m_inputRecorder->Update(GetGameTime());
  if (m_activeInterface && !m_bMenuActive) {
    m_currentTime = static_cast<int32_t>(GetGameTime() * 1000.0);
    m_activeInterface->Update(m_currentTime);
  }
  if (m_dialogController) m_dialogController->Update(static_cast<int32_t>(GetGameTime()));
  if (RunStage(&CCore::DrawStage)) return;
  if (!m_transition) m_scriptManager.FlushActions();
  if (RunStage(&CCore::CursorStage)) return;
  if (m_activeInterface) m_activeInterface->DrawHint();

  const double now = GetClockTime();
  rate.accumulated += now - rate.start;
  const double duration = rate.offset + rate.accumulated;
  if (duration > 0.0) m_framesPerSecond = static_cast<float>(1.0 / duration);
  if (RunStage(&CCore::FrameRateStage)) return;
  rate = CTimeRecord{now, 0.0, 0.0};
  if (RunStage(&CCore::TransitionStage)) return;

  // The frame is complete: the game draws its filters over it, the frame
  // hook presents it and the end-of-frame clean-up runs.
  OnFrameHandled(1);
  OnFrameEnd();
  EndOfFrameStage();
  if (m_host) m_host->EndFrame();
}

bool CCore::RunStage(int32_t (CCore::*stage)()) {
  if ((this->*stage)() != 1) return false;
  OnFrameHandled(0);
  if (m_host) m_host->EndFrame();
  return true;
}

void CCore::OnFrameHandled(int32_t value) {
  // Once a frame, whichever stage ended it: the music comes back after an
  // override, repeats after its delay or tells the scripts it has ended.
  if (m_musicManager) m_musicManager->Update();
  if (m_activeInterface) m_activeInterface->OnMusicCleaned(value);
}

bool CCore::OnFrameEnd() {
  Present();
  return true;
}

void CCore::OnDisplayLost() {
  if (!m_bRunInBackground) QueueCommand(CDeferredCommand(CDeferredCommand::kRestoreDevice, {}));
}

// ---- Queue writers ------------------------------------------------------------

void CCore::DropPendingCommands() {
  // A queued screen belongs to its command until the command runs.
  for (size_t i = g_nextCommand; i < m_commands.size(); ++i)
    if (m_commands[i].m_kind == CDeferredCommand::kSetInterface && !m_commands[i].m_arguments.empty())
      delete reinterpret_cast<CScreen*>(
          static_cast<uintptr_t>(std::strtoull(m_commands[i].m_arguments[0].c_str(), nullptr, 10)));
  m_commands.clear();
  g_nextCommand = 0;
}

void CCore::QueueSetInterface(CScreen* screen) {
  QueueCommand(CDeferredCommand(CDeferredCommand::kSetInterface, {std::to_string(reinterpret_cast<uintptr_t>(screen))}));
}

void CCore::QueuePlayVideo(const char* file, int32_t x, int32_t y, int32_t width, int32_t height,
                           const char* subtitles, uint32_t colour) {
  QueueCommand(CDeferredCommand(
      CDeferredCommand::kPlayVideo,
      {file ? file : "", std::to_string(x), std::to_string(y), std::to_string(width), std::to_string(height),
       subtitles ? subtitles : "", std::to_string((colour >> 16) & 0xFF), std::to_string((colour >> 8) & 0xFF),
       std::to_string(colour & 0xFF)}));
}

void CCore::QueueStopVideo() { QueueCommand(CDeferredCommand(CDeferredCommand::kStopVideo, {})); }

void CCore::QueueLoadLevel(const char* file) {
  QueueCommand(CDeferredCommand(CDeferredCommand::kLoadLevel, {file ? file : ""}));
}

void CCore::QueueSetCurLevel(const char* level, const char* decor, const char* scene, const char* cameraView) {
  QueueCommand(CDeferredCommand(CDeferredCommand::kSetCurLevel, {level ? level : "", decor ? decor : "",
                                                                  scene ? scene : "", cameraView ? cameraView : ""}));
}

void CCore::QueueDestroyLevel(const char* name) {
  QueueCommand(CDeferredCommand(CDeferredCommand::kDestroyLevel, {name ? name : ""}));
}

void CCore::QueueDestroyAllLevels() { QueueCommand(CDeferredCommand(CDeferredCommand::kDestroyAllLevels, {})); }

// ---- Commands -----------------------------------------------------------------

void CCore::ExecuteCommand(const CDeferredCommand& command) {
  const std::vector<std::string>& a = command.m_arguments;
  auto arg = [&a](size_t i) -> const char* { return i < a.size() ? a[i].c_str() : ""; };
  switch (command.m_kind) {
    case CDeferredCommand::kSetInterface:
      SwitchInterface(reinterpret_cast<CScreen*>(static_cast<uintptr_t>(std::strtoull(arg(0), nullptr, 10))));
      break;
    case CDeferredCommand::kPopScreen:
      PopScreen();
      break;
    case CDeferredCommand::kPlayVideo:
      PlayVideo(arg(0), std::atoi(arg(1)), std::atoi(arg(2)), std::atoi(arg(3)), std::atoi(arg(4)), arg(5),
                0xFF000000u + uint32_t(Component(arg(6))) * 65536u + uint32_t(Component(arg(7))) * 256u +
                    uint32_t(Component(arg(8))));
      break;
    case CDeferredCommand::kStopVideo:
      StopVideo();
      break;
    case CDeferredCommand::kLoadLevel:
      LoadLevel(arg(0));
      break;
    case CDeferredCommand::kSetCurLevel:
      if (SetCurLevel(arg(0))) {
        m_bLevelChangePending = 1;
        GetCurrentPlace(m_previousDecor, m_previousDecorShortcut, m_previousScene);
        m_requestedDecor = arg(1);
        m_requestedScene = arg(2);
        m_requestedCameraView = arg(3);
      }
      break;
    case CDeferredCommand::kDestroyLevel:
      DestroyLevel(arg(0));
      break;
    case CDeferredCommand::kDestroyAllLevels:
      DestroyLevel(nullptr);
      break;
    case CDeferredCommand::kRestoreDevice:
      RestoreDevice(!a.empty() && a[0] == kRebuildDisplay);
      break;
    default:
      break;  // an unknown kind is skipped
  }
}

void CCore::RequestDisplayRebuild() {
  if (!m_bRunInBackground) QueueCommand(CDeferredCommand(CDeferredCommand::kRestoreDevice, {kRebuildDisplay}));
}

void CCore::GfxEngineUpdate(int32_t hardware, int32_t sprites32, int32_t screen32, int32_t resolution,
                            int32_t extra) {
  // The last effective settings, for the whole process.
  static int32_t remembered[4] = {-1, -1, -1, -1};
  const int32_t wanted[4] = {hardware, sprites32, resolution, extra};
  if (std::equal(wanted, wanted + 4, remembered)) return;
  CCore* core = GetCoreInstance();
  if (!core) return;
  const std::pair<const char*, int32_t> options[] = {{"bUseHardware", hardware},
                                                     {"bUse32BitsSprites", sprites32},
                                                     {"bUse32BitsScreen", screen32},
                                                     {"bScreenResolution", resolution}};
  for (const auto& [key, value] : options) core->SetOption(key, std::to_string(value).c_str());
  core->RequestDisplayRebuild();
  std::copy(wanted, wanted + 4, remembered);
}

std::vector<CInterface*> CCore::HeldInterfaces() const {
  // A screen over others shows its interface: the interfaces, the stacked
  // ones included, hold every screen's widgets and items. Each is listed
  // once, its display objects must be released and made once: this list is
  // what reaches them, none passes the rebuild on to another.
  std::vector<CInterface*> interfaces;
  const auto add = [&interfaces](CScreen* screen) {
    auto* interface = dynamic_cast<CInterface*>(screen);
    if (interface && std::find(interfaces.begin(), interfaces.end(), interface) == interfaces.end())
      interfaces.push_back(interface);
  };
  add(m_rootInterface);
  for (CScreen* screen : m_screenStack) add(screen);
  add(m_topScreen);
  add(m_activeInterface);
  return interfaces;
}

void CCore::PreRefreshScreens() {
  const std::vector<CInterface*> interfaces = HeldInterfaces();
  for (CInterface* interface : interfaces) interface->PreRefresh();
  if (m_menu) m_menu->PreRefresh();
  // A box an interface shows hangs in its tree and went with it.
  if (!HoldsMessageBox(interfaces)) CMsgBox::Instance().PreRefresh();
}

void CCore::RefreshScreens() {
  const std::vector<CInterface*> interfaces = HeldInterfaces();
  for (CInterface* interface : interfaces) interface->Refresh();
  if (m_menu) m_menu->Refresh();
  if (!HoldsMessageBox(interfaces)) CMsgBox::Instance().Refresh();
}

bool CCore::HoldsMessageBox(const std::vector<CInterface*>& interfaces) {
  return std::any_of(interfaces.begin(), interfaces.end(),
                     [](const CInterface* interface) { return interface->IsMessageBoxShown(); });
}

void CCore::RestoreDevice(bool rebuildDisplay) {
  const uint16_t oldWidth = m_screenWidth, oldHeight = m_screenHeight;
  PreRefreshItems();
  if (m_sceneManager) m_sceneManager->ReleaseTextures();
  if (m_bUseHardware) {
    for (auto& size : m_workSurfaces)
      for (auto& surface : size) surface.ReleaseDeviceObjects();
    for (auto& ring : m_textTiles) ring = {};
    m_screenSurface.ReleaseDeviceObjects();
  }
  PreRefreshScreens();
  ReleaseSprLib();
  // The level's state goes through the temporary save and comes back once
  // the device objects are made again; a state that could not be saved is
  // not replaced by an older one.
  const bool saved = m_bCurLevelValid && m_saveManager && m_saveManager->Save(kRestoreSaveSlot, nullptr, 0);
  if (rebuildDisplay) {
    InitDisplay();
    if (m_screenWidth != oldWidth || m_screenHeight != oldHeight) m_host->CreateTextSurface(m_screenWidth, m_screenHeight);
    LogMessage("CCore::RestoreDevice : affichage %dx%d, materiel %d\n", int(m_screenWidth), int(m_screenHeight),
               int(m_bUseHardware));
  }
  if (m_bUseHardware) {
    try {
      CreateWorkSurfaces();
      m_screenSurface.Create(m_screenWidth, m_screenHeight, CPixelFormat(CPixelFormat::X8R8G8B8), 2);
    } catch (const Halvane::CDirectXException& error) {
      LogMessage("%s", error.what());
    }
  }
  InitializeSprLib();
  RefreshScreens();
  if (saved) m_saveManager->Load(kRestoreSaveSlot, 0);
  ResetScreenCamera();
  if (m_screenWidth != oldWidth || m_screenHeight != oldHeight) FitSceneCameras(*this, m_screenWidth, m_screenHeight);
  if (m_sceneManager) {
    m_sceneManager->RestoreTextures();
    // The 3D scenes draw into surfaces of the screen's size.
    if (m_screenWidth != oldWidth || m_screenHeight != oldHeight) m_sceneManager->CreateRenderSurfaces();
  }
  RefreshItems();
}

// ---- Frame stages -----------------------------------------------------------------

int32_t CCore::ScreenStage() {
  m_currentTime = static_cast<int32_t>(GetGameTime() * 1000.0);
  if (m_topScreen) m_topScreen->Update(m_currentTime);
  // The update may have ended the screen, giving the input back below it.
  if (m_topScreen) m_topScreen->Draw();
  if (m_bLevelChangePending || m_bOrientationPending || m_bVideoPlaying) {
    StartTransition(10);
    return 1;
  }
  OnInterfaceDrawing();
  if (m_activeInterface) m_activeInterface->Draw();
  OnInterfaceDrawn();
  return 0;
}

int32_t CCore::MenuStage() {
  m_currentTime = static_cast<int32_t>(GetGameTime() * 1000.0);
  if (m_menu) {
    // While the active interface holds the input, the menu stands still.
    if (!m_activeInterface || !m_activeInterface->IsInputHeld()) m_menu->Update(m_currentTime);
    if (!m_bVideoPlaying) m_menu->Draw();
  }
  return (m_bLevelChangePending || m_bOrientationPending || m_bVideoPlaying) ? 1 : 0;
}

int32_t CCore::LevelStage() {
  m_currentTime = static_cast<int32_t>(GetGameTime() * 1000.0);
  if (!m_bCurLevelValid) {
    CDisplay::ClearViewport(3, CColor32(0), 1.0f, 0);
  } else if (m_bScreenPushed) {
    // A screen covers the level: its place is kept in the warp state and it
    // is unloaded until the screen goes.
    m_curLevel->second->SaveWarpState();
    if (m_saveManager) m_saveManager->Update();
    DestroyPendingLevel();
    m_bResumeLevel = 1;
    return 1;
  } else {
    CDecor* decor = GetCurDecorPtr();
    if (decor && !m_transition) decor->Update(m_currentTime);
    if (m_bLevelChangePending || m_bOrientationPending || m_bVideoPlaying) return 1;
    OnLevelItemsUpdating();
    CScene* scene = GetCurScenePtr();
    if (scene && scene->IsActive()) scene->Draw();
    OnLevelItemsUpdated();
    if (m_maskItem) m_maskItem->OnPaint();
  }
  OnInterfaceDrawing();
  if (m_activeInterface) m_activeInterface->Draw();
  OnInterfaceDrawn();
  return 0;
}

int32_t CCore::FrameRateStage() { return 0; }

int32_t CCore::TransitionStage() {
  if (!m_transition) return 0;
  m_transition->Update(m_currentTime);
  if (m_transition->Draw()) EndTransition();
  return 0;
}

int32_t CCore::Present() {
  ForEachSoundManager([this](CSoundManagerEx* manager) { manager->Update(static_cast<uint32_t>(m_currentTime)); });
  UpdateSoundEntities();
  if (m_framesToSkip > 0)
    --m_framesToSkip;
  else if (m_bCreated)
    CDisplay::Present();
  return 0;
}

int32_t CCore::EndOfFrameStage() {
  if (m_menu && m_menu->IsCloseRequested()) {
    StartTransition(15);
    m_menu->Destroy();
    delete m_menu;
    m_menu = nullptr;
    m_bMenuActive = 0;
  }
  if (m_bDestroyRequested) {
    m_bDestroyRequested = 0;
    DestroyPendingLevel();
  }
  // Without an interface to do it, the sprites and zones take the mouse
  // again once the cursor is back.
  const bool visible = m_cursorState.IsVisible();
  if (!m_activeInterface && visible && m_bCursorHiddenAtFrameEnd) {
    CSpwItem::EnableSprites(true);
    CZoneItem::EnableZones(true);
  }
  m_bCursorHiddenAtFrameEnd = visible ? 0 : 1;
  return 0;
}

int32_t CCore::SceneChangeStage() {
  CSceneChange& change = m_sceneChange;
  if (!change.running) return 0;
  // Without a current scene there is no animation to play or wait for.
  CDecor* decor = GetCurDecorPtr();
  CScene* scene = decor ? decor->GetCurScene() : nullptr;
  switch (change.state) {
    case 0:
      if (scene) scene->PlayAnimation(change.animation.c_str(), true);
      change.state = 5;
      break;
    case 5:
      if (!scene || scene->IsAnimationDone()) change.state = 7;
      break;
    case 7:
      QueueLevelChange(change.level.c_str(), change.decor.c_str(), change.scene.c_str());
      change.state = 10;
      break;
    case 10:
      QueuePlayVideo(change.video.c_str(), -1, -1, -1, -1, nullptr, 0xFF000000u);
      change.state = 15;
      break;
    case 15:
      if (!IsVideoPlaying()) change.state = 20;
      break;
    default:
      change = CSceneChange();
      break;
  }
  return 0;
}

int32_t CCore::DrawStage() {
  if (m_topScreen && !m_bScreenPaused) return ScreenStage() == 1 ? 1 : 0;
  if (m_bMenuActive) return MenuStage() == 1 ? 1 : 0;
  return LevelStage() == 1 ? 1 : 0;
}

int32_t CCore::MainLoop() {
  if (m_levelToRelease) {
    LeaveLevel(std::exchange(m_levelToRelease, nullptr));
    return 1;
  }
  // A level suspended under a screen comes back when the screen goes (a
  // paused screen lets the level stage suspend it, and would otherwise have
  // it reloaded and suspended again every frame, never presenting one).
  if (m_bResumeLevel && !m_bScreenPushed) {
    m_scriptManager.Notify("RestaureWarpState", "");
    m_bResumeLevel = 0;
    return 1;
  }
  const bool change = m_bLevelChangePending != 0;
  if (change && m_bRestoreCamera) {
    m_bRestoreCamera = 0;
    m_scriptManager.Notify("RestaureOrientation", "");
  }
  const bool orientation = m_bOrientationPending != 0;
  if (!change && !orientation) return 0;
  auto applyOrientation = [this]() {
    CLevel* level = GetCurLevel();
    if (!level) {
      LogMessage("Erreur( CCore \\ MainLoop ) : Erreur pas de level courant.\n");
      return;
    }
    level->SetCurCamera(CQuaternion(m_pendingRotation[0], m_pendingRotation[1], m_pendingRotation[2],
                                    m_pendingRotation[3]),
                        C3DVector(m_pendingPosition[0], m_pendingPosition[1], m_pendingPosition[2]), m_pendingValue);
  };
  if (change) {
    SetCurDecor(m_requestedDecor.c_str());
    SetCurScene(m_requestedScene.c_str());
    if (orientation)
      applyOrientation();
    else if (!m_requestedCameraView.empty())
      SetCameraView(m_requestedCameraView.c_str(), 0);
    // A view belongs to the change that asked for it, not to the next one.
    m_requestedCameraView.clear();
    StartTransition(1);
    // A panorama scene's camera stands at its warp frame.
    CScene* scene = GetCurScenePtr();
    if (scene && scene->GetType() != 2) {
      CFrame warp;
      GetCurDecorPtr()->GetCurrentWarpFrame(warp);
      C3DVector position;
      warp.GetPosition(position, CFrame::s_pRootFrame);
      if (CFrame* camera = scene->GetCameraFrame()) camera->SetPosition(CFrame::s_pRootFrame, position);
    }
  } else {
    StartTransition(5);
    applyOrientation();
  }
  m_bLevelChangePending = 0;
  m_bOrientationPending = 0;
  return 1;
}
