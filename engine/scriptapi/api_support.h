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

// Whether a file name given by a script stays inside the folder it is
// joined to: not null, not absolute, no drive, no ".." component.
bool IsContainedName(const char* name);

}  // namespace scriptapi
