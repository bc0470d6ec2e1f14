/*
 * Builds journal page 7 in two stages. From day two on ("nJour" at least 2), OnPageWidgetMade
 * writes the investigation notes and an optional task list into the page widget, sets the spread
 * flag and builds the partner. BuildContent adds the quatrain picture once "bQuatrainDansJournal"
 * is set. OnEvent sets the pointer while something is dragged over the page, takes the "Quatrain"
 * sheet on a left click and then builds this page and the partner, and passes hover and clicks on
 * the notes' link window to LinkEvent, which plays the second cinematic.
 */
#include "game/notebook/pages/journal_page7.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

constexpr const char* kPage7Sheet = "Quatrain";

// True only when every flag in story::kSignatureFlags is set; an empty list would give true.
bool AllSignaturesKnown() {
  for (const char* flag : story::kSignatureFlags)
    if (!ScriptFlag(flag)) return false;
  return true;
}

}  // namespace

void CJournalPage7::OnPageWidgetMade() {
  if (ScriptVar("nJour") < 2.0f) return;
  CNotebookHost& host = NotebookHost();
  std::string notes;
  AddLine(notes, kFontHeading, 2555);
  notes += kActiveCode + FontCode(kFontText) + Text(3258);
  if (ScriptVar("nFirstTimeW62") == 1.0f) notes += "\r\n" + FontCode(kFontText) + Text(3437);
  AddTextBlock(m_window, 230, 70, 320, 170, "WTextP7_A_All", notes.c_str(), kPageTextColour, kFontText);
  // The link window inside the notes block is enabled only once "bCine002Jouee" is set.
  SetWindowEnabled(m_window->FindByName("WTextP7_A_All_2"), ScriptFlag("bCine002Jouee"));

  std::string tasks;
  AddLine(tasks, kFontHeading, 3438);
  // Records whether any task was added, so a task block holding only its heading is never shown.
  bool any = false;
  if (host.HasRetortBeenTold("1756")) {
    // The first task appears after retort 1756 and is ticked only when retort 1650 was told and
    // both investigation flags are set.
    AddTask(tasks,
            host.HasRetortBeenTold("1650") && ScriptFlag("bEnqueteLivrePupitre") &&
                ScriptFlag(story::kKeyInvestigationFlag),
            3439);
    any = true;
  }
  if (ScriptFlag("bNotesMoine") || host.HoldsObject("NotesMoine")) {
    AddTask(tasks, AllSignaturesKnown(), 3440);
    any = true;
  }
  if (any) AddTextBlock(m_window, 230, 240, 320, 140, "WTextP7_B_All", tasks.c_str(), kPageTextColour, kFontText);
  SetScriptVar("bCarnetPage7Et8", 1.0f);
  if (m_partner) m_partner->BuildContent();
}

void CJournalPage7::BuildContent() {
  if (EnsureShown()) return;
  if (!ScriptFlag("bQuatrainDansJournal")) return;
  AddPictureWithText(m_window, "SPR_Quatrin", "SPR\\C_7_Quatrain.SPR", "WQuatrin", 2556, kPageTextColour,
                     kFontText, 2, 2, 20, 20, 20, 20);
  m_built = true;
}

void CJournalPage7::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || !m_window) return;
  CWidget* link = m_window->FindByName("WTextP7_A_All_2");
  if (kind == kPageEnter || kind == kPageLeave) {
    if (widget == m_window) {
      // Before the quatrain is built, the "Quatrain" sheet gives the action pointer on enter and
      // the no-action pointer on leave, and any other dragged item gives no-action; otherwise the
      // drag pointer, or " " with nothing dragged.
      if (!m_built && IsDragged(kPage7Sheet))
        SetCursor(kind == kPageEnter ? "CS_CUSTOM_ACTION" : "CS_CUSTOM_NOACTION");
      else if (!m_built && Dragging())
        SetCursor("CS_CUSTOM_NOACTION");
      else
        SetCursor(Dragging() ? "CS_CUSTOM" : " ");
    } else if (widget == link) {
      LinkEvent(link, kind, arg, 3464, "VID\\\\Cine002.ksv", "TXT\\\\Cine002.srt");
    }
    return;
  }
  // Only a click with arg 1 goes on; other kinds and args are ignored.
  if (kind != kPageClic || arg != 1) return;
  if (widget == m_window && IsDragged(kPage7Sheet)) {
    TakeSheet();
    // The flag is set before BuildContent, which returns without building while it is unset.
    SetScriptVar("bQuatrainDansJournal", 1.0f);
    SetScriptVar("bCarnetPage7Et8", 1.0f);
    BuildContent();
    if (m_partner) m_partner->BuildContent();
    SheetLaidSound();
  } else if (widget == link) {
    LinkEvent(link, kind, arg, 3464, "VID\\\\Cine002.ksv", "TXT\\\\Cine002.srt");
  }
}
