// Integer rectangles and colours shared by every drawing module.
#pragma once

#include <cstdint>

// An integer rectangle with inclusive bounds. The field order (top, bottom,
// right, left) is the engine's own and is kept because records and callers
// depend on it; FromLTRB() builds one from screen-order arguments.
struct CRectangle {
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  int32_t left = 0;

  constexpr CRectangle() = default;
  constexpr CRectangle(int32_t top_, int32_t bottom_, int32_t right_, int32_t left_)
      : top(top_), bottom(bottom_), right(right_), left(left_) {}
  // The second constructor of the engine, with its arguments in screen order.
  static constexpr CRectangle FromLTRB(int32_t left_, int32_t top_, int32_t right_, int32_t bottom_) {
    return CRectangle(top_, bottom_, right_, left_);
  }

  constexpr CRectangle& operator=(const CRectangle&) = default;
  constexpr bool operator==(const CRectangle&) const = default;

  // Both may be zero or negative: nothing checks that left <= right.
  constexpr int64_t Width() const { return int64_t(right) - left + 1; }
  constexpr int64_t Height() const { return int64_t(bottom) - top + 1; }
};

// The packed colour word: alpha in the top byte, then red, green and blue.
struct CColor32 {
  uint32_t value = 0;

  constexpr CColor32() = default;
  constexpr CColor32(uint32_t word) : value(word) {}
  // Each component is clamped to 255.
  constexpr CColor32(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
      : value(Clamp(alpha) << 24 | Clamp(red) << 16 | Clamp(green) << 8 | Clamp(blue)) {}

  constexpr operator uint32_t() const { return value; }

 private:
  static constexpr uint32_t Clamp(uint32_t c) { return c > 255 ? 255 : c; }
};

// A colour of four floats; nothing clamps.
struct CColor {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 0.0f;

  constexpr CColor() = default;
  constexpr CColor(float r, float g, float b, float a) : red(r), green(g), blue(b), alpha(a) {}
  // The single-precision 1/255 applied as a multiplication, as the renderer
  // has always done; a division would round some channels differently.
  constexpr CColor(CColor32 word)
      : red(float((word.value >> 16) & 0xFF) * kByteScale),
        green(float((word.value >> 8) & 0xFF) * kByteScale),
        blue(float(word.value & 0xFF) * kByteScale),
        alpha(float(word.value >> 24) * kByteScale) {}

  constexpr CColor& operator=(const CColor&) = default;
  constexpr bool operator==(const CColor&) const = default;

  // Scales all four components, alpha included.
  constexpr CColor operator*(float factor) const {
    return CColor(red * factor, green * factor, blue * factor, alpha * factor);
  }

  static constexpr float kByteScale = 0.003921569f;
};
