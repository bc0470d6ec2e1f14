// Random texts, boxes and settings laid out with every flag combination:
// nothing may crash or read outside the text, and what comes back must
// describe the text.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/ui/text_manager.h"
#include "tests/engine/ui/text_fixture.h"

using namespace uitest;

namespace {

// One script to test: the face that must be installed, the GDI charset the font is created with,
// and the code page given to the mark collector (0 for the Western, Thai, Hebrew and Arabic
// cases).
struct ScriptCase {
  const char* name;
  const char* face;
  DWORD charset;
  int32_t codePage;
};

// gtest prints this name instead of the struct's bytes when it reports a parameter.
void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

class RandomLayout : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(RandomLayout, AnyTextLaysOutSafely) {
  const ScriptCase setup = GetParam();
  if (!HasFace(setup.face)) GTEST_SKIP() << setup.face << " is not installed";
  PinnedFace face(setup.face);
  Canvas canvas(160, 120);
  HFONT font = CreateFontA(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, setup.charset, 0, 0, 4, 2, "Arial");
  ASSERT_NE(font, nullptr);
  CTextManager tm;
  tm.font.SelectFont(canvas.dc, font);

  // The fixed seed makes every run draw the same 300 cases, so a failing round, named by
  // SCOPED_TRACE, can be repeated.
  std::mt19937 random(1234);
  const std::string alphabet[] = {"a", "W", " ", " ", "!", "?", ":", "\t", "\r", "\n", "\r\n", ".", "(",
                                  "\x82\xa0", "\x81\x42", "\x81\x75", "\xb0\xa1", "\xa1\xa2", "\xe9"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int length = int(random() % 40);
    for (int i = 0; i < length; ++i) text += alphabet[random() % std::size(alphabet)];
    if (random() % 10 == 0 && !text.empty()) text.back() = '\x82';  // a lead byte before the end
    tm.text = text.c_str();
    // The length is the string's size or one more, so it sometimes takes in the terminating NUL:
    // "ab" gives 2 or 3.
    tm.textLength = int32_t(text.size()) + int32_t(random() % 2);
    const int32_t left = int32_t(random() % 40) - 10, top = int32_t(random() % 40) - 10;
    // Left and top fall in -10..29, and right and bottom can lie up to 20 pixels before them. With
    // left 5 and a draw of 10, right is -5, so the box can be empty or inverted.
    tm.rect = RECT{left, top, left + int32_t(random() % 200) - 20, top + int32_t(random() % 150) - 20};
    tm.marginLeft = int32_t(random() % 5);
    tm.marginRight = int32_t(random() % 5);
    tm.horizontalAlignment = int32_t(random() % 6);
    tm.verticalAlignment = int32_t(random() % 5);
    tm.lineSpacing = int32_t(random() % 200);
    // The leading ranges from -1 to 2.
    tm.leading = int32_t(random() % 4) - 1;
    tm.font.newLineMode = int32_t(random() % 4);
    tm.breakLongWords = uint8_t(random() % 2);
    tm.wholeLinesOnly = uint8_t(random() % 2);
    tm.clipLines = uint8_t(random() % 2);
    tm.justifyLastLine = uint8_t(random() % 2);
    tm.draw = uint8_t(random() % 2);

    CTextMarkCollector marks(setup.codePage);
    // Up to three marks, each with a random start in the text, a count of 0..7 that may run past
    // the end, and its index as id.
    for (int m = 0; m < 3 && !text.empty(); ++m)
      marks.AddMark(text.c_str() + random() % text.size(), int32_t(random() % 8), m);
    RecordingSink zones;
    const bool ok = tm.SetDC(canvas.dc, &zones, &marks);
    SCOPED_TRACE(round);
    // Only an empty text with zero length must be refused. An empty text with length 1 must still
    // lay out.
    if (text.empty() && tm.textLength == 0) {
      EXPECT_FALSE(ok);
      continue;
    }
    ASSERT_TRUE(ok) << tm.GetErrorText();
    const char* end = text.c_str() + text.size();
    const char* previous = text.c_str();
    // Zones must start in text order, each between the text's start and its end inclusive.
    for (const Zone& z : zones.zones) {
      EXPECT_GE(z.value, previous);
      EXPECT_LE(z.value, end);
      previous = z.value;
    }
    // Every mark box must point inside the text, cover at least one character and have a top no
    // lower than its bottom.
    for (const CTextMarkBox* b = marks.FirstBox(); b; b = marks.NextBox()) {
      EXPECT_GE(b->text, text.c_str());
      EXPECT_LE(b->text, end);
      EXPECT_GE(b->count, 1);
      EXPECT_LE(b->rect.top, b->rect.bottom);
    }
  }
  // The canvas's earlier object is selected back first, so the font is no longer in the DC when it
  // is deleted.
  SelectObject(canvas.dc, canvas.previous);
  DeleteObject(font);
}

// One run per script, each named after its ScriptCase.
INSTANTIATE_TEST_SUITE_P(Scripts, RandomLayout,
                         ::testing::Values(ScriptCase{"Western", kSansFace, ANSI_CHARSET, 0},
                                           ScriptCase{"Thai", kSansFace, THAI_CHARSET, 0},
                                           ScriptCase{"Hebrew", kSansFace, HEBREW_CHARSET, 0},
                                           ScriptCase{"Arabic", kSansFace, ARABIC_CHARSET, 0},
                                           ScriptCase{"Japanese", kJapaneseFace, SHIFTJIS_CHARSET, 932},
                                           ScriptCase{"Korean", kSansFace, HANGUL_CHARSET, 949},
                                           ScriptCase{"TraditionalChinese", kSansFace, CHINESEBIG5_CHARSET, 950}),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

}  // namespace
