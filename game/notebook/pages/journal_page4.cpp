/*
 * Builds two text blocks: first-day notes under a heading, then a task list whose lines appear
 * only once their story conditions hold. Each task is passed a boolean worked out from retorts,
 * held objects, script variables or page 5's stage.
 */
#include "game/notebook/pages/journal_page4.h"

#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"

void CJournalPage4::BuildContent() {
  using namespace notebook;
  if (EnsureShown()) return;
  CNotebookHost& host = NotebookHost();
  std::string notes;
  AddLine(notes, kFontHeading, 2668);
  notes += FontCode(kFontText) + Text(3395);
  AddTextBlock(m_window, 609, 73, 330, 130, "WTextP4_A_All", notes.c_str(), kPageTextColour, kFontText);

  std::string tasks;
  AddLine(tasks, kFontHeading, 3438);
  AddTask(tasks, host.HasRetortBeenTold("1005"), 3442);
  // This task appears once any of these three conditions holds, and its test becomes true once the
  // dial variable reaches 3.
  if (host.HasRetortBeenTold("1057") || host.HasRetortBeenTold("1060") || ScriptFlag("bRecetteCremeTeintee"))
    AddTask(tasks, ScriptVar("nDialOmbrelaineJour0") >= 3.0f, 3443);
  if (host.HoldsObject("FeuilletPuzzleAstro") || ScriptFlag("bCarnetPage5Et6"))
    AddTask(tasks, m_partner && m_partner->GetVar("nThemeEtat") == 5, 3444);
  if (host.HasRetortBeenTold("1218")) AddTask(tasks, ScriptVar("nPuzzleVoixJauge") == 10.0f, 3445);
  AddTextBlock(m_window, 609, 316, 330, 240, "WTextP4_B_All", tasks.c_str(), kPageTextColour, kFontText);
  m_built = true;
}
