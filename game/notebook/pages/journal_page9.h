// Journal page 9: the loose sheet "PapierAmp" laid in the journal with a
// stain that the player scrapes with the scalpel and then reveals with the
// pencil (page variable "nAmpTache": 0, 2, 3), and a note of the open
// tasks of this part of the story.
#pragma once

#include "game/notebook/standard_page.h"

class CJournalPage9 : public CStandardPage {
 public:
  // The partner, page 10, is shown when the sheet is laid here.
  CJournalPage9();
  ~CJournalPage9() override { CJournalPage9::DestroyContent(); }

  void BuildContent() override;
  void DestroyContent() override;
  void OnEvent(CWidget* widget, int32_t kind, int32_t arg) override;

 private:
  // Once the sheet lies in the journal the page's own area takes no clicks.
  void OnPageWidgetMade() override;
  void SheetCursor(int32_t kind);
  void Scrape();

  // Windows in the page widget m_window, which owns them.
  CWidget* m_sheet = nullptr;
  bool m_sheetAdded = false;
  bool m_noteAdded = false;
};
