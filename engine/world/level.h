// CLevel: the unit of game content read from one level file, a named set of
// decors of which one is current. The core keeps the loaded levels by name
// and reaches the current decor and scene through the current level.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/base/quaternion.h"
#include "engine/base/watch.h"
#include "engine/base/vector.h"

class CDecor;
class CScene;

// A watch target: its decors' scripts may unload it.
class CLevel : public CWatchTarget {
 public:
  CLevel() : m_curDecor(m_decors.end()) {}
  virtual ~CLevel();
  CLevel(const CLevel&) = delete;
  CLevel& operator=(const CLevel&) = delete;

  // Reads the level file. On false the out level is null: nothing of a
  // damaged file stays loaded. Logs nothing when the file cannot be opened.
  static bool Create(const char* file, std::string& name, CLevel*& level);
  // Whether the level file, inside the data folder, reads as the level of
  // that name with that decor and that scene in it. Only its records' names
  // are read: nothing of the level is built and no script of it runs.
  static bool HoldsPlace(const std::string& file, const std::string& level, const std::string& decor,
                         const std::string& scene);

  bool AddDecor(const std::string& name, CDecor* decor);
  bool SetCurDecor(const char* name);
  bool SetCurScene(const char* name);
  bool SetView(const char* view, bool smooth);
  void SetCurCamera(const CQuaternion& rotation, const C3DVector& position, float fov);
  float AngleToView(const char* view, bool vertical);
  // Writes the warp state into the script globals; nothing without a
  // current decor.
  void SaveWarpState();
  bool DeactivateCurDecor();
  void DestroyDecors();

  const std::string& GetName() const { return m_name; }
  const std::string& GetFileName() const { return m_fileName; }
  CDecor* GetCurDecor() const { return m_hasCurDecor ? m_curDecor->second : nullptr; }
  CScene* GetCurScene() const;
  CDecor* FindDecor(const std::string& name) const;
  const std::map<std::string, CDecor*>& GetDecors() const { return m_decors; }
  // The current decor's name and short cut and the current scene's name;
  // empty when there is none.
  void GetCurrentPlace(std::string& decor, std::string& shortcut, std::string& scene) const;

 private:
  std::map<std::string, CDecor*> m_decors;
  std::map<std::string, CDecor*>::iterator m_curDecor;
  bool m_hasCurDecor = false;
  std::string m_fileName;
  std::string m_name;
};

// Writes the twelve warp-state globals: the four names (null ones become
// nil), then, when given, the view rotation, position and field of view.
void WriteWarpStateGlobals(const char* levelFile, const char* level, const char* decor, const char* scene,
                           const CQuaternion* rotation, const C3DVector* position, const float* fov);
