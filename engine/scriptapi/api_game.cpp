// Game control, time, randomness, the mouse position and the cursors.
#include "engine/base/input.h"
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/items/spw_item.h"
#include "engine/items/zone_item.h"
#include "engine/world/interface.h"
#include "engine/world/item.h"
#include "engine/world/menu.h"
#include "engine/world/save_manager.h"
#include "platform/win32/path.h"
#include "platform/win32/win32.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace scriptapi {
namespace {

// The single-precision value nearest 1/32767, slightly below it: a draw of
// the generator's maximum still stays below n.
constexpr float kRandomFactor = 3.0518509e-05f;

int ExitGame(lua_State* L) {
  SCRIPT_ARGS("ExitGame");
  if (CCore* core = Core()) core->ExitGame();
  return 0;
}

int Log(lua_State* L) {
  SCRIPT_ARGS("Log", S);
  if (const char* text = GetString(L, 1)) LogMessage("%s", text);
  return 0;
}

int Random(lua_State* L) {
  SCRIPT_ARGS("Random", N);
  const int32_t n = GetInt(L, 1);
  const double draw = static_cast<double>(win32::rand()) * static_cast<double>(kRandomFactor) * n;
  return PushUnsigned(L, static_cast<uint32_t>(script_binding::ToInt32(draw)));
}

int SeedRandom(lua_State* L) {
  SCRIPT_ARGS("SeedRandom", N);
  int32_t seed = GetInt(L, 1);
  if (seed == -1) seed = static_cast<int32_t>(timeGetTime());
  win32::srand(static_cast<unsigned int>(seed));
  return PushUnsigned(L, static_cast<uint32_t>(seed));
}

int GetTime(lua_State* L) {
  SCRIPT_ARGS("GetTime");
  CCore* core = Core();
  return PushUnsigned(L, core ? static_cast<uint32_t>(core->GetCurrentTime()) : 0u);
}

int SetMousePos(lua_State* L) {
  SCRIPT_ARGS("SetMousePos", N, N);
  g_mouse.x = GetInt(L, 1);
  g_mouse.y = GetInt(L, 2);
  return PushNumber(L, 0);
}

int CenterMouse(lua_State* L) {
  SCRIPT_ARGS("CenterMouse");
  if (CCore* core = Core()) {
    g_mouse.x = static_cast<int32_t>(core->GetScreenWidth() * 0.5);
    g_mouse.y = static_cast<int32_t>(core->GetScreenHeight() * 0.5);
  }
  return PushNumber(L, 0);
}

int CenterView(lua_State* L) {
  SCRIPT_ARGS("CenterView", N);
  if (CCore* core = Core()) core->CenterView(GetInt(L, 1) == 1);
  return 0;
}

int IsMouseCollision(lua_State* L) {
  SCRIPT_ARGS("IsMouseCollision", S);
  CItem* item = LookupItem(GetString(L, 1));
  if (!item) return PushNumber(L, -1);
  // The zones test their outline and the sprite-world items their pixels,
  // at the engine's mouse position; no other item has such a test.
  bool hit = false;
  if (auto* zone = dynamic_cast<CZoneItem*>(item))
    hit = zone->HitTest(g_mouse.x, g_mouse.y);
  else if (auto* sprite = dynamic_cast<CSpwItem*>(item))
    hit = sprite->HitTest(g_mouse.x, g_mouse.y);
  return PushNumber(L, hit ? 1 : 0);
}

int SetCursor(lua_State* L) {
  SCRIPT_ARGS("SetCursor", N, S);
  CCore* core = Core();
  const char* file = GetString(L, 2);
  if (!core || !IsContainedName(file)) return PushNumber(L, -1);
  return PushResult(L, core->Cursor(GetInt(L, 1), file));
}

int ReleaseCursor(lua_State* L) {
  SCRIPT_ARGS("ReleaseCursor");
  if (CCore* core = Core()) core->ReleaseCursor();
  return 0;
}

int ChangeCursor(lua_State* L) {
  SCRIPT_ARGS("ChangeCursor", N);
  CCore* core = Core();
  if (!core || !core->GetActiveInterface() || !core->GetRootInterface()) return PushNumber(L, -1);
  core->GetScriptManager().PostActionNotify(core->GetRootInterface()->GetScriptHandle(), "dummy", "SetCursor",
                                            nullptr, static_cast<uint32_t>(GetInt(L, 1)));
  return PushNumber(L, 0);
}

int ShowCursor(lua_State* L) {
  SCRIPT_ARGS("ShowCursor", N);
  if (CCore* core = Core()) core->ShowCursor(GetInt(L, 1) != 0);
  return PushNumber(L, 0);
}

// Whether a script may ask after the file: a name under the data root, or
// under the players' folder beside it (their profiles and saves, which the
// scripts save and load); a name that leaves both is refused.
bool IsAskableName(const char* name) {
  if (IsContainedName(name)) return true;
  const size_t users = std::strlen(CSaveManager::kUsersFolder);
  if (!name || std::strlen(name) < users) return false;
  for (size_t i = 0; i < users; ++i) {
    const char c = name[i] == '/' ? '\\' : name[i];
    if (std::tolower(static_cast<unsigned char>(c)) !=
        std::tolower(static_cast<unsigned char>(CSaveManager::kUsersFolder[i])))
      return false;
  }
  return IsContainedName(name + users);
}

int IsFileExist(lua_State* L) {
  SCRIPT_ARGS("IsFileExist", S);
  CCore* core = Core();
  const char* name = GetString(L, 1);
  if (!core || !IsAskableName(name)) return PushNumber(L, 0);
  const std::string path = core->GetFileManager().GetRootFolder() + name;
  std::error_code error;
  return PushNumber(L, std::filesystem::exists(win32::ResolvePath(path.c_str()), error) ? 1 : 0);
}

int GetCurScript(lua_State* L) {
  SCRIPT_ARGS("GetCurScript");
  CCore* core = Core();
  if (!core) return PushNumber(L, -1);
  // A running puzzle screen speaks through the active interface; otherwise
  // the menu's script is the current one (-1 before the menu is built).
  CInterface* active = core->GetActiveInterface();
  if (core->GetTopScreen() && active) return PushNumber(L, active->GetScriptHandle());
  CMenu* menu = core->GetMenu();
  return PushNumber(L, menu ? menu->GetScriptHandle() : -1);
}

const ScriptFunctionEntry kFunctions[] = {
    {"ExitGame", ExitGame},
    {"Log", Log},
    {"Random", Random},
    {"SeedRandom", SeedRandom},
    {"GetTime", GetTime},
    {"SetMousePos", SetMousePos},
    {"CenterMouse", CenterMouse},
    {"CenterView", CenterView},
    {"IsMouseCollision", IsMouseCollision},
    {"SetCursor", SetCursor},
    {"ReleaseCursor", ReleaseCursor},
    {"ChangeCursor", ChangeCursor},
    {"ShowCursor", ShowCursor},
    {"IsFileExist", IsFileExist},
    {"GetCurScript", GetCurScript},
};

}  // namespace

std::span<const ScriptFunctionEntry> GameFunctions() { return kFunctions; }

}  // namespace scriptapi
