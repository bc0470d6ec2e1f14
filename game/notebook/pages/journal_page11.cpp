/*
 * Draws the crime scene and its zone on page 11 once nGardeW72 reaches 2, adds a fingerprint once
 * dialogue 2520 was told, and gives hover remarks on the zone and the fingerprint.
 */
#include "game/notebook/pages/journal_page11.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"

namespace {

using namespace notebook;

std::string ZoneRemark() {
  CNotebookHost& host = NotebookHost();
  const bool seen = host.HasRetortBeenTold("2515") || host.HasRetortBeenTold("2516");
  const bool third = host.HasRetortBeenTold("2517");
  // Before 2515 or 2516 is told, the remark is one text: 2670 if 2517 was told, else 2055.
  // Afterwards it is two texts, the first chosen by bFirstTimeW65.
  if (!seen) return Text(third ? 2670 : 2055);
  return TwoTexts(ScriptVar("bFirstTimeW65") == 0.0f ? 2671 : 2672, third ? 2670 : 2060);
}

}  // namespace

void CJournalPage11::BuildContent() {
  if (EnsureShown()) return;
  // Below level 2 nothing is built and m_built stays false, so a later call tries again.
  if (ScriptVar("nGardeW72") < 2.0f) return;
  SetWindowDrawn(AddPictureWidget(m_window, "SPR_Crime", "SPR\\C_11_crime.SPR", "WCrime", false, -1), true);
  m_zone = AddPictureWidget(m_window, "SPR_ZoneCrime", "SPR\\C_11_zone_crime.SPR", "WZoneCrime", true, -1);
  SetWindowDrawn(m_zone, true);
  if (NotebookHost().HasRetortBeenTold("2520")) {
    m_fingerprint = AddPictureWidget(m_window, "SPR_Empreinte", "SPR\\C_11_empreinte.SPR", "WEmpreinte", true, -1);
    SetWindowDrawn(m_fingerprint, true);
  }
  SetWindowDrawn(AddTextWidget(m_window, 222, 73, 320, 25, 2669, kPageTextColour, kFontText, "WTextP11_0_", 2, 0),
                 true);
  m_built = true;
  SetScriptVar("bCarnetPage11Et12", 1.0f);
}

void CJournalPage11::DestroyContent() {
  CStandardPage::DestroyContent();
  // Cleared so that OnEvent never matches a freed window.
  m_zone = m_fingerprint = nullptr;
}

void CJournalPage11::OnEvent(CWidget* widget, int32_t kind, int32_t) {
  if (!widget || (kind != kPageEnter && kind != kPageLeave)) return;
  // Entering shows the remark; leaving passes an empty one.
  if (widget == m_zone)
    HoverPicture(widget, kind, kind == kPageEnter ? ZoneRemark() : "");
  else if (widget == m_fingerprint)
    HoverPicture(widget, kind, Text(2673));
}
