// CDialogueHistoryBook: the fifth book, one page whose numbered sub-pages
// take the place of spreads. Its turning operations move between the
// sub-pages, and the spread numbers it answers are 1-based sub-page
// numbers.
#pragma once

#include <cstdint>

#include "game/notebook/book.h"
#include "game/notebook/pages/dialogue_history_page.h"

class CDialogueHistoryBook : public CBook {
 public:
  CDialogueHistoryBook();
  ~CDialogueHistoryBook() override;

  bool First() override;
  bool Previous() override;
  bool Next() override;
  bool Last() override;
  int32_t GetLastEnabledSpread() override;
  int32_t GetFirstEnabledSpread() override;
  int32_t CountEnabledSpreads() override;
  int32_t GetCurrentSpread() override;

  CDialogueHistoryPage& Page() { return m_page; }

 private:
  CDialogueHistoryPage m_page;
};
