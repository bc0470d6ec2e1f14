// Journal page 11: the picture of the crime with a marked zone and, later,
// the fingerprint, whose remarks show under the pointer.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage11 : public CStandardPage {
 public:
  CJournalPage11() : CStandardPage(CNotebookKind::kJournal, 11) {}
  ~CJournalPage11() override { CJournalPage11::DestroyContent(); }

  void BuildContent() override;
  void DestroyContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

 private:
  // Windows in the page widget m_window, which owns them.
  CWidget* m_zone = nullptr;
  CWidget* m_fingerprint = nullptr;
};
