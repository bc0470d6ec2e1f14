// The dialogue history: every dialogue line the player has heard, oldest
// first, as "speaker: text", read from the game's dialogue manager each
// time the page is shown. The one page covers the spread with two text
// columns and deals the lines out into numbered sub-pages, each a pair of
// columns; the history book turns between the sub-pages.
#pragma once

#include <cstdint>

#include "game/notebook/book_page.h"

class CSprItem;
class CWidget;
class CWidgetContainer;
struct CDialogHistoryRecord;

class CDialogueHistoryPage : public CBookPage {
 public:
  // The current sub-page before the first layout: the whole history is
  // dealt out.
  static constexpr int32_t kAllSubPages = 9999;

  CDialogueHistoryPage() : CBookPage(0) {}
  ~CDialogueHistoryPage() override { CDialogueHistoryPage::DestroyContent(); }

  CWidgetContainer* Show(bool show) override;
  CWidgetContainer* GetWindow() override { return m_window; }
  void BuildContent() override;
  void DestroyContent() override;

  // Sub-page n (1-based) on screen.
  void GoToSubPage(int32_t n);
  int32_t GetCurrentSubPage() const { return m_current; }
  int32_t GetSubPageCount() const { return m_count; }
  // Deals the history out up to the current sub-page, which stays on the
  // columns; answers the number of sub-pages dealt.
  int32_t LayoutSubPages();
  // Adds the entry's line to the column.
  CWidget* MakeHistoryLine(CWidgetContainer* column, int32_t line, const CDialogHistoryRecord& entry);

 private:
  void ClearColumn(CWidgetContainer* column);
  void AttachBackgrounds();
  void WriteLocators();

  // Windows in the page widget m_window, which owns them.
  CWidgetContainer* m_columns[2] = {};
  // Left and right, then the second pair shown on odd sub-pages; owned.
  CSprItem* m_backgrounds[4] = {};
  CWidget* m_locators[2] = {};
  int32_t m_count = 0;
  int32_t m_current = kAllSubPages;
};
