// Text commands, further scripts, the mouse and a few input flags, the
// game's version and the display settings.
#include "engine/base/input.h"
#include "engine/base/watch.h"
#include "engine/core/core.h"
#include "engine/core/core_host.h"
#include "engine/items/spw_item.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/world/interface.h"
#include "engine/world/save_manager.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace scriptapi {
namespace {

constexpr int32_t kSpaceKey = 57;

int SendCommand(lua_State* L) {
  SCRIPT_ARGS("SendCommand", S, S);
  CCore* core = Core();
  // Without a core, the text pushed is null.
  return PushText(L, core ? core->SendCommand(GetString(L, 1), GetString(L, 2)) : nullptr);
}

int SendCommandInterface(lua_State* L) {
  SCRIPT_ARGS("SendCommandInterface", S, S);
  CInterface* active = ActiveInterface();
  if (!active) return PushText(L, nullptr);
  // An answer may be the interface's own text: none when the command's
  // scripts ended the interface.
  const CWatch<CInterface> lives(active);
  const char* answer = active->Command(GetString(L, 1), GetString(L, 2));
  return PushText(L, lives ? answer : nullptr);
}

int ExecuteScript(lua_State* L) {
  SCRIPT_ARGS("ExecuteScript", S);
  CCore* core = Core();
  const char* file = GetString(L, 1);
  // -1 for a missing core or for a name that IsContainedName rejects.
  if (!core || !IsContainedName(file)) return PushNumber(L, -1);
  // The script lives until the script manager goes: nothing keeps its handle.
  const int32_t handle = NewScriptHandle();
  CScriptManager& scripts = core->GetScriptManager();
  // Creation must succeed before initialisation; a failed CreateScript answers -1 without
  // InitializeScript being called.
  if (!scripts.CreateScript(nullptr, handle, file)) return PushNumber(L, -1);
  scripts.InitializeScript(handle);
  return PushNumber(L, 0);
}

int ReInitGame(lua_State* L) {
  SCRIPT_ARGS("ReInitGame");
  CCore* core = Core();
  CInterface* root = core ? core->GetRootInterface() : nullptr;
  // A failed Reload answers -1 before any variables, tics or game state are reset.
  if (!root || !root->Reload()) return PushNumber(L, -1);
  // A new game: no saved variables, no tic in progress (its records belong
  // to the scenes of the game that ends), and the game's own state reset.
  if (CSaveManager* saves = core->GetSaveManager()) saves->ClearVariables();
  g_SpwTicManager.Reset();
  core->OnReInitGame();
  // The script manager is re-initialised last, and its result is what the script gets back.
  return PushResult(L, core->GetScriptManager().ReInit());
}

int BuildCmnPath(lua_State* L) {
  SCRIPT_ARGS("BuildCmnPath", S);
  CCore* core = Core();
  if (!core) return PushText(L, "");
  const char* file = GetString(L, 1);
  // The file name is appended to the root folder and "CMN\\CMN\\": a root of "R\\" and a file
  // "a.lua" give "R\\CMN\\CMN\\a.lua"; a null file adds nothing.
  const std::string path = core->GetFileManager().GetRootFolder() + "CMN\\CMN\\" + (file ? file : "");
  return PushText(L, path.c_str());
}

int PushMouse(lua_State* L, bool vertical) {
  CCore* core = Core();
  float x = 0.0f, y = 0.0f;
  // Both coordinates stay 0 without a core.
  if (core) core->GetCursorPosition(x, y);
  return PushNumber(L, vertical ? y : x);
}
int GetMouseX(lua_State* L) {
  SCRIPT_ARGS("GetMouseX");
  return PushMouse(L, false);
}
int GetMouseY(lua_State* L) {
  SCRIPT_ARGS("GetMouseY");
  return PushMouse(L, true);
}

int IsSpacePressed(lua_State* L) {
  SCRIPT_ARGS("IsSpacePressed");
  // A held key answers once: the latch keeps it until it is seen released.
  static bool latched = false;
  // The latch is static, so it is shared by every script that calls this. While the key is held,
  // successive calls answer 1, 0, 0; once a call sees it released, the next press answers 1 again.
  const bool down = IsKeyDown(kSpaceKey);
  if (!latched && down) {
    latched = true;
    return PushNumber(L, 1);
  }
  latched = down;
  return PushNumber(L, 0);
}

int ClearInputEvent(lua_State* L) {
  SCRIPT_ARGS("ClearInputEvent");
  CCore* core = Core();
  // The click is consumed only when the core has a host.
  if (core && core->GetHost()) core->GetHost()->ConsumeClick();
  return 0;
}

int GetInputEvent(lua_State* L) {
  SCRIPT_ARGS("GetInputEvent");
  const uint8_t buttons = g_mouse.buttons;
  // Reads the global mouse state directly: right adds 1, middle 2 and left 4, so left and right
  // held together answer 5.
  return PushNumber(L, ((buttons & kMouseRight) ? 1 : 0) + ((buttons & kMouseMiddle) ? 2 : 0) +
                           ((buttons & kMouseLeft) ? 4 : 0));
}

int SkipFlips(lua_State* L) {
  SCRIPT_ARGS("SkipFlips", N);
  if (CCore* core = Core()) core->SetFramesToSkip(GetInt(L, 1));
  return 0;
}

template <auto Flag>
int PushFlag(lua_State* L, const char* scriptName) {
  SCRIPT_ARGS(scriptName);
  CCore* core = Core();
  // Answers 1 only when a core exists and the given member of CCore returns true; otherwise 0.
  return PushNumber(L, core && (core->*Flag)() ? 1 : 0);
}
int IsDevMode(lua_State* L) { return PushFlag<&CCore::IsDevMode>(L, "IsDevMode"); }
int IsDemoMode(lua_State* L) { return PushFlag<&CCore::IsDemoMode>(L, "IsDemoMode"); }
int IsPreviewMode(lua_State* L) { return PushFlag<&CCore::IsPreviewMode>(L, "IsPreviewMode"); }
int IsRenderHardware(lua_State* L) { return PushFlag<&CCore::IsUseHardware>(L, "IsRenderHardware"); }

int SetGameVersion(lua_State* L) {
  SCRIPT_ARGS("SetGameVersion", N, N, N);
  if (CCore* core = Core()) core->SetGameVersion(GetInt(L, 1), GetInt(L, 2), GetInt(L, 3));
  return 0;
}

int GetGameVersion(lua_State* L) {
  SCRIPT_ARGS("GetGameVersion");
  int major = 0, minor = 0, revision = 0;
  if (CCore* core = Core()) core->GetGameVersion(major, minor, revision);
  char text[64];
  // %1d sets only a minimum width, so larger values print in full: 1, 10, 3 give "1.10.3".
  std::snprintf(text, sizeof text, "%1d.%1d.%1d", major, minor, revision);
  return PushText(L, text);
}

int GfxEngineUpdate(lua_State* L) {
  SCRIPT_ARGS("GfxEngineUpdate", N, N, N, N, N);
  // Static call that needs no core instance; the answer is always 1.
  CCore::GfxEngineUpdate(GetInt(L, 1), GetInt(L, 2), GetInt(L, 3), GetInt(L, 4), GetInt(L, 5));
  return PushNumber(L, 1);
}

int DisplayMouseLinkWhenNoCursor(lua_State* L) {
  SCRIPT_ARGS("DisplayMouseLinkWhenNoCursor", N);
  CCore* core = Core();
  // 1 only when a core exists and the setter returns true.
  return PushNumber(L, core && core->SetShowLinkWhenNoCursor(GetInt(L, 1) != 0) ? 1 : 0);
}

int ResetFocus(lua_State* L) {
  SCRIPT_ARGS("ResetFocus");
  if (CCore* core = Core()) core->RequestResetFocus();
  return 0;
}

const ScriptFunctionEntry kCommandFunctions[] = {
    {"SendCommand", SendCommand},
    {"SendCommandInterface", SendCommandInterface},
    {"ExecuteScript", ExecuteScript},
    {"ReInitGame", ReInitGame},
    {"BuildCmnPath", BuildCmnPath},
    {"GetMouseX", GetMouseX},
    {"GetMouseY", GetMouseY},
    {"IsSpacePressed", IsSpacePressed},
    {"ClearInputEvent", ClearInputEvent},
    {"GetInputEvent", GetInputEvent},
    {"SkipFlips", SkipFlips},
    {"IsDevMode", IsDevMode},
    {"IsDemoMode", IsDemoMode},
    {"IsPreviewMode", IsPreviewMode},
    {"SetGameVersion", SetGameVersion},
    {"GetGameVersion", GetGameVersion},
    {"IsRenderHardware", IsRenderHardware},
    {"GfxEngineUpdate", GfxEngineUpdate},
    {"DisplayMouseLinkWhenNoCursor", DisplayMouseLinkWhenNoCursor},
    {"ResetFocus", ResetFocus},
};

}  // namespace

std::span<const ScriptFunctionEntry> CommandFunctions() { return kCommandFunctions; }

}  // namespace scriptapi
