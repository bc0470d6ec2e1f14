/*
 * Builds page 17 only once the script variable nJour reaches 6. It writes a summary text block and
 * a clue list, and sets bCarnetPage17Et18 when it does. AddTask gets each clue's done condition,
 * and some clues are listed only after a given retort has been told. OnEvent passes events from
 * one window of the summary block to LinkEvent.
 */
#include "game/notebook/pages/journal_page17.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

// True once the host reports that the retort with this identifier has been told.
bool Told(const char* line) { return NotebookHost().HasRetortBeenTold(line); }

// A sheet of the suspect's papers in hand or laid in the journal.
bool SheetFound(int32_t sheet) {
  return NotebookHost().HoldsObject(story::kPapersSheets[sheet]) || ScriptFlag(story::kPapersFlags[sheet]);
}

}  // namespace

void CJournalPage17::BuildContent() {
  // Nothing is added when EnsureShown returns true or nJour is below 6; for example, 5.0 leaves
  // the page empty.
  if (EnsureShown() || ScriptVar("nJour") < 6.0f) return;
  SetScriptVar("bCarnetPage17Et18", 1.0f);
  std::string summary;
  AddLine(summary, kFontHeading, 2586);
  summary += kActiveCode + FontCode(kFontText) + Text(3105) + FontCode(kFontText) + Text(3106);
  AddTextBlock(m_window, 222, 40, 330, 140, "WTextP17_All", summary.c_str(), kPageTextColour, kFontText);
  // The replay window is looked up by name inside the summary block. It is enabled only after
  // bCine005Jouee is set, and OnEvent acts on the same name.
  SetWindowEnabled(m_window->FindByName("WTextP17_All_2"), ScriptFlag("bCine005Jouee"));
  m_built = true;

  std::string clues;
  AddLine(clues, kFontHeading, 3438);
  AddTask(clues, Told("2562"), 3107);
  // Done when one of 2593 or 2615 has been told and one of 2602 or 2624 has been told.
  AddTask(clues, (Told("2593") || Told("2615")) && (Told("2602") || Told("2624")), 3108);
  // Listed only once 2585 is told; done when sheets 1 and 2 of the papers tables are each held or
  // laid.
  if (Told("2585")) AddTask(clues, SheetFound(1) && SheetFound(2), 3109);
  if (Told("2723")) AddTask(clues, ScriptVar(story::kTalksW65) >= 3.0f, 3489);
  if (Told("3351") || Told("3367")) AddTask(clues, ScriptFlag("bFirstTimeW69"), 3515);
  if (ScriptFlag("bPapierSignesW82Notes")) AddTask(clues, ScriptFlag("bRunesDecodees"), 3490);
  if (Told("2688")) AddTask(clues, ScriptVar("nPuzzleSystemeSolaire") == 2.0f, 3491);
  AddTextBlock(m_window, 222, 190, 330, 350, "WTextP17_B_All", clues.c_str(), kPageTextColour, kFontText);
}

void CJournalPage17::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (widget && m_window && SameName(widget->GetName(), "WTextP17_All_2"))
    LinkEvent(widget, kind, arg, 3464, "VID\\\\Cine005.ksv", "TXT\\\\Cine005.srt");
}
