/*
 * Page 9 takes the "PapierAmp" sheet and keeps the stain's progress in the page variable
 * "nAmpTache". A left click on the page area with the sheet dragged sets the journal flag, builds
 * the content, shows page 10 and disables the area's own input. BuildContent adds the sheet at the
 * frame for the current state and, once retort 1884 is told, a task note; each part is added once,
 * guarded by m_sheetAdded and m_noteAdded. A release on the sheet runs Scrape, which moves the
 * state from 0 to 2 with the scalpel and from 2 to 3 with the pencil, and state 3 disables the
 * sheet. Hovering sets the pointer to show whether the dragged tool would act.
 */
#include "game/notebook/pages/journal_page9.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"

namespace {

using namespace notebook;

constexpr const char* kPage9Sheet = "PapierAmp";
constexpr const char* kPage9InJournal = "bCarnetAMP45DansJournal";

// The only values this page writes to "nAmpTache".
enum : int32_t { kUntouched = 0, kScraped = 2, kRevealed = 3 };

// True while any item is dragged.
bool HasDragged() { return CommandNumber("HasDraggedItem", "") != 0; }
// True only when the dragged item is exactly the named object.
bool Dragged(const char* object) { return CommandNumber("IsDraggedItem", object) == 1; }

}  // namespace

CJournalPage9::CJournalPage9() : CStandardPage(CNotebookKind::kJournal, 9) {
  // The stain starts untouched so the state has a value before any build or scrape.
  SetVar("nAmpTache", kUntouched);
}

void CJournalPage9::OnPageWidgetMade() {
  if (ScriptFlag(kPage9InJournal)) m_window->CWidget::Enable(false);  // the area only: its windows keep answering
}

void CJournalPage9::BuildContent() {
  if (EnsureShown()) return;
  // The guard keeps repeated builds from adding a second sheet window into the same page widget.
  if (ScriptFlag(kPage9InJournal) && !m_sheetAdded) {
    m_sheet = AddPictureWidget(m_window, "SPR_Amp", "SPR\\C_9_AMP.SPR", "WAmp", true, -1);
    SetWindowShown(m_sheet, true, true);
    const int32_t state = GetVar("nAmpTache");
    if (state == kUntouched) SetFrame(m_sheet, 0);
    if (state == kScraped) SetFrame(m_sheet, 1);
    // Revealed is final: frame 2 and the sheet disabled so it takes no further tools.
    if (state == kRevealed) {
      SetFrame(m_sheet, 2);
      SetWindowEnabled(m_sheet, false);
    }
    m_sheetAdded = true;
  }
  CNotebookHost& host = NotebookHost();
  if (host.HasRetortBeenTold("1884") && !m_noteAdded) {
    std::string note;
    AddLine(note, kFontHeading, 3438);
    const bool mandrake = ScriptFlag("bMandragoreW38");
    AddTask(note, mandrake, 3506);
    // The second task appears after retort 1924, or with the mandrake flag and "nRecettesW12"
    // equal to 2; it is ticked when both objects are held or the brazier variable is positive.
    if (host.HasRetortBeenTold("1924") || (mandrake && ScriptVar("nRecettesW12") == 2.0f))
      AddTask(note,
              (host.HoldsObject("VinSaugeTrafique") && host.HoldsObject("PoudreHypnose")) ||
                  ScriptVar("nBraseroHypnose") > 0.0f,
              3507);
    if (host.HasRetortBeenTold("1939")) AddTask(note, ScriptVar("bPierreOmbrelaine") > 0.0f, 3508);
    m_noteAdded = true;
    AddTextBlock(m_window, 230, 371, 320, 140, "WTextP9_All", note.c_str(), kPageTextColour, kFontText);
  }
  // Built only with both parts, so a later call can still add the note once retort 1884 is told.
  m_built = m_sheetAdded && m_noteAdded;
}

void CJournalPage9::DestroyContent() {
  CStandardPage::DestroyContent();
  m_sheet = nullptr;
  // Cleared with the page widget so the next build adds both parts to the new one.
  m_sheetAdded = m_noteAdded = false;
}

// With nothing dragged: action on enter, normal on leave. With an item: the drag pointer on leave;
// on enter the action pointer for the scalpel in any state, or for the pencil only after scraping.
void CJournalPage9::SheetCursor(int32_t kind) {
  const bool enter = kind == kPageEnter;
  if (!HasDragged())
    SetCursor(enter ? "CS_ACTION" : "CS_NORMAL");
  else if (!enter)
    SetCursor("CS_CUSTOM");
  else if (Dragged("ToolScalpel") || (Dragged("ToolCrayon") && GetVar("nAmpTache") == kScraped))
    SetCursor("CS_CUSTOM_ACTION");
  else
    SetCursor("CS_CUSTOM_NOACTION");
}

void CJournalPage9::Scrape() {
  CNotebookHost& host = NotebookHost();
  const int32_t state = GetVar("nAmpTache");
  // Untouched: the scalpel scrapes (frame 1, sound, voice 2110), an empty hand gives voice 2109,
  // and any other item does nothing.
  if (state == kUntouched) {
    if (Dragged("ToolScalpel")) {
      SetVar("nAmpTache", kScraped);
      SetFrame(m_sheet, 1);
      host.SoundEvent("N_TrousseGratterScalpel", 0);
      host.StartVoixOffCharacter(2110, "Player");
    } else if (!HasDragged()) {
      host.StartVoixOffCharacter(2109, "Player");
    }
  } else if (state == kScraped) {
    // Scraped: the pencil reveals the stain and sets the story flag; anything else, including an
    // empty hand, repeats voice 2110.
    if (Dragged("ToolCrayon")) {
      host.SoundEvent("N_EcrirePlume", 0);
      SetVar("nAmpTache", kRevealed);
      SetFrame(m_sheet, 2);
      host.StartVoixOffCharacter(2111, "Player");
      SetWindowEnabled(m_sheet, false);
      // The pointer is set as when leaving with an item held.
      notebook::SetCursor("CS_CUSTOM");
      SetScriptVar("bCarnetAMP45Revele", 1.0f);
    } else {
      host.StartVoixOffCharacter(2110, "Player");
    }
  }
}

void CJournalPage9::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  // Kinds outside the range kPageEnter to kPageRelease are ignored.
  if (!widget || kind < kPageEnter || kind > kPageRelease) return;
  if (kind == kPageClic) {
    // Only a left click on the page area with the sheet dragged lays it.
    if (arg != 1 || widget != m_window || !IsDragged(kPage9Sheet)) return;
    TakeSheet();
    SetScriptVar(kPage9InJournal, 1.0f);
    SetScriptVar("bCarnetPage9Et10", 1.0f);
    BuildContent();
    // The partner is shown rather than built.
    if (m_partner) m_partner->Show(true);
    m_window->CWidget::Enable(false);  // the area only: its windows keep answering
    SheetLaidSound();
    return;
  }
  if (kind == kPageRelease) {
    // Only a release with arg 1 on the sheet scrapes.
    if (arg == 1 && widget == m_sheet) Scrape();
    return;
  }
  if (widget == m_sheet) {
    SheetCursor(kind);
  } else if (widget == m_window && !ScriptFlag(kPage9InJournal)) {
    const bool enter = kind == kPageEnter;
    if (Dragged(kPage9Sheet))
      notebook::SetCursor(enter ? "CS_CUSTOM_ACTION" : "CS_CUSTOM_NOACTION");
    else if (HasDragged())
      notebook::SetCursor(enter ? "CS_CUSTOM_NOACTION" : "CS_CUSTOM");
    else
      notebook::SetCursor(enter ? "CS_NOACTION" : " ");
  }
}
