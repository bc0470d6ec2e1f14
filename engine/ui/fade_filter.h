// CFadeFilter: tints the whole finished frame with one ARGB colour. Through
// the 3D device it draws a screen-sized quad of that colour with the blend
// of its mode; in software it adds the colour to every pixel of the screen
// surface, with saturation, ignoring alpha and the mode. It is not an item
// and does not know whether it is on: its owner calls Draw once per frame
// while it considers the filter on.
#pragma once

#include <cstdint>

#include "engine/render/color.h"
#include "engine/render/surface.h"

class CFadeFilter {
 public:
  // Blend modes (s the filter colour, a its alpha, d the pixel on screen):
  // 0 d + s; 1 s a + d (1 - a); 2 d + s a; 3 d - s a; any other as 1.
  explicit CFadeFilter(int32_t blendMode);
  virtual ~CFadeFilter();
  CFadeFilter(const CFadeFilter&) = delete;
  CFadeFilter& operator=(const CFadeFilter&) = delete;

  // Disables, stores the colour and, in software mode, prepares the working
  // copy of the screen and the 16-bit lookup tables. Always true.
  bool Enable(const CColor32& colour);
  // Frees the working copy of the screen.
  void Disable();
  void SetColor(const CColor32& colour) { m_colour = colour; }
  const CColor32& GetColor() const { return m_colour; }
  int32_t GetBlendMode() const { return m_blendMode; }
  // Applies the filter to the current frame.
  void Draw();

  // The add tables of 16-bit screens: format 16 for 5:6:5 pixels, 15 for
  // 5:5:5 ones. Shared by every filter; rebuilt only when the format changes.
  static void BuildAddTables(int32_t format);
  // The format the tables hold (0 before the first build).
  static int32_t GetTableFormat();
  // One 16-bit pixel with a colour of 5-bit channels added through the
  // tables.
  static uint16_t AddColor16(uint16_t pixel, uint32_t red5, uint32_t green5, uint32_t blue5);
  // One 32-bit pixel (bytes blue, green, red, x) with the three byte
  // amounts added with saturation at 255; the fourth byte is kept.
  static uint32_t AddColor32(uint32_t pixel, uint32_t red, uint32_t green, uint32_t blue);

  // The working copy, for inspection.
  const Halvane::CSurface& GetWorkingSurface() const { return m_working; }

 private:
  bool CreateWorkingSurface();
  void DrawHardware();
  void DrawSoftware();

  CMemorySurface m_working;
  CColor32 m_colour;
  int32_t m_blendMode;
};
