// CAmbiance: the ambient sound list of a scene or a decor. A few named
// sounds, each with its volume, pan, pitch, a probability and a period, that
// play at random moments (or permanently) while the scene or decor is active.
// When a decor and one of its scenes list the same sound, only the ambiance
// started last drives it (the registry of owners).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CSoundManagerEx;

struct AmbientSound {
  std::string name;
  int32_t volume = 100;
  int32_t pan = 0;
  int32_t pitch = 0;
  int32_t probability = 100;
  int32_t period = 0;
  int32_t lastTime = -1;
  bool created = false;
};

class CAmbiance {
 public:
  CAmbiance() = default;
  virtual ~CAmbiance();
  CAmbiance(const CAmbiance&) = delete;
  CAmbiance& operator=(const CAmbiance&) = delete;

  // Empties the ambiance and reads one record at the current position of a
  // file manager handle.
  bool Read(int32_t handle);
  void Start(CSoundManagerEx* sounds);
  void Update(CSoundManagerEx* sounds, uint32_t time);
  void Stop(CSoundManagerEx* sounds);

  void Add(int32_t index, const AmbientSound& sound) { m_sounds[index] = sound; }
  const std::map<int32_t, AmbientSound>& GetSounds() const { return m_sounds; }

 private:
  bool OnTop(const std::string& name) const;

  std::map<int32_t, AmbientSound> m_sounds;
};

// The ambiances that started each sound name and have not stopped, the
// latest last.
std::map<std::string, std::vector<CAmbiance*>>& AmbientSoundOwners();
