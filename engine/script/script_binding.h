// The one shape every script binding has: check the Lua arguments in order
// (none optional, nothing after the last), report a failed check as
// "#ferror in function '<name>'.", read and convert the arguments, call the
// implementation and push at most one result.
#pragma once

#include "lua40/tolua/tolua.h"

#include <cstdint>
#include <initializer_list>

// Restores the Lua stack height it found, whatever way the scope is left.
class CLuaStackGuard {
 public:
  explicit CLuaStackGuard(lua_State* L) : m_L(L), m_top(lua_gettop(L)) {}
  ~CLuaStackGuard() { lua_settop(m_L, m_top); }
  CLuaStackGuard(const CLuaStackGuard&) = delete;
  CLuaStackGuard& operator=(const CLuaStackGuard&) = delete;

 private:
  lua_State* m_L;
  int m_top;
};

namespace script_binding {

// The argument kinds of the script API.
enum class Kind { Number, String, Flag, Pointer, Object };

struct Arg {
  Kind kind;
  const char* type = nullptr;  // the user type of an Object ("const Vector3D" ...)
  Arg(Kind k) : kind(k) {}  // NOLINT: a bare kind reads naturally in a list
  Arg(const char* userType) : kind(Kind::Object), type(userType) {}  // NOLINT
};

// Checks the arguments from position `first` on, then that nothing follows.
// A failed check records what tolua_error reports.
bool CheckArgs(lua_State* L, int first, std::initializer_list<Arg> args);

// Raises the binding's "#ferror in function '<name>'." error; returns 0 for
// the caller's `return` (never reached inside a call).
int ReportError(lua_State* L, const char* scriptName);

// Conversions of Lua numbers to the widths the engine takes. An integer is
// truncated toward zero; a value that does not fit (or is not a number) gives
// the x86 "integer indefinite" value INT32_MIN, as the processor's own
// conversion does, instead of undefined behaviour.
int32_t ToInt32(double value);
uint32_t ToUInt32(double value);
// Rounds to the nearest float; values beyond the float range become infinite.
float ToFloat(double value);

int32_t GetInt(lua_State* L, int pos);
float GetFloat(lua_State* L, int pos);
const char* GetString(lua_State* L, int pos);  // null for nil
bool GetFlag(lua_State* L, int pos);             // nil reads as false
void* GetPointer(lua_State* L, int pos);         // null for nil

}  // namespace script_binding
