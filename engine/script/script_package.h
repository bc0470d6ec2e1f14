// The binding package: registers the engine's script API in the Lua state as
// global functions, its object types as tolua user types, and the two script
// classes Vector3D and Quaternion3D. The API families add their bindings to
// the package's list with AddScriptFunctions before the state opens.
#pragma once

#include "engine/base/quaternion.h"
#include "engine/base/vector.h"
#include "lua40/lua.h"

#include <cstddef>
#include <string>
#include <vector>

struct ScriptFunctionEntry {
  const char* name;  // the script name; the same name more than once is an overload
  lua_CFunction function;
};

// Appends a family of bindings, in its own order of registration. Adding the
// same table again does nothing. The texts must outlive the program.
void AddScriptFunctions(const ScriptFunctionEntry* entries, size_t count);
// Every registration in order, overloads once per registration.
const std::vector<ScriptFunctionEntry>& GetScriptFunctions();

// Opens tolua in the state, registers the user types, the global functions
// and the two classes. Returns 1.
int OpenScriptPackage(lua_State* L);
// CScript, CPage, CItem, C3DVector, Quaternion3D, CMenu, Vector3D, CQuaternion,
// each with its "const" form.
void RegisterScriptTypes(lua_State* L);
// Sets every global the package registered to nil (each function registration
// and the two class names) and frees the Vector3D and Quaternion3D objects
// that scripts made with `new` and never deleted. tolua's own tables stay.
void CloseScriptPackage(lua_State* L);

// Pushes a result of a script function as a new Vector3D or Quaternion3D
// object that Lua's collector frees. Bindings push vector and rotation results
// only through these, so that the objects' class functions know them.
int PushVector3DResult(lua_State* L, const C3DVector& value);
int PushQuaternion3DResult(lua_State* L, const CQuaternion& value);

// The Vector3D or Quaternion3D object (of its tag or the const form) at a
// stack position, when it is one the package made and has not freed; else
// null (nil, a deleted object, a foreign userdata).
const C3DVector* ScriptVectorAt(lua_State* L, int pos);
const CQuaternion* ScriptQuaternionAt(lua_State* L, int pos);

// Objects of the two script classes still alive in a state (made by `new` or
// handed to the collector), for diagnostics and tests.
size_t CountScriptVectorObjects(lua_State* L);
