/*
 * Lays the pentacle engraving into the journal. A click on the page window with the engraving
 * dragged takes it, sets the journal flags and builds the page. It then builds the partner page 24
 * and lets it check whether its digits can appear.
 */
#include "game/notebook/pages/journal_page23.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/journal_page24.h"
#include "game/notebook/pages/page_kit.h"

namespace {

using namespace notebook;

constexpr const char* kPage23Sheet = "GravurePentacle";
constexpr const char* kPage23SheetFlag = "bGravureAuPentacleDansJournal";

}  // namespace

void CJournalPage23::BuildContent() {
  if (EnsureShown() || !ScriptFlag(kPage23SheetFlag)) return;
  m_engraving =
      AddPictureWidget(m_window, "SPR_GravurePentacle", "SPR\\C_23_gravure.SPR", "WGravurePentacle", false, -1);
  SetWindowShown(m_engraving, true, false);
  m_built = true;
}

void CJournalPage23::DestroyContent() {
  CStandardPage::DestroyContent();
  m_engraving = nullptr;
}

void CJournalPage23::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || !m_window) return;
  if (kind == kPageEnter || kind == kPageLeave) {
    // The drop cursor shows only while the engraving has not been laid.
    if (!m_built && widget == m_window) notebook::SheetCursor(kind, kPage23Sheet);
    return;
  }
  if (kind != kPageClic || arg != 1 || !SameName(widget->GetName(), "WC_JournalPage23") || !IsDragged(kPage23Sheet)) return;
  TakeSheet();
  // The flag is set before BuildContent, which adds nothing without it.
  SetScriptVar(kPage23SheetFlag, 1.0f);
  SetScriptVar("bCarnetPage23Et24", 1.0f);
  BuildContent();
  // m_partner is used only when it is page 24. It is built before CheckDigitsCondition, which does
  // nothing on an unbuilt page.
  if (auto* verse = dynamic_cast<CJournalPage24*>(m_partner)) {
    verse->Show(true);
    verse->BuildContent();
    verse->CheckDigitsCondition();
  }
  SheetLaidSound();
}
