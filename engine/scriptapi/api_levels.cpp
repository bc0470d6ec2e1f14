// Levels, decors, scenes and the warp state: the names of the current
// place, the changes the core applies at its next frame, and the snapshot
// of the place and view kept in script globals.
#include "engine/base/log.h"
#include "engine/base/quaternion.h"
#include "engine/base/vector.h"
#include "engine/core/core.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/world/interface.h"
#include "engine/world/level.h"
#include "engine/world/scene.h"

#include <string>

namespace scriptapi {
namespace {

// An empty text where the core has no name to give.
const char* OrEmpty(const char* text) { return text ? text : ""; }

// Without a core the pushed text is null, not the empty text. GetCurDecorShortCut below does the
// same; the file, decor and scene getters pass through OrEmpty instead.
int GetCurLevelName(lua_State* L) {
  SCRIPT_ARGS("GetCurLevelName");
  CCore* core = Core();
  return PushText(L, core ? core->GetCurLevelName() : nullptr);
}

int GetLevelName(lua_State* L) {
  SCRIPT_ARGS("GetLevelName");
  if (CCore* core = Core()) core->GetCurLevelName();
  return PushText(L, nullptr);
}

// OrEmpty turns both a missing core and a name the core cannot give into the empty text, so the
// script always receives a string here.
int GetCurLevelFileName(lua_State* L) {
  SCRIPT_ARGS("GetCurLevelFileName");
  CCore* core = Core();
  return PushText(L, OrEmpty(core ? core->GetCurLevelFileName() : nullptr));
}

int GetCurDecorName(lua_State* L) {
  SCRIPT_ARGS("GetCurDecorName");
  CCore* core = Core();
  return PushText(L, OrEmpty(core ? core->GetCurDecorName() : nullptr));
}

int GetCurSceneName(lua_State* L) {
  SCRIPT_ARGS("GetCurSceneName");
  CCore* core = Core();
  return PushText(L, OrEmpty(core ? core->GetCurSceneName() : nullptr));
}

// The result is the decor shortcut and the scene name joined with no separator: a shortcut "X" and
// a scene "Y" give "XY". The decor name is fetched by GetCurrentPlace but not used.
int GetCurSceneName2(lua_State* L) {
  SCRIPT_ARGS("GetCurSceneName2");
  // One buffer that the next call overwrites; a missing part reads as "".
  static std::string buffer;
  CCore* core = Core();
  buffer.clear();
  // With no current level the buffer stays cleared, so the script gets the empty text rather than
  // a stale earlier answer.
  if (core && core->GetCurLevel()) {
    std::string decor, shortcut, scene;
    core->GetCurrentPlace(decor, shortcut, scene);
    buffer = shortcut + scene;
  }
  return PushText(L, buffer.c_str());
}

int GetCurDecorShortCut(lua_State* L) {
  SCRIPT_ARGS("GetCurDecorShortCut");
  CCore* core = Core();
  return PushText(L, core ? core->GetCurDecorShortCut() : nullptr);
}

// The "last" names come back from the core as strings. Without a core, the empty literal stands in
// for them.
int GetLastDecorName(lua_State* L) {
  SCRIPT_ARGS("GetLastDecorName");
  CCore* core = Core();
  return PushText(L, core ? core->GetLastDecorName().c_str() : "");
}

int GetLastSceneName(lua_State* L) {
  SCRIPT_ARGS("GetLastSceneName");
  CCore* core = Core();
  return PushText(L, core ? core->GetLastSceneName().c_str() : "");
}

int GetLastDecorShortCut(lua_State* L) {
  SCRIPT_ARGS("GetLastDecorShortCut");
  CCore* core = Core();
  return PushText(L, core ? core->GetLastDecorShortCut().c_str() : "");
}

// 0 only means the load was queued. -1 covers a missing core, and also a name that leaves the data
// folder.
int LoadLevel(lua_State* L) {
  SCRIPT_ARGS("LoadLevel", S);
  CCore* core = Core();
  const char* file = GetString(L, 1);
  // A level file stays inside the data folder.
  if (!core || !IsContainedName(file)) return PushNumber(L, -1);
  core->QueueLoadLevel(file);
  return PushNumber(L, 0);
}

// The active interface stops handling its isolated zone while the place
// changes, as the command would from a script.
void IsolateZone(CCore& core) {
  // The command is sent only when an interface is active; otherwise nothing is sent.
  if (CInterface* active = core.GetActiveInterface()) active->Command("SetHandleIsolatedZone", "1");
}

// The zone is isolated before the change is queued. The result is 0 even without a core, and
// unlike LoadLevel the names are not checked against the data folder.
int SetStateLevel(lua_State* L) {
  SCRIPT_ARGS("SetStateLevel", S, S, S, S);
  if (CCore* core = Core()) {
    IsolateZone(*core);
    core->QueueSetCurLevel(GetString(L, 1), GetString(L, 2), GetString(L, 3), GetString(L, 4));
  }
  return PushNumber(L, 0);
}

// Only decor and scene change. The level name is the current one, or the empty text when no level
// is loaded, while argument 3 goes straight to the camera view request.
int SetStateDecor(lua_State* L) {
  SCRIPT_ARGS("SetStateDecor", S, S, S);
  if (CCore* core = Core()) {
    IsolateZone(*core);
    CLevel* level = core->GetCurLevel();
    core->QueueLevelChange(level ? level->GetName().c_str() : "", GetString(L, 1), GetString(L, 2));
    core->RequestCameraView(GetString(L, 3));
  }
  return PushNumber(L, 0);
}

int DestroyLevel(lua_State* L) {
  SCRIPT_ARGS("DestroyLevel", S);
  CCore* core = Core();
  const char* name = GetString(L, 1);
  // A missing core or a null name gives -1, and nothing is queued.
  if (!core || !name) return PushNumber(L, -1);
  core->QueueDestroyLevel(name);
  return PushNumber(L, 0);
}

int DestroyAllLevel(lua_State* L) {
  SCRIPT_ARGS("DestroyAllLevel");
  if (CCore* core = Core()) core->QueueDestroyAllLevels();
  return PushNumber(L, 0);
}

int DestroyAllLevelIm(lua_State* L) {
  SCRIPT_ARGS("DestroyAllLevelIm");
  return PushNumber(L, -1);
}

// The first form: the place and view as they are now.
int SaveWarpState00(lua_State* L) {
  SCRIPT_ARGS("SaveWarpState");
  CCore* core = Core();
  // Without a core, no warp-state global is written, yet the answer is still 0.
  if (!core) return PushNumber(L, 0);
  // The names are copied before the next one is asked for.
  const std::string file = OrEmpty(core->GetCurLevelFileName());
  // The raw pointer is kept beside the copy so that a name the core did not give can be told apart
  // from an empty one.
  const char* levelName = core->GetCurLevelName();
  const std::string level = OrEmpty(levelName);
  const char* decorName = core->GetCurDecorName();
  const std::string decor = OrEmpty(decorName);
  CScene* scene = core->GetCurScenePtr();
  // This yields null instead of the empty copy for a name the core did not give.
  auto text = [](const std::string& value, bool known) { return known ? value.c_str() : nullptr; };
  // The file is passed only when a level name exists. With no level name the file goes as null,
  // even if the core gave one.
  const char* fileText = text(file, levelName != nullptr);
  // Without a scene the place names are still written, with the scene and the view left null.
  if (!scene) {
    WriteWarpStateGlobals(fileText, text(level, levelName), text(decor, decorName), nullptr, nullptr, nullptr,
                          nullptr);
    LogMessage("Bad scene ptr : savewarpstate");
    return PushNumber(L, 0);
  }
  // A scene whose type is not 0 records its name but no camera rotation, position or field of
  // view.
  if (scene->GetType() != 0) {
    WriteWarpStateGlobals(fileText, text(level, levelName), text(decor, decorName), scene->GetName().c_str(), nullptr,
                          nullptr, nullptr);
    return PushNumber(L, 0);
  }
  // These start as the identity rotation and the origin before the scene fills them in.
  CQuaternion rotation(0.0f, 0.0f, 0.0f, 1.0f);
  C3DVector position(0.0f, 0.0f, 0.0f);
  scene->GetCameraRotation(rotation);
  scene->GetCameraPosition(position);
  const float fov = scene->GetCameraFOV();
  WriteWarpStateGlobals(fileText, text(level, levelName), text(decor, decorName), scene->GetName().c_str(), &rotation,
                        &position, &fov);
  return PushNumber(L, 0);
}

// The second form: the place and view given.
int SaveWarpState01(lua_State* L) {
  // Seven arguments are expected: four texts, a quaternion, a vector and a number. A failed check,
  // or a nil rotation or position, falls back to saving the current place and view.
  if (!script_binding::CheckArgs(L, 1, {S, S, S, S, "CQuaternion", "C3DVector", N}) || lua_isnil(L, 5) ||
      lua_isnil(L, 6))
    return SaveWarpState00(L);
  const auto* rotation = static_cast<const CQuaternion*>(tolua_getusertype(L, 5, nullptr));
  const auto* position = static_cast<const C3DVector*>(tolua_getusertype(L, 6, nullptr));
  const float fov = script_binding::GetFloat(L, 7);
  // The texts are written exactly as the script gave them; nothing is checked against the core.
  WriteWarpStateGlobals(GetString(L, 1), GetString(L, 2), GetString(L, 3), GetString(L, 4), rotation, position, &fov);
  return PushNumber(L, 0);
}

// The form without arguments, registered once more after the second.
int SaveWarpState02(lua_State* L) {
  // Any arguments at all send the call to the second form, which may itself fall back to the
  // first. An empty call saves the current state.
  if (!script_binding::CheckArgs(L, 1, {})) return SaveWarpState01(L);
  return SaveWarpState00(L);
}

// A string global, or null for anything else.
const char* TextGlobal(lua_State* L, const char* name, std::string& out) {
  // Only a real string counts; a number global yields null rather than being converted. The text
  // is copied into out before the pop, because Lua's pointer is only guaranteed while the value
  // sits on the stack.
  lua_getglobal(L, name);
  const bool isText = lua_type(L, -1) == LUA_TSTRING;
  if (isText) out = lua_tostring(L, -1);
  lua_pop(L, 1);
  return isText ? out.c_str() : nullptr;
}

// Queues the place the warp-state globals name. Globals that do not hold
// texts, or a level file outside the data folder, queue nothing (-1).
int RestoreWarpPlace(lua_State* L, CCore& core) {
  std::string file, level, decor, scene;
  if (!TextGlobal(L, "CurLevelFile", file) || !IsContainedName(file.c_str()) || !TextGlobal(L, "CurLevel", level) ||
      !TextGlobal(L, "CurDecor", decor) || !TextGlobal(L, "CurScene", scene))
    return -1;
  // The load is queued ahead of the place change that names the same level. The view globals are
  // not read here; RestaureOrientation reads them.
  core.QueueLoadLevel(file.c_str());
  core.QueueSetCurLevel(level.c_str(), decor.c_str(), scene.c_str(), "");
  return 0;
}

int RestaureWarpState(lua_State* L) {
  SCRIPT_ARGS("RestaureWarpState");
  CCore* core = Core();
  // A missing core gives -1 without reading any global.
  return PushNumber(L, core ? RestoreWarpPlace(L, *core) : -1);
}

int RestaureWarpStateSceneUnactivate(lua_State* L) {
  SCRIPT_ARGS("RestaureWarpStateSceneUnactivate");
  CCore* core = Core();
  if (!core) return PushNumber(L, -1);
  // The scene is deactivated first, so it stays deactivated even when the restore then answers -1.
  if (CScene* scene = core->GetCurScenePtr()) scene->Deactivate();
  return PushNumber(L, RestoreWarpPlace(L, *core));
}

int RestaureOrientation(lua_State* L) {
  SCRIPT_ARGS("RestaureOrientation");
  CCore* core = Core();
  CScene* scene = core ? core->GetCurScenePtr() : nullptr;
  if (!scene) {
    LogMessage("Bad scene ptr : resaureorientation");
    return PushNumber(L, 0);
  }
  // A scene whose type is not 0 gets no orientation, matching SaveWarpState, which stores no view
  // for such scenes.
  if (scene->GetType() != 0) return PushNumber(L, 0);
  auto number = [L](const char* name) {
    lua_getglobal(L, name);
    // A missing or non-number global reads as 0. If every quaternion global is absent, the
    // rotation is (0,0,0,0), not the identity.
    const float value = lua_type(L, -1) == LUA_TNUMBER ? script_binding::ToFloat(lua_tonumber(L, -1)) : 0.0f;
    lua_pop(L, 1);
    return value;
  };
  const CQuaternion rotation(number("CurViewQuaternion0"), number("CurViewQuaternion1"), number("CurViewQuaternion2"),
                             number("CurViewQuaternion3"));
  const C3DVector position(number("CurViewTranslation0"), number("CurViewTranslation1"),
                           number("CurViewTranslation2"));
  // The orientation is handed to the core as pending rather than set on the scene here.
  core->SetPendingOrientation(rotation, position, number("CurViewFOV"));
  return PushNumber(L, 0);
}

// Each entry pairs the name scripts call with its handler. SaveWarpState appears three times, once
// for each of its forms.
const ScriptFunctionEntry kLevelFunctions[] = {
    {"GetCurLevelName", GetCurLevelName},
    {"GetLevelName", GetLevelName},
    {"GetCurLevelFileName", GetCurLevelFileName},
    {"GetCurDecorName", GetCurDecorName},
    {"GetCurSceneName", GetCurSceneName},
    {"GetCurSceneName2", GetCurSceneName2},
    {"GetCurDecorShortCut", GetCurDecorShortCut},
    {"GetLastDecorName", GetLastDecorName},
    {"GetLastSceneName", GetLastSceneName},
    {"GetLastDecorShortCut", GetLastDecorShortCut},
    {"LoadLevel", LoadLevel},
    {"SetStateLevel", SetStateLevel},
    {"SetStateDecor", SetStateDecor},
    {"DestroyLevel", DestroyLevel},
    {"DestroyAllLevel", DestroyAllLevel},
    {"DestroyAllLevelIm", DestroyAllLevelIm},
    {"SaveWarpState", SaveWarpState00},
    {"SaveWarpState", SaveWarpState01},
    {"SaveWarpState", SaveWarpState02},
    {"RestaureWarpState", RestaureWarpState},
    {"RestaureWarpStateSceneUnactivate", RestaureWarpStateSceneUnactivate},
    {"RestaureOrientation", RestaureOrientation},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the life of the program.
std::span<const ScriptFunctionEntry> LevelFunctions() { return kLevelFunctions; }

}  // namespace scriptapi
