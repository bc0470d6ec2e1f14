/*
 * Fills page 2 with six text windows taken from kRows, named ZoneP2_0_Txt to ZoneP2_5_Txt. Only
 * the row at kLinkRow is enabled, and OnEvent passes its events to LinkEvent to replay a video
 * with subtitles.
 */
#include "game/notebook/pages/journal_page2.h"

#include <cstdio>

#include "engine/ui/widget.h"
#include "game/notebook/notebook_host.h"
#include "game/notebook/pages/page_kit.h"

namespace {

struct Row {
  // A text identifier for notebook::Text, a font index and the window rectangle.
  int32_t text, font;
  float rect[4];
};
constexpr Row kRows[6] = {
    {2096, 16, {610, 90, -1, -1}},  {2097, 0, {610, 145, 240, 90}}, {2098, 0, {610, 235, 260, 90}},
    {2099, 0, {610, 325, 325, 85}}, {2100, 0, {610, 410, 325, 85}}, {2101, 0, {610, 495, 325, 40}},
};
// Zero-based, so this is the fourth row: the only enabled row and the only one OnEvent answers.
constexpr int kLinkRow = 3;

}  // namespace

void CJournalPage2::BuildContent() {
  if (EnsureShown()) return;
  for (int i = 0; i < 6; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "ZoneP2_%d_Txt", i);
    m_rows[i] = AddNamedText(m_window, name, name, kRows[i].rect, notebook::Text(kRows[i].text), kPageTextColour,
                             kRows[i].font, 0, 0, 0);
    m_rows[i]->Enable(i == kLinkRow);
  }
  m_built = true;
}

void CJournalPage2::DestroyContent() {
  CStandardPage::DestroyContent();
  // The base class frees the windows; clearing the rows stops OnEvent from matching a destroyed
  // widget.
  for (CWidget*& row : m_rows) row = nullptr;
}

void CJournalPage2::OnEvent(CWidget* widget, int32_t kind, int32_t arg) {
  if (!widget || widget != m_rows[kLinkRow]) return;
  notebook::LinkEvent(widget, kind, arg, 3464, "VID\\\\Cine001.ksv", "TXT\\\\Cine001.srt");
}
