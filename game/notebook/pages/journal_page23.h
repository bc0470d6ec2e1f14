// Journal page 23: the engraving with the pentacle laid in the journal; with
// the verse of page 24 it makes the digits of page 24 appear.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage23 : public CStandardPage {
 public:
  CJournalPage23() : CStandardPage(CNotebookKind::kJournal, 23) {}
  ~CJournalPage23() override { CJournalPage23::DestroyContent(); }

  void BuildContent() override;
  void DestroyContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

 private:
  // Windows in the page widget m_window, which owns them.
  CWidget* m_engraving = nullptr;
};
