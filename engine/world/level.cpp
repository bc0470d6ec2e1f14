/*
 * Loads one level file into a CLevel that owns its decors by name and follows which of them is
 * current; scene, view and camera calls go to that current decor. Create reads the level name, a
 * decor count and each decor through CDecor::Create. Any read failure, duplicate decor name or
 * trailing byte rejects the whole level. HoldsPlace walks the same layout, reading only names and
 * skipping payloads, so nothing is built. The current decor is kept as a map iterator plus a flag.
 * SaveWarpState publishes the current place and camera as script globals through
 * WriteWarpStateGlobals.
 */
#include "engine/world/level.h"

#include <algorithm>
#include <new>

#include "engine/base/log.h"
#include "engine/files/file_manager.h"
#include "engine/script/script_manager.h"
#include "engine/world/decor.h"
#include "engine/world/record_reader.h"
#include "engine/world/scene.h"
#include "engine/world/world_host.h"
#include "lua40/lua.h"

// Deletes every decor the level owns; a half-built level rejected by Create is freed the same way.
CLevel::~CLevel() { DestroyDecors(); }

// Both outputs are cleared first, so every false return leaves level null and name empty.
bool CLevel::Create(const char* file, std::string& name, CLevel*& level) {
  level = nullptr;
  name.clear();
  CFileManager* files = GetWorldHost()->GetFileManager();
  int32_t handle = 0;
  // An empty name names no file: it never opens a folder.
  if (!files || !file || !*file) return false;
  if (!files->Open(&handle, file, "rb")) {
    files->Close(handle);
    return false;
  }
  // A failed allocation only turns ok false, so the handle is still closed below.
  CLevel* built = new (std::nothrow) CLevel();
  bool ok = built != nullptr;
  CRecordReader reader(*files, handle);
  uint32_t count = 0;
  if (ok) {
    built->m_fileName = file;
    ok = reader.ReadText(built->m_name) && reader.ReadCount(count, kMinDecorRecord);
    // The reader tells which failure it was: a level name over its length limit, or a file that
    // ended early.
    if (!ok)
      LogMessage(reader.TextTooLong() ? "Erreur( CLevel \\ Create ) : Erreur nom de level trop long dans %.200s !"
                                      : "Erreur( CLevel \\ Create ) : Erreur fichier level %.200s tronque !",
                 file);
  }
  for (uint32_t i = 0; ok && i < count; ++i) {
    std::string decorName;
    CDecor* decor = nullptr;
    // AddDecor refuses a second decor of the same name; the level then does not hold it, so it is
    // deleted here. Deleting a null decor from a failed Create does nothing.
    ok = CDecor::Create(reader, decorName, decor, built) && built->AddDecor(decorName, decor);
    if (!ok) delete decor;
  }
  // Nothing may follow the last decor: trailing bytes mean the counts lied.
  if (ok && reader.Remaining() > 0) {
    LogMessage("Erreur( CLevel \\ Create ) : Erreur donnees en trop dans %.200s !", file);
    ok = false;
  }
  files->Close(handle);
  // Deleting the level also deletes the decors already added to it.
  if (!ok) {
    delete built;
    return false;
  }
  name = built->m_name;
  level = built;
  return true;
}

// Mirrors Create's layout: level name and decor count; per decor its name and scene count; per
// scene its type, name, script, volume and item count; then the items, an optional ambiance
// record, and the decor's ambiance record and database name.
bool CLevel::HoldsPlace(const std::string& file, const std::string& level, const std::string& decor,
                        const std::string& scene) {
  CFileManager* files = GetWorldHost()->GetFileManager();
  if (!files || !IsContainedFileName(file.c_str())) return false;
  int32_t handle = 0;
  if (!files->Open(&handle, file.c_str(), "rb")) {
    files->Close(handle);
    return false;
  }
  // Only the names are read: building the level would run its scenes'
  // scripts. The whole file is passed over with the checks Create makes.
  CRecordReader reader(*files, handle);
  std::string name;
  uint32_t decors = 0;
  bool ok = reader.ReadText(name) && reader.ReadCount(decors, kMinDecorRecord);
  bool found = false;
  for (uint32_t d = 0; ok && d < decors; ++d) {
    std::string decorName, databaseName;
    uint32_t scenes = 0;
    ok = reader.ReadText(decorName) && reader.ReadCount(scenes, kMinSceneRecord);
    for (uint32_t s = 0; ok && s < scenes; ++s) {
      int32_t type = 0;
      float volume = 0.0f;
      std::string sceneName, script;
      uint32_t items = 0;
      ok = reader.ReadInt32(type) && reader.ReadText(sceneName) && reader.ReadText(script) &&
           reader.ReadFloat(volume) && reader.ReadCount(items, kMinItemRecord);
      // A match is only noted and the walk goes on, so a file damaged after the matching scene
      // still answers false.
      found = found || (ok && name == level && decorName == decor && sceneName == scene);
      for (uint32_t i = 0; ok && i < items; ++i) {
        std::string itemName, typeName;
        int32_t size = 0;
        // Item payloads are stepped over by their stored size; a negative size counts as zero, so
        // a size of -5 seeks to Tell() + 0.
        ok = reader.ReadText(itemName) && reader.ReadText(typeName) && reader.ReadInt32(size) &&
             reader.SeekTo(reader.Tell() + std::max<int32_t>(size, 0));
      }
      // Only scenes whose type is not 1 carry an ambiance record of their own.
      ok = ok && (type == 1 || SkipAmbianceRecord(reader));
    }
    ok = ok && SkipAmbianceRecord(reader) && reader.ReadText(databaseName);
  }
  ok = ok && reader.Remaining() == 0;
  files->Close(handle);
  return ok && found;
}

// On a duplicate name the map keeps its entry and this answers false; the caller still owns the
// decor.
bool CLevel::AddDecor(const std::string& name, CDecor* decor) {
  return m_decors.emplace(name, decor).second;
}

CDecor* CLevel::FindDecor(const std::string& name) const {
  auto found = m_decors.find(name);
  return found == m_decors.end() ? nullptr : found->second;
}

CScene* CLevel::GetCurScene() const {
  CDecor* decor = GetCurDecor();
  return decor ? decor->GetCurScene() : nullptr;
}

// A null name is looked up as the empty name. Choosing the decor that is already current answers
// true without deactivating or activating it.
bool CLevel::SetCurDecor(const char* name) {
  auto found = m_decors.find(name ? name : "");
  if (found == m_decors.end()) return false;
  if (m_hasCurDecor && m_curDecor == found) return true;
  // The leave scripts may unload the level.
  CWatch<CLevel> self(this);
  if (m_hasCurDecor) m_curDecor->second->Deactivate();
  // If the level went away during Deactivate, no member is touched.
  if (!self) return false;
  // The new decor is already current when its Activate runs.
  m_curDecor = found;
  m_hasCurDecor = true;
  found->second->Activate();
  return true;
}

bool CLevel::SetCurScene(const char* name) {
  CDecor* decor = GetCurDecor();
  return decor && decor->SetCurScene(name);
}

bool CLevel::SetView(const char* view, bool smooth) {
  CDecor* decor = GetCurDecor();
  return decor && decor->SetView(view, smooth);
}

void CLevel::SetCurCamera(const CQuaternion& rotation, const C3DVector& position, float fov) {
  if (CDecor* decor = GetCurDecor()) decor->SetCurCamera(rotation, position, fov);
}

float CLevel::AngleToView(const char* view, bool vertical) {
  CDecor* decor = GetCurDecor();
  return decor ? decor->AngleToView(view, vertical) : 0.0f;
}

// Answers false only when the decor's Deactivate destroyed the level; the current decor is then
// left as it was.
bool CLevel::DeactivateCurDecor() {
  if (m_hasCurDecor) {
    CWatch<CLevel> self(this);
    m_curDecor->second->Deactivate();
    if (!self) return false;
    m_hasCurDecor = false;
    m_curDecor = m_decors.end();
  }
  return true;
}

void CLevel::DestroyDecors() {
  // Current is cleared before any decor is deleted, so GetCurDecor answers null while the decors'
  // destructors run.
  m_hasCurDecor = false;
  m_curDecor = m_decors.end();
  for (auto& entry : m_decors) delete entry.second;
  m_decors.clear();
  m_curDecor = m_decors.end();
}

void CLevel::GetCurrentPlace(std::string& decor, std::string& shortcut, std::string& scene) const {
  decor.clear();
  shortcut.clear();
  scene.clear();
  CDecor* current = GetCurDecor();
  if (!current) return;
  decor = current->GetName();
  shortcut = current->GetDatabaseName();
  if (CScene* s = current->GetCurScene()) scene = s->GetName();
}

// Three cases: no current scene writes the names down to the decor and logs; a scene of a type
// other than 0 adds its name; a type-0 scene also writes the camera.
void CLevel::SaveWarpState() {
  CDecor* decor = GetCurDecor();
  if (!decor) return;
  CScene* scene = decor->GetCurScene();
  if (!scene) {
    WriteWarpStateGlobals(m_fileName.c_str(), m_name.c_str(), decor->GetName().c_str(), nullptr, nullptr, nullptr,
                          nullptr);
    LogMessage("Bad scene ptr : savewarpstate");
    return;
  }
  if (scene->GetType() != 0) {
    WriteWarpStateGlobals(m_fileName.c_str(), m_name.c_str(), decor->GetName().c_str(), scene->GetName().c_str(),
                          nullptr, nullptr, nullptr);
    return;
  }
  // Starts from the identity rotation and the origin.
  CQuaternion rotation(0.0f, 0.0f, 0.0f, 1.0f);
  C3DVector position(0.0f, 0.0f, 0.0f);
  scene->GetCameraRotation(rotation);
  scene->GetCameraPosition(position);
  const float fov = scene->GetCameraFOV();
  WriteWarpStateGlobals(m_fileName.c_str(), m_name.c_str(), decor->GetName().c_str(), scene->GetName().c_str(),
                        &rotation, &position, &fov);
}

// Without a script manager or Lua state nothing is written.
void WriteWarpStateGlobals(const char* levelFile, const char* level, const char* decor, const char* scene,
                           const CQuaternion* rotation, const C3DVector* position, const float* fov) {
  CScriptManager* scripts = GetWorldHost()->GetScriptManager();
  lua_State* L = scripts ? scripts->GetLuaState() : nullptr;
  if (!L) return;
  // A null value is set as nil, so the global left by an earlier save is cleared rather than kept.
  auto setText = [L](const char* global, const char* value) {
    if (value)
      lua_pushstring(L, value);
    else
      lua_pushnil(L);
    lua_setglobal(L, global);
  };
  auto setNumber = [L](const char* global, double value) {
    lua_pushnumber(L, value);
    lua_setglobal(L, global);
  };
  setText("CurLevelFile", levelFile);
  setText("CurLevel", level);
  setText("CurDecor", decor);
  setText("CurScene", scene);
  // Rotation x, y, z and w go to indexes 0 to 3; the numbers are widened to double for Lua.
  if (rotation) {
    setNumber("CurViewQuaternion0", rotation->x);
    setNumber("CurViewQuaternion1", rotation->y);
    setNumber("CurViewQuaternion2", rotation->z);
    setNumber("CurViewQuaternion3", rotation->w);
  }
  if (position) {
    setNumber("CurViewTranslation0", position->x);
    setNumber("CurViewTranslation1", position->y);
    setNumber("CurViewTranslation2", position->z);
  }
  if (fov) setNumber("CurViewFOV", *fov);
}
