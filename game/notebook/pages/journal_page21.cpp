/*
 * From nJour 8, sets bCarnetPage21Et22 and writes a heading block and a task block. Tasks form
 * chains: some are listed only after an earlier condition holds, and AddTask gets each task's done
 * condition.
 */
#include "game/notebook/pages/journal_page21.h"

#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

bool Told(const char* line) { return NotebookHost().HasRetortBeenTold(line); }
// True when the object is held or its journal flag is set.
bool Found(const char* object, const char* inJournal) {
  return NotebookHost().HoldsObject(object) || ScriptFlag(inJournal);
}

}  // namespace

void CJournalPage21::BuildContent() {
  if (EnsureShown() || ScriptVar("nJour") < 8.0f) return;
  SetScriptVar("bCarnetPage21Et22", 1.0f);
  m_built = true;
  std::string heading;
  AddLine(heading, kFontHeading, 2731);
  heading += FontCode(kFontText) + Text(3110);
  AddTextBlock(m_window, 222, 35, 340, 175, "WTextP21_A_All", heading.c_str(), kPageTextColour, kFontText);

  const bool talks = Told("2831") && Told("2840") && Told("2848");
  // Needs nCoffreMoine of at least 2 and the sheet at index 3 of the papers tables held or laid.
  const bool chest = ScriptVar("nCoffreMoine") >= 2.0f && Found(story::kPapersSheets[3], story::kPapersFlags[3]);
  const bool hiding = ScriptFlag("bCartonCachette");
  std::string tasks;
  AddLine(tasks, kFontHeading, 3438);
  AddTask(tasks, talks, 3492);
  if (talks) AddTask(tasks, chest, 3493);
  if (talks) AddTask(tasks, hiding, 3494);
  if (hiding) AddTask(tasks, ScriptFlag(story::kPrisonDialogueFlag), 3495);
  if (chest) AddTask(tasks, ScriptFlag("bFirstTimeW83"), 3496);
  // Listed once both the engraving and the Velmarine sheet are held or laid; done when the search
  // counter equals 2.
  if (Found("GravurePentacle", "bGravureAuPentacleDansJournal") && Found("Velmarine", "bVelmarineDansJournal"))
    AddTask(tasks, ScriptVar(story::kSearchCounter) == 2.0f, 3497);
  AddTextBlock(m_window, 222, 220, 340, 350, "WTextP21_B_All", tasks.c_str(), kPageTextColour, kFontText);
}
