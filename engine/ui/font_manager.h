// The font manager: the core's one text-drawing object. It creates the GDI
// fonts of the game's font table, runs the text-layout library on the device
// context of an engine surface, and offers what every text-showing item uses:
// measure a text's box, compute its height for a width, find the boxes of
// link ranges, and paint it into a surface or, for the screen, into the
// screen-size work surface from which it is drawn as alpha-blended tiles in
// the text colour.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/color.h"
#include "engine/render/surface.h"
#include "engine/ui/text_manager.h"
#include "engine/ui/ui_host.h"
#include "platform/gdi/gdi.h"

// One line box handed back by a layout: right and bottom one past the box;
// the value is the line's first character in the laid-out text.
struct CLinkZone {
  RECT rect{};
  const char* value = nullptr;
};

class CLinkZoneList : public CTextZoneSink {
 public:
  CLinkZoneList() = default;
  ~CLinkZoneList() override { Clear(); }
  CLinkZoneList(const CLinkZoneList&) = delete;
  CLinkZoneList& operator=(const CLinkZoneList&) = delete;

  bool Add(int32_t left, int32_t top, int32_t width, int32_t height, const char* value) override;
  bool GetRect(int32_t index, RECT* out) const;
  bool GetValue(int32_t index, const char** out) const;
  int32_t GetCount() const { return int32_t(m_zones.size()); }
  void Clear() { m_zones.clear(); }

 private:
  std::vector<CLinkZone> m_zones;
};

// One entry of the game's font table.
struct CFontTableEntry {
  const char* face = nullptr;
  int32_t height = 0;  // CreateFontA units: negative = character height, positive = cell height
  int32_t weight = 400;
  uint8_t italic = 0;
  uint8_t strikeOut = 0;
  uint8_t underline = 0;
};

// A link to lay out, and afterwards one box of it. On input `source` points
// into the text and `length` counts the link's bytes; on output `text` is a
// copy of the boxed characters, `length` their byte count and `rect` the box.
struct CLinkRecord {
  int32_t value = 0;
  const char* source = nullptr;
  uint8_t length = 0;
  std::string text;
  RECT rect{};
};

// The tile size for a region: 16, 32, 64, 128 or 256 pixels.
int32_t TextTileSize(int64_t width, int64_t height);
// A GDI-painted pixel (0x00RRGGBB) as a white texel whose alpha says how
// much of the text colour it holds.
uint32_t TextAlphaMask(uint32_t pixel, CColor32 colour);

// The same for many pixels of one colour: the colour's constants worked out
// once, the alpha of each level of the colour's strongest channel kept in a
// table.
class CTextMask {
 public:
  explicit CTextMask(CColor32 colour);
  uint32_t operator()(uint32_t pixel) const {
    pixel &= 0xFFFFFF;
    if (pixel == m_background) return 0x00FFFFFF;
    if (pixel == m_colour) return 0xFFFFFFFF;
    return m_alpha[(pixel >> m_shift) & 0xFF];
  }

 private:
  uint32_t m_colour;
  uint32_t m_background = 0;
  int32_t m_shift = 16;
  uint32_t m_alpha[256];
};

class CFontManager {
 public:
  CFontManager();
  virtual ~CFontManager();
  CFontManager(const CFontManager&) = delete;
  CFontManager& operator=(const CFontManager&) = delete;

  void SetHost(CUiHost* host) { m_host = host; }
  CUiHost* GetHost() const { return m_host; }

  bool CreateFonts(uint32_t count, const CFontTableEntry* table, int32_t charSet);
  // Has the faces of the fonts CreateFonts will make looked up ahead, beside
  // other start-up work; CreateFonts then makes the same fonts sooner.
  static void PrefetchFonts(uint32_t count, const CFontTableEntry* table, int32_t charSet);
  HFONT GetFont(uint32_t index) const;
  uint8_t GetFontCount() const { return m_fontCount; }

  // box: {x, y, width, height}; -1 asks for a computed size.
  bool MeasureText(int32_t box[4], Halvane::CSurface* surface, const char* text, uint8_t font,
                   int32_t horizontalAlignment, int32_t verticalAlignment, bool surfaceLocked);
  int32_t GetTextHeight(int32_t width, Halvane::CSurface* surface, const char* text, uint8_t font,
                        int32_t horizontalAlignment, int32_t verticalAlignment, bool surfaceLocked,
                        CLinkZoneList* zones);
  void GetTextBounds(CRectangle& out, int32_t width, int32_t height, Halvane::CSurface* surface, const char* text,
                     uint8_t font, int32_t horizontalAlignment, int32_t verticalAlignment, bool surfaceLocked,
                     CLinkZoneList* zones);
  bool LayoutLinks(const int32_t box[4], Halvane::CSurface* surface, const char* text,
                   std::vector<CLinkRecord>& links, uint8_t font, int32_t horizontalAlignment,
                   int32_t verticalAlignment, bool surfaceLocked);
  bool PaintText(Halvane::CSurface* surface, const char* text, uint8_t font, const CColor32* colour, int32_t width,
                 int32_t height, int32_t horizontalAlignment, int32_t verticalAlignment, bool surfaceLocked,
                 const CRectangle* fill);
  bool PaintTextAt(Halvane::CSurface* surface, const char* text, uint8_t font, const CColor32* colour, int32_t x,
                   int32_t y, int32_t width, int32_t height, int32_t horizontalAlignment,
                   int32_t verticalAlignment, bool surfaceLocked);
  void BlitTextTiles(Halvane::CSurface* source, const CRectangle& sourceRect, int32_t x, int32_t y,
                     const CColor32* colour);

  CTextManager& GetTextManager() { return m_text; }

  // Set by the caller before each call: lay out from the line that zone
  // `firstLine` of `zoneList` starts (0: the whole text).
  int32_t firstLine = 0;
  int32_t lineCount = -1;
  CLinkZoneList* zoneList = nullptr;

 private:
  bool Accepts(uint8_t font, const char* text) const { return font < m_fontCount && text != nullptr; }
  // Runs one layout on the surface's device context. False when the layout
  // failed; a surface without a device context is skipped (true).
  bool Run(Halvane::CSurface* surface, const char* text, uint8_t font, bool measuring, bool surfaceLocked,
           const RECT& rect, int32_t horizontalAlignment, int32_t verticalAlignment, CTextZoneSink* zones,
           CTextMarkCollector* marks);
  void DeleteFonts();

  uint8_t m_fontCount = 0;
  std::vector<HFONT> m_fonts;
  CTextManager m_text;
  int32_t m_charSet = 0;
  CUiHost* m_host = nullptr;
  // The texels of the text tile being drawn, and the width and height of
  // the corner the last tile wrote (the rest is zero).
  std::vector<uint32_t> m_tileTexels;
  std::pair<int32_t, int32_t> m_tileWritten{0, 0};
};
