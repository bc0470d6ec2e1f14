// CBook: a book of two-page spreads shown in the workshop's notebook area.
// A spread is available when one of its pages is enabled. The book turns
// between available spreads, attaches the pages of the shown spread to its
// parent widget, passes the frame's update, drawing and mouse events to the
// enabled pages of the current spread, and saves the current spread with
// every page's record. The subclasses own their pages and add them in
// page order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/watch.h"
#include "platform/win32/msvcrt_stdio.h"

class CBookPage;
class CWidget;
class CWidgetContainer;

// Two pages, left then right; either may be absent. The book owns its pages.
struct CBookSpread {
  CBookPage* left = nullptr;
  CBookPage* right = nullptr;

  // Left when empty; right when empty and neither page takes a whole
  // spread; otherwise refused.
  bool Add(CBookPage* page);
  bool IsEnabled() const;
};

// A loose sheet a book takes and the spread it opens.
struct CSheetSpread {
  const char* object;
  int32_t spread;
};

class CBook {
 public:
  explicit CBook(CWidgetContainer* parent);
  // Frees the spreads; the pages belong to the subclass.
  virtual ~CBook();
  CBook(const CBook&) = delete;
  CBook& operator=(const CBook&) = delete;

  // Turning: each answers false when no available spread lies that way.
  virtual bool First();
  virtual bool Previous();
  virtual bool Next();
  virtual bool Last();
  // 1-based numbers of the last and first available spreads (0: none).
  virtual int32_t GetLastEnabledSpread();
  virtual int32_t GetFirstEnabledSpread();
  virtual int32_t CountEnabledSpreads();
  // 0-based.
  virtual int32_t GetCurrentSpread();

  void AddPage(CBookPage* page);
  // Closes the book, then keeps the widget to which shown pages attach.
  void SetParent(CWidgetContainer* parent);
  CWidgetContainer* GetParent() const { return m_parent; }
  // -1 returns to the current spread, or the first available one.
  bool Open(int32_t index);
  bool IsOpen() const { return m_open; }
  void Close();
  // Only while closed; the index is checked when the book opens.
  void SetCurrentSpread(int32_t index);
  bool GoTo(int32_t index);
  void ResetAll();
  void Update(int32_t value);
  void Draw();
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg);
  int32_t OnCommand(const char* name, int32_t arg);
  // The current spread, then every page's record in page order. Stops at
  // the first page that fails.
  bool Save(win32::FILE* file);
  // Reads the same; a current spread outside the spreads is kept but never
  // shown or given events (the next Open(-1) falls back to First).
  bool Load(win32::FILE* file);
  void ShowSpread(int32_t index);
  void HideSpread(int32_t index);

  const std::vector<CBookSpread>& GetSpreads() const { return m_spreads; }

 protected:
  // The spread of the first entry naming exactly the object; -1 for none.
  static int32_t FindSheetSpread(const CSheetSpread* table, size_t count, const std::string& object);
  // Enables both pages of the sheet's spread (left, then right) and answers
  // its index; 0, enabling nothing, when the table does not name it.
  int32_t EnableSpreadOfSheet(const CSheetSpread* table, size_t count, const std::string& object);
  // Closes the book and takes every page widget off the parent, also those
  // of a spread shown on a closed book. The subclasses call it before their
  // pages go, so the parent never keeps a destroyed page widget.
  void DetachPages();

 private:
  // The spread if the index lies within the spreads, else null.
  CBookSpread* SpreadAt(int32_t index);
  // Turns to i as GoTo does once i is known to be available.
  bool TurnTo(int32_t index);
  // The pages of the current spread that take part, left first. A page's
  // script may close or turn the book: the walk stops once a spread was
  // shown or hidden since `changes` (a value of m_spreadChanges), so no page
  // of a spread no longer on screen is told anything.
  template <class Visit>
  void ForEnabledPages(uint32_t changes, Visit&& visit);

  // The workshop's root while the workshop is open, watched.
  CWatch<CWidgetContainer> m_parent;
  bool m_open = false;
  std::vector<CBookSpread> m_spreads;
  int32_t m_current = 0;
  // Counts the spreads shown and hidden.
  uint32_t m_spreadChanges = 0;
};
