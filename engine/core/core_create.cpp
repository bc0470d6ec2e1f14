// The core's start-up and shut-down: every service in its order.
#include <cmath>
#include <cstdlib>
#include <utility>
#include <strings.h>

#include "engine/audio/music_manager.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/audio/sound_system.h"
#include "engine/base/cpu.h"
#include "engine/base/dinput_window.h"
#include "engine/base/input.h"
#include "engine/base/input_recorder.h"
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/world/menu.h"
#include "engine/core/core_host.h"
#include "engine/items/fixed_view_item.h"
#include "engine/render3d/fixed_view_3d_item.h"
#include "engine/items/spw_item.h"
#include "engine/items/view_item.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/items/loader.h"
#include "engine/render/display.h"
#include "engine/render/dx_error.h"
#include "engine/render/spr.h"
#include "engine/render3d/item3d.h"
#include "engine/render3d/scene_manager.h"
#include "engine/ui/text_item.h"
#include "engine/ui/transition.h"
#include "engine/world/interface.h"
#include "engine/world/item.h"
#include "engine/world/save_manager.h"
#include "platform/win32/win32.h"

namespace {
// The fixed short mark the window shows until a game names itself.
char g_title[256] = "Ov";

// The frame task's step.
int32_t FrameTaskCallback(CTask*) {
  FrameTaskStep();
  return 0;
}

// The recorder reads its recordings through the core's file manager.
bool LoadRecording(const char* name, std::vector<uint8_t>& data) {
  CCore* core = GetCoreInstance();
  if (!core) return false;
  CFileManager& files = core->GetFileManager();
  int32_t handle = 0;
  const bool opened = files.Open(&handle, name, "rb");
  if (opened) {
    uint8_t chunk[4096];
    int32_t count;
    while ((count = files.ReadFileData(handle, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + count);
  }
  files.Close(handle);
  return opened;
}

int32_t DataSetFromOption(const std::string& value) {
  // 0..3 select the tiers 1..4; a missing key reads as 0. Values outside
  // are taken to the nearest tier.
  const int32_t set = std::atoi(value.c_str());
  if (set < 0) return 1;
  if (set > 3) return 4;
  return set + 1;
}
}  // namespace

const std::vector<SItemLoaderRegistration>& ItemLoaderRegistrations() {
  static const std::vector<SItemLoaderRegistration> kinds = {
      {"CFixedView", &CFixedView3DItem::RegisterLoader}, {"CWarpItem", &CWarpItem::RegisterLoader},
      {"CSpwItem", &CSpwItem::RegisterLoader},         {"CZoneItem", &CZoneItem::RegisterLoader},
      {"CViewItem", &CViewItem::RegisterLoader},
      {"C3DItem", &C3DItem::RegisterLoader},
  };
  return kinds;
}

bool CCore::InitialisalizeLoader() {
  // The item kinds that scene files name register their loaders as they
  // join the engine: the fixed view, panorama, animated sprite, zone, view
  // and 3D items, in that order, the first failure ending the list.
  for (const SItemLoaderRegistration& kind : ItemLoaderRegistrations()) {
    if (!kind.registerLoader()) {
      LogMessage("Erreur( CCore \\ InitialisalizeLoader ) : Erreur initialisation loader %s. !\n", kind.name);
      return false;
    }
  }
  return true;
}

bool CCore::Create(const CCoreCreateParams* params) {
  if (m_bCreated) {
    LogMessage("Erreur( CCore \\ Create ) : Erreur l'objet Core ne peut être instancié qu'une fois !\n");
    return false;
  }
  if (!params || !params->rootInterface) {
    LogMessage("Erreur( CCore \\ Create ) : le pointeur sur interface est nul !\n");
    return false;
  }
  m_activeInterface = params->rootInterface;
  m_rootInterface = params->rootInterface;
  // The core takes the save manager over from here on, whatever happens.
  m_saveManager = params->saveManager;
  if (!m_host) m_host = new CCoreHost(*this);
  m_host->Install();
  CInputRecorder::SetFileLoader(&LoadRecording);
  InitialisalizeLoader();

  std::string value;
  m_bLog = 0;
  if (GetOption("LOG", value) && value == "1") m_bLog = 1;
  char module[MAX_PATH];
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  std::string logPath = module;
  const size_t cut = logPath.find_last_of("/\\");
  logPath = (cut == std::string::npos ? std::string() : logPath.substr(0, cut + 1)) + "report.log";
  if (!OpenLog(logPath.c_str(), true, true)) LogMessage("Erreur( Halvane \\ OnInitialize ) : Création log impossible.\n");

  SelectLanguage();
  GetOption("dataset", value);
  m_dataSet = DataSetFromOption(value);
  m_fileManager.SetQualityTier(m_dataSet);

  m_fileManager.SetDataFolder("datas");
  bool tableLoaded;
  if (IsDevMode()) {
    m_fileManager.SetRootFolder(params->dataRoot ? params->dataRoot : m_dataRoot.c_str());
    tableLoaded = m_fileManager.LoadFileTable(nullptr);
  } else {
    m_fileManager.SetRootFolder(m_dataRoot.c_str());
    tableLoaded = m_fileManager.LoadFileTable("INS\\Install.ins");
  }
  if (!tableLoaded) {
    LogMessage("Erreur( CCore \\ Create ) : Erreur création file manager !\n");
    return false;
  }

  bool strings = true;
  if (params->stringTables) {
    for (const CStringTableSpec& table : *params->stringTables) {
      if (!m_stringManager.AddTable({table.fileName.c_str(), uint32_t(table.first), uint32_t(table.last)})) {
        strings = false;
        break;
      }
    }
  } else {
    strings = params->stringTableFile && m_stringManager.AddTable({params->stringTableFile, 0, 2147483647u});
  }
  if (!strings) {
    LogMessage("Erreur( CCore \\ Create ) : Erreur creation gestionnaire de string !\n");
    return false;
  }

  AllocTabCursor();
  m_bCenterMouse = GetOption("bCenterMouse", value) && value == "1" ? 1 : 0;
  if (!PreCreateCheck()) return false;
  // The fonts' faces are looked up while the window and its device are made.
  CFontManager::PrefetchFonts(uint32_t(std::max(params->fontCount, 0)),
                              static_cast<const CFontTableEntry*>(params->fontTable), GetCharacterSet());
  if (!InitDisplay()) {
    LogMessage("Erreur( CCore \\ Create ) : Erreur creation fenetre !\n");
    return false;
  }

  try {
    if (m_bUseHardware) {
      CreateWorkSurfaces();
      m_screenSurface.Create(m_screenWidth, m_screenHeight, CPixelFormat(CPixelFormat::X8R8G8B8), 2);
    }
  } catch (const Halvane::CDirectXException& error) {
    LogMessage("%s", error.what());
  }
  m_host->CreateTextSurface(m_screenWidth, m_screenHeight);
  InitializeSprLib();

  m_bCenterView = m_bCenterMouse;
  m_frameTask.m_stepCallback = CTaskFunctionCallback(&FrameTaskCallback);
  m_frameTask.Start();
  g_keyboard.keyUpHook = CFunctionCallback<void*>(&CheckQuitKey);

  if (!m_fontManager.CreateFonts(uint32_t(std::max(params->fontCount, 0)),
                                 static_cast<const CFontTableEntry*>(params->fontTable), GetCharacterSet())) {
    LogMessage("Erreur( CCore \\ Create ) : Erreur creation gestionnaire de font. !\n");
    return false;
  }

  if (!InitSoundSystem(m_hWnd)) {
    LogMessage("Erreur( CCore \\ Create ) : Erreur initialisation SoundManager( static ) !\n");
    return false;
  }
  m_soundSystemStarted = 1;
  m_soundManager = new CSoundManagerEx();
  RegisterSoundManager(m_soundManager);

  if (!m_saveManager) m_saveManager = new CSaveManager();
  const bool saves = params->thumbnailWidth != 0 && params->thumbnailHeight != 0
                         ? m_saveManager->SetThumbnailSize(20, params->thumbnailWidth, params->thumbnailHeight)
                         : m_saveManager->SetThumbnailScale(20, 0.25f);
  if (!saves) {
    LogMessage("Erreur( CCore \\ Create ) : Erreur creation sauvegarde !\n");
    return false;
  }

  if (!m_scriptManager.Create("Scp\\Global.scp")) {
    LogMessage("Erreur( CCore \\ Create ) : Erreur creation script manager. !\n");
    return false;
  }

  // The panorama's camera and dead-screen rectangles.
  m_host->SetCameraScreen(0.0f, 1.0f, 0.0f, 1.0f);
  CWarpItem::SetDeadScreen(0.1f, 0.9f, 0.1f, 0.9f);

  CInterface* root = m_rootInterface;
  if (!root->PreCreate("Scp\\Interface.scp")) {
    LogMessage("Erreur( CCore \\ Create ) : Erreur precreate interface !\n");
    return false;
  }
  if (!root->Create("Scp\\Interface.scp")) {
    LogMessage("Erreur( CCore \\ Create ) : Erreur allocation interface !\n");
    return false;
  }
  if (!root->PostCreate("Scp\\Interface.scp")) {
    LogMessage("Erreur( CCore \\ Create ) : Erreur postcreate interface !\n");
    return false;
  }

  m_bCreated = 1;
  m_inputRecorder = new CInputRecorder();

  m_sceneFiles = new CBFLoader(std::string(), &m_fileManager);
  C3DSceneHost sceneHost;
  sceneHost.files = m_sceneFiles;
  sceneHost.useHardware = &m_bUseHardware;
  sceneHost.screen = &m_screenSurface;
  sceneHost.depthStencil = &m_depthSurface;
  sceneHost.screenWidth = &m_screenWidth;
  sceneHost.screenHeight = &m_screenHeight;
  sceneHost.textureFormat = &m_workSurfaceFormat;
  m_sceneManager = new C3DSceneManager(sceneHost);
  m_sceneManager->CreateRenderSurfaces();

  SetUpCamera(m_interfaceCamera, root->GetScreenSpaceWidth(), root->GetScreenSpaceHeight());
  ResetScreenCamera();
  m_cpuClockRate = int32_t(GetCPUClockMHz());
  SetWindowTextA(m_hWnd, GetWindowTitle());

  if (!m_subtitleItem) {
    CTxtItem* subtitles = new CTxtItem();
    const CColor32 white(0xFFFFFFFFu);
    subtitles->Create("SubTitle", "", 1, &white, 0.0f, 0.0f, 2, 1, 1.0f, 0.98f);
    m_subtitleItem = subtitles;
    m_bOwnSubtitleItem = 1;
  } else {
    m_bOwnSubtitleItem = 0;
  }

  m_displayCallback = CFunctionCallback<void*>(&::OnDisplayLost);
  m_displayCallbackCopy = m_displayCallback;
  CDirect3DWindow::SetActivationCallback(m_displayCallback.Get(), &m_backBufferSurface);

  m_musicManager = new CMusicManager(m_soundManager);
  return true;
}

const char* CCore::GetWindowTitle() { return g_title; }

void CCore::SetUpCamera(CCamera& camera, int32_t width, int32_t height) const {
  const float pi = 3.14159265358979f;
  const int32_t w = width > 0 ? width : m_screenWidth, h = height > 0 ? height : m_screenHeight;
  camera.SetCenter(float(w) * 0.5f, float(h) * 0.5f);
  camera.SetViewport(0, 0, w - 1, h - 1);
  camera.SetFieldOfView(pi * 0.42222222f, w, h, w, h);
  camera.SetNear(1.5f);
  camera.SetFar(100000.0f);
}

void CCore::ResetScreenCamera() { SetUpCamera(m_screenCamera, m_screenWidth, m_screenHeight); }

void CCore::Destroy() {
  // Every member is tested before it is freed, so this copes with a core
  // that was never created, one whose Create stopped half-way, and a second
  // call from the destructor.
  m_bFlaresVisible = 0;
  DeleteLensFlares();
  DestroyPrintManager();
  // The music's stops are told to scripts, which may give music commands:
  // they find no manager.
  delete std::exchange(m_musicManager, nullptr);
  DestroyVideo();
  if (m_bOwnSubtitleItem) delete m_subtitleItem;
  m_subtitleItem = nullptr;
  m_bOwnSubtitleItem = 0;
  m_bResumeLevel = 0;
  DropPendingCommands();
  while (m_topScreen) PopScreen();
  DeleteEndedScreens();
  for (CScreen* screen : m_screenStack) {
    if (screen != m_rootInterface && screen != m_activeInterface) delete screen;
  }
  m_screenStack.clear();
  m_pendingDestroyLevel.clear();
  DestroyPendingLevel();
  DetachCursorItems();
  // The menu that BuildMenu made goes first: its pages hand their run-time
  // items back to the list below and end their scripts while the script
  // state lives.
  delete m_menu;
  m_menu = nullptr;
  m_bMenuActive = 0;
  for (CItem* item : m_runtimeItems) delete item;
  m_runtimeItems.clear();
  EndTransition();
  delete m_saveManager;
  m_saveManager = nullptr;
  DestroyMask();
  FreeTabCursor();
  CWarpItem::FreeStatics();
  m_dataBase.Clear();
  m_stringManager.Clear();
  if (m_activeInterface && m_activeInterface != m_rootInterface) delete m_activeInterface;
  m_activeInterface = nullptr;
  // The interface's script and its items go before the script state and
  // the fonts they use.
  delete m_rootInterface;
  m_rootInterface = nullptr;
  m_scriptManager.Destroy();
  m_fontManager.CreateFonts(0, nullptr, 0);  // an empty table: every font is deleted
  m_fileManager.Reset();
  if (m_bUseHardware) {
    for (auto& size : m_workSurfaces)
      for (auto& surface : size) surface.ReleaseDeviceObjects();
    for (auto& ring : m_textTiles) ring = {};
    m_screenSurface.ReleaseDeviceObjects();
  }
  DestroySoundEntities();
  if (m_soundManager) {
    // A deleted manager must not stay in the registry, where the volume
    // setters and the present stage would still reach it.
    m_soundManagers.erase(m_soundManager);
    delete m_soundManager;
    m_soundManager = nullptr;
  }
  if (m_soundSystemStarted) ShutdownSoundSystem();
  m_soundSystemStarted = 0;
  delete m_inputRecorder;
  m_inputRecorder = nullptr;
  // Its textures are device objects: it goes before the display.
  delete m_sceneManager;
  m_sceneManager = nullptr;
  delete m_sceneFiles;
  m_sceneFiles = nullptr;
  CInputRecorder::SetFileLoader(nullptr);
  ReleaseSprLib();
  m_backBufferSurface.ReleaseDeviceObjects();
  m_depthSurface.ReleaseDeviceObjects();
  if (m_bDisplayCreated) ReleaseDisplayObjects();
  if (m_host) m_host->Uninstall();
  delete m_host;
  m_host = nullptr;
  m_frameTask.Stop();
  m_bCreated = 0;
  OnCreateHook();
}
