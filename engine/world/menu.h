// CMenu: the screen of the game's menus, a set of named pages of which one
// is active. CPage: a page with a background picture, the items scripts put
// on it, a script of its own that receives its updates and an activation
// script run once each time the page is shown.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/watch.h"
#include "engine/render/surface.h"
#include "engine/world/screen.h"

class CItem;
class CScriptManager;

class CPage {
 public:
  CPage() = default;
  virtual ~CPage();
  CPage(const CPage&) = delete;
  CPage& operator=(const CPage&) = delete;

  virtual void Update(int32_t ms);
  virtual void Draw();
  virtual void Refresh();
  virtual void PreRefresh();
  virtual void Rebuild();

  bool Create(const char* name, const char* background, Halvane::CSurface* surface, const char* activationScript,
              const char* pageScript, void* owner);
  bool Activate();
  void Deactivate();
  void Clear();
  bool AddItem(const char* name, CItem* item);
  bool SupItem(const char* name);
  // The item is deleted elsewhere: the page only lets go of it. An item
  // deleted without this call leaves the page all the same (the page
  // watches its items and drops the entries that lost theirs).
  void ForgetItem(const CItem* item);
  CItem* FindItemPtr(const char* name);
  void ChangeScript(const char* scriptFile);
  int32_t GetScriptHandle() const { return m_scriptHandle; }
  void SetScriptHandle(int32_t handle) { m_scriptHandle = handle; }
  void SendEscape();

  const std::string& GetName() const { return m_name; }
  bool IsActivated() const { return m_activated; }
  CItem* GetBackground() const { return m_background; }
  // The items still there, in order.
  const std::vector<CWatch<CItem>>& GetItems() { return Items(); }
  const std::string& GetPageScript() const { return m_pageScript; }

 private:
  void DestroyScript();
  // Removes every item, each deleted through the core.
  void RemoveItems();
  // The items without the entries of items deleted meanwhile.
  std::vector<CWatch<CItem>>& Items();
  // Calls the step with each item on the page, in order.
  template <class Step>
  void ForEachItem(Step step);

  std::string m_backgroundFile;
  CItem* m_background = nullptr;  // owned, while the page is activated
  // Run-time items that scripts put on the page: the core's run-time list
  // owns them.
  std::vector<CWatch<CItem>> m_items;
  void* m_owner = nullptr;
  std::string m_name;
  int32_t m_scriptHandle = -1;
  CScriptManager* m_scriptManager = nullptr;
  std::string m_activationScript;
  std::string m_pageScript;
  bool m_activated = false;
};

class CMenu : public CScreen {
 public:
  CMenu() = default;
  ~CMenu() override;

  void Destroy() override;
  void Update(int32_t ms) override;
  void Draw() override;
  void PreRefresh() override;
  void Refresh() override;
  void Rebuild() override;

  bool AddPage(const char* name, CPage* page);
  bool SupPage(const char* name);
  bool ActivePage(const char* name);
  CPage* FindPagePtr(const char* name);
  void ChangeScriptPage(const char* name, const char* scriptFile);
  void PauseSound(const char* name);
  void ResumeSound(const char* name);
  void ReactivatePage();
  void DeactivatePage();
  void SendEscape();

  CPage* GetActivePage() const { return m_activePage; }
  const std::string& GetActivePageName() const { return m_activePageName; }
  const std::map<std::string, CPage*>& GetPages() const { return m_pages; }

 private:
  std::map<std::string, CPage*> m_pages;  // owned
  std::string m_activePageName;
  // One of the pages, which SupPage never deletes while it is active.
  CPage* m_activePage = nullptr;
};
