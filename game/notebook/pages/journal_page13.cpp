/*
 * Journal page 13 shows two sheets, each once its script flag is set. m_state holds one bit per
 * sheet added since the last DestroyContent, so BuildContent can run again and add only what is
 * missing. The state is mirrored into the page variable P13Content. OnEvent takes whichever sheet
 * is dragged on a left click, sets its flags, rebuilds the page and updates the partner page.
 */
#include "game/notebook/pages/journal_page13.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

constexpr const char* kAnonymousSheet = "ThemeInconnu";
constexpr const char* kAnonymousFlag = "bThemeInconnuDansJournal";

}  // namespace

CJournalPage13::CJournalPage13() : CStandardPage(CNotebookKind::kJournal, 13) {
  SetVar("P13Content", 0);
}

void CJournalPage13::BuildContent() {
  EnsureShown();
  // kBoth is kAnonymous | kPerson (1 | 2 = 3), so there is nothing left to add.
  if (m_state == kBoth) return;
  if (ScriptFlag(kAnonymousFlag) && (m_state & kAnonymous) == 0) {
    const std::string text = std::string(Text(2759)) + "\r\n";
    AddPictureWithText(m_window, "SPR_ThemeInconnu", "SPR\\C_13_theme_inconnu.SPR", "WThemeInconnu", text.c_str(),
                       kPageTextColour, kFontText, 2, 0, 20, 0, 0, 0);
    AddTextWidget(m_window, 225, 78, 161, 103, 2760, kPageTextColour, kFontText, "WTLeft", 0, 2);
    AddTextWidget(m_window, 386, 79, 162, 103, 2761, kPageTextColour, kFontText, "WTRight", 0, 2);
    m_state |= kAnonymous;
  }
  if (ScriptFlag(story::kPersonThemeFlag) && (m_state & kPerson) == 0) {
    CWidget* theme =
        AddPictureWidget(m_window, story::kPersonThemeSprite, "SPR\\C_13_H.SPR", story::kPersonThemeWindow, false, -1);
    SetWindowShown(theme, true, false);
    m_state |= kPerson;
  }
  SetVar("P13Content", m_state);
}

void CJournalPage13::DestroyContent() {
  // Clearing m_state after the base page drops the windows lets the next BuildContent add both
  // sheets again.
  CStandardPage::DestroyContent();
  m_state = kNeither;
}

void CJournalPage13::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || widget != m_window) return;
  if (kind == kPageEnter || kind == kPageLeave) {
    TwoSheetsCursor(kind, kAnonymousSheet, story::kPersonThemeSheet, m_state);
    return;
  }
  if (kind != kPageClic || arg != 1) return;
  CNotebookHost& host = NotebookHost();
  if (IsDragged(story::kPersonThemeSheet)) {
    TakeSheet();
    SetScriptVar(story::kPersonThemeFlag, 1.0f);
    SetScriptVar("bCarnetPage13Et14", 1.0f);
    BuildContent();
    // The person's sheet also rebuilds the partner, whose notes need this flag. The anonymous
    // sheet only shows the partner.
    if (m_partner) m_partner->BuildContent();
  } else if (IsDragged(kAnonymousSheet)) {
    // The dialogue scripts run only once retort "2353" has been told; the sheet is taken either
    // way.
    if (host.HasRetortBeenTold("2353")) {
      host.RunScript("GameSetQCM(11)");
      host.RunScript("DialStart(\"SCP\\\\MaisonOmbrelaine\\\\MaisonOmbrelaine_Dialogues.scp\")");
    }
    TakeSheet();
    SetScriptVar(kAnonymousFlag, 1.0f);
    SetScriptVar("bCarnetPage13Et14", 1.0f);
    BuildContent();
    if (m_partner) m_partner->Show(true);
  } else {
    // With neither sheet dragged, a click plays no sound.
    return;
  }
  SheetLaidSound();
}
