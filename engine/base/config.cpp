#include "engine/base/config.h"

#include "platform/win32/durable_file.h"
#include "platform/win32/path.h"
#include "platform/win32/win32.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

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
  // A write of the configuration killed before its rename left its
  // temporary beside it.
  win32::RemoveDeadWritersTemporaries(m_configPath);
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

std::string DescribeConfigProblem(const std::string& path, bool needsInstallPath) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "does not exist" : "cannot be read";
  if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
  if (!S_ISREG(st.st_mode)) return "is not a plain file";
  if (st.st_size == 0) return "is empty";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot be read";
  // Its beginning tells what kind of text it is.
  std::vector<char> head(65536);
  ssize_t n;
  do n = ::read(fd, head.data(), head.size());
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return "cannot be read";
  const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
  const size_t size = size_t(n);
  if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
    return "is UTF-16 text; it must be saved as 8-bit (ANSI) text";
  size_t nulls = 0, evenNulls = 0, controls = 0;
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] == 0) {
      ++nulls;
      evenNulls += i % 2 == 0 ? 1 : 0;
    } else if (bytes[i] < 0x20 && !std::strchr("\t\r\n\f\x1a", bytes[i])) {
      ++controls;
    }
  }
  // Plain text in UTF-16 without its mark: every other byte is zero.
  if (nulls > 0 && nulls * 2 + 2 >= size && (evenNulls == 0 || evenNulls == nulls))
    return "is UTF-16 text; it must be saved as 8-bit (ANSI) text";
  if (nulls > 0 || controls * 10 > size) return "is not a text file";
  if (std::memchr(bytes, '\r', size) && !std::memchr(bytes, '\n', size))
    return "ends its lines with CR alone; lines end with LF or CR LF";
  if (!needsInstallPath) return std::string();
  // The list of section names is never longer than the file.
  std::vector<char> names(size_t(st.st_size) + 2);
  const DWORD length =
      GetPrivateProfileStringA(nullptr, nullptr, "", names.data(), DWORD(names.size()), path.c_str());
  bool install = false;
  for (const char* name = names.data(); name < names.data() + length && *name; name += std::strlen(name) + 1)
    install = install || strcasecmp(name, "INSTALL") == 0;
  if (!install) return "has no [INSTALL] section";
  const char kMissing[] = "\x01";
  const std::string folder = ReadKey(path, "INSTALL", "PATH", kMissing);
  if (folder == kMissing) return "has no PATH in its [INSTALL] section";
  if (folder.empty()) return "has an empty [INSTALL] PATH";
  std::error_code error;
  if (!std::filesystem::is_directory(win32::ResolvePath(folder.c_str()), error))
    return "names in its [INSTALL] PATH a folder that does not exist: " + folder;
  return std::string();
}
