// Platform-internal: what the text calls need from a device context, and the
// font objects SelectObject and DeleteObject hand over to the font code.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/pixels.h"

namespace gdi {

class PageDevice;

// The text state each DC keeps.
struct TextState {
  HGDIOBJ font = nullptr;  // a font of ours, the stock placeholder or null
  UINT align = 0;
  int justifyExtra = 0;
  int justifyBreaks = 0;
};

// A DC as the text calls see it; pixels is null when no picture is selected.
struct DcText {
  TextState* state = nullptr;
  const Pixels* pixels = nullptr;
  COLORREF textColour = 0;
  COLORREF bkColour = 0;
  int bkMode = 0;
  PageDevice* device = nullptr;  // a page DC's, which takes the drawing
};

// False for a handle that names no DC (defined with the DCs).
bool FindDcText(HDC dc, DcText* out);

// Defined with the fonts.
bool IsFont(HGDIOBJ object);            // ours or the stock placeholder
HGDIOBJ StockFont();                    // what a DC starts with
bool DestroyFont(HGDIOBJ object);       // the placeholder is never destroyed

}  // namespace gdi
