// Levels: the level map, the current level and its destruction. Levels are
// read from level files by the world model; the core keeps them by name.
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/world/level.h"

namespace {
void DeleteLevel(CLevel* level) {
  level->Release();
  level->Destroy();
  delete level;
}
}  // namespace

void CCore::LoadLevel(const char* file) {
  DestroyPendingLevel();
  CLevel* level = new CLevel();
  if (!level->Create(file)) {
    delete level;
    LogMessage("Erreur( CCore \\ LoadLevel ) : Erreur lecture level %s. !\n", file ? file : "");
    return;
  }
  const std::string name = level->GetName();
  auto found = m_levels.find(name);
  if (found != m_levels.end()) {
    // The old level of that name is replaced and destroyed now: naming it
    // for the next destruction would destroy its replacement instead.
    if (m_levelToRelease == found->second) m_levelToRelease = nullptr;
    DeleteLevel(found->second);
    found->second = level;
  } else {
    m_levels.emplace(name, level);
  }
}

bool CCore::SetCurLevel(const char* name) {
  auto found = m_levels.find(name ? name : "");
  if (found == m_levels.end()) {
    LogMessage("Erreur( CCore \\ SetCurLevel ) : Erreur Level %s introuvable !\n", name ? name : "");
    return false;
  }
  CLevel* previous = m_bCurLevelValid ? m_curLevel->second : nullptr;
  m_levelToRelease = previous == found->second ? nullptr : previous;
  m_curLevel = found;
  m_bCurLevelValid = 1;
  return true;
}

bool CCore::SetCurDecor(const char* name) {
  if (!m_bCurLevelValid) {
    LogMessage("Erreur( CCore \\ SetCurLevel ) : Erreur iterateur de level invalide !\n");
    return false;
  }
  return m_curLevel->second->SetCurDecor(name);
}

bool CCore::SetCurScene(const char* name) {
  if (!m_bCurLevelValid) return false;
  return m_curLevel->second->SetCurScene(name);
}

void CCore::GetCurrentPlace(std::string& decor, std::string& shortcut, std::string& scene) const {
  decor.clear();
  shortcut.clear();
  scene.clear();
  if (m_bCurLevelValid) m_curLevel->second->GetCurrentPlace(decor, shortcut, scene);
}

void CCore::DestroyLevel(const char* name) {
  if (name) {
    if (m_levels.find(name) == m_levels.end()) {
      LogMessage("Erreur( CCore \\ DestroyLevel ) : Erreur handle curseur invalide !\n");
      return;
    }
    m_pendingDestroyLevel = name;
  } else {
    m_pendingDestroyLevel.clear();
  }
  m_bDestroyingLevel = 1;
  if (m_bCurLevelValid) DestroyPendingLevel();
  m_bDestroyingLevel = 0;
}

void CCore::DestroyPendingLevel() {
  if (!m_pendingDestroyLevel.empty()) {
    auto found = m_levels.find(m_pendingDestroyLevel);
    if (found != m_levels.end()) {
      if (m_bCurLevelValid && m_curLevel == found) {
        m_bCurLevelValid = 0;
        m_curLevel = m_levels.end();
      }
      if (m_levelToRelease == found->second) m_levelToRelease = nullptr;
      DeleteLevel(found->second);
      m_levels.erase(found);
    }
  } else {
    for (auto& entry : m_levels) DeleteLevel(entry.second);
    m_levels.clear();
    m_bCurLevelValid = 0;
    m_curLevel = m_levels.end();
    m_levelToRelease = nullptr;
  }
  m_bDestroyingLevel = 0;
}

void CCore::QueueLevelChange(const char* level, const char* decor, const char* scene) {
  m_bLevelChangePending = 1;
  GetCurrentPlace(m_previousDecor, m_previousDecorShortcut, m_previousScene);
  m_requestedLevel = level ? level : "";
  m_requestedDecor = decor ? decor : "";
  m_requestedScene = scene ? scene : "";
}
