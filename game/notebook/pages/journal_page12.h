// Journal page 12: takes the loose sheet "QuatrainOriginal" and shows it
// with its text.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage12 : public CStandardPage {
 public:
  CJournalPage12() : CStandardPage(CNotebookKind::kJournal, 12) {}
  void BuildContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;
};
