// Journal page 19: sheets 3 and 4 of the suspect's papers, each shown once
// laid in, in either order.
#pragma once

#include <cstdint>

#include "game/notebook/standard_page.h"

class CJournalPage19 : public CStandardPage {
 public:
  // The content state: which sheets are shown.
  enum : int32_t { kNone = 0, kSheet3 = 1, kSheet4 = 2, kBoth = 3 };

  CJournalPage19();
  ~CJournalPage19() override { CJournalPage19::DestroyContent(); }

  void BuildContent() override;
  void DestroyContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

  int32_t GetState() const { return m_state; }

 private:
  int32_t m_state = kNone;
};
