#include "engine/base/config.h"

#include "platform/win32/win32.h"

#include <cstdlib>
#include <memory>
#include <strings.h>

namespace {
constexpr DWORD kValueSize = 260;

CCoreConfig* g_config = nullptr;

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

bool IsOne(const std::string& value) { return strcasecmp(value.c_str(), "1") == 0; }
}  // namespace

CCoreConfig::CCoreConfig() {
  const std::string folder = ModuleFolder();
  m_configPath = folder + "config.ini";
  m_bDemoMode = IsOne(ReadKey(m_configPath, "OPTION", "DEMOMODE", "0"));
  m_bPreviewMode = IsOne(ReadKey(m_configPath, "OPTION", "PREVIEWMODE", "0"));
  m_bDevMode = IsOne(ReadKey(m_configPath, "OPTION", "DEVMODE", "0"));
  m_dataRoot = m_bDevMode ? folder : ReadKey(m_configPath, "INSTALL", "PATH", "");
  m_bDebugger = std::atoi(ReadKey(m_configPath, "OPTION", "DEBUGGER", "0").c_str()) != 0;
  m_installLanguage = ReadKey(m_configPath, "INSTALL", "LANGUAGE", "");
  m_bFullScreen = std::atoi(ReadKey(m_configPath, "OPTION", "bFullScreen", "").c_str()) != 0;
}

CCoreConfig::~CCoreConfig() {
  if (g_config == this) g_config = nullptr;
}

bool CCoreConfig::GetProfileValue(const char* section, const char* key, std::string& value) const {
  value = ReadKey(m_configPath, section, key, "");
  return !value.empty();
}

bool CCoreConfig::SetProfileValue(const char* section, const char* key, const char* value) const {
  WritePrivateProfileStringA(section, key, value, m_configPath.c_str());
  return true;
}

bool CCoreConfig::GetOption(const char* key, std::string& value) const { return GetProfileValue("OPTION", key, value); }

bool CCoreConfig::SetOption(const char* key, const char* value) const { return SetProfileValue("OPTION", key, value); }

void CCoreConfig::SetGameVersion(int major, int minor, int patch) {
  m_version[0] = major;
  m_version[1] = minor;
  m_version[2] = patch;
}

void CCoreConfig::GetGameVersion(int& major, int& minor, int& patch) const {
  major = m_version[0];
  minor = m_version[1];
  patch = m_version[2];
}

CCoreConfig* GetCoreConfig() {
  if (g_config) return g_config;
  // Read once, when a module asks before any core exists (tools, tests of a
  // single module); never freed, so it outlives every static that logs.
  static CCoreConfig* const fallback = new CCoreConfig();
  return fallback;
}

void SetCoreConfig(CCoreConfig* config) { g_config = config; }
