// Levels: the level map, the current level and its destruction. Levels are
// read from level files by the world model; the core keeps them by name.
#include <algorithm>

#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/world/decor.h"
#include "engine/world/level.h"
#include "engine/world/scene.h"

void CCore::LeaveLevel(CLevel* level) {
  // The current decor goes first: its scene leaves (items, script, sounds)
  // while the level is still whole and loaded. Its leave script may load,
  // destroy or change levels: a level leaving is never left again nor
  // deleted by another call, and the callers look its entry up again.
  m_leavingLevels.push_back(level);
  level->DeactivateCurDecor();
  m_leavingLevels.erase(std::find(m_leavingLevels.begin(), m_leavingLevels.end(), level));
  if (m_levelToRelease == level) m_levelToRelease = nullptr;
}

bool CCore::IsLeaving(const CLevel* level) const {
  return std::find(m_leavingLevels.begin(), m_leavingLevels.end(), level) != m_leavingLevels.end();
}

void CCore::LoadLevel(const char* file) {
  DestroyPendingLevel();
  std::string name;
  CLevel* level = nullptr;
  if (!CLevel::Create(file, name, level)) {
    LogMessage("Erreur( CCore \\ LoadLevel ) : Erreur lecture level %.200s. !\n", file ? file : "");
    return;
  }
  auto found = m_levels.find(name);
  if (found == m_levels.end()) {
    m_levels.emplace(name, level);
    return;
  }
  // The old level of that name is replaced and destroyed now: naming it
  // for the next destruction would destroy its replacement instead. It
  // leaves under its name (the current level still, when it was); one
  // already leaving is deleted by the call that began its leave.
  CLevel* old = found->second;
  if (m_levelToRelease == old) m_levelToRelease = nullptr;
  if (IsLeaving(old)) {
    found->second = level;
    return;
  }
  LeaveLevel(old);
  // A level its scripts loaded under the name gives way too.
  found = m_levels.find(name);
  CLevel* displaced = found == m_levels.end() || found->second == old ? nullptr : found->second;
  m_levels.insert_or_assign(name, level);
  delete old;
  if (displaced && !IsLeaving(displaced)) {
    LeaveLevel(displaced);
    delete displaced;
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
  // The levels' leave scripts may load or destroy levels: the walk goes
  // over the names it found, each looked up again, and a level loaded by
  // them under another name stays. When all go, the current level stays
  // current while it leaves, as one named does not.
  const bool all = m_pendingDestroyLevel.empty();
  std::vector<std::string> names;
  if (!all) {
    names.push_back(m_pendingDestroyLevel);
  } else {
    for (const auto& entry : m_levels) names.push_back(entry.first);
    m_levelToRelease = nullptr;
  }
  const std::string pending = m_pendingDestroyLevel;
  m_bDestroyingLevel = 0;
  m_bDestroyRequested = 0;
  for (const std::string& name : names) {
    auto found = m_levels.find(name);
    if (found == m_levels.end()) continue;
    CLevel* level = found->second;
    if (IsLeaving(level)) {
      // Asked from its own leave, where it cannot go: it goes at the end
      // of the frame.
      m_pendingDestroyLevel = pending;
      m_bDestroyRequested = 1;
      continue;
    }
    if (!all && m_bCurLevelValid && m_curLevel == found) {
      m_bCurLevelValid = 0;
      m_curLevel = m_levels.end();
    }
    LeaveLevel(level);
    found = m_levels.find(name);
    if (found != m_levels.end() && found->second == level) {
      if (m_bCurLevelValid && m_curLevel == found) {
        m_bCurLevelValid = 0;
        m_curLevel = m_levels.end();
      }
      m_levels.erase(found);
    }
    delete level;
  }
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
