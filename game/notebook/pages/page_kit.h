// What the journal pages share: the paragraph codes of their notes and task
// lists, the cinematic links, the pictures that show a remark under the
// pointer, and laying a loose sheet into the journal.
#pragma once

#include <cstdint>
#include <string>

#include "game/notebook/book_page.h"

class CWidget;

namespace notebook {

// The fonts of the journal.
enum : int32_t { kFontText = 0, kFontHeading = 16, kFontOpenTask = 17, kFontDoneTask = 18 };
// Link colours: under the pointer and at rest.
inline constexpr CColor32 kLinkHoverColour{143, 11, 11, 0};

// Byte 15 and the font number plus 1: a paragraph in that font.
std::string FontCode(int32_t font);
// Byte 14 and 1: the next paragraph is active.
inline const std::string kActiveCode("\x0e\x01", 2);
// A paragraph of a string-table text in a font, ended by "\r\n".
void AddLine(std::string& text, int32_t font, int32_t textId);
// A task line: the done font or the open font.
inline void AddTask(std::string& text, bool done, int32_t textId) {
  AddLine(text, done ? kFontDoneTask : kFontOpenTask, textId);
}
// Whether an object is in hand.
bool Dragging();
// A cinematic link paragraph: Enter colours it and shows the remark, Leave
// and a left Clic put it back, the Clic plays the video.
void LinkEvent(CWidget* link, int32_t kind, int32_t arg, int32_t remark, const char* video, const char* subtitles);
// A picture that shows frame 1 and a remark under the pointer, frame 0 and
// a blank remark when it leaves.
void HoverPicture(CWidget* picture, int32_t kind, const std::string& remark);
// Two texts on two lines ("A / B").
std::string TwoTexts(int32_t first, int32_t second);
// The cursor over a page that takes the sheet: the action cursor with the
// sheet in hand, no action with another object.
void SheetCursor(int32_t kind, const char* sheet);
// The cursor over a page that takes two sheets, each shown once laid in:
// `shown` holds 1 once the first is shown and 2 once the second is.
void TwoSheetsCursor(int32_t kind, const char* first, const char* second, int32_t shown);
// The sheet leaves the hand ("LeaveDraggedItem").
void TakeSheet();
// A sheet laid on its page: it leaves the hand, its flag and its spread's
// flag become 1.
void LaySheet(const char* sheetFlag, const char* spreadFlag);
// The sound of a sheet laid in the book.
void SheetLaidSound();
// A zone: a window without item at a pixel rectangle, enabled.
CWidget* AddZone(CWidgetContainer* container, const char* name, const float pixels[4]);
// Moves a window of the container to a pixel position of the reference
// screen.
void MoveTo(CWidgetContainer* container, CWidget* window, float x, float y);
// Drawn and enabled flags of a window that may be missing.
void SetWindowDrawn(CWidget* window, bool drawn);
void SetWindowEnabled(CWidget* window, bool enabled);
inline void SetWindowShown(CWidget* window, bool drawn, bool enabled) {
  SetWindowDrawn(window, drawn);
  SetWindowEnabled(window, enabled);
}
// The page background placed at the page widget's origin (placement 0)
// rather than by the standard placement.
void PlaceBackgroundAtOrigin(CWidgetContainer* page);
// A window of the root interface (the tool box's tools) shown or hidden.
void ShowRootWindow(const char* name, bool shown);

// The pointer around the centre of a compass puzzle, in reference pixels:
// its offset and distance from the centre and its angle in degrees,
// counter-clockwise with the screen's y pointing down (the offsets are
// truncated to whole pixels for the angle). False on the centre itself,
// which gives no direction: the caller skips its step.
struct CRingPointer {
  float x = 0, y = 0, dx = 0, dy = 0, length = 0;
  double theta = 0;
};
bool ReadRingPointer(float centreX, float centreY, CRingPointer& pointer);
// Moves a 30 x 30 zone so that it is centred on the ring of that radius
// under the pointer.
void FollowRing(CWidgetContainer* page, CWidget* zone, float centreX, float centreY, const CRingPointer& pointer,
                float radius);
// The compass frame under the pointer: 72 frames a turn from `base`.
inline int32_t CompassFrame(const CRingPointer& pointer, int32_t base) {
  return int32_t(pointer.theta * 71.0 / 360.0 + base + 0.5);
}
// The arcs of a circle drawn with the compass, 36 steps of 10 degrees from
// the right of the centre: from the step under the compass before (p) and
// now (c), the counter-clockwise extent g and the clockwise extent d grow
// (-1: nothing drawn, 35: the whole turn). A jump of three steps or more,
// or a start elsewhere than at the right of the centre, draws nothing; an
// arc never shrinks. The circle is closed when g + d reaches 34.
void GrowArcs(int32_t c, int32_t p, int32_t& g, int32_t& d);

// The speaker code of the player character's voice lines.
inline constexpr const char* kPlayerSpeaker = "Player";
// A text command to the workshop without an answer.
void SendCommand(const char* name, const char* argument = "");
// A window at a pixel rectangle holding a sprite item made from the file
// for the reference screen (period -1: a still picture), its item attached
// with the placement given; a file that cannot be read leaves the window
// without item (the item's own log line says why). Disabled; added.
CWidget* AddSpriteWindow(CWidgetContainer* container, const char* windowName, const char* spriteName,
                         const char* file, int32_t period, const float pixels[4], int32_t placement, bool follow);
// The sprite of a window plays forward once from that frame and stops on
// its last frame; its frame timer restarts when it was not playing.
void PlayOnce(CWidget* window, int32_t from);
// The sprite of a window still on that frame (set when it has the frame).
void StillAt(CWidget* window, int32_t frame);
// A wait on the time the workshop passes to the pages: the first call
// stores the time, a later one answers true once more than 2000 ms have
// passed (an unsigned difference), and the wait is over.
struct CPageWait {
  int32_t start = 0;  // 0: not started
  bool Passed(int32_t time) {
    if (start == 0) {
      start = time;
      return false;
    }
    if (uint32_t(time) - uint32_t(start) <= 2000u) return false;
    start = 0;
    return true;
  }
};
// Shows or hides the item of a window that may be missing or empty.
void SetItemVisible(CWidget* window, bool visible);
// Hides or shows the mouse cursor of the core.
void ShowMouseCursor(bool shown);
// Whether the sprite of a window has stopped: no sprite, a still picture,
// or a sprite showing its last frame.
bool PlayedOut(CWidget* window);

}  // namespace notebook
