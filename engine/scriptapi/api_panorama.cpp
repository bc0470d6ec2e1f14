// The panorama camera: where it looks, how the mouse turns it and where on
// the screen, the screen effects (shake, roll, mouse delay and echo, space
// movement), smooth turns toward an item, camera tracks and the field of
// view. Most settings are shared by every panorama; the others act on the
// panorama of the current scene.
#include "engine/base/log.h"
#include "engine/base/quaternion.h"
#include "engine/base/vector.h"
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/items/warp_item.h"
#include "engine/render3d/item3d.h"
#include "engine/scene3d/records.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/world/scene.h"

namespace scriptapi {
namespace {

using script_binding::GetFloat;

// Pi as a float. GetFocale uses it to turn the stored field of view from radians into degrees, and
// kCenterFieldOfView uses it to turn 76 degrees into radians.
constexpr float kPi = 3.1415927f;
// The field of view of a view turned toward an item: 76 degrees.
constexpr float kCenterFieldOfView = kPi * 76.0f * 0.0055555557f;

// The call goes to the static CWarpItem setter with no scene or panorama check, so it runs even
// when no panorama is current.
int SetPosPlayer(lua_State* L) {
  SCRIPT_ARGS("SetPosPlayer", N, N);
  CWarpItem::SetPosPlayer(GetFloat(L, 1), GetFloat(L, 2));
  return 0;
}

int SetSpeed(lua_State* L) {
  SCRIPT_ARGS("SetSpeed", N);
  CWarpItem::SetSpeed(GetFloat(L, 1));
  return 0;
}

int SetMouseVelocity(lua_State* L) {
  SCRIPT_ARGS("SetMouseVelocity", N);
  CWarpItem::SetMouseVelocity(GetFloat(L, 1));
  return 0;
}

int GetMouseVelocity(lua_State* L) {
  SCRIPT_ARGS("GetMouseVelocity");
  return PushNumber(L, CWarpItem::GetMouseVelocity());
}

// The number is handed on unchanged. Only GetFocale converts anything, on the way back out.
int SetFocale(lua_State* L) {
  SCRIPT_ARGS("SetFocale", N);
  CWarpItem::SetFocale(GetFloat(L, 1));
  return 0;
}

int GetFocale(lua_State* L) {
  SCRIPT_ARGS("GetFocale");
  // The camera keeps radians, so this multiplies by 180 / pi. For example, a view set by CenterOn
  // holds kCenterFieldOfView, about 1.3265, and the script reads back 76.
  return PushNumber(L, CWarpItem::GetCamera().m_fieldOfView * 180.0f / kPi);
}

// The lock is static, but it is applied only while the current scene has a panorama; otherwise the
// call does nothing. Any nonzero integer passes true.
int LockCamera(lua_State* L) {
  SCRIPT_ARGS("LockCamera", N);
  if (CurrentPanorama()) CWarpItem::LockCamera(GetInt(L, 1) != 0);
  return 0;
}

int LockWarp(lua_State* L) {
  SCRIPT_ARGS("LockWarp");
  CWarpItem::LockWarp();
  return 0;
}

int UnlockWarp(lua_State* L) {
  SCRIPT_ARGS("UnlockWarp");
  CWarpItem::UnlockWarp();
  return 0;
}

// Scripts give left, top, right, bottom; the panorama keeps left, right,
// top, bottom.
int SetCameraScreen(lua_State* L) {
  SCRIPT_ARGS("SetCameraScreen", N, N, N, N);
  // Arguments 2 and 3 trade places. A script call (0.1, 0.2, 0.9, 0.8) reaches the panorama as
  // (0.1, 0.9, 0.2, 0.8).
  CWarpItem::SetCameraScreen(GetFloat(L, 1), GetFloat(L, 3), GetFloat(L, 2), GetFloat(L, 4));
  return 0;
}

int SetCameraDeadScreen(lua_State* L) {
  SCRIPT_ARGS("SetCameraDeadScreen", N, N, N, N);
  // The dead screen rectangle gets the same reordering as SetCameraScreen: left, right, top,
  // bottom.
  CWarpItem::SetDeadScreen(GetFloat(L, 1), GetFloat(L, 3), GetFloat(L, 2), GetFloat(L, 4));
  return 0;
}

int SetTimeSmoothView(lua_State* L) {
  SCRIPT_ARGS("SetTimeSmoothView", N);
  // The integer goes straight through, and whether the setter succeeded becomes the script's
  // answer through PushResult.
  return PushResult(L, CWarpItem::SetSmoothViewTime(GetInt(L, 1)));
}

int StartShake(lua_State* L) {
  SCRIPT_ARGS("StartShake", N, N);
  CWarpItem::StartShake(GetFloat(L, 1), GetFloat(L, 2));
  return 0;
}

int StopShake(lua_State* L) {
  SCRIPT_ARGS("StopShake");
  CWarpItem::StopShake();
  return 0;
}

int StartRool(lua_State* L) {
  SCRIPT_ARGS("StartRool", N, N);
  CWarpItem::StartRool(GetFloat(L, 1), GetFloat(L, 2));
  return 0;
}

int StopRool(lua_State* L) {
  SCRIPT_ARGS("StopRool");
  CWarpItem::StopRool();
  return 0;
}

int StartMouseDelay(lua_State* L) {
  SCRIPT_ARGS("StartMouseDelay", N);
  // Delay and echo both go through StartMouseEffect; the flag is false here for delay and true in
  // StartMouseEcho.
  CWarpItem::StartMouseEffect(GetInt(L, 1), false);
  return 0;
}

int StartMouseEcho(lua_State* L) {
  SCRIPT_ARGS("StartMouseEcho", N);
  CWarpItem::StartMouseEffect(GetInt(L, 1), true);
  return 0;
}

// Either stop ends whichever of the two mouse effects runs.
int StopMouseDelay(lua_State* L) {
  SCRIPT_ARGS("StopMouseDelay");
  CWarpItem::StopMouseEffect();
  return 0;
}

int StopMouseEcho(lua_State* L) {
  SCRIPT_ARGS("StopMouseEcho");
  CWarpItem::StopMouseEffect();
  return 0;
}

int StartSpaceMovement(lua_State* L) {
  SCRIPT_ARGS("StartSpaceMovement", N);
  CWarpItem::StartSpaceMovement(GetInt(L, 1));
  return 0;
}

int StopSpaceMovement(lua_State* L) {
  SCRIPT_ARGS("StopSpaceMovement");
  CWarpItem::StopSpaceMovement();
  return 0;
}

int SetCurCamera(lua_State* L) {
  SCRIPT_ARGS("SetCurCamera", "CScript", N, N, N, N, N, N, N, N);
  CCore* core = Core();
  // A nil script argument or a missing core answers -1 before any number is read. Arguments 2 to 5
  // build the quaternion in the order given, 6 to 8 the position, and 9 is passed last.
  if (lua_isnil(L, 1) || !core) return PushNumber(L, -1);
  const CQuaternion rotation(GetFloat(L, 2), GetFloat(L, 3), GetFloat(L, 4), GetFloat(L, 5));
  const C3DVector position(GetFloat(L, 6), GetFloat(L, 7), GetFloat(L, 8));
  core->SetPendingOrientation(rotation, position, GetFloat(L, 9));
  return PushNumber(L, 0);
}

int SetCameraView(lua_State* L) {
  SCRIPT_ARGS("SetCameraView", S, N);
  const char* view = GetString(L, 1);
  CCore* core = Core();
  if (!view || !core) return PushNumber(L, -1);
  // Any nonzero second argument is narrowed to 1, so the core only ever sees 0 or 1.
  return PushResult(L, core->SetCameraView(view, GetInt(L, 2) != 0 ? 1 : 0));
}

int SetCameraOffset(lua_State* L) {
  SCRIPT_ARGS("SetCameraOffset", N, N, N);
  // Without a current panorama the offset is dropped and the script gets no answer.
  if (CWarpItem* panorama = CurrentPanorama()) panorama->SetCameraOffset(GetFloat(L, 1), GetFloat(L, 2), GetFloat(L, 3));
  return 0;
}

// Where an item stands in the root frame: a 3D item's position, a sprite's
// anchor; false for an item without a place in space.
bool ItemPosition(CItem* item, C3DVector& position) {
  // A null item fails both dynamic_casts, so an unknown name and an item without a place in space
  // both end in false.
  if (auto* item3d = dynamic_cast<C3DItem*>(item)) {
    position = item3d->GetPosition();
    return true;
  }
  if (auto* sprite = dynamic_cast<CSpwItem*>(item)) {
    // The anchor is expressed in the root frame, so a sprite's position and a 3D item's position
    // are used the same way by CenterOn.
    sprite->GetAnchorFrame().GetPosition(position, CFrame::s_pRootFrame);
    return true;
  }
  return false;
}

// Turns the panorama toward the item, at once or smoothly.
int CenterOn(lua_State* L, const char* name, bool smooth) {
  SCRIPT_ARGS(name, S);
  // The scene is checked before the item lookup, so with no scene the name is never resolved.
  if (!CurrentScene()) return PushNumber(L, -1);
  C3DVector target;
  if (!ItemPosition(LookupItem(GetString(L, 1)), target)) return PushNumber(L, -1);
  C3DVector eye;
  // The eye is the shared camera's position in the root frame. The new view keeps that position
  // and only changes where it looks.
  CWarpItem::GetCamera().m_frame.GetPosition(eye, CFrame::s_pRootFrame);
  CCameraRecord view;
  // The look direction is target minus eye, with (0, -1, 0) as the up vector. An eye at the origin
  // and a target at (0, 0, 5) give a view along +z.
  view.rotation.SetLookAt(target - eye, C3DVector(0.0f, -1.0f, 0.0f));
  view.position = eye;
  view.fieldOfView = kCenterFieldOfView;
  // Without a current panorama nothing turns, yet the script still gets 0.
  if (CWarpItem* panorama = CurrentPanorama())
    panorama->CenterCameraOn(view, smooth);
  else if (!CurrentScene())
    LogMessage("Bad scene ptr : setcameraon");
  return PushNumber(L, 0);
}

// Both entry points share CenterOn and pass their own script name, so argument checks report the
// name the script called.
int CenterCameraOn(lua_State* L) { return CenterOn(L, "CenterCameraOn", false); }
int CenterCameraOnSmooth(lua_State* L) { return CenterOn(L, "CenterCameraOnSmooth", true); }

int CameraTrack(lua_State* L) {
  SCRIPT_ARGS("CameraTrack", S);
  CScene* scene = CurrentScene();
  if (!scene) return PushNumber(L, -1);
  CWarpItem* panorama = CurrentPanorama();
  // There are three answers: -1 without a scene, 0 when the scene's type is not 0 or it has no
  // panorama, and 1 once CameraTrack has been called with the string.
  if (scene->GetType() != 0 || !panorama) return PushNumber(L, 0);
  panorama->CameraTrack(GetString(L, 1));
  return PushNumber(L, 1);
}

// Each entry pairs a script name with the handler of the same name. PanoramaFunctions hands out
// this table as it stands.
const ScriptFunctionEntry kPanoramaFunctions[] = {
    {"SetPosPlayer", SetPosPlayer},
    {"SetSpeed", SetSpeed},
    {"SetMouseVelocity", SetMouseVelocity},
    {"GetMouseVelocity", GetMouseVelocity},
    {"SetFocale", SetFocale},
    {"GetFocale", GetFocale},
    {"LockCamera", LockCamera},
    {"LockWarp", LockWarp},
    {"UnlockWarp", UnlockWarp},
    {"SetCameraScreen", SetCameraScreen},
    {"SetCameraDeadScreen", SetCameraDeadScreen},
    {"SetTimeSmoothView", SetTimeSmoothView},
    {"StartShake", StartShake},
    {"StopShake", StopShake},
    {"StartRool", StartRool},
    {"StopRool", StopRool},
    {"StartMouseDelay", StartMouseDelay},
    {"StopMouseDelay", StopMouseDelay},
    {"StartMouseEcho", StartMouseEcho},
    {"StopMouseEcho", StopMouseEcho},
    {"StartSpaceMovement", StartSpaceMovement},
    {"StopSpaceMovement", StopSpaceMovement},
    {"SetCurCamera", SetCurCamera},
    {"SetCameraView", SetCameraView},
    {"SetCameraOffset", SetCameraOffset},
    {"CenterCameraOn", CenterCameraOn},
    {"CenterCameraOnSmooth", CenterCameraOnSmooth},
    {"CameraTrack", CameraTrack},
};

}  // namespace

// The span views a static array, so it stays valid for the whole run and needs no copying.
std::span<const ScriptFunctionEntry> PanoramaFunctions() { return kPanoramaFunctions; }

}  // namespace scriptapi
