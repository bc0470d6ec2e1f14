// Binding runtime between C++ classes and functions and Lua 4.0, with the
// names and conventions of tolua 4.0 that generated bindings use.
#pragma once

#include "lua40/lua.h"

#define TOLUA_VERSION "tolua 4.0 (our runtime)"

// Opens the runtime in a state: the basic type names, the "bool" kind and
// the tables that map user types to tags, classes and cloned objects.
void tolua_open(lua_State* L);
// Cloned objects live in the main state's registry and are deleted by the
// collector (at the latest when lua_close runs): nothing else to close.
void tolua_close(lua_State* L);

// Types and tags.
void tolua_usertype(lua_State* L, const char* type);  // also "const <type>"
int tolua_tag(lua_State* L, const char* type);          // LUA_NOTAG when unknown
const char* tolua_type(lua_State* L, int lo);           // type name of a value

// Registration. parent null: global function; else a class table's field.
void tolua_function(lua_State* L, const char* parent, const char* name, lua_CFunction func);
void tolua_cclass(lua_State* L, const char* name, const char* base);
void tolua_tablevar(lua_State* L, const char* table, const char* name, lua_CFunction get,
                    lua_CFunction set);
void tolua_constant(lua_State* L, const char* parent, const char* name, double value);

// Argument checks. A failed check records the position, the given and the
// expected type for the next tolua_error.
int tolua_istype(lua_State* L, int narg, int tag, int def);
int tolua_isnoobj(lua_State* L, int narg);

// Reading arguments (def when absent or nil).
double tolua_getnumber(lua_State* L, int narg, double def);
const char* tolua_getstring(lua_State* L, int narg, const char* def);
int tolua_getbool(lua_State* L, int narg, int def);
void* tolua_getusertype(lua_State* L, int narg, void* def);
void* tolua_getuserdata(lua_State* L, int narg, void* def);

// Pushing results.
void tolua_pushnumber(lua_State* L, double value);
void tolua_pushstring(lua_State* L, const char* value);  // null: nil
void tolua_pushbool(lua_State* L, int value);            // 1 or nil
void tolua_pushusertype(lua_State* L, void* value, int tag);  // null: nil
void tolua_pushuserdata(lua_State* L, void* value);      // null: nil

// Hands a result object to the collector: when its userdata is collected,
// the class's tolua_raw_delete runs on it. Returns value.
void* tolua_doclone(lua_State* L, void* value, int tag);

// Raises a Lua error. "#f..." (a failed argument check) and "#v..." (a
// failed field assignment) lose their mark and gain a line describing the
// recorded failure; other texts are raised as they are.
void tolua_error(lua_State* L, const char* msg);

#ifndef LUA_NOTAG
#define LUA_NOTAG (-2)
#endif
