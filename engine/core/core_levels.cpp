// Levels: the level map, the current level and its destruction. Levels are
// read from level files by the world model; the core keeps them by name.
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/world/decor.h"
#include "engine/world/level.h"
#include "engine/world/scene.h"

namespace {
// The current decor goes first: its scene leaves (items, script, sounds)
// while the level is still whole.
void DeleteLevel(CLevel* level) {
  level->DeactivateCurDecor();
  delete level;
}
}  // namespace

void CCore::LoadLevel(const char* file) {
  DestroyPendingLevel();
  std::string name;
  CLevel* level = nullptr;
  if (!CLevel::Create(file, name, level)) {
    LogMessage("Erreur( CCore \\ LoadLevel ) : Erreur lecture level %.200s. !\n", file ? file : "");
    return;
  }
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

CLevel* CCore::GetCurLevel() const { return m_bCurLevelValid ? m_curLevel->second : nullptr; }

CDecor* CCore::GetCurDecorPtr() const {
  CLevel* level = GetCurLevel();
  return level ? level->GetCurDecor() : nullptr;
}

CScene* CCore::GetCurScenePtr() const {
  CLevel* level = GetCurLevel();
  return level ? level->GetCurScene() : nullptr;
}

CLevel* CCore::FindLevel(const char* name) const {
  auto found = m_levels.find(name ? name : "");
  return found == m_levels.end() ? nullptr : found->second;
}

namespace {
// The text of the current level's part, or null after the operation's line
// when there is no current level.
template <class Part>
const char* PlaceText(CLevel* level, const char* operation, Part part) {
  if (!level) {
    LogMessage("Erreur( CCore \\ %s ) : Erreur curlevel invalide !\n", operation);
    return nullptr;
  }
  return part(*level);
}
}  // namespace

const char* CCore::GetCurLevelName() {
  return PlaceText(GetCurLevel(), "GetCurLevelName", [](CLevel& level) { return level.GetName().c_str(); });
}

const char* CCore::GetCurLevelFileName() {
  return PlaceText(GetCurLevel(), "GetCurLevelFileName", [](CLevel& level) { return level.GetFileName().c_str(); });
}

const char* CCore::GetCurDecorName() {
  return PlaceText(GetCurLevel(), "GetCurDecorName", [](CLevel& level) -> const char* {
    CDecor* decor = level.GetCurDecor();
    return decor ? decor->GetName().c_str() : nullptr;
  });
}

const char* CCore::GetCurDecorShortCut() {
  return PlaceText(GetCurLevel(), "GetCurDecorName", [](CLevel& level) -> const char* {
    CDecor* decor = level.GetCurDecor();
    return decor ? decor->GetDatabaseName().c_str() : nullptr;
  });
}

const char* CCore::GetCurSceneName() {
  return PlaceText(GetCurLevel(), "GetCurSceneName", [](CLevel& level) -> const char* {
    CScene* scene = level.GetCurScene();
    return scene ? scene->GetName().c_str() : nullptr;
  });
}

bool CCore::SetCameraView(const char* view, int32_t flag) {
  if (flag == 0) StartTransition(20);
  CLevel* level = GetCurLevel();
  return level && level->SetView(view, flag != 0);
}

float CCore::GetCameraAngleToView(const char* view, bool vertical) {
  CLevel* level = GetCurLevel();
  return level ? level->AngleToView(view, vertical) : 0.0f;
}

void CCore::SetPendingOrientation(const CQuaternion& rotation, const C3DVector& position, float value) {
  m_pendingRotation[0] = rotation.x;
  m_pendingRotation[1] = rotation.y;
  m_pendingRotation[2] = rotation.z;
  m_pendingRotation[3] = rotation.w;
  m_pendingPosition[0] = position.x;
  m_pendingPosition[1] = position.y;
  m_pendingPosition[2] = position.z;
  m_pendingValue = value;
  m_bOrientationPending = 1;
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
  if (m_bCurLevelValid)
    DestroyPendingLevel();
  else
    m_bDestroyRequested = 1;  // levels loaded but never shown go at the end of the frame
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
  m_bDestroyRequested = 0;
}

void CCore::QueueSceneChange(const char* level, const char* decor, const char* scene, const char* video,
                             const char* animation) {
  auto text = [](const char* t) { return std::string(t ? t : ""); };
  m_sceneChange = CSceneChange{true, 0, text(level), text(decor), text(scene), text(video), text(animation)};
}

void CCore::QueueLevelChange(const char* level, const char* decor, const char* scene) {
  m_bLevelChangePending = 1;
  GetCurrentPlace(m_previousDecor, m_previousDecorShortcut, m_previousScene);
  m_requestedLevel = level ? level : "";
  m_requestedDecor = decor ? decor : "";
  m_requestedScene = scene ? scene : "";
}
