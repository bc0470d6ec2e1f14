// Fonts and text output: GDI sizing, ABC widths, drawing into DIB sections,
// per-byte advances, DrawTextA, styles and code-page decoding. Every test pins
// one face file, so results do not depend on the machine's fonts.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi_text_test {
namespace {

// The file of an installed family, or "" when fontconfig has none by that name.
std::string FamilyFile(const char* family, const char* lang = nullptr) {
  if (!FcInit()) return "";
  FcPattern* p = FcPatternCreate();
  if (family) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (lang) FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult r;
  FcPattern* m = FcFontMatch(nullptr, p, &r);
  FcPatternDestroy(p);
  std::string out;
  FcChar8* file = nullptr;
  FcChar8* got = nullptr;
  FcLangSet* langs = nullptr;
  if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetString(m, FC_FAMILY, 0, &got) == FcResultMatch) {
    bool ok = !family || std::strcmp(reinterpret_cast<const char*>(got), family) == 0;
    if (lang && (FcPatternGetLangSet(m, FC_LANG, 0, &langs) != FcResultMatch ||
                 FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(lang)) != FcLangEqual))
      ok = false;
    if (ok) out = reinterpret_cast<const char*>(file);
  }
  if (m) FcPatternDestroy(m);
  return out;
}

struct Info {
  BITMAPINFOHEADER h{};
  Info(int w, int hgt) {
    h.biSize = 40;
    h.biWidth = w;
    h.biHeight = -hgt;
    h.biPlanes = 1;
    h.biBitCount = 32;
  }
  const BITMAPINFO* get() const { return reinterpret_cast<const BITMAPINFO*>(&h); }
};

// A top-down 32-bit DIB section in a memory DC, every pixel 0x7F0000FF
// (blue with a fourth byte GDI must not keep where it writes).
struct Canvas {
  static constexpr uint32_t kFill = 0x7F0000FF;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  uint32_t* bits = nullptr;
  int width, height;

  Canvas(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, Info(w, h).get(), DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    for (int i = 0; i < w * h; ++i) bits[i] = kFill;
    previous = SelectObject(dc, bitmap);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
  }
  ~Canvas() {
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  uint32_t At(int x, int y) const { return bits[y * width + x]; }
  std::vector<uint32_t> Picture() const { return {bits, bits + width * height}; }
  int Ink() const {
    int n = 0;
    for (int i = 0; i < width * height; ++i) n += bits[i] != kFill;
    return n;
  }
};

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    face_ = FamilyFile("DejaVu Sans");
    if (face_.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
    Pin(face_);
  }
  void TearDown() override {
    for (HFONT f : fonts_) DeleteObject(f);
    unsetenv("ORVEX_FONT_FILE");
  }
  static void Pin(const std::string& file) { setenv("ORVEX_FONT_FILE", file.c_str(), 1); }
  HFONT Font(int height, int weight = FW_NORMAL, bool italic = false, bool underline = false, bool strike = false,
             DWORD charset = ANSI_CHARSET, DWORD quality = ANTIALIASED_QUALITY, const char* face = "Arial") {
    HFONT f = CreateFontA(height, 0, 0, 0, weight, italic, underline, strike, charset, 0, 0, quality, VARIABLE_PITCH,
                          face);
    if (f) fonts_.push_back(f);
    return f;
  }
  static int Extent(HDC dc, const std::string& s) {
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32A(dc, s.data(), int(s.size()), &size));
    return size.cx;
  }
  std::string face_;
  std::vector<HFONT> fonts_;
};

TEST_F(Text, HeightsFollowTheWindowsMetrics) {
  Canvas c(8, 8);
  // Negative heights are the em size: the face's Windows ascent and descent
  // (1901 and 483 of 2048 units) scaled to it. Positive heights are the cell.
  struct Case {
    int height, tmHeight, tmAscent;
  } cases[] = {{-20, 24, 19}, {-12, 14, 11}, {12, 12, 10}, {24, 24, 19}, {37, 37, 30}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.height);
    HFONT f = Font(k.height, FW_NORMAL, false, false, false, RUSSIAN_CHARSET);
    ASSERT_NE(f, nullptr);
    SelectObject(c.dc, f);
    TEXTMETRICA m{};
    ASSERT_TRUE(GetTextMetricsA(c.dc, &m));
    EXPECT_EQ(m.tmHeight, k.tmHeight);
    EXPECT_EQ(m.tmAscent, k.tmAscent);
    EXPECT_EQ(m.tmAscent + m.tmDescent, m.tmHeight);
    EXPECT_EQ(m.tmBreakChar, 0x20);
    EXPECT_EQ(m.tmCharSet, RUSSIAN_CHARSET);
    EXPECT_GT(m.tmAveCharWidth, Extent(c.dc, "i"));
    EXPECT_LT(m.tmAveCharWidth, Extent(c.dc, "W"));
  }
  // A cell of 24 holds a smaller em than an em of 24.
  SelectObject(c.dc, Font(24));
  int cell = Extent(c.dc, "MMMMMMMMMM");
  SelectObject(c.dc, Font(-24));
  EXPECT_LT(cell, Extent(c.dc, "MMMMMMMMMM"));
}

TEST_F(Text, AbcWidthsAddUpToTheExtent) {
  Canvas c(8, 8);
  for (int height : {-11, -17, 30}) {
    SelectObject(c.dc, Font(height));
    std::vector<ABC> abc(256);
    ASSERT_TRUE(GetCharABCWidthsA(c.dc, 0, 255, abc.data()));
    const std::string s = "Hello, World! \xE9t\xE9 (jq) 1234";
    int sum = 0;
    for (unsigned char ch : s) sum += abc[ch].abcA + int(abc[ch].abcB) + abc[ch].abcC;
    EXPECT_EQ(sum, Extent(c.dc, s)) << height;
    EXPECT_EQ(abc[' '].abcB, 0u);
    EXPECT_GT(abc['W'].abcB, abc['i'].abcB);
  }
  ABC one[2];
  EXPECT_FALSE(GetCharABCWidthsA(c.dc, 255, 256, one));  // single-byte font: codes stop at 255
}

TEST_F(Text, DrawsOnlyWhereGlyphsAreAndBlendsOverTheBackground) {
  Canvas c(120, 40);
  SelectObject(c.dc, Font(-28));
  ASSERT_TRUE(ExtTextOutA(c.dc, 4, 2, 0, nullptr, "Hil", 3, nullptr));
  TEXTMETRICA m{};
  GetTextMetricsA(c.dc, &m);
  int right = 4 + Extent(c.dc, "Hil");
  int full = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      uint32_t v = c.At(x, y);
      if (v == Canvas::kFill) continue;
      // Written pixels lie inside the cell, have no fourth byte and mix
      // blue and red by one coverage: red + blue stays 255.
      EXPECT_TRUE(x >= 4 && x < right + 2 && y >= 2 && y < 2 + m.tmHeight) << x << "," << y;
      EXPECT_EQ(v >> 24, 0u);
      EXPECT_EQ(v >> 8 & 0xFF, 0u);
      int red = int(v >> 16 & 0xFF), blue = int(v & 0xFF);
      EXPECT_NEAR(red + blue, 255, 1) << x << "," << y;
      full += v == 0x00FF0000;
    }
  EXPECT_GT(full, 20);  // the stems are at full coverage

  // Monochrome writes the text colour or nothing.
  Canvas mono(120, 40);
  SelectObject(mono.dc, Font(-28, FW_NORMAL, false, false, false, ANSI_CHARSET, NONANTIALIASED_QUALITY));
  ExtTextOutA(mono.dc, 4, 2, 0, nullptr, "Hil", 3, nullptr);
  for (uint32_t v : mono.Picture()) EXPECT_TRUE(v == Canvas::kFill || v == 0x00FF0000) << std::hex << v;
  EXPECT_GT(mono.Ink(), 20);
}

TEST_F(Text, OpaqueModeFillsTheCell) {
  Canvas c(60, 40);
  SelectObject(c.dc, Font(-20));
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, RGB(0, 255, 0));
  ASSERT_TRUE(ExtTextOutA(c.dc, 10, 5, 0, nullptr, ". .", 3, nullptr));
  TEXTMETRICA m{};
  GetTextMetricsA(c.dc, &m);
  int right = 10 + Extent(c.dc, ". .");
  int green = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      bool inCell = x >= 10 && x < right && y >= 5 && y < 5 + m.tmHeight;
      uint32_t v = c.At(x, y);
      if (!inCell) {
        EXPECT_EQ(v, Canvas::kFill) << x << "," << y;
      } else {
        EXPECT_EQ(v >> 24, 0u);
        green += v == 0x0000FF00;
      }
    }
  EXPECT_GT(green, (right - 10) * m.tmHeight * 3 / 4);
}

TEST_F(Text, DxGivesOneAdvancePerByte) {
  // Single-byte: "AB" with dx {20, 0} puts B where "B" alone at x + 20 is.
  Canvas a(80, 30), b(80, 30);
  for (Canvas* c : {&a, &b}) SelectObject(c->dc, Font(-16));
  int dx[] = {20, 0};
  ExtTextOutA(a.dc, 3, 2, 0, nullptr, "AB", 2, dx);
  ExtTextOutA(b.dc, 3, 2, 0, nullptr, "A", 1, nullptr);
  ExtTextOutA(b.dc, 23, 2, 0, nullptr, "B", 1, nullptr);
  EXPECT_EQ(a.Picture(), b.Picture());

  // Right-to-left reading: the first character takes the right end.
  Canvas r(80, 30), q(80, 30);
  for (Canvas* c : {&r, &q}) SelectObject(c->dc, Font(-16));
  int rtl[] = {14, 18};
  ExtTextOutA(r.dc, 3, 2, ETO_RTLREADING, nullptr, "AB", 2, rtl);
  ExtTextOutA(q.dc, 3, 2, 0, nullptr, "B", 1, nullptr);
  ExtTextOutA(q.dc, 21, 2, 0, nullptr, "A", 1, nullptr);
  EXPECT_EQ(r.Picture(), q.Picture());

  // Double-byte: a lead and trail byte advance by the sum of their entries.
  Canvas d(80, 30), e(80, 30);
  for (Canvas* c : {&d, &e}) SelectObject(c->dc, Font(-16, FW_NORMAL, false, false, false, SHIFTJIS_CHARSET));
  int dbcs[] = {5, 7, 9};
  ASSERT_TRUE(ExtTextOutA(d.dc, 3, 2, 0, nullptr, "\x82\xA0" "A", 3, dbcs));
  ExtTextOutA(e.dc, 3, 2, 0, nullptr, "\x82\xA0", 2, dbcs);
  ExtTextOutA(e.dc, 15, 2, 0, nullptr, "A", 1, nullptr);
  EXPECT_EQ(d.Picture(), e.Picture());

  // The ABC table of a double-byte font covers every lead and trail pair.
  std::vector<ABC> abc(65536);
  ASSERT_TRUE(GetCharABCWidthsA(d.dc, 0, 65535, abc.data()));
  const ABC& pair = abc[0x82A0];
  EXPECT_EQ(pair.abcA + int(pair.abcB) + pair.abcC, Extent(d.dc, "\x82\xA0"));
  EXPECT_EQ(abc['A'].abcA + int(abc['A'].abcB) + abc['A'].abcC, Extent(d.dc, "A"));
}

TEST_F(Text, DoubleByteFontsDecodePairs) {
  std::string cjk = FamilyFile(nullptr, "ja");
  if (cjk.empty()) GTEST_SKIP() << "no face with Japanese coverage is installed";
  Pin(cjk);
  Canvas c(8, 8);
  SelectObject(c.dc, Font(-16, FW_NORMAL, false, false, false, SHIFTJIS_CHARSET, ANTIALIASED_QUALITY, "MS Gothic"));
  ABC abc[2];
  ASSERT_TRUE(GetCharABCWidthsA(c.dc, 0x82A0, 0x82A1, abc));  // HIRAGANA A, SMALL I
  EXPECT_GT(abc[0].abcB, 0u);
  EXPECT_EQ(Extent(c.dc, "\x82\xA0"), abc[0].abcA + int(abc[0].abcB) + abc[0].abcC);
}

TEST_F(Text, DrawTextMeasuresWrappedLines) {
  Canvas c(8, 8);
  SelectObject(c.dc, Font(-14));
  TEXTMETRICA m{};
  GetTextMetricsA(c.dc, &m);
  struct Case {
    std::string text;
    std::string widthOf;  // the rectangle is as wide as this text
    int lines;
    std::string widest;
  } cases[] = {
      {"one two three", "one two", 2, "one two"},
      {"one two three", "one tw", 3, "three"},
      {"one\r\ntwo\nthree", "one two three four", 3, "three"},
      {"averyveryverylongword x", "x", 2, "averyveryverylongword"},
      {"one   two", "one", 2, "one"},
      {"one two", "", 2, "one"},
      {"one\ttwo", "one", 2, "one"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text + " / " + k.widthOf);
    RECT r{7, 11, 7 + Extent(c.dc, k.widthOf), 12};
    int h = DrawTextA(c.dc, k.text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOCLIP);
    EXPECT_EQ(h, k.lines * m.tmHeight);
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.top, 11);
    EXPECT_EQ(r.bottom, 11 + k.lines * m.tmHeight);
    EXPECT_EQ(r.right, 7 + Extent(c.dc, k.widest));
  }
}

TEST_F(Text, DrawTextCentresASingleLine) {
  struct Case {
    UINT format;
    bool centred;
  } cases[] = {{DT_SINGLELINE | DT_CENTER | DT_VCENTER, true}, {DT_LEFT | DT_VCENTER | DT_SINGLELINE, false}};
  for (const Case& k : cases) {
    Canvas a(100, 50), b(100, 50);
    for (Canvas* c : {&a, &b}) SelectObject(c->dc, Font(-15));
    TEXTMETRICA m{};
    GetTextMetricsA(a.dc, &m);
    RECT r{10, 5, 90, 45};
    EXPECT_GT(DrawTextA(a.dc, "Menu", -1, &r, k.format), 0);
    int x = k.centred ? 10 + (80 - Extent(b.dc, "Menu")) / 2 : 10;
    ExtTextOutA(b.dc, x, 5 + (40 - m.tmHeight) / 2, 0, nullptr, "Menu", 4, nullptr);
    EXPECT_EQ(a.Picture(), b.Picture()) << k.format;
  }
}

TEST_F(Text, DrawTextClipsToItsRectangleUnlessToldNot) {
  struct Case {
    UINT extra;
    bool inkOutside;
  } cases[] = {{0, false}, {DT_NOCLIP, true}};
  for (const Case& k : cases) {
    Canvas c(100, 50);
    SelectObject(c.dc, Font(-20));
    SetTextAlign(c.dc, TA_RIGHT | TA_BASELINE);  // DrawTextA places lines itself
    RECT r{20, 10, 40, 40};
    EXPECT_GT(DrawTextA(c.dc, "WWWWWW", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | k.extra), 0);
    int inside = 0, outside = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (c.At(x, y) != Canvas::kFill) (x >= 20 && x < 40 && y >= 10 && y < 40 ? inside : outside)++;
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside > 0, k.inkOutside);
    EXPECT_EQ(GetTextAlign(c.dc), TA_RIGHT | TA_BASELINE);
  }
}

TEST_F(Text, AlignmentMovesTheReferencePoint) {
  Canvas plain(100, 50);
  SelectObject(plain.dc, Font(-18));
  ExtTextOutA(plain.dc, 10, 6, 0, nullptr, "Hiq", 3, nullptr);
  TEXTMETRICA m{};
  GetTextMetricsA(plain.dc, &m);
  int w = Extent(plain.dc, "Hiq");
  struct Case {
    UINT align;
    int x, y;
  } cases[] = {{TA_RIGHT | TA_TOP, 10 + w, 6},
               {TA_CENTER | TA_BASELINE, 10 + w / 2, 6 + m.tmAscent},
               {TA_LEFT | TA_BOTTOM, 10, 6 + m.tmHeight}};
  for (const Case& k : cases) {
    Canvas c(100, 50);
    SelectObject(c.dc, Font(-18));
    SetTextAlign(c.dc, k.align);
    ASSERT_TRUE(ExtTextOutA(c.dc, k.x, k.y, 0, nullptr, "Hiq", 3, nullptr));
    EXPECT_EQ(c.Picture(), plain.Picture()) << k.align;
  }
}

TEST_F(Text, BoldItalicUnderlineAndStrikeOut) {
  Canvas plain(200, 50), bold(200, 50), italic(200, 50), under(200, 50), strike(200, 50);
  SelectObject(plain.dc, Font(-24));
  SelectObject(bold.dc, Font(-24, FW_BOLD));
  SelectObject(italic.dc, Font(-24, FW_NORMAL, true));
  SelectObject(under.dc, Font(-24, FW_NORMAL, false, true));
  SelectObject(strike.dc, Font(-24, FW_NORMAL, false, false, true));
  for (Canvas* c : {&plain, &bold, &italic, &under, &strike})
    ASSERT_TRUE(ExtTextOutA(c->dc, 2, 2, 0, nullptr, "l l", 3, nullptr));
  TEXTMETRICA m{};
  GetTextMetricsA(bold.dc, &m);
  EXPECT_EQ(m.tmWeight, FW_BOLD);
  EXPECT_GT(Extent(bold.dc, "Hello"), Extent(plain.dc, "Hello"));
  EXPECT_GT(bold.Ink(), plain.Ink() * 5 / 4);

  // The italic stem leans right: its top row's ink starts right of its bottom row's.
  auto firstInk = [](const Canvas& c, int y) {
    for (int x = 0; x < c.width; ++x)
      if (c.At(x, y) != Canvas::kFill) return x;
    return -1;
  };
  auto inkRows = [](const Canvas& c) {
    std::vector<int> rows;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (c.At(x, y) != Canvas::kFill) {
          rows.push_back(y);
          break;
        }
    return rows;
  };
  std::vector<int> rows = inkRows(italic);
  ASSERT_FALSE(rows.empty());
  EXPECT_GT(firstInk(italic, rows.front()), firstInk(italic, rows.back()) + 2);
  std::vector<int> plainRows = inkRows(plain);
  EXPECT_EQ(firstInk(plain, plainRows.front()), firstInk(plain, plainRows.back()));

  // Underline: a full red row below the baseline across the whole string,
  // including the blank; strike-out: one across the middle of the letters.
  int right = 2 + Extent(plain.dc, "l l");
  auto fullRows = [&](const Canvas& c) {
    std::vector<int> out;
    for (int y = 0; y < c.height; ++y) {
      bool full = true;
      for (int x = 2; x < right; ++x) full = full && c.At(x, y) == 0x00FF0000;
      if (full) out.push_back(y);
    }
    return out;
  };
  EXPECT_TRUE(fullRows(plain).empty());
  std::vector<int> u = fullRows(under), s = fullRows(strike);
  ASSERT_FALSE(u.empty());
  ASSERT_FALSE(s.empty());
  GetTextMetricsA(under.dc, &m);
  EXPECT_GE(u.front(), 2 + m.tmAscent);
  EXPECT_LT(u.back(), 2 + m.tmHeight);
  EXPECT_GT(s.front(), 2 + m.tmAscent / 3);
  EXPECT_LT(s.back(), 2 + m.tmAscent);
}

TEST_F(Text, NoFontWithoutAFace) {
  std::string junk = ::testing::TempDir() + "not_a_font.ttf";
  FILE* f = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("this is no font", f);
  std::fclose(f);
  Pin(junk);
  EXPECT_EQ(Font(-12), nullptr);
  Pin(::testing::TempDir() + "missing.ttf");
  EXPECT_EQ(Font(-12), nullptr);
  Pin(face_);
  EXPECT_EQ(Font(-12, FW_NORMAL, false, false, false, 77), nullptr);  // a charset with no code page
  std::remove(junk.c_str());
}

TEST_F(Text, WindowsFaceNamesMapToTheirMetricCompatibleFaces) {
  // A family that covers the charset's script keeps it.
  struct Case {
    const char* asked;
    const char* family;
    DWORD charset;
  } cases[] = {{"Arial", "Liberation Sans", ANSI_CHARSET},
               {"Times New Roman", "Liberation Serif", RUSSIAN_CHARSET},
               {"Courier New", "Liberation Mono", GREEK_CHARSET}};
  Canvas c(8, 8);
  for (const Case& k : cases) {
    std::string file = FamilyFile(k.family);
    if (file.empty()) GTEST_SKIP() << k.family << " is not installed";
    Pin(file);
    SelectObject(c.dc, Font(-20, FW_NORMAL, false, false, false, k.charset));
    int pinned = Extent(c.dc, "The quick brown fox");
    unsetenv("ORVEX_FONT_FILE");
    SelectObject(c.dc, Font(-20, FW_NORMAL, false, false, false, k.charset, ANTIALIASED_QUALITY, k.asked));
    EXPECT_EQ(Extent(c.dc, "The quick brown fox"), pinned) << k.asked;
  }
}

TEST_F(Text, BytesDecodeInTheCharsetsCodePage) {
  struct Case {
    DWORD charset;
    uint8_t byte;
    uint16_t code;
  } cases[] = {{ANSI_CHARSET, 0xE9, 0x00E9},   {DEFAULT_CHARSET, 0x80, 0x20AC}, {RUSSIAN_CHARSET, 0xE9, 0x0439},
               {GREEK_CHARSET, 0xE1, 0x03B1},  {EASTEUROPE_CHARSET, 0xE8, 0x010D}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    Canvas a(40, 40), b(40, 40), e(40, 40);
    for (Canvas* c : {&a, &b, &e}) SelectObject(c->dc, Font(-24, FW_NORMAL, false, false, false, k.charset));
    char byte = char(k.byte);
    ASSERT_TRUE(ExtTextOutA(a.dc, 4, 4, 0, nullptr, &byte, 1, nullptr));
    uint16_t glyph = k.code;
    ASSERT_TRUE(ExtTextOutA(b.dc, 4, 4, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<const char*>(&glyph), 1, nullptr));
    ExtTextOutA(e.dc, 4, 4, 0, nullptr, "e", 1, nullptr);
    EXPECT_EQ(a.Picture(), b.Picture());
    EXPECT_NE(a.Picture(), e.Picture());
  }
}

TEST_F(Text, FontsSelectAndDeleteLikeOtherObjects) {
  Canvas c(8, 8);
  HFONT f = Font(-12);
  HGDIOBJ stock = SelectObject(c.dc, f);
  ASSERT_NE(stock, nullptr);
  TEXTMETRICA m{};
  EXPECT_TRUE(GetTextMetricsA(c.dc, &m));
  EXPECT_EQ(SelectObject(c.dc, stock), f);
  EXPECT_FALSE(GetTextMetricsA(c.dc, &m));  // the placeholder draws nothing
  SelectObject(c.dc, f);
  EXPECT_TRUE(DeleteObject(f));
  fonts_.clear();
  EXPECT_FALSE(GetTextMetricsA(c.dc, &m));
  EXPECT_FALSE(ExtTextOutA(c.dc, 0, 0, 0, nullptr, "a", 1, nullptr));
  EXPECT_FALSE(DeleteObject(f));
  EXPECT_TRUE(DeleteObject(stock));
}

TEST_F(Text, JustificationWidensBlanks) {
  Canvas c(8, 8);
  SelectObject(c.dc, Font(-14));
  int plain = Extent(c.dc, "a b c");
  ASSERT_TRUE(SetTextJustification(c.dc, 7, 2));
  EXPECT_EQ(Extent(c.dc, "a b c"), plain + 7);
  SetTextJustification(c.dc, 0, 0);
  EXPECT_EQ(Extent(c.dc, "a b c"), plain);
  GCP_RESULTSA r{};
  uint16_t glyphs[5];
  int dx[5];
  r.lStructSize = sizeof r;
  r.lpGlyphs = glyphs;
  r.lpDx = dx;
  r.nGlyphs = 5;
  DWORD extent = GetCharacterPlacementA(c.dc, "a b c", 5, 0, &r, 0);
  EXPECT_EQ(int(extent & 0xFFFF), plain);
  EXPECT_EQ(glyphs[2], 'b');
  EXPECT_EQ(GetFontLanguageInfo(c.dc), 0u);
}

}  // namespace
}  // namespace gdi_text_test
