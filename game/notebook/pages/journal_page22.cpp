/*
 * From nJour 8, and only after bFirstTimeW65 and bReplique2892, draws a sketch with a hand zone
 * and a face zone. Each zone is shown only when its script flag is set. Pointing at a zone passes
 * HoverPicture a remark chosen by told retorts, and leaving clears it.
 */
#include "game/notebook/pages/journal_page22.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

bool Told(const char* line) { return NotebookHost().HasRetortBeenTold(line); }

// Builds the zone in every case. found sets both flags of SetWindowShown, and the zone starts at
// frame 0.
CWidget* AddBodyZone(CWidgetContainer* page, const char* sprite, const char* file, const char* window, bool found) {
  CWidget* zone = CBookPage::AddPictureWidget(page, sprite, file, window, false, -1);
  SetWindowShown(zone, found, found);
  CBookPage::SetFrame(zone, 0);
  return zone;
}

}  // namespace

void CJournalPage22::OnPageWidgetMade() { PlaceBackgroundAtOrigin(m_window); }

void CJournalPage22::BuildContent() {
  if (EnsureShown()) return;
  // All three conditions must hold; for example, nJour 8 without bReplique2892 leaves the page
  // empty.
  if (ScriptVar("nJour") < 8.0f || !(ScriptVar("bFirstTimeW65") > 0.0f) || !ScriptFlag("bReplique2892")) return;
  m_built = true;
  CWidget* sketch = AddPictureWidget(m_window, "SPR_Croquis", "SPR\\C_22_croquis.SPR", "Croquis", false, -1);
  SetWindowShown(sketch, true, false);
  m_hand = AddBodyZone(m_window, "SPR_Main", "SPR\\C_22_zone_main.SPR", "WMain", ScriptFlag(story::kSecondVictimHand));
  m_face = AddBodyZone(m_window, "SPR_Visage", "SPR\\C_22_zone_visage.SPR", "WVisage",
                       ScriptFlag(story::kSecondVictimFace));
}

void CJournalPage22::DestroyContent() {
  CStandardPage::DestroyContent();
  m_hand = m_face = nullptr;
}

void CJournalPage22::OnEvent(CWidget* widget, int32_t kind, int32_t) {
  // Only enter and leave on the two zones are handled; the third argument is unused.
  if (!widget || (widget != m_hand && widget != m_face) || (kind != kPageEnter && kind != kPageLeave)) return;
  if (kind == kPageLeave) return HoverPicture(widget, kind, " ");
  // The hand remark is 3187 while neither 3078 nor 3086 has been told, and 3188 after. The face
  // remark is 3185 once 2894 is told, else 3186.
  if (widget == m_hand)
    HoverPicture(widget, kind, Text(!Told("3078") && !Told("3086") ? 3187 : 3188));
  else
    HoverPicture(widget, kind, Text(Told("2894") ? 3185 : 3186));
}
