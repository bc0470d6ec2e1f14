// Feeds arbitrary bytes to the TGA reader, through the whole load and
// through the reader's own steps into surfaces of the stored formats.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/tga.h"
#include "fuzz/seeds.h"
#include "tools/render/tga_writer.h"

// Pictures of every stored form: true-colour of each depth and colour-mapped
// with maps of each depth, raw and run-length, both row orders, an image ID.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  constexpr int32_t kWidth = 7, kHeight = 5;
  std::vector<uint32_t> colours, indices;
  for (int32_t i = 0; i < kWidth * kHeight; ++i) {
    // Runs along the rows and single pixels between them.
    const uint32_t index = uint32_t(i % kWidth < 3 ? i / kWidth : i * 5 % 11);
    indices.push_back(index);
    colours.push_back((index % 3 ? 0xFF000000u : 0x40000000u) | index * 0x152637u);
  }
  std::vector<uint32_t> palette;
  for (uint32_t n = 0; n < 11; ++n) palette.push_back(0x80000000u | n * 0x0B1620u);
  for (const tools::TgaPicture& picture : std::vector<tools::TgaPicture>{
           {kWidth, kHeight, colours, 32, {}, false, true, ""},
           {kWidth, kHeight, colours, 32, {}, true, false, ""},
           {kWidth, kHeight, colours, 24, {}, true, true, "orvex"},
           {kWidth, kHeight, colours, 16, {}, false, false, ""},
           {kWidth, kHeight, colours, 15, {}, true, true, ""},
           {kWidth, kHeight, indices, 24, palette, false, false, "map"},
           {kWidth, kHeight, indices, 32, palette, true, true, ""},
           {kWidth, kHeight, indices, 16, palette, true, false, ""}})
    AddSeed(seeds, tools::WriteTga(picture));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::istringstream stream(bytes);
    CMemorySurface surface;
    LoadTga(stream, surface, CPixelFormat::A8R8G8B8);
  }
  {
    std::istringstream stream(bytes);
    CMemorySurface surface;
    LoadTga(stream, surface, CPixelFormat::R5G6B5);
  }
  // The steps on their own, with surfaces that may not fit the header.
  std::istringstream stream(bytes);
  TgaHeader header;
  if (!ReadTgaHeader(stream, header)) return 0;
  const int32_t width = header.width % 64, height = header.height % 64;
  CMemorySurface palette(header.colorMapLength % 300, 1, TgaColorMapFormat(header));
  ReadTgaColorMap(stream, header, palette);
  CMemorySurface pixels(width, height, TgaSourceFormat(header), header.xOrigin % 2 ? -width : 0);
  ReadTgaPixels(stream, header, pixels);
  return 0;
}
