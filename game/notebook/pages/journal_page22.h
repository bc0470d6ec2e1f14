// Journal page 22: from day 8, the sketch of the second victim's body with
// the hand and the face as zones once examined; pointing at a zone shows a
// remark.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage22 : public CStandardPage {
 public:
  CJournalPage22() : CStandardPage(CNotebookKind::kJournal, 22) {}
  ~CJournalPage22() override { CJournalPage22::DestroyContent(); }

  void BuildContent() override;
  void DestroyContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

 private:
  void OnPageWidgetMade() override;

  // Windows in the page widget m_window, which owns them.
  CWidget* m_hand = nullptr;
  CWidget* m_face = nullptr;
};
