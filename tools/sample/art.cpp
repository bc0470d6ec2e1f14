/*
 * CCanvas holds a width-by-height buffer of 0xAARRGGBB pixels, rows top first, and every drawing
 * call writes through Fill. Fill clips to the canvas, so shapes and text may reach past its edges.
 * The finished pixels leave as a TGA, as a JPEG through hnm_tools::EncodeJpeg, or as a sprite
 * frame.
 */
#include "tools/sample/art.h"

#include <algorithm>

#include "engine/render/draw.h"
#include "tools/render/tga_writer.h"
#include "tools/video/hnm_writer.h"

namespace sample {

CCanvas::CCanvas(int32_t width, int32_t height, uint32_t argb)
    : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height), argb) {}

// The rectangle is half-open, right and bottom excluded; it is clipped to the canvas, and it draws
// nothing when right is not greater than left.
void CCanvas::Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, m_width);
  bottom = std::min(bottom, m_height);
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = argb;
}

void CCanvas::Gradient(uint32_t top, uint32_t bottom) {
  for (int32_t y = 0; y < m_height; ++y) {
    // t runs from 0 on the first row to 255 on the last; for a height of 3 the rows get t = 0, 127
    // and 255.
    const uint32_t t = m_height > 1 ? uint32_t(y * 255 / (m_height - 1)) : 0;
    // Alpha is always opaque; only the three colour channels are blended.
    uint32_t colour = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t a = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
      colour |= ((a * (255 - t) + b * t) / 255) << shift;
    }
    Fill(0, y, m_width, y + 1, colour);
  }
}

// The four strips lie inside the rectangle and overlap at the corners.
void CCanvas::Frame(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb, int32_t thickness) {
  Fill(left, top, right, top + thickness, argb);
  Fill(left, bottom - thickness, right, bottom, argb);
  Fill(left, top, left + thickness, bottom, argb);
  Fill(right - thickness, top, right, bottom, argb);
}

int32_t CCanvas::TextWidth(const std::string& text, int32_t scale) {
  // The size in bytes counts characters, each one font width wide.
  return int32_t(text.size()) * GetBitmapFontWidth() * scale;
}

void CCanvas::Text(int32_t x, int32_t y, const std::string& text, uint32_t argb, int32_t scale) {
  // The engine's glyphs: 16 row bytes each, bit j of a row lighting the
  // column `advance - j` of the character's cell, as the engine draws them.
  const int32_t advance = GetBitmapFontWidth();
  const uint8_t* glyphs = GetBuiltinFontGlyphs();
  for (size_t i = 0; i < text.size(); ++i) {
    // Each glyph is 16 bytes, indexed by the character's byte value.
    const uint8_t* glyph = glyphs + size_t(uint8_t(text[i])) * 16;
    for (int32_t row = 0; row < 16; ++row)
      for (int32_t j = 0; j < 8; ++j) {
        if (!(glyph[row] & (1u << j))) continue;
        // The cell of character i begins i * advance from x, and every lit bit becomes a square of
        // scale by scale pixels.
        const int32_t px = x + (int32_t(i) * advance + advance - j) * scale, py = y + row * scale;
        Fill(px, py, px + scale, py + scale, argb);
      }
  }
}

void CCanvas::TextCentred(int32_t centreX, int32_t y, const std::string& text, uint32_t argb, int32_t scale) {
  // Integer halving shifts an odd width one pixel to the left.
  Text(centreX - TextWidth(text, scale) / 2, y, text, argb, scale);
}

std::vector<uint8_t> CCanvas::Tga() const {
  // The fields follow TgaPicture's order: depth 32, no palette, no run-length coding, top row
  // first, no image ID.
  return tools::WriteTga({m_width, m_height, m_pixels, 32, {}, false, true, ""});
}

std::vector<uint8_t> CCanvas::Jpeg(int32_t quality) const {
  // Each pixel is stored as blue, green, red, dropping alpha.
  std::vector<uint8_t> bgr;
  bgr.reserve(m_pixels.size() * 3);
  for (uint32_t p : m_pixels) {
    bgr.push_back(uint8_t(p));
    bgr.push_back(uint8_t(p >> 8));
    bgr.push_back(uint8_t(p >> 16));
  }
  return hnm_tools::EncodeJpeg(bgr.data(), m_width, m_height, quality);
}

// The frame takes a copy of the canvas's size and pixels; x and y become its export point.
tools::SpriteFrame FrameAt(const CCanvas& canvas, int32_t x, int32_t y) {
  tools::SpriteFrame frame;
  frame.picture.width = canvas.Width();
  frame.picture.height = canvas.Height();
  frame.picture.argb = canvas.Pixels();
  frame.exportX = x;
  frame.exportY = y;
  return frame;
}

}  // namespace sample
