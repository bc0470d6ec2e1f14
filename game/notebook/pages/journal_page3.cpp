/*
 * Builds a single blank text window, drawn straight away, and marks the page built.
 */
#include "game/notebook/pages/journal_page3.h"

#include "engine/ui/widget.h"

void CJournalPage3::BuildContent() {
  if (EnsureShown()) return;
  CWidget* blank = AddTextWidget(m_window, 210, 90, 280, -1, " ", kPageTextColour, 0, "WTextP3_0_", 2, 0);
  if (blank) blank->SetDrawn(true);
  m_built = true;
}
