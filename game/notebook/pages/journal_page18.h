// Journal page 18: sheet 2 of the suspect's papers laid in the journal,
// with its text and title, and once the sixth cinematic has been seen a
// door picture that replays it.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage18 : public CStandardPage {
 public:
  CJournalPage18() : CStandardPage(CNotebookKind::kJournal, 18) {}
  ~CJournalPage18() override { CJournalPage18::DestroyContent(); }

  void BuildContent() override;
  void DestroyContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

 private:
  // Windows in the page widget m_window, which owns them.
  CWidget* m_door = nullptr;
};
