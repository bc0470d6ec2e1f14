/*
 * Owns the Lua state and the scripts loaded into it, keyed by handle. Create replaces any earlier
 * state, opens the libraries and the script package, makes the debugger bridge when the option is
 * on, tells the host and runs the root script; Destroy undoes these steps. The wrappers and Notify
 * calls look a handle up and call into Lua inside a debugger scope after NoteScriptEntry. Actions
 * posted with PostActionNotify wait in a queue until FlushActions hands each one to the host and
 * then to its script.
 */
#include "engine/script/script_manager.h"
#include "engine/script/script_binding.h"
#include "engine/script/script_callers.h"

#include "engine/base/config.h"
#include "engine/base/log.h"
#include "engine/files/file_manager.h"
#include "engine/script/script_host.h"
#include "engine/script/script_package.h"
#include "lua40/lua.h"
#include "lua40/lualib.h"
#include "lua40/tolua/tolua.h"
#include "platform/win32/codepage.h"
#include "platform/win32/path.h"

#include <cstring>
#include <new>

namespace {

// Handles start at 0 and the counter is never reset, not even by Destroy.
int32_t g_nextHandle = 0;
// The state of the latest Create; Destroy clears it only while it still names that manager's
// state.
lua_State* g_currentState = nullptr;

constexpr int kStackSize = 65536;
constexpr size_t kMaxPath = 260;  // a path with its terminating zero

// Lua's error lines go to the engine log, as plain text.
void LogLuaError(void*, const char* text) { LogMessage("%s", text ? text : ""); }

bool DeveloperMode() { return GetCoreConfig()->IsDevMode(); }

std::string DataRoot() {
  CFileManager* files = GetScriptFileManager();
  return files ? files->GetRootFolder() : std::string();
}

// Pushes the arguments that a format describes; false at a letter that is
// not d, f, i or s, whose argument width cannot be known.
bool PushFormatArgs(lua_State* L, const char* format, va_list args, int* count) {
  *count = 0;
  // For format "si" with the arguments "orc" and 3, this pushes the string, then the number 3, and
  // sets count to 2; a null format pushes nothing.
  for (const char* p = format ? format : ""; *p; ++p) {
    switch (*p) {
      case 'd':
      case 'f':
        // Both d and f read a double, the type that a float argument is promoted to in a variadic
        // call.
        lua_pushnumber(L, va_arg(args, double));
        break;
      case 'i':
        lua_pushnumber(L, va_arg(args, int32_t));
        break;
      case 's':
        lua_pushstring(L, va_arg(args, const char*));
        break;
      default:
        // Arguments already pushed stay on the stack, and the caller's guard drops them.
        return false;
    }
    ++*count;
  }
  return true;
}

}  // namespace

// Returns the current value, then increments: 0, 1, 2 and so on in call order.
int NewScriptHandle() { return g_nextHandle++; }

lua_State* GetCurrentLuaState() { return g_currentState; }

CScriptManager::CScriptManager() = default;

CScriptManager::~CScriptManager() {
  Destroy();
}

bool CScriptManager::Create(const char* rootScript) {
  // A second Create first tears down the earlier state, its scripts, bridge and pending actions.
  Destroy();
  m_state = lua_open(kStackSize);
  if (!m_state) return false;
  lua_setlogsink(m_state, LogLuaError, nullptr);
  lua_setcasetables(win32::UpperCaseTable(), win32::LowerCaseTable());

  lua_baselibopen(m_state);
  lua_iolibopen(m_state);
  lua_strlibopen(m_state);
  lua_mathlibopen(m_state);
  lua_dblibopen(m_state);
  tolua_open(m_state);
  OpenScriptPackage(m_state);

  if (GetCoreConfig()->IsDebugger()) {
    m_debugServer.reset(GetScriptHost()->CreateDebugServer());
    // The bridge is installed globally before Connect, and Connect's result is not checked.
    SetLuaDebugServer(m_debugServer.get());
    if (m_debugServer) m_debugServer->Connect(m_state);
  }

  // The host is told only after the libraries, the package and the bridge are in place.
  g_currentState = m_state;
  GetScriptHost()->OnStateOpened(m_state);

  // Without a root script the state stays open and Create succeeds; a given root name is kept for
  // ReInit.
  if (!rootScript) return true;
  m_rootScript = rootScript;
  return RunRoot(false);
}

CScriptManager::RunResult CScriptManager::RunScriptFile(const char* name, bool dropLastByte, std::string& path) {
  if (!m_state || !name) return RunResult::kNotFound;
  int status = 0;
  if (DeveloperMode()) {
    // For example, a data root "D:\\Game\\" and the name "MAIN.LUA" give
    // "D:\\Game\\CMN\\CMN\\MAIN.LUA": the root is used as it stands, with no separator added.
    path = DataRoot() + "CMN\\CMN\\" + name;
    // The path has always been formed in a buffer of 260 bytes: a longer one
    // names no file that the engine could open.
    if (path.size() >= kMaxPath) return RunResult::kNotFound;
    CDebugCallScope scope(path.c_str());
    NoteScriptEntry();
    status = lua_dofile(m_state, win32::ResolvePath(path.c_str()).c_str());
  } else {
    // Outside developer mode the path is the bare name, read through the host's file manager.
    path = name;
    CFileManager* files = GetScriptFileManager();
    if (!files) return RunResult::kNotFound;
    int32_t handle = 0;
    if (!files->Open(&handle, name, "rb")) {
      // Close is called even when Open fails.
      files->Close(handle);
      return RunResult::kNotFound;
    }
    std::string text;
    char chunk[16384];
    int32_t n;
    while ((n = files->ReadFileData(handle, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    files->Close(handle);
    // Only this branch honours dropLastByte: a 100-byte file runs as its first 99 bytes.
    if (dropLastByte && !text.empty()) text.pop_back();
    NoteScriptEntry();
    status = lua_dobuffer(m_state, text.data(), text.size(), nullptr);
  }
  // Any nonzero Lua status counts as kFailed.
  return status == 0 ? RunResult::kDone : RunResult::kFailed;
}

// A missing root file gives false with nothing logged; a failed run logs a message that depends on
// reinit.
bool CScriptManager::RunRoot(bool reinit) {
  std::string path;
  const RunResult result = RunScriptFile(m_rootScript.c_str(), reinit, path);
  if (result == RunResult::kDone) return true;
  if (result == RunResult::kFailed) {
    if (reinit) {
      LogMessage("CScriptManager::ReInit() : erreur lors de l'exécution de %s", path.c_str());
    } else {
      LogMessage("%s", path.c_str());
      LogMessage("\nErreur ( CScriptManager \\ Create ) : Création de table de script impossible !\n");
    }
  }
  return false;
}

// Runs the root again in the same state with dropLastByte set, so globals from earlier runs
// remain.
bool CScriptManager::ReInit() {
  if (!m_state || m_rootScript.empty()) return false;
  return RunRoot(true);
}

void CScriptManager::Destroy() {
  // Farewell and disconnect come before the state closes, and the global bridge is cleared only
  // while it is this manager's.
  if (m_debugServer) {
    m_debugServer->SendAndWait(3, nullptr, 0);
    m_debugServer->Disconnect();
    if (GetLuaDebugServer() == m_debugServer.get()) SetLuaDebugServer(nullptr);
    m_debugServer.reset();
  }
  // Scripts go before the state closes; a wrapper that still holds its own copy keeps its CScript
  // alive past this clear.
  m_scripts.clear();
  if (m_state) {
    // The host is told while the state is still open, before the package closes.
    GetScriptHost()->OnStateClosing(m_state);
    CloseScriptPackage(m_state);
    lua_close(m_state);
    tolua_close(m_state);
    if (g_currentState == m_state) g_currentState = nullptr;
    m_state = nullptr;
  }
  m_rootPath.clear();
  m_actions.clear();
}

void CScriptManager::SetRootPath(const char* path) {
  // A null path is logged and the previous root path is kept.
  if (!path) {
    LogMessage("Erreur ( CScriptManager \\ SetRootPath ) : Argument invalide !\n");
    return;
  }
  m_rootPath = path;
}

bool CScriptManager::CreateScript(void* owner, int32_t handle, const char* fileName) {
  if (!m_state) {
    LogMessage("Erreur ( CScriptManager \\ CreateScript ) : Erreur objet LUA non ouvert !\n");
    return false;
  }
  if (!fileName) {
    LogMessage("Erreur ( CScriptManager \\ CreateScript ) : Argument invalide !\n");
    return false;
  }
  if (m_scripts.count(handle)) {
    LogMessage("Erreur ( CScriptManager \\ CreateScript ) : Handle de script déja utilisé !\n");
    return false;
  }
  // A failed allocation gives null here rather than an exception.
  std::shared_ptr<CScript> script(new (std::nothrow) CScript(this));
  if (!script) {
    LogMessage("Erreur ( CScriptManager \\ CreateScript ) : Erreur d'allocation mémoire !\n");
    return false;
  }
  // The root is cut to 259 characters, kMaxPath less its terminating zero.
  const std::string root = m_rootPath.substr(0, kMaxPath - 1);
  // The file's code runs, and may end what owns the caller's text.
  const std::string file = fileName;
  if (!script->Create(owner, file.c_str(), root.c_str())) {
    LogMessage("Erreur ( CScriptManager \\ CreateScript ) : Erreur de chargement du script '%s' !\n", file.c_str());
    return false;
  }
  // Loading runs script code, which may itself have taken the handle.
  if (m_scripts.count(handle)) {
    LogMessage("Erreur ( CScriptManager \\ CreateScript ) : Handle de script déja utilisé !\n");
    return false;
  }
  // Only a successful load enters the map; a failed one destroys its CScript, though any globals
  // the file defined stay in the state.
  m_scripts[handle] = std::move(script);
  return true;
}

bool CScriptManager::DestroyScript(int32_t handle) {
  auto it = m_scripts.find(handle);
  if (it == m_scripts.end()) {
    LogMessage("Erreur ( CScriptManager \\ DestroyScript ) : Script introuvable !\n");
    return false;
  }
  // Erasing drops only the map's reference: UnInitialize is not called, and the table stays a Lua
  // global.
  m_scripts.erase(it);
  return true;
}

CScript* CScriptManager::GetScript(int32_t handle) const {
  auto it = m_scripts.find(handle);
  // The raw pointer stays valid only while the map, or a wrapper's copy, holds the script.
  return it == m_scripts.end() ? nullptr : it->second.get();
}

bool CScriptManager::IsLoadedScript(const CScript* script) const {
  if (!script) return false;
  // A linear scan that compares addresses.
  for (const auto& [handle, loaded] : m_scripts)
    if (loaded.get() == script) return true;
  return false;
}

int CScriptManager::DoString(const char* text) {
  // Without a state nothing runs and the result is LUA_ERRRUN.
  if (!m_state) return LUA_ERRRUN;
  NoteScriptEntry();
  return lua_dostring(m_state, text);
}

void CScriptManager::SaveStackPosition() {
  // Paired with RestoreStackPosition, which sets the top back to this height.
  if (m_state) m_savedTop = lua_gettop(m_state);
}

void CScriptManager::RestoreStackPosition() {
  if (m_state) lua_settop(m_state, m_savedTop);  // a higher top is filled with nil
}

int CScriptManager::GetStackTop() { return m_state ? lua_gettop(m_state) : 0; }

// ---- Wrappers by handle ---------------------------------------------------

#define ORVEX_FIND_SCRIPT(Wrapper, Missing)                                                      \
  auto it = m_scripts.find(handle);                                                              \
  if (it == m_scripts.end()) {                                                                   \
    LogMessage("Erreur ( CScriptManager \\ " Wrapper " ) : Script introuvable !\n");             \
    return Missing;                                                                              \
  }                                                                                              \
  std::shared_ptr<CScript> script = it->second;                                                  \
  if (!script) {                                                                                 \
    LogMessage("Erreur ( CScriptManager \\ " Wrapper " ) : Pointeur de script invalide !\n");    \
    return Missing;                                                                              \
  }

// Each wrapper looks the handle up with ORVEX_FIND_SCRIPT, which logs and returns the given value
// for an unknown handle or a null entry, and holds its own shared_ptr copy so the script outlives
// a DestroyScript made by its own Lua code during the call.
bool CScriptManager::InitializeScript(int32_t handle) {
  ORVEX_FIND_SCRIPT("InitializeScript", false)
  return script->Initialize();
}

bool CScriptManager::UnInitializeScript(int32_t handle) {
  ORVEX_FIND_SCRIPT("UnInitializeScript", false)
  return script->Destroy();
}

bool CScriptManager::ScriptUpdate(int32_t handle, uint32_t time) {
  ORVEX_FIND_SCRIPT("ScriptUpdate", false)
  return script->Update(time);
}

bool CScriptManager::ZoneClicNotifyScript(int32_t handle, const char* zone, bool flag1, bool flag2) {
  ORVEX_FIND_SCRIPT("ZoneClicNotifyScript", false)
  return script->ZoneClicNotify(zone, flag1, flag2);
}

void CScriptManager::SoundNotifyScript(int32_t handle, const char* sound, bool flag1, bool flag2, uint8_t value) {
  // The empty second argument makes the macro's early exits bare returns.
  ORVEX_FIND_SCRIPT("SoundNotifyScript", )
  script->SoundNotify(sound, flag1, flag2, value);
}

void CScriptManager::SpriteAnimNotifyScript(int32_t handle, const char* name, const char* name2, bool flag1,
                                            bool flag2, bool flag3) {
  ORVEX_FIND_SCRIPT("SpriteAnimNotifyScript", )
  script->SpriteAnimNotify(name, name2, flag1, flag2, flag3);
}

void CScriptManager::SpriteNotifyScript(int32_t handle, const char* sprite, bool flag1, bool flag2) {
  ORVEX_FIND_SCRIPT("SpriteNotifyScript", )
  script->SpriteNotify(sprite, flag1, flag2);
}

bool CScriptManager::ActionNotifyScript(int32_t handle, const char* name, const char* event, void* data,
                                        uint32_t value) {
  ORVEX_FIND_SCRIPT("ActionNotifyScript", false)
  return script->ActionNotify(name, event, data, value);
}

void CScriptManager::WidgetNotifyScript(int32_t handle, const char* item, const char* event, const char* secondItem,
                                        const char* text) {
  ORVEX_FIND_SCRIPT("WidgetNotifyScript", )
  script->WidgetNotify(item, event, secondItem, text);
}

#undef ORVEX_FIND_SCRIPT

// ---- Notifications by name and deferred actions ------------------------------

bool CScriptManager::Notify(int32_t handle, const char* function, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool result = NotifyV(handle, function, format, args);
  va_end(args);
  return result;
}

// Without a handle, the function is looked up as a global instead of in a script's table.
bool CScriptManager::Notify(const char* function, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool result = NotifyGlobalV(function, format, args);
  va_end(args);
  return result;
}

bool CScriptManager::NotifyV(int32_t handle, const char* function, const char* format, va_list args) {
  auto it = m_scripts.find(handle);
  // An unknown handle is logged before the state or the function name is checked.
  if (it == m_scripts.end() || !it->second) {
    LogMessage("Erreur ( CScriptManager \\ Notify ) : Script introuvable !\n");
    return false;
  }
  if (!m_state || !function) return false;
  // This copy keeps the script alive even if the called function destroys its handle.
  std::shared_ptr<CScript> script = it->second;
  lua_State* L = m_state;
  CLuaStackGuard guard(L);
  try {
    lua_getglobal(L, script->GetTableName().c_str());
    lua_pushstring(L, function);
    lua_gettable(L, -2);  // raises, and so throws, when the global is no table
    // A missing or non-function entry gives false without calling anything.
    if (!lua_isfunction(L, -1)) return false;
    int count = 0;
    // An unsupported format letter gives false before any call is made.
    if (!PushFormatArgs(L, format, args, &count)) return false;
    {
      CDebugCallScope scope(script->GetFilePath().c_str());
      NoteScriptEntry();
      lua_call(L, count, 1);
    }
    // True only for a nonzero number: "return 1" gives true, while returning nothing, nil or 0
    // gives false.
    return lua_isnumber(L, -1) && lua_tonumber(L, -1) != 0;
  } catch (...) {
    LogMessage("Erreur dans CScriptManager::Notify() : l'exécution d'une fonction du script %s a rencontré une erreur !",
               script->GetTableName().c_str());
    return false;
  }
}

bool CScriptManager::NotifyGlobalV(const char* function, const char* format, va_list args) {
  if (!m_state || !function) return false;
  lua_State* L = m_state;
  CLuaStackGuard guard(L);
  try {
    lua_getglobal(L, function);
    if (!lua_isfunction(L, -1)) return false;
    int count = 0;
    if (!PushFormatArgs(L, format, args, &count)) return false;
    {
      CDebugCallScope scope("");
      NoteScriptEntry();
      lua_call(L, count, 1);
    }
    return lua_isnumber(L, -1) && lua_tonumber(L, -1) != 0;
  } catch (...) {
    LogMessage("Erreur dans CScriptManager::Notify() : l'exécution de la fonction %s a rencontré une erreur !", function);
    return false;
  }
}

void CScriptManager::PostActionNotify(int32_t handle, const char* name, const char* event, void* data,
                                      uint32_t value) {
  // Strings are copied into the record, so the caller's text may go away; data is kept only as the
  // pointer, and a null name or event is delivered as null.
  CScriptAction action;
  action.handle = handle;
  if (name) action.name = name;
  if (event) action.event = event;
  action.data = data;
  action.value = value;
  m_actions.push_back(std::move(action));
}

void CScriptManager::FlushActions() {
  // The count is read again before each record: actions posted while the
  // flush runs are delivered in this same flush, after those before them.
  for (size_t i = 0; i < m_actions.size(); ++i) {
    const CScriptAction action = m_actions[i];  // a copy: delivering may post more
    const char* name = action.name ? action.name->c_str() : nullptr;
    const char* event = action.event ? action.event->c_str() : nullptr;
    // The host sees every action first, including those with handle -1, which reach no script.
    GetScriptHost()->OnAction(action.handle, name, event, action.data, action.value);
    // An unknown handle is logged by the wrapper, and the loop continues.
    if (action.handle != -1) ActionNotifyScript(action.handle, name, event, action.data, action.value);
  }
  // The loop ran until no records were left, so clearing drops only delivered ones.
  m_actions.clear();
}
