// Journal page 4: the notes of the first day and the first task list, whose
// lines appear and are written as done as the story advances.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage4 : public CStandardPage {
 public:
  // The partner, page 5, holds the stage of the astrological theme that
  // one task follows.
  CJournalPage4() : CStandardPage(CNotebookKind::kJournal, 4) {}
  void BuildContent() override;
};
