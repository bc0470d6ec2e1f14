#include "tools/sample/pictures.h"

#include "tools/sample/art.h"
#include "tools/sprite/sprite_writer.h"

namespace sample {

namespace {

constexpr uint32_t kBrass = 0xFFD8C090u;
constexpr uint32_t kParchment = 0xFFF0E0B0u;

// The title card and the menu's background: the sample's name over a dusk
// gradient, framed in brass.
CCanvas TitleCard() {
  CCanvas canvas(1024, 768);
  canvas.Gradient(0xFF101838u, 0xFF6A3A28u);
  canvas.Frame(32, 32, 992, 736, kBrass, 4);
  canvas.TextCentred(512, 120, "ORVEX", kParchment, 8);
  canvas.TextCentred(512, 270, "The Clockmaker's Workshop", 0xFFE0D0C0u, 3);
  return canvas;
}

// The opening card: the engine's name, then the sample's.
CCanvas LogoCard() {
  CCanvas canvas(1024, 768, 0xFF000000u);
  canvas.TextCentred(512, 300, "ORVEX ENGINE", kParchment, 6);
  canvas.TextCentred(512, 440, "presents a sample adventure", 0xFFB0A080u, 2);
  return canvas;
}

// A button of the menu in its three looks: at rest, under the pointer and
// pressed, as the frames of one sprite.
std::vector<uint8_t> ButtonSprite(const std::string& label) {
  std::vector<tools::SpriteFrame> frames;
  const uint32_t faces[3] = {0xFF3A2A20u, 0xFF6A4A30u, 0xFF8A6A40u};
  for (uint32_t face : faces) {
    CCanvas canvas(256, 48, face);
    canvas.Frame(0, 0, 256, 48, kBrass, 3);
    canvas.TextCentred(128, 8, label, kParchment, 2);
    tools::SpriteFrame frame;
    frame.picture.width = canvas.Width();
    frame.picture.height = canvas.Height();
    frame.picture.argb = canvas.Pixels();
    // Anchored at their centre: widgets draw sprites around their middle.
    frame.exportX = -canvas.Width() / 2;
    frame.exportY = -canvas.Height() / 2;
    frames.push_back(std::move(frame));
  }
  return tools::BuildSprite(frames);
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> DrawPictures() {
  std::map<std::string, std::vector<uint8_t>> pictures;
  pictures["Pic\\Title.tga"] = TitleCard().Tga();
  pictures["Pic\\Menu.jpg"] = TitleCard().Jpeg();
  pictures["Pic\\Logo.jpg"] = LogoCard().Jpeg();
  pictures["Spr\\NewGame.spr"] = ButtonSprite("New game");
  pictures["Spr\\Quit.spr"] = ButtonSprite("Quit");
  return pictures;
}

}  // namespace sample
