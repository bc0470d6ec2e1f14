// Journal page 7: from the second day on, the notes of the investigation
// with a link that replays the second cinematic once seen, and a task
// list; it takes the loose sheet "Quatrain", shown as a picture with its
// text.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage7 : public CStandardPage {
 public:
  // The partner, page 8, is built when this page unlocks the spread or
  // takes the sheet.
  CJournalPage7() : CStandardPage(CNotebookKind::kJournal, 7) {}
  ~CJournalPage7() override { CStandardPage::DestroyContent(); }

  // The quatrain, once it lies in the journal.
  void BuildContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

 private:
  // From the second day on the notes are built with the page widget, and
  // showing them unlocks the spread.
  void OnPageWidgetMade() override;
};
