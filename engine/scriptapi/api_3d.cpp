// The 3D script functions: vector helpers, the queries on the current 3D
// view and its camera, and the control of the 3D items (pose, paths,
// steering, the final interpolation, animation). Items are found by name
// among the run-time items and the current scene's; a name that is no 3D
// item is logged with the function's message and answers the default.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/log.h"
#include "engine/base/quaternion.h"
#include "engine/base/vector.h"
#include "engine/core/core.h"
#include "engine/math3d/camera.h"
#include "engine/render3d/fixed_view_3d_item.h"
#include "engine/render3d/item3d.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/world/scene.h"

namespace scriptapi {
namespace {

using script_binding::GetFlag;
using script_binding::GetFloat;

// Argument kinds that SCRIPT_ARGS and CheckArgs match against object arguments whose type text is
// given here; F is the flag kind that PauseAnim3D checks for.
const Arg V("const Vector3D");
const Arg Q("const Quaternion3D");
constexpr Kind F = Kind::Flag;

// The 3D view of the current scene; null without one.
CFixedView3DItem* CurrentView() {
  CCore* core = Core();
  CScene* scene = core ? core->GetCurScenePtr() : nullptr;
  // Every link can be missing: no core, no current scene, or a scene item that is not a
  // CFixedView3DItem all end in null, so every caller tests the result before reading the view.
  return scene ? dynamic_cast<CFixedView3DItem*>(scene->GetSceneItem()) : nullptr;
}

// The 3D item of that name; null, with the message logged, for none.
C3DItem* Item3D(const char* name, const char* message) {
  // LookupItemAs answers null both for an unknown name and for an item of another type, so both
  // cases log; the message is a printf-style format whose %s gets the name, and a null name is
  // logged as empty text.
  auto* item = LookupItemAs<C3DItem>(name);
  if (!item) LogMessage(message, name ? name : "");
  return item;
}

// The vector or rotation object at a position. Nil passes the type check of
// an object argument; a binding given nil (or an object already deleted)
// reports its error instead of reading through a null pointer.
#define SCRIPT_VECTOR(var, pos, name)                      \
  const C3DVector* var = ScriptVectorAt(L, pos);            \
  if (!var) return script_binding::ReportError(L, name)
// Each macro declares its variable in the enclosing scope and may return from the enclosing
// function, so it fits only int-returning bindings, and only after SCRIPT_ARGS has checked the
// argument kinds.
#define SCRIPT_ROTATION(var, pos, name)                    \
  const CQuaternion* var = ScriptQuaternionAt(L, pos);      \
  if (!var) return script_binding::ReportError(L, name)

// Pushes a Lua boolean rather than the 1 or 0 numbers other bindings answer, and returns 1 as the
// count of results left on the stack.
int PushFlag(lua_State* L, bool value) {
  tolua_pushbool(L, value ? 1 : 0);
  return 1;
}

// Turns a null C string into an empty std::string, because building std::string from a null
// pointer is undefined.
std::string TextOf(const char* text) { return text ? text : ""; }

// ---- Vector helpers ------------------------------------------------------------------

int MoveCharacter(lua_State* L) {
  SCRIPT_ARGS("MoveCharacter", S, S);
  return 0;
}

int Distance(lua_State* L) {
  SCRIPT_ARGS("Distance", V, V);
  SCRIPT_VECTOR(a, 1, "Distance");
  SCRIPT_VECTOR(b, 2, "Distance");
  // Length of the difference, taken as the root of its squared length; a=(1,2,2) and b=(0,0,0)
  // give sqrt(9) = 3.
  return PushNumber(L, std::sqrt(LengthSquared(*a - *b)));
}

int SignedAngle(lua_State* L) {
  SCRIPT_ARGS("SignedAngle", V, V, V);
  SCRIPT_VECTOR(a, 1, "SignedAngle");
  SCRIPT_VECTOR(b, 2, "SignedAngle");
  SCRIPT_VECTOR(axis, 3, "SignedAngle");
  const float aa = Dot(*a, *a), bb = Dot(*b, *b);
  // A vector whose squared length is at most 0.0001 (length at most 0.01) has no usable direction,
  // so the answer is 0 instead of dividing by a near-zero length.
  if (aa <= 0.0001f || bb <= 0.0001f) return PushNumber(L, 0.0);
  const C3DVector ua = *a * (1.0f / std::sqrt(aa)), ub = *b * (1.0f / std::sqrt(bb));
  // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos gives NaN;
  // the clamp keeps it in range.
  const float angle = std::acos(std::clamp(Dot(ua, ub), -1.0f, 1.0f));
  // The sign comes from whether ua crossed with the axis points along ub, so only the axis's side
  // matters, not its length. With the usual cross product, a=(1,0,0), b=(0,1,0), axis=(0,0,1)
  // gives (0,-1,0)·b = -1, so the answer is -π/2. A dot of exactly 0, as with a zero axis, also
  // gives the negative angle.
  return PushNumber(L, Dot(Cross(ua, *axis), ub) > 0.0f ? angle : -angle);
}

int Transform(lua_State* L) {
  SCRIPT_ARGS("Transform", Q, V);
  SCRIPT_ROTATION(q, 1, "Transform");
  SCRIPT_VECTOR(v, 2, "Transform");
  // The rotation comes first and the vector second, matching the Q, V check above.
  return PushVector3DResult(L, RotateVector(*q, *v));
}

int CrossProduct(lua_State* L) {
  SCRIPT_ARGS("CrossProduct", V, V);
  SCRIPT_VECTOR(a, 1, "CrossProduct");
  SCRIPT_VECTOR(b, 2, "CrossProduct");
  // Argument order matters: swapping a and b negates the result.
  return PushVector3DResult(L, Cross(*a, *b));
}

// ---- The current view and its camera -------------------------------------------------

int GetClic3D(lua_State* L) {
  SCRIPT_ARGS("GetClic3D");
  CFixedView3DItem* view = CurrentView();
  // clickPoint is read as the view holds it; without a 3D view the answer is a default-built
  // vector.
  return PushVector3DResult(L, view ? view->clickPoint : C3DVector());
}

int GetRay3D(lua_State* L) {
  SCRIPT_ARGS("GetRay3D");
  CFixedView3DItem* view = CurrentView();
  // Same as GetClic3D, but reading the view's pointerPoint.
  return PushVector3DResult(L, view ? view->pointerPoint : C3DVector());
}

int GetRenderCameraPosition(lua_State* L) {
  SCRIPT_ARGS("GetRenderCameraPosition");
  CCore* core = Core();
  CScene* scene = core ? core->GetCurScenePtr() : nullptr;
  CCamera* camera = scene ? scene->GetCamera() : nullptr;
  C3DVector position;
  // The position is asked relative to CFrame::s_pRootFrame; with no core, scene or camera the
  // default-built vector is answered.
  if (camera) camera->m_frame.GetPosition(position, CFrame::s_pRootFrame);
  return PushVector3DResult(L, position);
}

int GetUserInfo3D(lua_State* L) {
  SCRIPT_ARGS("GetUserInfo3D", S);
  CFixedView3DItem* view = CurrentView();
  // A null key becomes empty text before the lookup; without a view the answer is empty text.
  const std::string text = view ? view->GetUserInfo(TextOf(GetString(L, 1))) : std::string();
  return PushText(L, text.c_str());
}

int FrameExists(lua_State* L) {
  SCRIPT_ARGS("FrameExists", S);
  CFixedView3DItem* view = CurrentView();
  // Answers the number 1 or 0, not a boolean as PushFlag would.
  return PushNumber(L, view && view->HasFrame(GetString(L, 1)) ? 1 : 0);
}

// ---- Pose ----------------------------------------------------------------------------------

int GetPosition3D(lua_State* L) {
  SCRIPT_ARGS("GetPosition3D", S);
  const char* name = GetString(L, 1);
  C3DVector position;
  // Items come first; only a name that is no 3D item is looked up among the view's frames, which
  // here is asked for the position alone.
  if (auto* item = LookupItemAs<C3DItem>(name)) {
    position = item->GetPosition();
  } else if (CFixedView3DItem* view = CurrentView(); !view || !view->FindFramePose(name, &position, nullptr)) {
    // The log is written only when both lookups fail, and position then stays default-built.
    LogMessage("Erreur ( CScriptFunction \\ GetPosition3D ) : %s est introuvable", TextOf(name).c_str());
  }
  return PushVector3DResult(L, position);
}

int GetRotation3D(lua_State* L) {
  SCRIPT_ARGS("GetRotation3D", S);
  const char* name = GetString(L, 1);
  CQuaternion rotation;
  if (auto* item = LookupItemAs<C3DItem>(name)) {
    rotation = item->GetRotation();
  } else if (CFixedView3DItem* view = CurrentView(); !view || !view->FindFramePose(name, nullptr, &rotation)) {
    LogMessage("Erreur ( CScriptFunction \\ GetRotation3D ) : %s est introuvable", TextOf(name).c_str());
    // On failure the rotation is set back to a default-built quaternion, whatever the failed
    // lookup left in it.
    rotation = CQuaternion();
  }
  return PushQuaternion3DResult(L, rotation);
}

int SetPosition3D(lua_State* L) {
  SCRIPT_ARGS("SetPosition3D", S, V);
  // The vector is checked before the item is looked up, so a nil vector reports its error without
  // any missing-item log.
  SCRIPT_VECTOR(p, 2, "SetPosition3D");
  if (C3DItem* item = Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ Set3DPosition ) : l'item %s est introuvable"))
    item->SetPosition(*p, true);
  return 0;
}

int SetRotation3D(lua_State* L) {
  SCRIPT_ARGS("SetRotation3D", S, Q);
  SCRIPT_ROTATION(q, 2, "SetRotation3D");
  if (C3DItem* item = Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ SetRotation3D ) : l'item %s est introuvable"))
    item->SetRotation(*q);
  return 0;
}

// Shared by both SetOrientation3D forms, so either form logs the same function name.
constexpr const char* kOrientationMissing = "Erreur ( CScriptFunction \\ SetOrientation3D ) : l'item %s est introuvable";

// Applies the quaternion through SetOrientation, a separate call from the SetRotation used by
// SetRotation3D.
int SetOrientation3D_rotation(lua_State* L) {
  SCRIPT_ARGS("SetOrientation3D", S, Q);
  SCRIPT_ROTATION(q, 2, "SetOrientation3D");
  if (C3DItem* item = Item3D(GetString(L, 1), kOrientationMissing)) item->SetOrientation(*q);
  return 0;
}

// Registered after the rotation form, which it hands any other call.
int SetOrientation3D_direction(lua_State* L) {
  const C3DVector* direction = nullptr;
  // CheckArgs reports no error here, so any mismatch, including a nil vector at position 2, goes
  // to the rotation form, whose SCRIPT_ARGS and SCRIPT_ROTATION then report it.
  if (!script_binding::CheckArgs(L, 1, {S, V}) || !(direction = ScriptVectorAt(L, 2)))
    return SetOrientation3D_rotation(L);
  if (C3DItem* item = Item3D(GetString(L, 1), kOrientationMissing)) item->SetDirection(*direction);
  return 0;
}

int GetAngle3D(lua_State* L) {
  SCRIPT_ARGS("GetAngle3D", S, V);
  SCRIPT_VECTOR(target, 2, "GetAngle3D");
  C3DItem* item = Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ GetAngle3D ) : l'item %s est introuvable");
  // A missing item answers 0.
  return PushNumber(L, item ? item->GetAngleTo(*target) : 0.0f);
}

// ---- Paths -----------------------------------------------------------------------------------

constexpr const char* kGotoMissing = "Erreur ( CScriptFunction \\ GotoPosition3D ) : l'item %s est introuvable";

// Plans the walk of the item over its view's ground of that name; nothing
// when the item stands in no 3D view.
void Goto(lua_State* L, const C3DVector& goal, const CQuaternion* rotation, int groundPos) {
  // The item name is always argument 1; groundPos marks the ground name, followed by the behaviour
  // at groundPos + 1 and the notify name at groundPos + 2: 3, 4, 5 for the walk form and 4, 5, 6
  // for the turn form.
  C3DItem* item = Item3D(GetString(L, 1), kGotoMissing);
  CFixedView3DItem* view = item ? item->GetOwner() : nullptr;
  // Without an owning view, no path is planned and neither the behaviour nor the notify name is
  // changed.
  if (!view) return;
  // The path runs from the item's current position to the goal over the named ground; a null
  // ground name becomes empty text.
  const CGroundPath path = view->FindPath(TextOf(GetString(L, groundPos)), item->GetPosition(), goal);
  if (rotation)
    item->SetPathAndRotation(path, *rotation);
  else
    item->SetPath(path);
  item->SetBehaviour(TextOf(GetString(L, groundPos + 1)));
  // A null notify name is stored as empty text.
  item->interpolationNotifyName = TextOf(GetString(L, groundPos + 2));
}

int GotoPosition3D_walk(lua_State* L) {
  SCRIPT_ARGS("GotoPosition3D", S, V, S, S, S);
  SCRIPT_VECTOR(goal, 2, "GotoPosition3D");
  // 3 because the ground name follows the item name and the goal.
  Goto(L, *goal, nullptr, 3);
  return 0;
}

// Registered after the plain walk, which it hands any other call.
int GotoPosition3D_turn(lua_State* L) {
  const C3DVector* goal = nullptr;
  const CQuaternion* rotation = nullptr;
  // Any mismatch, or a nil vector or rotation, goes to the walk form, which then reports the
  // error.
  if (!script_binding::CheckArgs(L, 1, {S, V, Q, S, S, S}) || !(goal = ScriptVectorAt(L, 2)) ||
      !(rotation = ScriptQuaternionAt(L, 3)))
    return GotoPosition3D_walk(L);
  // 4 because the rotation takes position 3.
  Goto(L, *goal, rotation, 4);
  return 0;
}

int ClearPath3D(lua_State* L) {
  SCRIPT_ARGS("ClearPath3D", S);
  // Only the path container is emptied; the behaviour and interpolationNotifyName that Goto set
  // are kept.
  if (C3DItem* item = Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ ClearPath3D ) : l'item %s est introuvable"))
    item->path.clear();
  return 0;
}

int ComputePathNextPosition3D(lua_State* L) {
  SCRIPT_ARGS("ComputePathNextPosition3D", S, N);
  C3DItem* item = Item3D(GetString(L, 1),
                         "Erreur ( CScriptFunction \\ ComputeNextPathPosition3D ) : l'item %s est introuvable");
  // False for a missing item; otherwise the boolean result of ComputeNextPathPosition for the
  // number at position 2.
  return PushFlag(L, item && item->ComputeNextPathPosition(GetFloat(L, 2)));
}

int GetPathNextPosition3D(lua_State* L) {
  SCRIPT_ARGS("GetPathNextPosition3D", S);
  C3DItem* item = Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ NextPathPosition3D ) : l'item %s est introuvable");
  // A missing item answers a default-built vector.
  return PushVector3DResult(L, item ? item->GetNextPathPosition() : C3DVector());
}

int GetPathEndPosition3D(lua_State* L) {
  SCRIPT_ARGS("GetPathEndPosition3D", S);
  C3DItem* item =
      Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ GetPathEndPosition3D ) : l'item %s est introuvable");
  // A missing item answers a default-built vector.
  return PushVector3DResult(L, item ? item->GetPathEndPosition() : C3DVector());
}

int SteerTowardsPosition3D(lua_State* L) {
  SCRIPT_ARGS("SteerTowardsPosition3D", S, V, N);
  // The vector is checked first, so a nil target reports its error before any item lookup.
  SCRIPT_VECTOR(target, 2, "SteerTowardsPosition3D");
  if (C3DItem* item =
          Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ SteerTowardsPosition3D ) : l'item %s est introuvable"))
    item->SteerTowards(*target, GetFloat(L, 3));
  return 0;
}

int FinalizeInterpolation3D(lua_State* L) {
  SCRIPT_ARGS("FinalizeInterpolation3D", S, N, N);
  C3DItem* item =
      Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ FinalizeInterpolation3D ) : l'item %s est introuvable");
  // Both numbers are passed in argument order; a missing item answers false.
  return PushFlag(L, item && item->FinalizeInterpolation(GetFloat(L, 2), GetFloat(L, 3)));
}

// ---- Animation -------------------------------------------------------------------------------

int PlayAnim3D(lua_State* L) {
  SCRIPT_ARGS("PlayAnim3D", S, S, N);
  if (C3DItem* item = Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ PlayAnim3DItem ) : l'item %s est introuvable"))
    item->PlayAnimation(TextOf(GetString(L, 2)));
  return 0;
}

int AddAnim3D(lua_State* L) {
  SCRIPT_ARGS("AddAnim3D", S, S, N);
  // Unlike PlayAnim3D, the number at position 3 is passed to ApplyAnimation together with the
  // name.
  if (C3DItem* item = Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ AddAnim3DItem ) : l'item %s est introuvable"))
    item->ApplyAnimation(TextOf(GetString(L, 2)), GetFloat(L, 3));
  return 0;
}

int StopAnim3D(lua_State* L) {
  SCRIPT_ARGS("StopAnim3D", S);
  if (C3DItem* item = Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ StopAnim3DItem ) : l'item %s est introuvable"))
    item->StopAnimation();
  return 0;
}

int SetAnimSpeed3D(lua_State* L) {
  SCRIPT_ARGS("SetAnimSpeed3D", S, N);
  // animationSpeed is written directly, the same field GetAnimSpeed3D reads.
  if (C3DItem* item =
          Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ SetAnim3DItemSpeed ) : l'item %s est introuvable"))
    item->animationSpeed = GetFloat(L, 2);
  return 0;
}

int GetAnimSpeed3D(lua_State* L) {
  SCRIPT_ARGS("GetAnimSpeed3D", S);
  C3DItem* item = Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ GetAnimSpeed3D ) : l'item %s est introuvable");
  // A missing item answers 0.
  return PushNumber(L, item ? item->animationSpeed : 0.0f);
}

int PauseAnim3D(lua_State* L) {
  SCRIPT_ARGS("PauseAnim3D", S, F);
  // The flag goes to SetAnimating as given, with no inversion.
  if (C3DItem* item =
          Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ PauseAnim3DItem ) : l'item %s est introuvable"))
    item->SetAnimating(GetFlag(L, 2));
  return 0;
}

int SetAnimEvent3D(lua_State* L) {
  SCRIPT_ARGS("SetAnimEvent3D", S, S);
  if (C3DItem* item =
          Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ PlayEvent3DItem ) : l'item %s est introuvable"))
    item->SetEvent(TextOf(GetString(L, 2)));
  return 0;
}

int SetAnimBehavior3D(lua_State* L) {
  SCRIPT_ARGS("SetAnimBehavior3D", S, S);
  if (C3DItem* item =
          Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ SetAnimBahavior3D ) : l'item %s est introuvable"))
    item->SetBehaviour(TextOf(GetString(L, 2)));
  return 0;
}

int GetAnim3D(lua_State* L) {
  SCRIPT_ARGS("GetAnim3D", S);
  C3DItem* item = Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ GetAnim3D ) : l'item %s est introuvable");
  // Copies the name into a std::string, so its c_str stays valid while it is pushed; a missing
  // item answers empty text.
  const std::string name = item ? item->GetAnimationName() : std::string();
  return PushText(L, name.c_str());
}

int GetAnimBehavior3D(lua_State* L) {
  SCRIPT_ARGS("GetAnimBehavior3D", S);
  C3DItem* item =
      Item3D(GetString(L, 1), "Erreur ( CScriptFunction \\ GetAnimBehavior3D ) : l'item %s est introuvable");
  const std::string name = item ? item->behaviour : std::string();
  return PushText(L, name.c_str());
}

#undef SCRIPT_VECTOR
#undef SCRIPT_ROTATION

// SetOrientation3D and GotoPosition3D each appear twice; keep rotation before direction and walk
// before turn, because each later entry hands any call it cannot take to the one before it.
const ScriptFunctionEntry k3DFunctions[] = {
    {"MoveCharacter", MoveCharacter},
    {"Distance", Distance},
    {"SignedAngle", SignedAngle},
    {"Transform", Transform},
    {"CrossProduct", CrossProduct},
    {"GetClic3D", GetClic3D},
    {"GetRay3D", GetRay3D},
    {"GetRenderCameraPosition", GetRenderCameraPosition},
    {"GetPosition3D", GetPosition3D},
    {"GetRotation3D", GetRotation3D},
    {"GetAngle3D", GetAngle3D},
    {"SetPosition3D", SetPosition3D},
    {"SetRotation3D", SetRotation3D},
    {"SetOrientation3D", SetOrientation3D_rotation},
    {"SetOrientation3D", SetOrientation3D_direction},
    {"GotoPosition3D", GotoPosition3D_walk},
    {"GotoPosition3D", GotoPosition3D_turn},
    {"PlayAnim3D", PlayAnim3D},
    {"AddAnim3D", AddAnim3D},
    {"StopAnim3D", StopAnim3D},
    {"SetAnimSpeed3D", SetAnimSpeed3D},
    {"GetAnimSpeed3D", GetAnimSpeed3D},
    {"PauseAnim3D", PauseAnim3D},
    {"SetAnimEvent3D", SetAnimEvent3D},
    {"SetAnimBehavior3D", SetAnimBehavior3D},
    {"GetAnim3D", GetAnim3D},
    {"GetAnimBehavior3D", GetAnimBehavior3D},
    {"ClearPath3D", ClearPath3D},
    {"ComputePathNextPosition3D", ComputePathNextPosition3D},
    {"GetPathNextPosition3D", GetPathNextPosition3D},
    {"GetPathEndPosition3D", GetPathEndPosition3D},
    {"SteerTowardsPosition3D", SteerTowardsPosition3D},
    {"FinalizeInterpolation3D", FinalizeInterpolation3D},
    {"GetUserInfo3D", GetUserInfo3D},
    {"FrameExists", FrameExists},
};

}  // namespace

// The span covers the whole array, which has static storage, so it stays valid for the rest of the
// program.
std::span<const ScriptFunctionEntry> Functions3D() { return k3DFunctions; }

}  // namespace scriptapi
