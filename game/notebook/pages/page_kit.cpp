#include "game/notebook/pages/page_kit.h"

#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"

namespace notebook {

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

void ShowRootWindow(const char* name, bool shown) { SetWindowShown(NotebookHost().FindRootWindow(name), shown, shown); }

void TakeSheet() { NotebookHost().Command("LeaveDraggedItem", ""); }

void SheetLaidSound() { NotebookHost().SoundEvent("N_Int_GlisserPapierCarnet", 0); }

}  // namespace notebook
