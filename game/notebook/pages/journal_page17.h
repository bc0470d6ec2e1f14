// Journal page 17: from day 6, the summary of the investigation with a
// paragraph that replays the fifth cinematic once seen, and the list of
// clues, each written in the done font once settled.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage17 : public CStandardPage {
 public:
  CJournalPage17() : CStandardPage(CNotebookKind::kJournal, 17) {}
  ~CJournalPage17() override { CJournalPage17::DestroyContent(); }

  void BuildContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;
};
