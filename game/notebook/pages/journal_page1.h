// Journal page 1: the left page of the first spread, its background only.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage1 : public CStandardPage {
 public:
  CJournalPage1() : CStandardPage(CNotebookKind::kJournal, 1) {}
};
