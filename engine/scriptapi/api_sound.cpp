// Named sounds of the core's sound manager, and the four volume categories
// that every sound manager shares.
#include "engine/audio/sound_manager_ex.h"
#include "engine/core/core.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"

namespace scriptapi {
namespace {

// Ranges compare as unsigned numbers: a negative value is above any bound.
bool Within(int32_t value, uint32_t bound) { return static_cast<uint32_t>(value) <= bound; }
// Volumes run from 0 to 100 inclusive. -5 becomes 4294967291 once cast to unsigned and fails.
bool IsVolume(int32_t value) { return Within(value, 100); }
// Loop counts must be -1 or more. No upper bound is checked.
bool IsLoopCount(int32_t loops) { return loops >= -1; }

// Null without a core or without a sound manager. Run and the direct readers test it before any
// call.
CSoundManagerEx* Sounds() {
  CCore* core = Core();
  return core ? core->GetSoundManager() : nullptr;
}

// The shape of every per-sound function: -1 unless the sound manager exists,
// the name is given and the extra checks pass; else the operation's answer.
template <typename Operation>
int Run(lua_State* L, bool checks, Operation operation) {
  CSoundManagerEx* sounds = Sounds();
  const char* name = GetString(L, 1);
  // The checks are computed by the caller before Run starts, so a failed check returns -1 without
  // the operation ever running. The name is always argument 1.
  if (!sounds || !name || !checks) return PushNumber(L, -1);
  return PushResult(L, operation(*sounds, name));
}

int CreateSnd(lua_State* L) {
  SCRIPT_ARGS("CreateSnd", S, S, N, N);
  const char* file = GetString(L, 2);
  const int32_t autoDestroy = GetInt(L, 3);
  // autoDestroy must be 0 or 1, and only 1 passes true. Argument 4 goes through unchecked, and the
  // last argument is always true.
  return Run(L, IsContainedName(file) && Within(autoDestroy, 1), [&](CSoundManagerEx& s, const char* name) {
    return s.CreateSound(name, file, GetInt(L, 4), autoDestroy == 1, true);
  });
}

int CreateStream(lua_State* L) {
  SCRIPT_ARGS("CreateStream", S, S, N, N);
  const char* file = GetString(L, 2);
  const int32_t autoDestroy = GetInt(L, 3);
  const int32_t category = GetInt(L, 4);
  // The file must pass IsContainedName, autoDestroy must be 0 or 1, and the category must be 0, 1
  // or 2. A category of 3 or -1 answers -1.
  return Run(L, IsContainedName(file) && Within(autoDestroy, 1) && Within(category, 2),
             [&](CSoundManagerEx& s, const char* name) { return s.CreateStream(name, file, category, autoDestroy == 1); });
}

int DestroySnd(lua_State* L) {
  SCRIPT_ARGS("DestroySnd", S);
  // Destroying needs only a name, so the only failures before the call are a missing manager or a
  // nil name.
  return Run(L, true, [](CSoundManagerEx& s, const char* name) { return s.DestroySound(name); });
}

int IsSndPlaying(lua_State* L) {
  SCRIPT_ARGS("IsSndPlaying", S);
  CSoundManagerEx* sounds = Sounds();
  const char* name = GetString(L, 1);
  if (!sounds || !name) return PushNumber(L, -1);
  // This bypasses Run so the script gets 1 or 0 for playing, rather than PushResult's answer.
  return PushNumber(L, sounds->IsSndPlaying(name) ? 1 : 0);
}

// One template makes both play functions. EndlessLoop reaches PlaySound's third parameter: false
// for PlaySnd, true for PlaySndRL.
template <bool EndlessLoop>
int PlayWith(lua_State* L, const char* scriptName) {
  SCRIPT_ARGS(scriptName, S, N);
  const int32_t loops = GetInt(L, 2);
  return Run(L, IsLoopCount(loops),
             [&](CSoundManagerEx& s, const char* name) { return s.PlaySound(name, loops, EndlessLoop); });
}
int PlaySnd(lua_State* L) { return PlayWith<false>(L, "PlaySnd"); }
int PlaySndRL(lua_State* L) { return PlayWith<true>(L, "PlaySndRL"); }

int PlaySnd3dEntity(lua_State* L) {
  SCRIPT_ARGS("PlaySnd3dEntity", S, N, S, S);
  const int32_t loops = GetInt(L, 2);
  const char* item = GetString(L, 3);
  const char* state = GetString(L, 4);
  // On top of the loop check, both the item name and the state name must be non-nil strings.
  return Run(L, IsLoopCount(loops) && item && state, [&](CSoundManagerEx& s, const char* name) {
    return s.PlaySoundAtItem(name, loops, item, state);
  });
}

// The member-function pointer lets StopSnd, PauseSound and ResumeSnd share one body, since each
// takes only the name.
template <bool (CSoundManagerEx::*Operation)(const char*)>
int NameOnly(lua_State* L, const char* scriptName) {
  SCRIPT_ARGS(scriptName, S);
  return Run(L, true, [](CSoundManagerEx& s, const char* name) { return (s.*Operation)(name); });
}
int StopSnd(lua_State* L) { return NameOnly<&CSoundManagerEx::StopSound>(L, "StopSnd"); }
int PauseSound(lua_State* L) { return NameOnly<&CSoundManagerEx::PauseSound>(L, "PauseSound"); }
int ResumeSnd(lua_State* L) { return NameOnly<&CSoundManagerEx::ResumeSound>(L, "ResumeSnd"); }

int FadeInSnd(lua_State* L) {
  SCRIPT_ARGS("FadeInSnd", S, N, N, N, N);
  const int32_t duration = GetInt(L, 2), from = GetInt(L, 3), to = GetInt(L, 4), loops = GetInt(L, 5);
  // Both volumes must be within 0 to 100 and loops -1 or more. The duration is passed unchecked,
  // so a negative duration reaches FadeInSound.
  return Run(L, IsVolume(from) && IsVolume(to) && IsLoopCount(loops), [&](CSoundManagerEx& s, const char* name) {
    return s.FadeInSound(name, duration, from, to, loops);
  });
}

int FadeOutSnd(lua_State* L) {
  SCRIPT_ARGS("FadeOutSnd", S, N, N, N);
  // The same volume checks as FadeInSnd apply, but this has no loop count; the duration is again
  // unchecked.
  const int32_t duration = GetInt(L, 2), from = GetInt(L, 3), to = GetInt(L, 4);
  return Run(L, IsVolume(from) && IsVolume(to),
             [&](CSoundManagerEx& s, const char* name) { return s.FadeOutSound(name, duration, from, to); });
}

int SetVolumeSnd(lua_State* L) {
  SCRIPT_ARGS("SetVolumeSnd", S, N);
  const int32_t volume = GetInt(L, 2);
  return Run(L, IsVolume(volume), [&](CSoundManagerEx& s, const char* name) {
    // IsVolume has already limited the value to 0 to 100, so the unsigned cast leaves it
    // unchanged.
    return s.SetSoundVolume(name, static_cast<uint32_t>(volume));
  });
}

int SetFrequencySnd(lua_State* L) {
  SCRIPT_ARGS("SetFrequencySnd", S, N);
  const int32_t hertz = GetInt(L, 2);
  // The frequency must be from 1 to 44100 Hz. 0 fails the first test, a negative value fails
  // Within, and 22050 passes.
  return Run(L, hertz >= 1 && Within(hertz, 44100),
             [&](CSoundManagerEx& s, const char* name) { return s.SetSoundFrequency(name, hertz); });
}

int SetPanSnd(lua_State* L) {
  SCRIPT_ARGS("SetPanSnd", S, N);
  const int32_t pan = GetInt(L, 2);
  // The pan uses the same 0 to 100 range as volumes. -1 or 101 answers -1.
  return Run(L, Within(pan, 100), [&](CSoundManagerEx& s, const char* name) { return s.SetSoundPanning(name, pan); });
}

int GetVolumeSnd(lua_State* L) {
  SCRIPT_ARGS("GetVolumeSnd", S);
  CSoundManagerEx* sounds = Sounds();
  const char* name = GetString(L, 1);
  // An unknown sound name answers -1 here, while GetPanSnd answers 0 for the same case.
  if (!sounds || !name || !sounds->HasSound(name)) return PushNumber(L, -1);
  return PushNumber(L, sounds->GetSoundVolume(name));
}

int GetPanSnd(lua_State* L) {
  SCRIPT_ARGS("GetPanSnd", S);
  CSoundManagerEx* sounds = Sounds();
  const char* name = GetString(L, 1);
  if (!sounds || !name) return PushNumber(L, -1);
  // A missing manager or a nil name answers -1, but an unknown sound gives 0, which a script
  // cannot tell apart from a real panning of 0.
  return PushNumber(L, sounds->HasSound(name) ? sounds->GetSoundPanning(name) : 0);
}

// The category volumes: set through the core on every sound manager, read
// from the shared fraction.
template <void (CCore::*Set)(int32_t)>
int SetCategory(lua_State* L, const char* scriptName) {
  // The volume is checked against 0 to 100 before the core setter runs. Out of range, or with no
  // core, the answer is -1 and nothing changes.
  SCRIPT_ARGS(scriptName, N);
  const int32_t volume = GetInt(L, 1);
  CCore* core = Core();
  if (!core || !IsVolume(volume)) return PushNumber(L, -1);
  (core->*Set)(volume);
  return PushNumber(L, 0);
}
int SetVolumeSfx(lua_State* L) { return SetCategory<&CCore::SetVolumeSfx>(L, "SetVolumeSfx"); }
int SetVolumeVoice(lua_State* L) { return SetCategory<&CCore::SetVolumeVoice>(L, "SetVolumeVoice"); }
int SetVolumeAmbient(lua_State* L) { return SetCategory<&CCore::SetVolumeAmbient>(L, "SetVolumeAmbient"); }
int SetVolumeSfx3d(lua_State* L) { return SetCategory<&CCore::SetVolumeSfx3d>(L, "SetVolumeSfx3d"); }

template <float (*Get)()>
int GetCategory(lua_State* L, const char* scriptName) {
  SCRIPT_ARGS(scriptName);
  // The getter is a plain function with no manager argument. The manager is looked up only so that
  // -1 comes back when there is none.
  if (!Sounds()) return PushNumber(L, -1);
  return PushNumber(L, Get());  // the stored fraction x 100
}
int GetVolumeSfx(lua_State* L) { return GetCategory<&CSoundManagerEx::GetSfxVolume>(L, "GetVolumeSfx"); }
int GetVolumeVoice(lua_State* L) { return GetCategory<&CSoundManagerEx::GetVoiceVolume>(L, "GetVolumeVoice"); }
int GetVolumeAmbient(lua_State* L) { return GetCategory<&CSoundManagerEx::GetAmbientVolume>(L, "GetVolumeAmbient"); }
int GetVolumeSfx3d(lua_State* L) { return GetCategory<&CSoundManagerEx::GetSfx3dVolume>(L, "GetVolumeSfx3d"); }

// Each entry pairs a script name with the handler of the same name.
const ScriptFunctionEntry kSoundFunctions[] = {
    {"CreateSnd", CreateSnd},
    {"CreateStream", CreateStream},
    {"DestroySnd", DestroySnd},
    {"IsSndPlaying", IsSndPlaying},
    {"PlaySnd", PlaySnd},
    {"PlaySndRL", PlaySndRL},
    {"PlaySnd3dEntity", PlaySnd3dEntity},
    {"StopSnd", StopSnd},
    {"PauseSound", PauseSound},
    {"ResumeSnd", ResumeSnd},
    {"FadeInSnd", FadeInSnd},
    {"FadeOutSnd", FadeOutSnd},
    {"SetVolumeSnd", SetVolumeSnd},
    {"SetFrequencySnd", SetFrequencySnd},
    {"SetPanSnd", SetPanSnd},
    {"GetVolumeSnd", GetVolumeSnd},
    {"GetPanSnd", GetPanSnd},
    {"SetVolumeSfx", SetVolumeSfx},
    {"SetVolumeVoice", SetVolumeVoice},
    {"SetVolumeAmbient", SetVolumeAmbient},
    {"SetVolumeSfx3d", SetVolumeSfx3d},
    {"GetVolumeSfx", GetVolumeSfx},
    {"GetVolumeVoice", GetVolumeVoice},
    {"GetVolumeAmbient", GetVolumeAmbient},
    {"GetVolumeSfx3d", GetVolumeSfx3d},
};

}  // namespace

// The span views a static array and stays valid for the whole run.
std::span<const ScriptFunctionEntry> SoundFunctions() { return kSoundFunctions; }

}  // namespace scriptapi
