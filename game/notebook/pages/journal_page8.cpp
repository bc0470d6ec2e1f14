/*
 * Builds journal page 8 once "bFirstTimeW55" is set: the crime-scene sketch, one hover place for
 * each scriptorium view whose flag is set, and an optional note of tasks. OnEvent shows a remark
 * picked from story state while the pointer is over a place, and forwards events on the note's
 * link window to LinkEvent for the third cinematic. DestroyContent clears the place pointers so
 * OnEvent never matches windows of a destroyed page widget.
 */
#include "game/notebook/pages/journal_page8.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

// Each marked place is a picture window drawn at frame 0.
CWidget* AddPlace(CWidgetContainer* page, const char* sprite, const char* file, const char* window) {
  CWidget* place = CBookPage::AddPictureWidget(page, sprite, file, window, true, -1);
  SetWindowDrawn(place, true);
  CBookPage::SetFrame(place, 0);
  return place;
}

// Before retort 1668: 2055 while the crumpled paper is uninvestigated, else 2103 if the plan is
// held or laid in the notebook, else 2102. After it: the pair 2104, 2105 while the paper is
// uninvestigated, else 2107 or 2106 by the same plan test. Example: told, paper investigated, no
// plan gives 2106.
std::string BookRemark() {
  CNotebookHost& host = NotebookHost();
  const bool told = host.HasRetortBeenTold("1668");
  const bool paperUnknown = ScriptVar("bEnquetePapierFroisse") == 0.0f;
  const bool plan = host.HoldsObject("Plan") || ScriptVar("bPlanDansCarnet") > 0.0f;
  if (!told) return Text(paperUnknown ? 2055 : plan ? 2103 : 2102);
  if (paperUnknown) return TwoTexts(2104, 2105);
  return Text(plan ? 2107 : 2106);
}

// Both retorts give 2059 then 2061; only 1665 gives 2059, 2060; only 1666 gives 2061, 2060;
// neither gives 2055.
std::string BloodRemark() {
  const bool first = NotebookHost().HasRetortBeenTold("1665"), second = NotebookHost().HasRetortBeenTold("1666");
  if (first && second) return TwoTexts(2059, 2061);
  if (first) return TwoTexts(2059, 2060);
  if (second) return TwoTexts(2061, 2060);
  return Text(2055);
}

}  // namespace

void CJournalPage8::BuildContent() {
  if (EnsureShown()) return;
  if (!ScriptFlag("bFirstTimeW55")) return;
  CWidget* sketch = AddPictureWidget(m_window, "SPR_Croquis", "SPR\\C_8_croquis_crime.SPR", "Croquis", false, -1);
  SetWindowDrawn(sketch, true);
  if (ScriptFlag("bVueScriptoriumC")) m_book = AddPlace(m_window, "SPR_Livre", "SPR\\C_8_zone_livre.SPR", "WLivre");
  if (ScriptFlag("bVueScriptoriumB")) m_blood = AddPlace(m_window, "SPR_Sang", "SPR\\C_8_zone_sang.SPR", "WSang");
  if (ScriptFlag("bVueScriptoriumD"))
    m_sawdust = AddPlace(m_window, "SPR_Sciure", "SPR\\C_8_zone_sciure.SPR", "WSciure");
  // Set before the note is built, so a page with no note still counts as built.
  m_built = true;

  CNotebookHost& host = NotebookHost();
  std::string note;
  const bool link = ScriptFlag("bFirstTimeW51") || host.HasRetortBeenTold("2707");
  // When the link condition holds, kActiveCode opens the note so its first line is the link line;
  // that task is ticked when the cupboard state equals 6.
  if (link) {
    note += kActiveCode;
    AddTask(note, ScriptVar(story::kCupboardState) == 6.0f, 3441);
  }
  if (ScriptFlag(story::kArrivalFlags[0]) || ScriptFlag(story::kArrivalFlags[1]))
    AddTask(note, host.HasRetortBeenTold("1889"), 3536);
  // With no task lines no text block is added.
  if (note.empty()) return;
  AddTextBlock(m_window, 609, 455, 330, 100, "WTextP8_All", note.c_str(), kPageTextColour, kFontText);
  // The link window is looked up only when the link line exists, and enabled once "bCine003Jouee"
  // is set.
  if (link) SetWindowEnabled(m_window->FindByName("WTextP8_All_1"), ScriptFlag("bCine003Jouee"));
}

void CJournalPage8::DestroyContent() {
  CStandardPage::DestroyContent();
  m_book = m_blood = m_sawdust = nullptr;
}

void CJournalPage8::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || !m_window) return;
  if (kind == kPageEnter || kind == kPageLeave) {
    // Leaving passes an empty remark for the book and blood, while the sawdust passes its text on
    // both enter and leave.
    if (widget == m_book)
      HoverPicture(widget, kind, kind == kPageEnter ? BookRemark() : "");
    else if (widget == m_blood)
      HoverPicture(widget, kind, kind == kPageEnter ? BloodRemark() : "");
    else if (widget == m_sawdust)
      HoverPicture(widget, kind, Text(ScriptFlag("bEnqueteSciure") ? 2108 : 2055));
  }
  // Not an else branch: enter and leave on the link window are forwarded as well as clicks.
  if ((kind == kPageEnter || kind == kPageLeave || kind == kPageClic) &&
      widget == m_window->FindByName("WTextP8_All_1"))
    LinkEvent(widget, kind, arg, 3630, "VID\\\\Cine003.ksv", "TXT\\\\Cine003.srt");
}
