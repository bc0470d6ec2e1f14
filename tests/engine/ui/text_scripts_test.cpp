#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/text_manager.h"
#include "engine/ui/text_scripts.h"
#include "tests/engine/ui/text_fixture.h"

using namespace uitest;

namespace {

// Shift-JIS and GB2312 / EUC-KR characters used below.
const std::string kA = "\x82\xa0", kI = "\x82\xa2", kU = "\x82\xa4", kE = "\x82\xa6";
const std::string kFullStop = "\x81\x42", kOpenBracket = "\x81\x75";
const std::string kZhong = "\xd6\xd0", kWen = "\xce\xc4", kZi = "\xd7\xd6", kIdeoComma = "\xa1\xa2";
const std::string kGa = "\xb0\xa1", kNa = "\xb3\xaa";

int32_t Break(CLineBreaker& breaker, const std::vector<std::string>& chars, int32_t overflow) {
  int32_t skip = -1;
  int32_t g = breaker.FindBreak(chars, overflow, skip);
  EXPECT_EQ(skip, 0);
  return g;
}

TEST(RuleLineBreakers, LineStartAndLineEndRules) {
  CTextFont font;
  CJapaneseLineBreaker japanese(&font);
  // A hanging full stop stays on the line past the margin.
  EXPECT_EQ(Break(japanese, {kA, kI, kFullStop}, 3), 3);
  // An opening bracket at the end of a line moves down with what follows.
  EXPECT_EQ(Break(japanese, {kA, kI, kOpenBracket, kU}, 4), 2);
  // A small kana cannot start a line: the character before it moves too.
  EXPECT_EQ(Break(japanese, {kA, kI, "\x82\xe1", kU}, 3), 1);
  // Neither walk goes before the paragraph's start.
  EXPECT_EQ(Break(japanese, {kOpenBracket, kOpenBracket, kOpenBracket}, 3), 0);

  CSimplifiedChineseLineBreaker simplified(&font);
  EXPECT_EQ(Break(simplified, {kZhong, kWen, kIdeoComma, kZi}, 3), 1);
  EXPECT_EQ(Break(simplified, {kZhong, kWen, "!"}, 3), 3);
  CTraditionalChineseLineBreaker traditional(&font);
  EXPECT_EQ(Break(traditional, {"\xa4\xa4", "\xa4\xe5", "\xa1\x41"}, 3), 1);
  EXPECT_EQ(Break(traditional, {"\xa4\xa4", "\xa1\x5d", "\xa4\xe5"}, 3), 1);
  CKoreanLineBreaker korean(&font);
  // No hanging characters in Korean: the full stop cannot start a line.
  EXPECT_EQ(Break(korean, {kGa, kNa, "."}, 3), 1);
  EXPECT_EQ(Break(korean, {kGa, "(", kNa}, 3), 1);
}

class ScriptLayout : public ::testing::Test {
 protected:
  void Use(const char* face, DWORD charset, int height = -16) {
    if (!HasFace(face)) GTEST_SKIP() << face << " is not installed";
    face_ = std::make_unique<PinnedFace>(face);
    canvas_ = std::make_unique<Canvas>(400, 200);
    font_ = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, charset, 0, 0, 4, 2, "Arial");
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
  std::vector<Zone> Lay(const std::string& text, int width, CTextMarkCollector* marks = nullptr) {
    text_ = text;
    tm_.text = text_.c_str();
    tm_.textLength = int32_t(text_.size());
    tm_.rect = RECT{0, 0, width, 100000};
    RecordingSink sink;
    EXPECT_TRUE(tm_.SetDC(canvas_->dc, &sink, marks)) << tm_.GetErrorText();
    return sink.zones;
  }
  int32_t Width(const std::string& s) {
    auto zones = Lay(s, 100000);
    return zones.empty() ? 0 : zones[0].width;
  }
  std::unique_ptr<PinnedFace> face_;
  std::unique_ptr<Canvas> canvas_;
  HFONT font_ = nullptr;
  CTextManager tm_;
  std::string text_;
};

TEST_F(ScriptLayout, JapaneseKeepsDoubleByteCharactersWhole) {
  auto start = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(Use(kJapaneseFace, SHIFTJIS_CHARSET));
  if (IsSkipped()) return;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_TRUE(tm_.font.doubleByte);
  EXPECT_NE(dynamic_cast<CJapaneseLineBreaker*>(tm_.font.lineBreaker.get()), nullptr);
  EXPECT_NE(dynamic_cast<CAbcGlyphRenderer*>(tm_.font.glyphRenderer.get()), nullptr);

  // The overflowing full stop hangs past the margin; the paragraph, used up
  // by that break, ends with an empty line.
  const int32_t four = Width(kA + kI + kU + kE);
  auto zones = Lay(kA + kI + kU + kE + kFullStop, four);
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_GT(zones[0].width, four);
  EXPECT_EQ(zones[1].width, 0);

  // In a narrow box every line starts on a character boundary.
  std::string text;
  for (int i = 0; i < 12; ++i) text += (i % 2 ? kA : kI);
  const int32_t three = Width(kA + kI + kA);
  zones = Lay(text, three + 3);
  ASSERT_EQ(zones.size(), 4u);
  for (const Zone& z : zones) {
    EXPECT_EQ((z.value - text_.c_str()) % 2, 0);
    EXPECT_LE(z.width, three + 3);
  }

  // A bracket at the end of a line moves down with the next character.
  zones = Lay(kA + kI + kOpenBracket + kU + kE, Width(kA + kI + kOpenBracket));
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[1].value, text_.c_str() + 4);

  // Mixed single and double bytes: a mark counts characters, not bytes.
  CTextMarkCollector marks(932);
  text = "a" + kA + "b" + kI;
  text_ = text;
  ASSERT_TRUE(marks.AddMark(text_.c_str() + 1, 2, 5));  // kA and "b"
  zones = Lay(text_, 100000, &marks);
  const CTextMarkBox* box = marks.FirstBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count, 2);
  EXPECT_EQ(box->text, text_.c_str() + 1);
  EXPECT_EQ(marks.NextBox(), nullptr);
}

TEST_F(ScriptLayout, ThaiDropsBreakCharactersAndNeverJustifies) {
  ASSERT_NO_FATAL_FAILURE(Use(kSansFace, THAI_CHARSET));
  if (IsSkipped()) return;
  ASSERT_TRUE(tm_.font.breakMarkers);
  EXPECT_EQ(Width("aa bb"), Width("aabb"));
  tm_.horizontalAlignment = 3;
  auto zones = Lay("aa bb", 300);
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0].left, 0);
  EXPECT_EQ(zones[0].width, Width("aabb"));
  // Marks do not count the removed blanks but the box covers them.
  CTextMarkCollector marks;
  text_ = "aa bb";
  ASSERT_TRUE(marks.AddMark(text_.c_str() + 2, 3, 1));  // " bb"
  Lay(text_, 300, &marks);
  const CTextMarkBox* box = marks.FirstBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text, text_.c_str() + 3);
  EXPECT_EQ(box->count, 2);
}

TEST_F(ScriptLayout, RightToLeftAlignsRightAndPlacesMarksFromTheRight) {
  ASSERT_NO_FATAL_FAILURE(Use(kSansFace, HEBREW_CHARSET));
  if (IsSkipped()) return;
  ASSERT_TRUE(tm_.font.rightToLeft);
  tm_.horizontalAlignment = 4;
  const int32_t w = Width("abc");
  CTextMarkCollector marks;
  text_ = "abc";
  ASSERT_TRUE(marks.AddMark(text_.c_str(), 1, 1));
  auto zones = Lay(text_, 300, &marks);
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0].left, 300 - w);
  const CTextMarkBox* box = marks.FirstBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->rect.right, 300);
  EXPECT_LT(box->rect.left, 300);
  EXPECT_GT(box->rect.left, 300 - w);
}

TEST_F(ScriptLayout, ExtentAndPlacementRenderersSpreadTheExtra) {
  ASSERT_NO_FATAL_FAILURE(Use(kSansFace, ANSI_CHARSET));
  if (IsSkipped()) return;
  const std::string run = "a b c";
  CExtentGlyphRenderer extent(&tm_.font);
  CPlacementGlyphRenderer placement(&tm_.font);
  ASSERT_TRUE(placement.Prepare(canvas_->dc));
  int32_t all = 0, h = 0, part = 0, rest = 0;
  ASSERT_TRUE(extent.Measure(canvas_->dc, run.c_str(), 5, all, h, 0, 0, -1));
  EXPECT_GT(h, 0);
  // A part is the difference of two prefixes plus its share of the extra.
  ASSERT_TRUE(extent.Measure(canvas_->dc, run.c_str(), 5, part, h, 10, 0, 2));
  ASSERT_TRUE(extent.Measure(canvas_->dc, run.c_str(), 5, rest, h, 10, 2, 3));
  SIZE prefix{};
  ASSERT_TRUE(GetTextExtentPoint32A(canvas_->dc, "a ", 2, &prefix));
  EXPECT_EQ(part, prefix.cx + 5);
  EXPECT_EQ(part + rest, all + 10);

  int32_t plain = 0, spread = 0;
  ASSERT_TRUE(placement.Measure(canvas_->dc, run.c_str(), 5, plain, h, 0, 0, -1));
  ASSERT_TRUE(placement.Measure(canvas_->dc, run.c_str(), 5, spread, h, 7, 0, -1));
  EXPECT_EQ(spread, plain + 7);
  EXPECT_EQ(h, tm_.font.lineHeight);
  int32_t untouched = 123;
  EXPECT_TRUE(placement.Measure(canvas_->dc, run.c_str(), 5, untouched, h, 0, 0, 0));
  EXPECT_EQ(untouched, 123);

  // Both draw ink where the ABC renderer does.
  tm_.draw = 1;
  SetTextColor(canvas_->dc, RGB(255, 255, 255));
  SetBkMode(canvas_->dc, TRANSPARENT);
  ASSERT_TRUE(extent.Draw(canvas_->dc, run.c_str(), 5, 10, 10, false, 20));
  EXPECT_GT(canvas_->Ink(0, 0, 400, 200), 0);
  EXPECT_EQ(canvas_->Ink(10 + all + 20 + 2, 0, 400, 200), 0);
}

}  // namespace
