// The application core: the one object that owns the engine's services and
// reads "config.ini" beside the executable. Only the configuration access and
// the flags that lower modules read exist so far; the services join it as
// their modules are built.
#pragma once

#include <cstdint>
#include <string>

class CCore {
 public:
  CCore();
  virtual ~CCore();

  // Clears the instance pointer and the saved game time.
  static void SFINIT0_StaticMembersInit();

  // "config.ini" beside the executable: reads with the default "" and
  // answers whether the value is not empty; writes always answer true.
  bool GetProfileValue(const char* section, const char* key, std::string& value) const;
  bool SetProfileValue(const char* section, const char* key, const char* value) const;
  bool GetOption(const char* key, std::string& value) const;
  bool SetOption(const char* key, const char* value) const;
  const std::string& GetConfigPath() const { return m_configPath; }

  // The log gate: set from [OPTION] LOG when the core starts.
  bool GetLogFlag() const { return m_bLog; }
  void SetLogFlag(bool on) { m_bLog = on; }

  bool IsDevMode() const { return m_bDevMode; }
  bool IsDemoMode() const { return m_bDemoMode; }
  bool IsPreviewMode() const { return m_bPreviewMode; }
  bool IsDebugger() const { return m_bDebugger; }
  bool IsFullScreen() const { return m_bFullScreen; }
  // [INSTALL] PATH, or the executable's folder in developer mode.
  const std::string& GetInstallPath() const { return m_installPath; }
  const std::string& GetInstallLanguage() const { return m_installLanguage; }

  void SetGameVersion(int major, int minor, int patch);
  void GetGameVersion(int& major, int& minor, int& patch) const;

  static double s_savedGameTime;

 private:
  std::string m_configPath;
  std::string m_installPath;
  std::string m_installLanguage;
  bool m_bLog = false;
  bool m_bDevMode = false;
  bool m_bDemoMode = false;
  bool m_bPreviewMode = false;
  bool m_bDebugger = false;
  bool m_bFullScreen = false;
  int32_t m_version[3] = {0, 0, 0};
};

// The core instance; a plain core is created on first use when none is set.
CCore* GetCore();
// Deletes the current core and installs the given one (which may be null).
void SetCoreInstance(CCore* core);
