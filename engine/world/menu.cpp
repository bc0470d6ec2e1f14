/*
 * Menu pages and the menu that switches between them. A CPage holds a background picture, watched
 * run-time items and an optional page script. CMenu owns the pages by name and forwards each
 * frame's calls to the active one. Create stores a page's settings and starts its page script.
 * Activate builds the background and runs the activation script once. Deactivate drops the
 * background and the items, and Clear also ends the page script. Items are deleted through the
 * host's DestroyRuntimeItem and are held through CWatch, so entries whose item was deleted
 * elsewhere fall out the next time the list is read.
 */
#include "engine/world/menu.h"

#include <new>

#include "engine/audio/sound_manager_ex.h"
#include "engine/base/log.h"
#include "engine/script/script_manager.h"
#include "engine/world/item.h"
#include "engine/world/world_host.h"

// ---- CPage ------------------------------------------------------------------

CPage::~CPage() { Clear(); }

// Drops the entries whose watched item is gone; every reader of the list goes through here first.
std::vector<CWatch<CItem>>& CPage::Items() {
  std::erase_if(m_items, [](const CWatch<CItem>& entry) { return !entry; });
  return m_items;
}

// Removes every entry watching that address, duplicates included.
void CPage::ForgetItem(const CItem* item) {
  std::erase_if(m_items, [item](const CWatch<CItem>& entry) { return entry == item; });
}

template <class Step>
void CPage::ForEachItem(Step step) {
  // A step may run a script (an item's notification, a save thumbnail's
  // "DisplayArea") that empties the page (it leaves or is built again),
  // adds items or deletes some: the list is read again at each index and
  // an entry whose item went is passed over. Pages go only with the menu,
  // at the end of a frame.
  Items();
  // The size is read again at each step and a null entry is skipped, so a step that shrinks or
  // grows the list neither overruns it nor calls a deleted item.
  for (size_t i = 0; i < m_items.size(); ++i)
    if (CItem* item = m_items[i]) step(item);
}

// Items update before the page script, which receives the same milliseconds as an unsigned value.
void CPage::Update(int32_t ms) {
  ForEachItem([ms](CItem* item) { item->Update(ms); });
  if (m_scriptManager && m_scriptHandle != -1) m_scriptManager->ScriptUpdate(m_scriptHandle, static_cast<uint32_t>(ms));
}

void CPage::Draw() {
  if (m_background) m_background->OnPaint();
  ForEachItem([](CItem* item) { item->OnPaint(); });
}

void CPage::Refresh() {
  if (m_background) m_background->Refresh();
  for (CItem* item : Items()) item->Refresh();
}

void CPage::PreRefresh() {
  if (m_background) m_background->PreRefresh();
  for (CItem* item : Items()) item->PreRefresh();
}

// The rebuilt page takes the screen surface from the host and keeps its owner.
void CPage::Rebuild() {
  // Copies: Create stores them again after Clear.
  const std::string name = m_name, background = m_backgroundFile, activation = m_activationScript,
                    script = m_pageScript;
  Clear();
  Create(name.c_str(), background.c_str(), GetWorldHost()->GetScreenSurface(), activation.c_str(), script.c_str(),
         m_owner);
}

// The handle returns to -1 even when there is no script manager to destroy the script.
void CPage::DestroyScript() {
  if (m_scriptManager && m_scriptHandle != -1) m_scriptManager->DestroyScript(m_scriptHandle);
  m_scriptHandle = -1;
}

void CPage::RemoveItems() {
  std::vector<CWatch<CItem>> items;
  // The page's own list is empty before the first delete, so a ForgetItem or AddItem reached
  // during a deletion works on a fresh list.
  items.swap(Items());
  // Deleting one may delete another: each is looked at when its turn comes.
  for (CItem* item : items)
    if (item) GetWorldHost()->DestroyRuntimeItem(item);
}

// Background first, then the page script, then the items.
void CPage::Clear() {
  delete m_background;
  m_background = nullptr;
  DestroyScript();
  RemoveItems();
}

// A null name, background or surface answers false and leaves the page untouched. An empty page
// script answers true with no script. When the script cannot be created, the names are stored but
// the handle stays -1.
bool CPage::Create(const char* name, const char* background, Halvane::CSurface* surface,
                   const char* activationScript, const char* pageScript, void* owner) {
  if (!name || !background || !surface) return false;
  Clear();
  m_name = name;
  m_activationScript = activationScript ? activationScript : "";
  m_pageScript = pageScript ? pageScript : "";
  m_owner = owner;
  m_backgroundFile = background;
  m_scriptManager = GetWorldHost()->GetScriptManager();
  m_scriptHandle = -1;
  if (m_pageScript.empty()) return true;
  const int32_t handle = NewScriptHandle();
  if (!m_scriptManager || !m_scriptManager->CreateScript(owner, handle, m_pageScript.c_str())) {
    LogMessage("Erreur( CPage \\ Create ) : Erreur creation script !");
    return false;
  }
  m_scriptHandle = handle;
  m_scriptManager->InitializeScript(m_scriptHandle);
  return true;
}

// m_activated turns true only when every step succeeds. The background is built anew each time,
// and the activation script runs under a fresh handle with no owner, then is destroyed at once.
bool CPage::Activate() {
  m_activated = false;
  delete m_background;
  m_background = nullptr;
  CWorldHost* host = GetWorldHost();
  m_background = host->CreatePicture("Background", m_backgroundFile.c_str(), host->GetScreenSurface(), 0.0f, 0.0f);
  if (!m_background) {
    LogMessage("Erreur( CPage \\ Create ) : Erreur création item !");
    return false;
  }
  const int32_t handle = NewScriptHandle();
  if (handle == -1) {
    LogMessage("Erreur( CPage \\ Create ) : Erreur handle de script invalide !");
    return false;
  }
  CScriptManager* scripts = host->GetScriptManager();
  if (!scripts || !scripts->CreateScript(nullptr, handle, m_activationScript.c_str())) {
    LogMessage("Erreur( CGame \\ CreateMainPage ) : Erreur création MainPage !");
    return false;
  }
  // The activation script runs once.
  scripts->InitializeScript(handle);
  scripts->DestroyScript(handle);
  m_activated = true;
  host->SetFixedCursor(14);
  return true;
}

void CPage::Deactivate() {
  m_activated = false;
  delete m_background;
  m_background = nullptr;
  RemoveItems();
}

// Names are unique on a page; the page only watches the item and never owns it.
bool CPage::AddItem(const char* name, CItem* item) {
  if (!name || !item) return false;
  for (CItem* existing : Items()) {
    if (existing->GetName() == name) {
      LogMessage("Erreur( CPage \\ AddItem ) : Erreur item existant !");
      return false;
    }
  }
  m_items.emplace_back(item);
  return true;
}

// A null name matches nothing, so it logs and answers false. The entry is erased before the host
// deletes the item.
bool CPage::SupItem(const char* name) {
  std::vector<CWatch<CItem>>& items = Items();
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (name && (*it)->GetName() == name) {
      CItem* item = *it;
      items.erase(it);
      // A run-time item: the core forgets it before deleting it.
      GetWorldHost()->DestroyRuntimeItem(item);
      return true;
    }
  }
  LogMessage("Erreur( CPage \\ SupItem ) : Erreur item inexistant !");
  return false;
}

CItem* CPage::FindItemPtr(const char* name) {
  for (CItem* item : Items())
    if (name && item->GetName() == name) return item;
  LogMessage("Erreur( CPage \\ FindItemPtr ) : Erreur item %.200s introuvable !", name ? name : "");
  return nullptr;
}

// The current handle number is reused. The old script is destroyed first, so if the new one cannot
// be created the page has no script, with its handle at -1 while m_pageScript already names the
// new file.
void CPage::ChangeScript(const char* scriptFile) {
  m_pageScript = scriptFile ? scriptFile : "";
  if (m_pageScript.empty()) {
    DestroyScript();
    return;
  }
  const int32_t handle = m_scriptHandle != -1 ? m_scriptHandle : NewScriptHandle();
  DestroyScript();
  if (!m_scriptManager) m_scriptManager = GetWorldHost()->GetScriptManager();
  if (!m_scriptManager || !m_scriptManager->CreateScript(m_owner, handle, m_pageScript.c_str())) {
    LogMessage("Erreur( CPage \\ Create ) : Erreur creation script !");
    return;
  }
  m_scriptHandle = handle;
  m_scriptManager->InitializeScript(m_scriptHandle);
}

// Nothing is sent without a page script.
void CPage::SendEscape() {
  if (m_scriptManager && m_scriptHandle != -1)
    m_scriptManager->PostActionNotify(m_scriptHandle, "Keyboard", "Esc", nullptr, 0);
}

// ---- CMenu ------------------------------------------------------------------

CMenu::~CMenu() { CMenu::Destroy(); }

// The sound manager is released first and the menu's own script is destroyed last. Each page
// leaves the map before it is deleted.
void CMenu::Destroy() {
  ReleaseSoundManager();
  // A page hands its items back to the core, which asks the pages still
  // listed to let go of them: none listed is deleted.
  while (!m_pages.empty()) {
    CPage* page = m_pages.begin()->second;
    m_pages.erase(m_pages.begin());
    delete page;
  }
  m_activePage = nullptr;
  m_activePageName.clear();
  DestroyScript();
}

void CMenu::Update(int32_t ms) {
  if (m_soundManager) m_soundManager->Update(static_cast<uint32_t>(ms));
  if (m_activePage) m_activePage->Update(ms);
}

void CMenu::Draw() {
  if (m_activePage) m_activePage->Draw();
}

void CMenu::PreRefresh() {
  if (m_activePage) m_activePage->PreRefresh();
}

void CMenu::Refresh() {
  if (m_activePage) m_activePage->Refresh();
}

void CMenu::Rebuild() {
  if (m_activePage) m_activePage->Rebuild();
}

bool CMenu::AddPage(const char* name, CPage* page) {
  if (!name || !page || m_pages.count(name)) {
    LogMessage("Erreur( CMenu \\ AddPage ) : Erreur page existant !");
    return false;
  }
  m_pages.emplace(name, page);
  return true;
}

// A missing page and the active page are refused with the same message.
bool CMenu::SupPage(const char* name) {
  auto found = m_pages.find(name ? name : "");
  // The active page stays: the menu draws it.
  if (found == m_pages.end() || found->second == m_activePage) {
    LogMessage("Erreur( CMenu \\ SupPage ) : Erreur page inexistant !");
    return false;
  }
  CPage* page = found->second;
  m_pages.erase(found);
  delete page;
  return true;
}

// The transition starts even when the name is not found. Choosing the page that is already active
// and activated deactivates it, removing its items and background, then activates it again, so its
// activation script reruns.
bool CMenu::ActivePage(const char* name) {
  GetWorldHost()->StartTransition(30);
  auto found = m_pages.find(name ? name : "");
  if (found == m_pages.end()) {
    LogMessage("Erreur( CMenu \\ ActivePage ) : Erreur page inexistant !");
    return false;
  }
  if (m_activePage && m_activePage->IsActivated()) m_activePage->Deactivate();
  m_activePage = found->second;
  m_activePageName = found->first;
  if (!m_activePage->IsActivated()) m_activePage->Activate();
  return true;
}

CPage* CMenu::FindPagePtr(const char* name) {
  auto found = m_pages.find(name ? name : "");
  if (found != m_pages.end()) return found->second;
  LogMessage("Erreur( CMenu \\ FindPagePtr ) : Erreur page %.200s inexistant !", name ? name : "");
  return nullptr;
}

void CMenu::ChangeScriptPage(const char* name, const char* scriptFile) {
  auto found = m_pages.find(name ? name : "");
  if (found == m_pages.end()) {
    LogMessage("Erreur( CMenu \\ ChangeScriptPage ) : Erreur page inexistant !");
    return;
  }
  found->second->ChangeScript(scriptFile);
}

void CMenu::PauseSound(const char* name) {
  if (m_soundManager && name && m_soundManager->HasSound(name)) m_soundManager->StopSound(name);
}

// The volume is set back to 100 before the sound plays again.
void CMenu::ResumeSound(const char* name) {
  if (!m_soundManager || !name || !m_soundManager->HasSound(name)) return;
  m_soundManager->SetSoundVolume(name, 100);
  m_soundManager->PlaySound(name, -1, true);
}

// Activates the page whatever its state, building a new background and running the activation
// script again.
void CMenu::ReactivatePage() {
  if (m_activePage) m_activePage->Activate();
}

void CMenu::DeactivatePage() {
  if (m_activePage && m_activePage->IsActivated()) m_activePage->Deactivate();
}

void CMenu::SendEscape() {
  if (m_activePage) m_activePage->SendEscape();
}
