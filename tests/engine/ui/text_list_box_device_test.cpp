// The text list box on the real headless device: entries wrapped to the
// box's width by the core's font manager, scrolled by lines, drawn in their
// colours and read back.
#include "engine/ui/slider_item.h"
#include "engine/ui/text_list_box.h"
#include "tests/engine/ui/ui_device_fixture.h"

namespace {

using namespace uiitems_device;

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

class TextListDevice : public DeviceItems {
 protected:
  // The height in pixels of one line of font 0.
  int32_t LineHeight() {
    CFontManager& fonts = core_->GetFontManager();
    fonts.firstLine = 0;
    fonts.zoneList = nullptr;
    CRectangle bounds;
    CLinkZoneList zones;
    fonts.GetTextBounds(bounds, 600, 400, core_->GetHost()->GetWorkSurface(), "Oui", 0, 4, 0, false, &zones);
    return bounds.bottom - bounds.top + 1;
  }
  std::vector<int32_t> LineCounts(CTextListBoxItem* box) {
    std::vector<int32_t> counts;
    for (const CTextListEntry& entry : box->GetEntries()) counts.push_back(entry.lineCount);
    return counts;
  }
  // Rows of the box's column that hold the colour.
  int Rows(uint32_t rgb, int top, int bottom) {
    int rows = 0;
    for (int y = top; y < bottom; ++y) rows += core_->Count(64, y, 640, y + 1, rgb & 0xFFFFFF) > 0;
    return rows;
  }
  // The first and last rows holding the colour; {-1, -1} when none does.
  std::pair<int, int> Span(uint32_t rgb) {
    std::pair<int, int> span{-1, -1};
    for (int y = 0; y < 480; ++y)
      if (core_->Count(64, y, 640, y + 1, rgb & 0xFFFFFF) > 0) {
        if (span.first < 0) span.first = y;
        span.second = y;
      }
    return span;
  }
  // A line of letters holds ink on at least this many rows.
  static constexpr int kInkRows = 8;
};

TEST_F(TextListDevice, EntriesWrapAndScrollByLines) {
  // 64 pixels wide: one short word a line.
  auto* box = Add(new CTextListBoxItem());
  ASSERT_TRUE(box->Init("Txt", 0.1f, 0.1f, 0.1f, 0.8f));
  box->AddEntry("aaaa bbbb", 0, kRed);
  box->AddEntry("aaaa bbbb cccc", 0, kGreen);
  box->AddEntry("aaaa", 0, kBlue);
  EXPECT_EQ(LineCounts(box), (std::vector<int32_t>{0, 0, 0})) << "measured at the next update";
  Frames(1);
  ASSERT_EQ(LineCounts(box), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(box->GetTotalLines(), 6);
  EXPECT_EQ(box->GetEntries()[1].firstLine, 2);
  EXPECT_EQ(box->GetLinesDrawn(), 6);
  const int line = LineHeight();
  // Each entry in its colour, one under the other from the box's top (48).
  EXPECT_GE(Rows(kRed, 48, 48 + 2 * line), 2 * kInkRows);
  EXPECT_LT(Span(kRed).second, Span(kGreen).first);
  EXPECT_GE(Rows(kGreen, 48 + 2 * line, 48 + 5 * line), 3 * kInkRows);
  EXPECT_LT(Span(kGreen).second, Span(kBlue).first);
  EXPECT_GE(Rows(kBlue, 48 + 5 * line, 48 + 6 * line), kInkRows);

  const struct { int32_t scroll, entry, offset; } cases[] = {{3, 1, 1}, {5, 2, 0}, {6, 2, 0}, {0, 0, 0}, {2, 1, 0}};
  for (const auto& c : cases) {
    box->SetScrollLine(c.scroll);
    Frames(1);
    EXPECT_EQ(box->GetFirstVisibleEntry(), c.entry) << c.scroll;
    EXPECT_EQ(box->GetLineOffset(), c.offset) << c.scroll;
  }
  // From line 3: the green entry's last two lines at the top, then blue.
  box->SetScrollLine(3);
  Frames(2);
  EXPECT_EQ(Rows(kRed, 0, 480), 0);
  EXPECT_GE(Rows(kGreen, 48, 48 + 2 * line), 2 * kInkRows);
  EXPECT_LT(Span(kGreen).second, Span(kBlue).first);
  EXPECT_GE(Rows(kBlue, 48 + 2 * line, 48 + 3 * line), kInkRows);
  EXPECT_EQ(box->GetLinesDrawn(), 3);
}

TEST_F(TextListDevice, EntriesAddedAtTheBottomScrollTheNewestIntoView) {
  const int line = LineHeight();
  auto* box = Add(new CTextListBoxItem());
  // Five lines and a half high, with a scroll bar that follows.
  ASSERT_TRUE(box->Init("Log", 0.1f, 0.1f, 0.5f, (5.5f * float(line)) / 480.0f));
  auto* bar = new CSliderItem();
  ASSERT_TRUE(bar->Create("Bar", 0.7f, 0.1f, 0.05f, 0.4f, "box16x16", "box16x16", "-"));
  box->SetScrollBar(bar);
  for (int i = 0; i < 20; ++i) box->AddEntryIdAtBottom(i % 2 ? 3 : 2, 0, i == 19 ? kGreen : kRed);
  EXPECT_EQ(box->GetTotalLines(), 20);
  EXPECT_EQ(bar->GetMax(), 20);
  Frames(1);
  EXPECT_EQ(box->GetScrollLine(), 15) << "set by the draw";
  EXPECT_EQ(bar->GetLevel(), 15);
  Frames(2);
  EXPECT_EQ(box->GetFirstVisibleEntry(), 15);
  EXPECT_EQ(box->GetLinesDrawn(), 5);
  EXPECT_GE(Rows(kGreen, 48 + 4 * line, 48 + 5 * line), kInkRows) << "the newest on the last line";
  EXPECT_EQ(Rows(kGreen, 0, 48 + 4 * line), 0);
}

TEST_F(TextListDevice, LimitsReplacementsAndRestoredBackups) {
  auto* box = Add(new CTextListBoxItem());
  ASSERT_TRUE(box->Init("Txt", 0.1f, 0.1f, 0.5f, 0.5f));
  EXPECT_EQ(box->SetMaxEntries(3), -1);
  box->SetScrollLine(1);
  for (const char* text : {"un", "deux", "trois", "quatre"}) box->AddEntry(text, 0, kRed);
  ASSERT_EQ(box->GetEntries().size(), 3u);
  EXPECT_EQ(box->GetEntries().front().text, "deux");
  EXPECT_EQ(box->GetScrollLine(), 1) << "the removal does not scroll";

  box->AddEntryId(2, 1, kBlue);
  Frames(1);
  EXPECT_TRUE(box->ReplaceEntryId(2, 3, -1));
  EXPECT_EQ(box->GetEntries().back().textId, 3);
  EXPECT_EQ(box->GetEntries().back().font, 1) << "font -1 keeps the font";
  EXPECT_EQ(box->GetEntries().back().lineCount, 0);
  Frames(1);
  EXPECT_EQ(box->GetEntries().back().lineCount, 1);
  EXPECT_FALSE(box->ReplaceEntry(99, 2, 0, kGreen));
  EXPECT_TRUE(box->ReplaceEntry(3, 2, 0, kGreen));
  EXPECT_EQ(box->GetEntries().back().colour, kGreen);

  // A backup of three entries restored into a box limited to two keeps all
  // three: the limit belongs to the adds.
  const CTextListBoxItem::Entries backup = box->GetEntries();
  box->ClearEntries();
  EXPECT_TRUE(box->GetEntries().empty());
  EXPECT_EQ(box->GetScrollLine(), 0);
  box->SetMaxEntries(2);
  box->GetEntries() = backup;
  box->SetScrollLine(0);
  Frames(1);
  EXPECT_EQ(box->GetEntries().size(), 3u);
  EXPECT_EQ(box->GetTotalLines(), 3);
  EXPECT_GT(Rows(kGreen, 48, 288), 0);
}

}  // namespace
