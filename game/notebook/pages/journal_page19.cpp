/*
 * Shows the sheets at indices 2 and 3 of the papers tables as each one's journal flag gets set.
 * m_state holds one bit per sheet already added, so a rebuild adds only the one still missing.
 * m_state is copied into the page variable P19Content. A click on the page window lays whichever
 * of the two sheets is dragged.
 */
#include "game/notebook/pages/journal_page19.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

}  // namespace

CJournalPage19::CJournalPage19() : CStandardPage(CNotebookKind::kJournal, 19) { SetVar("P19Content", kNone); }

void CJournalPage19::BuildContent() {
  EnsureShown();
  // Once both bits are set there is nothing left to add. For example, laying sheet 4 first gives
  // state 2, then sheet 3 gives 3, which is kBoth.
  if (m_state == kBoth) return;
  const bool third = ScriptFlag(story::kPapersFlags[2]), fourth = ScriptFlag(story::kPapersFlags[3]);
  if (third && (m_state & kSheet3) == 0) {
    const std::string text = std::string(Text(2763)) + "\r\n";
    AddPictureWithText(m_window, story::kPapersSprites[2], story::kPapersFiles[2], story::kPapersWindows[2],
                       text.c_str(), kPageTextColour, kFontText, 0, 0, 20, 20, 20, 25);
    m_state |= kSheet3;
  }
  if (fourth && (m_state & kSheet4) == 0) {
    const std::string text = std::string(Text(3463)) + "\r\n";
    AddPictureWithText(m_window, story::kPapersSprites[3], story::kPapersFiles[3], story::kPapersWindows[3],
                       text.c_str(), kPageTextColour, kFontText, 0, 0, 28, 20, 20, 25);
    m_state |= kSheet4;
  }
  // Stored after each pass so P19Content follows m_state.
  SetVar("P19Content", m_state);
}

void CJournalPage19::DestroyContent() {
  CStandardPage::DestroyContent();
  // Clearing the bits lets the next BuildContent add both pictures again to the new page widget.
  m_state = kNone;
}

void CJournalPage19::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || !m_window || widget != m_window) return;
  const bool third = IsDragged(story::kPapersSheets[2]), fourth = IsDragged(story::kPapersSheets[3]);
  if (kind == kPageEnter || kind == kPageLeave) {
    TwoSheetsCursor(kind, story::kPapersSheets[2], story::kPapersSheets[3], m_state);
  } else if (kind == kPageClic && arg == 1 && SameName(widget->GetName(), "WC_JournalPage19") && (third || fourth)) {
    // Sheet 3 is laid when it is the dragged sheet, otherwise sheet 4.
    LaySheet(story::kPapersFlags[third ? 2 : 3], "bCarnetPage19Et20");
    BuildContent();
    SheetLaidSound();
  }
}
