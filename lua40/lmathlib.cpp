// Math library. Angles are in degrees, as in Lua 4.0; `random` draws from
// the Windows-compatible generator of platform/win32.
#include <cmath>

#include "lua40/lauxlib.h"
#include "lua40/lualib.h"
#include "platform/win32/win32.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;

int m_abs(lua_State* L) { lua_pushnumber(L, std::fabs(luaL_check_number(L, 1))); return 1; }
int m_sin(lua_State* L) { lua_pushnumber(L, std::sin(luaL_check_number(L, 1) * kRadPerDeg)); return 1; }
int m_cos(lua_State* L) { lua_pushnumber(L, std::cos(luaL_check_number(L, 1) * kRadPerDeg)); return 1; }
int m_tan(lua_State* L) { lua_pushnumber(L, std::tan(luaL_check_number(L, 1) * kRadPerDeg)); return 1; }
int m_asin(lua_State* L) { lua_pushnumber(L, std::asin(luaL_check_number(L, 1)) / kRadPerDeg); return 1; }
int m_acos(lua_State* L) { lua_pushnumber(L, std::acos(luaL_check_number(L, 1)) / kRadPerDeg); return 1; }
int m_atan(lua_State* L) { lua_pushnumber(L, std::atan(luaL_check_number(L, 1)) / kRadPerDeg); return 1; }
int m_atan2(lua_State* L) {
  lua_pushnumber(L, std::atan2(luaL_check_number(L, 1), luaL_check_number(L, 2)) / kRadPerDeg);
  return 1;
}
int m_ceil(lua_State* L) { lua_pushnumber(L, std::ceil(luaL_check_number(L, 1))); return 1; }
int m_floor(lua_State* L) { lua_pushnumber(L, std::floor(luaL_check_number(L, 1))); return 1; }
int m_mod(lua_State* L) {
  lua_pushnumber(L, std::fmod(luaL_check_number(L, 1), luaL_check_number(L, 2)));
  return 1;
}
int m_sqrt(lua_State* L) { lua_pushnumber(L, std::sqrt(luaL_check_number(L, 1))); return 1; }
int m_pow(lua_State* L) {
  lua_pushnumber(L, std::pow(luaL_check_number(L, 1), luaL_check_number(L, 2)));
  return 1;
}
int m_log(lua_State* L) { lua_pushnumber(L, std::log(luaL_check_number(L, 1))); return 1; }
int m_log10(lua_State* L) { lua_pushnumber(L, std::log10(luaL_check_number(L, 1))); return 1; }
int m_exp(lua_State* L) { lua_pushnumber(L, std::exp(luaL_check_number(L, 1))); return 1; }
int m_deg(lua_State* L) { lua_pushnumber(L, luaL_check_number(L, 1) / kRadPerDeg); return 1; }
int m_rad(lua_State* L) { lua_pushnumber(L, luaL_check_number(L, 1) * kRadPerDeg); return 1; }
int m_frexp(lua_State* L) {
  int e;
  lua_pushnumber(L, std::frexp(luaL_check_number(L, 1), &e));
  lua_pushnumber(L, e);
  return 2;
}
int m_ldexp(lua_State* L) {
  lua_pushnumber(L, std::ldexp(luaL_check_number(L, 1), luaL_check_int(L, 2)));
  return 1;
}

int m_min(lua_State* L) {
  int n = lua_gettop(L);
  double d = luaL_check_number(L, 1);
  for (int i = 2; i <= n; i++) {
    double v = luaL_check_number(L, i);
    if (v < d) d = v;
  }
  lua_pushnumber(L, d);
  return 1;
}

int m_max(lua_State* L) {
  int n = lua_gettop(L);
  double d = luaL_check_number(L, 1);
  for (int i = 2; i <= n; i++) {
    double v = luaL_check_number(L, i);
    if (v > d) d = v;
  }
  lua_pushnumber(L, d);
  return 1;
}

int m_random(lua_State* L) {
  // r in [0, 1): the generator's value modulo its maximum, scaled.
  double r = double(win32::rand() % win32::RAND_MAX_MS) / double(win32::RAND_MAX_MS);
  switch (lua_gettop(L)) {
    case 0: lua_pushnumber(L, r); break;
    case 1: {
      int u = luaL_check_int(L, 1);
      luaL_arg_check(L, 1 <= u, 1, "interval is empty");
      lua_pushnumber(L, std::floor(r * u) + 1);
      break;
    }
    case 2: {
      int l = luaL_check_int(L, 1);
      int u = luaL_check_int(L, 2);
      luaL_arg_check(L, l <= u, 2, "interval is empty");
      lua_pushnumber(L, std::floor(r * (double(u) - l + 1)) + l);
      break;
    }
    default: lua_error(L, "wrong number of arguments");
  }
  return 1;
}

int m_randomseed(lua_State* L) {
  win32::srand(static_cast<unsigned int>(luaL_check_long(L, 1)));
  return 0;
}

const luaL_reg kMathLib[] = {
    {"abs", m_abs},     {"sin", m_sin},     {"cos", m_cos},       {"tan", m_tan},
    {"asin", m_asin},   {"acos", m_acos},   {"atan", m_atan},     {"atan2", m_atan2},
    {"ceil", m_ceil},   {"floor", m_floor}, {"mod", m_mod},       {"frexp", m_frexp},
    {"ldexp", m_ldexp}, {"sqrt", m_sqrt},   {"min", m_min},       {"max", m_max},
    {"log", m_log},     {"log10", m_log10}, {"exp", m_exp},       {"deg", m_deg},
    {"rad", m_rad},     {"random", m_random}, {"randomseed", m_randomseed},
};

}  // namespace

void lua_mathlibopen(lua_State* L) {
  luaL_openl(L, kMathLib);
  lua_pushnumber(L, kPi);
  lua_setglobal(L, "PI");
  lua_pushcfunction(L, m_pow);
  lua_settagmethod(L, LUA_TNUMBER, "pow");
}
