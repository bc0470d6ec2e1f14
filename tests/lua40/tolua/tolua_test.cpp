// The binding runtime with hand-written bindings shaped like generated
// ones: a small vector class with fields, operators, overloaded `new`,
// cloned results, and overloaded global functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua40/lua.h"
#include "lua40/lualib.h"
#include "lua40/tolua/tolua.h"

namespace {

struct Vec {
  float x = 0, y = 0, z = 0;
  static int live;
  Vec() { live++; }
  Vec(float a, float b, float c) : x(a), y(b), z(c) { live++; }
  Vec(const Vec& o) : x(o.x), y(o.y), z(o.z) { live++; }
  ~Vec() { live--; }
};
int Vec::live = 0;
std::vector<std::string> g_calls;
std::vector<std::string> g_errors;

int handler(lua_State* L) {
  g_errors.push_back(lua_tostring(L, 1) ? lua_tostring(L, 1) : "");
  return 0;
}

#define TAG(name) tolua_tag(L, name)

// Vector3D:new() / new(C3DVector) / new(x, y, z): each falls back to the
// one registered before it; the first reports the error.
int vec_new00(lua_State* L) {
  if (!tolua_isnoobj(L, 2)) {
    tolua_error(L, "#ferror in function 'new'.");
    return 0;
  }
  tolua_pushusertype(L, new Vec(), TAG("Vector3D"));
  return 1;
}
int vec_new01(lua_State* L) {
  if (!tolua_istype(L, 2, TAG("C3DVector"), 0) || !tolua_isnoobj(L, 3)) return vec_new00(L);
  auto* src = static_cast<Vec*>(tolua_getusertype(L, 2, nullptr));
  tolua_pushusertype(L, src ? new Vec(*src) : new Vec(), TAG("Vector3D"));
  return 1;
}
int vec_new02(lua_State* L) {
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0) || !tolua_istype(L, 3, LUA_TNUMBER, 0) ||
      !tolua_istype(L, 4, LUA_TNUMBER, 0) || !tolua_isnoobj(L, 5))
    return vec_new01(L);
  tolua_pushusertype(L,
                     new Vec(float(tolua_getnumber(L, 2, 0)), float(tolua_getnumber(L, 3, 0)),
                             float(tolua_getnumber(L, 4, 0))),
                     TAG("Vector3D"));
  return 1;
}
int vec_delete(lua_State* L) {
  if (!tolua_istype(L, 1, TAG("Vector3D"), 0) || !tolua_isnoobj(L, 2)) {
    tolua_error(L, "#ferror in function 'delete'.");
    return 0;
  }
  auto* self = static_cast<Vec*>(tolua_getusertype(L, 1, nullptr));
  if (!self) tolua_error(L, "invalid 'self' in function 'delete'");
  delete self;
  return 0;
}
int vec_raw_delete(lua_State* L) {
  g_calls.push_back("raw_delete");
  delete static_cast<Vec*>(tolua_getusertype(L, 1, nullptr));
  return 0;
}
int vec_op(lua_State* L, float sign, const char* name) {
  if (!tolua_istype(L, 1, TAG("Vector3D"), 0) || !tolua_istype(L, 2, TAG("const Vector3D"), 0) ||
      !tolua_isnoobj(L, 3)) {
    tolua_error(L, (std::string("#ferror in function '") + name + "'.").c_str());
    return 0;
  }
  auto* a = static_cast<Vec*>(tolua_getusertype(L, 1, nullptr));
  auto* b = static_cast<Vec*>(tolua_getusertype(L, 2, nullptr));
  if (!a || !b) tolua_error(L, "invalid 'self' in function 'operator+'");
  auto* r = new Vec(a->x + sign * b->x, a->y + sign * b->y, a->z + sign * b->z);
  tolua_pushusertype(L, tolua_doclone(L, r, TAG("Vector3D")), TAG("Vector3D"));
  return 1;
}
int vec_add(lua_State* L) { return vec_op(L, 1, "operator_add"); }
int vec_sub(lua_State* L) { return vec_op(L, -1, "operator_sub"); }

template <float Vec::*F>
int get_field(lua_State* L) {
  auto* self = static_cast<Vec*>(tolua_getusertype(L, 1, nullptr));
  if (!self) tolua_error(L, "invalid 'self' in accessing variable 'x'");
  tolua_pushnumber(L, self->*F);
  return 1;
}
template <float Vec::*F>
int set_field(lua_State* L) {
  auto* self = static_cast<Vec*>(tolua_getusertype(L, 1, nullptr));
  if (!self) tolua_error(L, "invalid 'self' in accessing variable 'x'");
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) tolua_error(L, "#vinvalid type in variable assignment.");
  self->*F = float(tolua_getnumber(L, 2, 0));
  return 0;
}

// Global overloads: Place(string, Vector3D) then Place(string, number, number).
int place00(lua_State* L) {
  if (!tolua_istype(L, 1, LUA_TSTRING, 0) || !tolua_istype(L, 2, TAG("const Vector3D"), 0) ||
      !tolua_isnoobj(L, 3)) {
    tolua_error(L, "#ferror in function 'Place'.");
    return 0;
  }
  g_calls.push_back(std::string("vector ") + (tolua_getstring(L, 1, nullptr) ?: "(null)"));
  return 0;
}
int place01(lua_State* L) {
  if (!tolua_istype(L, 1, LUA_TSTRING, 0) || !tolua_istype(L, 2, LUA_TNUMBER, 0) ||
      !tolua_istype(L, 3, LUA_TNUMBER, 0) || !tolua_isnoobj(L, 4))
    return place00(L);
  g_calls.push_back("numbers " + std::to_string(int(tolua_getnumber(L, 2, 0))));
  return 0;
}
int kinds(lua_State* L) {
  // A flag, a raw pointer and a string: the nil rules.
  if (!tolua_istype(L, 1, TAG("bool"), 0) || !tolua_istype(L, 2, LUA_TUSERDATA, 0) ||
      !tolua_istype(L, 3, LUA_TSTRING, 0) || !tolua_isnoobj(L, 4)) {
    tolua_error(L, "#ferror in function 'Kinds'.");
    return 0;
  }
  g_calls.push_back("flag " + std::to_string(tolua_getbool(L, 1, 0)) + " ptr " +
                    (tolua_getuserdata(L, 2, nullptr) ? "set" : "null") + " str " +
                    (tolua_getstring(L, 3, nullptr) ? tolua_getstring(L, 3, nullptr) : "null"));
  tolua_pushbool(L, tolua_getbool(L, 1, 0));
  return 1;
}

class Lua40Tolua : public ::testing::Test {
 protected:
  lua_State* L = nullptr;
  void SetUp() override {
    g_calls.clear();
    g_errors.clear();
    Vec::live = 0;
    L = lua_open(0);
    lua_baselibopen(L);
    lua_register(L, "_ERRORMESSAGE", handler);
    tolua_open(L);
    for (const char* t : {"C3DVector", "Vector3D"}) tolua_usertype(L, t);
    tolua_function(L, nullptr, "Place", place00);
    tolua_function(L, nullptr, "Place", place01);  // replaces, and chains to place00
    tolua_function(L, nullptr, "Kinds", kinds);
    tolua_cclass(L, "Vector3D", "");
    tolua_tablevar(L, "Vector3D", "x", get_field<&Vec::x>, set_field<&Vec::x>);
    tolua_tablevar(L, "Vector3D", "y", get_field<&Vec::y>, set_field<&Vec::y>);
    tolua_tablevar(L, "Vector3D", "z", get_field<&Vec::z>, set_field<&Vec::z>);
    tolua_function(L, "Vector3D", "new", vec_new00);
    tolua_function(L, "Vector3D", "new", vec_new01);
    tolua_function(L, "Vector3D", "new", vec_new02);
    tolua_function(L, "Vector3D", "delete", vec_delete);
    tolua_function(L, "Vector3D", "tolua_raw_delete", vec_raw_delete);
    tolua_function(L, "Vector3D", "operator_add", vec_add);
    tolua_function(L, "Vector3D", "operator_sub", vec_sub);
  }
  void TearDown() override {
    if (L) lua_close(L);
  }
  std::string str(const char* global) {
    lua_getglobal(L, global);
    std::string r = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(nil)";
    lua_pop(L, 1);
    return r;
  }
};

TEST_F(Lua40Tolua, FieldsOperatorsAndOverloadedNew) {
  ASSERT_EQ(lua_dostring(L,
                         "a = Vector3D:new(1, 2, 3) b = Vector3D:new(4, 5, 6)\n"
                         "c = a + b d = b - a\n"
                         "r = c.x .. ',' .. c.y .. ',' .. c.z .. ' ' .. d.x .. ',' .. d.y\n"
                         "e = Vector3D:new() e.x = '2' e.y = 1.5\n"
                         "r2 = e.x .. ',' .. e.y .. ',' .. e.z\n"
                         "same = tag(c) == tag(a)\n"
                         "a:delete() b:delete() e:delete()"),
            0)
      << (g_errors.empty() ? "" : g_errors.back());
  EXPECT_EQ(str("r"), "5,7,9 3,3");
  EXPECT_EQ(str("r2"), "2,1.5,0");
  EXPECT_EQ(str("same"), "1");
  EXPECT_EQ(Vec::live, 2);  // c and d belong to the collector
  ASSERT_EQ(lua_dostring(L, "c = nil d = nil collectgarbage() collectgarbage()"), 0);
  EXPECT_EQ(Vec::live, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"raw_delete", "raw_delete"}));  // once each
}

TEST_F(Lua40Tolua, CloneStillReferencedIsDeletedAtClose) {
  ASSERT_EQ(lua_dostring(L, "a = Vector3D:new(1, 1, 1) keep = a + a a:delete()"), 0);
  EXPECT_EQ(Vec::live, 1);
  lua_close(L);
  L = nullptr;
  EXPECT_EQ(Vec::live, 0);
  EXPECT_EQ(g_calls, std::vector<std::string>{"raw_delete"});
}

TEST_F(Lua40Tolua, FailedChecksChainAndReportOnce) {
  struct Case {
    const char* src;
    const char* call;   // expected g_calls entry, or ""
    const char* error;  // expected message, or ""
  } cases[] = {
      {"Place('a', 1, 2)", "numbers 1", ""},
      {"Place('a', '12', 2)", "numbers 12", ""},
      {"v = Vector3D:new() Place(nil, v) v:delete()", "vector (null)", ""},
      {"Place('a', 1)", "",
       "error in function 'Place'.\n     argument #2 is 'number'; 'const Vector3D' expected."},
      {"w = Vector3D:new() Place('a', w, 3)", "",
       "error in function 'Place'.\n     argument #3 is 'number'; 'no value' expected."},
      {"Place('a', nil, 1)", "",
       "error in function 'Place'.\n     argument #3 is 'number'; 'no value' expected."},
      {"Vector3D:new(1, 2)", "",
       "error in function 'new'.\n     argument #2 is 'number'; 'no value' expected."},
      {"v = Vector3D:new() v.x = 'abc'", "",
       "invalid type in variable assignment.\n     value is 'string'; 'number' expected."},
      {"Kinds(nil, nil, nil)", "flag 0 ptr null str null", ""},
      {"Kinds(2, nil, 5)", "flag 1 ptr null str 5", ""},
      {"Kinds('x', nil, 5)", "",
       "error in function 'Kinds'.\n     argument #1 is 'string'; 'bool' expected."},
      {"Kinds(1, nil)", "",
       "error in function 'Kinds'.\n     argument #3 is 'no value'; 'string' expected."},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    g_errors.clear();
    int status = lua_dostring(L, c.src);
    if (*c.error) {
      EXPECT_EQ(status, LUA_ERRRUN) << c.src;
      ASSERT_EQ(g_errors.size(), 1u) << c.src;
      EXPECT_EQ(g_errors[0], c.error) << c.src;
    } else {
      EXPECT_EQ(status, 0) << c.src << ": " << (g_errors.empty() ? "" : g_errors[0]);
      ASSERT_EQ(g_calls.size(), 1u) << c.src;
      EXPECT_EQ(g_calls[0], c.call) << c.src;
    }
  }
  ASSERT_EQ(lua_dostring(L, "w:delete() v:delete()"), 0);
  EXPECT_EQ(Vec::live, 0);
  // pushbool gives 1 or nil
  ASSERT_EQ(lua_dostring(L, "t = Kinds(1, nil, 'a') f = Kinds(0, nil, 'a')"), 0);
  EXPECT_EQ(str("t"), "1");
  EXPECT_EQ(str("f"), "(nil)");
}

TEST_F(Lua40Tolua, TypesAndNilRules) {
  EXPECT_NE(tolua_tag(L, "Vector3D"), tolua_tag(L, "const Vector3D"));
  EXPECT_EQ(tolua_tag(L, "nosuch"), LUA_NOTAG);
  tolua_pushusertype(L, nullptr, tolua_tag(L, "Vector3D"));
  tolua_pushstring(L, nullptr);
  tolua_pushuserdata(L, nullptr);
  EXPECT_TRUE(lua_isnil(L, 1) && lua_isnil(L, 2) && lua_isnil(L, 3));
  static Vec v;
  tolua_pushusertype(L, &v, tolua_tag(L, "Vector3D"));
  EXPECT_STREQ(tolua_type(L, 4), "Vector3D");
  EXPECT_EQ(tolua_getusertype(L, 4, nullptr), &v);
  EXPECT_EQ(tolua_getusertype(L, 1, &v), &v);  // nil gives the default
  // a plain Vector3D passes the const check; C3DVector does not
  EXPECT_TRUE(tolua_istype(L, 4, tolua_tag(L, "const Vector3D"), 0));
  EXPECT_FALSE(tolua_istype(L, 4, tolua_tag(L, "C3DVector"), 0));
  EXPECT_FALSE(tolua_istype(L, 9, LUA_TNUMBER, 0));
  EXPECT_TRUE(tolua_istype(L, 9, LUA_TNUMBER, 1));
  lua_settop(L, 0);
}

}  // namespace
