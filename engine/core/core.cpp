#include "engine/core/core.h"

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

// ---- Virtual operations with an empty or constant base ------------------------

void CCore::OnFrameStart() {}
void CCore::OnVideoStopped() {}
void CCore::OnVideoStarting() {}
void CCore::OnLevelItemsUpdated() {}
void CCore::OnLevelItemsUpdating() {}
void CCore::OnInterfaceDrawn() {}
void CCore::OnInterfaceDrawing() {}
bool CCore::PreCreateCheck() { return true; }
void CCore::OnCreateHook() {}
bool CCore::IsSkipRequested(const char*, bool) { return false; }
const char* CCore::GetGameText1() { return ""; }
const char* CCore::GetGameText2() { return ""; }
int32_t CCore::GetGameValue() { return 0; }
CScreen* CCore::CreateScreen(const char*) { return nullptr; }
CScreenTransition* CCore::CreateTransition(int32_t) { return nullptr; }
void CCore::OnTransition() {}
void CCore::OnActivate(HWND, bool) {}
void CCore::OnDropFiles(const std::vector<std::string>&) {}
void CCore::OnCopyData(WPARAM, LPARAM) {}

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
