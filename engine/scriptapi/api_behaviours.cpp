// What the player may do with the sprite-world items of the current scene
// (take, examine, act, talk), the script events hung on their animations,
// their place on the screen, and the settings of the current scene's
// panorama or fixed view: camera limits, axis locks, the fixed view's
// background, smooth view changes and the angle to a named view.
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/items/fixed_view_item.h"
#include "engine/items/spw_item.h"
#include "engine/items/warp_item.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/world/scene.h"

#include <string>

namespace scriptapi {
namespace {

enum : int32_t { kTakable = 1, kExaminable = 2, kActionable = 4, kTalkable = 8 };

// The sprite a behaviour function writes; null, with the function's log
// lines, without a current scene or such a sprite.
CSpwItem* BehaviourSprite(lua_State* L, const char* function) {
  if (!CurrentScene()) {
    LogMessage("Erreur ( CScriptFunction \\ %s ) : la scene est invalide !", function);
    return nullptr;
  }
  auto* item = LookupItemAs<CSpwItem>(GetString(L, 1));
  if (!item) LogMessage("Erreur ( CScriptFunction \\ %s ) : le sprite est invalide !", function);
  return item;
}

// Replaces the whole field.
int SetBehaviour(lua_State* L, const char* function, int32_t behaviour) {
  SCRIPT_ARGS(function, S);
  CSpwItem* item = BehaviourSprite(L, function);
  if (!item) return PushNumber(L, -1);
  item->SetBehaviour(behaviour);
  return PushNumber(L, 0);
}

// Sets or clears one bit, keeping the others.
int SetBehaviourBit(lua_State* L, const char* function, int32_t bit) {
  SCRIPT_ARGS(function, S, N);
  CSpwItem* item = BehaviourSprite(L, function);
  if (!item) return PushNumber(L, -1);
  const int32_t field = item->GetBehaviour();
  item->SetBehaviour(GetInt(L, 2) != 0 ? (field | bit) : (field & ~bit));
  return PushNumber(L, 0);
}

int SetNoBehaviour(lua_State* L) { return SetBehaviour(L, "SetNoBehaviour", 0); }
int SetExaminable(lua_State* L) { return SetBehaviour(L, "SetExaminable", kExaminable); }
int SetActionable(lua_State* L) { return SetBehaviour(L, "SetActionable", kActionable); }
int TakableBehaviour(lua_State* L) { return SetBehaviourBit(L, "TakableBehaviour", kTakable); }
int ExaminableBehaviour(lua_State* L) { return SetBehaviourBit(L, "ExaminableBehaviour", kExaminable); }
int ActionableBehaviour(lua_State* L) { return SetBehaviourBit(L, "ActionableBehaviour", kActionable); }
int TalkableBehaviour(lua_State* L) { return SetBehaviourBit(L, "TalkableBehaviour", kTalkable); }

int SetAnimEvent(lua_State* L) {
  SCRIPT_ARGS("SetAnimEvent", S, S);
  if (auto* item = LookupItemAs<CSpwItem>(GetString(L, 1))) item->SetAnimEvent(GetString(L, 2), nullptr);
  return 0;
}

int SetAnimEventExec(lua_State* L) {
  SCRIPT_ARGS("SetAnimEventExec", S, S, S);
  if (auto* item = LookupItemAs<CSpwItem>(GetString(L, 1))) item->SetAnimEvent(GetString(L, 2), GetString(L, 3));
  return 0;
}

// The item's anchor on the screen: x (axis 0) or y; 0 when no sprite-world
// item has the name.
int ProjectToScreen(lua_State* L, const char* function, int axis) {
  SCRIPT_ARGS(function, S);
  int32_t point[2] = {0, 0};
  if (auto* item = LookupItemAs<CSpwItem>(GetString(L, 1))) item->ProjectToScreen(point[0], point[1]);
  return PushNumber(L, point[axis]);
}

int ProjectSpwToScreenX(lua_State* L) { return ProjectToScreen(L, "ProjectSpwToScreen_X", 0); }
int ProjectSpwToScreenY(lua_State* L) { return ProjectToScreen(L, "ProjectSpwToScreen_Y", 1); }

int GetCameraAngleToView(lua_State* L) {
  SCRIPT_ARGS("GetCameraAngleToView", S, N);
  const char* view = GetString(L, 1);
  if (!view) return PushNumber(L, -1);
  // Without a current scene the core has no angle to give.
  CCore* core = Core();
  if (!core || !CurrentScene()) return PushNumber(L, 0);
  return PushNumber(L, script_binding::ToInt32(core->GetCameraAngleToView(view, GetInt(L, 2) != 0)));
}

int SetWarpCameraLimits(lua_State* L) {
  SCRIPT_ARGS("SetWarpCameraLimits", N, S, N, N);
  CScene* scene = CurrentScene();
  CWarpItem* panorama = CurrentPanorama();
  if (scene && panorama && scene->GetType() == 0)
    panorama->SetCameraLimits(GetInt(L, 1) == 1, GetString(L, 2), GetInt(L, 3), GetInt(L, 4));
  return 0;
}

int WarpLockX(lua_State* L) {
  SCRIPT_ARGS("WarpLockX", N);
  CWarpItem::SetLockX(GetInt(L, 1) == 1);
  return 0;
}

int WarpLockY(lua_State* L) {
  SCRIPT_ARGS("WarpLockY", N);
  CWarpItem::SetLockY(GetInt(L, 1) == 1);
  return 0;
}

int IsWarpLockX(lua_State* L) {
  SCRIPT_ARGS("IsWarpLockX");
  return PushNumber(L, CWarpItem::IsLockX() ? 1 : 0);
}

int IsWarpLockY(lua_State* L) {
  SCRIPT_ARGS("IsWarpLockY");
  return PushNumber(L, CWarpItem::IsLockY() ? 1 : 0);
}

int SetFixedViewBackground(lua_State* L) {
  SCRIPT_ARGS("SetFixedViewBackground", S);
  CScene* scene = CurrentScene();
  auto* view = scene && scene->GetType() == 2 ? dynamic_cast<CFixedViewItem*>(scene->GetSceneItem()) : nullptr;
  const char* file = GetString(L, 1);
  if (view && file && IsContainedName(file)) view->SetBackground(file);
  return 0;
}

int IsSmoothChangingView(lua_State* L) {
  SCRIPT_ARGS("IsSmoothChangingView");
  CScene* scene = CurrentScene();
  if (!scene) {
    LogMessage("IsSmoothChangingView : bad scene ptr");
    return PushNumber(L, 0);
  }
  return PushNumber(L, scene->IsSmoothViewDone() ? 0 : 1);
}

int StopSmooth(lua_State* L) {
  SCRIPT_ARGS("StopSmooth");
  CScene* scene = CurrentScene();
  if (!scene) {
    LogMessage("StopSmooth : bad scene ptr");
    return PushNumber(L, 0);
  }
  scene->StopSmoothView();
  return PushNumber(L, 1);
}

const ScriptFunctionEntry kBehaviourFunctions[] = {
    {"SetNoBehaviour", SetNoBehaviour},
    {"SetExaminable", SetExaminable},
    {"SetActionable", SetActionable},
    {"TakableBehaviour", TakableBehaviour},
    {"ExaminableBehaviour", ExaminableBehaviour},
    {"ActionableBehaviour", ActionableBehaviour},
    {"TalkableBehaviour", TalkableBehaviour},
    {"SetAnimEvent", SetAnimEvent},
    {"SetAnimEventExec", SetAnimEventExec},
    {"ProjectSpwToScreen_X", ProjectSpwToScreenX},
    {"ProjectSpwToScreen_Y", ProjectSpwToScreenY},
    {"GetCameraAngleToView", GetCameraAngleToView},
    {"SetWarpCameraLimits", SetWarpCameraLimits},
    {"WarpLockX", WarpLockX},
    {"WarpLockY", WarpLockY},
    {"IsWarpLockX", IsWarpLockX},
    {"IsWarpLockY", IsWarpLockY},
    {"SetFixedViewBackground", SetFixedViewBackground},
    {"IsSmoothChangingView", IsSmoothChangingView},
    {"StopSmooth", StopSmooth},
};

}  // namespace

std::span<const ScriptFunctionEntry> BehaviourFunctions() { return kBehaviourFunctions; }

}  // namespace scriptapi
