// Helpers for writing library functions (argument checks, registration).
#pragma once

#include <cstddef>

#include "lua40/lua.h"

struct luaL_reg {
  const char* name;
  lua_CFunction func;
};

void luaL_openlib(lua_State* L, const luaL_reg* l, int n);
[[noreturn]] void luaL_argerror(lua_State* L, int numarg, const char* extramsg);
const char* luaL_check_lstr(lua_State* L, int numArg, size_t* len);
const char* luaL_opt_lstr(lua_State* L, int numArg, const char* def, size_t* len);
double luaL_check_number(lua_State* L, int numArg);
double luaL_opt_number(lua_State* L, int numArg, double def);
void luaL_checktype(lua_State* L, int narg, int t);
void luaL_checkany(lua_State* L, int narg);
void luaL_checkstack(lua_State* L, int space, const char* msg);
[[noreturn]] void luaL_verror(lua_State* L, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
// The global name of the running C function, or "?".
const char* luaL_funcname(lua_State* L);

#define luaL_arg_check(L, cond, numarg, extramsg) \
  if (!(cond)) luaL_argerror(L, numarg, extramsg)
#define luaL_check_string(L, n) (luaL_check_lstr((L), (n), NULL))
#define luaL_opt_string(L, n, d) (luaL_opt_lstr((L), (n), (d), NULL))
// Integer arguments: truncated toward zero and clamped to the type's
// range (NaN reads as 0), so no argument can overflow a conversion.
int luaL_clamp_int(double d);
long luaL_clamp_long(double d);
#define luaL_check_int(L, n) luaL_clamp_int(luaL_check_number(L, n))
#define luaL_check_long(L, n) luaL_clamp_long(luaL_check_number(L, n))
#define luaL_opt_int(L, n, d) luaL_clamp_int(luaL_opt_number(L, n, d))
#define luaL_opt_long(L, n, d) luaL_clamp_long(luaL_opt_number(L, n, d))
#define luaL_openl(L, a) luaL_openlib(L, a, (int)(sizeof(a) / sizeof(a[0])))
