// The media viewer's command language: a command name (any letter case)
// and a parameter text of KEY=value fields read in a fixed order.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/ui/button_item.h"
#include "engine/ui/list_box_item.h"
#include "engine/ui/media_viewer.h"
#include "engine/ui/media_viewer_params.h"
#include "engine/ui/sprite_part.h"
#include "engine/ui/text_item.h"
#include "engine/ui/text_list_box.h"
#include "engine/ui/widget.h"
#include "engine/world/world_host.h"

namespace {

// Compares without regard to letter case, so a script's "displaypage" runs the same branch as
// "DisplayPage".
bool Is(const char* command, const char* name) { return strcasecmp(command, name) == 0; }

// The NAME of an entry added to a text list box keeps at most this many
// characters.
constexpr size_t kEntryNameLimit = 215;

// The text list boxes' backups, by name: one table for the program, shared
// by every viewer and kept when one closes.
struct CTextListBackup {
  // Entries are held by value, so a backup does not change when the box it came from changes or
  // closes.
  CTextListBoxItem::Entries entries;
  int32_t scrollLine = 0;
};
std::map<std::string, CTextListBackup>& TextListBackups() {
  // A function-local static is built on first use and lives to program exit; a second backup under
  // the same word overwrites the first.
  static std::map<std::string, CTextListBackup> backups;
  return backups;
}

// The four numbers R, G, B, A as a colour word; a number outside 0..255
// counts as 255.
uint32_t ColourWord(int32_t r, int32_t g, int32_t b, int32_t a) {
  // Any out-of-range value becomes 255, including negatives: R=-1 gives a full red channel, not
  // zero.
  auto channel = [](int32_t v) { return static_cast<uint32_t>(v < 0 || v > 255 ? 255 : v); };
  // Packs A into the top byte, then R, G and B, so R=255 G=0 B=0 A=255 gives 0xffff0000.
  return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

uint32_t ReadColour(const char* argument) {
  // These are the values for any field that ScanParams leaves unset, so a colour without A comes
  // out opaque.
  int32_t r = 0, g = 0, b = 0, a = 255;
  ScanParams(argument, "R=%d G=%d B=%d A=%d", {&r, &g, &b, &a});
  return ColourWord(r, g, b, a);
}

int32_t ReadAlignment(const std::string& word) {
  if (strcasecmp(word.c_str(), "LEFT") == 0) return 0;
  if (strcasecmp(word.c_str(), "RIGHT") == 0) return 1;
  if (strcasecmp(word.c_str(), "CENTER") == 0) return 2;
  // Any other word, including the empty one left when A= is absent, gives 4.
  return 4;
}

// The widget name of a page button's Add command, in any letter case.
const char* PageButtonName(const char* command) {
  // Each row pairs an Add command with the fixed element name its button gets.
  static const char* const kButtons[][2] = {{"AddButtonFirstPage", "MV_FirstPage"},
                                            {"AddButtonPreviousPage", "MV_PreviousPage"},
                                            {"AddButtonNextPage", "MV_NextPage"},
                                            {"AddButtonLastPage", "MV_LastPage"}};
  for (const auto& button : kButtons)
    if (Is(command, button[0])) return button[1];
  return nullptr;
}

// Copies the new file name's sprite into the element's widget when it
// differs, then leaves the item still on the element's first frame.
CItem* ReplaceSprite(CMediaViewerElement& element, const std::string& file) {
  // Without a widget nothing changes and null comes back; the element's file field is never
  // touched here.
  CWidget* widget = element.GetWidget();
  if (!widget) return nullptr;
  // An empty name, or the same file again, keeps the current item; only the frame is reset below.
  if (!file.empty() && file != element.file) {
    CItem* old = widget->GetItem();
    // The old item's name is copied before DestroyItem, because the old pointer is gone
    // afterwards; a widget without an item gives "MV_Spr".
    const std::string name = old ? old->GetName() : "MV_Spr";
    CItem* sprite = CMediaViewerElement::NewSpriteItem(name.c_str(), file.c_str(), element.framePeriod, false);
    widget->DestroyItem();
    widget->SetItem(sprite, kPlacementDefault, true);
  }
  // The item is read again because the branch above may have replaced it.
  CItem* sprite = widget->GetItem();
  element.StopSpriteOnFrame(sprite);
  return sprite;
}

}  // namespace

// The default page is searched first, then the pages in order, taking FindElement's single result
// from each, so the list holds at most one element per page.
std::vector<CMediaViewerElement*> CMediaViewerInterface::AllNamed(const char* name) {
  std::vector<CMediaViewerElement*> found;
  if (CMediaViewerElement* element = FindElement(m_defaultPage, name)) found.push_back(element);
  for (CMediaViewerPage& page : m_pages)
    if (CMediaViewerElement* element = FindElement(page, name)) found.push_back(element);
  return found;
}

// With kind -1 a name match alone is enough, even for an element without a widget; otherwise the
// kind must match and a widget must exist. A match in the default page hides any in the pages.
CMediaViewerElement* CMediaViewerInterface::FirstFound(const char* name, int32_t kind) {
  auto match = [&](CMediaViewerPage& page) -> CMediaViewerElement* {
    for (auto& element : page.elements)
      if (element->name == name && (kind == -1 || (element->kind == kind && element->GetWidget())))
        return element.get();
    return nullptr;
  };
  if (CMediaViewerElement* element = match(m_defaultPage)) return element;
  for (CMediaViewerPage& page : m_pages)
    if (CMediaViewerElement* element = match(page)) return element;
  return nullptr;
}

const char* CMediaViewerInterface::Answer(std::string text) {
  // The returned pointer stays valid only until the next Answer call, which overwrites m_answer.
  m_answer = std::move(text);
  return m_answer.c_str();
}

bool CMediaViewerInterface::PageCommand(const char* command, const char* text, bool hasText) {
  // Without a text this branch is skipped, the group answers false, and the command goes on to the
  // other groups and then the root.
  if (Is(command, "SetDefaultBackground") && hasText) {
    std::string back;
    ScanParams(text, "BACK=%s", {&back});
    m_defaultPage.background = back;
  } else if (Is(command, "AddPage")) {
    std::string back;
    int32_t previous = -1, next = -1, time = -1;
    // Fields the text leaves out pass -1 to AddPage.
    ScanParams(text, "BACK=%s PREV=%d NEXT=%d TIME=%d", {&back, &previous, &next, &time});
    AddPage(back.c_str(), previous, next, time);
  } else if (Is(command, "DisplayPage")) {
    // With no number in the text the first page is shown.
    uint32_t n = 1;
    ScanParams(text, "%u", {&n});
    DisplayPage(n);
  } else if (Is(command, "DisplayFirstPage")) {
    DisplayFirstPage();
  } else if (Is(command, "DisplayLastPage")) {
    DisplayLastPage();
  } else if (Is(command, "DisplayPreviousPage")) {
    DisplayPreviousPage();
  } else if (Is(command, "DisplayNextPage")) {
    DisplayNextPage();
  } else if (Is(command, "SetPageTransition")) {
    // No text, or a text starting with '1', turns transitions on; any other text, such as "0" or
    // "yes", turns them off.
    m_pageTransition = !hasText || text[0] == '1';
  } else if (Is(command, "QuitIfClick")) {
    // No text or '1' gives mode 1, '2' gives mode 2, anything else 0; the latch is cleared
    // whatever mode is chosen.
    m_quitMode = !hasText || text[0] == '1' ? 1 : text[0] == '2' ? 2 : 0;
    m_quitLatch = false;
  } else if (Is(command, "ShowCursor")) {
    // Only a text starting with '0' hides the cursor; the core's cursor state follows at once when
    // a core exists.
    m_cursorShown = !(hasText && text[0] == '0');
    if (CCore* core = GetCoreInstance()) core->GetCursorState().Set(m_cursorShown);
  } else if (Is(command, "SetButtonType") && hasText) {
    int32_t type = 0;
    ScanParams(text, "TYPE=%d", {&type});
    // Any type but 1 becomes 0, so TYPE=2 gives 0; the value is copied into buttons when they are
    // added, so it affects later buttons only.
    m_buttonType = type == 1 ? 1 : 0;
  } else if (Is(command, "SetTextColor") && hasText) {
    // Text colour is copied into texts and text entries when they are added; elements already
    // added keep the colour they had.
    m_textColour = ReadColour(text);
  } else if (Is(command, "SetListActiveColor") && hasText) {
    m_listActive = ReadColour(text);
  } else if (Is(command, "SetListInactiveColor") && hasText) {
    m_listInactive = ReadColour(text);
  } else if (Is(command, "SetListDisabledColor") && hasText) {
    m_listDisabled = ReadColour(text);
  } else if (Is(command, "SetListFocusColor") && hasText) {
    m_listFocus = ReadColour(text);
  } else {
    return false;
  }
  return true;
}

bool CMediaViewerInterface::AddCommand(const char* command, const char* text, bool hasText) {
  std::string name, file, word;
  int32_t x = 0, y = 0, hint = -1;
  // Text entries and lists: their box, font and the four list colours.
  auto setBox = [this](CMediaViewerElement* element, int32_t w, int32_t h, uint32_t font) {
    element->width = w;
    element->height = h;
    element->font = font;
    element->activeColour = m_listActive;
    element->inactiveColour = m_listInactive;
    element->disabledColour = m_listDisabled;
    element->focusColour = m_listFocus;
  };
  // The two commands share a branch, but the score form reads an extra S= field between ID and W;
  // the field order is fixed.
  if ((Is(command, "AddText") || Is(command, "AddTextScore")) && hasText) {
    const bool score = Is(command, "AddTextScore");
    int32_t id = -1, s = -1, w = -1, h = -1;
    uint32_t font = 0;
    if (score)
      ScanParams(text, "NAME=%s X=%d Y=%d T=%d ID=%d S=%d W=%d H=%d F=%u A=%s",
                 {&name, &x, &y, &hint, &id, &s, &w, &h, &font, &word});
    else
      ScanParams(text, "NAME=%s X=%d Y=%d T=%d ID=%d W=%d H=%d F=%u A=%s",
                 {&name, &x, &y, &hint, &id, &w, &h, &font, &word});
    // The element goes to ReceivingPage: the last page added, or the default page before any
    // AddPage.
    CMediaViewerElement* element = AddElement(score ? kMediaScoreText : kMediaText, name.c_str(), x, y, hint);
    element->textId = id;
    if (score) element->textId2 = s;
    element->width = w;
    element->height = h;
    element->font = font;
    element->colour = m_textColour;
    element->alignment = ReadAlignment(word);
  } else if (Is(command, "AddTextInput") && hasText) {
    int32_t w = -1, h = -1;
    uint32_t font = 0;
    ScanParams(text, "NAME=%s X=%d Y=%d T=%d W=%d H=%d F=%u", {&name, &x, &y, &hint, &w, &h, &font});
    CMediaViewerElement* element = AddElement(kMediaTextInput, name.c_str(), x, y, hint);
    setBox(element, w, h, font);
    element->colour = m_textColour;
  } else if ((Is(command, "AddPicture") || Is(command, "AddButton")) && hasText) {
    ScanParams(text, "NAME=%s X=%d Y=%d T=%d FILE=%s", {&name, &x, &y, &hint, &file});
    const bool button = Is(command, "AddButton");
    CMediaViewerElement* element = AddElement(button ? kMediaButton : kMediaPicture, name.c_str(), x, y, hint);
    element->file = file;
    if (button) element->buttonType = m_buttonType;
  } else if (Is(command, "AddSprite") && hasText) {
    int32_t fps = -1, frame = 0;
    ScanParams(text, "NAME=%s X=%d Y=%d T=%d FILE=%s FPS=%d FRAME=%d", {&name, &x, &y, &hint, &file, &fps, &frame});
    CMediaViewerElement* element = AddElement(kMediaSprite, name.c_str(), x, y, hint);
    element->file = file;
    element->framePeriod = fps;
    element->frame = frame;
  } else if (const char* pageButton = hasText ? PageButtonName(command) : nullptr) {
    ScanParams(text, "X=%d Y=%d T=%d FILE=%s", {&x, &y, &hint, &file});
    CMediaViewerElement* element = AddElement(kMediaButton, pageButton, x, y, hint);
    element->file = file;
    element->buttonType = m_buttonType;
  } else if (Is(command, "AddSlider")) {
    int32_t w = 0, v = 0;
    ScanParams(text, "NAME=%s X=%d Y=%d W=%d V=%d T=%d FILE=%s", {&name, &x, &y, &w, &v, &hint, &file});
    CMediaViewerElement* element = AddElement(kMediaSlider, name.c_str(), x, y, hint);
    element->sliderLength = w;
    // The value is kept in 0..100, so V=150 stores 100 and V=-5 stores 0.
    element->sliderValue = std::clamp(v, 0, 100);
    element->file = file;
  } else if (Is(command, "AddList")) {
    // LH defaults to 30 when the text lacks it.
    int32_t w = 0, h = 0, lh = 30;
    uint32_t font = 0;
    ScanParams(text, "NAME=%s X=%d Y=%d W=%d H=%d F=%u T=%d LH=%d", {&name, &x, &y, &w, &h, &font, &hint, &lh});
    CMediaViewerElement* element = AddElement(kMediaList, name.c_str(), x, y, hint);
    setBox(element, w, h, font);
    element->lineHeight = lh;
  } else if (Is(command, "AddListSlider")) {
    int32_t bx = -1, by = -1, bw = -1, bh = -1;
    std::string up, thumb, down;
    ScanParams(text, "NAME=%s X=%d Y=%d W=%d H=%d UP=%s SLIDER=%s DOWN=%s",
               {&name, &bx, &by, &bw, &bh, &up, &thumb, &down});
    // No element is added: the bar fields go on the first element of that name, of any kind and
    // even without a widget; an unknown name is ignored.
    if (CMediaViewerElement* element = FirstFound(name.c_str(), -1)) {
      element->listBarX = bx, element->listBarY = by, element->listBarW = bw, element->listBarH = bh;
      element->listUp = up, element->listThumb = thumb, element->listDown = down;
    }
  } else if (Is(command, "AddSaveItem")) {
    int32_t w = 0, h = 0;
    ScanParams(text, "NAME=%s X=%d Y=%d W=%d H=%d T=%d", {&name, &x, &y, &w, &h, &hint});
    CMediaViewerElement* element = AddElement(kMediaSaveSlot, name.c_str(), x, y, hint);
    element->width = w;
    element->height = h;
  } else if (Is(command, "AddTextListBox")) {
    int32_t w = 0, h = 0, max = -1;
    std::string thumb, up, down;
    ScanParams(text, "NAME=%s X=%d Y=%d W=%d H=%d MAX=%d SLIDER=%s SLIDERUP=%s SLIDERDN=%s",
               {&name, &x, &y, &w, &h, &max, &thumb, &up, &down});
    // A text list box takes no T field, so its hint is always -1.
    CMediaViewerElement* element = AddElement(kMediaTextListBox, name.c_str(), x, y, -1);
    element->width = w;
    element->height = h;
    element->entryLimit = max;
    element->boxThumb = thumb, element->boxUp = up, element->boxDown = down;
  } else {
    return false;
  }
  return true;
}

bool CMediaViewerInterface::ChangeCommand(const char* command, const char* text, bool hasText) {
  std::string name;
  if (Is(command, "SetColor") && hasText) {
    int32_t r = 0, g = 0, b = 0, a = 255;
    ScanParams(text, "NAME=%s R=%d G=%d B=%d A=%d", {&name, &r, &g, &b, &a});
    const uint32_t colour = ColourWord(r, g, b, a);
    // Every element of that name, in the default page and in each page, takes the colour; the
    // widget's item is recoloured only when it is a text item.
    for (CMediaViewerElement* element : AllNamed(name.c_str())) {
      element->colour = colour;
      CWidget* widget = element->GetWidget();
      if (auto* item = widget ? dynamic_cast<CTxtItem*>(widget->GetItem()) : nullptr) item->colour = CColor32(colour);
    }
  } else if ((Is(command, "SetNotify") || Is(command, "SetVisible")) && hasText) {
    const bool visibility = Is(command, "SetVisible");
    // Omitting the flag leaves SetVisible showing (1) and SetNotify off (0); only exactly 1 counts
    // as true.
    int32_t flag = visibility ? 1 : 0;
    ScanParams(text, visibility ? "NAME=%s VISIBLE=%d" : "NAME=%s NOTIFY=%d", {&name, &flag});
    for (CMediaViewerElement* element : AllNamed(name.c_str())) {
      (visibility ? element->visible : element->notify) = flag == 1;
      CWidget* widget = element->GetWidget();
      if (!widget) continue;
      if (visibility) widget->SetDrawn(flag == 1);
      // Both commands enable or disable the widget, so hiding an element also stops its input, and
      // SetNotify 0 disables it while it stays drawn.
      widget->Enable(flag == 1);
    }
  } else if (Is(command, "SetPicture") && hasText) {
    std::string file;
    ScanParams(text, "NAME=%s FILE=%s", {&name, &file});
    for (CMediaViewerElement* element : AllNamed(name.c_str())) {
      // Only pictures are changed, and naming the file they already show rebuilds nothing.
      if (element->kind != kMediaPicture || file == element->file) continue;
      element->file = file;
      CWidget* widget = element->GetWidget();
      if (!widget) continue;
      // The new item keeps the old item's name, or "MV_Pic" when the widget had none.
      const std::string itemName = widget->GetItem() ? widget->GetItem()->GetName() : "MV_Pic";
      CItem* picture = CMediaViewerElement::NewPictureItem(itemName.c_str(), file.c_str(), true);
      widget->DestroyItem();
      widget->SetItem(picture, kPlacementDefault, true);
    }
  } else if ((Is(command, "SetSprite") || Is(command, "PlaySpriteAnim")) && hasText) {
    const bool play = Is(command, "PlaySpriteAnim");
    int32_t frame = 0;
    std::string file;
    // An empty SPR keeps the current sprite; FRAME defaults to 0.
    ScanParams(text, "NAME=%s FRAME=%d SPR=%s", {&name, &frame, &file});
    for (CMediaViewerElement* element : AllNamed(name.c_str())) {
      if (element->kind != kMediaSprite) continue;
      element->frame = frame;
      CItem* sprite = ReplaceSprite(*element, file);
      // The element's file is updated only after ReplaceSprite, which compares the new name
      // against the old one.
      if (!file.empty()) element->file = file;
      // SetSprite ends here with the sprite held on its frame; PlaySpriteAnim goes on only for
      // sprite-part items.
      if (!play || !CMediaViewerElement::IsSpritePart(sprite)) continue;
      CMediaViewerItems* items = GetMediaViewerItems();
      // A frame outside 0..count-1 skips SetFrame and leaves the frame that ReplaceSprite set.
      if (frame >= 0 && frame < SpriteFrameCount(sprite)) GetSpritePartMaker()->SetFrame(sprite, frame);
      if (items) {
        // The countdown is rearmed only when the sprite is not already animating, so a playing
        // sprite is not restarted; looping is always switched off.
        if (!items->IsSpriteAnimating(sprite)) items->RearmSpriteCountdown(sprite);
        items->SetSpriteLoop(sprite, false);
      }
      SetSpriteAnimated(sprite, true);
    }
  } else if ((Is(command, "SetText") || Is(command, "SetTextMultiple") || Is(command, "SetTextDirect")) &&
             hasText) {
    // SetText leaves a missing ID at 0, SetTextMultiple makes a missing ID1 -1, and SetTextDirect
    // stores -2 to mark a literal text.
    int32_t ids[3] = {0, -1, -1};
    std::string literal;
    if (Is(command, "SetText")) {
      ScanParams(text, "NAME=%s ID=%d", {&name, &ids[0]});
    } else if (Is(command, "SetTextMultiple")) {
      ids[0] = -1;
      ScanParams(text, "NAME=%s ID1=%d ID2=%d ID3=%d", {&name, &ids[0], &ids[1], &ids[2]});
    } else {
      ScanParams(text, "NAME=%s", {&name});
      ids[0] = -2;
      literal = ParamText(text);
    }
    for (CMediaViewerElement* element : AllNamed(name.c_str())) {
      // Only plain texts change; score texts are skipped.
      if (element->kind != kMediaText) continue;
      // All three ids are overwritten, so SetText resets the second and third to -1.
      element->textId = ids[0], element->textId2 = ids[1], element->textId3 = ids[2];
      if (ids[0] == -2) element->literalText = literal;
      CWidget* widget = element->GetWidget();
      if (auto* item = widget ? dynamic_cast<CTxtItem*>(widget->GetItem()) : nullptr)
        item->SetText(element->ComposeText().c_str());
    }
  } else if (Is(command, "SetButtonState")) {
    int32_t state = 0;
    ScanParams(text, "NAME=%s STATE=%d", {&name, &state});
    for (CMediaViewerElement* element : AllNamed(name.c_str())) {
      CWidget* widget = element->kind == kMediaButton ? element->GetWidget() : nullptr;
      // STATE=1 latches the button; any other value, including a missing one, unlatches it.
      if (auto* button = widget ? dynamic_cast<CButtonItem2*>(widget->GetItem()) : nullptr)
        button->SetLatched(state == 1);
    }
  } else if (Is(command, "SetWidgetGeometry") && hasText) {
    int32_t x = 0, y = 0, w = -1, h = -1;
    ScanParams(text, "NAME=%s X=%d Y=%d W=%d H=%d", {&name, &x, &y, &w, &h});
    CWorldHost* host = GetWorldHost();
    // Pixel values become fractions of the screen: with a width of 800, X=400 gives 0.5.
    const float sw = host->GetScreenWidth(), sh = host->GetScreenHeight();
    for (CMediaViewerElement* element : AllNamed(name.c_str())) {
      CWidget* widget = element->GetWidget();
      if (!widget) continue;
      // The stored position too: the root places its children from it at
      // every frame.
      widget->SetPosition(x / sw, y / sh);
      widget->SetScreenPosition(x / sw, y / sh);
      widget->SetSize(w / sw, h / sh);
    }
  } else {
    return false;
  }
  return true;
}

bool CMediaViewerInterface::ListCommand(const char* command, const char* text, bool hasText, const char*& answer) {
  std::string name;
  auto list = [&]() -> CLstBoxItem* {
    // FirstFound with a kind returns only elements that have a widget; the cast gives null when
    // the item is not a list box.
    CMediaViewerElement* element = FirstFound(name.c_str(), kMediaList);
    return element ? dynamic_cast<CLstBoxItem*>(element->GetWidget()->GetItem()) : nullptr;
  };
  auto sprite = [&](const std::string& file, bool& differs) -> CItem* {
    CMediaViewerElement* element = FirstFound(name.c_str(), kMediaSprite);
    // A SPR naming a file other than the sprite's current one makes both queries answer as if
    // there were no sprite.
    differs = element && !file.empty() && file != element->file;
    CItem* item = element ? element->GetWidget()->GetItem() : nullptr;
    return CMediaViewerElement::IsSpritePart(item) ? item : nullptr;
  };
  if (Is(command, "ClearList") && hasText) {
    ScanParams(text, "NAME=%s", {&name});
    if (CLstBoxItem* box = list()) box->ClearLines();
  } else if (Is(command, "AddListText")) {
    ScanParams(text, "NAME=%s", {&name});
    if (CLstBoxItem* box = list()) box->AddLine(ParamText(text, 259).c_str());
  } else if (Is(command, "AddListTextID")) {
    uint32_t id = 0;
    ScanParams(text, "NAME=%s ID=%u", {&name, &id});
    CStringManager* strings = GetWorldHost()->GetStringManager();
    // Without a string manager or string the line is still added, empty.
    const char* line = strings ? strings->GetString(id) : nullptr;
    if (CLstBoxItem* box = list()) box->AddLine(line ? line : "");
  } else if ((Is(command, "SetListSelection") && hasText) || Is(command, "SetListFirstLine")) {
    int32_t position = 0;
    ScanParams(text, "NAME=%s POS=%d", {&name, &position});
    if (CLstBoxItem* box = list()) {
      if (Is(command, "SetListSelection"))
        box->SetPos(position);
      else
        box->SetFirstLine(position);
    }
  } else if (Is(command, "GetListFirstLine")) {
    ScanParams(text, "NAME=%s", {&name});
    CLstBoxItem* box = list();
    // -1 means no list of that name with a widget was found.
    answer = Answer(box ? std::to_string(box->GetFirstLine()) : "-1");
  } else if ((Is(command, "IsSpriteAnimPlaying") || Is(command, "GetSpriteAnimFrame")) && hasText) {
    std::string file;
    ScanParams(text, "NAME=%s SPR=%s", {&name, &file});
    bool differs = false;
    CItem* item = sprite(file, differs);
    // The frame is 0 when no sprite matches or the file differs.
    const int32_t frame = item && !differs ? GetSpritePartMaker()->GetFrame(item) : 0;
    if (Is(command, "GetSpriteAnimFrame"))
      answer = Answer(std::to_string(frame));
    else
      answer = item && !differs && frame < SpriteFrameCount(item) - 1 ? "1" : "0";
  } else if (!TextListCommand(command, text)) {
    return false;
  }
  return true;
}

bool CMediaViewerInterface::TextListCommand(const char* command, const char* text) {
  std::string name, backup;
  auto box = [&]() -> CTextListBoxItem* {
    CMediaViewerElement* element = FirstFound(name.c_str(), kMediaTextListBox);
    return element ? dynamic_cast<CTextListBoxItem*>(element->GetWidget()->GetItem()) : nullptr;
  };
  if (Is(command, "AddTextListBoxEntry")) {
    int32_t font = 0, bottom = 0, id = -1, r = 0, g = 0, b = 0;
    ScanParams(text, "NAME=%s FONT=%d SHOWBOTTOM=%d TXTID=%d COLOR=%d,%d,%d", {&name, &font, &bottom, &id, &r, &g, &b});
    // The lookup uses the cut name, so a 300-character NAME is searched by its first 215
    // characters.
    name.resize(std::min(name.size(), kEntryNameLimit));
    CTextListBoxItem* list = box();
    // A missing box still counts as a known command, so it is not passed to the root.
    if (!list) return true;
    const uint32_t colour = ColourWord(r, g, b, 255);
    // Only the low byte of the font is kept: FONT=258 gives 2.
    const auto fontByte = static_cast<uint8_t>(font);
    // TXTID=-1, also the default, means a text given in the command; any other id goes to the
    // box's id-based adds.
    if (id == -1) {
      // No "TEXT=" at all gives an entry of one blank.
      const std::string entry = std::strstr(text, "TEXT=") ? ParamText(text) : std::string(" ");
      if (bottom == 1)
        list->AddEntryAtBottom(entry.c_str(), fontByte, colour);
      else
        list->AddEntry(entry.c_str(), fontByte, colour);
    } else if (bottom == 1) {
      list->AddEntryIdAtBottom(id, fontByte, colour);
    } else {
      list->AddEntryId(id, fontByte, colour);
    }
  } else if (Is(command, "BackupTextListBoxContent")) {
    ScanParams(text, "NAME=%s IDBKUP=%s", {&name, &backup});
    // Backs up a copy of the entries and the scroll line under the IDBKUP word; no box means no
    // backup.
    if (CTextListBoxItem* list = box()) TextListBackups()[backup] = {list->GetEntries(), list->GetScrollLine()};
  } else if (Is(command, "RestoreTextListBoxContent")) {
    ScanParams(text, "NAME=%s IDBKUP=%s", {&name, &backup});
    CTextListBoxItem* list = box();
    if (!list) return true;
    // The stored entries replace the box's at once: the entry limit and
    // the adds play no part. An unknown name empties the box.
    const auto found = TextListBackups().find(backup);
    if (found == TextListBackups().end()) {
      list->ClearEntries();
    } else {
      // Assigning through the reference copies the stored entries, so the backup stays for later
      // restores.
      list->GetEntries() = found->second.entries;
      list->SetScrollLine(found->second.scrollLine);
    }
  } else if (Is(command, "ClearTextListBackups")) {
    // Clears the backups of every viewer, not just this one's.
    TextListBackups().clear();
  } else {
    return false;
  }
  return true;
}

const char* CMediaViewerInterface::Command(const char* command, const char* argument) {
  // A null command is neither run nor passed on.
  if (!command) return nullptr;
  // A missing parameter text reads as an empty one; the commands that
  // need a text are not run without one.
  const bool hasText = argument != nullptr;
  const char* text = hasText ? argument : "";
  const char* answer = nullptr;
  // The groups are tried in order and the first that knows the command wins; only ListCommand sets
  // an answer, so every other command answers null.
  if (PageCommand(command, text, hasText) || AddCommand(command, text, hasText) ||
      ChangeCommand(command, text, hasText) || ListCommand(command, text, hasText, answer))
    return answer;
  // Any other command, or one that came without the text it needs, is the
  // root interface's; its answer is dropped.
  CCore* core = GetCoreInstance();
  CInterface* root = core ? core->GetRootInterface() : nullptr;
  // Skipping this interface avoids calling back into itself when it is the root; the argument goes
  // on as given, null included.
  if (root && root != this) root->Command(command, argument);
  return nullptr;
}
