#include "engine/world/screen.h"

#include <new>

#include "engine/audio/sound_manager_ex.h"
#include "engine/base/log.h"
#include "engine/script/script_manager.h"
#include "engine/world/world_host.h"

CScreen::CScreen() = default;

CScreen::~CScreen() {
  DestroyScript();
  // A screen made with Create owns its sound manager even when no subclass
  // takes it down: never leave it registered with the core once deleted.
  ReleaseSoundManager();
}

bool CScreen::BaseCreate(const char* name, const char* scriptFile, float volume) {
  if (scriptFile) m_scriptFile = scriptFile;
  m_name = name ? name : "";
  m_volume = volume;
  CWorldHost* host = GetWorldHost();
  m_width = host->GetScreenWidth();
  m_height = host->GetScreenHeight();
  m_scriptManager = host->GetScriptManager();
  m_scriptHandle = -1;
  if (m_scriptFile.empty()) return true;
  if (!m_scriptManager) return false;
  m_scriptHandle = NewScriptHandle();
  if (!m_scriptManager->CreateScript(this, m_scriptHandle, m_scriptFile.c_str())) {
    // The manager holds no script under the handle: forget it, so that a
    // later Destroy does not name a script that does not exist.
    m_scriptHandle = -1;
    return false;
  }
  return true;
}

void CScreen::Destroy() { DestroyScript(); }

void CScreen::DestroyScript() {
  if (m_scriptManager && m_scriptHandle != -1) {
    m_scriptManager->DestroyScript(m_scriptHandle);
    m_scriptManager = nullptr;
  }
  m_closeRequested = false;
}

bool CScreen::BuildSoundManager() {
  ReleaseSoundManager();
  m_soundManager.reset(new (std::nothrow) CSoundManagerEx());
  if (!m_soundManager) return false;
  GetWorldHost()->RegisterSoundManager(m_soundManager.get());
  return true;
}

void CScreen::ReleaseSoundManager() {
  if (!m_soundManager) return;
  m_soundManager->SetScript(-1);
  m_soundManager->DestroyAllSounds();
  GetWorldHost()->UnregisterSoundManager(m_soundManager.get());
  m_soundManager.reset();
}

bool CScreen::Create(const char* name, const char* scriptFile, const char* musicFile, float volume) {
  if (!BuildSoundManager()) return false;
  if (!BaseCreate(name, scriptFile, volume)) {
    LogMessage("Erreur( CScreen \\ Create ) : Erreur appel fonction de base invalide !");
    return false;
  }
  if (!musicFile || !*musicFile) return true;
  if (!m_soundManager->CreateStream("Music", musicFile, 2, false)) {
    LogMessage("Erreur( CHorse \\ Create ) : Erreur creation bkgnd !");
    return false;
  }
  // A music that cannot start at once does not fail the screen.
  m_soundManager->FadeInSound("Music", 1000, 0, 100, -1);
  return true;
}
