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
#include <vector>

#include "engine/render/color.h"
#include "engine/render/surface.h"
#include "engine/ui/text_manager.h"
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

// One textured quad of a tile: screen corners (left, top, right, bottom) and
// texture coordinates inside the tile.
struct CTextTileQuad {
  float left = 0, top = 0, right = 0, bottom = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// What the font manager needs of the application core and its renderer.
class CFontManagerHost {
 public:
  virtual ~CFontManagerHost();

  virtual uint16_t GetScreenWidth() = 0;
  virtual uint16_t GetScreenHeight() = 0;
  // Told apart from every other surface: no device context is ever taken of
  // it; measuring for it goes through the work surface.
  virtual Halvane::CSurface* GetScreenSurface() = 0;
  // The screen-size work surface.
  virtual Halvane::CSurface* GetWorkSurface() = 0;

  // A GDI device context over a surface's pixels and its release. The
  // default works on any surface whose pixels are addressable while locked:
  // the pixels are copied into a DIB of the same layout and written back on
  // release. Null for a surface without pixels or of another layout.
  virtual HDC GetSurfaceDC(Halvane::CSurface& surface);
  virtual void ReleaseSurfaceDC(Halvane::CSurface& surface, HDC dc);
  virtual void LockSurface(Halvane::CSurface& surface) { surface.VirtualLock(0); }
  virtual void UnlockSurface(Halvane::CSurface& surface) { surface.VirtualUnlock(); }

  // Tiles on the current render target: BeginTiles pushes the render state
  // and sets screen-space drawing through the work texture of the tile's
  // size in the current rotating set (point filtering, alpha blending, no
  // culling); DrawTile uploads a tile (size x size words 0xAARRGGBB, the
  // mask in the top-left corner) into that texture and draws the quad with
  // the texture multiplied by the colour; EndTiles pops the state.
  virtual bool BeginTiles(int32_t tileSize) = 0;
  virtual void DrawTile(const uint32_t* tile, int32_t tileSize, const CTextTileQuad& quad, const CColor& colour) = 0;
  virtual void EndTiles() = 0;

 private:
  struct SurfaceDC {
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
    size_t rowBytes = 0;
  };
  std::map<HDC, SurfaceDC> m_surfaceDCs;
};

// The tile size for a region: 16, 32, 64, 128 or 256 pixels.
int32_t TextTileSize(int64_t width, int64_t height);
// A GDI-painted pixel (0x00RRGGBB) as a white texel whose alpha says how
// much of the text colour it holds.
uint32_t TextAlphaMask(uint32_t pixel, CColor32 colour);

class CFontManager {
 public:
  CFontManager();
  virtual ~CFontManager();
  CFontManager(const CFontManager&) = delete;
  CFontManager& operator=(const CFontManager&) = delete;

  void SetHost(CFontManagerHost* host) { m_host = host; }
  CFontManagerHost* GetHost() const { return m_host; }

  bool CreateFonts(uint32_t count, const CFontTableEntry* table, int32_t charSet);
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
  CFontManagerHost* m_host = nullptr;
};
