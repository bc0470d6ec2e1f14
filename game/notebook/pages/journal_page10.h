// Journal page 10: from the fourth day on, the day's notes with a link that
// replays the fourth cinematic once seen, and a task list.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage10 : public CStandardPage {
 public:
  CJournalPage10() : CStandardPage(CNotebookKind::kJournal, 10) {}
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

 private:
  // The whole page is built with its widget.
  void OnPageWidgetMade() override;
};
