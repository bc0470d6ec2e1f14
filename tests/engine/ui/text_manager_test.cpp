#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/text_manager.h"
#include "engine/ui/text_scripts.h"
#include "tests/engine/ui/text_fixture.h"

using namespace uitest;

namespace {

class TextLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasFace(kSansFace)) GTEST_SKIP() << "Liberation Sans is not installed";
    face_ = std::make_unique<PinnedFace>(kSansFace);
    canvas_ = std::make_unique<Canvas>(400, 300);
    font_ = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, VARIABLE_PITCH,
                        "Arial");
    ASSERT_NE(font_, nullptr);
    tm_.font.SelectFont(canvas_->dc, font_);
    tm_.font.newLineMode = 2;
    tm_.breakLongWords = 1;
    tm_.draw = 0;
  }
  void TearDown() override {
    canvas_.reset();
    if (font_) DeleteObject(font_);
    face_.reset();
  }

  std::vector<Zone> Lay(const std::string& text, int width, int height = 100000,
                        CTextMarkCollector* marks = nullptr) {
    text_ = text;
    tm_.text = text_.c_str();
    tm_.textLength = int32_t(text_.size());
    tm_.rect = RECT{0, 0, width, height};
    RecordingSink sink;
    EXPECT_TRUE(tm_.SetDC(canvas_->dc, &sink, marks)) << tm_.GetErrorText();
    return sink.zones;
  }
  // The lines of the last layout, cut at the next line's start, without
  // the blanks and paragraph ends that separate them.
  std::vector<std::string> Lines(const std::vector<Zone>& zones) const {
    std::vector<std::string> out;
    for (size_t i = 0; i < zones.size(); ++i) {
      size_t from = size_t(zones[i].value - text_.c_str());
      size_t to = i + 1 < zones.size() ? size_t(zones[i + 1].value - text_.c_str()) : text_.size();
      std::string line = text_.substr(from, to - from);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) line.pop_back();
      out.push_back(line);
    }
    return out;
  }
  int32_t Width(const std::string& s) {
    auto zones = Lay(s, 100000);
    EXPECT_EQ(zones.size(), 1u);
    return zones.empty() ? 0 : zones[0].width;
  }

  std::unique_ptr<PinnedFace> face_;
  std::unique_ptr<Canvas> canvas_;
  HFONT font_ = nullptr;
  CTextManager tm_;
  std::string text_;
};

TEST(TextManagerErrors, NoTextFailsAndErrorTextsAreFormatted) {
  CTextManager tm;
  Canvas canvas(8, 8);
  tm.text = nullptr;
  tm.textLength = 3;
  EXPECT_FALSE(tm.SetDC(canvas.dc, nullptr, nullptr));
  EXPECT_EQ(tm.GetLastErrorCode(), kTextErrorNoText);
  EXPECT_STREQ(tm.GetErrorText(), "ZorlText Manager Error -7425\tNo text is defined to be displayed.");
  tm.text = "abc";
  tm.textLength = 0;
  EXPECT_FALSE(tm.Display(nullptr, nullptr));
  EXPECT_EQ(tm.GetLastErrorCode(), kTextErrorNoText);

  EXPECT_STREQ(CTextManager::GetErrorText(-7450),
               "ZorlText Manager Error -7450\tProblem with line size computaing. Contact TQ.");
  EXPECT_STREQ(CTextManager::GetErrorText(-7440), "ZorlText Manager Error -7440\tProblem with cap computing. Contact TQ.");
  EXPECT_STREQ(CTextManager::GetErrorText(-7430), "ZorlText Manager Error -7430\tProblem with hline adding. Contact TQ");
  EXPECT_STREQ(CTextManager::GetErrorText(12), "ZorlText Manager Error   12\tUndefined error.");

  EXPECT_TRUE(tm.CheckVersion(ZORLTD_VERSION));
  EXPECT_STREQ(tm.GetVersionText(), "Zorl Text Library Version 2.58.03");
  EXPECT_TRUE(tm.CheckVersion(1));  // warns and carries on
}

TEST(TextManagerErrors, LayoutWithoutASelectedFontFailsInsteadOfCrashing) {
  CTextManager tm;
  Canvas canvas(8, 8);
  tm.text = "abc";
  tm.textLength = 3;
  tm.rect = RECT{0, 0, 100, 100};
  EXPECT_FALSE(tm.SetDC(canvas.dc, nullptr, nullptr));
  EXPECT_EQ(tm.GetLastErrorCode(), kTextErrorMeasure);
}

TEST(TextManagerTabs, NextTabStop) {
  CTextManager tm;
  EXPECT_EQ(tm.GetNextTabStop(10), 50);
  tm.tabStops = {30, 90};
  EXPECT_EQ(tm.GetNextTabStop(10), 30);
  EXPECT_EQ(tm.GetNextTabStop(30), 90);
  EXPECT_EQ(tm.GetNextTabStop(95), 135);
}

TEST_F(TextLayout, ParagraphsFollowTheNewLineMode) {
  const int32_t h = tm_.font.lineHeight;
  ASSERT_GT(h, 0);
  EXPECT_EQ(Lines(Lay("A\r\nB", 1000)), (std::vector<std::string>{"A", "B"}));
  // A lone line feed is an ordinary character of the paragraph.
  auto zones = Lay("A\nB", 1000);
  ASSERT_EQ(zones.size(), 1u);
  // A paragraph end at the very end adds an empty line of the font's height.
  zones = Lay("A\r\n", 1000);
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[1].height, h);
  EXPECT_EQ(zones[1].width, 0);
  EXPECT_EQ(zones[1].value, text_.c_str() + 3);

  tm_.font.newLineMode = 1;
  EXPECT_EQ(Lay("A\nB\nC", 1000).size(), 3u);
  tm_.font.newLineMode = 0;
  EXPECT_EQ(Lay("A\rB\nC", 1000).size(), 2u);
  tm_.font.newLineMode = 7;
  EXPECT_EQ(Lay("A\rB\nC", 1000).size(), 1u);
}

TEST_F(TextLayout, WordsWrapAtBlanksAndLongWordsAreCut) {
  const int32_t w = Width("aa bb");
  EXPECT_EQ(Lines(Lay("aa bb cc", w)), (std::vector<std::string>{"aa bb", "cc"}));
  // Several blanks between the words are all skipped.
  EXPECT_EQ(Lines(Lay("aa bb   cc", w)), (std::vector<std::string>{"aa bb", "cc"}));
  // Blanks that overflow at the end of a paragraph leave an empty last line
  // of the font's height, the last of its paragraph.
  auto blanks = Lay("aa bb   \r\nc", w);
  ASSERT_EQ(blanks.size(), 3u);
  EXPECT_EQ(blanks[1].value, text_.c_str() + text_.find("\r\n"));
  EXPECT_EQ(blanks[1].width, 0);
  EXPECT_EQ(blanks[1].height, tm_.font.lineHeight);
  EXPECT_EQ(Lines(blanks), (std::vector<std::string>{"aa bb", "", "c"}));
  EXPECT_EQ(Lines(Lay("aa bb   ", w)), (std::vector<std::string>{"aa bb", ""}));
  // Blanks that fit stay on the line.
  EXPECT_EQ(Lay("aa bb", w).size(), 1u);

  // A word wider than the line is cut at the last character that fits.
  const int32_t four = Width("abcd");
  auto zones = Lay("abcdefghij", four);
  auto lines = Lines(zones);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    joined += lines[i];
    EXPECT_LE(zones[i].width, four) << i;
  }
  EXPECT_EQ(joined, "abcdefghij");
  EXPECT_EQ(lines[0], "abcd");

  // A character wider than the whole line still takes a line of its own.
  // The paragraph is used up by the last cut, so an empty line ends it.
  lines = Lines(Lay("WWW", 3));
  EXPECT_EQ(lines, (std::vector<std::string>{"W", "W", "W", ""}));
}

TEST_F(TextLayout, PunctuationKeepsTheBlankBeforeIt) {
  // Overflowing at "!" right after the third word: the blank before that
  // word is passed over and the second word begins the next line.
  EXPECT_EQ(Lines(Lay("ab cd ef!", Width("ab cd ef"))), (std::vector<std::string>{"ab", "cd ef!"}));
  // Overflowing at a "!" that follows a blank: word, blank and mark move down.
  EXPECT_EQ(Lines(Lay("xx word !", Width("xx word "))), (std::vector<std::string>{"xx", "word !"}));
  EXPECT_EQ(Lines(Lay("xx word ?", Width("xx word"))), (std::vector<std::string>{"xx", "word ?"}));
}

TEST_F(TextLayout, LineSpacingAndLeading) {
  const int32_t h = tm_.font.lineHeight;
  tm_.leading = 1;
  auto zones = Lay("a\r\nb\r\nc", 1000);
  ASSERT_EQ(zones.size(), 3u);
  EXPECT_EQ(zones[1].top - zones[0].top, h + 1);
  EXPECT_EQ(zones[2].top - zones[1].top, h + 1);

  tm_.lineSpacing = 150;
  zones = Lay("a\r\nb\r\nc", 1000);
  ASSERT_EQ(zones.size(), 3u);
  // Each advance is (h + 1) x 1.5 rounded down; the rounding loss of the
  // whole text is handed out one pixel per line from the first.
  const int32_t step = (h + 1) * 150 / 100;
  const int32_t loss = 3 * (h + 1) * 150 / 100 - 3 * step;
  EXPECT_EQ(zones[1].top - zones[0].top, step + (loss > 0 ? 1 : 0));
  EXPECT_EQ(zones[2].top - zones[1].top, step + (loss > 1 ? 1 : 0));
}

TEST_F(TextLayout, HorizontalAlignment) {
  const int32_t w = Width("abc");
  struct Case {
    int32_t mode, box, offset, width;
  } cases[] = {
      {0, w + 40, 0, w},          {1, w + 40, 40, w},         {2, w + 40, 20, w},
      {2, w + 1, 0, w},           {2, w + 41, 20, w},         {4, w + 40, 0, w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    tm_.horizontalAlignment = c.mode;
    auto zones = Lay("abc", c.box);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0].left, c.offset);
    EXPECT_EQ(zones[0].width, c.width);
  }
  // Justified lines reach the box's width except the last of a paragraph.
  tm_.horizontalAlignment = 3;
  const int32_t box = Width("aa bb") + 6;
  auto zones = Lay("aa bb cc", box);
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[0].width, box);
  EXPECT_EQ(zones[1].width, Width("cc"));
  tm_.justifyLastLine = 1;
  zones = Lay("aa bb cc", box);
  EXPECT_EQ(zones[1].width, box);
  // Margins narrow the box.
  tm_.horizontalAlignment = 1;
  tm_.marginLeft = 5;
  tm_.marginRight = 7;
  zones = Lay("abc", w + 40);
  EXPECT_EQ(zones[0].left, 5 + 40 - 12);
}

TEST_F(TextLayout, VerticalAlignment) {
  const int32_t h = tm_.font.lineHeight;
  struct Case {
    int32_t mode;
    std::vector<int32_t> tops;
  } cases[] = {
      {0, {0, h}},
      {1, {100 - 2 * h, 100 - h}},
      {2, {(100 - 2 * h) / 2, (100 - 2 * h) / 2 + h}},
      {3, {0, 100 - h}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    tm_.verticalAlignment = c.mode;
    auto zones = Lay("a\r\nb", 1000, 100);
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].top, c.tops[0]);
    EXPECT_EQ(zones[1].top, c.tops[1]);
  }
  // Spread with a single line keeps it at the top.
  tm_.verticalAlignment = 3;
  auto zones = Lay("a", 1000, 100);
  EXPECT_EQ(zones[0].top, 0);
  // Text taller than the box starts above it when bottom-aligned.
  tm_.verticalAlignment = 1;
  zones = Lay("a\r\nb", 1000, h);
  ASSERT_FALSE(zones.empty());
  EXPECT_EQ(zones[0].top, -h);
}

TEST_F(TextLayout, VerticalLimitsDropLines) {
  const int32_t h = tm_.font.lineHeight;
  // Lines are drawn while their top is above the bottom limit...
  EXPECT_EQ(Lay("a\r\nb\r\nc", 1000, h + h / 2).size(), 2u);
  // ...or, with whole lines only, while they fit entirely.
  tm_.wholeLinesOnly = 1;
  EXPECT_EQ(Lay("a\r\nb\r\nc", 1000, h + h / 2).size(), 1u);
  tm_.wholeLinesOnly = 0;
  // Clipping drops lines whose box leaves the rectangle.
  tm_.clipLines = 1;
  EXPECT_EQ(Lay("a\r\nb\r\nc", 1000, h + h / 2).size(), 1u);
  tm_.horizontalAlignment = 1;
  EXPECT_EQ(Lay("WWWW", Width("WW")).size(), 2u);
}

TEST_F(TextLayout, DrawingPaintsOnlyWhenTheDrawFlagIsSet) {
  tm_.textColor = RGB(255, 255, 255);
  auto zones = Lay("Hello", 400, 300);
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(canvas_->Ink(0, 0, 400, 300), 0);

  tm_.draw = 1;
  zones = Lay("Hello", 400, 300);
  ASSERT_EQ(zones.size(), 1u);
  const Zone& z = zones[0];
  EXPECT_GT(canvas_->Ink(z.left, z.top, z.left + z.width, z.top + z.height), 20);
  EXPECT_EQ(canvas_->Ink(0, 0, 400, 300), canvas_->Ink(z.left, z.top, z.left + z.width + 2, z.top + z.height));
  // The device state is saved and restored around the layout.
  EXPECT_EQ(GetTextColor(canvas_->dc), 0u);
}

TEST_F(TextLayout, CentredDrawingMovesTheInk) {
  tm_.draw = 1;
  tm_.textColor = RGB(255, 255, 255);
  tm_.horizontalAlignment = 2;
  auto zones = Lay("I", 400, 300);
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(canvas_->Ink(0, 0, 190, 300), 0);
  EXPECT_GT(canvas_->Ink(190, 0, 210, 300), 0);
  EXPECT_EQ(canvas_->Ink(210, 0, 400, 300), 0);
}

TEST(TextMarks, AddMarkRefusesRangesThatTouchOrOverlap) {
  const char* t = "0123456789abcdef";
  CTextMarkCollector marks;
  ASSERT_TRUE(marks.AddMark(t + 4, 3, 1));        // spans 4..7
  EXPECT_FALSE(marks.AddMark(t + 7, 2, 2));       // starts where it ends
  EXPECT_FALSE(marks.AddMark(t + 1, 3, 2));       // ends where it starts
  EXPECT_FALSE(marks.AddMark(t + 5, 1, 2));       // inside
  EXPECT_TRUE(marks.AddMark(t + 2, 8, 3));        // encloses it
  EXPECT_TRUE(marks.AddMark(t + 12, 2, 4));
  EXPECT_EQ(marks.Marks().size(), 3u);
  marks.ClearAll();
  EXPECT_TRUE(marks.Marks().empty());

  // The separate form refuses shared characters only.
  ASSERT_TRUE(marks.AddSeparateMark(t + 4, 3, 1));  // 4..7
  EXPECT_TRUE(marks.AddSeparateMark(t + 7, 2, 2));   // starts where it ends
  EXPECT_TRUE(marks.AddSeparateMark(t + 1, 3, 3));   // ends where it starts
  EXPECT_FALSE(marks.AddSeparateMark(t + 5, 1, 4));  // inside
  EXPECT_FALSE(marks.AddSeparateMark(t + 0, 12, 4)); // encloses them
  EXPECT_FALSE(marks.AddSeparateMark(t + 8, 2, 4));  // shares one character
  EXPECT_EQ(marks.Marks().size(), 3u);
}

TEST_F(TextLayout, MarksYieldOneBoxPerLine) {
  CTextMarkCollector marks;
  const std::string text = "aa bb cc";
  const int32_t box = Width("aa bb");
  text_ = text;
  // "bb c" starts on the first line and ends on the second.
  ASSERT_TRUE(marks.AddMark(text_.c_str() + 3, 4, 7));
  ASSERT_TRUE(marks.AddMark(text_.c_str() + 0, 2, 9));
  auto zones = Lay(text_, box, 100000, &marks);
  ASSERT_EQ(zones.size(), 2u);
  std::vector<const CTextMarkBox*> boxes;
  for (auto* b = marks.FirstBox(); b; b = marks.NextBox()) boxes.push_back(b);
  ASSERT_EQ(boxes.size(), 3u);
  // Line 0: "bb" then "aa" in mark order; line 1: "c".
  EXPECT_EQ(boxes[0]->mark->value, 7);
  EXPECT_EQ(boxes[0]->line, 0);
  EXPECT_EQ(boxes[0]->count, 2);
  EXPECT_EQ(boxes[0]->text, text_.c_str() + 3);
  EXPECT_GE(boxes[0]->rect.left, Width("aa"));
  EXPECT_LT(boxes[0]->rect.left, Width("aa bb") - Width("b"));
  EXPECT_EQ(boxes[0]->rect.right, zones[0].left + zones[0].width);
  EXPECT_EQ(boxes[1]->mark->value, 9);
  EXPECT_EQ(boxes[1]->rect.left, 0);
  EXPECT_EQ(boxes[2]->mark->value, 7);
  EXPECT_EQ(boxes[2]->line, 1);
  EXPECT_EQ(boxes[2]->count, 1);
  EXPECT_EQ(boxes[2]->text, text_.c_str() + 6);
  EXPECT_EQ(boxes[2]->rect.top, zones[1].top);
  EXPECT_EQ(boxes[2]->rect.bottom, zones[1].top + zones[1].height);
  EXPECT_EQ(boxes[2]->rect.left, 0);
}

TEST_F(TextLayout, SameFontKeepsItsRendererAndScriptsGetTheirObjects) {
  CGlyphRenderer* renderer = tm_.font.glyphRenderer.get();
  ASSERT_NE(renderer, nullptr);
  EXPECT_NE(dynamic_cast<CAbcGlyphRenderer*>(renderer), nullptr);
  EXPECT_NE(dynamic_cast<CWesternLineBreaker*>(tm_.font.lineBreaker.get()), nullptr);
  tm_.font.SelectFont(canvas_->dc, font_);
  EXPECT_EQ(tm_.font.glyphRenderer.get(), renderer);

  struct Case {
    DWORD charset;
    bool nt;
    const char* breaker;
    const char* renderer;
    int rtl, markers, dbcs;
  } cases[] = {
      {HEBREW_CHARSET, true, "western", "abc", 1, 0, 0},
      {HEBREW_CHARSET, false, "western", "extent", 1, 0, 0},
      {ARABIC_CHARSET, true, "western", "placement", 1, 0, 0},
      {THAI_CHARSET, true, "western", "placement", 0, 1, 0},
      {GB2312_CHARSET, true, "sc", "placement", 0, 0, 1},
      {CHINESEBIG5_CHARSET, true, "tc", "extent", 0, 0, 1},
      {HANGUL_CHARSET, true, "ko", "placement", 0, 0, 1},
      {RUSSIAN_CHARSET, true, "western", "abc", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    HFONT f = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, c.charset, 0, 0, 4, 2, "Arial");
    ASSERT_NE(f, nullptr);
    CTextManager::SetWindowsNT(c.nt);
    CTextFont font;
    font.SelectFont(canvas_->dc, f);
    CTextManager::SetWindowsNT(true);
    CLineBreaker* b = font.lineBreaker.get();
    std::string breaker = dynamic_cast<CSimplifiedChineseLineBreaker*>(b)    ? "sc"
                          : dynamic_cast<CTraditionalChineseLineBreaker*>(b) ? "tc"
                          : dynamic_cast<CKoreanLineBreaker*>(b)             ? "ko"
                          : dynamic_cast<CWesternLineBreaker*>(b)            ? "western"
                                                                             : "?";
    CGlyphRenderer* r = font.glyphRenderer.get();
    std::string rend = dynamic_cast<CAbcGlyphRenderer*>(r)         ? "abc"
                       : dynamic_cast<CPlacementGlyphRenderer*>(r) ? "placement"
                       : dynamic_cast<CExtentGlyphRenderer*>(r)    ? "extent"
                                                                   : "?";
    EXPECT_EQ(breaker, c.breaker);
    EXPECT_EQ(rend, c.renderer);
    EXPECT_EQ(font.rightToLeft, c.rtl);
    EXPECT_EQ(font.breakMarkers, c.markers);
    EXPECT_EQ(font.doubleByte, c.dbcs);
    SelectObject(canvas_->dc, font_);
    DeleteObject(f);
  }
  // A forced script overrides the character set; traditional Chinese then
  // takes the placement renderer.
  CTextFont forced;
  forced.forcedScript = 4;
  forced.SelectFont(canvas_->dc, font_);
  EXPECT_NE(dynamic_cast<CTraditionalChineseLineBreaker*>(forced.lineBreaker.get()), nullptr);
  EXPECT_NE(dynamic_cast<CPlacementGlyphRenderer*>(forced.glyphRenderer.get()), nullptr);
  CTextFont western;
  western.forcedScript = 9;
  western.SelectFont(canvas_->dc, font_);
  EXPECT_NE(dynamic_cast<CWesternLineBreaker*>(western.lineBreaker.get()), nullptr);
  EXPECT_EQ(ScriptFromCharset(0), kScriptAnsi);
  EXPECT_EQ(ScriptFromCharset(186), kScriptBaltic);
  EXPECT_EQ(ScriptFromCharset(77), kScriptOther);
}

}  // namespace
