/*
 * Keeps the stored description of one media viewer element and turns it into a live item inside a
 * widget each time CreateWidget is called. CreateWidget presets a widget rectangle in screen
 * fractions, CreateItem builds the item for the element's kind and may fill that rectangle from
 * sprite frames, then the widget takes the item. Pictures and sprite loop, zone and countdown
 * queries go through the CMediaViewerItems services returned by GetMediaViewerItems, while sprites
 * come from the sprite part maker. When a picture or sprite cannot be made, an empty item of the
 * same name stands in so the element still gets a widget.
 */
#include "engine/ui/media_viewer_element.h"
#include "engine/core/core.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/picture_items.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "engine/base/log.h"
#include "engine/files/string_manager.h"
#include "engine/render/color.h"
#include "engine/ui/button_item.h"
#include "engine/ui/list_box_item.h"
#include "engine/ui/media_viewer.h"
#include "engine/ui/save_item.h"
#include "engine/ui/slider_item.h"
#include "engine/ui/sprite_part.h"
#include "engine/ui/text_input_box.h"
#include "engine/ui/text_item.h"
#include "engine/ui/text_list_box.h"
#include "engine/ui/widget.h"
#include "engine/world/world_host.h"

namespace {

// Services installed by SetMediaViewerItems; while null, GetMediaViewerItems hands out the
// engine's own static set, so it never returns null.
CMediaViewerItems* g_items = nullptr;

// A composed text holds at most this many characters; longer ones are cut.
constexpr size_t kTextLimit = 1023;

// Returns "" rather than null when there are no string tables, the id is negative (such as the
// unset -1) or the tables hold no string for it, so callers can concatenate the result directly.
const char* TableText(int32_t id) {
  CStringManager* strings = GetWorldHost()->GetStringManager();
  const char* text = strings && id >= 0 ? strings->GetString(static_cast<uint32_t>(id)) : nullptr;
  return text ? text : "";
}

// The pattern takes one %d; the formatted name is cut to 63 characters by the 64-byte buffer, for
// example ("MV_Pic%d", 7) gives "MV_Pic7".
std::string IndexedName(const char* pattern, int32_t index) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, index);
  return name;
}

// Null, empty, "-" and "--" all count as no name.
bool IsNoName(const char* name) {
  return !name || !*name || std::string(name) == "-" || std::string(name) == "--";
}

}  // namespace

CMediaViewerItems::~CMediaViewerItems() = default;
namespace {
// The engine's own items: JPEG pictures on the core's item layer and sprite
// items.
class CEngineMediaItems final : public CMediaViewerItems {
 public:
  CItem* NewPicture(const char* name, const char* file, float x, float y) override {
    CCore* core = GetCoreInstance();
    if (!core) return nullptr;
    auto* picture = new CJpegItem();
    if (picture->Create(name, file, &core->GetScreenSurface(), x, y)) return picture;
    delete picture;
    return nullptr;
  }
  bool GetSpriteZone(CItem* sprite, int32_t zone[4]) override {
    auto* item = dynamic_cast<CSprItem*>(sprite);
    return item && item->GetZone(zone);
  }
  void SetSpriteLoop(CItem* sprite, bool loop) override {
    if (auto* item = dynamic_cast<CSprItem*>(sprite)) item->SetLoop(loop);
  }
  bool IsSpriteAnimating(CItem* sprite) override {
    auto* item = dynamic_cast<CSprItem*>(sprite);
    return item && item->IsAnimating();
  }
  void RearmSpriteCountdown(CItem* sprite) override {
    if (auto* item = dynamic_cast<CSprItem*>(sprite)) item->RearmCountdown();
  }
};
}  // namespace

CMediaViewerItems* GetMediaViewerItems() {
  static CEngineMediaItems engine;
  return g_items ? g_items : &engine;
}
void SetMediaViewerItems(CMediaViewerItems* items) { g_items = items; }

CMediaViewerElement::CMediaViewerElement(int32_t kind_, const char* name_, int32_t index_, int32_t x_, int32_t y_,
                                         int32_t hintId_)
    : kind(kind_), x(x_), y(y_), hintId(hintId_), index(index_) {
  // An unnamed element gets a generated name, for example index 3 gives "MV_WMedia3", and starts
  // with notify off, so CreateWidget leaves its widget disabled.
  if (IsNoName(name_)) {
    name = IndexedName("MV_WMedia%d", index);
    notify = false;
  } else {
    name = name_;
  }
}

CMediaViewerElement::~CMediaViewerElement() { DestroyWidget(); }

void CMediaViewerElement::DestroyWidget() {
  delete widget;
  widget = nullptr;
}

CWidget* CMediaViewerElement::ReleaseWidget() {
  CWidget* released = widget;
  widget = nullptr;
  return released;
}

std::string CMediaViewerElement::ComposeText() const {
  std::string text;
  // A score text is the table text, a space and the number itself, for example text "Score" with
  // textId2 = 120 gives "Score 120".
  if (kind == kMediaScoreText) {
    text = std::string(TableText(textId)) + " " + std::to_string(textId2);
  } else {
    // Id -2 selects literalText; each of textId2 and textId3 that is set is appended after a blank
    // line, so ids for "A", "B" and -1 give "A\r\n\r\nB".
    text = textId == -2 ? literalText : TableText(textId);
    for (int32_t id : {textId2, textId3})
      if (id != -1) text += std::string("\r\n\r\n") + TableText(id);
  }
  if (text.size() > kTextLimit) text.resize(kTextLimit);
  return text;
}

void CMediaViewerElement::StopSpriteOnFrame(CItem* sprite) const {
  // Only real sprite parts are touched; placeholders and null are left alone.
  if (!IsSpritePart(sprite)) return;
  // An out-of-range frame leaves the sprite on whatever frame it already shows, but it is still
  // stopped below.
  if (frame >= 0 && frame < SpriteFrameCount(sprite)) GetSpritePartMaker()->SetFrame(sprite, frame);
  if (CMediaViewerItems* items = GetMediaViewerItems()) items->SetSpriteLoop(sprite, false);
  SetSpriteAnimated(sprite, false);
}

namespace {

// What an element shows when its picture or sprite cannot be made.
class CEmptyMediaItem : public CItem {
 public:
  using CItem::CItem;
};

// Can return null when allocation fails; otherwise the item has a zero rectangle and the given
// kind and name.
CItem* EmptyItem(int32_t kind, const char* name) {
  auto* item = new (std::nothrow) CEmptyMediaItem(kind);
  if (item) item->Init(name, 0.0f, 0.0f, 0.0f, 0.0f);
  return item;
}

}  // namespace

bool CMediaViewerElement::IsSpritePart(CItem* item) {
  // Placeholders are CEmptyMediaItem instances, so this dynamic_cast is what separates them from
  // sprites the maker built.
  return item && GetSpritePartMaker() && !dynamic_cast<CEmptyMediaItem*>(item);
}

CItem* CMediaViewerElement::NewPictureItem(const char* name, const char* file, bool placeholder) {
  CMediaViewerItems* items = GetMediaViewerItems();
  CItem* picture = items ? items->NewPicture(name, file, 0.0f, 0.0f) : nullptr;
  if (!items) LogMessage("MediaViewer : pas d'images, %s n'est pas affichee !\n", file ? file : "");
  // Without `placeholder` a failed picture stays null; with it, an empty picture-kind item takes
  // its place.
  return picture || !placeholder ? picture : EmptyItem(kItemJpeg, name);
}

CItem* CMediaViewerElement::NewSpriteItem(const char* name, const char* file, int32_t period, bool fit) {
  CWorldHost* host = GetWorldHost();
  // The screen size is passed as the reference size, so the sprite's rectangle comes back in
  // fractions of this screen.
  CItem* sprite = NewSpritePart(name, file, period, 0.0f, 0.0f, host->GetScreenWidth(), host->GetScreenHeight(), fit);
  // The log line is written only when there is no sprite part maker at all, not when a file merely
  // fails to load.
  if (!sprite && !GetSpritePartMaker()) LogMessage("MediaViewer : pas de sprites, %s n'est pas affiche !\n", file);
  return sprite ? sprite : EmptyItem(kItemSprite, name);
}

void CMediaViewerElement::GetFramesRect(CItem* sprite, int32_t rect[4]) {
  CWorldHost* host = GetWorldHost();
  const int32_t sw = host->GetScreenWidth(), sh = host->GetScreenHeight();
  CSpritePartMaker* maker = IsSpritePart(sprite) ? GetSpritePartMaker() : nullptr;
  CMediaViewerItems* items = maker ? GetMediaViewerItems() : nullptr;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  // A placeholder or a missing maker gives a count of 0, and the loop below still runs once on the
  // item's own rectangle.
  const int32_t count = sprite && maker ? maker->GetFrameCount(sprite) : 0;
  // Frames are visited from last to first so the sprite ends on frame 0; a null sprite skips the
  // loop and yields {0, 0, 0, 0}.
  for (int32_t f = std::max(count, 1) - 1; f >= 0 && sprite; --f) {
    if (maker) maker->SetFrame(sprite, f);
    // The item's own rectangle in pixels is the default zone, which the services may replace with
    // the current frame's zone.
    int32_t zone[4] = {CItem::ToPixels(sprite->GetX(), sw), CItem::ToPixels(sprite->GetY(), sh),
                       CItem::ToPixels(sprite->GetW(), sw), CItem::ToPixels(sprite->GetH(), sh)};
    // A frame whose zone the services cannot report is left out of the union.
    if (items && !items->GetSpriteZone(sprite, zone)) continue;
    // The union of frames is built from edges, for example zones {10,20,30,40} and {0,25,50,10}
    // give left 0, top 20, right 50, bottom 60, so the result is {0,20,50,40}.
    const int32_t l = zone[0], t = zone[1], r = zone[0] + zone[2], b = zone[1] + zone[3];
    if (!any) {
      left = l, top = t, right = r, bottom = b;
      any = true;
    } else {
      left = std::min(left, l), top = std::min(top, t), right = std::max(right, r), bottom = std::max(bottom, b);
    }
  }
  rect[0] = left;
  rect[1] = top;
  rect[2] = right - left;
  rect[3] = bottom - top;
}

// `rect` arrives as {x, y, -1, -1} in screen fractions, and a kind may overwrite it; autoPlace is
// cleared whenever the rectangle was taken from sprite frames so that the widget keeps it.
CItem* CMediaViewerElement::CreateItem(int32_t scriptHandle, CMediaViewerInterface* owner, float rect[4],
                                       bool& autoPlace) {
  CWorldHost* host = GetWorldHost();
  const float sw = host->GetScreenWidth(), sh = host->GetScreenHeight();
  const CColor32 textColour(colour);
  switch (kind) {
    case kMediaText:
    case kMediaScoreText: {
      auto* text = new (std::nothrow) CTxtItem();
      if (!text) return nullptr;
      const std::string composed = ComposeText();
      const std::string itemName = IndexedName(kind == kMediaText ? "MV_Txt%d" : "MV_TxtScore%d", index);
      // A set height boxes the text, which then uses fixed alignment values of 2 and the height as
      // a fraction; unboxed text uses the element's alignment and a height of -1.
      const bool boxed = height != -1;
      text->Create(itemName.c_str(), composed.c_str(), static_cast<uint8_t>(font & 0xff), &textColour, 0.0f, 0.0f,
                   boxed ? 2 : alignment, boxed ? 2 : 0, width / sw, boxed ? height / sh : -1.0f);
      return text;
    }
    case kMediaTextInput: {
      auto* input = new (std::nothrow) CTextInputBox();
      if (!input) return nullptr;
      input->Create(IndexedName("MV_TxtInput%d", index).c_str(), 0.0f, 0.0f, width / sw,
                    height == -1 ? -1.0f : height / sh, static_cast<uint8_t>(font & 0xff), activeColour,
                    inactiveColour, disabledColour, -1, true);
      input->SetMaxLength(256);
      // Enter in any input element goes to the interface that displayed a page last, not to this
      // element.
      input->SetCallback([](CTextInputBox* box, const char* text) { MediaViewerReturnCallback(box, text); });
      return input;
    }
    case kMediaPicture:
      return NewPictureItem(IndexedName("MV_Pic%d", index).c_str(), file.c_str(), true);
    case kMediaSprite: {
      CItem* sprite = NewSpriteItem(IndexedName("MV_Spr%d", index).c_str(), file.c_str(), framePeriod, false);
      StopSpriteOnFrame(sprite);
      // Without an explicit position, the widget covers the union of all frames; even indices of
      // rect are divided by the screen width and odd ones by its height.
      if (sprite && (x == -1 || y == -1)) {
        int32_t frames[4];
        GetFramesRect(sprite, frames);
        for (int i = 0; i < 4; ++i) rect[i] = frames[i] / (i % 2 ? sh : sw);
        autoPlace = false;
      }
      return sprite;
    }
    case kMediaButton: {
      auto* button = new (std::nothrow) CButtonItem2();
      if (!button) return nullptr;
      const std::string itemName = IndexedName("MV_Button%d", index);
      // Only a button with both coordinates set is positioned by Create; otherwise its rectangle
      // comes from its sprite's frames.
      const bool placed = x != -1 && y != -1;
      button->Create(itemName.c_str(), placed ? x / sw : 0.0f, placed ? y / sh : 0.0f, file.c_str(), nullptr, 0,
                     -1.0f, 0, 0, 0.0f, false, false, placed);
      button->SetNotify(false, nullptr);
      button->latchMode = buttonType;
      if (!placed) {
        int32_t frames[4];
        GetFramesRect(button->GetSprite(), frames);
        for (int i = 0; i < 4; ++i) rect[i] = frames[i] / (i % 2 ? sh : sw);
        autoPlace = false;
      }
      return button;
    }
    case kMediaSlider: {
      CItem* knob = NewSpriteItem(IndexedName("MV_Slider%d", index).c_str(), file.c_str(), -1, true);
      // Centres the knob at sliderLength * sliderValue percent past x, for example with a screen
      // width of 800, x 100, knob width 0.05, length 200 and value 50, the result is 0.125 - 0.025
      // + 0.125 = 0.225.
      if (knob) rect[0] = x / sw - knob->GetW() * 0.5f + (sliderLength * sliderValue * 0.01f) / sw;
      return knob;
    }
    case kMediaList: {
      auto* list = new (std::nothrow) CLstBoxItem();
      if (!list) return nullptr;
      // The list keeps the element's own name, while its widget gets a "W" prefix in CreateWidget.
      list->Create(name.c_str(), 0.0f, 0.0f, width / sw, height / sh, static_cast<uint8_t>(font & 0xff),
                   lineHeight / sh, activeColour, inactiveColour, disabledColour, -1, focusColour);
      list->SetScriptHandle(scriptHandle);
      list->SetNotify(true, owner);
      // The scroll bar is optional: if it cannot be made, it is freed and the list goes on without
      // one.
      if (listBarX != -1) {
        auto* bar = new (std::nothrow) CSliderItem();
        if (bar && bar->Create(IndexedName("MV_ListSlider%d", index).c_str(), listBarX / sw, listBarY / sh,
                               listBarW / sw, listBarH / sh, listUp.c_str(), listDown.c_str(), listThumb.c_str()))
          list->SetScrollBar(bar);
        else
          delete bar;
      }
      return list;
    }
    case kMediaSaveSlot: {
      auto* slot = new (std::nothrow) CSaveItem();
      if (!slot) return nullptr;
      // A save slot places itself, and the widget size is taken straight from the element's width
      // and height.
      slot->Create(IndexedName("MV_SaveItem%d", index).c_str(), x / sw, y / sh);
      rect[2] = width / sw;
      rect[3] = height / sh;
      return slot;
    }
    case kMediaTextListBox: {
      // The box and its scroll bar, just right of it and as high; the box
      // moves its bar with it when the widget places it. Without either
      // the element has no widget.
      auto box = std::unique_ptr<CTextListBoxItem>(new (std::nothrow) CTextListBoxItem());
      // Both parts are held by unique_ptr, so any early return frees whatever was already
      // allocated.
      auto bar = std::unique_ptr<CSliderItem>(new (std::nothrow) CSliderItem());
      if (!box || !bar || !box->Init(IndexedName("MV_WTBL%d", index).c_str(), 0.0f, 0.0f, width / sw, height / sh))
        return nullptr;
      box->SetMaxEntries(entryLimit);
      if (!bar->Create(IndexedName("MV_WTBLSlider%d", index).c_str(), (width + 1) / sw, 0.0f, 30.0f / sw,
                       height / sh, boxUp.c_str(), boxDown.c_str(), boxThumb.c_str()))
        return nullptr;
      box->SetScrollBar(bar.release());
      return box.release();
    }
    default:
      return nullptr;
  }
}

CWidget* CMediaViewerElement::CreateWidget(int32_t scriptHandle, CMediaViewerInterface* owner) {
  // Any earlier widget, and through it its item, is deleted before the new one is built.
  DestroyWidget();
  CWorldHost* host = GetWorldHost();
  const float sw = host->GetScreenWidth(), sh = host->GetScreenHeight();
  float rect[4] = {x / sw, y / sh, -1.0f, -1.0f};
  bool autoPlace = true;
  CItem* item = CreateItem(scriptHandle, owner, rect, autoPlace);
  // Only an unknown kind or a failed allocation gets here; failed files still yield placeholder
  // items.
  if (!item) return nullptr;
  const bool wrapped = kind == kMediaList || kind == kMediaTextListBox;
  const std::string widgetName = wrapped ? "W" + name : name;
  widget = new (std::nothrow)
      CWidget(widgetName.c_str(), rect[0], rect[1], rect[2], rect[3], kAnchorPosition, hintId, true, false);
  // The item is not yet owned by anything, so it is freed here when the widget cannot be made.
  if (!widget) {
    delete item;
    return nullptr;
  }
  widget->SetItem(item, kPlacementDefault, autoPlace);
  // A disabled widget takes no input, which is how unnamed elements (notify false) stay inert.
  if (widget->IsEnabled() != notify) widget->Enable(notify);
  widget->SetDrawn(visible);
  return widget;
}

void MediaViewerReturnCallback(CItem* item, const char* text) {
  // Does nothing when no interface has displayed a page.
  if (CMediaViewerInterface* viewer = CMediaViewerInterface::GetLastDisplaying()) viewer->OnTextReturn(item, text);
}
