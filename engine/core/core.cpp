#include "engine/core/core.h"

#include "engine/audio/music_manager.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/base/input_recorder.h"
#include "engine/base/log.h"
#include "lua40/lualib.h"
#include "platform/win32/codepage.h"
#include "platform/win32/win32.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {
CCore* g_core = nullptr;
// Constructing a core clears the instance pointer; the core it displaced is
// kept here so that installing the new one still deletes the old one instead
// of losing it.
CCore* g_displacedCore = nullptr;

struct SLanguage {
  const char* code;
  int32_t index;
  const char* locale;
  int32_t codePage;
  int32_t charset;
};
// In the order the codes are compared.
constexpr SLanguage kLanguages[] = {
    {"FR", 0, "French", 1252, 0},          {"UK", 1, "english-uk", 1252, 0},
    {"US", 2, "english-us", 1252, 0},      {"JP", 4, "japanese", 932, 128},
    {"RU", 3, "russian", 1251, 204},       {"GE", 5, "german", 1252, 0},
    {"IT", 6, "italian", 1252, 0},         {"SP", 7, "spanish", 1252, 0},
    {"HU", 8, "hungarian", 1250, 238},     {"TW", 9, "chinese-traditional", 950, 136},
    {"GK", 10, "greek", 1253, 161},        {"PL", 11, "polish", 1250, 238},
    {"CZ", 12, "czech", 1250, 238},
};

int32_t g_characterSet = 0;
const char* g_localeName = "";
}  // namespace

double CCore::s_savedGameTime = 0.0;

CDeferredCommand::CDeferredCommand(int32_t kind, ...) : m_kind(kind) {
  va_list args;
  va_start(args, kind);
  while (const char* text = va_arg(args, const char*)) m_arguments.emplace_back(text);
  va_end(args);
}

void CCore::SFINIT0_StaticMembersInit() {
  if (g_core) {
    delete g_displacedCore;
    g_displacedCore = g_core;
  }
  g_core = nullptr;
  s_savedGameTime = 0.0;
}

CCore::CCore() {
  SFINIT0_StaticMembersInit();
  SetCoreConfig(this);
  win32::srand(timeGetTime());
  m_curLevel = m_levels.end();
  // The game's texts are read in the language's code page from the start,
  // so that names compared before Create already fold case the right way.
  SelectLanguage();
}

CCore::~CCore() {
  CCore::Destroy();
  m_frameTask.Stop();
}

void CCore::SelectLanguage() {
  std::string loc;
  GetOption("LOC", loc);
  m_languageIndex = 0;
  for (const SLanguage& language : kLanguages) {
    if (strcasecmp(loc.c_str(), language.code) != 0) continue;
    m_languageIndex = language.index;
    g_localeName = language.locale;
    g_characterSet = language.charset;
    win32::SetCodePage(win32::CodePageFromLanguage(language.code));
    lua_setcasetables(win32::UpperCaseTable(), win32::LowerCaseTable());
    break;
  }
  m_fileManager.SetLanguage(m_languageIndex);
}

int32_t CCore::GetCharacterSet() { return g_characterSet; }
const char* CCore::GetLocaleName() { return g_localeName; }

double CCore::GetGameTime() const { return GetClockTime() - m_clock.start + m_clock.offset; }

// ---- Shut-down ----------------------------------------------------------------

void CCore::Destroy() {
  // Every member is tested before it is freed, so this copes with a core
  // that was never created, one whose Create stopped half-way, and a second
  // call from the destructor.
  m_bFlaresVisible = 0;  // no flare kind is part of the build: the map stays empty
  delete m_musicManager;
  m_musicManager = nullptr;
  m_bResumeLevel = 0;
  m_screenStack.clear();
  m_pendingDestroyLevel.clear();
  m_bCurLevelValid = 0;
  m_curLevel = m_levels.end();
  m_runtimeItems.clear();
  m_stringManager.Clear();
  m_scriptManager.Destroy();
  m_fontManager.CreateFonts(0, nullptr, 0);  // an empty table: every font is deleted
  m_fileManager.Reset();
  if (m_bUseHardware) {
    for (auto& size : m_workSurfaces)
      for (auto& surface : size) surface.ReleaseDeviceObjects();
    m_screenSurface.ReleaseDeviceObjects();
  }
  if (m_soundManager) {
    // A deleted manager must not stay in the registry, where the volume
    // setters and the present stage would still reach it.
    m_soundManagers.erase(m_soundManager);
    delete m_soundManager;
    m_soundManager = nullptr;
  }
  delete m_inputRecorder;
  m_inputRecorder = nullptr;
  m_backBufferSurface.ReleaseDeviceObjects();
  m_depthSurface.ReleaseDeviceObjects();
  if (m_bDisplayCreated) ReleaseDisplayObjects();
  m_bCreated = 0;
  OnCreateHook();
}

// ---- Virtual operations with an empty or constant base ------------------------

void CCore::OnFrameStart() {}
void CCore::OnFrameHandled(int32_t) {
  if (m_musicManager) m_musicManager->Reset();
}
void CCore::Update() {}
void CCore::OnVideoStopped() {}
void CCore::OnVideoStarting() {}
void CCore::OnLevelItemsUpdated() {}
void CCore::OnLevelItemsUpdating() {}
void CCore::OnInterfaceDrawn() {}
void CCore::OnInterfaceDrawing() {}
void CCore::RefreshItems() {}
void CCore::PreRefreshItems() {}
bool CCore::PreCreateCheck() { return true; }
void CCore::OnCreateHook() {}
bool CCore::IsSkipRequested(const char*, bool) { return false; }
CItem* CCore::FindAnyItem(const char*) { return nullptr; }
const char* CCore::GetGameText1() { return ""; }
const char* CCore::GetGameText2() { return ""; }
int32_t CCore::GetGameValue() { return 0; }
CScreen* CCore::CreateScreen(const char*) { return nullptr; }
CTransition* CCore::CreateTransition(int32_t) { return nullptr; }
void CCore::OnTransition() {}
void CCore::OnActivate(HWND, bool) {}
void CCore::OnDropFiles(const std::vector<std::string>&) {}
void CCore::OnCopyData(WPARAM, LPARAM) {}

bool CCore::OnFrameEnd() {
  Present();
  return true;
}

void CCore::OnDisplayLost() {
  if (!m_bRunInBackground) QueueCommand(CDeferredCommand(CDeferredCommand::kRestoreDevice, static_cast<const char*>(nullptr)));
}

// ---- Queue writers --------------------------------------------------------------

void CCore::QueueLoadLevel(const char* file) {
  QueueCommand(CDeferredCommand(CDeferredCommand::kLoadLevel, {file ? file : ""}));
}

void CCore::QueueSetCurLevel(const char* level, const char* decor, const char* scene, const char* cameraView) {
  QueueCommand(CDeferredCommand(CDeferredCommand::kSetCurLevel,
                                {level ? level : "", decor ? decor : "", scene ? scene : "",
                                 cameraView ? cameraView : ""}));
}

void CCore::QueueLevelChange(const char* level, const char* decor, const char* scene) {
  m_bLevelChangePending = 1;
  m_requestedLevel = level ? level : "";
  m_requestedDecor = decor ? decor : "";
  m_requestedScene = scene ? scene : "";
}

void CCore::QueueSetInterface(CScreen* screen) {
  QueueCommand(CDeferredCommand(CDeferredCommand::kSetInterface,
                                {std::to_string(reinterpret_cast<uintptr_t>(screen))}));
}

void CCore::CloseTopScreen() { QueueCommand(CDeferredCommand(CDeferredCommand::kPopScreen, static_cast<const char*>(nullptr))); }
void CCore::PauseTopScreen() {}
void CCore::ResumeTopScreen() {}
void CCore::PushScreen() {}
void CCore::PopScreen() { m_topScreen = nullptr; }

void CCore::OnAction(int32_t, const char*, const char*, void*, int32_t) {}

// ---- Frame stages: the neutral base of every stage lets the frame go on ---------

int32_t CCore::VideoStage() { return 0; }
int32_t CCore::MainLoop() { return 0; }
int32_t CCore::ScreenStage() { return 0; }
int32_t CCore::MenuStage() { return 0; }
int32_t CCore::LevelStage() { return 0; }
int32_t CCore::CursorStage() { return 0; }
int32_t CCore::FrameRateStage() { return 0; }
int32_t CCore::TransitionStage() { return 0; }
int32_t CCore::Present() {
  for (CSoundManagerEx* manager : m_soundManagers) manager->Update(static_cast<uint32_t>(m_currentTime));
  if (m_framesToSkip > 0) --m_framesToSkip;
  return 0;
}
int32_t CCore::EndOfFrameStage() { return 0; }
int32_t CCore::SceneChangeStage() { return 0; }
int32_t CCore::DrawStage() { return 0; }

bool CCore::Create(const CCoreCreateParams* params) {
  if (m_bCreated) {
    LogMessage("Erreur( CCore \\ Create ) : Erreur l'objet Core ne peut être instancié qu'une fois !\n");
    return false;
  }
  if (!params || !params->rootInterface) {
    LogMessage("Erreur( CCore \\ Create ) : le pointeur sur interface est nul !\n");
    return false;
  }
  return false;
}

// ---- Instance ---------------------------------------------------------------------

CCore* GetCore() {
  if (!g_core) {
    CCore* core = new CCore();  // the constructor clears the instance pointer
    g_core = core;
  }
  return g_core;
}

CCore* GetCoreInstance() { return g_core; }

void SetCoreInstance(CCore* core) {
  if (g_displacedCore != core) delete g_displacedCore;
  g_displacedCore = nullptr;
  if (g_core != core) delete g_core;
  g_core = core;
}
