/*
 * Builds per-script line-break rule tables, the rule line breakers that use them, two GDI glyph
 * renderers, and the choice among them for a font. The tables hold characters as byte strings in
 * the script's code page. Each script's tables are built once, on first use, and every breaker of
 * that script points at them. Both renderers walk a run with CharOffsets and CountBreaks, so a
 * lead byte that has a byte after it always forms one two-byte character. They also spread a run's
 * `extra` justification pixels over its single-byte break characters. ChooseScriptObjects is the
 * entry point that gives a font its breaker, its renderer and its script flags.
 */
#include "engine/ui/text_scripts.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Table entries are characters of the script's code page: one byte below
// 0x100, else a lead byte and a trail byte.
std::vector<std::string> Codes(std::initializer_list<uint16_t> codes) {
  std::vector<std::string> out;
  for (uint16_t code : codes) {
    if (code < 0x100)
      out.emplace_back(1, char(code));
    else
      out.push_back(std::string{char(code >> 8), char(code & 0xFF)});
  }
  return out;
}

// Entries are always two bytes, even for codes below 0x100. The counter is 32-bit so that `code +=
// step` cannot wrap past 0xFFFF and loop forever when `last` is near the top. Example: 0xa15d to
// 0xa17d with step 2 adds 17 codes: 0xa15d, 0xa15f, …, 0xa17d.
void AddRange(std::vector<std::string>& table, uint16_t first, uint16_t last, uint16_t step = 1) {
  for (uint32_t code = first; code <= last; code += step) table.push_back(std::string{char(code >> 8), char(code & 0xFF)});
}

// A null table matches nothing, which is how the Korean breaker has no hanging characters. The
// lookup is a linear search by exact byte string.
bool InTable(const std::vector<std::string>* table, const std::string& c) {
  return table && std::find(table->begin(), table->end(), c) != table->end();
}

struct JapaneseTables {
  std::vector<std::string> hanging = Codes({0x2c, 0x2e, 0xa1, 0xa4, 0x8141, 0x8142, 0x8143, 0x8144});
  std::vector<std::string> cannotEnd =
      Codes({0x24, 0x28, 0x5b, 0x5c, 0x7b, 0xa2, 0x8165, 0x8167, 0x8169, 0x816b, 0x816d, 0x816f, 0x8171, 0x8173,
             0x8175, 0x8177, 0x8179, 0x818f, 0x8190, 0x8192});
  std::vector<std::string> cannotStart;
  // The cannot-start table is built from three pieces in order: the single-byte codes, a
  // consecutive range, then the remaining double-byte codes.
  JapaneseTables() {
    cannotStart = Codes({0x21, 0x25, 0x29, 0x2c, 0x2e, 0x3f, 0x5d, 0x7d, 0xa1, 0xa3, 0xa4, 0xa5, 0xa7, 0xa8, 0xa9,
                         0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf, 0xb0, 0xde, 0xdf});
    // Adds the 11 consecutive codes 0x8141 through 0x814b.
    AddRange(cannotStart, 0x8141, 0x814b);
    auto rest = Codes({0x8152, 0x8153, 0x8154, 0x8155, 0x8158, 0x815b, 0x8166, 0x8168, 0x816a, 0x816c, 0x816e,
                       0x8170, 0x8172, 0x8174, 0x8176, 0x8178, 0x817a, 0x818b, 0x818c, 0x818d, 0x818e, 0x8191,
                       0x8193, 0x81f1, 0x829f, 0x82a1, 0x82a3, 0x82a5, 0x82a7, 0x82c1, 0x82e1, 0x82e3, 0x82e5,
                       0x82ec, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362, 0x8383, 0x8385, 0x8387, 0x838e,
                       0x8395, 0x8396});
    cannotStart.insert(cannotStart.end(), rest.begin(), rest.end());
  }
};

struct SimplifiedChineseTables {
  std::vector<std::string> hanging = Codes({0x21, 0x29, 0x2c, 0x2e, 0x3a, 0x3b, 0x3f, 0x5d, 0x7d});
  std::vector<std::string> cannotEnd;
  std::vector<std::string> cannotStart;
  SimplifiedChineseTables() {
    cannotEnd = Codes({0x28, 0x5b, 0x7b, 0xa1ae, 0xa1b0, 0xa1b2, 0xa1b4, 0xa1b6, 0xa1b8, 0xa1ba, 0xa1bc, 0xa1be,
                       0xa3a8, 0xa3ae});
    AddRange(cannotEnd, 0xa3b0, 0xa3b9);
    cannotEnd.push_back("\xa3\xdb");
    cannotEnd.push_back("\xa3\xfb");
    cannotStart = Codes({0x21, 0x29, 0x2c, 0x2e, 0x3a, 0x3b, 0x3f, 0x5d, 0x7d});
    AddRange(cannotStart, 0xa1a2, 0xa1ad);
    auto rest = Codes({0xa1af, 0xa1b1, 0xa1b3, 0xa1b5, 0xa1b7, 0xa1b9, 0xa1bb, 0xa1bd, 0xa1bf, 0xa1c3, 0xa3a1,
                       0xa3a2, 0xa3a7, 0xa3a9, 0xa3ac, 0xa3ae, 0xa3ba, 0xa3bb, 0xa3bf, 0xa3dd, 0xa3e0, 0xa3fc,
                       0xa3fd});
    cannotStart.insert(cannotStart.end(), rest.begin(), rest.end());
  }
};

struct TraditionalChineseTables {
  std::vector<std::string> hanging = Codes({0x21, 0x29, 0x2c, 0x2e, 0x3a, 0x3b, 0x3f, 0x5d, 0x7d});
  std::vector<std::string> cannotEnd;
  std::vector<std::string> cannotStart;
  TraditionalChineseTables() {
    cannotEnd = Codes({0x28, 0x5b, 0x7b});
    AddRange(cannotEnd, 0xa15d, 0xa17d, 2);
    AddRange(cannotEnd, 0xa1a1, 0xa1ab, 2);
    cannotStart = Codes({0x21, 0x29, 0x2c, 0x2e, 0x3a, 0x3b, 0x3f, 0x5d, 0x7d});
    AddRange(cannotStart, 0xa141, 0xa15c);
    AddRange(cannotStart, 0xa15e, 0xa17e, 2);
    AddRange(cannotStart, 0xa1a2, 0xa1ac, 2);
  }
};

struct KoreanTables {
  std::vector<std::string> cannotEnd = Codes({0x28, 0x5b, 0x5c, 0x7b, 0xa1ae, 0xa1b0, 0xa1b2, 0xa1b4, 0xa1b6,
                                              0xa1b8, 0xa1ba, 0xa1bc, 0xa3a4, 0xa3a8, 0xa3db, 0xa3dc, 0xa3fb});
  std::vector<std::string> cannotStart =
      Codes({0x21, 0x25, 0x29, 0x2c, 0x2e, 0x3a, 0x3b, 0x3f, 0x5d, 0x7d, 0xa1a2, 0xa1af, 0xa1b1, 0xa1b3,
             0xa1b5, 0xa1b7, 0xa1b9, 0xa1bb, 0xa1bd, 0xa1c6, 0xa1c7, 0xa1c8, 0xa1c9, 0xa1cb, 0xa3a1, 0xa3a5,
             0xa3a9, 0xa3ac, 0xa3ae, 0xa3ba, 0xa3bb, 0xa3bf, 0xa3dc, 0xa3dd, 0xa3fd});
};

// Function-local statics are built on the first call, with thread-safe initialisation, and live
// until the program ends. The breakers keep raw pointers into them, and that relies on this
// lifetime.
const JapaneseTables& Japanese() {
  static const JapaneseTables t;
  return t;
}
const SimplifiedChineseTables& SimplifiedChinese() {
  static const SimplifiedChineseTables t;
  return t;
}
const TraditionalChineseTables& TraditionalChinese() {
  static const TraditionalChineseTables t;
  return t;
}
const KoreanTables& Korean() {
  static const KoreanTables t;
  return t;
}

// Byte offsets of the characters of a run.
std::vector<int32_t> CharOffsets(const CTextFont& font, const char* text, int32_t bytes) {
  std::vector<int32_t> offsets;
  for (int32_t i = 0; i < bytes;) {
    offsets.push_back(i);
    // A lead byte counts only when a byte follows it, so a lead byte in the last position is taken
    // as a one-byte character. Example: "a\x82\xa0b" in a double-byte code page gives offsets 0,
    // 1, 3.
    bool lead = i + 1 < bytes && IsTextLeadByte(font.codePage, uint8_t(text[i]));
    i += lead ? 2 : 1;
  }
  return offsets;
}

int32_t CountBreaks(const CTextFont& font, const char* text, int32_t from, int32_t to) {
  int32_t n = 0;
  for (int32_t i = from; i < to;) {
    // The lead test is bounded by `to`, not by the whole text, and `from` must lie on a character
    // boundary. Trail bytes are stepped over, so a trail byte equal to the break character is
    // never counted.
    bool lead = i + 1 < to && IsTextLeadByte(font.codePage, uint8_t(text[i]));
    if (!lead && uint8_t(text[i]) == font.breakChar) ++n;
    i += lead ? 2 : 1;
  }
  return n;
}

}  // namespace

// ---- Rule line breakers -------------------------------------------------------

int32_t CRuleLineBreaker::FindBreak(const std::vector<std::string>& chars, int32_t overflow, int32_t& skip) {
  // This breaker never asks the caller to skip characters.
  skip = 0;
  const int32_t n = int32_t(chars.size());
  // An overflow past the last character is clamped to the count. No room for any character gives a
  // break at 0.
  const int32_t p = std::min(overflow, n);
  if (p < 1) return 0;
  const int32_t c = p - 1;
  // When the character before the break point hangs, the break stays at p, and that character
  // keeps its place on the line.
  if (InTable(m_tables.hanging, chars[size_t(c)])) return p;
  // The break moves back over characters that cannot end a line, then over characters that cannot
  // start one. Example (Japanese): chars {"a", "$", "b"} with overflow 3 gives c = 2. "$" (0x24)
  // cannot end a line, so g becomes 1. "$" may start a line, so the result is 1, and "$" moves
  // down with "b". The result can reach 0.
  int32_t g = c;
  while (g > 0 && InTable(m_tables.cannotEnd, chars[size_t(g - 1)])) --g;
  while (g > 0 && InTable(m_tables.cannotStart, chars[size_t(g)])) --g;
  return g;
}

CJapaneseLineBreaker::CJapaneseLineBreaker(CTextFont* font)
    : CRuleLineBreaker(font, {&Japanese().hanging, &Japanese().cannotEnd, &Japanese().cannotStart}) {}
CSimplifiedChineseLineBreaker::CSimplifiedChineseLineBreaker(CTextFont* font)
    : CRuleLineBreaker(font, {&SimplifiedChinese().hanging, &SimplifiedChinese().cannotEnd,
                              &SimplifiedChinese().cannotStart}) {}
CTraditionalChineseLineBreaker::CTraditionalChineseLineBreaker(CTextFont* font)
    : CRuleLineBreaker(font, {&TraditionalChinese().hanging, &TraditionalChinese().cannotEnd,
                              &TraditionalChinese().cannotStart}) {}
CKoreanLineBreaker::CKoreanLineBreaker(CTextFont* font)
    : CRuleLineBreaker(font, {nullptr, &Korean().cannotEnd, &Korean().cannotStart}) {}

// ---- Placement renderer -----------------------------------------------------

bool CPlacementGlyphRenderer::Prepare(HDC dc) {
  DWORD info = GetFontLanguageInfo(dc);
  // Only the bits in FLI_MASK are kept, and they are passed later as the GetCharacterPlacementA
  // flags.
  m_languageInfo = info & FLI_MASK;
  m_shapes = (m_languageInfo & GCP_GLYPHSHAPE) != 0;
  return true;
}

bool CPlacementGlyphRenderer::Place(HDC dc, const char* text, int32_t bytes, int32_t extra, bool rightToLeft,
                                    Placement& out) {
  if (bytes <= 0) return false;
  const size_t size = size_t(bytes);
  // Every buffer holds one entry per byte of the run; the output string has one more byte for its
  // terminating zero.
  out.output.assign(size + 1, '\0');
  out.order.assign(size, 0);
  out.spacing.assign(size, 0);
  out.classes.assign(size, '\0');
  out.glyphs.assign(size, 0);
  // With GCP_CLASSIN in the flags, GetCharacterPlacementA reads `classes` as input. Only the first
  // entry is set; the rest stay zero.
  if (rightToLeft) out.classes[0] = GCPCLASS_POSTBOUNDRTL;
  GCP_RESULTSA results{};
  results.lStructSize = sizeof results;
  results.lpOutString = out.output.data();
  results.lpOrder = out.order.data();
  results.lpDx = out.spacing.data();
  results.lpClass = out.classes.data();
  results.lpGlyphs = out.glyphs.data();
  // nGlyphs goes in as the capacity of the glyph buffer and comes back as the number of glyphs
  // written.
  results.nGlyphs = UINT(size);
  if (GetCharacterPlacementA(dc, text, bytes, 0x100000, &results, m_languageInfo | GCP_CLASSIN) == 0) return false;
  // Clamped so that later reads through glyphCount never pass the buffers.
  out.glyphCount = std::min<UINT>(results.nGlyphs, UINT(size));

  const std::vector<int32_t> offsets = CharOffsets(*m_font, text, bytes);
  const int32_t breaks = CountBreaks(*m_font, text, 0, bytes);
  // The fractional part is carried from one break to the next, so the whole-pixel shares always
  // add up to `extra`. Example: extra 5 over 2 breaks gives a step of 2.5. The first break gets 2
  // and carries 0.5; the second gets 3.
  if (extra != 0 && breaks > 0) {
    float sum = 0.0f;
    const float step = float(extra) / float(breaks);
    for (size_t i = 0; i < offsets.size(); ++i) {
      int32_t at = offsets[i];
      // A character is single when it is one byte long: the next offset is one further on, or it
      // is the run's last byte.
      bool single = i + 1 < offsets.size() ? offsets[i + 1] - at == 1 : bytes - at == 1;
      if (!single || uint8_t(text[at]) != m_font->breakChar) continue;
      sum += step;
      int whole = int(sum);
      // The character's entry in `order` names its output position. A position outside the buffers
      // is ignored.
      UINT position = out.order[i];
      if (position < size) out.spacing[position] += whole;
      sum -= float(whole);
    }
  }
  return true;
}

void CPlacementGlyphRenderer::ComputeAdvances(HDC dc, const char* text, int32_t bytes, int32_t extra,
                                              bool rightToLeft, std::vector<int>& advances) {
  // The spacing of the placement: one entry per output position.
  Placement placement;
  // A failed placement, including an empty run, leaves `advances` empty.
  if (Place(dc, text, bytes, extra, rightToLeft, placement))
    advances.assign(placement.spacing.begin(), placement.spacing.begin() + placement.glyphCount);
  else
    advances.clear();
}

bool CPlacementGlyphRenderer::Measure(HDC dc, const char* text, int32_t bytes, int32_t& width, int32_t& height,
                                      int32_t extra, int32_t start, int32_t count) {
  // A zero count succeeds without writing `width` or `height`.
  if (count == 0) return true;
  Placement placement;
  // The direction comes from the font, not from a caller flag.
  if (!Place(dc, text, bytes, extra, m_font->rightToLeft != 0, placement)) return false;
  const std::vector<int32_t> offsets = CharOffsets(*m_font, text, bytes);
  // Measuring starts at the first character whose offset is at or after `start`.
  size_t first = size_t(std::lower_bound(offsets.begin(), offsets.end(), start) - offsets.begin());
  int64_t sum = 0;
  int32_t taken = 0;
  // A negative count measures every character up to the end of the run.
  for (size_t i = first; i < offsets.size() && (count < 0 || taken < count); ++i, ++taken) {
    UINT position = placement.order[i];
    if (position >= placement.spacing.size()) continue;
    sum += placement.spacing[position];
    // The entry is zeroed once added, so a position shared by several characters is counted only
    // once.
    placement.spacing[position] = 0;
  }
  width = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  // The height is the font's line height, not a value from GDI.
  height = m_font->lineHeight;
  return true;
}

bool CPlacementGlyphRenderer::Draw(HDC dc, const char* text, int32_t bytes, int32_t x, int32_t y, bool rightToLeft,
                                   int32_t extra) {
  if (bytes <= 0) return true;
  Placement placement;
  if (!Place(dc, text, bytes, extra, rightToLeft, placement)) return false;
  return ExtTextOutA(dc, x, y, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCSTR>(placement.glyphs.data()),
                     placement.glyphCount, placement.spacing.data()) != 0;
}

// ---- Extent renderer ----------------------------------------------------------

bool CExtentGlyphRenderer::Measure(HDC dc, const char* text, int32_t bytes, int32_t& width, int32_t& height,
                                   int32_t extra, int32_t start, int32_t count) {
  if (count == 0) return true;
  const std::vector<int32_t> offsets = CharOffsets(*m_font, text, bytes);
  // `start` is clamped into 0..bytes; a negative `bytes` gives 0.
  start = std::clamp(start, 0, std::max(bytes, 0));
  size_t first = size_t(std::lower_bound(offsets.begin(), offsets.end(), start) - offsets.begin());
  // `end` is the byte offset just past the last measured character, or `bytes` when the measured
  // characters reach the end.
  size_t last = count < 0 ? offsets.size() : std::min(offsets.size(), first + size_t(count));
  const int32_t end = last < offsets.size() ? offsets[last] : bytes;

  // An empty prefix measures as 0 by 0 and succeeds without a GDI call.
  auto extent = [&](int32_t length, SIZE& size) {
    size = SIZE{0, 0};
    return length <= 0 || GetTextExtentPoint32A(dc, text, length, &size) != 0;
  };
  // Whole run: one extent call, with no share of `extra` added.
  if (start == 0 && end == bytes) {
    SIZE size{};
    if (!extent(bytes, size)) return false;
    width = size.cx;
    height = size.cy;
    if (!offsets.empty()) {
      int32_t at = offsets.back();
      UINT code = bytes - at == 2 ? UINT(uint8_t(text[at])) << 8 | uint8_t(text[at + 1]) : uint8_t(text[at]);
      ABC abc{};
      // A negative C width means the last glyph reaches past its advance. Subtracting it widens
      // the result to cover that overhang.
      if (GetCharABCWidthsA(dc, code, code, &abc) && abc.abcC < 0) width -= abc.abcC;
    }
    return true;
  }
  SIZE before{}, after{};
  if (!extent(start, before) || !extent(end, after)) return false;
  // A part of the run is measured as the extent up to `end` minus the extent up to `start`.
  width = after.cx - before.cx;
  height = std::max(after.cy, before.cy);
  const int32_t breaks = CountBreaks(*m_font, text, 0, bytes);
  if (breaks > 0)
    width += int32_t(std::lround(double(extra) * CountBreaks(*m_font, text, start, end) / double(breaks)));
  return true;
}

bool CExtentGlyphRenderer::Draw(HDC dc, const char* text, int32_t bytes, int32_t x, int32_t y, bool rightToLeft,
                                int32_t extra) {
  if (bytes <= 0) return true;
  const int32_t breaks = CountBreaks(*m_font, text, 0, bytes);
  // GDI then spreads `extra` over the break characters of the next text output on this DC.
  if (extra != 0 && breaks > 0) SetTextJustification(dc, extra, breaks);
  BOOL ok = ExtTextOutA(dc, x, y, rightToLeft ? ETO_RTLREADING : 0, nullptr, text, UINT(bytes), nullptr);
  // Reset after the call so that later output on the DC is not justified.
  SetTextJustification(dc, 0, 0);
  return ok != 0;
}

// ---- Choice by script -----------------------------------------------------------

void ChooseScriptObjects(CTextFont& font, bool windowsNT) {
  // A forced script from 2 to 8 selects row forcedScript − 1. Any other nonzero value falls back
  // to kScriptAnsi.
  uint8_t row = font.script;
  bool forcedTraditional = false;
  if (font.forcedScript != 0) {
    if (font.forcedScript >= 2 && font.forcedScript <= 8) {
      row = uint8_t(font.forcedScript - 1);
      // Read only in the traditional Chinese case, where it picks the placement renderer over the
      // extent renderer.
      forcedTraditional = font.forcedScript == 4;
    } else {
      row = kScriptAnsi;
    }
  }
  // Scripts that set no renderer, the Japanese one among them, get the ABC renderer.
  enum class Renderer { kAbc, kPlacement, kExtent } renderer = Renderer::kAbc;
  switch (row) {
    case kScriptJapanese:
      font.lineBreaker = std::make_unique<CJapaneseLineBreaker>(&font);
      // This function only ever sets the doubleByte, rightToLeft and breakMarkers flags to 1. It
      // never clears them.
      font.doubleByte = 1;
      break;
    case kScriptSimplifiedChinese:
      font.lineBreaker = std::make_unique<CSimplifiedChineseLineBreaker>(&font);
      renderer = Renderer::kPlacement;
      font.doubleByte = 1;
      break;
    case kScriptTraditionalChinese:
      font.lineBreaker = std::make_unique<CTraditionalChineseLineBreaker>(&font);
      renderer = forcedTraditional ? Renderer::kPlacement : Renderer::kExtent;
      font.doubleByte = 1;
      break;
    case kScriptKorean:
      font.lineBreaker = std::make_unique<CKoreanLineBreaker>(&font);
      renderer = Renderer::kPlacement;
      font.doubleByte = 1;
      break;
    case kScriptHebrew:
      font.lineBreaker = std::make_unique<CWesternLineBreaker>(&font);
      renderer = windowsNT ? Renderer::kAbc : Renderer::kExtent;
      font.rightToLeft = 1;
      break;
    case kScriptArabic:
      font.lineBreaker = std::make_unique<CWesternLineBreaker>(&font);
      renderer = Renderer::kPlacement;
      font.rightToLeft = 1;
      break;
    case kScriptThai:
      font.lineBreaker = std::make_unique<CWesternLineBreaker>(&font);
      renderer = Renderer::kPlacement;
      font.breakMarkers = 1;
      break;
    default:
      font.lineBreaker = std::make_unique<CWesternLineBreaker>(&font);
      break;
  }
  // The renderer kind picked above is dropped when the font already has a renderer, whatever its
  // kind.
  if (font.glyphRenderer) return;
  switch (renderer) {
    case Renderer::kAbc: font.glyphRenderer = std::make_unique<CAbcGlyphRenderer>(&font); break;
    case Renderer::kPlacement: font.glyphRenderer = std::make_unique<CPlacementGlyphRenderer>(&font); break;
    case Renderer::kExtent: font.glyphRenderer = std::make_unique<CExtentGlyphRenderer>(&font); break;
  }
}
