#include "lua40/lauxlib.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "lua40/lcore.h"

using namespace lua40;

int luaL_clamp_int(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(d);
}

long luaL_clamp_long(double d) {
  if (!(d == d)) return 0;
  if (d >= 9.2e18) return 9200000000000000000L;
  if (d <= -9.2e18) return -9200000000000000000L;
  return static_cast<long>(d);
}

void luaL_openlib(lua_State* L, const luaL_reg* l, int n) {
  for (int i = 0; i < n; i++) lua_register(L, l[i].name, l[i].func);
}

const char* luaL_funcname(lua_State* L) {
  if (L->ci == L->ci_base) return "?";
  const char* name;
  funcname(L, L->ci, &name);
  return name ? name : "?";
}

void luaL_argerror(lua_State* L, int numarg, const char* extramsg) {
  std::string msg = vformat("bad argument #%d to `%.50s' (%.100s)", numarg, luaL_funcname(L),
                            extramsg ? extramsg : "");
  lua_error(L, msg.c_str());
  throw 0;  // not reached
}

static void typeerror(lua_State* L, int narg, const char* tname) {
  std::string m = vformat("%.20s expected, got %.20s", tname, lua_typename(L, lua_type(L, narg)));
  luaL_argerror(L, narg, m.c_str());
}

void luaL_checktype(lua_State* L, int narg, int t) {
  if (lua_type(L, narg) != t) typeerror(L, narg, lua_typename(L, t));
}

void luaL_checkany(lua_State* L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

const char* luaL_check_lstr(lua_State* L, int narg, size_t* len) {
  const char* s = lua_isstring(L, narg) ? lua_tostring(L, narg) : nullptr;
  if (!s) typeerror(L, narg, "string");
  if (len) *len = lua_strlen(L, narg);
  return s;
}

// An optional argument takes its default only when it is absent: an
// explicit nil is refused, as in 4.0.
const char* luaL_opt_lstr(lua_State* L, int narg, const char* def, size_t* len) {
  if (lua_isnull(L, narg)) {
    if (len) *len = def ? std::strlen(def) : 0;
    return def;
  }
  return luaL_check_lstr(L, narg, len);
}

double luaL_check_number(lua_State* L, int narg) {
  if (!lua_isnumber(L, narg)) typeerror(L, narg, "number");
  return lua_tonumber(L, narg);
}

double luaL_opt_number(lua_State* L, int narg, double def) {
  if (lua_isnull(L, narg)) return def;
  return luaL_check_number(L, narg);
}

void luaL_checkstack(lua_State* L, int space, const char* msg) {
  if (lua_stackspace(L) < space) luaL_verror(L, "stack overflow (%.30s)", msg ? msg : "");
}

void luaL_verror(lua_State* L, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  lua_error(L, buf);
  throw 0;  // not reached
}
