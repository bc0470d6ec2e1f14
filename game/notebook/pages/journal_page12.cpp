/*
 * Lays the loose sheet into journal page 12 and shows its picture with the two texts. OnEvent sets
 * the cursor while something is dragged over the page. A left click while the sheet is dragged
 * takes the sheet, sets the script flags and rebuilds the page. BuildContent shows nothing until
 * the flag is set, and then marks the page built.
 */
#include "game/notebook/pages/journal_page12.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"

namespace {

using namespace notebook;

constexpr const char* kPage12Sheet = "QuatrainOriginal";
constexpr const char* kPage12InJournal = "bQuatrainOriginalDansJournal";

}  // namespace

void CJournalPage12::BuildContent() {
  if (EnsureShown()) return;
  // Without the flag the page stays empty and m_built stays false, so a call after the sheet is
  // laid still builds it.
  if (!ScriptFlag(kPage12InJournal)) return;
  const std::string text = std::string(Text(2757)) + "\r\n \r\n " + Text(2758) + "\r\n";
  AddPictureWithText(m_window, "SPR_Quatrins", "SPR\\C_12_quatrains_originaux.SPR", "WQuatrins", text.c_str(),
                     kPageTextColour, kFontText, 2, 0, 50, 20, 50, 25);
  m_built = true;
}

void CJournalPage12::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || widget != m_window) return;
  if (kind == kPageEnter || kind == kPageLeave) {
    if (IsDragged(kPage12Sheet))
      SetCursor(kind == kPageEnter ? "CS_CUSTOM_ACTION" : "CS_CUSTOM_NOACTION");
    else if (Dragging())
      SetCursor(kind == kPageEnter && ScriptVar(kPage12InJournal) == 0.0f ? "CS_CUSTOM_NOACTION" : "CS_CUSTOM");
    return;
  }
  if (kind != kPageClic || arg != 1 || !IsDragged(kPage12Sheet)) return;
  TakeSheet();
  // The flag must be set before BuildContent, or the check in BuildContent returns without
  // building.
  SetScriptVar(kPage12InJournal, 1.0f);
  SetScriptVar("bCarnetPage11Et12", 1.0f);
  BuildContent();
  SheetLaidSound();
}
