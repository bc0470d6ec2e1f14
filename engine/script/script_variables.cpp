// Script variables: Lua globals that hold the game's state between screens,
// read and written by name, and the game's two functions that save and load
// whole arrays of them.
#include "engine/base/log.h"
#include "engine/script/lua_debug_server.h"
#include "engine/script/script_binding.h"
#include "engine/script/script_callers.h"
#include "engine/script/script_manager.h"
#include "lua40/lua.h"

namespace {

// Reads a global onto the stack. A tag method of the value may run script
// code; an error there (raised outside any protected call) is caught so that
// the engine's caller never sees it. False when that happened.
template <typename Read>
bool WithGlobal(const char* name, Read read) {
  lua_State* L = GetCurrentLuaState();
  if (!L || !name) return false;
  CLuaStackGuard guard(L);
  try {
    lua_getglobal(L, name);
    read(L);
    return true;
  } catch (...) {
    return false;
  }
}

// The type of the value a global holds, read without running a tag method.
int HeldType(lua_State* L, const char* name) {
  lua_getglobals(L);
  lua_pushstring(L, name);
  lua_rawget(L, -2);
  const int held = lua_type(L, -1);
  lua_settop(L, -3);
  return held;
}

// The type of what a global holding a value of type `held` holds once a
// value of type `saved` is read back from a save into it. A value read back
// goes only where a number, a text or nothing was: Lua converts numbers and
// numeric texts freely, so any of them may take another's place, while a
// function, a table or a userdata (which only the scripts make) is kept.
int TypeAfterRestore(int held, int saved) {
  return held == LUA_TNIL || held == LUA_TNUMBER || held == LUA_TSTRING ? saved : held;
}

// Writes a global from the value `push` leaves on the stack. A global that
// holds a function (the engine's script functions, the standard library, the
// scripts' own) is never replaced from outside the scripts, so a damaged or
// hostile save cannot silence them: the value is skipped with a log line.
// A value read back from a save (`restoring`) that TypeAfterRestore does
// not let in is skipped with a log line.
template <typename Push>
bool SetGlobal(const char* name, bool restoring, Push push) {
  lua_State* L = GetCurrentLuaState();
  if (!L || !name) return false;
  CLuaStackGuard guard(L);
  try {
    const int held = HeldType(L, name);
    if (held == LUA_TFUNCTION) {
      LogMessage("Erreur ( SetScriptVar ) : la variable %s est une fonction, elle n'est pas remplacee !\n", name);
      return true;
    }
    push(L);
    const int saved = lua_type(L, -1);
    if (restoring && TypeAfterRestore(held, saved) != saved) {
      LogMessage("Erreur ( SetScriptVar ) : la variable %s contient une valeur de type %s, la valeur de type %s "
                 "sauvegardee n'y est pas mise !\n",
                 name, lua_typename(L, held), lua_typename(L, saved));
      return true;
    }
    lua_setglobal(L, name);
    return true;
  } catch (...) {
    return false;
  }
}

const char kSaveArraysFile[] = "scp\\savearrays.scp";

}  // namespace

bool GetScriptVarBool(const char* name, bool* flag) {
  bool value = false;
  const bool ok = WithGlobal(name, [&](lua_State* L) { value = lua_isnumber(L, -1) && lua_tonumber(L, -1) == 1; });
  if (flag) *flag = value;
  return ok;
}

bool GetScriptVarFloat(const char* name, float* out) {
  float value = 0.0f;
  const bool ok = WithGlobal(name, [&](lua_State* L) {
    if (lua_isnumber(L, -1)) value = script_binding::ToFloat(lua_tonumber(L, -1));
  });
  if (out) *out = value;
  return ok;
}

bool GetScriptTableVarFloat(const char* table, const char* key, float* out) {
  return WithGlobal(table, [&](lua_State* L) {
    if (!lua_istable(L, -1) || !key) return;
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TNUMBER && out) *out = script_binding::ToFloat(lua_tonumber(L, -1));
  });
}

bool GetScriptVarString(const char* name, std::string* text) {
  std::string value;
  const bool ok = WithGlobal(name, [&](lua_State* L) {
    if (lua_isstring(L, -1)) value.assign(lua_tostring(L, -1), lua_strlen(L, -1));
  });
  if (text) *text = std::move(value);
  return ok;
}

int GetScriptVarType(const char* name) {
  int type = LUA_TNONE;
  WithGlobal(name, [&](lua_State* L) { type = lua_type(L, -1); });
  return type;
}

int GetRestoredScriptVarType(const char* name, int saved) {
  lua_State* L = GetCurrentLuaState();
  if (!L || !name) return LUA_TNONE;
  CLuaStackGuard guard(L);
  try {
    return TypeAfterRestore(HeldType(L, name), saved);
  } catch (...) {
    return LUA_TNONE;
  }
}

namespace {

// A number or a text (null: nothing) into a global, as a script's value or
// as one read back from a save.
bool SetNumberGlobal(const char* name, bool restoring, double value) {
  return SetGlobal(name, restoring, [&](lua_State* L) { lua_pushnumber(L, value); });
}
bool SetTextGlobal(const char* name, bool restoring, const char* text) {
  return SetGlobal(name, restoring, [&](lua_State* L) { lua_pushstring(L, text); });
}

}  // namespace

bool SetScriptVarBool(const char* name, bool flag) { return SetNumberGlobal(name, false, flag ? 1 : 0); }
bool SetScriptVarFloat(const char* name, float value) { return SetNumberGlobal(name, false, value); }
bool SetScriptVarString(const char* name, const char* text) { return SetTextGlobal(name, false, text); }
bool RestoreScriptVarBool(const char* name, bool flag) { return SetNumberGlobal(name, true, flag ? 1 : 0); }
bool RestoreScriptVarFloat(const char* name, float value) { return SetNumberGlobal(name, true, value); }
bool RestoreScriptVarString(const char* name, const char* text) { return SetTextGlobal(name, true, text); }

std::string_view RestoredScriptText(std::string_view saved) { return saved.substr(0, saved.find('\0')); }

bool CScriptManager::SetValueWithName(const char* name, int kind, const void* value) {
  if (!name || (!value && kind != 0)) {
    LogMessage("Erreur ( CScriptManager \\ SetValueWithName ) : Argument invalide !");
    return false;
  }
  if (!m_state) return false;
  lua_State* L = m_state;
  CLuaStackGuard guard(L);
  try {
    switch (kind) {
      case 0:
        lua_pushnil(L);
        break;
      case 1:
        lua_pushnumber(L, *static_cast<const float*>(value));
        break;
      case 2:
        lua_pushstring(L, *static_cast<const char* const*>(value));
        break;
      default:
        LogMessage("Erreur ( CScriptManager \\ SetValueWithName ) : Type %d non supporté par cette fonction !", kind);
        return true;
    }
    lua_setglobal(L, name);
  } catch (...) {
    return false;
  }
  return true;
}

bool CScriptManager::GetValueWithName(const char* name, int* kind, Value* value) {
  if (!name) {
    LogMessage("Erreur ( CScriptManager \\ GetValueWithName ) : Argument 1 invalide !");
    return false;
  }
  if (!m_state) return false;
  lua_State* L = m_state;
  CLuaStackGuard guard(L);
  try {
    lua_getglobal(L, name);
    switch (lua_type(L, -1)) {
      case LUA_TNIL:
        if (kind) *kind = 0;
        break;
      case LUA_TNUMBER:
        if (kind) *kind = 1;
        if (value) value->number = script_binding::ToFloat(lua_tonumber(L, -1));
        break;
      case LUA_TSTRING:
        // Lua's own text: it stays while the string is the global's value.
        if (kind) *kind = 2;
        if (value) value->text = lua_tostring(L, -1);
        break;
      default:
        LogMessage("Erreur ( CScriptManager \\ GetValueWithName ) : Type non supporté par cette fonction !");
        break;
    }
  } catch (...) {
    return false;
  }
  return true;
}

namespace {
win32::FILE* g_lentArrayFile = nullptr;

// Lends the file for the length of a call; nested calls restore the outer one.
class CLentFile {
 public:
  explicit CLentFile(win32::FILE* file) : m_previous(g_lentArrayFile) { g_lentArrayFile = file; }
  ~CLentFile() { g_lentArrayFile = m_previous; }
  CLentFile(const CLentFile&) = delete;
  CLentFile& operator=(const CLentFile&) = delete;

 private:
  win32::FILE* m_previous;
};

bool CallArrayFunction(const char* function, win32::FILE* file, const char* tableName, bool saving) {
  lua_State* L = GetCurrentLuaState();
  if (!L) return false;
  CLuaStackGuard guard(L);
  try {
    lua_getglobal(L, function);
    if (!lua_isfunction(L, -1)) return false;
    lua_pushuserdata(L, file);
    if (saving) lua_pushstring(L, tableName);
    CDebugCallScope scope(kSaveArraysFile);
    CLentFile lent(file);
    NoteScriptEntry();
    lua_call(L, saving ? 2 : 1, 0);  // a Lua error is logged by the library; the save goes on
  } catch (...) {
    LogMessage("Erreur lors de l'execution de %s", function);
    return false;
  }
  return true;
}
}  // namespace

bool CallSaveGlobalArray(win32::FILE* file, const char* tableName) {
  return CallArrayFunction("SaveGlobalArray", file, tableName, true);
}

win32::FILE* GetLentArrayFile() { return g_lentArrayFile; }

bool CallLoadGlobalArray(win32::FILE* file) { return CallArrayFunction("LoadGlobalArray", file, nullptr, false); }
