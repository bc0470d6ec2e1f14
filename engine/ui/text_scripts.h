// Line breakers and glyph renderers for the scripts other than the western
// ones: the Japanese, Chinese and Korean line-start and line-end rules, the
// placement renderer (per-character placement, glyph indices) and the extent
// renderer (text extents and GDI justification).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/text_manager.h"

// Line-start and line-end rules from tables of characters: a hanging
// character may pass the margin, a character that cannot end a line moves
// down with the one after it, and a line never starts with a character that
// cannot start one.
class CRuleLineBreaker : public CLineBreaker {
 public:
  struct Tables {
    const std::vector<std::string>* hanging;
    const std::vector<std::string>* cannotEnd;
    const std::vector<std::string>* cannotStart;
  };
  CRuleLineBreaker(CTextFont* font, const Tables& tables) : CLineBreaker(font), m_tables(tables) {}
  int32_t FindBreak(const std::vector<std::string>& chars, int32_t overflow, int32_t& skip) override;

 private:
  Tables m_tables;
};

class CJapaneseLineBreaker : public CRuleLineBreaker {
 public:
  explicit CJapaneseLineBreaker(CTextFont* font);
};
class CSimplifiedChineseLineBreaker : public CRuleLineBreaker {
 public:
  explicit CSimplifiedChineseLineBreaker(CTextFont* font);
};
class CTraditionalChineseLineBreaker : public CRuleLineBreaker {
 public:
  explicit CTraditionalChineseLineBreaker(CTextFont* font);
};
class CKoreanLineBreaker : public CRuleLineBreaker {
 public:
  explicit CKoreanLineBreaker(CTextFont* font);
};

// Documented GDI values used by the placement renderer.
constexpr DWORD FLI_MASK = 0x103B;
constexpr DWORD GCP_GLYPHSHAPE = 0x0010;
constexpr DWORD GCP_CLASSIN = 0x00080000;
constexpr char GCPCLASS_POSTBOUNDRTL = 0x10;

// Advances and glyphs from GetCharacterPlacementA.
class CPlacementGlyphRenderer : public CGlyphRenderer {
 public:
  using CGlyphRenderer::CGlyphRenderer;
  bool Prepare(HDC dc) override;
  bool Measure(HDC dc, const char* text, int32_t bytes, int32_t& width, int32_t& height, int32_t extra,
               int32_t start, int32_t count) override;
  void ComputeAdvances(HDC dc, const char* text, int32_t bytes, int32_t extra, bool rightToLeft,
                       std::vector<int>& advances) override;
  bool Draw(HDC dc, const char* text, int32_t bytes, int32_t x, int32_t y, bool rightToLeft,
            int32_t extra) override;

  DWORD GetLanguageInfo() const { return m_languageInfo; }
  bool Shapes() const { return m_shapes; }

 private:
  struct Placement {
    std::string output;
    std::vector<UINT> order;
    std::vector<int> spacing;
    std::string classes;
    std::vector<uint16_t> glyphs;
    UINT glyphCount = 0;
  };
  // The placement of a run with `extra` spread over its break characters;
  // `following` is the byte after the run in its text (0 at its end).
  bool Place(HDC dc, const char* text, int32_t bytes, int32_t extra, bool rightToLeft, Placement& out);

  DWORD m_languageInfo = 0;
  bool m_shapes = false;
};

// Whole-run text extents; justification through SetTextJustification.
class CExtentGlyphRenderer : public CGlyphRenderer {
 public:
  using CGlyphRenderer::CGlyphRenderer;
  bool Prepare(HDC) override { return true; }
  bool Measure(HDC dc, const char* text, int32_t bytes, int32_t& width, int32_t& height, int32_t extra,
               int32_t start, int32_t count) override;
  void ComputeAdvances(HDC, const char*, int32_t, int32_t, bool, std::vector<int>&) override {}
  bool Draw(HDC dc, const char* text, int32_t bytes, int32_t x, int32_t y, bool rightToLeft,
            int32_t extra) override;
};

// What SelectFont gives the font for its script (or its forced script): a
// new line breaker always, a glyph renderer when the font has none, and the
// right-to-left, break-marker and double-byte flags.
void ChooseScriptObjects(CTextFont& font, bool windowsNT);
