// CDecor: a set of scenes that share a 3D scene database and a sound
// environment. The decor owns its scenes and makes one of them current; while
// its level keeps it current it owns the sound manager its scenes play in,
// runs its decor-wide ambiance, keeps the saved states of its sprite
// animations and hands the 3D items of one scene to the next.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/ambiance.h"
#include "engine/base/frame.h"
#include "engine/base/watch.h"
#include "engine/math3d/camera.h"
#include "engine/world/sprite_state.h"

class CItem;
class CLevel;
class CRecordReader;
class CScene;
class CSoundManagerEx;

// A watch target: a scene's scripts, run from the decor, may unload the
// level and the decor with it.
class CDecor : public CWatchTarget {
 public:
  static constexpr int32_t kAmbianceSlots = 5;

  CDecor();
  virtual ~CDecor();
  CDecor(const CDecor&) = delete;
  CDecor& operator=(const CDecor&) = delete;

  // Reads a decor record at the reader's position. On false the decor built
  // so far is left in the out pointer for the caller to delete.
  static bool Create(CRecordReader& reader, std::string& name, CDecor*& decor, CLevel* level);

  bool AddScene(const std::string& name, CScene* scene);
  bool SetCurScene(const char* name);
  CScene* FindScene(const char* name);
  void Activate();
  void Deactivate();
  void Update(int32_t ms);
  void UpdateAmbiance();
  void SwitchAmbiance(int32_t oldSlot, int32_t newSlot);
  bool SetView(const char* view, bool smooth);
  void SetCurCamera(const CQuaternion& rotation, const C3DVector& position, float fov);
  float AngleToView(const char* view, bool vertical);
  // Builds the frames and cameras from the scene database; false when the
  // database cannot be read (logged).
  bool LoadFrames();
  std::pair<bool, CFrame> GetFrame(const std::string& name) const;
  void GetCurrentWarpFrame(CFrame& frame) const;
  CCamera* FindCamera(const std::string& name);
  void KeepItems(const std::vector<CItem*>& items);
  CItem* TakeKeptItem(const std::string& name);
  void DeleteKeptItems();
  void CacheScene(const char* name);
  void FlushScene(const char* name);

  const std::string& GetName() const { return m_name; }
  const std::string& GetDatabaseName() const { return m_databaseName; }
  CLevel* GetLevel() const { return m_level; }
  CScene* GetCurScene() const { return m_hasCurScene ? m_curScene->second : nullptr; }
  CSoundManagerEx* GetSoundManager() const { return m_soundManager; }
  bool IsAmbianceRunning() const { return m_ambianceRunning; }
  // Starts the decor ambiance of the current slot when it is not running.
  void StartAmbiance();
  CAmbiance& GetAmbiance(int32_t slot) { return m_ambiances[slot]; }
  std::map<std::string, std::string>& GetSoundNames() { return m_soundNames; }
  // The states of the sprite-world animations of the decor's scenes.
  CSpwStateMemory& GetSpwStates() { return m_spwStates; }
  const std::vector<CItem*>& GetKeptItems() const { return m_keptItems; }
  const std::map<std::string, CScene*>& GetScenes() const { return m_scenes; }
  const std::map<std::string, CFrame>& GetFrames() const { return m_frames; }
  const std::vector<CCamera>& GetCameras() const { return m_cameras; }
  std::vector<CCamera>& GetCameras() { return m_cameras; }

 private:
  void DeleteSoundManager();

  std::vector<CItem*> m_keptItems;  // owned until a scene takes one over
  std::map<std::string, std::string> m_soundNames;
  CSpwStateMemory m_spwStates;
  CLevel* m_level = nullptr;  // the level that owns the decor and deletes it
  std::map<std::string, CScene*> m_scenes;
  std::map<std::string, CScene*>::iterator m_curScene;
  bool m_hasCurScene = false;
  CSoundManagerEx* m_soundManager = nullptr;
  std::string m_name;
  CAmbiance m_ambiances[kAmbianceSlots];
  bool m_ambianceRunning = false;
  std::string m_databaseName;
  std::map<std::string, CFrame> m_frames;
  std::vector<CCamera> m_cameras;
};
