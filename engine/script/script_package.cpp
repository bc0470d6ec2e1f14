/*
 * Collects the script bindings that API families add, then opens them in a Lua state with the
 * engine's user types and the two classes Vector3D and Quaternion3D. Every object the two classes
 * allocate is recorded in one process-wide table under its address, with its state, its kind and
 * its owner. The constructors record script-owned objects and the result pushers collector-owned
 * ones. Delete, the field accessors, the operators and the lookup functions look an object up
 * there before touching it. AddScriptFunctions must run before OpenScriptPackage, which reads the
 * list once, and CloseScriptPackage nils the globals and frees the objects scripts left undeleted.
 */
#include "engine/script/script_package.h"

#include "engine/base/quaternion.h"
#include "engine/base/vector.h"
#include "engine/script/script_binding.h"
#include "lua40/tolua/tolua.h"

#include <set>
#include <string>
#include <unordered_map>

using script_binding::Arg;
using script_binding::CheckArgs;
using script_binding::Kind;
using script_binding::ReportError;

namespace {

// A function-local static is built on first use, so a family may append from any static
// initializer whatever the order of initialization across files.
std::vector<ScriptFunctionEntry>& Registrations() {
  static std::vector<ScriptFunctionEntry> list;
  return list;
}

// Every Vector3D and Quaternion3D object that the package allocated, with its
// state and whether the script owns it (made by `new`) or the collector does.
// Only objects found here are ever freed, so a script that deletes a result
// object, deletes twice or passes a foreign object frees nothing it should not.
struct LiveObject {
  // `state` lets closing one state free only its own objects; `quaternion` picks the type to
  // delete as; `scriptOwned` is true for `new` and false for results.
  lua_State* state;
  bool quaternion;
  bool scriptOwned;
};
std::unordered_map<void*, LiveObject>& LiveObjects() {
  static std::unordered_map<void*, LiveObject> objects;
  return objects;
}

// The entry is erased before the delete, so a second delete of the same address finds nothing and
// returns; an unrecorded pointer is never freed.
void FreeObject(void* p) {
  auto& live = LiveObjects();
  auto it = live.find(p);
  if (it == live.end()) return;
  const bool quaternion = it->second.quaternion;
  live.erase(it);
  if (quaternion)
    delete static_cast<CQuaternion*>(p);
  else
    delete static_cast<C3DVector*>(p);
}

// Recorded as script-owned before the push; the 1 is the count of results left on the stack.
int PushNew(lua_State* L, C3DVector* v) {
  LiveObjects()[v] = {L, false, true};
  tolua_pushusertype(L, v, tolua_tag(L, "Vector3D"));
  return 1;
}

int PushNew(lua_State* L, CQuaternion* q) {
  LiveObjects()[q] = {L, true, true};
  tolua_pushusertype(L, q, tolua_tag(L, "Quaternion3D"));
  return 1;
}


// The object of a field accessor or member: a userdata of the class's tag or
// its const form that holds a live object of the class, else null. A script
// may keep an object after deleting it; what it holds then is freed memory.
void* SelfOf(lua_State* L, int pos, const char* type) {
  // The kind check rejects an object recorded as the other class even when its tag matches. For
  // example, a Quaternion3D passed to a Vector3D accessor fails here and yields null.
  if (!lua_isuserdata(L, pos)) return nullptr;
  const int tag = lua_tag(L, pos);
  if (tag != tolua_tag(L, type) && tag != tolua_tag(L, (std::string("const ") + type).c_str())) return nullptr;
  void* object = lua_touserdata(L, pos);
  const auto it = LiveObjects().find(object);
  const bool quaternion = std::string(type) == "Quaternion3D";
  if (it == LiveObjects().end() || it->second.quaternion != quaternion) return nullptr;
  return object;
}

// ---- Vector3D ---------------------------------------------------------

int Vector3D_new00(lua_State* L) {
  // Arguments are checked from position 2, after the class at position 1.
  if (!CheckArgs(L, 2, {})) return ReportError(L, "new");
  return PushNew(L, new C3DVector());
}

// The constructors fall back to one another in code, new02 to new01 to new00, which reports the
// error. So `new(1,2,3)` builds from numbers, `new(v)` copies, and `new()` or `new(nil)` gives a
// default vector.
int Vector3D_new01(lua_State* L) {
  if (!CheckArgs(L, 2, {Arg("C3DVector")}) || lua_isnil(L, 2)) return Vector3D_new00(L);
  const auto* source = static_cast<const C3DVector*>(tolua_getusertype(L, 2, nullptr));
  return PushNew(L, new C3DVector(*source));
}

int Vector3D_new02(lua_State* L) {
  if (!CheckArgs(L, 2, {Kind::Number, Kind::Number, Kind::Number})) return Vector3D_new01(L);
  return PushNew(L, new C3DVector(script_binding::GetFloat(L, 2), script_binding::GetFloat(L, 3),
                                  script_binding::GetFloat(L, 4)));
}

// Only a live Vector3D passes SelfOf; FreeObject itself frees only recorded addresses.
int Vector3D_delete(lua_State* L) {
  if (!CheckArgs(L, 1, {Arg("Vector3D")})) return ReportError(L, "delete");
  void* self = SelfOf(L, 1, "Vector3D");
  if (!self) tolua_error(L, "invalid 'self' in function 'delete'");
  FreeObject(self);
  return 0;
}

// Frees any recorded object of either class and either owner, with no tag check; other userdata
// and non-userdata are ignored.
int RawDelete(lua_State* L) {
  if (lua_isuserdata(L, 1)) FreeObject(lua_touserdata(L, 1));
  return 0;
}

// Both operands must be live Vector3D objects. The result goes through PushVector3DResult, so the
// collector owns it and the class functions accept it.
template <bool Add>
int Vector3D_operator(lua_State* L) {
  const char* name = Add ? "operator+" : "operator-";
  if (!CheckArgs(L, 1, {Arg("Vector3D"), Arg("const Vector3D")})) return ReportError(L, name);
  const auto* self = static_cast<const C3DVector*>(SelfOf(L, 1, "Vector3D"));
  const auto* other = static_cast<const C3DVector*>(SelfOf(L, 2, "Vector3D"));
  if (!self) tolua_error(L, (std::string("invalid 'self' in function '") + name + "'").c_str());
  if (!other) tolua_error(L, (std::string("invalid argument #2 in function '") + name + "'").c_str());
  return PushVector3DResult(L, Add ? *self + *other : *self - *other);
}

// Field accessors of both classes: the object at position 1, a setter's new
// value at position 2.
template <typename T, float T::*Field>
int GetField(lua_State* L, const char* type, const char* field) {
  // Pushes the field as a number, one result.
  auto* self = static_cast<T*>(SelfOf(L, 1, type));
  if (!self) tolua_error(L, (std::string("invalid 'self' in accessing variable '") + field + "'").c_str());
  tolua_pushnumber(L, self->*Field);
  return 1;
}

template <typename T, float T::*Field>
int SetField(lua_State* L, const char* type, const char* field) {
  auto* self = static_cast<T*>(SelfOf(L, 1, type));
  if (!self) tolua_error(L, (std::string("invalid 'self' in accessing variable '") + field + "'").c_str());
  // A non-number value raises a script error and leaves the field unchanged.
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) tolua_error(L, "#vinvalid type in variable assignment.");
  self->*Field = script_binding::GetFloat(L, 2);
  return 0;
}

// Generates a getter and a setter per field, such as Vector3D_get_x. The class name is passed as
// the tag text for SelfOf and the field name for error messages.
#define ORVEX_FIELD(Class, Type, Member)                                                               \
  int Class##_get_##Member(lua_State* L) { return GetField<Type, &Type::Member>(L, #Class, #Member); } \
  int Class##_set_##Member(lua_State* L) { return SetField<Type, &Type::Member>(L, #Class, #Member); }

ORVEX_FIELD(Vector3D, C3DVector, x)
ORVEX_FIELD(Vector3D, C3DVector, y)
ORVEX_FIELD(Vector3D, C3DVector, z)
ORVEX_FIELD(Quaternion3D, CQuaternion, x)
ORVEX_FIELD(Quaternion3D, CQuaternion, y)
ORVEX_FIELD(Quaternion3D, CQuaternion, z)
ORVEX_FIELD(Quaternion3D, CQuaternion, w)
#undef ORVEX_FIELD

// ---- Quaternion3D -----------------------------------------------------

int Quaternion3D_new00(lua_State* L) {
  if (!CheckArgs(L, 2, {})) return ReportError(L, "new");
  return PushNew(L, new CQuaternion());
}

// Only two overloads: a copy of a CQuaternion argument, else a default quaternion through new00.
int Quaternion3D_new01(lua_State* L) {
  if (!CheckArgs(L, 2, {Arg("CQuaternion")}) || lua_isnil(L, 2)) return Quaternion3D_new00(L);
  const auto* source = static_cast<const CQuaternion*>(tolua_getusertype(L, 2, nullptr));
  return PushNew(L, new CQuaternion(*source));
}

int Quaternion3D_delete(lua_State* L) {
  if (!CheckArgs(L, 1, {Arg("Quaternion3D")})) return ReportError(L, "delete");
  void* self = SelfOf(L, 1, "Quaternion3D");
  if (!self) tolua_error(L, "invalid 'self' in function 'delete'");
  FreeObject(self);
  return 0;
}

// The class globals that CloseScriptPackage sets to nil.
const char* const kClassNames[] = {"Vector3D", "Quaternion3D"};

}  // namespace

// Duplicates are detected by table address, not contents, so another table repeating a name
// appends a further overload. A null table is ignored.
void AddScriptFunctions(const ScriptFunctionEntry* entries, size_t count) {
  static std::set<const ScriptFunctionEntry*> added;
  if (!entries || !added.insert(entries).second) return;
  auto& list = Registrations();
  list.insert(list.end(), entries, entries + count);
}

const std::vector<ScriptFunctionEntry>& GetScriptFunctions() { return Registrations(); }

void RegisterScriptTypes(lua_State* L) {
  static const char* const kTypes[] = {"CScript", "CPage", "CItem",  "C3DVector",
                                       "Quaternion3D", "CMenu", "Vector3D", "CQuaternion"};
  for (const char* type : kTypes) tolua_usertype(L, type);
}

// tolua must be opened before any type or function is registered; global functions go in list
// order with no class.
int OpenScriptPackage(lua_State* L) {
  tolua_open(L);
  RegisterScriptTypes(L);
  for (const ScriptFunctionEntry& entry : Registrations()) tolua_function(L, nullptr, entry.name, entry.function);

  tolua_cclass(L, "Vector3D", "");
  tolua_tablevar(L, "Vector3D", "x", Vector3D_get_x, Vector3D_set_x);
  tolua_tablevar(L, "Vector3D", "y", Vector3D_get_y, Vector3D_set_y);
  tolua_tablevar(L, "Vector3D", "z", Vector3D_get_z, Vector3D_set_z);
  tolua_function(L, "Vector3D", "new", Vector3D_new00);
  tolua_function(L, "Vector3D", "new", Vector3D_new01);
  tolua_function(L, "Vector3D", "new", Vector3D_new02);
  tolua_function(L, "Vector3D", "delete", Vector3D_delete);
  tolua_function(L, "Vector3D", "tolua_raw_delete", RawDelete);
  tolua_function(L, "Vector3D", "operator_add", Vector3D_operator<true>);
  tolua_function(L, "Vector3D", "operator_sub", Vector3D_operator<false>);

  tolua_cclass(L, "Quaternion3D", "");
  tolua_tablevar(L, "Quaternion3D", "x", Quaternion3D_get_x, Quaternion3D_set_x);
  tolua_tablevar(L, "Quaternion3D", "y", Quaternion3D_get_y, Quaternion3D_set_y);
  tolua_tablevar(L, "Quaternion3D", "z", Quaternion3D_get_z, Quaternion3D_set_z);
  tolua_tablevar(L, "Quaternion3D", "w", Quaternion3D_get_w, Quaternion3D_set_w);
  tolua_function(L, "Quaternion3D", "new", Quaternion3D_new00);
  tolua_function(L, "Quaternion3D", "new", Quaternion3D_new01);
  tolua_function(L, "Quaternion3D", "delete", Quaternion3D_delete);
  tolua_function(L, "Quaternion3D", "tolua_raw_delete", RawDelete);
  return 1;
}

void CloseScriptPackage(lua_State* L) {
  // The function globals are cleared once per registration, so an overloaded name is simply set to
  // nil again.
  for (const ScriptFunctionEntry& entry : Registrations()) {
    lua_pushnil(L);
    lua_setglobal(L, entry.name);
  }
  for (const char* name : kClassNames) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  // Objects made by `new` belong to the scripts; those still alive when the
  // state goes would be lost. Result objects stay with the collector, which
  // frees them when the state closes.
  auto& live = LiveObjects();
  // Pointers are gathered first because FreeObject erases from the map, which would invalidate the
  // loop's iterator.
  std::vector<void*> owned;
  for (const auto& [p, object] : live)
    if (object.state == L && object.scriptOwned) owned.push_back(p);
  for (void* p : owned) FreeObject(p);
}

// Recorded as collector-owned; tolua_doclone hands the pointer to tolua's collector, and its
// return value is what is pushed.
int PushVector3DResult(lua_State* L, const C3DVector& value) {
  auto* v = new C3DVector(value);
  LiveObjects()[v] = {L, false, false};
  const int tag = tolua_tag(L, "Vector3D");
  tolua_pushusertype(L, tolua_doclone(L, v, tag), tag);
  return 1;
}

int PushQuaternion3DResult(lua_State* L, const CQuaternion& value) {
  auto* q = new CQuaternion(value);
  LiveObjects()[q] = {L, true, false};
  const int tag = tolua_tag(L, "Quaternion3D");
  tolua_pushusertype(L, tolua_doclone(L, q, tag), tag);
  return 1;
}

// Null for nil, a deleted object, a quaternion or foreign userdata, so callers must check before
// use.
const C3DVector* ScriptVectorAt(lua_State* L, int pos) {
  return static_cast<const C3DVector*>(SelfOf(L, pos, "Vector3D"));
}

const CQuaternion* ScriptQuaternionAt(lua_State* L, int pos) {
  return static_cast<const CQuaternion*>(SelfOf(L, pos, "Quaternion3D"));
}

// Counts both classes and both owners for this state alone.
size_t CountScriptVectorObjects(lua_State* L) {
  size_t n = 0;
  for (const auto& [p, object] : LiveObjects())
    if (object.state == L) ++n;
  return n;
}
