// Saved games through the core's save manager, the Lua globals that every
// save carries, and the memo variables kept in the configuration file.
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/world/save_manager.h"

#include <cstring>
#include <string>

namespace scriptapi {
namespace {

// Null without a core or without a save manager. OnSaves and the direct readers below rely on
// this.
CSaveManager* Saves() {
  CCore* core = Core();
  return core ? core->GetSaveManager() : nullptr;
}

// Runs an operation on the save manager; -1 without one.
template <typename Operation>
int OnSaves(lua_State* L, Operation operation) {
  return PushOutcome(L, Saves(), operation);
}

int SaveGameSav(lua_State* L) {
  SCRIPT_ARGS("SaveGameSav", N, S);
  // Slot, text and a user data of 0. SaveGameSavUserdata differs only in passing its third
  // argument as the user data.
  return OnSaves(L, [&](CSaveManager& s) { return s.Save(GetInt(L, 1), GetString(L, 2), 0); });
}

int SaveGameSavUserdata(lua_State* L) {
  SCRIPT_ARGS("SaveGameSavUserdata", N, S, N);
  return OnSaves(L, [&](CSaveManager& s) { return s.Save(GetInt(L, 1), GetString(L, 2), GetInt(L, 3)); });
}

int QuickSaveSav(lua_State* L) {
  SCRIPT_ARGS("QuickSaveSav");
  // A quick save is Save on slot 0 with a null text and user data 0. RestaureGameSav(0) reaches
  // the same Load(0, 0) as QuickLoadSav.
  return OnSaves(L, [](CSaveManager& s) { return s.Save(0, nullptr, 0); });
}

int RestaureGameSav(lua_State* L) {
  SCRIPT_ARGS("RestaureGameSav", N);
  return OnSaves(L, [&](CSaveManager& s) { return s.Load(GetInt(L, 1), 0); });
}

int RestaureGameSavUserdata(lua_State* L) {
  SCRIPT_ARGS("RestaureGameSavUserdata", N, N);
  return OnSaves(L, [&](CSaveManager& s) { return s.Load(GetInt(L, 1), GetInt(L, 2)); });
}

int QuickLoadSav(lua_State* L) {
  SCRIPT_ARGS("QuickLoadSav");
  return OnSaves(L, [](CSaveManager& s) { return s.Load(0, 0); });
}

int SelectGameSav(lua_State* L) {
  SCRIPT_ARGS("SelectGameSav", N);
  return OnSaves(L, [&](CSaveManager& s) {
    // SelectSave's result is not used, so the lambda reports true whenever a manager exists.
    s.SelectSave(GetInt(L, 1));
    return true;
  });
}

int IsEmptySav(lua_State* L) {
  SCRIPT_ARGS("IsEmptySav", N);
  CSaveManager* saves = Saves();
  if (!saves) return PushNumber(L, -1);
  // There are three answers: -1 without a manager, 1 for an empty slot and 0 otherwise.
  return PushNumber(L, saves->IsEmpty(GetInt(L, 1)) ? 1 : 0);
}

int GetUserdataSav(lua_State* L) {
  SCRIPT_ARGS("GetUserdataSav", N);
  CSaveManager* saves = Saves();
  // With no manager this answers 0, not -1. Only a GetUserdata answer of exactly 1 returns the
  // value; any other answer logs a line and returns -1.
  if (!saves) return PushNumber(L, 0);
  int32_t value = 0;
  if (saves->GetUserdata(GetInt(L, 1), &value) == 1) return PushNumber(L, value);
  LogMessage("Erreur ( CScriptFunction \\ GetUserdataSav ) : erreur de récupération data !");
  return PushNumber(L, -1);
}

int UpdateTextSav(lua_State* L) {
  SCRIPT_ARGS("UpdateTextSav", S);
  return OnSaves(L, [&](CSaveManager& s) {
    // UpdateList's result is not used, so only the manager's presence decides the answer.
    s.UpdateList(GetString(L, 1));
    return true;
  });
}

int GetTextSav(lua_State* L) {
  SCRIPT_ARGS("GetTextSav", N);
  CSaveManager* saves = Saves();
  // With no manager, PushText is given a null pointer, the same as when the slot text itself is
  // null.
  return PushText(L, saves ? saves->GetSaveText(GetInt(L, 1)) : nullptr);
}

int GetSaveTime(lua_State* L) {
  SCRIPT_ARGS("GetSaveTime");
  CSaveManager* saves = Saves();
  if (!saves) return PushText(L, nullptr);
  // The time is held in a local string, so its c_str pointer stays valid while PushText reads it.
  const std::string now = saves->GetSaveTime();
  return PushText(L, now.c_str());
}

int UpdateGameSav(lua_State* L) {
  SCRIPT_ARGS("UpdateGameSav");
  return OnSaves(L, [](CSaveManager& s) { return s.Update(); });
}

// The name, then the error text, each on a line of its own.
int AddVariableError(lua_State* L, const char* name, const char* error) {
  // The name goes on its own line first, so each error can be matched to the variable that caused
  // it.
  LogMessage("\n%s\n", name ? name : "");
  LogMessage("\nErreur ( CScriptFunction \\ AddVariableSav ) : %s\n", error);
  return PushNumber(L, -1);
}

int AddVariableSav(lua_State* L) {
  SCRIPT_ARGS("AddVariableSav", S);
  const char* name = GetString(L, 1);
  CSaveManager* saves = Saves();
  if (!saves) return AddVariableError(L, name, "pointeur de sauvegarde invalide !");
  // A nil name is logged with the same type error as a global of an unsupported type.
  if (!name) return AddVariableError(L, name, "type invalide !");
  int32_t type = CSaveManager::kEntryInventory;
  // The name "Inventory" skips the global lookup and is always added as an inventory entry.
  if (std::strcmp(name, "Inventory") != 0) {
    // lua_getglobal pushes exactly one value, and it is popped after the switch, so the Lua stack
    // ends as it began. Numbers map to number entries, strings to text and tables to arrays.
    // Anything else, including an unset global (nil), yields 0 and the type error.
    lua_getglobal(L, name);
    switch (lua_type(L, -1)) {
      case LUA_TNUMBER:
        type = CSaveManager::kEntryNumber;
        break;
      case LUA_TSTRING:
        type = CSaveManager::kEntryText;
        break;
      case LUA_TTABLE:
        type = CSaveManager::kEntryArray;
        break;
      default:
        type = 0;
        break;
    }
    lua_pop(L, 1);
    if (!type) return AddVariableError(L, name, "type invalide !");
  }
  // A refusal by the manager gets its own error text, distinct from the type error.
  if (!saves->AddVariable(name, type)) return AddVariableError(L, name, "Erreur add variable !");
  return PushNumber(L, 0);
}

// Memo variables. A nil section or key writes nothing: the profile
// functions would take it for the whole section and remove every option.
int SetMemoVar(lua_State* L) {
  SCRIPT_ARGS("SetMemoVar", S, S);
  CCore* core = Core();
  const char* key = GetString(L, 1);
  // The value argument is passed on even when nil; only the core and the key are checked. The
  // answer is 0 in every case.
  if (core && key) core->SetOption(key, GetString(L, 2));
  return PushNumber(L, 0);
}

int SetSectionMemoVar(lua_State* L) {
  SCRIPT_ARGS("SetSectionMemoVar", S, S, S);
  CCore* core = Core();
  const char* section = GetString(L, 1);
  const char* key = GetString(L, 2);
  // As with SetMemoVar, only the value may be nil when it is passed to the profile.
  if (core && section && key) core->SetProfileValue(section, key, GetString(L, 3));
  return PushNumber(L, 0);
}

// Reads a value; nil when it is absent or empty, after the key's log line.
int PushMemo(lua_State* L, const char* section, const char* key, bool withError) {
  CCore* core = Core();
  std::string value;
  // The text is pushed only when core, section and key all exist and the read succeeds. Every
  // other path logs the key and then pushes null.
  if (core && section && key && core->GetProfileValue(section, key, value)) return PushText(L, value.c_str());
  LogMessage("\n%s\n", key ? key : "");
  if (withError) LogMessage("\nErreur ( CScriptFunction \\ GetMemoVar ) : Erreur lecture variable mémo !\n");
  return PushText(L, nullptr);
}

int GetMemoVar(lua_State* L) {
  SCRIPT_ARGS("GetMemoVar", S);
  // GetMemoVar always reads the "OPTION" section and adds the error line to the log, whereas
  // GetSectionMemoVar logs only the key.
  return PushMemo(L, "OPTION", GetString(L, 1), true);
}

int GetSectionMemoVar(lua_State* L) {
  SCRIPT_ARGS("GetSectionMemoVar", S, S);
  return PushMemo(L, GetString(L, 1), GetString(L, 2), false);
}

// Each entry pairs a script name with the handler of the same name.
const ScriptFunctionEntry kSaveFunctions[] = {
    {"SaveGameSav", SaveGameSav},
    {"SaveGameSavUserdata", SaveGameSavUserdata},
    {"QuickSaveSav", QuickSaveSav},
    {"RestaureGameSav", RestaureGameSav},
    {"RestaureGameSavUserdata", RestaureGameSavUserdata},
    {"QuickLoadSav", QuickLoadSav},
    {"SelectGameSav", SelectGameSav},
    {"IsEmptySav", IsEmptySav},
    {"GetUserdataSav", GetUserdataSav},
    {"UpdateTextSav", UpdateTextSav},
    {"GetTextSav", GetTextSav},
    {"GetSaveTime", GetSaveTime},
    {"UpdateGameSav", UpdateGameSav},
    {"AddVariableSav", AddVariableSav},
    {"SetMemoVar", SetMemoVar},
    {"GetMemoVar", GetMemoVar},
    {"SetSectionMemoVar", SetSectionMemoVar},
    {"GetSectionMemoVar", GetSectionMemoVar},
};

}  // namespace

// The span views a static array and stays valid for the whole run.
std::span<const ScriptFunctionEntry> SaveFunctions() { return kSaveFunctions; }

}  // namespace scriptapi
