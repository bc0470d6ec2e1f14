// Feeds arbitrary bytes to the TGA reader, through the whole load and
// through the reader's own steps into surfaces of the stored formats.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/render/tga.h"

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
