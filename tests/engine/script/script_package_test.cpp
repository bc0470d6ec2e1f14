#include "engine/base/quaternion.h"
#include "engine/base/vector.h"
#include "engine/script/script_binding.h"
#include "engine/script/script_package.h"
#include "tests/engine/script/script_test_util.h"

#include "lua40/tolua/tolua.h"

#include <climits>
#include <cmath>
#include <string>

using namespace script_test;
using script_binding::Arg;
using script_binding::CheckArgs;
using script_binding::Kind;
using script_binding::ReportError;

namespace {

// Bindings of the package's shape, registered as an API family would.
int TestEcho(lua_State* L) {
  if (!CheckArgs(L, 1, {Kind::String, Kind::Number, Kind::Flag, Kind::Pointer})) return ReportError(L, "TestEcho");
  const char* s = script_binding::GetString(L, 1);
  std::string out = std::string(s ? s : "<null>") + "|" + std::to_string(script_binding::GetInt(L, 2)) + "|" +
                    (script_binding::GetFlag(L, 3) ? "on" : "off") + "|" +
                    (script_binding::GetPointer(L, 4) ? "ptr" : "null");
  tolua_pushstring(L, out.c_str());
  return 1;
}

// Two overloads: the one registered last holds the name and hands a call
// whose checks fail to the one before, which alone reports.
int TestTurn00(lua_State* L) {
  if (!CheckArgs(L, 1, {Kind::String, Arg("const Quaternion3D")})) return ReportError(L, "TestTurn");
  tolua_pushstring(L, "rotation");
  return 1;
}
int TestTurn01(lua_State* L) {
  if (!CheckArgs(L, 1, {Kind::String, Arg("const Vector3D")})) return TestTurn00(L);
  tolua_pushstring(L, "vector");
  return 1;
}

int TestNothing(lua_State* L) {
  if (!CheckArgs(L, 1, {})) return ReportError(L, "TestNothing");
  return 0;
}

// Results by value: new objects for the collector.
int TestRotation(lua_State* L) {
  if (!CheckArgs(L, 1, {})) return ReportError(L, "TestRotation");
  return PushQuaternion3DResult(L, CQuaternion(0, 0, 1, 0));
}

const ScriptFunctionEntry kTestFamily[] = {{"TestEcho", TestEcho},
                                           {"TestTurn", TestTurn00},
                                           {"TestTurn", TestTurn01},
                                           {"TestNothing", TestNothing},
                                           {"TestRotation", TestRotation}};

class PackageTest : public ScriptFixture {
 protected:
  void SetUp() override {
    AddScriptFunctions(kTestFamily, 5);
    AddScriptFunctions(kTestFamily, 5);  // a second add changes nothing
    ScriptFixture::SetUp();
    Open();
  }
  // Runs text that must fail and answers the Lua error text that was logged.
  std::string ErrorOf(const std::string& text) {
    ClearLog();
    EXPECT_NE(manager_->DoString(text.c_str()), 0) << text;
    const std::string log = Log();
    const std::string mark = "\n/** LUA ERROR\n";
    const size_t at = log.find(mark);
    return at == std::string::npos ? std::string() : log.substr(at + mark.size());
  }
  static bool Starts(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }
};

TEST_F(PackageTest, FamiliesAreRegisteredInOrderOnce) {
  size_t count = 0;
  for (const ScriptFunctionEntry& e : GetScriptFunctions()) count += std::string(e.name).rfind("Test", 0) == 0;
  EXPECT_EQ(count, 5u);
}

TEST_F(PackageTest, UserTypesInOrderWithConstForms) {
  lua_State* L = manager_->GetLuaState();
  const char* types[] = {"CScript", "CPage", "CItem", "C3DVector", "Quaternion3D", "CMenu", "Vector3D", "CQuaternion"};
  int last = INT_MIN;
  for (const char* t : types) {
    const int tag = tolua_tag(L, t);
    ASSERT_NE(tag, LUA_NOTAG) << t;
    EXPECT_GT(tag, last) << t;
    EXPECT_NE(tolua_tag(L, (std::string("const ") + t).c_str()), LUA_NOTAG) << t;
    last = tag;
  }
}

TEST_F(PackageTest, ArgumentKindsAndConversions) {
  struct Case {
    const char* call;
    const char* result;
  } const cases[] = {
      {"TestEcho('a', 12, 1, nil)", "a|12|on|null"},
      {"TestEcho(nil, '12', 0, nil)", "<null>|12|off|null"},    // nil text, a number as text
      {"TestEcho(7, -3.9, nil, nil)", "7|-3|off|null"},          // truncated toward zero; nil flag is off
      {"TestEcho('b', 1e12, 2, Vector3D)", ""},                  // a table is no pointer: fails below
  };
  for (const Case& c : cases) {
    if (!*c.result) continue;
    Run(std::string("r = ") + c.call);
    EXPECT_EQ(Text("r"), c.result) << c.call;
  }
  // Any userdata is a raw pointer.
  Run("q = Quaternion3D:new() r = TestEcho('p', 0, 0, q) q:delete()");
  EXPECT_EQ(Text("r"), "p|0|off|ptr");
  // Out-of-range integers take the processor's indefinite value.
  Run("r = TestEcho('big', 1e12, 0, nil)");
  EXPECT_EQ(Text("r"), "big|-2147483648|off|null");
}

TEST_F(PackageTest, FailedChecksReportTheFunctionAndPosition) {
  struct Case {
    const char* call;
    const char* position;
  } const cases[] = {
      {"TestEcho('a', 1, 1, nil, 5)", "argument #5"},  // one too many
      {"TestEcho('a', nil, 1, nil)", "argument #2"},   // nil is no number
      {"TestEcho('a', 'x', 1, nil)", "argument #2"},   // a text that does not convert
      {"TestEcho('a', 1, 'on', nil)", "argument #3"},  // a flag must be a number
      {"TestEcho('a', 1, 1, 'p')", "argument #4"},
      {"TestEcho('a', 1, 1)", "argument #4"},  // nothing is optional
      {"TestNothing(1)", "argument #1"},
  };
  for (const Case& c : cases) {
    const std::string error = ErrorOf(c.call);
    const std::string name = std::string(c.call).substr(0, std::string(c.call).find('('));
    EXPECT_TRUE(Starts(error, "error in function '" + name + "'.")) << c.call << ": " << error;
    EXPECT_NE(error.find(c.position), std::string::npos) << c.call << ": " << error;
  }
}

TEST_F(PackageTest, OverloadsFallBackToTheOneRegisteredBefore) {
  Run("v = Vector3D:new(1, 0, 0) q = Quaternion3D:new()\n"
      "a = TestTurn('hero', v) b = TestTurn('hero', q)\n"
      "v:delete() q:delete()");
  EXPECT_EQ(Text("a"), "vector");
  EXPECT_EQ(Text("b"), "rotation");
  EXPECT_TRUE(Starts(ErrorOf("TestTurn('hero', 3)"), "error in function 'TestTurn'."));
}

TEST_F(PackageTest, Vector3DObjects) {
  Run("a = Vector3D:new(1, 2, 3) b = Vector3D:new(4, 5, 6)\n"
      "c = a + b d = a:operator_sub(b) e = Vector3D:new()\n"
      "r = c.x .. ' ' .. c.y .. ' ' .. c.z .. ' / ' .. d.x .. ' ' .. d.y .. ' ' .. d.z .. ' / ' .. e.x .. e.y .. e.z\n"
      "a.x = '2' a.y = 0.1 ax = a.x ay = a.y");
  EXPECT_EQ(Text("r"), "5 7 9 / -3 -3 -3 / 000");
  EXPECT_EQ(Number("ax"), 2);
  EXPECT_EQ(Number("ay"), static_cast<double>(0.1f));  // stored as a 32-bit float
  lua_State* L = manager_->GetLuaState();
  // a, b, e are the script's; c and d belong to the collector.
  EXPECT_EQ(CountScriptVectorObjects(L), 5u);
  Run("c = nil d = nil collectgarbage()");
  EXPECT_EQ(CountScriptVectorObjects(L), 3u);
  Run("a:delete() b:delete() e:delete()");
  EXPECT_EQ(CountScriptVectorObjects(L), 0u);
}

TEST_F(PackageTest, CopyFormsNeedTheEngineTypes) {
  lua_State* L = manager_->GetLuaState();
  C3DVector engineVector(7, 8, 9);
  CQuaternion engineRotation(0.5f, 0.5f, 0.5f, 0.5f);
  tolua_pushusertype(L, &engineVector, tolua_tag(L, "C3DVector"));
  lua_setglobal(L, "ev");
  tolua_pushusertype(L, &engineRotation, tolua_tag(L, "CQuaternion"));
  lua_setglobal(L, "eq");
  Run("v = Vector3D:new(ev) q = Quaternion3D:new(eq) i = Quaternion3D:new()\n"
      "r = v.x .. v.y .. v.z .. ' ' .. q.w .. ' ' .. i.x .. i.y .. i.z .. i.w\n");
  EXPECT_EQ(Text("r"), "789 0.5 0001");
  // A Vector3D is not a C3DVector: the copy form hands over to the empty one.
  EXPECT_TRUE(Starts(ErrorOf("w = Vector3D:new(v)"), "error in function 'new'."));
  EXPECT_TRUE(Starts(ErrorOf("w = Vector3D:new(nil)"), "error in function 'new'."));
  EXPECT_TRUE(Starts(ErrorOf("w = Quaternion3D:new(1, 2)"), "error in function 'new'."));
  Run("v:delete() q:delete() i:delete()");
  EXPECT_EQ(engineVector, C3DVector(7, 8, 9));  // untouched, never freed
}

TEST_F(PackageTest, FieldAndMemberErrors) {
  Run("v = Vector3D:new()");
  EXPECT_TRUE(Starts(ErrorOf("v.x = 'abc'"), "invalid type in variable assignment.")) << Log();
  EXPECT_TRUE(Starts(ErrorOf("r = Vector3D['.get'].y(3)"), "invalid 'self' in accessing variable 'y'"));
  EXPECT_TRUE(Starts(ErrorOf("Quaternion3D['.set'].w(nil, 1)"), "invalid 'self' in accessing variable 'w'"));
  EXPECT_TRUE(Starts(ErrorOf("Vector3D.delete(nil)"), "invalid 'self' in function 'delete'"));
  EXPECT_TRUE(Starts(ErrorOf("r = Vector3D.operator_add(nil, v)"), "invalid 'self' in function 'operator+'"));
  EXPECT_TRUE(Starts(ErrorOf("r = Vector3D.operator_sub(v, nil)"), "invalid argument #2 in function 'operator-'"));
  EXPECT_TRUE(Starts(ErrorOf("r = v + 1"), "error in function 'operator+'."));
  // An object of another class is no Vector3D to its accessors.
  Run("q = Quaternion3D:new()");
  EXPECT_TRUE(Starts(ErrorOf("r = Vector3D['.get'].x(q)"), "invalid 'self' in accessing variable 'x'"));
  EXPECT_TRUE(Starts(ErrorOf("Vector3D.delete(q)"), "error in function 'delete'."));
  Run("q:delete() v:delete()");
}

TEST_F(PackageTest, ResultObjectsAreFreedByTheCollector) {
  lua_State* L = manager_->GetLuaState();
  Run("q = TestRotation() r = q.z .. q.w");
  EXPECT_EQ(Text("r"), "10");
  EXPECT_EQ(CountScriptVectorObjects(L), 1u);
  Run("q = nil collectgarbage()");
  EXPECT_EQ(CountScriptVectorObjects(L), 0u);
  Run("q = TestRotation()");  // left for the state's close
}

TEST_F(PackageTest, DeletingTwiceOrDeletingResultsFreesOnce) {
  Run("a = Vector3D:new(1, 1, 1) b = a + a a:delete()");
  // The second delete finds nothing to free and says so.
  EXPECT_TRUE(Starts(ErrorOf("a:delete()"), "invalid 'self' in function 'delete'"));
  Run("b:delete() b = nil collectgarbage()");  // a result object deleted by the script
  EXPECT_EQ(CountScriptVectorObjects(manager_->GetLuaState()), 0u);
}

TEST_F(PackageTest, UsingADeletedObjectIsAScriptError) {
  struct Case {
    const char* use;
    const char* error;
  } const cases[] = {
      {"r = v.x", "invalid 'self' in accessing variable 'x'"},
      {"v.z = 4", "invalid 'self' in accessing variable 'z'"},
      {"r = v + w", "invalid 'self' in function 'operator+'"},
      {"r = w - v", "invalid argument #2 in function 'operator-'"},
      {"v:delete()", "invalid 'self' in function 'delete'"},
      {"r = q.w", "invalid 'self' in accessing variable 'w'"},
      {"q.x = 2", "invalid 'self' in accessing variable 'x'"},
      {"q:delete()", "invalid 'self' in function 'delete'"},
  };
  Run("w = Vector3D:new(1, 2, 3) v = Vector3D:new(4, 5, 6) q = Quaternion3D:new() v:delete() q:delete()");
  for (const Case& c : cases) EXPECT_TRUE(Starts(ErrorOf(c.use), c.error)) << c.use << "\n" << Log();
  // The live object is untouched and the state goes on.
  Run("s = w + w r = s.x .. s.y .. s.z w:delete()");
  EXPECT_EQ(Text("r"), "246");
}

TEST_F(PackageTest, CloseClearsEveryRegisteredNameButNotTolua) {
  Run("leak = Vector3D:new(1, 2, 3) kept = leak + leak");
  Run("function SetCurChapter() end");  // the card database's, not the package's
  lua_State* L = manager_->GetLuaState();
  EXPECT_EQ(CountScriptVectorObjects(L), 2u);
  CloseScriptPackage(L);
  for (const ScriptFunctionEntry& e : GetScriptFunctions()) EXPECT_EQ(Text(e.name), "<nil>") << e.name;
  EXPECT_EQ(Text("Vector3D"), "<nil>");
  EXPECT_EQ(Text("Quaternion3D"), "<nil>");
  EXPECT_EQ(Text("SetCurChapter"), "<non-text>");  // still a function
  EXPECT_NE(tolua_tag(L, "Vector3D"), LUA_NOTAG);
  // The object the script never deleted is freed with the package; the
  // result object stays with the collector until the state closes.
  EXPECT_EQ(CountScriptVectorObjects(L), 1u);
  manager_->Destroy();
  EXPECT_EQ(CountScriptVectorObjects(L), 0u);
}

TEST(ScriptBindingConversions, IntegersAndFloats) {
  struct Case {
    double in;
    int32_t out;
  } const cases[] = {{12.9, 12},         {-12.9, -12},         {2147483647.0, INT32_MAX}, {-2147483648.0, INT32_MIN},
                     {2147483648.0, INT32_MIN}, {-1e300, INT32_MIN}, {NAN, INT32_MIN},          {0.0, 0}};
  for (const Case& c : cases) EXPECT_EQ(script_binding::ToInt32(c.in), c.out) << c.in;
  EXPECT_EQ(script_binding::ToUInt32(4294967295.0), 4294967295u);
  EXPECT_EQ(script_binding::ToUInt32(-1.0), 4294967295u);
  EXPECT_EQ(script_binding::ToFloat(0.1), 0.1f);
  EXPECT_TRUE(std::isinf(script_binding::ToFloat(1e300)));
  EXPECT_TRUE(std::isinf(script_binding::ToFloat(-1e300)));
}

}  // namespace
