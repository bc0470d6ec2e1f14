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
// The sheet leaves the hand ("LeaveDraggedItem").
void TakeSheet();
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
// A window of the root interface (the tool box's tools) shown or hidden.
void ShowRootWindow(const char* name, bool shown);

}  // namespace notebook
