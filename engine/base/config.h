// The engine's configuration: "config.ini" beside the executable, read and
// written with the profile-string rules, and the flags read from it when the
// application starts. The application core is the configuration of the
// running program (it derives from this class and installs itself); every
// module below the core reads the configuration through GetCoreConfig.
#pragma once

#include <cstdint>
#include <string>

class CCoreConfig {
 public:
  // Reads DEMOMODE, PREVIEWMODE, DEVMODE, [INSTALL] PATH (the executable's
  // folder in developer mode), DEBUGGER, [INSTALL] LANGUAGE and bFullScreen.
  CCoreConfig();
  virtual ~CCoreConfig();
  CCoreConfig(const CCoreConfig&) = delete;
  CCoreConfig& operator=(const CCoreConfig&) = delete;

  // Reads with the default "" and answers whether the value is not empty;
  // values are cut at 259 characters. Writes always answer true.
  bool GetProfileValue(const char* section, const char* key, std::string& value) const;
  bool SetProfileValue(const char* section, const char* key, const char* value) const;
  bool GetOption(const char* key, std::string& value) const;
  bool SetOption(const char* key, const char* value) const;
  const std::string& GetConfigPath() const { return m_configPath; }

  // The log gate: set from [OPTION] LOG when the core starts.
  bool GetLogFlag() const { return m_bLog != 0; }
  void SetLogFlag(bool on) { m_bLog = on ? 1 : 0; }

  bool IsDevMode() const { return m_bDevMode != 0; }
  bool IsDemoMode() const { return m_bDemoMode != 0; }
  bool IsPreviewMode() const { return m_bPreviewMode != 0; }
  bool IsDebugger() const { return m_bDebugger != 0; }
  bool IsFullScreen() const { return m_bFullScreen != 0; }
  // [INSTALL] PATH, or the executable's folder in developer mode.
  const std::string& GetInstallPath() const { return m_dataRoot; }
  const std::string& GetDataRoot() const { return m_dataRoot; }
  const std::string& GetInstallLanguage() const { return m_installLanguage; }

  // The version the install table declares.
  void SetGameVersion(int major, int minor, int patch);
  void GetGameVersion(int& major, int& minor, int& patch) const;

 protected:
  uint8_t m_bFullScreen = 0;
  uint8_t m_bDebugger = 0;
  uint8_t m_bDevMode = 0;
  uint8_t m_bDemoMode = 0;
  uint8_t m_bPreviewMode = 0;
  uint8_t m_bLog = 0;
  std::string m_dataRoot;
  std::string m_installLanguage;
  std::string m_configPath;
  int32_t m_version[3] = {0, 0, 0};
};

// The installed configuration; when none is installed, one read from
// "config.ini" on first use (kept until the process ends).
CCoreConfig* GetCoreConfig();
// Installs a configuration (not owned); null goes back to the one read on
// first use. The core installs itself when it is built and removes itself
// when it is deleted.
void SetCoreConfig(CCoreConfig* config);

// What keeps the configuration file at `path` from starting the game, as
// the end of a sentence that begins with its name ("does not exist", "is
// empty", "has no [INSTALL] section", ...): a missing, unreadable, empty,
// binary or UTF-16 file, one whose lines end in CR alone, and, when the
// start needs the installation's folder, a missing [INSTALL] section or an
// empty or missing PATH in it. Empty when none of these is wrong.
std::string DescribeConfigProblem(const std::string& path, bool needsInstallPath);
