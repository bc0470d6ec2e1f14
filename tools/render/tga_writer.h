// Writer of TGA pictures in the forms the engine reads: true-colour of 15/16,
// 24 or 32 bits, colour-mapped with a map of any of those depths, each raw
// or run-length coded, top row first or last, with or without an image ID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct TgaPicture {
  int32_t width = 0;
  int32_t height = 0;
  // 0xAARRGGBB colours, or with a palette the colour indices; rows top first.
  std::vector<uint32_t> pixels;
  // Bits per stored pixel (or per palette entry): 15, 16, 24 or 32.
  uint8_t depth = 32;
  std::vector<uint32_t> palette;  // colour-mapped when not empty
  bool runLength = false;
  bool topDown = true;
  std::string id;
};

inline void PutTgaColour(std::vector<uint8_t>& out, uint32_t argb, uint8_t depth) {
  if (depth <= 16) {
    const uint32_t packed = (argb >> 31 ? 0x8000u : 0u) | ((argb >> 19 & 0x1F) << 10) | ((argb >> 11 & 0x1F) << 5) |
                            (argb >> 3 & 0x1F);
    out.push_back(uint8_t(packed));
    out.push_back(uint8_t(packed >> 8));
    return;
  }
  out.push_back(uint8_t(argb));
  out.push_back(uint8_t(argb >> 8));
  out.push_back(uint8_t(argb >> 16));
  if (depth == 32) out.push_back(uint8_t(argb >> 24));
}

inline std::vector<uint8_t> WriteTga(const TgaPicture& picture) {
  const bool mapped = !picture.palette.empty();
  const uint8_t alphaBits = picture.depth == 32 ? 8 : picture.depth == 16 ? 1 : 0;
  std::vector<uint8_t> out(18, 0);
  out[0] = uint8_t(picture.id.size());
  out[1] = mapped ? 1 : 0;
  out[2] = uint8_t((mapped ? 1 : 2) + (picture.runLength ? 8 : 0));
  if (mapped) {
    out[5] = uint8_t(picture.palette.size());
    out[6] = uint8_t(picture.palette.size() >> 8);
    out[7] = picture.depth;
  }
  out[12] = uint8_t(picture.width);
  out[13] = uint8_t(picture.width >> 8);
  out[14] = uint8_t(picture.height);
  out[15] = uint8_t(picture.height >> 8);
  out[16] = mapped ? 8 : picture.depth;
  out[17] = uint8_t((picture.topDown ? 0x20 : 0) | (mapped ? 0 : alphaBits));
  for (char c : picture.id) out.push_back(uint8_t(c));
  for (uint32_t colour : picture.palette) PutTgaColour(out, colour, picture.depth);

  auto put = [&](uint32_t value) {
    if (mapped)
      out.push_back(uint8_t(value));
    else
      PutTgaColour(out, value, picture.depth);
  };
  const size_t width = size_t(picture.width > 0 ? picture.width : 0);
  for (int32_t row = 0; row < picture.height; ++row) {
    const size_t y = size_t(picture.topDown ? row : picture.height - 1 - row);
    const uint32_t* line = picture.pixels.data() + y * width;
    if (!picture.runLength) {
      for (size_t x = 0; x < width; ++x) put(line[x]);
      continue;
    }
    // Packets stay within a row: runs of two or more equal pixels, and raw
    // stretches between them, each of at most 128 pixels.
    for (size_t x = 0; x < width;) {
      size_t run = 1;
      while (x + run < width && run < 128 && line[x + run] == line[x]) ++run;
      if (run > 1) {
        out.push_back(uint8_t(0x80 | (run - 1)));
        put(line[x]);
        x += run;
        continue;
      }
      size_t raw = 1;
      while (x + raw < width && raw < 128 && (x + raw + 1 >= width || line[x + raw + 1] != line[x + raw])) ++raw;
      out.push_back(uint8_t(raw - 1));
      for (size_t i = 0; i < raw; ++i) put(line[x + i]);
      x += raw;
    }
  }
  return out;
}

}  // namespace tools
