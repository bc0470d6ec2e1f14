// Journal page 14: the notes on the person's theme, once that sheet lies
// in the journal.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage14 : public CStandardPage {
 public:
  CJournalPage14() : CStandardPage(CNotebookKind::kJournal, 14) {}
  void BuildContent() override;
};
