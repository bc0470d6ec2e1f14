// Debug interface and the debug library.
#include <cstring>
#include <string>

#include "lua40/last.h"
#include "lua40/lauxlib.h"
#include "lua40/lualib.h"

using namespace lua40;

namespace {

// Turns the frame index that lua_getstack stored in ar->_ci back into a frame. Index 0 is ci_base,
// which is not a real frame, and an index above L->ci names a frame that has already returned, so
// both give null.
CallInfo* getci(lua_State* L, const lua_Debug* ar) {
  if (ar->_ci <= 0 || L->ci_base + ar->_ci > L->ci) return nullptr;
  return L->ci_base + ar->_ci;
}

// The n-th local (1-based, in slot order) active at the current line.
const LocVar* findlocal(CallInfo* ci, int n) {
  if (!ci || !ci->p || n < 1) return nullptr;
  const Proto* p = ci->p;
  int line = ci->line;
  // One entry per stack slot. Locals in slot 256 or above are skipped, so they can never be found.
  const LocVar* best[256] = {};
  int maxslot = -1;
  for (const LocVar& lv : p->locvars) {
    if (lv.slot < 0 || lv.slot >= 256) continue;
    bool active = lv.startline <= line && line <= lv.endline;
    if (!active) continue;
    const LocVar*& b = best[lv.slot];
    // When two active locals share a slot, the one with the later startline wins. On equal
    // startlines the later entry in locvars wins, because the test is >=.
    if (!b || lv.startline >= b->startline) b = &lv;
    if (lv.slot > maxslot) maxslot = lv.slot;
  }
  // Slots are contiguous from 0 for active locals.
  int count = 0;
  // n counts only the unbroken run of slots from 0. For example, active locals in slots 0, 1 and 3
  // answer n=1 and n=2, while n=3 gives null.
  for (int s = 0; s <= maxslot; s++) {
    if (!best[s]) break;
    if (++count == n) return best[s];
  }
  return nullptr;
}

void funcinfo(lua_Debug* ar, const Value& fn) {
  if (fn.tt == T_LFUNC) {
    Proto* p = fn.lcl()->p;
    ar->source = p->source ? p->source->data : "?";
    ar->linedefined = p->linedefined;
    ar->what = p->linedefined == 0 ? "main" : "Lua";
  } else {
    ar->source = "=C";
    ar->linedefined = -1;
    ar->what = "C";
  }
  std::string id = chunkid(ar->source);
  // strncpy leaves the buffer unterminated when the id fills LUA_IDSIZE-1 bytes, so the last byte
  // is set to zero by hand.
  std::strncpy(ar->short_src, id.c_str(), LUA_IDSIZE - 1);
  ar->short_src[LUA_IDSIZE - 1] = 0;
}

}  // namespace

// A function known by its value alone is named by the first global that
// holds it, else by the tag method it is.
static const char* nameof(lua_State* L, const Value& fn, const char** name) {
  // Globals are scanned in table order, so when several globals hold the function, the first one
  // tnext_pos yields names it. Tag methods are then searched event by event across every tag.
  size_t pos = 0;
  Value k, v;
  while (tnext_pos(L->globals, pos, &k, &v))
    if (k.tt == T_STRING && rawequal(v, fn)) {
      *name = k.str()->data;
      return "global";
    }
  for (int e = 0; e < TM_N; e++)
    for (const TagMethods& t : L->tms)
      if (rawequal(t.tm[e], fn)) {
        *name = kEventNames[e];
        return "tag-method";
      }
  *name = nullptr;
  return "";
}

const char* lua40::funcname(lua_State* L, const CallInfo* ci, const char** name) {
  // A name recorded when the frame was entered wins over a search by value.
  if (ci->name) {
    *name = ci->name;
    return ci->namewhat;
  }
  return nameof(L, *ci->func, name);
}

int lua_getstack(lua_State* L, int level, lua_Debug* ar) {
  if (level < 0) return 0;
  // Level 0 is the running frame, and each level counts one frame further back. Reaching ci_base
  // means the level is deeper than the stack.
  CallInfo* ci = L->ci - level;
  if (ci <= L->ci_base) return 0;
  ar->_ci = int(ci - L->ci_base);
  return 1;
}

int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar) {
  Value fn;
  CallInfo* ci = nullptr;
  // With '>', the function is popped from the stack. Since there is then no frame, 'l' gives -1
  // and 'n' searches by value.
  if (*what == '>') {  // the function on top of the stack
    if (L->top <= L->base || !L->top[-1].isfunc()) return 0;
    fn = L->top[-1];
    L->top--;
    what++;
  } else {
    ci = getci(L, ar);
    if (!ci) return 0;
    fn = *ci->func;
  }
  for (; *what; what++) {
    switch (*what) {
      case 'S': funcinfo(ar, fn); break;
      case 'l': ar->currentline = (ci && ci->p) ? ci->line : -1; break;
      case 'u':
        ar->nups = fn.tt == T_LFUNC ? fn.lcl()->nup : (fn.tt == T_CFUNC ? fn.ccl()->nup : 0);
        break;
      case 'n':
        ar->namewhat = ci ? funcname(L, ci, &ar->name) : nameof(L, fn, &ar->name);
        break;
      case 'f':
        // With '>', this pushes back the function that was popped above.
        if (L->top >= L->stack_last) runerror(L, "stack overflow");
        *L->top++ = fn;
        break;
      // An unknown option fails the call. Options before it have already filled ar, and an 'f' may
      // already have pushed a value.
      default: return 0;
    }
  }
  return 1;
}

const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int n) {
  CallInfo* ci = getci(L, ar);
  const LocVar* lv = findlocal(ci, n);
  if (!lv) return nullptr;
  // Returns null with nothing pushed when there is no such local. Otherwise the local's value is
  // pushed and its name returned.
  if (L->top >= L->stack_last) runerror(L, "stack overflow");
  *L->top++ = ci->base[lv->slot];
  return lv->name->data;
}

const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int n) {
  CallInfo* ci = getci(L, ar);
  const LocVar* lv = findlocal(ci, n);
  // The new value is popped even when the local does not exist, so a failed set still consumes its
  // argument. An empty frame pops nothing.
  if (L->top <= L->base) return nullptr;
  L->top--;
  if (!lv) return nullptr;
  ci->base[lv->slot] = *L->top;
  return lv->name->data;
}

lua_Hook lua_setcallhook(lua_State* L, lua_Hook func) {
  // Each setter returns the previous hook, so a caller can chain or restore it.
  lua_Hook old = L->callhook;
  L->callhook = func;
  return old;
}

lua_Hook lua_setlinehook(lua_State* L, lua_Hook func) {
  lua_Hook old = L->linehook;
  L->linehook = func;
  return old;
}

// ---- library

namespace {

// The Lua hook functions are kept in the state's registry.
constexpr const char* kCallHookKey = "dblib.callhook";
constexpr const char* kLineHookKey = "dblib.linehook";

void push_hookfn(lua_State* L, const char* key) {
  lua_getregistry(L);
  lua_pushstring(L, key);
  lua_rawget(L, -2);
  // Leaves registry[key], possibly nil, on top and drops the registry table beneath it.
  lua_remove(L, -2);
}

void setfield_s(lua_State* L, const char* k, const char* v) {
  lua_pushstring(L, k);
  lua_pushstring(L, v);
  lua_settable(L, -3);
}
void setfield_n(lua_State* L, const char* k, double v) {
  lua_pushstring(L, k);
  lua_pushnumber(L, v);
  lua_settable(L, -3);
}

int d_getinfo(lua_State* L) {
  lua_Debug ar{};
  const char* options = luaL_opt_string(L, 2, "flnSu");
  std::string opt;
  if (lua_isnumber(L, 1)) {
    if (!lua_getstack(L, luaL_check_int(L, 1), &ar)) {
      lua_pushnil(L);
      return 1;
    }
    opt = options;
  } else if (lua_isfunction(L, 1)) {
    // Copies the function, because the '>' form of lua_getinfo pops its function.
    lua_pushvalue(L, 1);
    opt = std::string(">") + options;
  } else {
    luaL_argerror(L, 1, "function or level expected");
  }
  // The same options string drives both lua_getinfo and the fields filled below.
  if (!lua_getinfo(L, opt.c_str(), &ar)) luaL_argerror(L, 2, "invalid option");
  lua_newtable(L);
  for (const char* o = options; *o; o++) {
    switch (*o) {
      case 'S':
        setfield_s(L, "source", ar.source);
        setfield_s(L, "short_src", ar.short_src);
        setfield_n(L, "linedefined", ar.linedefined);
        setfield_s(L, "what", ar.what);
        break;
      case 'l': setfield_n(L, "currentline", ar.currentline); break;
      case 'u': setfield_n(L, "nups", ar.nups); break;
      case 'n':
        setfield_s(L, "name", ar.name);
        setfield_s(L, "namewhat", ar.namewhat);
        break;
      case 'f':
        lua_pushstring(L, "func");
        // At this point the stack holds the function pushed by 'f', then the table, then "func".
        // So -3 is that function.
        lua_pushvalue(L, -3);
        lua_settable(L, -3);
        break;
    }
  }
  return 1;
}

int d_getlocal(lua_State* L) {
  lua_Debug ar{};
  if (!lua_getstack(L, luaL_check_int(L, 1), &ar)) luaL_argerror(L, 1, "level out of range");
  const char* name = lua_getlocal(L, &ar, luaL_check_int(L, 2));
  if (!name) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushstring(L, name);
  // Reorders the stack so the name comes before the value, giving two results: name, value.
  lua_insert(L, -2);
  return 2;
}

int d_setlocal(lua_State* L) {
  lua_Debug ar{};
  if (!lua_getstack(L, luaL_check_int(L, 1), &ar)) luaL_argerror(L, 1, "level out of range");
  luaL_checkany(L, 3);
  // Makes the new value the top slot, so lua_setlocal pops exactly it.
  lua_settop(L, 3);
  lua_pushstring(L, lua_setlocal(L, &ar, luaL_check_int(L, 2)));
  return 1;
}

void callf(lua_State* L, lua_Debug* ar) {
  // A value that is not a function is left on the stack. runhook restores top after the hook
  // returns, which discards it.
  push_hookfn(L, kCallHookKey);
  if (lua_isfunction(L, -1)) {
    lua_pushstring(L, ar->event);
    lua_call(L, 1, 0);
  }
}

void linef(lua_State* L, lua_Debug* ar) {
  push_hookfn(L, kLineHookKey);
  if (lua_isfunction(L, -1)) {
    lua_pushnumber(L, ar->currentline);
    lua_call(L, 1, 0);
  }
}

// Sets a hook from a Lua function (or nil) and returns the old Lua hook.
int sethook(lua_State* L, const char* key, lua_Hook fn, lua_Hook (*setter)(lua_State*, lua_Hook)) {
  // Truncating or padding to one argument means a call with no argument behaves like nil and
  // clears the hook.
  lua_settop(L, 1);
  if (!lua_isnil(L, 1)) luaL_checktype(L, 1, LUA_TFUNCTION);
  push_hookfn(L, key);  // the old hook, returned
  lua_getregistry(L);
  lua_pushstring(L, key);
  lua_pushvalue(L, 1);
  lua_rawset(L, -3);
  // Pops the registry, leaving the old hook on top as the single result.
  lua_pop(L, 1);
  // The C hook is installed only for a function. With nil it is removed, so the VM no longer calls
  // into this library.
  setter(L, lua_isnil(L, 1) ? nullptr : fn);
  return 1;
}

int d_setcallhook(lua_State* L) { return sethook(L, kCallHookKey, callf, lua_setcallhook); }
int d_setlinehook(lua_State* L) { return sethook(L, kLineHookKey, linef, lua_setlinehook); }

const luaL_reg kDbLib[] = {
    {"getinfo", d_getinfo},         {"getlocal", d_getlocal},       {"setlocal", d_setlocal},
    {"setcallhook", d_setcallhook}, {"setlinehook", d_setlinehook},
};

}  // namespace

void lua_dblibopen(lua_State* L) { luaL_openl(L, kDbLib); }
