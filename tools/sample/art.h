// Pictures of the sample drawn by code: a 32-bit surface, simple shapes and
// the engine's bitmap text, written as uncompressed TGA files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sprite/sprite_writer.h"

namespace sample {

// The sample's palette: the brass of frames, the parchment of paper and
// labels, the ink written on paper, and nothing.
inline constexpr uint32_t kBrass = 0xFFD8C090u;
inline constexpr uint32_t kParchment = 0xFFF0E0B0u;
inline constexpr uint32_t kInk = 0xFF302010u;
inline constexpr uint32_t kClear = 0x00000000u;

class CCanvas {
 public:
  CCanvas(int32_t width, int32_t height, uint32_t argb = 0xFF000000u);
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }

  void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb);
  // A vertical gradient from the top colour to the bottom colour.
  void Gradient(uint32_t top, uint32_t bottom);
  void Frame(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb, int32_t thickness = 1);
  // The engine's bitmap font, each glyph pixel drawn as a square of `scale`.
  void Text(int32_t x, int32_t y, const std::string& text, uint32_t argb, int32_t scale = 1);
  // Width in pixels of the text at that scale.
  static int32_t TextWidth(const std::string& text, int32_t scale = 1);
  void TextCentred(int32_t centreX, int32_t y, const std::string& text, uint32_t argb, int32_t scale = 1);

  // An uncompressed 32-bit TGA, top row first.
  std::vector<uint8_t> Tga() const;
  // A baseline JPEG of the colours (alpha dropped).
  std::vector<uint8_t> Jpeg(int32_t quality = 90) const;
  // The pixels as 0xAARRGGBB, rows top first.
  const std::vector<uint32_t>& Pixels() const { return m_pixels; }

 private:
  int32_t m_width, m_height;
  std::vector<uint32_t> m_pixels;
};

// One frame of a sprite from a canvas, drawn at (x, y) from its item.
tools::SpriteFrame FrameAt(const CCanvas& canvas, int32_t x = 0, int32_t y = 0);

}  // namespace sample
