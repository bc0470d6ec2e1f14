// Base library.
#include <cctype>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lua40/last.h"
#include "lua40/lauxlib.h"
#include "lua40/lualib.h"

using namespace lua40;

namespace {

int b_alert(lua_State* L) {
  size_t n;
  const char* s = luaL_check_lstr(L, 1, &n);
  std::fwrite(s, 1, n, stderr);
  std::fflush(stderr);
  return 0;
}

// Describes stack level `ci` for a traceback line.
std::string describe(lua_State* L, CallInfo* ci) {
  const char* name;
  const char* namewhat = funcname(L, ci, &name);
  const std::string src = ci->p ? chunkid(ci->p->source ? ci->p->source->data : "?") : "C";
  std::string out;
  bool withsrc = true;
  switch (*namewhat) {
    case 'g':
    case 'l': out = vformat("function `%.50s'", name); break;
    case 'f': out = vformat("method `%.50s'", name); break;
    case 't': out = vformat("`%.50s' tag method", name); break;
    default:
      if (!ci->p)
        out = src;
      else if (ci->p->linedefined == 0)
        out = "main of " + src.substr(0, 70);
      else
        out = vformat("function <%d:%.70s>", ci->p->linedefined, src.c_str());
      withsrc = false;
  }
  if (ci->p && ci->line > 0) out += " at line " + std::to_string(ci->line);
  if (withsrc) out += " [" + src.substr(0, 70) + "]";
  return out;
}

// Default error handler: the message and a traceback, sent to _ALERT.
int b_errormessage(lua_State* L) {
  size_t n;
  const char* msg = luaL_check_lstr(L, 1, &n);
  std::string out = "error: " + std::string(msg, n) + "\n";
  // Levels from 1 (where the error was raised) down to the main chunk; a
  // deep stack shows its first 11 and last 10 levels.
  const int depth = int(L->ci - 1 - L->ci_base);
  if (depth > 0) out += "stack traceback:\n";
  for (int level = 1; level <= depth; level++) {
    if (depth > 22 && level == 12) {
      out += "       ...\n";
      level = depth - 10;
      continue;
    }
    out += vformat("%4d:  ", level) + describe(L, L->ci - level) + "\n";
  }
  lua_getglobal(L, "_ALERT");
  if (lua_isfunction(L, -1)) {
    lua_pushlstring(L, out.data(), out.size());
    lua_rawcall(L, 1, 0);
  } else {
    std::fputs(out.c_str(), stderr);
  }
  return 0;
}

int b_print(lua_State* L) {
  int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_rawcall(L, 1, 1);
    const char* s = lua_tostring(L, -1);
    if (!s) lua_error(L, "`tostring' must return a string to `print'");
    if (i > 1) std::fputs("\t", stdout);
    std::fputs(s, stdout);  // as in 4.0, a zero byte ends the text
    lua_pop(L, 1);
  }
  std::fputs("\n", stdout);
  return 0;
}

int b_tostring(lua_State* L) {
  char buf[64];
  switch (lua_type(L, 1)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
      lua_pushvalue(L, 1);
      lua_tostring(L, -1);
      return 1;
    case LUA_TTABLE: std::snprintf(buf, sizeof buf, "table: %p", lua_topointer(L, 1)); break;
    case LUA_TFUNCTION: std::snprintf(buf, sizeof buf, "function: %p", lua_topointer(L, 1)); break;
    case LUA_TUSERDATA:
      std::snprintf(buf, sizeof buf, "userdata(%d): %p", lua_tag(L, 1), lua_touserdata(L, 1));
      break;
    case LUA_TNIL: lua_pushstring(L, "nil"); return 1;
    default: luaL_argerror(L, 1, "value expected");
  }
  lua_pushstring(L, buf);
  return 1;
}

int b_type(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
  return 1;
}

int b_error(lua_State* L) {
  lua_error(L, luaL_opt_string(L, 1, nullptr));
  return 0;
}

int b_assert(lua_State* L) {
  luaL_checkany(L, 1);
  if (lua_isnil(L, 1)) luaL_verror(L, "assertion failed!  %.90s", luaL_opt_string(L, 2, ""));
  return 0;
}

int b_tonumber(lua_State* L) {
  int base = luaL_opt_int(L, 2, 10);
  if (base == 10) {
    luaL_checkany(L, 1);
    if (lua_isnumber(L, 1)) {
      lua_pushnumber(L, lua_tonumber(L, 1));
      return 1;
    }
  } else {
    const char* s = luaL_check_string(L, 1);
    luaL_arg_check(L, 2 <= base && base <= 36, 2, "base out of range");
    while (std::isspace(static_cast<unsigned char>(*s))) s++;
    char* end;
    errno = 0;
    unsigned long n = std::strtoul(s, &end, base);
    if (end != s && *s != '-' && *s != '+') {
      while (std::isspace(static_cast<unsigned char>(*end))) end++;
      if (*end == '\0') {
        lua_pushnumber(L, double(n));
        return 1;
      }
    }
  }
  lua_pushnil(L);
  return 1;
}

int b_getglobal(lua_State* L) {
  lua_getglobal(L, luaL_check_string(L, 1));
  return 1;
}

int b_setglobal(lua_State* L) {
  luaL_checkany(L, 2);
  lua_setglobal(L, luaL_check_string(L, 1));
  return 0;
}

int b_rawgetglobal(lua_State* L) {
  luaL_check_string(L, 1);
  lua_getglobals(L);
  lua_pushvalue(L, 1);
  lua_rawget(L, -2);
  return 1;
}

int b_rawsetglobal(lua_State* L) {
  luaL_check_string(L, 1);
  luaL_checkany(L, 2);
  lua_getglobals(L);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_rawset(L, -3);
  return 0;
}

int b_globals(lua_State* L) {
  lua_getglobals(L);
  if (!lua_isnull(L, 1)) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushvalue(L, 1);
    lua_setglobals(L);
  }
  return 1;
}

int b_rawget(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  lua_rawget(L, 1);
  return 1;
}

int b_rawset(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  luaL_checkany(L, 3);
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 1;
}

int b_newtag(lua_State* L) {
  lua_pushnumber(L, lua_newtag(L));
  return 1;
}

int b_tag(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushnumber(L, lua_tag(L, 1));
  return 1;
}

int b_settag(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);  // userdata tags are the host's business
  int tag = luaL_check_int(L, 2);
  if (tag < lua40::NUM_TAGS || size_t(tag) >= L->tms.size())
    luaL_verror(L, "tag %d was not created by `newtag'", tag);
  lua_pushvalue(L, 1);
  lua_settag(L, tag);
  return 1;
}

int b_copytagmethods(lua_State* L) {
  lua_pushnumber(L, lua_copytagmethods(L, luaL_check_int(L, 1), luaL_check_int(L, 2)));
  return 1;
}

int b_gettagmethod(lua_State* L) {
  const int tag = luaL_check_int(L, 1);
  const char* event = luaL_check_string(L, 2);
  if (std::strcmp(event, "gc") == 0) lua_error(L, "deprecated use: cannot get the `gc' tag method from Lua");
  lua_gettagmethod(L, tag, event);
  return 1;
}

int b_settagmethod(lua_State* L) {
  int tag = luaL_check_int(L, 1);
  const char* event = luaL_check_string(L, 2);
  luaL_arg_check(L, lua_isfunction(L, 3) || lua_isnil(L, 3), 3, "function or nil expected");
  // A "gc" method written in Lua could keep the dying object and use it
  // after it is freed: only the host may set one.
  if (std::strcmp(event, "gc") == 0) lua_error(L, "deprecated use: cannot set the `gc' tag method from Lua");
  lua_settop(L, 3);
  lua_gettagmethod(L, tag, event);  // the old method, returned
  lua_pushvalue(L, 3);
  lua_settagmethod(L, tag, event);
  return 1;
}

int b_collectgarbage(lua_State* L) {
  lua_setgcthreshold(L, luaL_opt_int(L, 1, 0));
  return 0;
}

int b_gcinfo(lua_State* L) {
  lua_pushnumber(L, lua_getgccount(L));
  lua_pushnumber(L, lua_getgcthreshold(L));
  return 2;
}

int b_next(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 2);
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

int b_nextvar(lua_State* L) {
  lua_settop(L, 1);
  lua_getglobals(L);
  lua_insert(L, 1);
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

int passresults(lua_State* L, int status, int oldtop) {
  static const char* const kNames[] = {"ok", "run-time error", "file error", "syntax error",
                                       "memory error", "error in error handling"};
  if (status == 0) {
    int n = lua_gettop(L) - oldtop;
    if (n > 0) return n;
    lua_pushuserdata(L, nullptr);  // a true value: "ran without results"
    return 1;
  }
  lua_pushnil(L);
  lua_pushstring(L, kNames[status < 0 || status > 5 ? 1 : status]);
  return 2;
}

int b_dostring(lua_State* L) {
  int oldtop = lua_gettop(L);
  size_t n;
  const char* s = luaL_check_lstr(L, 1, &n);
  const char* name = luaL_opt_string(L, 2, s);
  return passresults(L, lua_dobuffer(L, s, n, name), oldtop);
}

int b_dofile(lua_State* L) {
  int oldtop = lua_gettop(L);
  const char* fname = luaL_opt_string(L, 1, nullptr);
  return passresults(L, lua_dofile(L, fname), oldtop);
}

// More arguments than any stack can take: refused before counting them.
constexpr int kMaxCallArgs = 1 << 24;

int b_call(lua_State* L) {
  luaL_checktype(L, 2, LUA_TTABLE);
  const char* options = luaL_opt_string(L, 3, "");
  bool handler = !lua_isnull(L, 4);
  int n = std::max(lua_getn(L, 2), 0);
  int oldtop;
  luaL_checkstack(L, std::min(n, kMaxCallArgs) + LUA_MINSTACK, "too many arguments");
  if (handler) {  // the given handler replaces _ERRORMESSAGE during the call
    lua_getglobal(L, LUA_ERRORMESSAGE);
    lua_insert(L, 1);
    lua_pushvalue(L, 5);
    lua_setglobal(L, LUA_ERRORMESSAGE);
  }
  int fidx = handler ? 2 : 1;
  int tidx = fidx + 1;
  oldtop = lua_gettop(L);
  lua_pushvalue(L, fidx);
  for (int i = 1; i <= n; i++) lua_rawgeti(L, tidx, i);
  int status = lua_call(L, n, LUA_MULTRET);
  if (handler) {
    lua_pushvalue(L, 1);
    lua_setglobal(L, LUA_ERRORMESSAGE);
  }
  if (status != 0) {
    if (std::strchr(options, 'x')) {
      lua_pushnil(L);
      return 1;
    }
    lua_error(L, nullptr);  // propagate; the message was reported already
  }
  // Packed results ("p") are refused, once the call has run.
  if (std::strchr(options, 'p')) lua_error(L, "deprecated option `p' in `call'");
  return lua_gettop(L) - oldtop;
}

int b_foreach(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -3);
    lua_pushvalue(L, -3);
    lua_rawcall(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 2);
  }
  return 0;
}

int b_foreachi(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  int n = lua_getn(L, 1);
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, 2);
    lua_pushnumber(L, i);
    lua_rawgeti(L, 1, i);
    lua_rawcall(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
  }
  return 0;
}

int b_foreachvar(lua_State* L) {
  lua_getglobals(L);
  lua_insert(L, 1);
  return b_foreach(L);
}

int b_getn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushnumber(L, lua_getn(L, 1));
  return 1;
}

void setn(lua_State* L, int t, double n) {
  lua_pushstring(L, "n");
  lua_pushnumber(L, n);
  lua_rawset(L, t);
}

bool isindex(lua_State* L, int idx, double lo, double hi, double* k) {
  if (lua_type(L, idx) != LUA_TNUMBER) return false;
  *k = lua_tonumber(L, idx);
  return *k >= lo && *k <= hi && *k == std::floor(*k);
}

// t[i + by] = t[i] for every i in [from, to] (by is 1 or -1), as if done one
// index after the other in the order that never reads a moved slot. A range
// far larger than a table is moved through the keys the table really has.
void shift(lua_State* L, int t, double from, double to, int by) {
  constexpr double kLoopLimit = 1 << 16;
  if (to - from < kLoopLimit) {
    for (double i = by > 0 ? to : from; by > 0 ? i >= from : i <= to; i -= by) {
      lua_pushnumber(L, i + by);
      lua_pushnumber(L, i);
      lua_rawget(L, t);
      lua_rawset(L, t);
    }
    return;
  }
  lua_newtable(L);  // the values of the sources, by their index
  const int moved = lua_gettop(L);
  double k;
  lua_pushnil(L);
  while (lua_next(L, t)) {
    if (isindex(L, -2, from, to, &k)) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, moved);
    } else {
      lua_pop(L, 1);
    }
  }
  // Every destination not fed by a source becomes nil.
  lua_newtable(L);
  const int cleared = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, t)) {
    lua_pop(L, 1);
    if (isindex(L, -1, from + by, to + by, &k)) {
      lua_pushvalue(L, -1);
      lua_pushnumber(L, 1);
      lua_rawset(L, cleared);
    }
  }
  lua_pushnil(L);
  while (lua_next(L, cleared)) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_pushnil(L);
    lua_rawset(L, t);
  }
  lua_pushnil(L);
  while (lua_next(L, moved)) {
    lua_pushnumber(L, lua_tonumber(L, -2) + by);
    lua_insert(L, -2);
    lua_rawset(L, t);
  }
  lua_settop(L, moved - 1);
}

int b_tinsert(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int v = lua_gettop(L);
  double n = lua_getn(L, 1);
  double pos;
  // The value is the last argument; a position comes before it unless
  // there are only two.
  if (v == 2)
    pos = n + 1;
  else
    pos = luaL_check_int(L, 2);
  setn(L, 1, n + 1);
  if (n >= pos) shift(L, 1, pos, n, 1);
  lua_pushnumber(L, pos);
  lua_pushvalue(L, v);
  lua_rawset(L, 1);
  return 0;
}

int b_tremove(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int n = lua_getn(L, 1);
  int pos = luaL_opt_int(L, 2, n);
  if (n <= 0) return 0;
  lua_rawgeti(L, 1, pos);
  if (pos < n) shift(L, 1, double(pos) + 1, n, -1);
  lua_pushnil(L);
  lua_rawseti(L, 1, n);
  setn(L, 1, double(n) - 1);
  return 1;
}

// ---- sort: quicksort over t[1..n]; a comparison that is not a strict
// order is detected when a scan leaves the range, and reported.

bool sort_less(lua_State* L, int a, int b) {  // stack indices of the two values
  if (!lua_isnil(L, 2)) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, a - 1);
    lua_pushvalue(L, b - 2);
    lua_rawcall(L, 2, 1);
    bool r = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return r;
  }
  return lua_lessthan(L, a, b) != 0;
}

void swap(lua_State* L, int i, int j) {
  lua_rawgeti(L, 1, i);
  lua_rawgeti(L, 1, j);
  lua_rawseti(L, 1, i);
  lua_rawseti(L, 1, j);
}

bool lt_idx(lua_State* L, int i, int j) {  // t[i] < t[j]
  lua_rawgeti(L, 1, i);
  lua_rawgeti(L, 1, j);
  bool r = sort_less(L, -2, -1);
  lua_pop(L, 2);
  return r;
}

void auxsort(lua_State* L, int lo, int hi) {
  while (lo < hi) {
    if (lt_idx(L, hi, lo)) swap(L, lo, hi);
    if (hi - lo == 1) return;
    int mid = lo + (hi - lo) / 2;
    if (lt_idx(L, mid, lo))
      swap(L, mid, lo);
    else if (lt_idx(L, hi, mid))
      swap(L, mid, hi);
    if (hi - lo == 2) return;
    lua_rawgeti(L, 1, mid);  // pivot P at the top
    swap(L, mid, hi - 1);
    int i = lo, j = hi - 1;
    for (;;) {
      for (;;) {  // while t[++i] < P
        i++;
        lua_rawgeti(L, 1, i);
        bool r = sort_less(L, -1, -2);
        lua_pop(L, 1);
        if (!r) break;
        if (i >= hi) luaL_verror(L, "invalid order function for sorting");
      }
      for (;;) {  // while P < t[--j]
        j--;
        lua_rawgeti(L, 1, j);
        bool r = sort_less(L, -2, -1);
        lua_pop(L, 1);
        if (!r) break;
        if (j <= lo) luaL_verror(L, "invalid order function for sorting");
      }
      if (j < i) break;
      swap(L, i, j);
    }
    lua_pop(L, 1);
    swap(L, hi - 1, i);
    if (i - lo < hi - i) {
      auxsort(L, lo, i - 1);
      lo = i + 1;
    } else {
      auxsort(L, i + 1, hi);
      hi = i - 1;
    }
  }
}

int b_sort(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int n = lua_getn(L, 1);
  if (!lua_isnull(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  luaL_checkstack(L, 40, "sort");
  auxsort(L, 1, n);
  return 0;
}

const luaL_reg kBase[] = {
    {"_ALERT", b_alert},
    {LUA_ERRORMESSAGE, b_errormessage},
    {"assert", b_assert},
    {"call", b_call},
    {"collectgarbage", b_collectgarbage},
    {"copytagmethods", b_copytagmethods},
    {"dofile", b_dofile},
    {"dostring", b_dostring},
    {"error", b_error},
    {"foreach", b_foreach},
    {"foreachi", b_foreachi},
    {"foreachvar", b_foreachvar},
    {"gcinfo", b_gcinfo},
    {"getglobal", b_getglobal},
    {"getn", b_getn},
    {"gettagmethod", b_gettagmethod},
    {"globals", b_globals},
    {"newtag", b_newtag},
    {"next", b_next},
    {"nextvar", b_nextvar},
    {"print", b_print},
    {"rawget", b_rawget},
    {"rawgetglobal", b_rawgetglobal},
    {"rawgettable", b_rawget},
    {"rawset", b_rawset},
    {"rawsetglobal", b_rawsetglobal},
    {"rawsettable", b_rawset},
    {"setglobal", b_setglobal},
    {"settag", b_settag},
    {"settagmethod", b_settagmethod},
    {"sort", b_sort},
    {"tag", b_tag},
    {"tinsert", b_tinsert},
    {"tonumber", b_tonumber},
    {"tostring", b_tostring},
    {"tremove", b_tremove},
    {"type", b_type},
};

}  // namespace

void lua_baselibopen(lua_State* L) {
  luaL_openl(L, kBase);
  lua_pushstring(L, LUA_VERSION);
  lua_setglobal(L, "_VERSION");
}
