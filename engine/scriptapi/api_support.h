// What every binding of the script API shares: the argument check that
// reports "#ferror in function '<name>'.", the pushes of results, the core
// and the checks on file names that scripts give.
#pragma once

#include "engine/script/script_binding.h"
#include "engine/script/script_package.h"
#include "lua40/tolua/tolua.h"

#include <cstdint>
#include <span>

class CCore;
class CInterface;
class CItem;
class CMenu;
class CPage;
class CScene;
class CWarpItem;

namespace scriptapi {

using script_binding::Arg;
using script_binding::GetInt;
using script_binding::GetPointer;
using script_binding::GetString;
using script_binding::Kind;

inline constexpr Kind N = Kind::Number;  // number or integer
inline constexpr Kind S = Kind::String;  // string, nil allowed
inline constexpr Kind P = Kind::Pointer; // raw pointer

// Checks the arguments from position 1; on failure raises the binding's
// error, which leaves the binding.
#define SCRIPT_ARGS(name, ...)                                                                  \
  do {                                                                                          \
    if (!script_binding::CheckArgs(L, 1, {__VA_ARGS__})) return script_binding::ReportError(L, name); \
  } while (0)

inline int PushNumber(lua_State* L, double value) {
  tolua_pushnumber(L, value);
  return 1;
}
// An unsigned 32-bit result: -1 arrives as 4294967295.
inline int PushUnsigned(lua_State* L, uint32_t value) { return PushNumber(L, value); }
// A null text arrives as nil.
inline int PushText(lua_State* L, const char* text) {
  tolua_pushstring(L, text);
  return 1;
}
inline int PushResult(lua_State* L, bool ok) { return PushNumber(L, ok ? 0 : -1); }
// -1 when the service is missing; else the operation's success as 0 or -1.
template <typename Service, typename Operation>
int PushOutcome(lua_State* L, Service* service, Operation operation) {
  return service ? PushResult(L, operation(*service)) : PushNumber(L, -1);
}

// The running core; null before one exists (never creates one).
CCore* Core();

// The core's active and root interfaces; null without a core or one.
CInterface* ActiveInterface();
CInterface* RootInterface();

// The core's current scene (CCore::GetCurScenePtr) and the panorama it
// draws; null when there is none.
CScene* CurrentScene();
CWarpItem* CurrentPanorama();

// An item by name: the items created at run time first, then the current
// scene's items. Null for a null name or when none has it.
CItem* LookupItem(const char* name);
// An item by name of the class; null for any other.
template <class Item>
Item* LookupItemAs(const char* name) {
  return dynamic_cast<Item*>(LookupItem(name));
}
// Whether an item handed back by a script is still one the engine holds:
// a run-time item, an item on a page of the menu or a sprite of the
// current scene. A deleted or foreign pointer is never followed.
bool IsKnownItem(const CItem* item);
// Deletes a run-time item as a script asks: the pages of the menu and the
// root interface's inventory let go of it first, so that none of them is
// left with a deleted item. False, and nothing done, for any other item.
bool DestroyRuntimeItem(CItem* item);
// The menu a script passes at `pos` (a raw pointer or a CMenu object):
// the core's menu when the pointer is that menu, else null, so that a
// stale or foreign pointer is never followed.
CMenu* MenuAt(lua_State* L, int pos);
// The core's menu when `name` equals its name exactly; else null.
CMenu* MenuNamed(const char* name);
// The page of the menu and the item on it; null for a missing one (the
// menu and the page log it).
CItem* MenuItem(CMenu* menu, const char* page, const char* item);

// Objects of the registered user types; null pushes nil.
int PushItem(lua_State* L, CItem* item);
int PushMenu(lua_State* L, CMenu* menu);
int PushPage(lua_State* L, CPage* page);

// Whether a file name given by a script stays inside the folder it is
// joined to (the file manager's rule, IsContainedFileName).
bool IsContainedName(const char* name);

}  // namespace scriptapi
