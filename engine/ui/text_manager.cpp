/*
 * Lays out and draws text through Windows GDI. Display does everything in one pass: it sets up the
 * device context and splits the text into paragraphs at the chosen line ending. It then breaks
 * each paragraph into lines that fit between the margins, aligns the lines, and draws their runs
 * while reporting line zones and building boxes for marked ranges. Characters are one or two bytes
 * of the font's code page. CTextFont refreshes metrics and script helpers whenever a font is
 * selected, and CAbcGlyphRenderer measures and draws from per-character ABC widths.
 */
#include "engine/ui/text_manager.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "engine/ui/text_scripts.h"
#include "platform/win32/msgbox.h"

// Shared by every manager. CheckVersion sets it, and SelectFont passes it on to the script choice.
bool CTextManager::s_windowsNT = true;

namespace {

constexpr const char* kVersionText = "Zorl Text Library Version 2.58.03";

// Saturates 64-bit sums of coordinates and margins into int32 range instead of letting them wrap.
int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Addresses are compared as integers, so pointers into different buffers can still be ordered.
bool Before(const char* a, const char* b) { return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b); }

}  // namespace

// ---- Code pages -------------------------------------------------------------

uint8_t ScriptFromCharset(uint32_t charSet) {
  // Maps GDI character-set values to script kinds. Any other value, including one from failed
  // metrics, gives kScriptOther.
  switch (charSet) {
    case 128: return kScriptJapanese;
    case 134: return kScriptSimplifiedChinese;
    case 136: return kScriptTraditionalChinese;
    case 129: return kScriptKorean;
    case 177: return kScriptHebrew;
    case 178: return kScriptArabic;
    case 222: return kScriptThai;
    case 0: return kScriptAnsi;
    case 130: return kScriptJohab;
    case 161: return kScriptGreek;
    case 162: return kScriptTurkish;
    case 163: return kScriptVietnamese;
    case 186: return kScriptBaltic;
    case 204: return kScriptRussian;
    case 238: return kScriptEastEurope;
    default: return kScriptOther;
  }
}

// Only the four double-byte East Asian character sets get a code page. 0 means single-byte
// handling.
int32_t TextCodePage(uint32_t charSet) {
  switch (charSet) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    default: return 0;
  }
}

// Lead-byte ranges for those code pages. For any other code page no byte is a lead byte, so every
// character is one byte.
bool IsTextLeadByte(int32_t codePage, uint8_t byte) {
  switch (codePage) {
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    default: return false;
  }
}

// A lead byte followed by the terminator counts as one byte, so a string cut after a lead byte is
// never read past its end. The result is 0 only for null or at the terminator.
int32_t TextCharLength(int32_t codePage, const char* p) {
  if (!p || *p == 0) return 0;
  return IsTextLeadByte(codePage, uint8_t(*p)) && p[1] != 0 ? 2 : 1;
}

// ---- Font -------------------------------------------------------------------

CTextFont::CTextFont() = default;
CTextFont::~CTextFont() = default;

// Each call creates a new GDI font from the current fields, and the caller owns the handle.
HFONT CTextFont::BuildFont() const {
  return CreateFontA(height, width, escapement, orientation, weight, DWORD(italic), DWORD(underline),
                     DWORD(strikeOut), DWORD(charSet), DWORD(outPrecision), DWORD(clipPrecision), DWORD(quality),
                     DWORD(pitchAndFamily), faceName.c_str());
}

// On a font change with keepRenderers on, the current renderer is parked under its font and any
// renderer parked for the new font is taken back. A taken-back renderer skips Prepare, since its
// widths are already filled. Without keepRenderers the renderer is simply dropped. Selecting the
// same font again changes no renderer.
HGDIOBJ CTextFont::SelectFont(HDC dc, HFONT font) {
  HGDIOBJ previous = SelectObject(dc, font);
  const bool changed = font != selectedFont;
  bool prepare = changed;
  if (changed) {
    if (keepRenderers && selectedFont && glyphRenderer) m_keptRenderers[selectedFont] = std::move(glyphRenderer);
    glyphRenderer.reset();
    auto kept = keepRenderers ? m_keptRenderers.find(font) : m_keptRenderers.end();
    if (kept != m_keptRenderers.end()) {
      glyphRenderer = std::move(kept->second);
      m_keptRenderers.erase(kept);
      prepare = false;
    }
  }
  selectedFont = font;

  TEXTMETRICA metrics{};
  uint32_t charSetFound = 0;
  // If the metrics call fails, the old metric fields stay and the character set reads as 0.
  if (GetTextMetricsA(dc, &metrics)) {
    breakChar = metrics.tmBreakChar;
    lineHeight = metrics.tmHeight;
    averageCharWidth = metrics.tmAveCharWidth;
    charSetFound = metrics.tmCharSet;
  }
  script = ScriptFromCharset(charSetFound);

  // Reset before ChooseScriptObjects so they reflect only the new font. codePage is set after that
  // call because it depends on doubleByte.
  rightToLeft = 0;
  breakMarkers = 0;
  doubleByte = 0;
  lineBreaker.reset();
  ChooseScriptObjects(*this, CTextManager::IsWindowsNT());
  codePage = doubleByte ? TextCodePage(charSetFound) : 0;
  if (prepare && glyphRenderer) glyphRenderer->Prepare(dc);
  return previous;
}

// ---- Western line breaker ---------------------------------------------------

namespace {
bool IsPunctuation(const std::string& c) { return c == "!" || c == ":" || c == "?"; }
}  // namespace

// Given that characters from overflow on do not fit, returns where the line should end and sets
// skip to the blanks or tabs that end it. For "ab cd" with overflow 4, it scans back from index 3
// to the blank at 2 and returns 2 with skip 1, so the line is "ab". It returns 0 when there is no
// blank and 1 when the blanks reach the start.
int32_t CWesternLineBreaker::FindBreak(const std::vector<std::string>& chars, int32_t overflow, int32_t& skip) {
  skip = 0;
  const int32_t n = int32_t(chars.size());
  const int32_t c = std::min(overflow, n) - 1;
  if (c < 0) return 0;
  auto isBreak = [&](int32_t i) { return m_font->IsBreakChar(chars[size_t(i)]); };
  auto isBreakOrTab = [&](int32_t i) {
    const std::string& s = chars[size_t(i)];
    return s.size() == 1 && (uint8_t(s[0]) == m_font->breakChar || uint8_t(s[0]) == m_font->tabChar);
  };

  // A space right before "!", ":" or "?" stays bound to it.
  int32_t j = c;
  while (j < n && isBreak(j)) ++j;
  // When the first non-blank character at the overflow is !, : or ?, the first blank run found is
  // passed over. "ab cd !" overflowing at "!" breaks after "ab", keeping "cd !" together.
  bool pending = j < n && IsPunctuation(chars[size_t(j)]);

  int32_t i = c;
  for (;;) {
    while (i >= 0 && !isBreakOrTab(i)) --i;
    if (i < 0) return 0;
    int32_t end = i;
    while (i >= 0 && isBreakOrTab(i)) --i;
    int32_t start = i + 1;
    if (start == 0) return 1;
    if (pending) {
      pending = false;
      continue;
    }
    skip = end - start + 1;
    return start;
  }
}

// ---- ABC glyph renderer -----------------------------------------------------

bool CAbcGlyphRenderer::Prepare(HDC dc) {
  // Widths are read in blocks of 256 codes: one block for a single-byte font, 256 blocks for a
  // double-byte one, indexed by lead byte times 256 plus trail byte. A failing block empties the
  // table, and Measure then fails.
  const size_t codes = m_font->doubleByte ? 65536 : 256;
  if (m_widths.size() != codes) m_widths.assign(codes, ABC{0, 0, 0});
  for (size_t first = 0; first < codes; first += 256) {
    if (!GetCharABCWidthsA(dc, UINT(first), UINT(first + 255), &m_widths[first])) {
      m_widths.clear();
      return false;
    }
  }
  return true;
}

// Gives each byte the advance ExtTextOutA will use. A character's A+B+C sits on its last byte and
// a lead byte gets 0, so a two-byte character of 2+10+1 gets 0 and 13. Left to right, the last
// character drops a negative C and the first loses a positive A; right to left, the opposite edges
// are adjusted.
void CAbcGlyphRenderer::ComputeAdvances(HDC, const char* text, int32_t bytes, int32_t extra, bool rightToLeft,
                                        std::vector<int>& advances) {
  advances.assign(size_t(std::max(bytes, 0)), 0);
  struct Char {
    int32_t at;  // the byte that carries the advance
    ABC abc;
  };
  std::vector<Char> chars;
  int32_t breaks = 0;
  for (int32_t i = 0; i < bytes;) {
    uint8_t b = uint8_t(text[i]);
    uint32_t code = b;
    int32_t length = 1;
    if (m_font->doubleByte && i + 1 < bytes && IsTextLeadByte(m_font->codePage, b)) {
      code = uint32_t(b) << 8 | uint8_t(text[i + 1]);
      length = 2;
    }
    ABC abc = code < m_widths.size() ? m_widths[code] : ABC{0, 0, 0};
    int32_t at = i + length - 1;
    advances[size_t(at)] = abc.abcA + int(abc.abcB) + abc.abcC;
    chars.push_back({at, abc});
    if (length == 1 && b == m_font->breakChar) ++breaks;
    i += length;
  }
  if (!chars.empty()) {
    Char& first = chars.front();
    Char& last = chars.back();
    if (!rightToLeft) {
      if (last.abc.abcC < 0) advances[size_t(last.at)] = last.abc.abcA + int(last.abc.abcB);
      if (first.abc.abcA > 0) advances[size_t(first.at)] -= first.abc.abcA;
    } else {
      if (first.abc.abcC < 0) advances[size_t(first.at)] -= first.abc.abcC;
      if (last.abc.abcA > 0) advances[size_t(last.at)] -= last.abc.abcA;
    }
  }
  // Justification pixels are spread over single-byte break characters, with the fraction carried
  // forward. 5 extra pixels over 2 breaks add 2, then 3.
  if (extra != 0 && breaks > 0) {
    float sum = 0.0f;
    const float step = float(extra) / float(breaks);
    for (int32_t i = 0; i < bytes; ++i) {
      bool lead = m_font->doubleByte && i + 1 < bytes && IsTextLeadByte(m_font->codePage, uint8_t(text[i]));
      if (lead) {
        ++i;
        continue;
      }
      if (uint8_t(text[i]) != m_font->breakChar) continue;
      sum += step;
      int whole = int(sum);
      advances[size_t(i)] += whole;
      sum -= float(whole);
    }
  }
}

// Sums the advances of count characters from byte start, where a negative count takes the rest of
// the text. A count of 0 succeeds without touching width or height. Advances come from the whole
// text, so justification and edge trimming match what Draw paints.
bool CAbcGlyphRenderer::Measure(HDC dc, const char* text, int32_t bytes, int32_t& width, int32_t& height,
                                int32_t extra, int32_t start, int32_t count) {
  if (count == 0) return true;
  if (m_widths.empty()) return false;
  std::vector<int> advances;
  ComputeAdvances(dc, text, bytes, extra, m_font->rightToLeft != 0, advances);
  int64_t sum = 0;
  int32_t taken = 0;
  for (int32_t i = std::max(start, 0); i < bytes && (count < 0 || taken < count);) {
    int32_t length =
        m_font->doubleByte && i + 1 < bytes && IsTextLeadByte(m_font->codePage, uint8_t(text[i])) ? 2 : 1;
    for (int32_t k = 0; k < length; ++k) sum += advances[size_t(i + k)];
    i += length;
    ++taken;
  }
  width = Clamp32(sum);
  height = m_font->lineHeight;
  return true;
}

bool CAbcGlyphRenderer::Draw(HDC dc, const char* text, int32_t bytes, int32_t x, int32_t y, bool rightToLeft,
                             int32_t extra) {
  // ExtTextOutA takes one advance per byte for ANSI text, which is what ComputeAdvances produces.
  if (bytes <= 0) return true;
  std::vector<int> advances;
  ComputeAdvances(dc, text, bytes, extra, rightToLeft, advances);
  return ExtTextOutA(dc, x, y, rightToLeft ? ETO_RTLREADING : 0, nullptr, text, UINT(bytes), advances.data()) != 0;
}

// ---- Mark collector ---------------------------------------------------------

const char* CTextMarkCollector::SpanEnd(const CTextMark& mark) const {
  // Steps mark.length characters from mark.first and stops early at the terminator. The result is
  // one past the mark's last byte.
  const char* p = mark.first;
  for (int32_t i = 0; i < mark.length; ++i) {
    int32_t length = TextCharLength(m_codePage, p);
    if (length == 0) break;
    p += length;
  }
  return p;
}

// Refused when either end of the new span lies inside an existing span, ends included. A mark that
// only touches another end to start is therefore refused.
bool CTextMarkCollector::AddMark(const char* first, int32_t count, int32_t value) {
  if (!first) return false;
  CTextMark mark{first, std::max(count, 0), value};
  const char* end = SpanEnd(mark);
  for (const CTextMark& other : m_marks) {
    const char* a = other.first;
    const char* b = SpanEnd(other);
    bool startInside = !Before(first, a) && !Before(b, first);
    bool endInside = !Before(end, a) && !Before(b, end);
    if (startInside || endInside) return false;
  }
  m_marks.push_back(mark);
  return true;
}

// Refused only on strict overlap, so here marks that merely touch are accepted.
bool CTextMarkCollector::AddSeparateMark(const char* first, int32_t count, int32_t value) {
  if (!first) return false;
  CTextMark mark{first, std::max(count, 0), value};
  const char* end = SpanEnd(mark);
  for (const CTextMark& other : m_marks)
    if (Before(first, SpanEnd(other)) && Before(other.first, end)) return false;
  m_marks.push_back(mark);
  return true;
}

void CTextMarkCollector::ClearBoxes() {
  m_buckets.clear();
  m_walkLine = 0;
  m_walkIndex = 0;
}

void CTextMarkCollector::ClearAll() {
  ClearBoxes();
  m_marks.clear();
}

// Boxes are bucketed by line, and the bucket list grows as needed. The walk returns boxes line by
// line, in insertion order within a line. Negative lines are dropped.
void CTextMarkCollector::AddBox(const CTextMarkBox& box) {
  if (box.line < 0) return;
  if (m_buckets.size() <= size_t(box.line)) m_buckets.resize(size_t(box.line) + 1);
  m_buckets[size_t(box.line)].push_back(box);
}

const CTextMarkBox* CTextMarkCollector::FirstBox() {
  m_walkLine = 0;
  m_walkIndex = 0;
  return NextBox();
}

// The walk's place is kept in m_walkLine and m_walkIndex, and empty buckets are skipped. FirstBox
// restarts the walk.
const CTextMarkBox* CTextMarkCollector::NextBox() {
  while (m_walkLine < m_buckets.size()) {
    const auto& bucket = m_buckets[m_walkLine];
    if (m_walkIndex < bucket.size()) return &bucket[m_walkIndex++];
    ++m_walkLine;
    m_walkIndex = 0;
  }
  return nullptr;
}

// ---- Manager ------------------------------------------------------------------

CTextManager::CTextManager() = default;
CTextManager::~CTextManager() = default;

// Returns true only for code 0, so an error path can return SetError(code, value) directly as
// false.
bool CTextManager::SetError(int32_t code, int32_t value) {
  m_lastError = code;
  m_lastErrorValue = value;
  return code == 0;
}

// A header version that differs from the library's only raises a message box. The check still
// succeeds.
bool CTextManager::CheckVersion(int32_t headerVersion) {
  SetError(0, 0);
  if (headerVersion != ZORLTD_VERSION) {
    char message[512];
    std::snprintf(message, sizeof message,
                  "ZORLTD.H reports to be at version %d\nand LIBRARY indicates version %d.\nCheck out for updated "
                  "library\nat technical direction offices.\n",
                  headerVersion, ZORLTD_VERSION);
    MessageBoxA(nullptr, message, "WARNING...", MB_OK);
  }
  m_versionText = kVersionText;
  s_windowsNT = true;
  return true;
}

const char* CTextManager::GetErrorText(int32_t code) {
  // The text lives in a static buffer, which the next call overwrites.
  static char buffer[160];
  char prefix[48];
  std::snprintf(prefix, sizeof prefix, "ZorlText Manager Error %4d\t", code);
  const char* text;
  switch (code) {
    case kTextErrorMeasure: text = "Problem with line size computaing. Contact TQ."; break;
    case kTextErrorRange: text = "Problem with cap computing. Contact TQ."; break;
    case kTextErrorRun: text = "Problem with hline adding. Contact TQ"; break;
    case kTextErrorNoText: text = "No text is defined to be displayed."; break;
    default: text = "Undefined error."; break;
  }
  std::snprintf(buffer, sizeof buffer, "%s%s", prefix, text);
  return buffer;
}

const char* CTextManager::GetErrorText() const { return GetErrorText(m_lastError); }

// Returns the first stop in list order greater than x. Past every stop, it returns x plus the
// default step.
int32_t CTextManager::GetNextTabStop(int32_t x) const {
  for (int32_t stop : tabStops)
    if (stop > x) return stop;
  return x + defaultTabStep;
}

// Setting the device context also lays out and draws the text straight away.
bool CTextManager::SetDC(HDC hdc, CTextZoneSink* zones, CTextMarkCollector* marks) {
  SetError(0, 0);
  dc = hdc;
  return Display(zones, marks);
}

// newLineMode 0 splits at CR, 1 at LF, and 2 only at a CR LF pair, which is consumed whole. In
// mode 0, the LF of a CR LF becomes the next paragraph's first character. The terminator ends the
// last paragraph, so text ending in a line break yields a final empty paragraph. Each character is
// kept with its address in the caller's text.
void CTextManager::SplitParagraphs() {
  m_paragraphs.clear();
  const char* p = text;
  CTextParagraph paragraph;
  paragraph.start = p;
  for (;;) {
    int32_t length = font.CharLength(p);
    bool ends = false;
    int32_t consumed = length;
    if (length == 0) {
      ends = true;
    } else if (length == 1) {
      char c = *p;
      if (font.newLineMode == 0 && c == '\r') ends = true;
      if (font.newLineMode == 1 && c == '\n') ends = true;
      if (font.newLineMode == 2 && c == '\r' && p[1] == '\n') {
        ends = true;
        consumed = 2;
      }
    }
    if (ends) {
      m_paragraphs.push_back(std::move(paragraph));
      if (length == 0) return;
      p += consumed;
      paragraph = CTextParagraph();
      paragraph.start = p;
      continue;
    }
    paragraph.chars.emplace_back(p, size_t(length));
    paragraph.sources.push_back(p);
    paragraph.copy.append(p, size_t(length));
    p += length;
  }
}

// Measures characters first through last, inclusive, from x0. An empty range leaves right at x0.
// Break characters are skipped when the font uses break markers. Out-of-range indexes set
// kTextErrorRange with the range's size.
bool CTextManager::MeasureRange(const CTextParagraph& paragraph, int32_t first, int32_t last, int32_t x0,
                                int32_t& right, int32_t& height) {
  right = x0;
  height = 0;
  if (last < first) return true;
  if (first < 0 || size_t(last) >= paragraph.chars.size()) return SetError(kTextErrorRange, last - first + 1);
  std::string bytes;
  for (int32_t i = first; i <= last; ++i) {
    const std::string& c = paragraph.chars[size_t(i)];
    if (font.breakMarkers && font.IsBreakChar(c)) continue;
    bytes += c;
  }
  if (bytes.empty()) return true;
  int32_t width = 0;
  if (!font.glyphRenderer ||
      !font.glyphRenderer->Measure(dc, bytes.c_str(), int32_t(bytes.size()), width, height, 0, 0, -1))
    return SetError(kTextErrorMeasure, int32_t(bytes.size()));
  right = Clamp32(int64_t(x0) + width);
  return true;
}

// Builds one line holding one run of characters [first, end). An empty run still gets the font's
// line height, so blank lines keep their space. The run's text pointer is the first character's
// place in the caller's text, or the paragraph's end when the run is empty.
bool CTextManager::AddRun(const CTextParagraph& paragraph, int32_t first, int32_t end, int32_t x0, bool last) {
  if (end < first) return SetError(kTextErrorRun, end - first);
  int32_t right = x0, height = 0;
  if (!MeasureRange(paragraph, first, end - 1, x0, right, height)) return false;
  CTextRun run;
  for (int32_t i = first; i < end; ++i) {
    const std::string& c = paragraph.chars[size_t(i)];
    if (font.breakMarkers && font.IsBreakChar(c)) continue;
    run.chars += c;
  }
  if (run.chars.empty()) height = font.lineHeight;
  run.x = x0;
  run.height = height;
  run.width = right - x0;
  run.textColor = textColor;
  run.backgroundColor = backgroundColor;
  run.transparent = transparent;
  run.text = size_t(first) < paragraph.sources.size() ? paragraph.sources[size_t(first)]
                                                      : paragraph.start + paragraph.copy.size();
  CTextLine line;
  line.width = run.width;
  line.maxHeight = std::max(line.maxHeight, run.height);
  line.text = run.text;
  line.lastOfParagraph = last ? 1 : 0;
  line.runs.push_back(std::move(run));
  m_lines.push_back(std::move(line));
  return true;
}

// For each paragraph, guesses how many characters fit, then grows or shrinks the guess until
// characters start..p-1 just overflow. If the whole rest of the paragraph fits, it becomes the
// paragraph's last line. Otherwise the line breaker picks the break, and blanks after the break
// are skipped before the next line starts.
bool CTextManager::BreakLines() {
  const int32_t x0 = Clamp32(int64_t(rect.left) + marginLeft);
  const int32_t limit = Clamp32(int64_t(rect.right) - marginRight);
  const int32_t average = font.averageCharWidth > 0 ? font.averageCharWidth : 1;
  // A 400-pixel line with an average width of 8 gives a first guess of 50 characters. A zero or
  // negative average counts as 1.
  const int32_t estimate = std::max<int32_t>(0, Clamp32((int64_t(limit) - x0) / average));

  for (const CTextParagraph& paragraph : m_paragraphs) {
    const int32_t n = int32_t(paragraph.chars.size());
    int32_t start = 0;
    for (;;) {
      int32_t p = int32_t(std::min<int64_t>(int64_t(start) + estimate, n));
      int32_t right = 0, height = 0;
      if (!MeasureRange(paragraph, start, p - 1, x0, right, height)) return false;
      bool fits = right <= limit;
      if (fits) {
        while (p < n && fits) {
          ++p;
          if (!MeasureRange(paragraph, start, p - 1, x0, right, height)) return false;
          fits = right <= limit;
        }
      } else {
        // After shrinking to a fitting range, p steps back up by one so the last character in
        // range overflows, as in the growing case. When even one character cannot fit, p is start
        // + 1.
        while (!fits && p > start) {
          --p;
          if (!MeasureRange(paragraph, start, p - 1, x0, right, height)) return false;
          fits = right <= limit;
        }
        if (fits) {
          ++p;
          fits = false;
        } else if (start >= n) {
          fits = true;  // an empty line in a box narrower than nothing
        } else {
          p = start + 1;
        }
      }
      if (fits) {
        if (!AddRun(paragraph, start, n, x0, true)) return false;
        break;
      }
      int32_t skip = 0;
      // A break at or before start counts as no break. Together with the cut below, this means
      // each line takes at least one character, so the loop always moves forward.
      int32_t next = font.lineBreaker ? font.lineBreaker->FindBreak(paragraph.chars, p, skip) : 0;
      if (next > start) {
        if (!AddRun(paragraph, start, next, x0, false)) return false;
        next += skip;
        while (next < n && font.IsBreakChar(paragraph.chars[size_t(next)])) ++next;
      } else {
        // No break opportunity in the line: cut the word at the margin,
        // keeping at least one character on the line.
        int32_t cut = std::max(p - 1, start + 1);
        // p - 1 is the overflowing character, so the line ends just before it. With start 0 and p
        // 11, characters 0 to 9 are kept.
        if (!AddRun(paragraph, start, cut, x0, false)) return false;
        next = cut;
      }
      // A paragraph used up by a break (trailing blanks, a last character
      // cut off at the margin) goes round once more and ends with an empty
      // line of the font's height, which is its last line.
      start = std::min(next, n);
    }
  }
  return true;
}

void CTextManager::AlignHorizontally() {
  // Mode 0 is left, 1 right, 2 centre, 3 justify, and 4 the reading direction's start. With break
  // markers, justify falls back to left. A 300-pixel line in a 400-pixel box is offset 100 when
  // right-aligned, 50 when centred, or gets 100 extra pixels when justified.
  const int64_t w = int64_t(rect.right) - marginRight - marginLeft - rect.left;
  int32_t mode = horizontalAlignment;
  if (mode == 4) mode = font.rightToLeft ? 1 : 0;
  if (font.breakMarkers && mode == 3) mode = 0;
  for (CTextLine& line : m_lines) {
    int32_t m = mode;
    // The last line of a justified paragraph goes to the reading side unless justifyLastLine is
    // set.
    if (horizontalAlignment == 3 && line.lastOfParagraph && !justifyLastLine) m = font.rightToLeft ? 1 : 0;
    line.offsetX = 0;
    line.justifyExtra = 0;
    switch (m) {
      case 1: line.offsetX = Clamp32(w - line.width); break;
      case 2: line.offsetX = Clamp32((w - line.width) / 2); break;
      case 3: line.justifyExtra = Clamp32(w - line.width); break;
      default: break;
    }
  }
}

void CTextManager::AlignVertically() {
  // Each line's height plus leading is scaled by lineSpacing percent. DrawLines scales each line
  // on its own, so loss is the rounding lost across lines; DrawLines gives it back one pixel per
  // line. Three lines of 15 at 150% total 67, but each line gets 22, so loss is 1.
  const int64_t h = int64_t(rect.bottom) - marginBottom - marginTop - rect.top;
  const int64_t n = int64_t(m_lines.size());
  int64_t sum = 0, sumScaled = 0;
  for (const CTextLine& line : m_lines) {
    int64_t hi = int64_t(line.maxHeight) + leading;
    sum += hi;
    sumScaled += int64_t(lineSpacing) * hi / 100;
  }
  const int64_t total = int64_t(lineSpacing) * sum / 100;
  const int64_t loss = total - sumScaled;
  for (CTextLine& line : m_lines) {
    line.offsetY = 0;
    line.extraAdvance = 0;
    line.remainder = Clamp32(loss);
    switch (verticalAlignment) {
      // Mode 1 sets the block at the bottom and 2 centres it. Mode 3 splits the slack over the n-1
      // gaps and adds the leftover to the remainder: 100 pixels over 4 lines gives 33 per gap and
      // a remainder of 1 plus loss.
      case 1: line.offsetY = Clamp32(h - total); break;
      case 2: line.offsetY = Clamp32((h - total) / 2); break;
      case 3:
        if (n > 1) {
          line.extraAdvance = Clamp32((h - total) / (n - 1));
          line.remainder = Clamp32((h - total) % (n - 1) + loss);
        }
        break;
      default: break;
    }
  }
}

// For each mark, clips it to this run and adds its box. Positions are counted in characters,
// skipping break characters when the font uses break markers, because the run's copy leaves those
// out. The mark's start is counted from the run's text pointer and is negative when the mark
// begins before the run.
void CTextManager::CollectMarks(CTextMarkCollector& marks, const CTextRun& run, int32_t lineIndex, int32_t x,
                                int32_t y, int32_t extra) {
  const int32_t cp = font.codePage;
  const bool markers = font.breakMarkers != 0;
  auto isBreakAt = [&](const char* p) { return uint8_t(*p) == font.breakChar && *p != 0; };
  // Characters from `from` up to `to` (not counting break characters with
  // break markers); `to` must not come before `from`.
  auto countBetween = [&](const char* from, const char* to) {
    int32_t count = 0;
    const char* p = from;
    while (Before(p, to)) {
      int32_t length = TextCharLength(cp, p);
      if (length == 0) break;
      if (!(markers && isBreakAt(p))) ++count;
      p += length;
    }
    return count;
  };
  // Byte offsets of the run's characters.
  std::vector<int32_t> offsets;
  for (int32_t i = 0; i < int32_t(run.chars.size());) {
    offsets.push_back(i);
    i += std::max(TextCharLength(cp, run.chars.c_str() + i), 1);
  }
  const int32_t runCount = int32_t(offsets.size());
  const int32_t bytes = int32_t(run.chars.size());

  for (const CTextMark& mark : marks.Marks()) {
    int32_t startIndex =
        Before(mark.first, run.text) ? -countBetween(mark.first, run.text) : countBetween(run.text, mark.first);
    int32_t length = 0;
    {
      const char* p = mark.first;
      for (int32_t i = 0; i < mark.length; ++i) {
        int32_t l = TextCharLength(cp, p);
        if (l == 0) break;
        if (!(markers && isBreakAt(p))) ++length;
        p += l;
      }
    }
    const int32_t markLength = length;
    // A 5-character mark starting 2 characters before a 4-character run is clipped to start 0 and
    // length 3. Marks with nothing in the run are skipped.
    if (startIndex < 0) {
      length += startIndex;
      startIndex = 0;
    }
    if (startIndex + length > runCount) length = runCount - startIndex;
    if (length < 1 || length > markLength) continue;

    int32_t before = 0, width = 0, h = 0;
    // Offset and width are measured with the line's justification pixels, so boxes line up with
    // justified text. For right-to-left text, x is the run's right edge and boxes extend leftward
    // from it.
    if (font.glyphRenderer) {
      if (startIndex > 0)
        font.glyphRenderer->Measure(dc, run.chars.c_str(), bytes, before, h, extra, 0, startIndex);
      font.glyphRenderer->Measure(dc, run.chars.c_str(), bytes, width, h, extra, offsets[size_t(startIndex)],
                                  length);
    }
    CTextMarkBox box;
    if (font.rightToLeft) {
      box.rect.right = x - before;
      box.rect.left = box.rect.right - width;
    } else {
      box.rect.left = x + before;
      box.rect.right = box.rect.left + width;
    }
    box.rect.top = y;
    box.rect.bottom = y + run.height;
    box.line = lineIndex;
    // The clipped range in the caller's text, with the break characters the
    // run's copy left out stepped over.
    const char* p = run.text;
    for (int32_t k = 0; k < startIndex;) {
      int32_t l = TextCharLength(cp, p);
      if (l == 0) break;
      if (!(markers && isBreakAt(p))) ++k;
      p += l;
    }
    while (markers && isBreakAt(p)) ++p;
    box.text = p;
    // count is the characters spanned in the caller's text, break characters included. length
    // counted only the characters the run shows.
    int32_t counted = 0, total = 0;
    while (counted < length) {
      int32_t l = TextCharLength(cp, p);
      if (l == 0) break;
      if (!(markers && isBreakAt(p))) ++counted;
      ++total;
      p += l;
    }
    box.count = total;
    box.mark = &mark;
    marks.AddBox(box);
  }
}

// Lines go down from the top margin plus the first line's vertical offset. Each step adds the
// scaled line height, any justified gap, and one pixel for each of the first remainder lines. With
// wholeLinesOnly, runs not ending above the bottom are skipped; with clipLines, lines not wholly
// inside the margins are skipped. Skipped lines still move y.
bool CTextManager::DrawLines(CTextZoneSink* zones, CTextMarkCollector* marks) {
  if (m_lines.empty()) return true;
  const int32_t left = Clamp32(int64_t(rect.left) + marginLeft);
  const int32_t top = Clamp32(int64_t(rect.top) + marginTop);
  const int32_t right = Clamp32(int64_t(rect.right) - marginRight);
  const int32_t bottom = Clamp32(int64_t(rect.bottom) - marginBottom);
  int64_t y = int64_t(top) + m_lines.front().offsetY;
  int32_t remainder = m_lines.front().remainder;
  const bool rtl = font.rightToLeft != 0;
  for (size_t index = 0; index < m_lines.size(); ++index) {
    const CTextLine& line = m_lines[index];
    bool zoned = false;
    for (const CTextRun& run : line.runs) {
      const int64_t x = int64_t(line.offsetX) + run.x;
      if (wholeLinesOnly ? y + run.height > bottom : y >= bottom) continue;
      if (clipLines) {
        int64_t w = int64_t(line.justifyExtra) + line.width;
        int64_t h = line.maxHeight;
        if (x < left || y < top || x + w - 1 > right || y + h - 1 > bottom) continue;
      }
      const int32_t xi = Clamp32(x), yi = Clamp32(y);
      if (draw) {
        SetTextColor(dc, run.textColor);
        SetBkColor(dc, run.backgroundColor);
        SetBkMode(dc, run.transparent ? TRANSPARENT : OPAQUE);
        if (font.glyphRenderer)
          font.glyphRenderer->Draw(dc, run.chars.c_str(), int32_t(run.chars.size()), xi, yi, rtl,
                                   line.justifyExtra);
      }
      // Each line reports one zone: its full width, justification included, pointing at its place
      // in the caller's text. Zones are reported even when draw is off, so the layout can be taken
      // without painting.
      if (zones && !zoned) {
        zones->Add(xi, yi, Clamp32(int64_t(line.justifyExtra) + line.width), line.maxHeight, line.text);
        zoned = true;
      }
      if (marks)
        CollectMarks(*marks, run, int32_t(index), rtl ? Clamp32(x + run.width + line.justifyExtra) : xi, yi,
                     line.justifyExtra);
    }
    y += (int64_t(leading) + line.maxHeight) * lineSpacing / 100 + line.extraAdvance;
    if (remainder > 0) {
      ++y;
      --remainder;
    }
  }
  return true;
}

// Paragraphs, lines and the error are rebuilt on every pass. Device state is saved only when
// saveDeviceState is set, and restored only after a successful pass. An empty text or a failed
// layout returns with MM_TEXT, top-left alignment and the font still selected.
bool CTextManager::Display(CTextZoneSink* zones, CTextMarkCollector* marks) {
  SetError(0, 0);
  m_paragraphs.clear();
  m_lines.clear();

  int savedMapMode = 0, savedBkMode = 0;
  UINT savedAlign = 0;
  COLORREF savedText = 0, savedBack = 0;
  HGDIOBJ savedObject = nullptr;
  if (saveDeviceState) {
    savedMapMode = GetMapMode(dc);
    savedAlign = GetTextAlign(dc);
    savedText = GetTextColor(dc);
    savedBack = GetBkColor(dc);
    savedBkMode = GetBkMode(dc);
    // Selecting the font here is how the previously selected object is learned, since SelectObject
    // returns it.
    savedObject = font.selectedFont ? SelectObject(dc, font.selectedFont) : nullptr;
  }
  SetMapMode(dc, MM_TEXT);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  if (font.selectedFont) SelectObject(dc, font.selectedFont);

  if (!text || textLength == 0) return SetError(kTextErrorNoText, 0);
  SplitParagraphs();
  // Only boxes are cleared. The marks persist across passes and are clipped into fresh boxes each
  // time.
  if (marks) marks->ClearBoxes();

  bool ok = BreakLines();
  if (ok) {
    AlignHorizontally();
    AlignVertically();
    ok = DrawLines(zones, marks);
  }
  // Lines are not kept after the pass. Their measurements survive only in the zones and mark boxes
  // handed out.
  m_lines.clear();
  if (!ok) return false;

  if (saveDeviceState) {
    SetBkMode(dc, savedBkMode);
    SetBkColor(dc, savedBack);
    SetTextColor(dc, savedText);
    SetTextAlign(dc, savedAlign);
    SetMapMode(dc, savedMapMode);
    if (savedObject) SelectObject(dc, savedObject);
  }
  return true;
}
