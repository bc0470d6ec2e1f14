// Journal page 13: takes the anonymous astrological theme and the revised
// theme of a historical person, each shown once laid; laying the anonymous
// one can start a multiple-choice dialogue.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage13 : public CStandardPage {
 public:
  // What the page shows since it was last shown.
  enum : int32_t { kNeither = 0, kAnonymous = 1, kPerson = 2, kBoth = 3 };

  // The partner, page 14, is filled when the person's theme is laid.
  CJournalPage13();
  ~CJournalPage13() override { CJournalPage13::DestroyContent(); }

  void BuildContent() override;
  void DestroyContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

  int32_t GetContentState() const { return m_state; }

 private:
  int32_t m_state = kNeither;
};
