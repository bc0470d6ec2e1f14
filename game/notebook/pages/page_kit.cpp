/*
 * Helpers that every journal page calls: they compose formatted paragraph text, give links and
 * pictures their hover feedback, pick the cursor while something is dragged, build and move
 * windows placed in pixels, and lay loose sheets into the book. Pixel rectangles go through
 * CBookPage::ToFractions before a widget is made or moved, so callers always give reference-screen
 * pixels. Cursor and remark choices ask the notebook host for the dragged object's name at each
 * call, so they follow whatever is in hand at that moment.
 */
#include "game/notebook/pages/page_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/record_fields.h"

namespace notebook {

// The font number is shifted by one, so kFontText 0 yields byte 1 rather than a zero byte, and
// kFontOpenTask 17 yields the bytes 15 and 18.
std::string FontCode(int32_t font) { return std::string(1, '\x0f') + char(font + 1); }

void AddLine(std::string& text, int32_t font, int32_t textId) {
  text += FontCode(font);
  text += Text(textId);
  text += "\r\n";
}

bool Dragging() { return !NotebookHost().GetDraggedItemName().empty(); }

namespace {

void Recolour(CWidget* link, CColor32 colour) {
  if (auto* text = link ? dynamic_cast<CTxtItem*>(link->GetItem()) : nullptr) text->colour = colour;
}

}  // namespace

// The Clic case asks Dragging() again after PlayBookVideo instead of reusing the value read at
// entry, so the cursor matches the hand as it is after the video call.
void LinkEvent(CWidget* link, int32_t kind, int32_t arg, int32_t remark, const char* video, const char* subtitles) {
  const bool dragging = Dragging();
  switch (kind) {
    case kPageEnter:
      Recolour(link, kLinkHoverColour);
      SetCursor(dragging ? "CS_CUSTOM_ACTION" : "CS_ACTION");
      RemarkId(remark);
      break;
    case kPageLeave:
      Recolour(link, kPageTextColour);
      SetCursor(dragging ? "CS_CUSTOM" : "CS_NORMAL");
      Remark(" ");
      break;
    case kPageClic:
      // Only the left button (arg 1) plays the video; any other button leaves the link as it is.
      if (arg != 1) break;
      Recolour(link, kPageTextColour);
      NotebookHost().PlayBookVideo(video, subtitles);
      SetCursor(Dragging() ? "CS_CUSTOM" : "CS_NORMAL");
      break;
    default: break;
  }
}

void HoverPicture(CWidget* picture, int32_t kind, const std::string& remark) {
  if (kind == kPageEnter) {
    CBookPage::SetFrame(picture, 1);
    Remark(remark.c_str());
  } else if (kind == kPageLeave) {
    CBookPage::SetFrame(picture, 0);
    Remark(" ");
  }
}

std::string TwoTexts(int32_t first, int32_t second) { return std::string(Text(first)) + "\r\n" + Text(second); }

void SheetCursor(int32_t kind, const char* sheet) {
  if (IsDragged(sheet))
    SetCursor(kind == kPageEnter ? "CS_CUSTOM_ACTION" : "CS_CUSTOM_NOACTION");
  else if (Dragging())
    SetCursor("CS_CUSTOM_NOACTION");
}

void TwoSheetsCursor(int32_t kind, const char* first, const char* second, int32_t shown) {
  // Example: with shown 1 the first sheet is already in, so only the second sheet in hand gets the
  // action cursor; with shown 3 both are in, and nothing in hand changes the cursor.
  if (((shown & 1) == 0 && IsDragged(first)) || ((shown & 2) == 0 && IsDragged(second)))
    SetCursor(kind == kPageEnter ? "CS_CUSTOM_ACTION" : "CS_CUSTOM_NOACTION");
  else if (shown != 3 && Dragging())
    SetCursor("CS_CUSTOM_NOACTION");
}

CWidget* AddZone(CWidgetContainer* container, const char* name, const float pixels[4]) {
  if (!container) return nullptr;
  float rect[4];
  CBookPage::ToFractions(container, pixels, rect);
  auto* zone = new CWidget(name, rect[0], rect[1], rect[2], rect[3], 0, -1, true, false);
  container->AddChild(zone, false);
  return zone;
}

void MoveTo(CWidgetContainer* parent, CWidget* window, float x, float y) {
  if (!parent || !window) return;
  // Width and height stay zero because SetPosition uses only the converted origin.
  const float pixels[4] = {x, y, 0.0f, 0.0f};
  float rect[4];
  CBookPage::ToFractions(parent, pixels, rect);
  window->SetPosition(rect[0], rect[1]);
}

void SetWindowDrawn(CWidget* window, bool drawn) {
  if (window) window->SetDrawn(drawn);
}

void SetWindowEnabled(CWidget* window, bool enabled) {
  if (window) window->Enable(enabled);
}

void PlaceBackgroundAtOrigin(CWidgetContainer* page) {
  // The same background item is attached again with placement 0, which moves it to the widget's
  // origin; a missing page or item leaves things as they were.
  if (CItem* background = page ? page->GetItem() : nullptr) page->SetItem(background, 0, false);
}

void ShowRootWindow(const char* name, bool shown) { SetWindowShown(NotebookHost().FindRootWindow(name), shown, shown); }

bool ReadRingPointer(float centreX, float centreY, CRingPointer& p) {
  NotebookHost().GetMouse(p.x, p.y);
  p.dx = p.x - centreX;
  p.dy = p.y - centreY;
  p.length = std::sqrt(p.dx * p.dx + p.dy * p.dy);
  // The zero length is caught before any division, because FollowRing divides by it.
  if (p.length == 0.0f) return false;
  const int32_t ix = int32_t(p.dx), iy = int32_t(p.dy);
  // An ix of 0 gives 90 degrees without dividing by zero. Example: dx 10, dy -10 (right of and
  // above the centre) gives b 45 and theta 45; dx -10, dy 10 (left and below) gives 180 + 45 =
  // 225.
  const double b = ix == 0 ? 90.0 : std::atan(double(std::abs(iy)) / double(std::abs(ix))) * 180.0 / M_PI;
  if (p.x <= centreX)
    p.theta = p.y <= centreY ? 180.0 - b : 180.0 + b;
  else
    p.theta = p.y > centreY ? 360.0 - b : b;
  return true;
}

void FollowRing(CWidgetContainer* page, CWidget* zone, float centreX, float centreY, const CRingPointer& p,
                float radius) {
  // The unit vector (dx, dy) / length scaled to the radius gives the ring point, and subtracting
  // 15 on each axis turns it into the corner of a 30 x 30 zone. Example: centre (500, 400), radius
  // 100, pointer straight to the right: the corner is (585, 385).
  MoveTo(page, zone, centreX + radius * p.dx / p.length - 15.0f, centreY + radius * p.dy / p.length - 15.0f);
}

// Example: g -1, p 0, c 1 gives g 0; then p 1, c 2 gives g 1; a jump from p 2 to c 5 has c - p of
// 3, so g stays 1. With c equal to p, p - 1 <= g and g < c - 1 cannot both hold, so the extent
// stays the same.
void GrowArcs(int32_t c, int32_t p, int32_t& g, int32_t& d) {
  if (c - p >= 0 && c - p <= 2 && p - 1 <= g && g < c - 1)
    g = c - 1;
  else if ((c == 0 || c == 1) && (p == 34 || p == 35) && g >= p - 1)
    g = 35;
  if (p - c >= 0 && p - c <= 2 && 34 - p <= d && d < 34 - c)
    d = 34 - c;
  else if ((c == 34 || c == 35) && (p == 0 || p == 1) && d >= 34 - p)
    d = 35;
}

void SendCommand(const char* name, const char* argument) { NotebookHost().Command(name, argument); }

CWidget* AddSpriteWindow(CWidgetContainer* container, const char* windowName, const char* spriteName,
                         const char* file, int32_t period, const float pixels[4], int32_t placement, bool follow) {
  if (!container) return nullptr;
  CWidget* window = AddZone(container, windowName, pixels);
  window->Enable(false);
  auto* sprite = new CSprItem();
  // The eighth argument is true only for period -1. If Create fails, the sprite has not been
  // handed to the window, so it is deleted here.
  if (sprite->Create(spriteName, file, period, 0.0f, 0.0f, 1024, 768, period == -1, false))
    window->SetItem(sprite, placement, follow);
  else
    delete sprite;
  return window;
}

void PlayOnce(CWidget* window, int32_t from) {
  CSprItem* sprite = CBookPage::SpriteOf(window);
  if (!sprite) return;
  CBookPage::SetFrame(window, from);
  sprite->SetLoop(false);
  // The countdown is rearmed only when the sprite was idle, so a sprite that is already playing
  // keeps its frame timer while it jumps to `from`.
  if (!sprite->IsAnimating()) sprite->RearmCountdown();
  sprite->Animate(true);
}

void StillAt(CWidget* window, int32_t frame) {
  CSprItem* sprite = CBookPage::SpriteOf(window);
  if (!sprite) return;
  CBookPage::SetFrame(window, frame);
  sprite->Animate(false);
  sprite->SetLoop(false);
}

void SetItemVisible(CWidget* window, bool visible) {
  if (CItem* item = window ? window->GetItem() : nullptr) item->SetVisible(visible);
}

void ShowMouseCursor(bool shown) {
  if (CCore* core = GetCoreInstance()) core->ShowCursor(shown);
}

bool PlayedOut(CWidget* window) {
  CSprItem* sprite = CBookPage::SpriteOf(window);
  // The last frame is GetFrameCount() - 1, and a period of zero or less counts as stopped.
  return !sprite || sprite->GetFramePeriod() <= 0 || sprite->GetFrame() >= sprite->GetFrameCount() - 1;
}

bool ReadFlags(win32::FILE* file, int32_t* flags, int32_t count, const char* page) {
  // The values are read into a temporary vector and copied only once all `count` have arrived, so
  // a short file leaves `flags` unchanged.
  std::vector<int32_t> read(size_t(count), 0);
  for (int32_t& value : read)
    if (!ReadInt32(file, value)) {
      LogMessage("Notebook: %s: the saved flags are cut short\n", page);
      return false;
    }
  std::copy(read.begin(), read.end(), flags);
  return true;
}

void TakeSheet() { NotebookHost().Command("LeaveDraggedItem", ""); }

void LaySheet(const char* sheetFlag, const char* spreadFlag) {
  TakeSheet();
  SetScriptVar(spreadFlag, 1.0f);
  SetScriptVar(sheetFlag, 1.0f);
}

void SheetLaidSound() { NotebookHost().SoundEvent("N_Int_GlisserPapierCarnet", 0); }

}  // namespace notebook
