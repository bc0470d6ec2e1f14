/*
 * Builds the windows of notebook pages and keeps each page's named integers. A page's Show(true)
 * goes through ShowPage, which makes the background sprite and page container in MakePageWidget,
 * then calls OnPageWidgetMade and BuildContent; Show(false) destroys the whole tree through
 * DestroyContent. The static helpers that BuildContent uses turn reference-screen pixel rectangles
 * into fractions of a container with ToFractions, size pictures from the union of their frames
 * with GetSpriteBounds, and split paragraph texts at control bytes into stacked windows. Save and
 * Load write and read the variables as length-prefixed records.
 */
#include "game/notebook/book_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "engine/world/world_host.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/record_fields.h"

namespace {

// Every pixel rectangle is given on this reference screen; dividing by it gives fractions of the
// screen.
constexpr float kRefWidth = 1024.0f;
constexpr float kRefHeight = 768.0f;
// The gap between paragraphs, a fraction of the block's height.
constexpr float kParagraphGap = 0.01953125f;
// Control bytes inside paragraph texts; each is followed by one argument byte, and the pair is
// never shown.
constexpr char kFontCode = 15;
constexpr char kActiveCodeByte = 14;

// A plain window with the constructor values the pages use.
CWidget* NewWindow(const char* name, const float rect[4]) {
  return new CWidget(name, rect[0], rect[1], rect[2], rect[3], 0, -1, true, false);
}

CWidgetContainer* NewContainer(const char* name, const float rect[4]) {
  return new CWidgetContainer(name, rect[0], rect[1], rect[2], rect[3], 0, -1, true, false);
}

// A sprite item as the pages load them; null (after the item's own log
// line) when the file cannot be read.
CSprItem* NewSprite(const char* name, const char* file, int32_t period) {
  auto* item = new CSprItem();
  // On a failed Create the item is deleted here, so callers only ever see a made item or null.
  if (!item->Create(name, file, period, 0.0f, 0.0f, 1024, 768, period == -1, false)) {
    delete item;
    return nullptr;
  }
  return item;
}

// A text item at the origin; width and height below 0 are measured.
CTxtItem* NewText(const char* name, const char* text, CColor32 colour, int32_t font, int32_t horizontal,
                  int32_t vertical, float width) {
  auto* item = new CTxtItem();
  if (!item->Create(name, text, uint8_t(font), &colour, 0.0f, 0.0f, horizontal, vertical, width, -1.0f)) {
    delete item;
    return nullptr;
  }
  return item;
}

// Walks a paragraph text. Each non-empty run between control bytes is
// handed to `run` with its font and active flag.
template <class Run>
void ForEachParagraph(const char* text, int32_t font, bool withActiveCode, Run&& run) {
  const std::string all = text ? text : "";
  const size_t length = all.size();
  size_t start = 0;
  bool active = false;
  size_t i = 0;
  // The loop runs one step past the end (i == length) so the last run is flushed. Example with
  // font 0: bytes 15, 3, "Hello", 14, 1, "World" give "Hello" in font 2, inactive, then "World" in
  // font 2, active. The font carries over to later runs; the active flag clears after each run.
  while (i <= length) {
    const char c = i < length ? all[i] : '\0';
    const bool control = c == kFontCode || (withActiveCode && c == kActiveCodeByte);
    if (!control && i < length) {
      ++i;
      continue;
    }
    if (i > start) {
      run(all.substr(start, i - start), font, active);
      active = false;
    }
    // At the end there is no argument byte left to read.
    if (i == length) break;
    const char next = i + 1 < length ? all[i + 1] : '\0';
    // The argument byte is the font plus one, read as signed; byte 14 with argument 1 marks only
    // the next run active.
    if (c == kFontCode)
      font = int32_t(static_cast<signed char>(next)) - 1;
    else
      active = next == 1;
    // Skips the control byte and its argument; start is clamped so a control pair at the very end
    // leaves no run and substr never starts past the text.
    i += 2;
    start = std::min(i, length);
  }
}

// Adds the paragraphs of a text to a block, one window per run.
void FillBlock(CWidgetContainer* container, CWidgetContainer* block, const char* text, CColor32 colour, int32_t font,
               bool withActiveCode, const char* itemFormat, const char* windowFormat) {
  // The block's size as the container's size times the block's fractions; each run's text wraps to
  // this width, and its height is taken against this height.
  const float blockScreenW = container->GetW() * block->GetW();
  const float blockScreenH = container->GetH() * block->GetH();
  int32_t k = 0;
  ForEachParagraph(text, font, withActiveCode, [&](const std::string& runText, int32_t runFont, bool active) {
    // Paragraphs are numbered from 1: with the format "%s_%d" the first window of block "Notes" is
    // "Notes_1".
    ++k;
    char itemName[300], windowName[300];
    std::snprintf(itemName, sizeof itemName, itemFormat, block->GetName(), k);
    std::snprintf(windowName, sizeof windowName, windowFormat, block->GetName(), k);
    CTxtItem* item = NewText(itemName, runText.c_str(), colour, runFont, 0, 0, blockScreenW);
    // The window's height as a fraction of the block; 0 when the text item could not be made or
    // the block has no height, so there is no division by zero.
    const float height = item && blockScreenH > 0.0f ? item->GetH() / blockScreenH : 0.0f;
    const float rect[4] = {0.0f, 0.0f, 1.0f, height};
    CWidget* window = NewWindow(windowName, rect);
    if (item) window->SetItem(item, 16, true);
    // Only blocks that read byte 14 get clickable paragraphs; the others stay disabled whatever
    // the text holds.
    window->Enable(withActiveCode && active);
    block->AddChild(window, false);
    // Stacks the children after each addition, so the paragraphs sit one under the other with the
    // spacing the caller gave the block.
    block->SetLayout(kLayoutStack);
  });
}

// The book's part of the sprite and widget names; a kind not listed gives the empty string.
const char* BookPrefix(CNotebookKind kind) {
  switch (kind) {
    case CNotebookKind::kJournal: return "Journal";
    case CNotebookKind::kRecipes: return "Recette";
    case CNotebookKind::kCharacters: return "Personnages";
    case CNotebookKind::kMap: return "Carte";
  }
  return "";
}

}  // namespace

CBookPage::CBookPage(int32_t wholeSpread) : m_wholeSpread(wholeSpread) {}

CBookPage::~CBookPage() {
  delete m_window;
  m_window = nullptr;
  m_vars.clear();
}

CWidgetContainer* CBookPage::Show(bool show) {
  m_shown = show;
  return nullptr;
}

void CBookPage::Reset() {
  Show(false);
  SetEnabled(false);
  m_vars.clear();
}

int32_t CBookPage::GetVar(const std::string& name) const {
  auto it = m_vars.find(name);
  return it == m_vars.end() ? 0 : it->second;
}

void CBookPage::SetVar(const std::string& name, int32_t value) { m_vars[name] = value; }

// Entries come out in map order, sorted by name, each name's length before its bytes, with no
// terminator; Load reads this layout back.
bool CBookPage::Save(win32::FILE* file) {
  notebook::WriteInt32(file, int32_t(m_vars.size()));
  for (const auto& [name, value] : m_vars) {
    notebook::WriteInt32(file, int32_t(name.size()));
    win32::fwrite(name.data(), 1, name.size(), file);
    notebook::WriteInt32(file, value);
  }
  return true;
}

// Variables read are set over the present ones, so a variable missing from the record keeps its
// value.
bool CBookPage::Load(win32::FILE* file) {
  int32_t count = 0;
  if (!notebook::ReadInt32(file, count)) {
    LogMessage("CBookPage: page record cut short\n");
    return false;
  }
  for (int32_t n = 0; n < count; ++n) {
    int32_t length = 0;
    // A negative length or one above kMaxVarName would overrun the name buffer, so the read stops
    // before any bytes are taken.
    if (!notebook::ReadInt32(file, length) || length < 0 || uint32_t(length) > kMaxVarName) {
      LogMessage("CBookPage: bad page variable %d of %d\n", n + 1, count);
      return false;
    }
    char name[kMaxVarName + 1] = {};
    int32_t value = 0;
    if (win32::fread(name, 1, size_t(length), file) != size_t(length) || !notebook::ReadInt32(file, value)) {
      LogMessage("CBookPage: page record cut short\n");
      return false;
    }
    // The buffer holds kMaxVarName bytes plus this terminator.
    name[length] = '\0';
    SetVar(std::string(name), value);
  }
  return true;
}

// Destroys the items of the page widget's direct children, then its own item, before deleting the
// widget; the built flag clears even without a widget, so the next BuildContent fills the page
// again.
void CBookPage::DestroyContent() {
  if (m_window) {
    for (CWidget* child : m_window->GetChildren()) child->DestroyItem();
    m_window->DestroyItem();
    delete m_window;
    m_window = nullptr;
  }
  m_built = false;
}

CWidgetContainer* CBookPage::ShowPage(bool show, CNotebookKind kind, int32_t number) {
  // The qualified call runs the base Show alone, storing the flag, rather than the subclass's
  // override.
  CBookPage::Show(show);
  if (!show) {
    DestroyContent();
    return nullptr;
  }
  // An existing widget is handed back as it stands, so the content is built once per showing.
  if (m_window) return m_window;
  MakePageWidget(kind, number);
  OnPageWidgetMade();
  BuildContent();
  return m_window;
}

void CBookPage::MakePageWidget(CNotebookKind kind, int32_t number) {
  const char* book = BookPrefix(kind);
  const char* letter = kind == CNotebookKind::kJournal   ? "C"
                       : kind == CNotebookKind::kRecipes ? "R"
                       : kind == CNotebookKind::kCharacters ? "P"
                                                            : "M";
  char spriteName[64], file[64], widgetName[64];
  if (kind == CNotebookKind::kMap) {
    std::snprintf(spriteName, sizeof spriteName, "SPR_FondCarte%d", number);
    std::snprintf(widgetName, sizeof widgetName, "WC_CartePage");
  } else {
    std::snprintf(spriteName, sizeof spriteName, "SPR_Fond%sPage%d", book, number);
    std::snprintf(widgetName, sizeof widgetName, "WC_%s%sPage%d", book, kind == CNotebookKind::kRecipes ? "s" : "",
                  number);
  }
  // Example: the recipes book, page 3, gives sprite "SPR_FondRecettePage3", widget
  // "WC_RecettesPage3", file "SPR\R_3_page.SPR" and, 3 being odd, the left rectangle.
  std::snprintf(file, sizeof file, "SPR\\%s_%d_page.SPR", letter, number);
  const float* pixels = kind == CNotebookKind::kMap ? kSpreadRect : number % 2 == 1 ? kLeftRect : kRightRect;
  // Reference pixels become fractions of the screen: the left page's x of 199 gives 199 / 1024,
  // about 0.194.
  const float rect[4] = {pixels[0] / kRefWidth, pixels[1] / kRefHeight, pixels[2] / kRefWidth,
                         pixels[3] / kRefHeight};
  CSprItem* background = NewSprite(spriteName, file, -1);
  m_window = NewContainer(widgetName, rect);
  // Without a readable background the page widget still exists, empty.
  if (background) m_window->SetItem(background, 16, false);
}

bool CBookPage::EnsureShown() {
  if (!m_window) Show(true);
  return m_built || !m_window;
}

void CBookPage::ToFractions(const CWidgetContainer* container, const float pixels[4], float out[4]) {
  // The container's fractions go back to reference pixels so the rectangle can be taken relative
  // to it. Example: a container at x 0.2 (204.8 pixels) with width 0.5 (512 pixels) turns x 460.8
  // into 0.5 and width 256 into 0.5. A container of zero width or height gives 0 instead of
  // dividing by zero.
  const float cx = container->GetX() * kRefWidth, cy = container->GetY() * kRefHeight;
  const float cw = container->GetW() * kRefWidth, ch = container->GetH() * kRefHeight;
  out[0] = cw != 0.0f ? (pixels[0] - cx) / cw : 0.0f;
  out[1] = ch != 0.0f ? (pixels[1] - cy) / ch : 0.0f;
  out[2] = pixels[2] == -1.0f ? -1.0f : (cw != 0.0f ? pixels[2] / cw : 0.0f);
  out[3] = pixels[3] == -1.0f ? -1.0f : (ch != 0.0f ? pixels[3] / ch : 0.0f);
}

void CBookPage::GetSpriteBounds(CSprItem* item, float bounds[4]) {
  bounds[0] = -1.0f;
  bounds[1] = -1.0f;
  bounds[2] = 0.0f;
  bounds[3] = 0.0f;
  if (!item || item->GetFrameCount() <= 0) return;
  CWorldHost* host = GetWorldHost();
  // Zones are scaled by reference size over screen size: on a screen 2048 wide sx is 0.5, so a
  // zone at x 400 becomes 200. With no host or a zero screen size the scale is 1.
  const float sx = host && host->GetScreenWidth() ? kRefWidth / float(host->GetScreenWidth()) : 1.0f;
  const float sy = host && host->GetScreenHeight() ? kRefHeight / float(host->GetScreenHeight()) : 1.0f;
  const int32_t current = item->GetFrame();
  bool any = false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  // Visits every frame to take the union of their zones; frames without a zone are left out of it.
  for (int32_t frame = item->GetFrameCount() - 1; frame >= 0; --frame) {
    item->SetFrame(frame);
    int32_t zone[4];
    if (!item->GetZone(zone)) continue;
    if (!any) {
      left = zone[0], top = zone[1], right = zone[0] + zone[2], bottom = zone[1] + zone[3];
      any = true;
    } else {
      left = std::min(left, zone[0]);
      top = std::min(top, zone[1]);
      right = std::max(right, zone[0] + zone[2]);
      bottom = std::max(bottom, zone[1] + zone[3]);
    }
  }
  // Puts back the frame that was shown before the walk.
  item->SetFrame(current);
  if (!any) return;
  bounds[0] = float(left) * sx;
  bounds[1] = float(top) * sy;
  bounds[2] = float(right - left) * sx;
  bounds[3] = float(bottom - top) * sy;
}

CWidget* CBookPage::AddPictureWidget(CWidgetContainer* container, const char* itemName, const char* file,
                                     const char* widgetName, bool enabled, int32_t period) {
  if (!container) return nullptr;
  CSprItem* item = NewSprite(itemName, file, period);
  float bounds[4];
  GetSpriteBounds(item, bounds);
  float rect[4];
  ToFractions(container, bounds, rect);
  if (!item) rect[2] = rect[3] = 0.0f;  // a missing picture leaves an empty window, never hit
  CWidget* window = NewWindow(widgetName, rect);
  if (item) window->SetItem(item, 16, false);
  window->Enable(enabled);
  container->AddChild(window, false);
  return window;
}

void CBookPage::AddPictureWithText(CWidgetContainer* container, const char* itemName, const char* file,
                                   const char* name, const char* text, CColor32 colour, int32_t font,
                                   int32_t horizontal, int32_t vertical, float top, float right, float bottom,
                                   float left) {
  CWidget* picture = AddPictureWidget(container, itemName, file, name, false, -1);
  if (!picture) return;
  float bounds[4];
  GetSpriteBounds(SpriteOf(picture), bounds);
  // The margins shrink the picture's bounds: left and top move the origin, and each pair comes off
  // the size. Example: bounds {100, 50, 200, 80} with top 5, right 10, bottom 5, left 10 give
  // {110, 55, 180, 70}.
  const float pixels[4] = {bounds[0] + left, bounds[1] + top, bounds[2] - (right + left),
                           bounds[3] - (bottom + top)};
  float rect[4];
  ToFractions(container, pixels, rect);
  const std::string windowName = std::string("WText_") + name;
  const std::string item = std::string("ItemText_") + name;
  CWidget* window = NewWindow(windowName.c_str(), rect);
  if (CTxtItem* textItem = NewText(item.c_str(), text, colour, font, horizontal, vertical, -1.0f))
    window->SetItem(textItem, 0, true);
  window->Enable(false);
  container->AddChild(window, false);
}

void CBookPage::AddPictureWithText(CWidgetContainer* container, const char* itemName, const char* file,
                                   const char* name, int32_t textId, CColor32 colour, int32_t font,
                                   int32_t horizontal, int32_t vertical, float top, float right, float bottom,
                                   float left) {
  AddPictureWithText(container, itemName, file, name, notebook::Text(textId), colour, font, horizontal, vertical,
                     top, right, bottom, left);
}

CWidget* CBookPage::AddTextWidget(CWidgetContainer* container, float x, float y, float width, float height,
                                  const char* text, CColor32 colour, int32_t font, const char* name,
                                  int32_t horizontal, int32_t vertical) {
  const float pixels[4] = {x, y, width, height};
  const std::string item = std::string("SPR_") + name;
  // The text item takes the window's name with "SPR_" in front, and item placement 0.
  return AddNamedText(container, name, item.c_str(), pixels, text, colour, font, horizontal, vertical, 0);
}

CWidget* CBookPage::AddNamedText(CWidgetContainer* container, const char* windowName, const char* itemName,
                                 const float pixels[4], const char* text, CColor32 colour, int32_t font,
                                 int32_t horizontal, int32_t vertical, int32_t placement) {
  if (!container) return nullptr;
  float rect[4];
  ToFractions(container, pixels, rect);
  CWidget* window = NewWindow(windowName, rect);
  if (CTxtItem* textItem = NewText(itemName, text, colour, font, horizontal, vertical, -1.0f))
    window->SetItem(textItem, placement, true);
  window->Enable(false);
  container->AddChild(window, false);
  return window;
}

CWidget* CBookPage::AddTextWidget(CWidgetContainer* container, float x, float y, float width, float height,
                                  int32_t textId, CColor32 colour, int32_t font, const char* name,
                                  int32_t horizontal, int32_t vertical) {
  return AddTextWidget(container, x, y, width, height, notebook::Text(textId), colour, font, name, horizontal,
                       vertical);
}

CWidgetContainer* CBookPage::AddTextBlock(CWidgetContainer* container, float x, float y, float width, float height,
                                          const char* name, const char* text, CColor32 colour, int32_t font) {
  if (!container) return nullptr;
  const float pixels[4] = {x, y, width, height};
  float rect[4];
  ToFractions(container, pixels, rect);
  CWidgetContainer* block = NewContainer(name, rect);
  // The block itself takes no input; only its active paragraphs are enabled.
  block->Enable(false);
  block->SetSpacing(kParagraphGap);
  container->AddChild(block, false);
  FillBlock(container, block, text, colour, font, true, "%s_%d_TxtItem", "%s_%d");
  return block;
}

CWidgetContainer* CBookPage::AddJournalText(CWidgetContainer* container, const char* itemName, const char* file,
                                            const char* name, const char* text, CColor32 colour, int32_t font,
                                            float top, float right, float bottom, float left) {
  if (!container) return nullptr;
  CSprItem* item = NewSprite(itemName, file, -1);
  float bounds[4];
  GetSpriteBounds(item, bounds);
  const float pixels[4] = {bounds[0] + left, bounds[1] + top, bounds[2] - (right + left),
                           bounds[3] - (bottom + top)};
  float rect[4];
  ToFractions(container, pixels, rect);
  // The block carries the picture as its own item and the paragraphs as children; byte 14 is not a
  // control here and stays in the text.
  CWidgetContainer* block = NewContainer(name, rect);
  if (item) block->SetItem(item, 16, false);
  block->SetSpacing(kParagraphGap);
  container->AddChild(block, false);
  FillBlock(container, block, text, colour, font, false, "JournalTxt_%s_%d", "JournalW_%s_Txt%d");
  return block;
}

void CBookPage::SetFrame(CWidget* window, int32_t frame) {
  CSprItem* sprite = SpriteOf(window);
  // A frame out of range is ignored, so the sprite keeps the frame it shows.
  if (sprite && frame >= 0 && sprite->GetFrameCount() > frame) sprite->SetFrame(frame);
}

CSprItem* CBookPage::SpriteOf(CWidget* window) {
  // dynamic_cast gives null when the window's item is not a sprite item.
  return window ? dynamic_cast<CSprItem*>(window->GetItem()) : nullptr;
}
