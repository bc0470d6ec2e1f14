/*
 * Builds the dialogue history page: a widget over the spread holding two text columns, four
 * background sprites and two locators, all created on showing and destroyed on hiding. Showing
 * first deals the whole history out to count the sub-pages, then deals again up to the last one,
 * so the newest lines are on screen. Every layout restarts from the first entry, and the
 * backgrounds and locator numbers follow the current sub-page.
 */
#include "game/notebook/pages/dialogue_history_page.h"

#include <cstdio>
#include <string>

#include "engine/base/log.h"
#include "engine/core/core.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "game/core/game_core.h"
#include "game/core/game_dialog_manager.h"
#include "game/notebook/notebook_host.h"

namespace {

// Pixel rectangles on the 1024 x 768 reference screen, given as x, y, width and height; InPage
// turns them into fractions of the page widget.
constexpr float kHistoryRefWidth = 1024.0f;
constexpr float kHistoryRefHeight = 768.0f;
constexpr float kColumnRects[2][4] = {{223.0f, 54.0f, 323.0f, 474.0f}, {618.0f, 54.0f, 313.0f, 474.0f}};
constexpr float kLocatorRects[2][4] = {{333.0f, 532.0f, 84.0f, 26.0f}, {737.0f, 532.0f, 84.0f, 26.0f}};
constexpr const char* kColumnNames[2] = {"WC_DialoguesPage1", "WC_DialoguesPage2"};
constexpr const char* kLocatorNames[2] = {"WLocatorLeft", "WLocatorRight"};
constexpr const char* kLocatorItems[2] = {"TXT_LocatorLeft", "TXT_LocatorRight"};
struct CBackground {
  const char* name;
  const char* file;
};
// Indexes 0 and 1 back the columns on even sub-pages, and indexes 2 and 3 on odd ones.
constexpr CBackground kBackgrounds[4] = {{"SPR_FondDialoguesGauche", "SPR\\D_1_page.SPR"},
                                         {"SPR_FondDialoguesDroite", "SPR\\D_2_page.SPR"},
                                         {"SPR_FondDialoguesGauche2", "SPR\\D_3_page.SPR"},
                                         {"SPR_FondDialoguesDroite2", "SPR\\D_4_page.SPR"}};
// The gap between lines: 10 pixels of the 768.
constexpr float kLineGap = 0.0130208f;
constexpr uint32_t kLocatorColour = 0xFF0A0A0Au;

// The speakers of the dialogue data: the player (by the name the voice
// lines use and by the heroine's own code), then the other characters.
struct CSpeaker {
  const char* code;
  int32_t label;
  uint32_t colour;
};
constexpr CSpeaker kSpeakers[] = {
    {"Player", 3446, 0xFF641414u}, {"IS", 3446, 0xFF641414u}, {"GA", 3447, 0xFF64143Cu},
    {"AN", 3448, 0xFF141414u},     {"BE", 3449, 0xFF141414u}, {"BT", 3449, 0xFF141414u},
    {"CO", 3450, 0xFF141414u},     {"DA", 3451, 0xFF141414u}, {"EU", 3452, 0xFF141414u},
    {"MO", 3453, 0xFF141414u},     {"OM", 3517, 0xFF141414u}, {"VA", 3518, 0xFF141414u},
};
constexpr uint32_t kOtherColour = 0xFF141414u;

// A pixel rectangle of the screen as fractions of the page widget.
void InPage(const float pixels[4], float out[4]) {
  // kSpreadRect is read as pixels of the reference screen, so a rectangle starting at the page's
  // top left gives 0, 0.
  const float* page = CBookPage::kSpreadRect;
  out[0] = (pixels[0] - page[0]) / page[2];
  out[1] = (pixels[1] - page[1]) / page[3];
  out[2] = pixels[2] / page[2];
  out[3] = pixels[3] / page[3];
}

CSprItem* NewBackground(const CBackground& background) {
  auto* item = new CSprItem();
  // On failure the item is freed and the slot stays null; AttachBackgrounds skips SetEnabled on a
  // null slot, and deleting null does nothing.
  if (item->Create(background.name, background.file, -1, 0.0f, 0.0f, 1024, 768, true, false)) return item;
  delete item;  // the item's own log line names the file
  return nullptr;
}

const std::vector<CDialogHistoryRecord>& History() {
  // A static empty list keeps the returned reference valid when there is no game core or dialogue
  // manager.
  static const std::vector<CDialogHistoryRecord> kEmpty;
  CGameCore* core = GetGameCore();
  CGameDialogManager* dialogs = core ? core->GetDialogManager() : nullptr;
  return dialogs ? dialogs->GetHistory() : kEmpty;
}

}  // namespace

CWidgetContainer* CDialogueHistoryPage::Show(bool show) {
  CBookPage::Show(show);
  if (!show) {
    DestroyContent();
    return nullptr;
  }
  if (m_window) return m_window;
  // With m_current at kAllSubPages the first layout deals every entry, so BuildContent gets the
  // full sub-page count.
  m_count = 0;
  m_current = kAllSubPages;
  const float* page = kSpreadRect;
  m_window = new CWidgetContainer("WC_DialoguesHist", page[0] / kHistoryRefWidth, page[1] / kHistoryRefHeight, page[2] / kHistoryRefWidth,
                                  page[3] / kHistoryRefHeight, 0, -1, true, false);
  for (int32_t i = 0; i < 4; ++i) m_backgrounds[i] = NewBackground(kBackgrounds[i]);
  for (int32_t side = 0; side < 2; ++side) {
    float rect[4];
    InPage(kColumnRects[side], rect);
    m_columns[side] = new CWidgetContainer(kColumnNames[side], rect[0], rect[1], rect[2], rect[3], 0, -1, true, false);
    m_window->AddChild(m_columns[side], false);
  }
  // Attached here while m_current is 9999, which is odd, and attached again once m_current is set,
  // because the pair depends on its parity.
  AttachBackgrounds();
  CCore* core = GetCoreInstance();
  const float screenW = core && core->GetScreenWidth() > 0 ? float(core->GetScreenWidth()) : kHistoryRefWidth;
  const float screenH = core && core->GetScreenHeight() > 0 ? float(core->GetScreenHeight()) : kHistoryRefHeight;
  for (int32_t side = 0; side < 2; ++side) {
    float rect[4];
    InPage(kLocatorRects[side], rect);
    m_locators[side] = new CWidget(kLocatorNames[side], rect[0], rect[1], rect[2], rect[3], 0, -1, true, false);
    auto* text = new CTxtItem();
    const CColor32 colour(kLocatorColour);
    // 20 pixels of the real screen as a fraction: 20 / 1024 on a 1024-wide screen.
    text->Create(kLocatorItems[side], " ", 0, &colour, 0.0f, 0.0f, 2, 2, 20.0f / screenW, 20.0f / screenH);
    m_locators[side]->SetItem(text, kPlacementDefault, true);
    m_locators[side]->Enable(false);
    m_window->AddChild(m_locators[side], false);
  }
  WriteLocators();
  BuildContent();
  // Shows the last sub-page: with 3 sub-pages the columns hold sub-page 3 and the locators read
  // 5/6 and 6/6.
  m_current = m_count;
  LayoutSubPages();
  AttachBackgrounds();
  return m_window;
}

void CDialogueHistoryPage::BuildContent() {
  if (!m_window) return;
  // m_count is the total only while m_current is kAllSubPages; a later call counts only up to the
  // current sub-page.
  m_count = LayoutSubPages();
  m_built = true;
}

void CDialogueHistoryPage::GoToSubPage(int32_t n) {
  m_current = n;
  LayoutSubPages();
  AttachBackgrounds();
}

void CDialogueHistoryPage::AttachBackgrounds() {
  // Odd sub-pages take indexes 2 and 3, so sub-page 1 gets the third and fourth backgrounds.
  const int32_t pair = m_current % 2 == 0 ? 0 : 2;
  for (int32_t side = 0; side < 2; ++side) {
    if (!m_columns[side]) continue;
    // The sprites stay owned by m_backgrounds, which DestroyContent deletes.
    m_columns[side]->SetItem(m_backgrounds[pair + side], kPlacementOffset, false);
    if (m_backgrounds[pair + side]) m_backgrounds[pair + side]->SetEnabled(false);
  }
}

void CDialogueHistoryPage::ClearColumn(CWidgetContainer* column) {
  while (!column->GetChildren().empty()) {
    CWidget* line = column->GetChildren().back();
    column->RemoveChild(line);
    delete line;  // with its text item
  }
}

void CDialogueHistoryPage::WriteLocators() {
  for (int32_t side = 0; side < 2; ++side) {
    auto* text = m_locators[side] ? dynamic_cast<CTxtItem*>(m_locators[side]->GetItem()) : nullptr;
    if (!text) continue;
    char label[32];
    // Each sub-page is two numbered pages: sub-page 2 of 4 reads 3/8 on the left and 4/8 on the
    // right.
    std::snprintf(label, sizeof label, "%d/%d", 2 * m_current - 1 + side, 2 * m_count);
    const CColor32 colour(kLocatorColour);
    text->Create(kLocatorItems[side], label, 0, &colour, 0.0f, 0.0f, 2, 2, text->GetW(), text->GetH());
    m_locators[side]->Enable(false);
  }
}

int32_t CDialogueHistoryPage::LayoutSubPages() {
  if (!m_columns[0] || !m_columns[1]) return 0;
  for (CWidgetContainer* column : m_columns) column->SetSpacing(kLineGap);
  const std::vector<CDialogHistoryRecord>& history = History();
  int32_t dealt = 0;
  // An empty history clears both columns and answers 0, since the loop below never runs.
  if (history.empty()) {
    for (CWidgetContainer* column : m_columns) ClearColumn(column);
  }
  size_t entry = 0;
  int32_t line = 0;
  CWidgetContainer* filling = m_columns[0];
  // Earlier sub-pages are dealt and cleared again only to find where the current one starts. The
  // loop stops when the entries run out: with five lines per column and 23 entries, the sub-pages
  // take entries 1-10, 11-20 and 21-23, so m_current 9999 answers 3.
  for (int32_t sub = 1; sub <= m_current && entry < history.size(); ++sub) {
    dealt = sub;
    for (CWidgetContainer* column : m_columns) ClearColumn(column);
    filling = m_columns[0];
    const size_t first = entry;
    while (entry < history.size()) {
      // A line is kept only if the column can still stack its children; line numbers keep rising
      // across sub-pages, so window names do not repeat.
      CWidget* window = MakeHistoryLine(filling, line + 1, history[entry]);
      if (filling->CanLayout(kLayoutStack)) {
        ++line;
        ++entry;
        continue;
      }
      // The overflowing entry is not consumed: it is retried in the right column, or it opens the
      // next sub-page when the right column is full too.
      filling->RemoveChild(window);
      delete window;
      filling->SetLayout(kLayoutStack);
      if (filling == m_columns[1]) break;
      filling = m_columns[1];
    }
    if (entry == first) {
      // A line taller than a column would never leave this sub-page: said
      // once per showing, when the whole history is dealt.
      if (m_current == kAllSubPages)
        LogMessage("CDialogueHistoryPage: history line %d is taller than a column\n", int32_t(entry) + 1);
      break;
    }
  }
  // A column that was filled until the history ran out was never laid out inside the loop.
  filling->SetLayout(kLayoutStack);
  WriteLocators();
  return dealt;
}

CWidget* CDialogueHistoryPage::MakeHistoryLine(CWidgetContainer* column, int32_t line,
                                               const CDialogHistoryRecord& entry) {
  // Speakers are matched by exact code, and the first match wins.
  const char* label = "???";
  uint32_t colour = kOtherColour;
  for (const CSpeaker& speaker : kSpeakers) {
    if (entry.speaker != speaker.code) continue;
    label = notebook::Text(speaker.label);
    colour = speaker.colour;
    break;
  }
  const std::string text = std::string(label) + ": " + notebook::Text(entry.retort);
  char name[48];
  std::snprintf(name, sizeof name, "DialHistoryTxt%d", line);
  auto* item = new CTxtItem();
  const CColor32 tint(colour);
  // The column's width in reference pixels, 323 on the left and 313 on the right, is given to the
  // item as a fraction of 1024.
  const float columnPixels = column->GetW() * kSpreadRect[2];
  item->Create(name, text.c_str(), 0, &tint, 0.0f, 0.0f, 0, 0, columnPixels / kHistoryRefWidth, -1.0f);
  item->SetText(text.c_str());
  std::snprintf(name, sizeof name, "DialHistoryWTxt%d", line);
  const float columnHeight = column->GetH() * kSpreadRect[3];
  // The item's height as a fraction of the 474-pixel column: an item of 0.05 of the screen, 38.4
  // pixels, gets 38.4 / 474, about 0.081.
  auto* window = new CWidget(name, 0.0f, 0.0f, 1.0f, item->GetH() * kHistoryRefHeight / columnHeight, 0, -1, true, false);
  window->SetItem(item, kPlacementDefault, true);
  column->AddChild(window, false);
  return window;
}

void CDialogueHistoryPage::DestroyContent() {
  if (m_window) {
    // The interfaces let go of any hovered window here, before the windows are deleted.
    NotebookHost().ForgetWindows(m_window);
    for (CWidgetContainer*& column : m_columns) {
      ClearColumn(column);
      column->SetItem(nullptr, kPlacementOffset, false);  // the backgrounds are deleted below
    }
    for (CSprItem*& background : m_backgrounds) {
      delete background;
      background = nullptr;
    }
    m_window->DestroyItem();
    delete m_window;  // with the columns and the locators
    m_window = nullptr;
  }
  // A second call, such as the destructor's, finds m_window null and only resets these fields.
  m_columns[0] = m_columns[1] = nullptr;
  m_locators[0] = m_locators[1] = nullptr;
  m_built = false;
  CBookPage::Show(false);
}
