// Cursors, the items scripts create at run time, the mask and the hover
// notifications.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

#include "platform/win32/splitpath.h"
#include "platform/win32/win32.h"

#include "engine/base/input.h"
#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/ui/picture_items.h"
#include "engine/ui/sprite_item.h"
#include "engine/world/decor.h"
#include "engine/world/interface.h"
#include "engine/world/level.h"
#include "engine/world/menu.h"
#include "engine/world/item.h"
#include "engine/world/scene.h"

namespace {
// The item that drew the cursor in the last frame; other code reads it.
// Watched: a cursor's item may go before the next frame.
CWatch<CItem> g_frameCursorItem;
constexpr int32_t kCursorCount = 16;
constexpr int32_t kDefaultCursor = 8;
constexpr int32_t kHeldCursor = 15;
}  // namespace

CItem* CCore::GetFrameCursorItem() { return g_frameCursorItem; }

bool CCore::IsCenteredCursor() const {
  const CScene* scene = m_bCenterView && m_bCenterMouse ? GetCurScenePtr() : nullptr;
  // Only a panorama turns with a centred mouse; fixed views keep the cursor.
  return scene && scene->GetType() != 2;
}

bool CCore::AllocTabCursor() {
  FreeTabCursor();
  m_cursorTable = new (std::nothrow) CCursorEntry[kCursorCount];
  if (!m_cursorTable) {
    LogMessage("Erreur( CCore \\ AllocTabCursor ) : Erreur allocation tableau de curseur. !\n");
    m_cursorCount = 0;
    return false;
  }
  m_cursorCount = kCursorCount;
  return true;
}

void CCore::FreeTabCursor() {
  // The cursor items are run-time items: the run-time list deletes them.
  delete[] m_cursorTable;
  m_cursorTable = nullptr;
  m_cursorCount = 0;
  g_frameCursorItem = nullptr;
}

bool CCore::Cursor(int32_t index, const char* file) {
  if (index < 0 || index >= m_cursorCount || !m_cursorTable) {
    LogMessage("Erreur( CCore \\ Cursor ) : Erreur handle curseur invalide !\n");
    return false;
  }
  const std::string name = file ? file : "";
  // An automaton beside the picture makes the cursor animated.
  const bool animated = HasCursorAutomaton(name);
  // A cursor made before from the same file is reused.
  CItem* item = FindItem(name.c_str());
  if (!item) {
    item = animated ? CreateAnimatedCursorItem(name.c_str()) : CreateCursorItem(name.c_str());
    if (!item) return false;
    RegisterItem(item);
  }
  const bool spriteItem = item->GetKind() == kItemSpw;
  CCursorEntry& entry = m_cursorTable[index];
  entry.item = spriteItem ? nullptr : item;
  entry.animatedItem = spriteItem ? item : nullptr;
  entry.file = name;
  return true;
}

bool CCore::HasCursorAutomaton(const std::string& file) {
  char drive[_MAX_DRIVE], dir[_MAX_DIR], base[_MAX_FNAME], ext[_MAX_EXT];
  _splitpath(file.c_str(), drive, dir, base, ext);
  for (const char* extension : {".au2", ".aut"}) {
    const std::string candidate = std::string(drive) + dir + base + extension;
    int32_t handle = 0;
    if (m_fileManager.Open(&handle, candidate.c_str(), "rb")) {
      m_fileManager.Close(handle);
      return true;
    }
  }
  return false;
}

CItem* CCore::CreateAnimatedCursorItem(const char* file) {
  // A sprite item played by its automaton, drawn at the pointer; it speaks
  // to the root interface's script.
  auto* item = new CSpwItem();
  if (!item->CreateSprite(file, file, false, 0, CCursorItem::kFramePeriod, nullptr)) {
    LogMessage("Erreur( CCore \\ Cursor ) : Erreur creation curseur anime %s !\n", file ? file : "");
    delete item;
    return nullptr;
  }
  item->SetScriptHandle(m_rootInterface ? m_rootInterface->GetScriptHandle() : -1);
  return item;
}

CItem* CCore::CreateCursorItem(const char* file) {
  // A plain cursor: the sprite file drawn at the pointer, in the root
  // interface's screen space.
  const int32_t width = m_rootInterface ? m_rootInterface->GetScreenSpaceWidth() : m_screenWidth;
  const int32_t height = m_rootInterface ? m_rootInterface->GetScreenSpaceHeight() : m_screenHeight;
  auto* item = new CCursorItem();
  if (!item->Create(file, file, CCursorItem::kFramePeriod, 0.0f, 0.0f, width, height, true, false)) {
    delete item;
    return nullptr;
  }
  return item;
}

bool CCore::CreateMask(const char* file) {
  DestroyMask();
  auto* mask = new (std::nothrow) CTgaItem();
  if (!mask) {
    LogMessage("Erreur( CCore \\ CreateMask ) : Erreur allocation tga !\n");
    return false;
  }
  const CColor32 magenta(255, 0, 255, 255);
  if (!mask->Create("Mask", file, &m_backBufferSurface, 0.0f, 0.0f, magenta)) {
    LogMessage("Erreur( CCore \\ CreateMask ) : Erreur creation tga !\n");
    delete mask;
    return false;
  }
  m_maskItem = mask;
  return true;
}

void CCore::DestroyMask() {
  delete m_maskItem;
  m_maskItem = nullptr;
}

bool CCore::SetCurCursor(int32_t index) {
  if (m_curCursor == kHeldCursor && !m_bCursorReleased) return false;
  if (index == m_curCursor || index < 0 || index >= m_cursorCount || !m_cursorTable) return false;
  const CCursorEntry& entry = m_cursorTable[index];
  if (!entry.item && !entry.animatedItem) return false;
  m_curCursor = index;
  return true;
}

void CCore::SetHeldCursor(CItem* item) {
  if (!m_cursorTable) return;
  if (!item) {
    m_bCursorReleased = 1;
    m_curCursor = kDefaultCursor;
    return;
  }
  m_cursorTable[kHeldCursor].item = item;
  m_cursorTable[kHeldCursor].animatedItem = nullptr;
  m_curCursor = kHeldCursor;
  m_bCursorReleased = 0;
}

CItem* CCore::GetCurCursorItem() {
  if (!m_cursorTable) return nullptr;
  const int32_t index = m_bTempCursor ? m_tempCursor : m_curCursor;
  if (index < 0 || index >= m_cursorCount) return nullptr;
  const CCursorEntry& entry = m_cursorTable[index];
  return entry.animatedItem ? entry.animatedItem : entry.item;
}

CItem* CCore::GetCursorItemByName(const char* file) {
  if (!m_cursorTable || !file) return nullptr;
  for (int32_t i = 0; i < m_cursorCount; ++i) {
    const CCursorEntry& entry = m_cursorTable[i];
    if (entry.file == file) return entry.animatedItem ? entry.animatedItem : entry.item;
  }
  return nullptr;
}

void CCore::ShowCursor(bool visible) {
  m_cursorState.Set(visible);
  if (visible) m_bCursorJustShown = 1;
  // The hovered widget's leave runs the active interface's script, which
  // may end that interface: it is told while it is there, and the root
  // interface (the core's own) is told when it was not the active one.
  const CWatch<CInterface> active(m_activeInterface);
  const bool rootToo = m_rootInterface && m_rootInterface != active.Get();
  if (active) {
    active->OnShowCursor(visible);
    if (active) active->ClearHoveredWidget();
  }
  if (rootToo) m_rootInterface->OnShowCursor(visible);
  m_cursorState.SetSuppressed(!visible);
}

int32_t CCore::ShownCursorIndex() const {
  constexpr int32_t kDragCursor = 12;
  // Unless sprites keep their own cursor then, a sprite item under the
  // pointer shows the drag cursor while the active interface drags.
  if (!m_bSpriteCursorWhileDragging && m_cursorTable && kDragCursor < m_cursorCount && m_activeInterface &&
      m_activeInterface->GetDraggedWidget() && m_hoverItemName.rfind("SPW", 0) == 0) {
    const CCursorEntry& drag = m_cursorTable[kDragCursor];
    if (drag.item || drag.animatedItem) return kDragCursor;
  }
  return m_bTempCursor ? m_tempCursor : m_curCursor;
}

void CCore::PlaceCursor(CItem* shown, float& x, float& y) const {
  const float width = m_screenWidth ? float(m_screenWidth) : 1.0f;
  const float height = m_screenHeight ? float(m_screenHeight) : 1.0f;
  x = float(g_mouse.x) / width;
  y = float(g_mouse.y) / height;
  // Under the centre-view rule the cursor stays at the screen's centre.
  if (IsCenteredCursor()) x = y = 0.5f;
  if (shown && m_bCursorClamp) {
    // The picture stays inside the screen. An animated cursor has no size
    // of its own: its picture's current frame gives it.
    float right = shown->GetW(), bottom = shown->GetH();
    SprZone zone;
    if (auto* animated = dynamic_cast<const CSpwItem*>(shown); animated && animated->GetZoneAt(0, 0, zone)) {
      right = float(zone.x + zone.w) / width;
      bottom = float(zone.y + zone.h) / height;
    }
    if (x + right > 1.0f) x -= x + right - 1.0f;
    if (y + bottom > 1.0f) y -= y + bottom - 1.0f;
    x = std::max(x, 0.0f);
    y = std::max(y, 0.0f);
  }
}

void CCore::DrawInterfaceCursor() {
  // A cursor drawn above the objects attached to it stays the cursor
  // stage's to draw.
  if (!m_bInterfaceDrawsCursor || m_bCursorOnTop || !m_cursorTable) return;
  const int32_t index = ShownCursorIndex();
  if (index < 0 || index >= m_cursorCount) return;
  const CCursorEntry& entry = m_cursorTable[index];
  CItem* shown = entry.animatedItem ? entry.animatedItem : entry.item;
  if (!shown || !m_cursorState.IsVisible() || m_bCursorJustShown) return;
  float x = 0.0f, y = 0.0f;
  PlaceCursor(shown, x, y);
  shown->SetPosition(x, y);
  shown->OnPaint();
  m_bCursorPainted = 1;
}

int32_t CCore::CursorStage() {
  if (!m_cursorTable) return 0;
  const bool temporary = m_bTempCursor != 0;
  const int32_t index = ShownCursorIndex();
  if (index < 0 || index >= m_cursorCount) return 0;
  CCursorEntry& entry = m_cursorTable[index];
  CItem* shown = entry.animatedItem ? entry.animatedItem : entry.item;

  // A cursor shown anew starts its animation from the first frame; the
  // temporary cursor always shows its first frame.
  if (temporary || shown != g_frameCursorItem) {
    if (auto* sprite = dynamic_cast<CSprItem*>(shown))
      sprite->Restart();
    else if (auto* animated = dynamic_cast<CSpwItem*>(shown))
      animated->ResetAutomaton();
  }
  float x = 0.0f, y = 0.0f;
  PlaceCursor(shown, x, y);
  if (shown) shown->SetPosition(x, y);
  m_cursorX = x;
  m_cursorY = y;
  const bool visible = m_cursorState.IsVisible() && !m_bCursorJustShown;
  // An item's update may run a script (an animation's notification) that
  // destroys it or the cursor entries: each is painted only while it lives.
  CWatch<CItem> live(shown);
  if (shown && visible) {
    shown->Update(m_currentTime);
    // Painted already when the interface draws the cursor.
    if (live && !m_bCursorOnTop && !m_bCursorPainted) shown->OnPaint();
  }
  if (m_cursorItem) {
    m_cursorItem->SetPosition(x + m_cursorOffsetX, y + m_cursorOffsetY);
    if (visible || m_bAttachedAlwaysDrawn) {
      m_cursorItem->Update(m_currentTime);
      if (m_cursorItem) m_cursorItem->OnPaint();
    }
  }
  if (m_cursorScreen && (visible || m_bAttachedAlwaysDrawn)) {
    m_cursorScreen->Update(m_currentTime);
    if (m_cursorScreen) m_cursorScreen->Draw();
  }
  shown = live;
  if (shown && visible && m_bCursorOnTop) {
    shown->Update(m_currentTime);
    if (live) shown->OnPaint();
  }
  m_bCursorClaimed = 0;
  m_bCursorJustShown = 0;
  m_bCursorPainted = 0;
  if (!temporary) g_frameCursorItem = shown;
  return 0;
}

void CCore::RegisterItem(CItem* item) {
  if (item) m_runtimeItems.push_back(item);
}

bool CCore::DestroyItem(CItem* item) {
  auto found = std::find(m_runtimeItems.begin(), m_runtimeItems.end(), item);
  if (found == m_runtimeItems.end()) return false;
  m_runtimeItems.erase(found);
  ForgetItem(item);
  // A sprite copy leaves the scene that lists it, current or not: a scene's
  // leave script may destroy one while its level goes (no longer current,
  // still loaded until its scenes have left).
  for (const auto& [levelName, level] : m_levels)
    for (const auto& [decorName, decor] : level->GetDecors())
      for (const auto& [sceneName, scene] : decor->GetScenes()) scene->RemoveSpriteItem(item);
  delete item;
  return true;
}

void CCore::ForgetItem(CItem* item) {
  if (!item) return;
  // Nothing the core reaches lists the item: the root, the active screen,
  // every screen stacked under it and every ended screen whose own code is
  // still running (an interface's inventory, which may list it more than
  // once, and its drag, which ends), the menu pages. A holder that keeps
  // one item watches it instead.
  for (CScreen* holder : {static_cast<CScreen*>(m_rootInterface), static_cast<CScreen*>(m_activeInterface),
                          m_topScreen})
    if (holder) holder->ForgetItem(item);
  for (const std::vector<CScreen*>* screens : {&m_screenStack, &m_endedScreens})
    for (CScreen* holder : *screens)
      if (holder) holder->ForgetItem(item);
  if (m_menu)
    for (const auto& [name, page] : m_menu->GetPages()) page->ForgetItem(item);
  // The cursor entries and the item at the pointer watch theirs.
}

bool CCore::DestroyItemByName(const char* name) { return DestroyItem(FindItem(name)); }

CItem* CCore::FindItem(const char* name) {
  if (!name) return nullptr;
  for (CItem* item : m_runtimeItems)
    if (strcasecmp(item->GetName().c_str(), name) == 0) return item;
  return nullptr;
}

CItem* CCore::FindAnyItem(const char* name) {
  if (CItem* item = FindItem(name)) return item;
  CScene* scene = name ? GetCurScenePtr() : nullptr;
  return scene ? scene->FindItem(name) : nullptr;
}

void CCore::RefreshItems() {
  for (CItem* item : m_runtimeItems) item->Refresh();
  if (OwnsCursorScreenRefresh()) m_cursorScreen->Refresh();
}

void CCore::PreRefreshItems() {
  for (CItem* item : m_runtimeItems) item->PreRefresh();
  if (OwnsCursorScreenRefresh()) m_cursorScreen->PreRefresh();
}

bool CCore::OwnsCursorScreenRefresh() const {
  // An interface the core holds is rebuilt with the screens, once.
  if (!m_cursorScreen) return false;
  const std::vector<CInterface*> held = HeldInterfaces();
  return std::find(held.begin(), held.end(), dynamic_cast<CInterface*>(m_cursorScreen.Get())) == held.end();
}

void CCore::AttachItemToCursor(CItem* item, float dx, float dy) {
  m_cursorItem = item;
  m_cursorOffsetX = dx;
  m_cursorOffsetY = dy;
  if (item && std::find(m_runtimeItems.begin(), m_runtimeItems.end(), item) == m_runtimeItems.end())
    RegisterItem(item);
}

void CCore::AttachScreenToCursor(CScreen* screen, float dx, float dy) {
  m_cursorScreen = screen;
  m_cursorOffsetX = dx;
  m_cursorOffsetY = dy;
}

void CCore::DetachCursorItems() {
  if (m_cursorItem) DestroyItem(m_cursorItem);
  m_cursorItem = nullptr;
  if (m_cursorScreen) {
    if (m_cursorScreen != m_rootInterface && m_cursorScreen != m_activeInterface) delete m_cursorScreen;
    m_cursorScreen = nullptr;
  }
  m_cursorOffsetX = m_cursorOffsetY = 0.0f;
}

void CCore::SetHoverItemName(const char* name) { m_hoverItemName = name ? name : ""; }

void CCore::Update() {
  SetCurCursor(kDefaultCursor);
  if (m_bHoverNotifyPending) {
    // "SPW" and "ZCN" name a sprite and a zone of the current scene; their
    // scripts hear of the hover once.
    const bool sprite = m_hoverItemName.rfind("SPW", 0) == 0;
    const bool zone = m_hoverItemName.rfind("ZCN", 0) == 0;
    if (sprite || zone) {
      const std::string name = m_hoverItemName.substr(3);
      CScene* scene = GetCurScenePtr();
      CItem* item = scene ? scene->FindItem(name.c_str()) : nullptr;
      if (item && item->GetScriptHandle() != -1) {
        if (sprite)
          m_scriptManager.SpriteNotifyScript(item->GetScriptHandle(), name.c_str(), false, false);
        else
          m_scriptManager.ZoneClicNotifyScript(item->GetScriptHandle(), name.c_str(), false, false);
      }
      m_hoverItemName.clear();
    }
    m_bHoverNotifyPending = 0;
  }
  m_lastHoverItemName.clear();
}

void CCore::OnAction(int32_t, const char*, const char* event, void*, int32_t value) {
  if (event && std::strcmp(event, "SetCursor") == 0) SetCurCursor(value);
}
