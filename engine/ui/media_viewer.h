// The media viewer: a screen whose whole content its scripts describe at
// run time with text commands (SendCommandInterface): pages of elements
// (texts, pictures, sprites, buttons, sliders, lists, save slots, text
// entries) over an optional background picture, page navigation, timed
// pages, quit-on-click and slider dragging. CMediaViewer is the screen
// object that owns the screen script and the interface; the interface,
// CMediaViewerInterface, holds the pages, builds the element widgets into
// its root container, runs the per-frame logic and reads the commands. It
// answers with notifications to its interface script.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/media_viewer_element.h"
#include "engine/world/interface.h"

class CMediaViewerInterface;

class CMediaViewer : public CScreen {
 public:
  static constexpr const char* kDefaultScript = "scp\\MediaViewer2.scp";
  static constexpr const char* kDefaultInterfaceScript = "scp\\MediaViewer2Interface.scp";

  // A null argument takes its default.
  CMediaViewer(const char* scriptFile = nullptr, const char* interfaceScriptFile = nullptr);
  ~CMediaViewer() override;

  bool Load() override;
  void PreRefresh() override;
  void Refresh() override;
  virtual void CreateInterface();
  virtual void Unload();

  CMediaViewerInterface* GetInterface() const { return m_interface; }
  const std::string& GetInterfaceScriptFile() const { return m_interfaceScriptFile; }
  const std::string& GetViewerScriptFile() const { return m_viewerScriptFile; }

 private:
  std::string m_viewerScriptFile;
  std::string m_interfaceScriptFile;
  // The interface active at the load, watched: it is another's.
  CWatch<CInterface> m_previous;
  bool m_hasPrevious = false;
  CMediaViewerInterface* m_interface = nullptr;  // owned
};

struct CMediaViewerPage {
  // A background of "", "-" or "--" means none.
  CMediaViewerPage(const char* background, int32_t previous, int32_t next, int32_t time);

  std::vector<std::unique_ptr<CMediaViewerElement>> elements;
  std::string background;
  int32_t previous;
  int32_t next;
  int32_t time;
};

class CMediaViewerInterface : public CInterface {
 public:
  CMediaViewerInterface();
  ~CMediaViewerInterface() override;

  void Destroy() override;
  void Update(int32_t ms) override;
  void Draw() override;
  bool Create(const char* scriptFile) override;
  // The command language; null for every command but the queries.
  const char* Command(const char* command, const char* argument) override;
  void OnWidgetEvent(CWidgetBase* widget, int32_t code, intptr_t argument) override;
  virtual void OnTextReturn(CItem* item, const char* text);

  void AddPage(const char* background, int32_t previous, int32_t next, int32_t time);
  void DisplayPage(uint32_t n);
  void DisplayFirstPage() { DisplayPage(1); }
  void DisplayPreviousPage();
  void DisplayNextPage();
  void DisplayLastPage() { DisplayPage(static_cast<uint32_t>(m_pages.size())); }
  bool SetBackground(const char* file);
  void UpdatePageButtons();
  CMediaViewerElement* FindElement(CMediaViewerPage& page, const char* name);
  CWidget* FindWidgetOfItem(CMediaViewerPage& page, CItem* item);
  CMediaViewerElement* FindSlider(CWidgetBase* widget);
  void ClearPages();

  // The page that receives new elements: the last page, or the default one.
  CMediaViewerPage& ReceivingPage() { return m_pages.empty() ? m_defaultPage : m_pages.back(); }
  // Appends an element to the receiving page with its generated index.
  CMediaViewerElement* AddElement(int32_t kind, const char* name, int32_t x, int32_t y, int32_t hintId);

  CMediaViewerPage& GetDefaultPage() { return m_defaultPage; }
  std::vector<CMediaViewerPage>& GetPages() { return m_pages; }
  uint32_t GetCurrentPage() const { return m_currentPage; }
  int32_t GetPageTime() const { return m_pageTime; }
  uint32_t GetPageStart() const { return m_pageStart; }
  int32_t GetQuitMode() const { return m_quitMode; }
  bool IsCursorShownFlag() const { return m_cursorShown; }
  CMediaViewerElement* GetDraggedSlider() const { return m_draggedSlider; }

  // The interface that displayed a page last; null when none lives.
  static CMediaViewerInterface* GetLastDisplaying();

 private:
  // The elements named so in the default page and every page (the first
  // of each), or of one kind with a widget when kind is not -1.
  std::vector<CMediaViewerElement*> AllNamed(const char* name);
  // The first found element of that name (and kind with a widget, unless -1).
  CMediaViewerElement* FirstFound(const char* name, int32_t kind);
  // Takes the widgets of a page's elements out of the root (kept).
  void DetachWidgets(CMediaViewerPage& page);
  // Builds and adds the widgets of a page; old widgets are retired.
  void AttachWidgets(CMediaViewerPage& page);
  // The interface's pointers into the widget tree forget a widget.
  void ForgetWidget(CWidgetBase* widget);
  void Retire(CWidget* widget);
  void DeleteRetired();
  void DestroyPageWidgets(CMediaViewerPage& page);
  const char* Answer(std::string text);

  void RunQuitMode();
  void RunSliderDrag();

  // Command groups; each answers whether it knew the command. The text is
  // never null; hasText tells whether one was given.
  bool PageCommand(const char* command, const char* text, bool hasText);
  bool AddCommand(const char* command, const char* text, bool hasText);
  bool ChangeCommand(const char* command, const char* text, bool hasText);
  bool ListCommand(const char* command, const char* text, bool hasText, const char*& answer);
  bool TextListCommand(const char* command, const char* text);

  CMediaViewerPage m_defaultPage{"--", -1, -1, -1};
  std::vector<CMediaViewerPage> m_pages;
  uint32_t m_currentPage = 0;
  uint32_t m_pageStart = 0;
  int32_t m_pageTime = -1;
  bool m_pageTransition = false;
  bool m_cursorShown = true;
  int32_t m_quitMode = 0;
  bool m_quitLatch = false;
  int32_t m_buttonType = 0;
  uint32_t m_textColour = 0xff000000u;
  uint32_t m_listActive = 0xffffff00u, m_listInactive = 0xfffa0000u, m_listDisabled = 0xff969696u,
           m_listFocus = 0xffffffffu;
  CMediaViewerElement* m_draggedSlider = nullptr;
  int32_t m_dragLine = -1;
  std::vector<CWidget*> m_retired;  // owned, deleted at the next update
  std::string m_answer;
};
