// The bitmap font file: loaded, made current and drawn with.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/render/draw.h"
#include "engine/render/surface.h"
#include "fuzz/seeds.h"

// The engine's own glyphs, whole and cut short.
void OrvexFuzzSeeds(FuzzSeeds& seeds) {
  const uint8_t* glyphs = GetBuiltinFontGlyphs();
  AddSeed(seeds, std::vector<uint8_t>(glyphs, glyphs + kBitmapFontBytes));
  AddSeed(seeds, std::vector<uint8_t>(glyphs, glyphs + 1000));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once per process, with the process id in the name so that parallel fuzzing processes do
  // not write over each other's file.
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("orvex_fuzz_font_" + std::to_string(getpid()) + ".fnt")).string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  static uint8_t font[kBitmapFontBytes];
  const bool loaded = LoadBitmapFont(path.c_str(), font);
  // The file is removed right after loading, whether or not the load succeeded.
  std::filesystem::remove(path);
  if (!loaded) return 0;
  SetBitmapFont(font, 8, 16);
  CMemorySurface surface(64, 32, CPixelFormat::X8R8G8B8);
  surface.VirtualLock(0);
  std::string text;
  // Up to the first 12 input bytes become the text, with zeros replaced by 'x' so the string is
  // not cut short.
  for (size_t i = 0; i < 12 && i < size; ++i) text.push_back(static_cast<char>(data[i] ? data[i] : 'x'));
  // Drawing at x = -3 puts the first glyph partly left of the 64 by 32 surface.
  DrawText(surface, CPixelPoint{-3, 5}, text.c_str(), 0xFFFFFFFFu);
  // Makes the engine's own glyphs current again, so the next run does not start with this run's
  // font.
  SetBitmapFont(GetBuiltinFontGlyphs(), 8, 16);
  return 0;
}
