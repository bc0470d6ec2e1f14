#include "engine/core/core.h"

#include "platform/win32/win32.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {
CCore* g_core = nullptr;
// Constructing a core clears the instance pointer; the core it displaced is
// kept here so that installing the new one still deletes the old one instead
// of losing it.
CCore* g_displacedCore = nullptr;

constexpr DWORD kValueSize = 260;

std::string ReadKey(const std::string& file, const char* section, const char* key, const char* def) {
  char buf[kValueSize];
  GetPrivateProfileStringA(section, key, def, buf, kValueSize, file.c_str());
  return buf;
}

// The executable's folder with its trailing separator.
std::string ModuleFolder() {
  char module[MAX_PATH];
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  std::string path = module;
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}
}  // namespace

double CCore::s_savedGameTime = 0.0;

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
  const std::string folder = ModuleFolder();
  m_configPath = folder + "config.ini";
  m_bDemoMode = strcasecmp(ReadKey(m_configPath, "OPTION", "DEMOMODE", "0").c_str(), "1") == 0;
  m_bPreviewMode = strcasecmp(ReadKey(m_configPath, "OPTION", "PREVIEWMODE", "0").c_str(), "1") == 0;
  m_bDevMode = strcasecmp(ReadKey(m_configPath, "OPTION", "DEVMODE", "0").c_str(), "1") == 0;
  m_installPath = m_bDevMode ? folder : ReadKey(m_configPath, "INSTALL", "PATH", "");
  m_bDebugger = std::atoi(ReadKey(m_configPath, "OPTION", "DEBUGGER", "0").c_str()) != 0;
  m_installLanguage = ReadKey(m_configPath, "INSTALL", "LANGUAGE", "");
  m_bFullScreen = std::atoi(ReadKey(m_configPath, "OPTION", "bFullScreen", "").c_str()) != 0;
}

CCore::~CCore() = default;

bool CCore::GetProfileValue(const char* section, const char* key, std::string& value) const {
  value = ReadKey(m_configPath, section, key, "");
  return !value.empty();
}

bool CCore::SetProfileValue(const char* section, const char* key, const char* value) const {
  WritePrivateProfileStringA(section, key, value, m_configPath.c_str());
  return true;
}

bool CCore::GetOption(const char* key, std::string& value) const { return GetProfileValue("OPTION", key, value); }

bool CCore::SetOption(const char* key, const char* value) const { return SetProfileValue("OPTION", key, value); }

void CCore::SetGameVersion(int major, int minor, int patch) {
  m_version[0] = major;
  m_version[1] = minor;
  m_version[2] = patch;
}

void CCore::GetGameVersion(int& major, int& minor, int& patch) const {
  major = m_version[0];
  minor = m_version[1];
  patch = m_version[2];
}

CCore* GetCore() {
  if (!g_core) {
    CCore* core = new CCore();  // the constructor clears the instance pointer
    g_core = core;
  }
  return g_core;
}

void SetCoreInstance(CCore* core) {
  if (g_displacedCore != core) delete g_displacedCore;
  g_displacedCore = nullptr;
  if (g_core != core) delete g_core;
  g_core = core;
}
