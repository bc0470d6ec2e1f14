/*
 * A media viewer screen swaps in its own interface: Load records the core's active interface and
 * makes a new CMediaViewerInterface active, and Unload deletes it and restores the recorded one,
 * to which refreshes are passed meanwhile. The interface shows 1-based pages, 0 meaning none yet,
 * each listing elements that build widgets when shown, plus a default page whose widgets are
 * attached on the first display and kept while pages change. Widgets taken down are retired:
 * forgotten and detached at once, deleted at the next Update or clear. Update runs a page timer,
 * the quit mode, any slider drag, the base interface and the script, stopping once a script has
 * closed the screen.
 */
#include "engine/ui/media_viewer.h"

#include <algorithm>
#include <new>

#include "engine/base/input.h"
#include "engine/core/core.h"
#include "engine/script/script_manager.h"
#include "engine/ui/widget.h"
#include "engine/world/item.h"
#include "engine/world/world_host.h"

namespace {

// Cleared by the destructor when it names the interface being deleted.
CMediaViewerInterface* g_lastDisplaying = nullptr;

constexpr int32_t kEscapeKey = 1;
constexpr int32_t kSpaceKey = 57;
constexpr int32_t kPageTransition = 25;
// The drag line is measured in the 768-line screen space whatever the
// current screen height.
constexpr float kDragLineSpace = 768.0f;

// Null, empty, "-" and "--" all mean no background; the page then stores an empty name.
bool IsNoBackground(const char* file) {
  return !file || !*file || std::string(file) == "-" || std::string(file) == "--";
}

}  // namespace

// ---- Screen ---------------------------------------------------------------------

CMediaViewer::CMediaViewer(const char* scriptFile, const char* interfaceScriptFile)
    : m_viewerScriptFile(scriptFile ? scriptFile : kDefaultScript),
      m_interfaceScriptFile(interfaceScriptFile ? interfaceScriptFile : kDefaultInterfaceScript) {}

CMediaViewer::~CMediaViewer() { Unload(); }

bool CMediaViewer::Load() {
  if (!BaseCreate("MediaViewer2", m_viewerScriptFile.c_str(), 100.0f)) return false;
  CCore* core = GetCoreInstance();
  // Taken before CreateInterface replaces the active interface; m_hasPrevious arms Unload even
  // when there was none.
  m_previous = core ? core->GetActiveInterface() : nullptr;
  m_hasPrevious = true;
  CreateInterface();
  // On failure the interface stays in place for Unload to remove.
  return m_scriptManager && m_scriptManager->InitializeScript(m_scriptHandle);
}

void CMediaViewer::CreateInterface() {
  delete m_interface;
  m_interface = new (std::nothrow) CMediaViewerInterface();
  // On allocation failure the core's active interface is left as it was.
  if (!m_interface) return;
  if (CCore* core = GetCoreInstance()) core->SetActiveInterface(m_interface);
  m_interface->Create(m_interfaceScriptFile.c_str());
}

void CMediaViewer::Unload() {
  // A second call, as from the destructor after an explicit Unload, does nothing.
  if (!m_hasPrevious) return;
  CCore* core = GetCoreInstance();
  // The core must never keep a deleted interface active: when none was
  // active at Load, none is afterwards.
  const bool wasActive = core && core->GetActiveInterface() == m_interface;
  delete m_interface;
  m_interface = nullptr;
  if (wasActive) core->SetActiveInterface(m_previous);
  m_hasPrevious = false;
  m_previous = nullptr;
}

void CMediaViewer::PreRefresh() {
  if (m_previous) m_previous->PreRefresh();
}

void CMediaViewer::Refresh() {
  if (m_previous) m_previous->Refresh();
}

// ---- Pages ----------------------------------------------------------------------

CMediaViewerPage::CMediaViewerPage(const char* background_, int32_t previous_, int32_t next_, int32_t time_)
    : background(IsNoBackground(background_) ? "" : background_), previous(previous_), next(next_), time(time_) {}

// ---- Interface ------------------------------------------------------------------

CMediaViewerInterface::CMediaViewerInterface() : CInterface(640, 480) {}

CMediaViewerInterface::~CMediaViewerInterface() {
  // Pages are dropped only after ClearPages has retired the shown widgets, and the retired ones
  // are deleted last.
  ClearPages();
  m_pages.clear();
  DeleteRetired();
  if (g_lastDisplaying == this) g_lastDisplaying = nullptr;
}

CMediaViewerInterface* CMediaViewerInterface::GetLastDisplaying() { return g_lastDisplaying; }

bool CMediaViewerInterface::Create(const char* scriptFile) {
  if (!CInterface::Create(scriptFile)) return false;
  return m_scriptManager && m_scriptManager->InitializeScript(m_scriptHandle);
}

void CMediaViewerInterface::Destroy() {
  ClearPages();
  CInterface::Destroy();
}

void CMediaViewerInterface::ForgetWidget(CWidgetBase* widget) {
  if (!widget) return;
  // Every stored pointer to the widget is dropped so later input does not reach it; a slider drag
  // on it also ends.
  if (m_hovered == widget) m_hovered = nullptr;
  if (m_leftPressed == widget) m_leftPressed = nullptr;
  if (m_rightPressed == widget) m_rightPressed = nullptr;
  if (m_dragSource == widget) m_dragSource = nullptr;
  if (m_draggedSlider && m_draggedSlider->GetWidget() == widget) {
    m_draggedSlider = nullptr;
    m_dragLine = -1;
  }
}

void CMediaViewerInterface::Retire(CWidget* widget) {
  if (!widget) return;
  ForgetWidget(widget);
  if (m_root) m_root->RemoveChild(widget);
  // Deleted at the next update: the widget may be the one whose event is
  // being handled right now.
  m_retired.push_back(widget);
}

void CMediaViewerInterface::DeleteRetired() {
  std::vector<CWidget*> retired;
  // Swapped out first: a delete that retires further widgets adds them to the emptied member list,
  // which waits for the next call.
  retired.swap(m_retired);
  for (CWidget* widget : retired) delete widget;
}

void CMediaViewerInterface::DestroyPageWidgets(CMediaViewerPage& page) {
  for (auto& element : page.elements) Retire(element->ReleaseWidget());
}

void CMediaViewerInterface::ClearPages() {
  if (m_scriptManager && m_scriptHandle != -1) m_scriptManager->UnInitializeScript(m_scriptHandle);
  if (CCore* core = GetCoreInstance()) {
    core->GetCursorState().Set(true);
    // The cursor is shown and centred, for example at 512, 384 on a 1024 by 768 screen.
    g_mouse.x = static_cast<int32_t>(core->GetScreenWidth() * 0.5);
    g_mouse.y = static_cast<int32_t>(core->GetScreenHeight() * 0.5);
  }
  DestroyPageWidgets(m_defaultPage);
  m_defaultPage.elements.clear();
  // Only the default page and the shown page have their elements cleared; other pages keep theirs.
  if (m_currentPage != 0 && m_currentPage <= m_pages.size()) {
    CMediaViewerPage& current = m_pages[m_currentPage - 1];
    DestroyPageWidgets(current);
    current.elements.clear();
  }
  m_draggedSlider = nullptr;
  m_dragLine = -1;
  DeleteRetired();
}

void CMediaViewerInterface::AddPage(const char* background, int32_t previous, int32_t next, int32_t time) {
  m_pages.emplace_back(background, previous, next, time);
}

CMediaViewerElement* CMediaViewerInterface::AddElement(int32_t kind, const char* name, int32_t x, int32_t y,
                                                       int32_t hintId) {
  CMediaViewerPage& page = ReceivingPage();
  // Elements added while no page exists number from 1, later ones from 1000: the third element of
  // its page then gets 1002.
  const int32_t index = static_cast<int32_t>(page.elements.size()) + (m_pages.empty() ? 1 : 1000);
  page.elements.push_back(std::make_unique<CMediaViewerElement>(kind, name, index, x, y, hintId));
  return page.elements.back().get();
}

void CMediaViewerInterface::DetachWidgets(CMediaViewerPage& page) {
  if (!m_root) return;
  // Widgets stay owned by their elements; showing the page again builds new ones.
  for (auto& element : page.elements) m_root->RemoveChild(element->GetWidget());
}

void CMediaViewerInterface::AttachWidgets(CMediaViewerPage& page) {
  for (auto& element : page.elements) {
    // Any widget from an earlier display is retired before a new one is built.
    Retire(element->ReleaseWidget());
    CWidget* widget = element->CreateWidget(m_scriptHandle, this);
    if (m_root && widget) m_root->AddChild(widget);
  }
}

void CMediaViewerInterface::DisplayPage(uint32_t n) {
  if (n == 0 || n > m_pages.size()) return;
  // Leaving a shown page detaches its widgets; the first display instead attaches the default
  // page's, which stay for every later page.
  if (m_currentPage != 0 && m_currentPage <= m_pages.size())
    DetachWidgets(m_pages[m_currentPage - 1]);
  else if (m_currentPage == 0)
    AttachWidgets(m_defaultPage);
  m_currentPage = n;
  CMediaViewerPage& page = m_pages[n - 1];
  // The page's background, else the default page's, else the one already shown.
  if (!page.background.empty())
    SetBackground(page.background.c_str());
  else if (!m_defaultPage.background.empty())
    SetBackground(m_defaultPage.background.c_str());
  g_lastDisplaying = this;
  AttachWidgets(page);
  // A start of 0 lets the next Update record its clock as the page's start.
  m_pageStart = 0;
  m_pageTime = page.time;
  UpdatePageButtons();
  if (m_scriptManager && m_scriptHandle != -1)
    m_scriptManager->ActionNotifyScript(m_scriptHandle, "Change", "Page", nullptr, n);
}

void CMediaViewerInterface::DisplayPreviousPage() {
  if (m_currentPage == 0 || m_currentPage > m_pages.size()) return;
  const int32_t previous = m_pages[m_currentPage - 1].previous;
  // A link of -1 means the page before by number; from page 1 that is 0, which DisplayPage
  // ignores.
  DisplayPage(previous != -1 ? static_cast<uint32_t>(previous) : m_currentPage - 1);
}

void CMediaViewerInterface::DisplayNextPage() {
  if (m_currentPage == 0 || m_currentPage > m_pages.size()) return;
  const int32_t next = m_pages[m_currentPage - 1].next;
  // Likewise -1 means the next number; past the last page nothing happens.
  DisplayPage(next != -1 ? static_cast<uint32_t>(next) : m_currentPage + 1);
}

bool CMediaViewerInterface::SetBackground(const char* file) {
  auto* root = dynamic_cast<CWidget*>(m_root);
  if (!root) return false;
  // The old item goes first, so a failed picture leaves the root with none and answers false.
  root->DestroyItem();
  CItem* picture = CMediaViewerElement::NewPictureItem("MVBackground", file, false);
  if (!picture) return false;
  root->SetItem(picture, kPlacementDefault, true);
  return true;
}

void CMediaViewerInterface::UpdatePageButtons() {
  auto* root = dynamic_cast<CWidgetContainer*>(m_root);
  if (!root) return;
  const uint32_t count = static_cast<uint32_t>(m_pages.size());
  const uint32_t page = m_currentPage;
  const CMediaViewerPage* current = page != 0 && page <= count ? &m_pages[page - 1] : nullptr;
  for (CWidget* child : root->GetChildren()) {
    const std::string name = child->GetName();
    // With 5 pages and page 1 shown, First is off, Previous is on only with a link, Next and Last
    // are on; with no page shown, Previous is on, and Next and Last too once any page exists.
    if (name == "MV_FirstPage")
      child->Enable(page >= 2);
    else if (name == "MV_PreviousPage")
      child->Enable(page != 1 || (current && current->previous != -1));
    else if (name == "MV_NextPage")
      child->Enable(count != 0 && (page != count || (current && current->next != -1)));
    else if (name == "MV_LastPage")
      child->Enable(page < count);
  }
}

CMediaViewerElement* CMediaViewerInterface::FindElement(CMediaViewerPage& page, const char* name) {
  if (!name) return nullptr;
  for (auto& element : page.elements)
    if (element->name == name) return element.get();
  return nullptr;
}

CWidget* CMediaViewerInterface::FindWidgetOfItem(CMediaViewerPage& page, CItem* item) {
  for (auto& element : page.elements)
    if (CWidget* widget = element->GetWidget(); widget && widget->GetItem() == item) return widget;
  return nullptr;
}

CMediaViewerElement* CMediaViewerInterface::FindSlider(CWidgetBase* widget) {
  if (!widget) return nullptr;
  auto find = [&](CMediaViewerPage& page) -> CMediaViewerElement* {
    for (auto& element : page.elements)
      if (element->kind == kMediaSlider && element->name == widget->GetName()) return element.get();
    return nullptr;
  };
  if (CMediaViewerElement* found = find(m_defaultPage)) return found;
  if (m_currentPage != 0 && m_currentPage <= m_pages.size()) return find(m_pages[m_currentPage - 1]);
  return nullptr;
}

// ---- Frame ----------------------------------------------------------------------

void CMediaViewerInterface::Update(int32_t ms) {
  // Its scripts (a page's change, its widgets' items) may close this screen:
  // nothing more when they did.
  const CWatch<CScreen> self(this);
  // Widgets retired during the last frame's events are deleted before anything else runs.
  DeleteRetired();
  if (m_pageTime != -1) {
    if (m_pageStart == 0) m_pageStart = static_cast<uint32_t>(ms);
    // The ms value is used as a running clock, compared unsigned: with a time of 3000 and a start
    // of 10000, the page turns at 13001.
    if (static_cast<uint32_t>(ms) - m_pageStart > static_cast<uint32_t>(m_pageTime)) {
      // The timer is cleared before DisplayNextPage, which sets a new one from the next page's
      // time.
      m_pageTime = -1;
      m_pageStart = 0;
      CCore* core = GetCoreInstance();
      if (m_pageTransition && core) core->StartTransition(kPageTransition);
      DisplayNextPage();
      if (!self) return;
    }
  }
  RunQuitMode();
  RunSliderDrag();
  CInterface::Update(ms);
  if (!self) return;
  if (m_scriptManager && m_scriptHandle != -1) m_scriptManager->ScriptUpdate(m_scriptHandle, static_cast<uint32_t>(ms));
}

void CMediaViewerInterface::RunQuitMode() {
  if (m_quitMode != 1 && m_quitMode != 2) return;
  CWorldHost* host = GetWorldHost();
  const bool keys = IsKeyDown(kEscapeKey) || IsKeyDown(kSpaceKey);
  const bool left = host->IsButtonDown(0, false), right = host->IsButtonDown(1, false);
  // Mode 1 watches the left button, mode 2 the right one; Escape and Space count in both.
  const bool held = keys || (m_quitMode == 1 ? left : right);
  // Only the keys, or the left button in mode 1, arm the latch; once armed, Quit is posted on each
  // update where nothing counted is held.
  if (!m_quitLatch && (keys || (m_quitMode == 1 && left))) m_quitLatch = true;
  if (m_quitLatch && !held && m_scriptManager && m_scriptHandle != -1)
    m_scriptManager->PostActionNotify(m_scriptHandle, "Click", "Quit", nullptr, 0);
}

void CMediaViewerInterface::RunSliderDrag() {
  CMediaViewerElement* slider = m_draggedSlider;
  CWidget* widget = slider ? slider->GetWidget() : nullptr;
  if (!widget) return;
  CWorldHost* host = GetWorldHost();
  const int32_t sw = host->GetScreenWidth();
  int32_t mx = 0, my = 0;
  host->GetMousePosition(mx, my);
  const int32_t length = std::max(slider->sliderLength, 0);
  // The knob follows the pointer along the track: a track at 100 with length 200 and the pointer
  // at 250 give 75; a pointer at 400 stops at 300 and gives 100.
  const int32_t x = std::clamp(mx, slider->x, slider->x + length);
  // The mouse itself is pinned to the track and to the drag line.
  g_mouse.x = x;
  g_mouse.y = m_dragLine;
  // A track of no length has its knob at 0 whatever the pointer does.
  slider->sliderValue = length > 0 ? (x - slider->x) * 100 / length : 0;
  const char* name = widget->GetName();
  if (m_scriptManager && m_scriptHandle != -1)
    m_scriptManager->PostActionNotify(m_scriptHandle, name, "Slider", nullptr,
                                      static_cast<uint32_t>(slider->sliderValue));
  CItem* knob = widget->GetItem();
  // The knob is centred on x: half its width in pixels is taken off.
  const int32_t half = (knob ? static_cast<int32_t>(knob->GetW() * sw) : 0) / 2;
  widget->SetPosition(static_cast<float>(x - half) / sw, widget->GetScreenY());
  // Releasing the left button ends the drag with SliderStop.
  if (!(g_mouse.buttons & kMouseLeft)) {
    if (m_scriptManager && m_scriptHandle != -1)
      m_scriptManager->PostActionNotify(m_scriptHandle, name, "SliderStop", nullptr, static_cast<uint32_t>(-1));
    m_draggedSlider = nullptr;
    m_dragLine = -1;
  }
}

void CMediaViewerInterface::Draw() {
  // The core's cursor follows m_cursorShown on each draw, set only when it differs.
  if (CCore* core = GetCoreInstance(); core && core->GetCursorState().IsVisible() != m_cursorShown)
    core->GetCursorState().Set(m_cursorShown);
  CInterface::Draw();
}

void CMediaViewerInterface::OnWidgetEvent(CWidgetBase* widget, int32_t code, intptr_t argument) {
  const CWatch<CWidgetBase> sender(widget);
  CInterface::OnWidgetEvent(widget, code, argument);
  // The base handler may delete the sender; only a click with argument 1 from a sender still alive
  // goes on.
  if (!sender || code != kWidgetClick || argument != 1) return;
  const std::string name = widget->GetName();
  if (name == "MV_FirstPage") {
    DisplayFirstPage();
  } else if (name == "MV_PreviousPage") {
    DisplayPreviousPage();
  } else if (name == "MV_NextPage") {
    DisplayNextPage();
  } else if (name == "MV_LastPage") {
    DisplayLastPage();
  } else if ((m_draggedSlider = FindSlider(widget)) != nullptr) {
    // The drag line is the widget's vertical centre in that space: y 0.5 and height 0.1 give 0.55
    // times 768, cut to 422.
    m_dragLine = static_cast<int32_t>((widget->GetY() + widget->GetH() * 0.5f) * kDragLineSpace);
  }
}

void CMediaViewerInterface::OnTextReturn(CItem* item, const char* text) {
  if (!m_scriptManager || m_scriptHandle == -1) return;
  // Each script told may close this viewer, change its pages or delete the
  // text box: the widgets to tell are found first, the text and the script
  // copied, and a widget gone meanwhile is skipped.
  std::vector<CWatch<CWidgetBase>> widgets;
  auto find = [&](CMediaViewerPage& page) {
    if (CWidget* widget = FindWidgetOfItem(page, item)) widgets.emplace_back(widget);
  };
  // Text boxes are looked for on the default page and on every page, not only the shown one.
  find(m_defaultPage);
  for (CMediaViewerPage& page : m_pages) find(page);
  const CWatch<CScreen> self(this);
  CScriptManager* scripts = m_scriptManager;
  const int32_t handle = m_scriptHandle;
  const std::string returned = text ? text : "";
  for (const CWatch<CWidgetBase>& widget : widgets) {
    if (!self) return;
    if (widget) scripts->WidgetNotifyScript(handle, widget->GetName(), "Return", "", returned.c_str());
  }
}
