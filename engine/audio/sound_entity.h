// CSoundEntity: a source of sound placed in 3D space. A set of sound names
// of which, each time none plays and a period has passed, one is drawn at
// random and, with a given probability, played at the entity's position with
// its volume, pitch and distances. Sprite-automaton states and 3D items read
// theirs from their data files; scripts create named ones.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/audio/sound_manager.h"
#include "engine/base/watch.h"

class CSound;
class CSoundManagerEx;

// Watchable: stopping a sound tells the scripts at once, and a script may
// delete the entity (its item's record, a script's entity of the name).
class CSoundEntity : public CWatchTarget {
 public:
  // The 3D record is filled through the library manager started with the
  // sound system; a test may hand another.
  CSoundEntity();
  explicit CSoundEntity(CSoundManager* library);
  virtual ~CSoundEntity();
  CSoundEntity(const CSoundEntity&) = delete;
  CSoundEntity& operator=(const CSoundEntity&) = delete;

  // Reads the entity record at the current position of a file manager handle.
  bool Load(int32_t handle);
  bool Bind();
  bool CreateSounds(CSoundManagerEx* sounds);
  bool DestroySounds(CSoundManagerEx* sounds);
  // Each stop tells the scripts at once: the walk ends when they deleted
  // the entity or the manager. The caller reads nothing of what the scripts
  // may have deleted without a watch of its own.
  bool Stop(CSoundManagerEx* sounds);
  void ResetTimer() { m_lastTime = -2; }
  bool Update(CSoundManagerEx* sounds, const float position[3], uint32_t time);
  bool PlayAt(CSoundManagerEx* sounds, const float position[3], uint32_t time);
  const float* GetPosition() const { return m_position; }

  // The fields that scripts set on the entities they create.
  void AddSound(const char* name);
  void SetVolume(int32_t volume) { m_volume = volume; }
  void SetPitch(int32_t step) { m_pitch = step; }
  void SetProbability(int32_t percent) { m_probability = percent; }
  void SetDistances(float minimum, float maximum) { m_minDistance = minimum, m_maxDistance = maximum; }
  // -2: no period, not one-shot, no library loop; -1: one-shot; otherwise
  // the period in seconds.
  void SetPeriodCode(int32_t code);

  const std::map<std::string, CSound*>& GetSounds() const { return m_sounds; }
  CSM3DParams& GetParams() { return m_params; }
  int32_t GetVolume() const { return m_volume; }
  int32_t GetPitch() const { return m_pitch; }
  int32_t GetProbability() const { return m_probability; }
  float GetMinDistance() const { return m_minDistance; }
  float GetMaxDistance() const { return m_maxDistance; }
  int32_t GetPeriod() const { return m_period; }
  int32_t GetLastTime() const { return m_lastTime; }
  bool IsOneShot() const { return m_oneShot; }
  // The record gave the period -1 (one-shot).
  bool HasOneShotPeriod() const { return m_oneShot && m_loop; }
  bool IsLoop() const { return m_loop; }

 private:
  void PlaceRecord(const float position[3]);

  std::map<std::string, CSound*> m_sounds;  // the slots stay empty
  CSM3DParams m_params;
  int32_t m_volume = 100;
  int32_t m_pitch = 0;
  int32_t m_probability = 100;
  float m_minDistance = 1000.0f;
  float m_maxDistance = 5000.0f;
  int32_t m_period = -1;
  int32_t m_lastTime = -2;
  bool m_oneShot = true;
  bool m_loop = false;
  float m_position[3] = {0.0f, 0.0f, 0.0f};
  CSoundManager* m_library;
};
