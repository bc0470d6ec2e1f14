/*
 * Loads one script file into the manager's Lua state and calls the functions of the global table
 * that the file defines. Create runs the file through the manager, derives the table name and
 * records which notification handlers the table holds. The other methods push one of the table's
 * functions and its arguments, then call it inside a debugger scope after NoteScriptEntry. Lua
 * errors reach them as C++ exceptions, which each method logs and turns into its own default
 * result, while a CLuaStackGuard restores the stack height on every exit.
 */
#include "engine/script/script.h"
#include "engine/script/script_binding.h"
#include "engine/script/script_callers.h"

#include "engine/base/log.h"
#include "engine/script/lua_debug_server.h"
#include "engine/script/script_manager.h"
#include "lua40/lua.h"
#include "lua40/tolua/tolua.h"
#include "platform/win32/codepage.h"

namespace {

// Indexed by the Notification enum, so the order must match it: Create stores in m_has[i] whether
// the table holds kNotificationNames[i].
const char* const kNotificationNames[CScript::kNotificationCount] = {
    "ZoneClicNotify", "SoundNotify", "SpriteAnimNotify", "SpriteNotify", "ActionNotify", "WidgetNotify"};

// Flags reach the script as the numbers 1 and 0.
void PushFlag(lua_State* L, bool flag) { lua_pushnumber(L, flag ? 1 : 0); }

}  // namespace

CScript::CScript(CScriptManager* manager) : m_manager(manager) {}

CScript::~CScript() { Reset(); }

void CScript::Reset() {
  // An empty table name is what lets Create accept a load.
  for (bool& has : m_has) has = false;
  m_tableName.clear();
}

// Null without a manager; the methods check this before touching the stack.
lua_State* CScript::State() const { return m_manager ? m_manager->GetLuaState() : nullptr; }

std::string CScript::TableNameOf(const char* fileName) {
  std::string upper = fileName ? fileName : "";
  win32::MakeUpperCp(upper);
  // Only a backslash splits the name: "scripts\\Menu.lua" becomes "MENU.LUA", then "MENU" once the
  // last four characters go, while "a/b.lua" gives "A/B" and "AB" stays "AB".
  const size_t slash = upper.rfind('\\');
  std::string part = slash == std::string::npos ? upper : upper.substr(slash + 1);
  if (part.size() >= 4) part.resize(part.size() - 4);
  return part;
}

bool CScript::Create(void* owner, const char* fileName, const char* rootPath) {
  if (!fileName || !*fileName || !rootPath) return false;
  std::string upper = fileName;
  win32::MakeUpperCp(upper);
  m_owner = owner;
  // A table name that is already set means an earlier load was made, even a failed one, so this
  // call is refused.
  if (!m_tableName.empty()) return false;
  lua_State* L = State();
  if (!L) return false;
  // Set before the file runs, and kept when the run fails.
  m_tableName = TableNameOf(fileName);

  int status = 0;
  try {
    // The manager runs the upper-cased name and writes the path it used into m_filePath, which the
    // debugger scopes and the logs use afterwards.
    CScriptManager::RunResult result = m_manager->RunScriptFile(upper.c_str(), false, m_filePath);
    if (result == CScriptManager::RunResult::kNotFound) return false;
    status = result == CScriptManager::RunResult::kDone ? 0 : 1;
  } catch (...) {
    LogMessage("Erreur ( CScript \\ Create ) : L'execution du script %s a rencontrée une erreur !\n", m_filePath.c_str());
    return false;
  }
  if (status != 0) return false;

  // A file that defines no table of its name cannot be called: refuse it
  // here rather than fail at every later call.
  CLuaStackGuard guard(L);
  lua_getglobal(L, m_tableName.c_str());
  if (!lua_istable(L, -1)) return false;
  // Any non-nil value counts as a handler; whether it is a function is checked only at call time
  // by PushFunction.
  for (int i = 0; i < kNotificationCount; ++i) {
    lua_pushstring(L, kNotificationNames[i]);
    lua_gettable(L, -2);
    m_has[i] = !lua_isnil(L, -1);
    lua_pop(L, 1);
  }
  return true;
}

bool CScript::RunEntry(const char* entry, bool setThis) {
  lua_State* L = State();
  if (!L) return false;
  CLuaStackGuard guard(L);
  int status = 0;
  try {
    // Before Initialize, the table gets a field this that holds the CScript as a tolua user type.
    if (setThis) {
      lua_getglobal(L, m_tableName.c_str());
      lua_pushstring(L, "this");
      tolua_pushusertype(L, this, tolua_tag(L, "CScript"));
      lua_settable(L, -3);  // raises, and so throws, when the global is no table
      lua_pop(L, 1);
    }
    // For table MENU and entry Initialize the text is "MENU.Initialize()": no arguments, and any
    // results are ignored.
    const std::string text = m_tableName + "." + entry + "()";
    // The scope lasts to the end of the try block, so EndCall follows the run, also when it
    // throws.
    CDebugCallScope scope(m_filePath.c_str());
    NoteScriptEntry();
    status = lua_dostring(L, text.c_str());
  } catch (...) {
    LogMessage(setThis ? "Erreur ( CScript \\ Initialize ) : L'execution d'une fonction du script %s a rencontrée une erreur !\n"
                       : "Erreur ( CScript \\ Destroy ) : L'execution d'une fonction du script %s a rencontrée une erreur !\n",
               m_tableName.c_str());
    return false;
  }
  return status == 0;
}

bool CScript::Initialize() { return RunEntry("Initialize", true); }

// UnInitialize runs without setting this.
bool CScript::Destroy() { return RunEntry("UnInitialize", false); }

// Leaves the table and the looked-up value on the stack for the caller's guard to pop; L must be
// non-null here.
bool CScript::PushFunction(const char* name) {
  lua_State* L = State();
  lua_getglobal(L, m_tableName.c_str());
  lua_pushstring(L, name);
  lua_gettable(L, -2);  // raises, and so throws, when the global is no table
  return lua_isfunction(L, -1);
}

// The calls below share one pattern: the table's function with the engine's
// arguments, one result or none, the stack emptied afterwards; an exception
// is logged with the table name and gives the operation's own value.
bool CScript::Update(uint32_t time) {
  lua_State* L = State();
  // Without a state or an Update function the result is true; Update is looked up whatever m_has
  // holds.
  if (!L) return true;
  CLuaStackGuard guard(L);
  try {
    if (!PushFunction("Update")) return true;
    lua_pushnumber(L, time);
    {
      CDebugCallScope scope(m_filePath.c_str());
      NoteScriptEntry();
      lua_call(L, 1, 1);
    }
    // A function that returns nothing yields nil, which lua_tonumber reads as 0, so the result is
    // false.
    return lua_tonumber(L, -1) != 0;
  } catch (...) {
    LogMessage("Erreur dans CScript::Update() : l'exécution d'une fonction du script %s a rencontré une erreur !",
               m_tableName.c_str());
    return true;
  }
}

bool CScript::ZoneClicNotify(const char* zone, bool flag1, bool flag2) {
  lua_State* L = State();
  // No handler, no state or a non-function entry all give true.
  if (!m_has[kZoneClic] || !L) return true;
  CLuaStackGuard guard(L);
  try {
    if (!PushFunction("ZoneClicNotify")) return true;
    lua_pushstring(L, zone);
    PushFlag(L, flag1);
    PushFlag(L, flag2);
    {
      CDebugCallScope scope(m_filePath.c_str());
      NoteScriptEntry();
      lua_call(L, 3, 1);
    }
    return lua_tonumber(L, -1) != 0;
  } catch (...) {
    LogMessage("Erreur dans CScript::ZoneClicNotify() : l'exécution d'une fonction du script %s a rencontré une erreur !",
               m_tableName.c_str());
    return true;
  }
}

void CScript::SoundNotify(const char* sound, bool flag1, bool flag2, uint8_t value) {
  lua_State* L = State();
  if (!m_has[kSound] || !L) return;
  CLuaStackGuard guard(L);
  try {
    if (!PushFunction("SoundNotify")) return;
    lua_pushstring(L, sound);
    PushFlag(L, flag1);
    PushFlag(L, flag2);
    lua_pushnumber(L, value);
    // Here the scope lasts to the end of the try block, so on an exception EndCall runs before the
    // log line.
    CDebugCallScope scope(m_filePath.c_str());
    NoteScriptEntry();
    lua_call(L, 4, 0);
  } catch (...) {
    LogMessage("Erreur dans CScript::SoundNotify() : l'exécution d'une fonction du script %s a rencontré une erreur !",
               m_tableName.c_str());
  }
}

void CScript::SpriteAnimNotify(const char* name, const char* name2, bool flag1, bool flag2, bool flag3) {
  lua_State* L = State();
  if (!m_has[kSpriteAnim] || !L) return;
  CLuaStackGuard guard(L);
  try {
    if (!PushFunction("SpriteAnimNotify")) return;
    lua_pushstring(L, name);
    lua_pushstring(L, name2);
    PushFlag(L, flag1);
    PushFlag(L, flag2);
    PushFlag(L, flag3);
    CDebugCallScope scope(m_filePath.c_str());
    NoteScriptEntry();
    lua_call(L, 5, 0);
  } catch (...) {
    LogMessage(
        "Erreur dans CScript::SpriteAnimNotify() : l'exécution d'une fonction du script %s a rencontré une erreur !",
        m_tableName.c_str());
  }
}

void CScript::SpriteNotify(const char* sprite, bool flag1, bool flag2) {
  lua_State* L = State();
  if (!m_has[kSprite] || !L) return;
  CLuaStackGuard guard(L);
  try {
    if (!PushFunction("SpriteNotify")) return;
    lua_pushstring(L, sprite);
    PushFlag(L, flag1);
    PushFlag(L, flag2);
    CDebugCallScope scope(m_filePath.c_str());
    NoteScriptEntry();
    lua_call(L, 3, 0);
  } catch (...) {
    LogMessage("Erreur dans CScript::SpriteNotify() : l'exécution d'une fonction du script %s a rencontré une erreur !",
               m_tableName.c_str());
  }
}

bool CScript::ActionNotify(const char* name, const char* event, void* data, uint32_t value) {
  lua_State* L = State();
  if (!m_has[kAction] || !L) return true;
  CLuaStackGuard guard(L);
  try {
    // Unlike the other handlers, an entry that is not a function gives false, while no handler at
    // all gives true.
    if (!PushFunction("ActionNotify")) return false;
    lua_pushstring(L, name);
    lua_pushstring(L, event);
    lua_pushuserdata(L, data);
    lua_pushnumber(L, value);
    {
      CDebugCallScope scope(m_filePath.c_str());
      NoteScriptEntry();
      lua_call(L, 4, 1);
    }
    // Only a numeric 0 gives false: "return 0" gives false, while returning nothing or a
    // non-numeric value gives true.
    return !(lua_isnumber(L, -1) && lua_tonumber(L, -1) == 0);
  } catch (...) {
    LogMessage("Erreur dans CScript::ActionNotify() : l'exécution d'une fonction du script %s a rencontré une erreur !",
               m_tableName.c_str());
    return false;
  }
}

void CScript::WidgetNotify(const char* item, const char* event, const char* secondItem, const char* text) {
  lua_State* L = State();
  if (!m_has[kWidget] || !L) return;
  CLuaStackGuard guard(L);
  try {
    // The only notification that logs a missing function.
    if (!PushFunction("WidgetNotify")) {
      LogMessage("Erreur dans CScript::WidgetNotify() : script %s, fonction introuvable !", m_tableName.c_str());
      return;
    }
    lua_pushstring(L, item);
    lua_pushstring(L, event);
    lua_pushstring(L, secondItem ? secondItem : "");
    lua_pushstring(L, text);
    CDebugCallScope scope(m_filePath.c_str());
    NoteScriptEntry();
    lua_call(L, 4, 0);
  } catch (...) {
    LogMessage("Erreur dans CScript::WidgetNotify() : l'exécution d'une fonction du script %s a rencontré une erreur !",
               m_tableName.c_str());
  }
}
