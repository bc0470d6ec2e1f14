#include "lua40/tolua/tolua.h"

#include <cstring>
#include <string>

#include "lua40/lcore.h"

namespace {

// Per-state tables live in the registry under these keys.
constexpr const char* kTags = "tolua.tags";        // name -> tag, tag -> name
constexpr const char* kConst = "tolua.const";      // const tag -> plain tag
constexpr const char* kClasses = "tolua.classes";  // tag -> class table
constexpr const char* kClones = "tolua.clones";    // pointer (tag 0) -> tag
constexpr const char* kFailure = "tolua.failure";  // the last failed check

void registry_table(lua_State* L, const char* key) {
  lua_getref(L, LUA_REFREGISTRY);
  lua_pushstring(L, key);
  lua_rawget(L, -2);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_remove(L, -2);
}

int lookup_tag(lua_State* L, const char* name) {
  registry_table(L, kTags);
  lua_pushstring(L, name);
  lua_rawget(L, -2);
  int tag = lua_isnumber(L, -1) ? int(lua_tonumber(L, -1)) : LUA_NOTAG;
  lua_pop(L, 2);
  return tag;
}

void map_tag(lua_State* L, const char* name, int tag) {
  registry_table(L, kTags);
  lua_pushstring(L, name);
  lua_pushnumber(L, tag);
  lua_rawset(L, -3);
  lua_pushnumber(L, tag);
  lua_pushstring(L, name);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

std::string tag_name(lua_State* L, int tag) {
  registry_table(L, kTags);
  lua_rawgeti(L, -1, tag);
  std::string r = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
  lua_pop(L, 2);
  return r;
}

void record_failure(lua_State* L, int narg, const std::string& given, const std::string& expected) {
  registry_table(L, kFailure);
  lua_pushnumber(L, narg);
  lua_rawseti(L, -2, 1);
  lua_pushstring(L, given.c_str());
  lua_rawseti(L, -2, 2);
  lua_pushstring(L, expected.c_str());
  lua_rawseti(L, -2, 3);
  lua_pop(L, 1);
}

// The class table of the value at lo's tag, pushed (nil when none).
void push_class(lua_State* L, int tag) {
  registry_table(L, kClasses);
  lua_rawgeti(L, -1, tag);
  lua_remove(L, -2);
}

// "gettable" of user types: field getters first, then the class members.
int tm_gettable(lua_State* L) {
  push_class(L, lua_tag(L, 1));
  if (!lua_istable(L, -1)) {
    lua_pushnil(L);
    return 1;
  }
  int cls = lua_gettop(L);
  lua_pushstring(L, ".get");
  lua_rawget(L, cls);
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_rawcall(L, 1, 1);
      return 1;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, cls);
  return 1;
}

int tm_settable(lua_State* L) {
  push_class(L, lua_tag(L, 1));
  if (lua_istable(L, -1)) {
    lua_pushstring(L, ".set");
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_rawcall(L, 2, 0);
        return 0;
      }
    }
  }
  const char* key = lua_isstring(L, 2) ? lua_tostring(L, 2) : "?";
  std::string msg = std::string("cannot assign field '") + key + "' of a '" +
                    tag_name(L, lua_tag(L, 1)) + "' object";
  lua_error(L, msg.c_str());
  return 0;
}

// Arithmetic events reach the class's operator_<op> member.
int call_operator(lua_State* L, const char* member) {
  int tag = lua_isuserdata(L, 1) ? lua_tag(L, 1) : lua_tag(L, 2);
  push_class(L, tag);
  if (lua_istable(L, -1)) {
    lua_pushstring(L, member);
    lua_rawget(L, -2);
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 2);
      lua_rawcall(L, 2, 1);
      return 1;
    }
  }
  std::string msg = std::string("no '") + member + "' for type '" + tag_name(L, tag) + "'";
  lua_error(L, msg.c_str());
  return 0;
}
int tm_add(lua_State* L) { return call_operator(L, "operator_add"); }
int tm_sub(lua_State* L) { return call_operator(L, "operator_sub"); }
int tm_mul(lua_State* L) { return call_operator(L, "operator_mul"); }
int tm_div(lua_State* L) { return call_operator(L, "operator_div"); }

// "gc": a cloned object is deleted through its class's tolua_raw_delete.
int tm_gc(lua_State* L) {
  void* p = lua_touserdata(L, 1);
  int tag = lua_tag(L, 1);
  registry_table(L, kClones);
  int clones = lua_gettop(L);
  lua_pushuserdata(L, p);
  lua_rawget(L, clones);
  bool cloned = lua_isnumber(L, -1) && int(lua_tonumber(L, -1)) == tag;
  lua_pop(L, 1);
  if (!cloned) return 0;
  lua_pushuserdata(L, p);
  lua_pushnil(L);
  lua_rawset(L, clones);
  push_class(L, tag);
  if (lua_istable(L, -1)) {
    lua_pushstring(L, "tolua_raw_delete");
    lua_rawget(L, -2);
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_rawcall(L, 1, 0);
    }
  }
  return 0;
}

void set_methods(lua_State* L, int tag) {
  struct {
    const char* event;
    lua_CFunction fn;
  } const tms[] = {{"gettable", tm_gettable}, {"settable", tm_settable}, {"add", tm_add},
                   {"sub", tm_sub},           {"mul", tm_mul},           {"div", tm_div},
                   {"gc", tm_gc}};
  for (const auto& t : tms) {
    lua_pushcfunction(L, t.fn);
    lua_settagmethod(L, tag, t.event);
  }
}

}  // namespace

void tolua_open(lua_State* L) {
  registry_table(L, kTags);
  lua_pop(L, 1);
  map_tag(L, "userdata", LUA_TUSERDATA);
  map_tag(L, "nil", LUA_TNIL);
  map_tag(L, "number", LUA_TNUMBER);
  map_tag(L, "string", LUA_TSTRING);
  map_tag(L, "table", LUA_TTABLE);
  map_tag(L, "function", LUA_TFUNCTION);
  if (lookup_tag(L, "bool") == LUA_NOTAG) map_tag(L, "bool", lua_newtag(L));
}

void tolua_close(lua_State*) {}

void tolua_usertype(lua_State* L, const char* type) {
  if (lookup_tag(L, type) != LUA_NOTAG) return;
  int tag = lua_newtag(L);
  int ctag = lua_newtag(L);
  map_tag(L, type, tag);
  map_tag(L, (std::string("const ") + type).c_str(), ctag);
  registry_table(L, kConst);
  lua_pushnumber(L, tag);
  lua_rawseti(L, -2, ctag);
  lua_pop(L, 1);
  set_methods(L, tag);
  set_methods(L, ctag);
}

int tolua_tag(lua_State* L, const char* type) { return lookup_tag(L, type ? type : ""); }

const char* tolua_type(lua_State* L, int lo) {
  int t = lua_type(L, lo);
  if (t == LUA_TNONE) return "no value";
  if (t == LUA_TUSERDATA) {
    std::string n = tag_name(L, lua_tag(L, lo));
    lua_pushstring(L, n.c_str());  // interned; anchored by the registry's own copy
    const char* r = lua_tostring(L, -1);
    lua_pop(L, 1);
    return n == "?" ? "userdata" : r;
  }
  return lua_typename(L, t);
}

void tolua_function(lua_State* L, const char* parent, const char* name, lua_CFunction func) {
  if (!parent || !*parent) {
    lua_register(L, name, func);
    return;
  }
  lua_getglobal(L, parent);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushstring(L, name);
  lua_pushcfunction(L, func);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void tolua_constant(lua_State* L, const char* parent, const char* name, double value) {
  if (!parent || !*parent) {
    lua_pushnumber(L, value);
    lua_setglobal(L, name);
    return;
  }
  lua_getglobal(L, parent);
  if (lua_istable(L, -1)) {
    lua_pushstring(L, name);
    lua_pushnumber(L, value);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

void tolua_cclass(lua_State* L, const char* name, const char* base) {
  tolua_usertype(L, name);
  lua_newtable(L);
  int cls = lua_gettop(L);
  if (base && *base) {  // members of the base class are copied in
    int btag = lookup_tag(L, base);
    push_class(L, btag);
    if (lua_istable(L, -1)) {
      lua_pushnil(L);
      while (lua_next(L, -2)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, cls);
      }
    }
    lua_pop(L, 1);
  }
  registry_table(L, kClasses);
  int tag = lookup_tag(L, name);
  int ctag = lookup_tag(L, (std::string("const ") + name).c_str());
  lua_pushvalue(L, cls);
  lua_rawseti(L, -2, tag);
  lua_pushvalue(L, cls);
  lua_rawseti(L, -2, ctag);
  lua_pop(L, 1);
  lua_setglobal(L, name);
}

void tolua_tablevar(lua_State* L, const char* table, const char* name, lua_CFunction get,
                    lua_CFunction set) {
  lua_getglobal(L, table);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  const char* keys[2] = {".get", ".set"};
  lua_CFunction fns[2] = {get, set};
  for (int i = 0; i < 2; i++) {
    if (!fns[i]) continue;
    lua_pushstring(L, keys[i]);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushstring(L, keys[i]);
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    lua_pushstring(L, name);
    lua_pushcfunction(L, fns[i]);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

int tolua_istype(lua_State* L, int narg, int tag, int def) {
  int t = lua_type(L, narg);
  std::string expected = tag_name(L, tag);
  if (t == LUA_TNONE) {
    if (def) return 1;
    record_failure(L, narg, "no value", expected);
    return 0;
  }
  bool ok = false;
  int booltag = lookup_tag(L, "bool");
  if (tag == LUA_TNUMBER) {
    ok = lua_isnumber(L, narg);
  } else if (tag == LUA_TSTRING) {
    ok = t == LUA_TSTRING || t == LUA_TNUMBER || t == LUA_TNIL;
  } else if (tag == booltag) {
    ok = t == LUA_TNUMBER || t == LUA_TNIL;
  } else if (tag == LUA_TUSERDATA) {
    ok = t == LUA_TUSERDATA || t == LUA_TNIL;
  } else if (tag == LUA_TTABLE || tag == LUA_TFUNCTION || tag == LUA_TNIL) {
    ok = t == tag;
  } else if (t == LUA_TNIL) {
    ok = true;  // a null object
  } else if (t == LUA_TUSERDATA) {
    int vt = lua_tag(L, narg);
    ok = vt == tag;
    if (!ok) {  // the const form accepts the plain type
      registry_table(L, kConst);
      lua_rawgeti(L, -1, tag);
      ok = lua_isnumber(L, -1) && int(lua_tonumber(L, -1)) == vt;
      lua_pop(L, 2);
    }
  }
  if (!ok) record_failure(L, narg, tolua_type(L, narg), expected);
  return ok ? 1 : 0;
}

int tolua_isnoobj(lua_State* L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) return 1;
  record_failure(L, narg, tolua_type(L, narg), "no value");
  return 0;
}

double tolua_getnumber(lua_State* L, int narg, double def) {
  return lua_isnumber(L, narg) ? lua_tonumber(L, narg) : def;
}

const char* tolua_getstring(lua_State* L, int narg, const char* def) {
  return lua_isstring(L, narg) ? lua_tostring(L, narg) : def;
}

int tolua_getbool(lua_State* L, int narg, int def) {
  if (lua_type(L, narg) == LUA_TNUMBER) return lua_tonumber(L, narg) != 0 ? 1 : 0;
  return lua_isnil(L, narg) ? 0 : def;
}

void* tolua_getusertype(lua_State* L, int narg, void* def) {
  return lua_isuserdata(L, narg) ? lua_touserdata(L, narg) : def;
}

void* tolua_getuserdata(lua_State* L, int narg, void* def) {
  return lua_isuserdata(L, narg) ? lua_touserdata(L, narg) : def;
}

void tolua_pushnumber(lua_State* L, double value) { lua_pushnumber(L, value); }
void tolua_pushstring(lua_State* L, const char* value) { lua_pushstring(L, value); }
void tolua_pushbool(lua_State* L, int value) {
  if (value)
    lua_pushnumber(L, 1);
  else
    lua_pushnil(L);
}
void tolua_pushusertype(lua_State* L, void* value, int tag) {
  if (value)
    lua_pushusertag(L, value, tag);
  else
    lua_pushnil(L);
}
void tolua_pushuserdata(lua_State* L, void* value) {
  if (value)
    lua_pushuserdata(L, value);
  else
    lua_pushnil(L);
}

void* tolua_doclone(lua_State* L, void* value, int tag) {
  if (!value) return value;
  registry_table(L, kClones);
  lua_pushuserdata(L, value);
  lua_pushnumber(L, tag);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return value;
}

void tolua_error(lua_State* L, const char* msg) {
  if (!msg) msg = "";
  std::string text;
  if (msg[0] == '#' && (msg[1] == 'f' || msg[1] == 'v')) {
    registry_table(L, kFailure);
    lua_rawgeti(L, -1, 1);
    lua_rawgeti(L, -2, 2);
    lua_rawgeti(L, -3, 3);
    int narg = int(lua_tonumber(L, -3));
    std::string given = lua_isstring(L, -2) ? lua_tostring(L, -2) : "?";
    std::string expected = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 4);
    text = msg + 2;
    if (msg[1] == 'f')
      text += "\n     argument #" + std::to_string(narg) + " is '" + given + "'; '" + expected +
              "' expected.";
    else
      text += "\n     value is '" + given + "'; '" + expected + "' expected.";
  } else {
    text = msg;
  }
  lua_error(L, text.c_str());
}
