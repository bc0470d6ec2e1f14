#include "tools/sample/pictures.h"

#include "tools/sample/art.h"

namespace sample {

namespace {

// The title card shown while the game starts: the sample's name over a
// dusk gradient.
std::vector<uint8_t> Title() {
  CCanvas canvas(1024, 768);
  canvas.Gradient(0xFF101838u, 0xFF6A3A28u);
  canvas.Frame(32, 32, 992, 736, 0xFFD8C090u, 4);
  canvas.TextCentred(512, 280, "ORVEX", 0xFFF0E0B0u, 8);
  canvas.TextCentred(512, 430, "The Clockmaker's Workshop - a sample adventure", 0xFFE0D0C0u, 2);
  return canvas.Tga();
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> DrawPictures() {
  std::map<std::string, std::vector<uint8_t>> pictures;
  pictures["Pic\\Title.tga"] = Title();
  return pictures;
}

}  // namespace sample
