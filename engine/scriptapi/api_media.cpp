// How videos play, screen transitions, recorded input sequences, the sound
// entities that scripts own, the lens flares, the Lua stack position and the
// current decor's scene cache. None of these report a failure: a missing
// core, entity, decor or recorder makes the call do nothing.
#include "engine/base/input_recorder.h"
#include "engine/core/core.h"
#include "engine/render3d/lens_flare.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/world/decor.h"

namespace scriptapi {
namespace {

int SubTitleBaseTime(lua_State* L) {
  SCRIPT_ARGS("SubTitleBaseTime", N);
  if (CCore* core = Core()) core->SetSubTitleBaseTime(script_binding::GetFloat(L, 1));
  return 0;
}

int EnableAmbianceDuringVideo(lua_State* L) {
  SCRIPT_ARGS("EnableAmbianceDuringVideo");
  if (CCore* core = Core()) core->SetAmbianceDuringVideo(true);
  return 0;
}

int DisableAmbianceDuringVideo(lua_State* L) {
  SCRIPT_ARGS("DisableAmbianceDuringVideo");
  if (CCore* core = Core()) core->SetAmbianceDuringVideo(false);
  return 0;
}

int IsVideoPlaying(lua_State* L) {
  SCRIPT_ARGS("IsVideoPlaying");
  CCore* core = Core();
  return PushNumber(L, core && core->IsVideoPlaying() ? 1 : 0);
}

int IsTransitionRunning(lua_State* L) {
  SCRIPT_ARGS("IsTransitionRunning");
  CCore* core = Core();
  return PushNumber(L, core && core->IsTransitionRunning() ? 1 : 0);
}

int StartTransition(lua_State* L) {
  SCRIPT_ARGS("StartTransition", N);
  if (CCore* core = Core()) core->StartTransition(GetInt(L, 1));
  return 0;
}

int PlaySequence(lua_State* L) {
  SCRIPT_ARGS("PlaySequence", S);
  CCore* core = Core();
  const char* file = GetString(L, 1);
  // The recording is read through the file manager: a name that leaves the
  // data folder replays nothing.
  if (core && core->GetInputRecorder() && IsContainedName(file)) core->GetInputRecorder()->Play(file);
  return 0;
}

int IsSequenceRunning(lua_State* L) {
  SCRIPT_ARGS("IsSequenceRunning");
  CCore* core = Core();
  return PushNumber(L, core && core->GetInputRecorder() && core->GetInputRecorder()->IsPlaying() ? 1 : 0);
}

int CreateSndEntity(lua_State* L) {
  SCRIPT_ARGS("CreateSndEntity", S, S, N, N, N, N, N, N);
  if (CCore* core = Core())
    core->CreateSoundEntity(GetString(L, 1), GetString(L, 2), GetInt(L, 3), GetInt(L, 4),
                            script_binding::GetFloat(L, 5), script_binding::GetFloat(L, 6), GetInt(L, 7),
                            GetInt(L, 8));
  return 0;
}

// The offset of the entity from the camera: arguments 2 to 4.
C3DVector OffsetAt(lua_State* L) {
  return C3DVector{script_binding::GetFloat(L, 2), script_binding::GetFloat(L, 3), script_binding::GetFloat(L, 4)};
}

int PlaySndEntity(lua_State* L) {
  SCRIPT_ARGS("PlaySndEntity", S, N, N, N);
  if (CCore* core = Core()) core->PlaceSoundEntity(GetString(L, 1), OffsetAt(L), true);
  return 0;
}

int StopSndEntity(lua_State* L) {
  SCRIPT_ARGS("StopSndEntity", S);
  if (CCore* core = Core()) core->StopSoundEntity(GetString(L, 1));
  return 0;
}

int PositionSndEntity(lua_State* L) {
  SCRIPT_ARGS("PositionSndEntity", S, N, N, N);
  if (CCore* core = Core()) core->PlaceSoundEntity(GetString(L, 1), OffsetAt(L), false);
  return 0;
}

int DestroySndEntity(lua_State* L) {
  SCRIPT_ARGS("DestroySndEntity", S);
  if (CCore* core = Core()) core->DestroySoundEntity(GetString(L, 1));
  return 0;
}

int IsSndEntityPlaying(lua_State* L) {
  SCRIPT_ARGS("IsSndEntityPlaying", S);
  CCore* core = Core();
  return PushNumber(L, core && core->IsSoundEntityPlaying(GetString(L, 1)) ? 1 : 0);
}

int SetFlareVisible(lua_State* L) {
  SCRIPT_ARGS("SetFlareVisible", N);
  if (CCore* core = Core()) core->SetFlareVisible(GetInt(L, 1) == 1);
  return 0;
}

// A lens flare of the core made (or made again) under the name, from a
// settings text of "key=value" words (CLensFlare::ConfigureText): its
// pictures, its light's view or frame, its strength and its table.
int CreateLensFlare(lua_State* L) {
  SCRIPT_ARGS("CreateLensFlare", S, S);
  CCore* core = Core();
  const char* name = GetString(L, 1);
  const char* settings = GetString(L, 2);
  if (core && name && settings) core->CreateLensFlare(name)->ConfigureText(settings);
  return 0;
}

int SaveStackPosition(lua_State* L) {
  SCRIPT_ARGS("SaveStackPosition");
  if (CCore* core = Core()) core->GetScriptManager().SaveStackPosition();
  return 0;
}

int RestoreStackPosition(lua_State* L) {
  SCRIPT_ARGS("RestoreStackPosition");
  if (CCore* core = Core()) core->GetScriptManager().RestoreStackPosition();
  return 0;
}

// The current decor, or null.
CDecor* CurrentDecor() {
  CCore* core = Core();
  return core ? core->GetCurDecorPtr() : nullptr;
}

int CacheScene(lua_State* L) {
  SCRIPT_ARGS("CacheScene", S);
  const char* scene = GetString(L, 1);
  if (CDecor* decor = CurrentDecor(); decor && scene) decor->CacheScene(scene);
  return 0;
}

int FlushScene(lua_State* L) {
  SCRIPT_ARGS("FlushScene", S);
  const char* scene = GetString(L, 1);
  if (CDecor* decor = CurrentDecor(); decor && scene) decor->FlushScene(scene);
  return 0;
}

const ScriptFunctionEntry kMediaFunctions[] = {
    {"SubTitleBaseTime", SubTitleBaseTime},
    {"EnableAmbianceDuringVideo", EnableAmbianceDuringVideo},
    {"DisableAmbianceDuringVideo", DisableAmbianceDuringVideo},
    {"IsVideoPlaying", IsVideoPlaying},
    {"IsTransitionRunning", IsTransitionRunning},
    {"StartTransition", StartTransition},
    {"PlaySequence", PlaySequence},
    {"IsSequenceRunning", IsSequenceRunning},
    {"CreateSndEntity", CreateSndEntity},
    {"PlaySndEntity", PlaySndEntity},
    {"StopSndEntity", StopSndEntity},
    {"PositionSndEntity", PositionSndEntity},
    {"DestroySndEntity", DestroySndEntity},
    {"IsSndEntityPlaying", IsSndEntityPlaying},
    {"SetFlareVisible", SetFlareVisible},
    {"CreateLensFlare", CreateLensFlare},
    {"SaveStackPosition", SaveStackPosition},
    {"RestoreStackPosition", RestoreStackPosition},
    {"CacheScene", CacheScene},
    {"FlushScene", FlushScene},
};

}  // namespace

std::span<const ScriptFunctionEntry> MediaFunctions() { return kMediaFunctions; }

}  // namespace scriptapi
