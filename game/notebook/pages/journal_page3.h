// Journal page 3: one blank text window.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage3 : public CStandardPage {
 public:
  CJournalPage3() : CStandardPage(CNotebookKind::kJournal, 3) {}
  void BuildContent() override;
};
