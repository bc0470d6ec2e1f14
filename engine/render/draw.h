// Software drawing straight into surfaces: pixels, clipped lines, outlines,
// a checkerboard test pattern and text in a fixed bitmap font.
//
// Every operation has a form with an inclusive clip rectangle and one that
// clips to the whole surface; the clip rectangle is always kept inside the
// surface as well. Colours are colour words turned into pixel values by
// ColorToPixel, so alpha bits come out 0. Except DarkenMaskedCells, these
// operations do not lock: the caller locks the surface.
#pragma once

#include <cstdint>

#include "engine/render/color.h"
#include "engine/render/surface.h"

class CSpanRegion;

struct CPixelPoint {
  int32_t x = 0;
  int32_t y = 0;
};

void PutPixel(Halvane::CSurface& surface, const CPixelPoint& point, const CRectangle& clip, const uint32_t& colour);
void PutPixel(Halvane::CSurface& surface, const CPixelPoint& point, const uint32_t& colour);

// Clips a line's end points in place; false when nothing is left.
bool ClipLine(const CRectangle& clip, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);

void DrawLine(Halvane::CSurface& surface, const CPixelPoint& from, const CPixelPoint& to, const CRectangle& clip,
              const uint32_t& colour);
void DrawLine(Halvane::CSurface& surface, const CPixelPoint& from, const CPixelPoint& to, const uint32_t& colour);

void DrawRect(Halvane::CSurface& surface, const CRectangle& rectangle, const CRectangle& clip,
              const uint32_t& colour);
void DrawRect(Halvane::CSurface& surface, const CRectangle& rectangle, const uint32_t& colour);

// Black and white cells of the given size over the whole surface, white at
// the origin.
void DrawCheckerboard(Halvane::CSurface& surface, int32_t cellSize);
// The same pattern inside a rectangle, white in its top-left cell.
void DrawCheckerboardRect(Halvane::CSurface& surface, int32_t cellSize, const CRectangle& rectangle);

// The current bitmap font: 256 glyphs of 16 row bytes; bit 7 of a row byte
// is the leftmost pixel drawn.
constexpr int32_t kBitmapFontBytes = 4096;
void SetBitmapFont(const uint8_t* glyphRows, int32_t glyphWidth, int32_t glyphHeight);
// Reads the first 4096 bytes of a font file into the buffer; the part a
// short file does not cover is zeroed. A file that does not open leaves the
// buffer alone. False when it does not open.
bool LoadBitmapFont(const char* path, uint8_t* buffer);
// The glyph rows drawn for this engine: an 8 x 16 rendering of code page 437.
const uint8_t* GetBuiltinFontGlyphs();
int32_t GetBitmapFontWidth();
int32_t GetBitmapFontHeight();

// One line of text, a byte per glyph; no control characters.
void DrawText(Halvane::CSurface& surface, const CPixelPoint& point, const char* text, const CRectangle& clip,
              const uint32_t& colour);
void DrawText(Halvane::CSurface& surface, const CPixelPoint& point, const char* text, const uint32_t& colour);

// Debug overlay of 16-bit surfaces: the destination areas matching the
// source cells marked in a span region, where the source is not the
// "untouched" value 4095, are darkened to about half brightness.
void DarkenMaskedCells(Halvane::CSurface& destination, Halvane::CSurface& source, const CSpanRegion& cells);
