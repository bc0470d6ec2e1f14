// The game-side sound manager.
#include "engine/audio/sound_manager_ex.h"

#include <new>

#include "engine/audio/audio_seams.h"
#include "engine/audio/sound_system.h"

// Shared by every manager and keyed by sound name alone: AttenuateCategorySounds writes it,
// RestoreCategorySounds reads it, and only ClearAttenuationMemory empties it, so the last
// attenuation of a name wins whichever manager made it.
std::map<std::string, int32_t> CSoundManagerEx::s_attenuation;

// The operation name is pasted in by string-literal concatenation, so op must be a literal.
#define SMX_INVALID(op) audio::Log("Erreur( CSoundManagerEx \\ " op " ) : Argument invalide !\n")

CSoundManagerEx::CSoundManagerEx() : m_library(&GetSoundManager()) {}

CSoundManagerEx::CSoundManagerEx(CSoundManager* library) : m_library(library) {}

// Goes through DestroyAllSounds, so every owned sound is deleted and no script is told of it.
CSoundManagerEx::~CSoundManagerEx() { DestroyAllSounds(); }

void CSoundManagerEx::ClearAttenuationMemory() { s_attenuation.clear(); }

// A null name gives null silently; an unknown name is logged. Every name-based operation below
// looks its sound up here, so each miss logs once per call.
CSound* CSoundManagerEx::GetNameSnd(const char* name) {
  if (!name) return nullptr;
  auto it = m_sounds.find(name);
  if (it == m_sounds.end()) {
    audio::Log("Erreur( CSoundManagerEx \\ GetNameSnd ) : Son introuvable : <%s> !\n", name);
    return nullptr;
  }
  return it->second;
}

bool CSoundManagerEx::HasSound(const char* name) const { return name && m_sounds.count(name) != 0; }

// Entries follow the map's order, sorted by name. Each one holds a watch on its sound, so Find can
// later tell whether that very sound is still there.
std::vector<CSoundManagerEx::Entry> CSoundManagerEx::Snapshot() const {
  std::vector<Entry> entries(m_sounds.size());
  auto entry = entries.begin();
  for (const auto& [name, sound] : m_sounds) {
    entry->name = name;
    entry->sound = sound;
    ++entry;
  }
  return entries;
}

// Two checks are needed. The watch fails once the sound was deleted, even if a new sound now sits
// at its address. The lookup fails once the name was destroyed or given another sound.
CSound* CSoundManagerEx::Find(const std::string& name, const CWatch<CSound>& sound) const {
  CSound* known = sound.Get();
  if (!known) return nullptr;
  auto it = m_sounds.find(name);
  return it != m_sounds.end() && it->second == known ? known : nullptr;
}

// At most one entry goes, because FadeSound removes any old fade before adding one. With restore,
// only a fade down puts back its start volume: a fade 100→0 cut off at 40 returns the sound to
// 100. The return right after erase keeps the now-invalid iterator from being advanced.
void CSoundManagerEx::RemoveFade(CSound* sound, bool restore) {
  for (auto it = m_fades.begin(); it != m_fades.end(); ++it) {
    if (it->sound != sound) continue;
    if (restore && it->rate < 0.0f) sound->SetVolume(static_cast<float>(it->start));
    m_fades.erase(it);
    return;
  }
}

// The fade entry goes before the delete, so m_fades never keeps a pointer to a freed sound.
void CSoundManagerEx::EraseSound(const std::string& name, const CWatch<CSound>& watched) {
  CSound* sound = Find(name, watched);
  if (!sound) return;
  m_sounds.erase(name);
  RemoveFade(sound, false);
  delete sound;
}

// A duplicate name fails without a log and leaves the existing sound untouched. The nothrow new
// turns an allocation failure into a log and false. A sound whose Create or CreateStream fails is
// deleted, so the map holds only sounds that were made.
bool CSoundManagerEx::CreateImpl(const char* name, const char* file, int32_t category, bool destroyAtEnd,
                                 bool preload, bool streamed) {
  if (m_sounds.count(name)) return false;
  auto* sound = new (std::nothrow) CSound;
  if (!sound) {
    if (streamed) audio::Log("Erreur( CSoundManagerEx \\ CreateStream ) : Erreur d'allocation mémoire !\n");
    else audio::Log("Erreur( CSoundManagerEx \\ CreateSound ) : Erreur d'allocation mémoire !\n");
    return false;
  }
  const bool ok = streamed ? sound->CreateStream(file, category, destroyAtEnd, m_library)
                           : sound->Create(file, category, destroyAtEnd, preload, m_library);
  if (!ok) {
    delete sound;
    return false;
  }
  m_sounds[name] = sound;
  return true;
}

bool CSoundManagerEx::CreateSound(const char* name, const char* file, int32_t category, bool destroyAtEnd,
                                  bool preload) {
  // Unlike CreateStream, an empty file name is let through here.
  if (!name || !file) {
    SMX_INVALID("CreateSound");
    return false;
  }
  return CreateImpl(name, file, category, destroyAtEnd, preload, false);
}

bool CSoundManagerEx::CreateStream(const char* name, const char* file, int32_t category, bool destroyAtEnd) {
  if (!name || !file || !*file) {
    SMX_INVALID("CreateStream");
    return false;
  }
  return CreateImpl(name, file, category, destroyAtEnd, false, true);
}

// Null and empty names get distinct logs; an unknown name returns false without any log, unlike
// lookups through GetNameSnd.
bool CSoundManagerEx::DestroySound(const char* name) {
  if (!name) {
    audio::Log("Erreur( CSoundManagerEx \\ DestroySound ) : Argument invalide( ptr ) !\n");
    return false;
  }
  if (!*name) {
    audio::Log("Erreur( CSoundManagerEx \\ DestroySound ) : Argument invalide( vide ) !\n");
    return false;
  }
  auto it = m_sounds.find(name);
  if (it == m_sounds.end()) return false;
  CSound* sound = it->second;
  m_sounds.erase(it);
  RemoveFade(sound, false);
  delete sound;
  return true;
}

bool CSoundManagerEx::IsSndPlaying(const char* name) {
  if (!name) {
    SMX_INVALID("IsSndPlaying");
    return false;
  }
  CSound* s = GetNameSnd(name);
  return s && s->IsPlaying();
}

bool CSoundManagerEx::PlaySound(const char* name, int32_t loops, bool loop) {
  if (!name) {
    SMX_INVALID("PlaySound");
    return false;
  }
  CSound* s = GetNameSnd(name);
  if (!s) return false;
  // Any fade in progress is cancelled first, and a fade down is restored to its start volume, so
  // the replay starts from the volume before the fade.
  RemoveFade(s, true);
  return s->Play(loops, loop);
}

bool CSoundManagerEx::PlaySound(const char* name, CSM3DParams* params, int32_t loops, bool loop) {
  if (!name) {
    SMX_INVALID("PlaySound");
    return false;
  }
  CSound* s = GetNameSnd(name);
  if (!s) return false;
  RemoveFade(s, true);
  return s->Play(params, loops, loop);
}

bool CSoundManagerEx::PlaySoundAtItem(const char* name, int32_t loops, const char* item, const char* state) {
  // Without a current scene there is no sprite point to play at.
  CSM3DParams* params = audio::FindSpritePointParams(item, state);
  if (!params) return false;
  return PlaySound(name, params, loops, false);
}

bool CSoundManagerEx::StopSound(const char* nameText) {
  if (!nameText) {
    SMX_INVALID("StopSound");
    return false;
  }
  const std::string name = nameText;  // the caller's text may go with the sound
  CSound* s = GetNameSnd(name.c_str());
  if (!s) return false;
  RemoveFade(s, true);
  // The stop result is returned whatever happens next, and scripts are told of the stop even when
  // Stop failed.
  const bool result = s->Stop();
  const CWatch<CSoundManagerEx> self(this);
  const CWatch<CSound> stopped(s);
  NotifySoundStopped(name.c_str());
  // The script told of the stop may have ended the manager's owner, or
  // destroyed or replaced the sound.
  if (!self) return result;
  // The sound is looked up again by name and watch, because the script may have deleted it or put
  // another sound under the name. Only that same sound, if marked destroy-at-end, is destroyed.
  if (CSound* same = Find(name, stopped); same && same->IsDestroyAtEnd()) DestroySound(name.c_str());
  return result;
}

bool CSoundManagerEx::PauseSound(const char* name) {
  if (!name) {
    SMX_INVALID("PauseSound");
    return false;
  }
  CSound* s = GetNameSnd(name);
  return s && s->Pause();
}

bool CSoundManagerEx::ResumeSound(const char* name) {
  if (!name) {
    SMX_INVALID("ResumeSound");
    return false;
  }
  CSound* s = GetNameSnd(name);
  return s && s->Resume();
}

bool CSoundManagerEx::SetSoundVolume(const char* name, uint32_t volume) {
  if (!name) {
    SMX_INVALID("SetSoundVolume");
    return false;
  }
  CSound* s = GetNameSnd(name);
  // The volume is passed on as a float with no range check here.
  return s && s->SetVolume(static_cast<float>(volume));
}

bool CSoundManagerEx::SetSoundPanning(const char* name, int32_t pan) {
  if (!name) {
    SMX_INVALID("SetSoundPanning");
    return false;
  }
  CSound* s = GetNameSnd(name);
  return s && s->SetPan(pan);
}

bool CSoundManagerEx::SetSoundPitch(const char* name, int32_t step) {
  if (!name) {
    SMX_INVALID("SetSoundPitch");
    return false;
  }
  CSound* s = GetNameSnd(name);
  return s && s->SetPitch(step);
}

bool CSoundManagerEx::SetSoundFrequency(const char* name, int32_t hertz) {
  if (!name) {
    SMX_INVALID("SetSoundPitch");
    return false;
  }
  CSound* s = GetNameSnd(name);
  return s && s->SetFrequency(hertz);
}

bool CSoundManagerEx::SetPlayPositionSnd(const char* name, uint32_t milliseconds) {
  if (!name) {
    SMX_INVALID("SetPlayPositionSnd");
    return false;
  }
  CSound* s = GetNameSnd(name);
  return s && s->SetPlayPosition(milliseconds);
}

bool CSoundManagerEx::Update3DInfo(const char* name, CSM3DParams* params) {
  if (!name) {
    SMX_INVALID("Update3DInfo");
    return false;
  }
  CSound* s = GetNameSnd(name);
  return s && s->Update3DInfo(params);
}

int32_t CSoundManagerEx::GetSoundVolume(const char* name) {
  if (!name) {
    SMX_INVALID("GetSoundVolume");
    return -1;
  }
  CSound* s = GetNameSnd(name);
  // -1 stands for both a null name and an unknown sound; the float volume is truncated toward
  // zero.
  return s ? static_cast<int32_t>(s->GetVolume()) : -1;
}

int32_t CSoundManagerEx::GetSoundPanning(const char* name) {
  if (!name) {
    SMX_INVALID("GetSoundPanning");
    return 0;
  }
  CSound* s = GetNameSnd(name);
  // A missing sound gives 0, which looks the same as a real centred value; GetSoundPitch below
  // does the same.
  return s ? s->GetPan() : 0;
}

int32_t CSoundManagerEx::GetSoundPitch(const char* name) {
  if (!name) {
    SMX_INVALID("GetSoundPitch");
    return 0;
  }
  CSound* s = GetNameSnd(name);
  return s ? s->GetPitch() : 0;
}

// Equal volumes are allowed. The sound plays first and fades only if Play succeeded; because Play
// cancels fades, the new fade must come after it. A null name is rejected inside PlaySound.
bool CSoundManagerEx::FadeInSound(const char* name, int32_t duration, int32_t start, int32_t end, int32_t loops) {
  if (end < start) {
    audio::Log("Erreur( CSoundManagerEx \\ FadeInSound ) : Le volume initial doit être inférieur au volume final !\n");
    return false;
  }
  return PlaySound(name, loops, false) && FadeSound(name, duration, start, end);
}

// Nothing is played here. Once the fade reaches its target, Update stops the sound, and deletes it
// if it is marked destroy-at-end.
bool CSoundManagerEx::FadeOutSound(const char* name, int32_t duration, int32_t start, int32_t end) {
  if (start < end) {
    audio::Log("Erreur( CSoundManagerEx \\ FadeOutSound ) : Le volume initial doit être supérieur au volume final !\n");
    return false;
  }
  return FadeSound(name, duration, start, end);
}

// The old fade is dropped without restore, and the start volume is applied at once. The rate is in
// units per second: 0→100 over 2000 ms gives (100−0)·1000/2000 = 50. With a duration of 0 or less,
// 0→100 gives 100000, so a step of 1 ms already reaches the target.
bool CSoundManagerEx::FadeSound(const char* name, int32_t duration, int32_t start, int32_t end) {
  if (!name) return false;
  CSound* s = GetNameSnd(name);
  if (!s) return false;
  RemoveFade(s, false);
  s->SetVolume(static_cast<float>(start));
  // A fade of no duration completes at the next step instead of dividing by zero.
  const float ms = duration > 0 ? static_cast<float>(duration) : 1.0f;
  m_fades.push_back({s, end, start, static_cast<float>(end - start) * 1000.0f / ms});
  return true;
}

bool CSoundManagerEx::SetCategoryVolume(int32_t category, float volume, const char* operation) {
  // The negated form also rejects NaN, which fails both comparisons. 0 and 100 are both accepted.
  if (!(volume >= 0.0f && volume <= 100.0f)) {
    audio::Log("Erreur( CSoundManagerEx \\ %s ) : Argument invalide !\n", operation);
    return false;
  }
  // The factor is static in CSound and so shared by all managers. Only this manager's sounds of
  // the category get their current volume set again, so that CSound can apply the new factor to
  // them.
  CSound::SetCategoryFactor(category, volume * 0.01f);
  for (auto& [name, sound] : m_sounds) {
    if (sound && sound->GetCategory() == category) sound->SetVolume(sound->GetVolume());
  }
  return true;
}

bool CSoundManagerEx::SetSfxVolume(float v) { return SetCategoryVolume(SOUND_CATEGORY_SFX, v, "SetSfxVolume"); }
bool CSoundManagerEx::SetVoiceVolume(float v) { return SetCategoryVolume(SOUND_CATEGORY_VOICE, v, "SetVoiceVolume"); }
bool CSoundManagerEx::SetAmbientVolume(float v) {
  return SetCategoryVolume(SOUND_CATEGORY_AMBIENT, v, "SetAmbientVolume");
}
bool CSoundManagerEx::SetSfx3dVolume(float v) { return SetCategoryVolume(SOUND_CATEGORY_SFX3D, v, "SetSfx3dVolume"); }
// These getters turn the shared factor back into 0..100 and depend on no manager.
float CSoundManagerEx::GetSfxVolume() { return CSound::GetCategoryFactor(SOUND_CATEGORY_SFX) * 100.0f; }
float CSoundManagerEx::GetVoiceVolume() { return CSound::GetCategoryFactor(SOUND_CATEGORY_VOICE) * 100.0f; }
float CSoundManagerEx::GetAmbientVolume() { return CSound::GetCategoryFactor(SOUND_CATEGORY_AMBIENT) * 100.0f; }
float CSoundManagerEx::GetSfx3dVolume() { return CSound::GetCategoryFactor(SOUND_CATEGORY_SFX3D) * 100.0f; }

void CSoundManagerEx::NotifySoundEvent(const char* name, bool looped, bool ended, int32_t category) {
  // The category is cut to its low byte for the script call.
  const auto byte = static_cast<uint8_t>(category);
  // The first script may end the manager: the second call reads nothing of it.
  const int32_t script = m_script;
  if (script != -1) audio::SoundNotifyScript(script, name, looped, ended, byte);
  const int32_t root = audio::GetRootInterfaceScript();
  // The root interface script is told too, except when it is the manager's own script, so no
  // script gets the same event twice. -1 means no script.
  if (root != -1 && root != script) audio::SoundNotifyScript(root, name, looped, ended, byte);
}

void CSoundManagerEx::NotifySoundStopped(const char* name) {
  auto it = name ? m_sounds.find(name) : m_sounds.end();
  // The category is 0 when the name is null, unknown or holds no sound. StopSound calls this while
  // the sound is still in the map.
  const int32_t category = it != m_sounds.end() && it->second ? it->second->GetCategory() : 0;
  NotifySoundEvent(name, false, true, category);
}

void CSoundManagerEx::Update(uint32_t time) {
  // 1. Ends of play. Scripts told of an end may add, play, stop or destroy
  // sounds of this manager: the scan walks a copy and checks each entry.
  // They may also end the screen that owns the manager: the scan stops there.
  const CWatch<CSoundManagerEx> self(this);
  std::vector<Entry> ended;
  for (const auto& [name, expected] : Snapshot()) {
    CSound* s = Find(name, expected);
    if (!s) {
      // An entry without a sound is reported; a sound destroyed or replaced
      // since the scan began is passed over.
      auto entry = m_sounds.find(name);
      if (entry != m_sounds.end() && !entry->second)
        audio::Log("Erreur ( CSoundManagerEx \\ Update ) : Le son scanné est NULL !\n");
      continue;
    }
    // A paused sound, or one not playing, is neither replayed nor reported.
    if (!s->IsPlaying() || s->IsPaused()) continue;
    // While the library still plays the sound, it only moves on a segment; the end cases below
    // apply once the library has finished.
    if (s->IsLibraryPlaying()) {
      s->AdvanceSegment();
      continue;
    }
    const int32_t category = s->GetCategory();
    const int32_t remaining = s->GetRemainingPlays();
    // A negative count repeats forever. A positive count is decremented, the sound is stopped and
    // played again, and a loop is reported. At zero, the sound stops and an end is reported.
    if (remaining < 0) {
      s->Play(-1, false);
      NotifySoundEvent(name.c_str(), true, false, category);
      if (!self) return;
    } else if (remaining > 0) {
      s->SetRemainingPlays(remaining - 1);
      s->Stop();
      s->Play(remaining, false);
      NotifySoundEvent(name.c_str(), true, false, category);
      if (!self) return;
    } else {
      // This is read before the stop and before scripts run. The deletion is deferred until after
      // the scan.
      const bool destroy = s->IsDestroyAtEnd();
      s->Stop();
      NotifySoundEvent(name.c_str(), false, true, category);
      if (!self) return;
      if (destroy) ended.push_back({name, expected});
    }
  }
  // EraseSound checks the watch again, so a sound that a script replaced under the same name is
  // left alone.
  for (const auto& [name, sound] : ended) EraseSound(name, sound);

  // The first call only records the time: fades start moving and the listener is first placed on
  // the next call.
  if (m_lastUpdate < 0) {
    m_lastUpdate = static_cast<int32_t>(time);
    return;
  }
  // 2. Fades.
  const uint32_t dt = time - static_cast<uint32_t>(m_lastUpdate);
  if (dt > 0) {
    m_lastUpdate = static_cast<int32_t>(time);
    for (size_t i = 0; i < m_fades.size();) {
      // A copy, because the erase below would invalidate a reference. A paused sound's fade is
      // frozen, while m_lastUpdate still advances, so the paused time is never caught up.
      const FadeEntry e = m_fades[i];
      if (e.sound->IsPaused()) {
        ++i;
        continue;
      }
      // The step builds on the current volume, so a volume set during a fade shifts it. At rate 50
      // and dt 16, the volume rises by 0.8.
      const float v = static_cast<float>(dt) * e.rate * 0.001f + e.sound->GetVolume();
      const bool done = (e.rate > 0.0f && v >= static_cast<float>(e.target)) ||
                        (e.rate < 0.0f && v <= static_cast<float>(e.target));
      if (!done) {
        e.sound->SetVolume(v);
        ++i;
        continue;
      }
      // The volume snaps exactly to the target. i is not advanced, because the next entry slides
      // into the erased slot.
      e.sound->SetVolume(static_cast<float>(e.target));
      m_fades.erase(m_fades.begin() + static_cast<std::ptrdiff_t>(i));
      // A finished fade down stops the sound. A destroy-at-end sound is then unmapped and deleted
      // here, without any script notification; its fade entry is already gone.
      if (e.rate < 0.0f) {
        e.sound->Stop();
        if (e.sound->IsDestroyAtEnd()) {
          for (auto it = m_sounds.begin(); it != m_sounds.end(); ++it) {
            if (it->second != e.sound) continue;
            m_sounds.erase(it);
            delete e.sound;
            break;
          }
        }
      }
    }
  }
  // 3. The listener follows the current scene's view.
  float position[3], front[3];
  if (m_library && audio::GetListenerFrame(position, front)) {
    m_library->SetListenerPosition(position[0], position[1], position[2]);
    // The up vector is fixed at +Y; Commit3D applies position and orientation together. Nothing
    // happens without a library or a listener frame.
    m_library->SetListenerOrientation(front[0], front[1], front[2], 0.0f, 1.0f, 0.0f);
    m_library->Commit3D();
  }
}

void CSoundManagerEx::StopAllSounds() {
  const CWatch<CSoundManagerEx> self(this);
  // StopSound runs scripts, so the manager's watch is checked before each step. The name must
  // still be mapped, but StopSound acts on whichever sound it now holds.
  for (const auto& [name, sound] : Snapshot()) {
    if (!self) return;
    if (m_sounds.count(name)) StopSound(name.c_str());
  }
}

void CSoundManagerEx::PauseAllSounds() {
  // Pausing and resuming run no scripts, so these walks need no watch on the manager.
  for (const auto& [name, sound] : Snapshot()) {
    if (m_sounds.count(name)) PauseSound(name.c_str());
  }
}

void CSoundManagerEx::ResumeAllSounds() {
  for (const auto& [name, sound] : Snapshot()) {
    if (m_sounds.count(name)) ResumeSound(name.c_str());
  }
}

void CSoundManagerEx::ScaleAllFrequencies(float factor) {
  for (const auto& [name, sound] : Snapshot()) {
    // The scaled frequency is truncated to an integer before it is set.
    if (CSound* s = Find(name, sound)) SetSoundFrequency(name.c_str(), static_cast<int32_t>(factor * s->GetFrequency()));
  }
}

void CSoundManagerEx::AttenuateCategorySounds(float factor) {
  for (auto& [name, sound] : m_sounds) {
    if (!sound || sound->GetCategory() != SOUND_CATEGORY_AMBIENT) continue;
    // Only ambient sounds are touched. The truncated volume is remembered per name, overwriting
    // any earlier value, so attenuating twice remembers the already lowered volume: 80 with factor
    // 0.5 first stores 80 and sets 40; a second call stores 40.
    const int32_t kept = static_cast<int32_t>(sound->GetVolume());
    s_attenuation[name] = kept;
    sound->SetVolume(static_cast<float>(kept) * factor);
  }
}

void CSoundManagerEx::RestoreCategorySounds() {
  for (auto& [name, sound] : m_sounds) {
    if (!sound || sound->GetCategory() != SOUND_CATEGORY_AMBIENT) continue;
    auto it = s_attenuation.find(name);
    // Only ambient sounds with a remembered name are restored, and the remembered values are kept.
    if (it != s_attenuation.end()) sound->SetVolume(static_cast<float>(it->second));
  }
}

void CSoundManagerEx::DestroyAllSounds() {
  std::map<std::string, CSound*> sounds;
  // Swapping first leaves m_sounds empty while the sounds are deleted, and the fades are cleared
  // before any pointer in them goes stale. No script is told. With the script reset, later events
  // reach only the root interface script.
  sounds.swap(m_sounds);
  m_fades.clear();
  for (auto& [name, sound] : sounds) delete sound;
  m_script = -1;
}

void CSoundManagerEx::DestroyVoiceSounds() {
  const CWatch<CSoundManagerEx> self(this);
  for (const auto& [name, expected] : Snapshot()) {
    if (!self) return;
    CSound* s = Find(name, expected);
    if (!s || s->GetCategory() != SOUND_CATEGORY_VOICE) continue;
    // The sound is released, then erased. An end is reported only when the manager has its own
    // script; the root interface script is then told too, unless it is the same script.
    s->Release();
    EraseSound(name, expected);
    if (m_script != -1) NotifySoundEvent(name.c_str(), false, true, SOUND_CATEGORY_VOICE);
  }
}
