// CScreen: the common base of everything the core shows as a whole screen
// (the interfaces, the scenes of a decor, the menu and the game's screens).
// It holds the screen's name, its script file and the handle of the script
// made from it, a volume, the screen's own sound manager and the screen
// size, and the virtual operations through which the core drives whichever
// screen is current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/watch.h"

class CItem;
class CScriptManager;
class CSoundManagerEx;

// Watchable: a screen's scripts may close the screen while it runs them.
class CScreen : public CWatchTarget {
 public:
  CScreen();
  virtual ~CScreen();
  CScreen(const CScreen&) = delete;
  CScreen& operator=(const CScreen&) = delete;

  // Builds the screen on demand; the game's screens build their interface here.
  virtual bool Load() { return false; }
  virtual bool BaseCreate(const char* name, const char* scriptFile, float volume);
  // Destroys the screen's script once; clears the close request.
  virtual void Destroy();
  virtual void Update(int32_t /*ms*/) {}
  virtual void Draw() {}
  virtual void PreRefresh() {}
  virtual void Refresh() {}
  virtual void Rebuild() {}
  virtual bool PlayAnimSpriteNoTimeReset(const char* /*sprite*/, const char* /*animation*/, int32_t) { return false; }
  virtual bool PlayAnimSprite(const char* /*sprite*/, const char* /*animation*/, int32_t) { return false; }
  virtual int32_t StopAnimSprite(const char* /*sprite*/) { return 0; }
  virtual bool PauseAnimSprite(const char* /*sprite*/, bool) { return false; }
  // A run-time item about to be deleted: the screen keeps no pointer to it.
  virtual void ForgetItem(const CItem* /*item*/) {}

  // The creation of the menu and of screens with a music of their own: a
  // sound manager registered with the core, the base creation, then the
  // music streamed and faded in when a file is given.
  bool Create(const char* name, const char* scriptFile, const char* musicFile, float volume);
  void RequestClose() { m_closeRequested = true; }
  bool IsCloseRequested() const { return m_closeRequested; }

  CScriptManager* GetScriptManager() const { return m_scriptManager; }
  int32_t GetScriptHandle() const { return m_scriptHandle; }
  const std::string& GetScriptFile() const { return m_scriptFile; }
  const std::string& GetName() const { return m_name; }
  float GetVolume() const { return m_volume; }
  CSoundManagerEx* GetSoundManager() const { return m_soundManager.get(); }
  uint16_t GetWidth() const { return m_width; }
  uint16_t GetHeight() const { return m_height; }

 protected:
  // Makes the screen's own sound manager and registers it with the core;
  // false when it cannot be made.
  bool BuildSoundManager();
  // Unregisters the screen's sound manager from the core, deletes its
  // sounds and the manager; nothing when there is none.
  void ReleaseSoundManager();
  // The base Destroy, also run by the destructor.
  void DestroyScript();

  CScriptManager* m_scriptManager = nullptr;
  int32_t m_scriptHandle = -1;
  std::string m_scriptFile;
  bool m_closeRequested = false;
  std::string m_name;
  float m_volume = 100.0f;
  std::unique_ptr<CSoundManagerEx> m_soundManager;
  uint16_t m_width = 640;
  uint16_t m_height = 480;
};
