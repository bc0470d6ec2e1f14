// Journal page 2: notes in six paragraphs; the fourth replays the first
// cinematic.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage2 : public CStandardPage {
 public:
  CJournalPage2() : CStandardPage(CNotebookKind::kJournal, 2) {}
  ~CJournalPage2() override { CJournalPage2::DestroyContent(); }

  void BuildContent() override;
  void DestroyContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

 private:
  // Windows in the page widget m_window, which owns them.
  CWidget* m_rows[6] = {};
};
