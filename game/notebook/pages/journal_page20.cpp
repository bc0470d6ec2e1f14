/*
 * Draws the sketch, then a clickable zone for each of hand, feet and head that the script marks as
 * found, plus a zoom picture for all three. Each part's zoom state is a page variable: the
 * constructor sets it to 0 and a click on the zone sets it to 1. A rebuild therefore shows open
 * zooms and keeps their zones closed. Pointing at a shown zoom passes Remark a text built from
 * told retorts and script variables.
 */
#include "game/notebook/pages/journal_page20.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"

namespace {

using namespace notebook;

// Indices into m_parts and into the zones and zooms tables, which all use this order.
enum : int32_t { kHand = 0, kFeet = 1, kHead = 2 };

bool Told(const char* line) { return NotebookHost().HasRetortBeenTold(line); }

// Returns text 2055 alone until retort 2641 is told or nEnqueteMainMoine reaches 2. After that it
// joins every remark that applies. For example, inquiry 2 with 2848 told and 2641 not gives 3179
// then 3181.
std::string HandRemark() {
  const float inquiry = ScriptVar("nEnqueteMainMoine");
  if (!Told("2641") && inquiry < 2.0f) return std::string(Text(2055)) + "\r\n";
  std::string remark;
  if (inquiry >= 2.0f) remark += std::string(Text(3179)) + "\r\n";
  if (Told("2641")) remark += std::string(Text(3180)) + "\r\n";
  if (Told("2848")) remark += std::string(Text(3181)) + "\r\n";
  return remark;
}

// Once the feet are seen: 3183 if 2642 is told, else 3182 from nJour 7, else 2055. Before that:
// 3182 if the footprint was measured, else 3184.
std::string FeetRemark() {
  if (ScriptVar("bCrimeMoineVuePieds") != 0.0f)
    return Text(Told("2642") ? 3183 : ScriptVar("nJour") >= 7.0f ? 3182 : 2055);
  return Text(ScriptVar("bEmpreinteDePasMesuree") > 0.0f ? 3182 : 3184);
}

std::string HeadRemark() { return Text(Told("2640") ? 3178 : 2055); }

}  // namespace

CJournalPage20::CJournalPage20() : CStandardPage(CNotebookKind::kJournal, 20) {
  SetVar("P20_ZoomMain", 0);
  SetVar("P20_ZoomTete", 0);
  SetVar("P20_ZoomPieds", 0);
}

void CJournalPage20::BuildContent() {
  if (EnsureShown() || !ScriptFlag("bFirstTimeW69")) return;
  // The feet count as found from nJour 7, and the head once retort 2638 is told, even without the
  // matching script variable.
  const bool found[3] = {ScriptVar("bCrimeMoineVueMain") > 0.0f,
                         ScriptVar("bCrimeMoineVuePieds") > 0.0f || ScriptVar("nJour") >= 7.0f,
                         ScriptVar("bCrimeMoineVueTete") > 0.0f || Told("2638")};
  static const char* const zones[3][3] = {{"SPR_Livre", "SPR\\C_20_zone_main.SPR", "WMain"},
                                          {"SPR_Sang", "SPR\\C_20_zone_pied.SPR", "WPied"},
                                          {"SPR_TeteMoine", "SPR\\C_20_zone_tete.SPR", "WTete"}};
  static const char* const zooms[3][3] = {{"SPR_ZoomMain", "SPR\\C_20_zoom_main.SPR", "WZoomMain"},
                                          {"SPR_ZoomPieds", "SPR\\C_20_zoom_pied.SPR", "WZoomPied"},
                                          {"SPR_ZoomTete", "SPR\\C_20_zoom_tete.SPR", "WZoomTete"}};
  CWidget* sketch = AddPictureWidget(m_window, "SPR_Croquis", "SPR\\C_20_moine.SPR", "Croquis", false, -1);
  SetWindowShown(sketch, true, false);
  for (int32_t i = 0; i < 3; ++i) {
    if (!found[i]) continue;
    Part& part = m_parts[i];
    part.zone = AddPictureWidget(m_window, zones[i][0], zones[i][1], zones[i][2], false, -1);
    // The zone's second flag is true only while its zoom is still closed; a click later disables
    // the zone.
    SetWindowShown(part.zone, true, GetVar(part.zoomVar) == 0);
    SetFrame(part.zone, 0);
  }
  // Zooms are built for every part, found or not, but shown and given their second flag only when
  // their page variable is 1.
  for (int32_t i = 0; i < 3; ++i) {
    Part& part = m_parts[i];
    part.zoom = AddPictureWidget(m_window, zooms[i][0], zooms[i][1], zooms[i][2], false, -1);
    const bool open = GetVar(part.zoomVar) == 1;
    SetWindowShown(part.zoom, open, open);
  }
  m_built = true;
}

void CJournalPage20::DestroyContent() {
  CStandardPage::DestroyContent();
  for (Part& part : m_parts) part.zone = part.zoom = nullptr;
}

void CJournalPage20::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || !m_window) return;
  const bool dragging = Dragging();
  for (int32_t i = 0; i < 3; ++i) {
    Part& part = m_parts[i];
    // A part whose zone was not built keeps a null zone, which the non-null widget never matches.
    if (widget == part.zone) {
      if (kind == kPageEnter) {
        SetFrame(widget, 1);
        SetCursor(dragging ? "CS_CUSTOM_NOACTION" : "CS_ACTION");
      } else if (kind == kPageLeave) {
        SetFrame(widget, 0);
        SetCursor(dragging ? "CS_CUSTOM" : "");
      } else if (kind == kPageClic && arg == 1 && !dragging && GetVar(part.zoomVar) == 0) {
        SetVar(part.zoomVar, 1);
        SetWindowShown(part.zoom, true, true);
        SetCursor("CS_NORMAL");
        SetWindowEnabled(widget, false);
      }
      return;
    }
    if (widget == part.zoom) {
      if (kind == kPageEnter) Remark((i == kHand ? HandRemark() : i == kFeet ? FeetRemark() : HeadRemark()).c_str());
      // A single space replaces the remark when the pointer leaves.
      if (kind == kPageLeave) Remark(" ");
      return;
    }
  }
}
