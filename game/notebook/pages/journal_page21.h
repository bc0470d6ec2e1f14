// Journal page 21: from day 8, a heading note and the player's list of open
// tasks of this part of the story, each written in the done font once done.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage21 : public CStandardPage {
 public:
  CJournalPage21() : CStandardPage(CNotebookKind::kJournal, 21) {}
  ~CJournalPage21() override { CJournalPage21::DestroyContent(); }

  void BuildContent() override;
};
