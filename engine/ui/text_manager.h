// The text-layout library: lays a multibyte text out in a rectangle of a GDI
// device context and draws it. Paragraphs are split at the new-line mode's
// ending characters, broken into lines by a breaker chosen for the script of
// the selected font, aligned horizontally and vertically, and drawn through a
// glyph renderer chosen for the same script. A layout can hand back the box
// of every drawn line (a zone sink) and the boxes of marked character ranges
// (a mark collector).
//
// The library knows nothing of the engine; the font manager owns the one
// instance and sets its parameters before each call. Texts are bytes of the
// code page of the selected font's character set: a lead byte and its trail
// byte are one character, and a double-byte character is never split.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

// The version this header describes; CheckVersion compares it with the
// library's own.
constexpr int32_t ZORLTD_VERSION = 25803;

// Error codes of the library's last error.
enum : int32_t {
  kTextErrorMeasure = -7450,      // the glyph renderer failed to measure a line
  kTextErrorRange = -7440,        // a range to measure had a negative length
  kTextErrorRun = -7430,          // a run to add had a negative length
  kTextErrorNoText = -7425,       // no text to lay out
};

// Scripts of a font, as the script byte of CTextFont records them.
enum : uint8_t {
  kScriptOther = 0,
  kScriptJapanese = 1,
  kScriptSimplifiedChinese = 2,
  kScriptTraditionalChinese = 3,
  kScriptKorean = 4,
  kScriptHebrew = 5,
  kScriptArabic = 6,
  kScriptThai = 7,
  kScriptAnsi = 8,
  kScriptJohab = 9,
  kScriptGreek = 10,
  kScriptTurkish = 11,
  kScriptVietnamese = 12,
  kScriptEastEurope = 13,
  kScriptRussian = 14,
  kScriptBaltic = 15,
};

// The script byte of a GDI character set.
uint8_t ScriptFromCharset(uint32_t charSet);
// The double-byte code page of a character set (932, 936, 949, 950), or 0.
int32_t TextCodePage(uint32_t charSet);
// Whether a byte starts a double-byte character of that code page.
bool IsTextLeadByte(int32_t codePage, uint8_t byte);
// The byte length of the character at `p`: 0 at the terminating zero, 1 for
// a lead byte right before it.
int32_t TextCharLength(int32_t codePage, const char* p);

class CTextFont;

// Finds where the next line of a paragraph begins. Positions are character
// indices into the paragraph.
class CLineBreaker {
 public:
  explicit CLineBreaker(CTextFont* font) : m_font(font) {}
  virtual ~CLineBreaker() = default;
  CLineBreaker(const CLineBreaker&) = delete;
  CLineBreaker& operator=(const CLineBreaker&) = delete;

  // `chars` holds the paragraph's characters, one string per character;
  // `overflow` is the position just after the character that made the line
  // overflow (at least 1). Returns where the next line begins (0 when the
  // paragraph offers no break) and sets `skip` to the characters to skip
  // there.
  virtual int32_t FindBreak(const std::vector<std::string>& chars, int32_t overflow, int32_t& skip) = 0;

 protected:
  CTextFont* m_font;
};

class CWesternLineBreaker : public CLineBreaker {
 public:
  using CLineBreaker::CLineBreaker;
  int32_t FindBreak(const std::vector<std::string>& chars, int32_t overflow, int32_t& skip) override;
};

// Measures and draws runs of the font's code page on a device context.
class CGlyphRenderer {
 public:
  explicit CGlyphRenderer(CTextFont* font) : m_font(font) {}
  virtual ~CGlyphRenderer() = default;
  CGlyphRenderer(const CGlyphRenderer&) = delete;
  CGlyphRenderer& operator=(const CGlyphRenderer&) = delete;

  // Reads what the renderer keeps of the font selected into the DC.
  virtual bool Prepare(HDC dc) = 0;
  // The width of `count` characters (-1: all) of the run from byte offset
  // `start`, with `extra` pixels spread over the run's break characters, and
  // the line height. A count of 0 measures nothing. False when GDI fails.
  virtual bool Measure(HDC dc, const char* text, int32_t bytes, int32_t& width, int32_t& height, int32_t extra,
                       int32_t start, int32_t count) = 0;
  // One advance per byte of the run.
  virtual void ComputeAdvances(HDC dc, const char* text, int32_t bytes, int32_t extra, bool rightToLeft,
                               std::vector<int>& advances) = 0;
  virtual bool Draw(HDC dc, const char* text, int32_t bytes, int32_t x, int32_t y, bool rightToLeft,
                    int32_t extra) = 0;

 protected:
  CTextFont* m_font;
};

// Advances from the font's ABC widths, read once per font.
class CAbcGlyphRenderer : public CGlyphRenderer {
 public:
  using CGlyphRenderer::CGlyphRenderer;
  bool Prepare(HDC dc) override;
  bool Measure(HDC dc, const char* text, int32_t bytes, int32_t& width, int32_t& height, int32_t extra,
               int32_t start, int32_t count) override;
  void ComputeAdvances(HDC dc, const char* text, int32_t bytes, int32_t extra, bool rightToLeft,
                       std::vector<int>& advances) override;
  bool Draw(HDC dc, const char* text, int32_t bytes, int32_t x, int32_t y, bool rightToLeft,
            int32_t extra) override;

 private:
  std::vector<ABC> m_widths;  // 256 or 65536 codes
};

// The font description and what its script needs.
class CTextFont {
 public:
  CTextFont();
  ~CTextFont();
  CTextFont(const CTextFont&) = delete;
  CTextFont& operator=(const CTextFont&) = delete;

  // Selects the font into the DC (it stays selected), reads its metrics and
  // chooses the line breaker, glyph renderer and flags of its script.
  // Returns the object the font replaced in the DC.
  HGDIOBJ SelectFont(HDC dc, HFONT font);
  // CreateFontA with the description's fourteen parameters; null when GDI
  // refuses. The caller owns the font.
  HFONT BuildFont() const;

  int32_t CharLength(const char* p) const { return TextCharLength(codePage, p); }
  bool IsBreakChar(const std::string& character) const {
    return character.size() == 1 && uint8_t(character[0]) == breakChar;
  }

  int32_t height = 12;
  int32_t width = 9;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 400;
  int32_t italic = 0;
  int32_t underline = 0;
  int32_t strikeOut = 0;
  int32_t charSet = 1;
  int32_t outPrecision = 0;
  int32_t clipPrecision = 0;
  int32_t quality = 4;
  int32_t pitchAndFamily = 2;
  std::string faceName = "Arial";
  uint8_t breakChar = 32;
  uint8_t tabChar = 9;
  uint8_t terminator = 0;
  int32_t newLineMode = 1;
  uint8_t script = kScriptOther;
  int32_t lineHeight = 0;
  std::unique_ptr<CLineBreaker> lineBreaker;
  int32_t forcedScript = 0;
  uint8_t rightToLeft = 0;
  uint8_t breakMarkers = 0;
  uint8_t doubleByte = 0;
  HFONT selectedFont = nullptr;
  int32_t averageCharWidth = 0;
  std::unique_ptr<CGlyphRenderer> glyphRenderer;
  // The code page whose lead bytes the text has: 932, 936, 949 or 950 for a
  // double-byte font, 0 for a single-byte one.
  int32_t codePage = 0;

  // With this set, the renderer of a font that is replaced is kept and taken
  // back, already prepared, when that font is selected again: an owner that
  // switches between a few fonts at every call does not rebuild their width
  // tables each time. The owner forgets them before deleting its fonts.
  bool keepRenderers = false;
  void ForgetRenderers() { m_keptRenderers.clear(); }
  size_t KeptRendererCount() const { return m_keptRenderers.size(); }

 private:
  std::map<HFONT, std::unique_ptr<CGlyphRenderer>> m_keptRenderers;
};


struct CTextParagraph {
  const char* start = nullptr;      // first character in the caller's text
  std::string copy;                 // its characters, without the ending ones
  std::vector<std::string> chars;   // the copy, one string per character
  std::vector<const char*> sources; // each character's place in the caller's text
};

struct CTextRun {
  int32_t x = 0;
  int32_t height = 0;
  int32_t width = 0;
  std::string chars;  // without break characters when the font has break markers
  COLORREF textColor = 0;
  COLORREF backgroundColor = 0;
  uint8_t transparent = 1;
  const char* text = nullptr;  // first character in the caller's text
};

struct CTextLine {
  int32_t width = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t justifyExtra = 0;
  int32_t extraAdvance = 0;
  int32_t remainder = 0;
  int32_t maxHeight = 0;
  const char* text = nullptr;
  uint8_t lastOfParagraph = 0;
  std::vector<CTextRun> runs;
};

struct CTextMark {
  const char* first = nullptr;
  int32_t length = 0;  // characters
  int32_t value = 0;
};

struct CTextMarkBox {
  RECT rect{};  // right and bottom exclusive
  int32_t line = 0;
  const char* text = nullptr;  // where the boxed characters begin in the caller's text
  int32_t count = 0;           // characters, break characters included
  const CTextMark* mark = nullptr;
};

// Receives one box per drawn line: left, top, width, height and the line's
// first character in the laid-out text.
class CTextZoneSink {
 public:
  virtual ~CTextZoneSink() = default;
  virtual bool Add(int32_t left, int32_t top, int32_t width, int32_t height, const char* value) = 0;
};

// Marked character ranges and, after a layout, their boxes line by line.
class CTextMarkCollector {
 public:
  // Ranges are counted in characters of the code page (0: single bytes).
  explicit CTextMarkCollector(int32_t codePage = 0) : m_codePage(codePage) {}
  ~CTextMarkCollector() { ClearAll(); }
  CTextMarkCollector(const CTextMarkCollector&) = delete;
  CTextMarkCollector& operator=(const CTextMarkCollector&) = delete;

  // False, nothing added, when the range's start or end lies within (ends
  // included) the span of a mark already present.
  bool AddMark(const char* first, int32_t count, int32_t value);
  // False, nothing added, when the range shares a character with a mark
  // already present; ranges that only touch are accepted.
  bool AddSeparateMark(const char* first, int32_t count, int32_t value);
  void ClearBoxes();
  void ClearAll();
  // The boxes by increasing line, in the order made within a line.
  const CTextMarkBox* FirstBox();
  const CTextMarkBox* NextBox();

  const std::deque<CTextMark>& Marks() const { return m_marks; }
  // Used by the layout.
  void AddBox(const CTextMarkBox& box);

 private:
  const char* SpanEnd(const CTextMark& mark) const;

  int32_t m_codePage;
  std::deque<CTextMark> m_marks;
  std::vector<std::vector<CTextMarkBox>> m_buckets;
  size_t m_walkLine = 0;
  size_t m_walkIndex = 0;
};

class CTextManager {
 public:
  CTextManager();
  ~CTextManager();
  CTextManager(const CTextManager&) = delete;
  CTextManager& operator=(const CTextManager&) = delete;

  // Warns in a message box when the header's version differs from the
  // library's, and carries on. False only when the platform's version
  // cannot be read (never here).
  bool CheckVersion(int32_t headerVersion);
  // The text of the last error, or of a code; one buffer of the library.
  const char* GetErrorText() const;
  static const char* GetErrorText(int32_t code);
  int32_t GetLastErrorCode() const { return m_lastError; }
  int32_t GetLastErrorValue() const { return m_lastErrorValue; }
  const char* GetVersionText() const { return m_versionText; }

  // Stores the device context and lays the text out on it.
  bool SetDC(HDC dc, CTextZoneSink* zones, CTextMarkCollector* marks);
  bool Display(CTextZoneSink* zones, CTextMarkCollector* marks);

  int32_t GetNextTabStop(int32_t x) const;

  // Whether the library runs on a platform of the Windows NT family; read
  // by the choice of the Hebrew glyph renderer. Ours always is.
  static bool IsWindowsNT() { return s_windowsNT; }
  static void SetWindowsNT(bool on) { s_windowsNT = on; }

  // The text's paragraphs as the last layout split them.
  const std::vector<CTextParagraph>& GetParagraphs() const { return m_paragraphs; }

  // Layout parameters; a layout changes none of them.
  CTextFont font;
  RECT rect{0, 0, 0, 0};
  int32_t marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
  std::vector<int32_t> tabStops;
  int32_t defaultTabStep = 40;
  int32_t textLength = 0;  // only tested for 0
  const char* text = "";
  COLORREF textColor = 0x00FFFFFF;
  COLORREF backgroundColor = 0;
  uint8_t transparent = 1;
  int32_t lineSpacing = 100;
  int32_t leading = 0;
  int32_t horizontalAlignment = 0;
  int32_t verticalAlignment = 0;
  uint8_t justifyLastLine = 0;
  uint8_t saveDeviceState = 1;
  uint8_t breakLongWords = 0;
  uint8_t wholeLinesOnly = 0;
  uint8_t clipLines = 0;
  uint8_t draw = 1;
  HDC dc = nullptr;

 private:
  bool SetError(int32_t code, int32_t value);
  void SplitParagraphs();
  bool MeasureRange(const CTextParagraph& paragraph, int32_t first, int32_t last, int32_t x0, int32_t& right,
                    int32_t& height);
  bool AddRun(const CTextParagraph& paragraph, int32_t first, int32_t end, int32_t x0, bool last);
  bool BreakLines();
  void AlignHorizontally();
  void AlignVertically();
  bool DrawLines(CTextZoneSink* zones, CTextMarkCollector* marks);
  void CollectMarks(CTextMarkCollector& marks, const CTextRun& run, int32_t lineIndex, int32_t x, int32_t y,
                    int32_t extra);

  const char* m_versionText = nullptr;
  int32_t m_lastError = 0;
  int32_t m_lastErrorValue = 0;
  std::vector<CTextParagraph> m_paragraphs;
  std::vector<CTextLine> m_lines;

  static bool s_windowsNT;
};
