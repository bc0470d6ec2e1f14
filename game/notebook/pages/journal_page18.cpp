/*
 * Shows the sheet at index 1 of the papers tables once its journal flag is set. After
 * bCine006Jouee it also adds a door picture that works as a replay link. A click on the page
 * window while that sheet is dragged lays it, rebuilds the page and plays the laid sound. Before
 * that, the cursor shows whether a drop would work.
 */
#include "game/notebook/pages/journal_page18.h"

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"
#include "game/notebook/story_names.h"

namespace {

using namespace notebook;

// Index 1 of the papers tables; BuildContent uses the same index to pick the sprite, file and
// window.
constexpr const char* kPage18Sheet = story::kPapersSheets[1];
constexpr const char* kPage18SheetFlag = story::kPapersFlags[1];

}  // namespace

void CJournalPage18::BuildContent() {
  if (EnsureShown() || !ScriptFlag(kPage18SheetFlag)) return;
  const std::string text = std::string(Text(2762)) + "\r\n";
  AddPictureWithText(m_window, story::kPapersSprites[1], story::kPapersFiles[1], story::kPapersWindows[1],
                     text.c_str(), kPageTextColour, kFontText, 0, 0, 25, 20, 80, 25);
  AddTextWidget(m_window, 609, 73, 330, 30, 3604, kPageTextColour, kFontText, story::kPapersTitleWindow, 0, 0);
  if (ScriptFlag("bCine006Jouee")) {
    m_door = AddPictureWidget(m_window, "SPR_Porte", "SPR\\C_18_porte.SPR", "WCineP18", false, -1);
    SetWindowEnabled(m_door, true);
    SetFrame(m_door, 0);
  }
  m_built = true;
}

void CJournalPage18::DestroyContent() {
  CStandardPage::DestroyContent();
  // The base class destroys the windows; clearing the pointer stops OnEvent from matching a
  // destroyed door.
  m_door = nullptr;
}

void CJournalPage18::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || !m_window) return;
  if (widget == m_door) {
    // The door shows frame 1 while pointed at, and frame 0 on leave or on a click with arg 1.
    // Every door event still goes to LinkEvent.
    if (kind == kPageEnter || kind == kPageLeave || (kind == kPageClic && arg == 1))
      SetFrame(m_door, kind == kPageEnter ? 1 : 0);
    LinkEvent(m_door, kind, arg, 3464, "VID\\\\Cine006.ksv", "TXT\\\\Cine006.srt");
    return;
  }
  if (widget != m_window) return;
  if (kind == kPageEnter || kind == kPageLeave) {
    // Dragging this sheet gives the action cursor on enter. Dragging anything else gives the
    // no-action cursor on enter until the sheet is laid, and CS_CUSTOM otherwise.
    if (IsDragged(kPage18Sheet))
      SetCursor(kind == kPageEnter ? "CS_CUSTOM_ACTION" : "CS_CUSTOM_NOACTION");
    else if (Dragging())
      SetCursor(kind == kPageEnter && !ScriptFlag(kPage18SheetFlag) ? "CS_CUSTOM_NOACTION" : "CS_CUSTOM");
  } else if (kind == kPageClic && arg == 1 && SameName(widget->GetName(), "WC_JournalPage18") && IsDragged(kPage18Sheet)) {
    // LaySheet gets the sheet flag and bCarnetPage17Et18. BuildContent runs after it because it
    // adds nothing until the sheet flag is set.
    LaySheet(kPage18SheetFlag, "bCarnetPage17Et18");
    BuildContent();
    SheetLaidSound();
  }
}
