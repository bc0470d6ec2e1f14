// CSoundManagerEx: the game-side sound manager. A set of CSounds addressed
// by name, the fades in progress, the script that receives the end-of-sound
// notifications, and the per-frame update that advances fades, replays
// looping sounds, reports ended sounds and places the 3D listener. Every
// owner (the core, each screen, interface, menu and current decor) has one;
// the four volume categories are shared by all.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/base/watch.h"

// Watchable: a script told of a sound may end the screen that owns the
// manager, and with it the manager.
class CSoundManagerEx : public CWatchTarget {
 public:
  // Every manager uses the one library manager started with the sound system;
  // a test may hand another.
  CSoundManagerEx();
  explicit CSoundManagerEx(CSoundManager* library);
  virtual ~CSoundManagerEx();
  CSoundManagerEx(const CSoundManagerEx&) = delete;
  CSoundManagerEx& operator=(const CSoundManagerEx&) = delete;

  struct FadeEntry {
    CSound* sound = nullptr;
    int32_t target = 0;
    int32_t start = 0;
    float rate = 0.0f;  // volume units per second; negative for a fade down
  };

  bool CreateSound(const char* name, const char* file, int32_t category, bool destroyAtEnd, bool preload);
  bool CreateStream(const char* name, const char* file, int32_t category, bool destroyAtEnd);
  bool DestroySound(const char* name);
  bool HasSound(const char* name) const;
  CSound* GetNameSnd(const char* name);

  bool IsSndPlaying(const char* name);
  bool PlaySound(const char* name, int32_t loops, bool loop);
  bool PlaySound(const char* name, CSM3DParams* params, int32_t loops, bool loop);
  bool PlaySoundAtItem(const char* name, int32_t loops, const char* item, const char* state);
  bool StopSound(const char* name);
  bool PauseSound(const char* name);
  bool ResumeSound(const char* name);
  bool SetSoundVolume(const char* name, uint32_t volume);
  bool SetSoundPanning(const char* name, int32_t pan);
  bool SetSoundPitch(const char* name, int32_t step);
  bool SetSoundFrequency(const char* name, int32_t hertz);
  bool SetPlayPositionSnd(const char* name, uint32_t milliseconds);
  bool Update3DInfo(const char* name, CSM3DParams* params);
  int32_t GetSoundVolume(const char* name);
  int32_t GetSoundPanning(const char* name);
  int32_t GetSoundPitch(const char* name);

  bool FadeInSound(const char* name, int32_t duration, int32_t start, int32_t end, int32_t loops);
  bool FadeOutSound(const char* name, int32_t duration, int32_t start, int32_t end);
  bool FadeSound(const char* name, int32_t duration, int32_t start, int32_t end);

  bool SetSfxVolume(float volume);
  bool SetVoiceVolume(float volume);
  bool SetAmbientVolume(float volume);
  bool SetSfx3dVolume(float volume);
  static float GetSfxVolume();
  static float GetVoiceVolume();
  static float GetAmbientVolume();
  static float GetSfx3dVolume();

  void SetScript(int32_t script) { m_script = script; }
  int32_t GetScript() const { return m_script; }

  void Update(uint32_t time);
  void StopAllSounds();
  void PauseAllSounds();
  void ResumeAllSounds();
  void ScaleAllFrequencies(float factor);
  void AttenuateCategorySounds(float factor);
  void RestoreCategorySounds();
  void DestroyAllSounds();
  void DestroyVoiceSounds();
  bool IsValid() const { return true; }

  void NotifySoundEvent(const char* name, bool looped, bool ended, int32_t category);
  void NotifySoundStopped(const char* name);

  // For tests and owners that inspect the state.
  const std::vector<FadeEntry>& GetFades() const { return m_fades; }
  size_t GetSoundCount() const { return m_sounds.size(); }
  int32_t GetLastUpdateTime() const { return m_lastUpdate; }
  static void ClearAttenuationMemory();

 private:
  bool SetCategoryVolume(int32_t category, float volume, const char* operation);
  // Removes the sound's fade entry; a fade down in progress first puts the
  // sound back to the volume it started from.
  void RemoveFade(CSound* sound, bool restore);
  // The sounds by name, as they stood before a walk whose steps may run
  // scripts. A sound is known by its watch, never by its address: a sound
  // that a script destroyed, and another made under its name (which may
  // take its address), are told apart.
  struct Entry {
    std::string name;
    CWatch<CSound> sound;
  };
  std::vector<Entry> Snapshot() const;
  // The sound watched when the name still holds that very sound; else null.
  CSound* Find(const std::string& name, const CWatch<CSound>& sound) const;
  // Deletes the sound watched when the name still holds it.
  void EraseSound(const std::string& name, const CWatch<CSound>& sound);
  bool CreateImpl(const char* name, const char* file, int32_t category, bool destroyAtEnd, bool preload,
                  bool streamed);

  int32_t m_lastUpdate = -1;
  std::vector<FadeEntry> m_fades;
  std::map<std::string, CSound*> m_sounds;
  int32_t m_script = -1;
  CSoundManager* m_library;

  static std::map<std::string, int32_t> s_attenuation;
};
