/*
 * Builds page 10 in one go when its widget is made. From day four on it writes the day's notes and
 * a task list drawn from script variables and told dialogue lines. OnEvent turns one window of the
 * notes into a link to a cinematic.
 */
#include "game/notebook/pages/journal_page10.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

bool Told(const char* line) { return NotebookHost().HasRetortBeenTold(line); }

}  // namespace

void CJournalPage10::OnPageWidgetMade() {
  // Before day four, only the Enable at the end runs.
  if (ScriptVar("nJour") >= 4.0f) {
    std::string notes;
    AddLine(notes, kFontHeading, 1911);
    notes += kActiveCode;
    for (int32_t text : {3102, 3103, 3104}) notes += FontCode(kFontText) + Text(text);
    AddTextBlock(m_window, 610, 90, 325, 200, "WTextP10_All", notes.c_str(), kPageTextColour, kFontText);
    SetScriptVar("bCarnetPage9Et10", 1.0f);
    // The link window responds only once bCine004Jouee is set.
    SetWindowEnabled(m_window->FindByName("WTextP10_All_2"), ScriptFlag("bCine004Jouee"));

    CNotebookHost& host = NotebookHost();
    const float guard = ScriptVar("nGardeW72");
    const float drawer = ScriptVar("nTiroirBureauOmbrelaine");
    // Each task is added only when its if holds; the second argument of AddTask is a separate test
    // on the same state.
    const bool met = Told("2146") || Told("2148");
    std::string tasks;
    if (Told("2147")) AddTask(tasks, met, 3454);
    if (met) AddTask(tasks, Told("2444") || Told("2447"), 3455);
    if (met && (host.HoldsObject("PapierAmp") || ScriptVar("bCarnetAMP45DansJournal") >= 1.0f))
      AddTask(tasks, Told("2286"), 3456);
    if (Told("2501")) AddTask(tasks, guard >= 4.0f || (guard >= 3.0f && Told("2517")), 3457);
    if (guard >= 3.0f) AddTask(tasks, ScriptVar(story::kTalksW65) > 0.0f, 3458);
    if (Told("2428") || Told("2435"))
      AddTask(tasks,
              host.HoldsObject("Aphrodisiaque") || Told("3286") || Told("3296") || Told("3305") || Told("3322"),
              3459);
    if (drawer == 3.0f || drawer == 5.0f) AddTask(tasks, ScriptFlag(story::kPersonThemeFlag), 3460);
    // Heading 3438 is written only when at least one task was added.
    if (!tasks.empty()) {
      std::string list;
      AddLine(list, kFontHeading, 3438);
      list += tasks;
      AddTextBlock(m_window, 609, 295, 330, 240, "WTextP10_B_All", list.c_str(), kPageTextColour, kFontText);
    }
  }
  // The qualified call runs CWidget's own Enable, not an override, and it runs on every day.
  m_window->CWidget::Enable(true);
}

void CJournalPage10::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || !m_window || widget != m_window->FindByName("WTextP10_All_2")) return;
  if (kind == kPageEnter || kind == kPageLeave || kind == kPageClic)
    LinkEvent(widget, kind, arg, 3630, "VID\\\\Cine004.ksv", "TXT\\\\Cine004.srt");
}
