// CScript: one loaded script file, that is one global Lua table named after
// the file, whose functions are the entry points the engine calls: Initialize,
// UnInitialize, Update and the six notifications. Owners never hold a CScript:
// they hold a script handle and go through the script manager's wrappers.
#pragma once

#include <cstdint>
#include <string>

struct lua_State;
class CScriptManager;

class CScript {
 public:
  // The script lives in the manager's Lua state.
  explicit CScript(CScriptManager* manager);
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // Loads the file once: false for an empty name, a null root path, a second
  // load, a file that cannot be read or run, or a file that defines no table
  // of its name.
  bool Create(void* owner, const char* fileName, const char* rootPath);
  bool Initialize();
  bool Destroy();
  bool Update(uint32_t time);
  bool ZoneClicNotify(const char* zone, bool flag1, bool flag2);
  void SoundNotify(const char* sound, bool flag1, bool flag2, uint8_t value);
  void SpriteAnimNotify(const char* name, const char* name2, bool flag1, bool flag2, bool flag3);
  void SpriteNotify(const char* sprite, bool flag1, bool flag2);
  bool ActionNotify(const char* name, const char* event, void* data, uint32_t value);
  // The second item reaches the script as its name, "" when there is none.
  void WidgetNotify(const char* item, const char* event, const char* secondItem, const char* text);

  void* GetOwner() const { return m_owner; }
  const std::string& GetTableName() const { return m_tableName; }
  const std::string& GetFilePath() const { return m_filePath; }

  // The table name of a file name: upper case, the part after the last
  // backslash, less its last four characters (kept whole when shorter).
  static std::string TableNameOf(const char* fileName);

  enum Notification { kZoneClic, kSound, kSpriteAnim, kSprite, kAction, kWidget, kNotificationCount };
  bool HasNotification(Notification n) const { return m_has[n]; }

 private:
  lua_State* State() const;
  // Runs a text ("%s.Initialize()") framed for the debugger; true for status 0.
  bool RunEntry(const char* entry, bool setThis);
  // Pushes the table's function of that name: true when it is a function.
  bool PushFunction(const char* name);
  void Reset();

  CScriptManager* m_manager;
  std::string m_tableName;
  std::string m_filePath;
  bool m_has[kNotificationCount] = {};
  void* m_owner = nullptr;
};
