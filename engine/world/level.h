// A level: a named set of decors read from a level file, one of them
// current with its current scene. The core keeps the loaded levels by name.
#pragma once

#include <string>

class CLevel {
 public:
  CLevel() = default;
  virtual ~CLevel();
  CLevel(const CLevel&) = delete;
  CLevel& operator=(const CLevel&) = delete;

  // Reads the level file; false (with its log line) when it cannot be read.
  virtual bool Create(const char* file);
  // Lets go of what the current decor holds (its scene's items, sounds);
  // the level stays loaded.
  virtual void Release() {}
  virtual void Destroy() {}
  virtual bool SetCurDecor(const char* name);
  virtual bool SetCurScene(const char* name);

  const std::string& GetName() const { return m_name; }
  const std::string& GetFileName() const { return m_fileName; }
  // The current decor's name and short cut and the current scene's name;
  // empty when there is none.
  virtual void GetCurrentPlace(std::string& decor, std::string& shortcut, std::string& scene) const;

 protected:
  std::string m_name;
  std::string m_fileName;
};
