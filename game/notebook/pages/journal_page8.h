// Journal page 8: the sketch of the crime scene with up to three marked
// places that show the player's remarks under the pointer, and a note whose
// first line replays the third cinematic once seen.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage8 : public CStandardPage {
 public:
  CJournalPage8() : CStandardPage(CNotebookKind::kJournal, 8) {}
  ~CJournalPage8() override { CJournalPage8::DestroyContent(); }

  void BuildContent() override;
  void DestroyContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

 private:
  // Windows in the page widget m_window, which owns them.
  CWidget* m_book = nullptr;
  CWidget* m_blood = nullptr;
  CWidget* m_sawdust = nullptr;
};
