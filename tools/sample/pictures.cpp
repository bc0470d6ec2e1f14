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

// One frame of a canvas, drawn from its top-left corner.
tools::SpriteFrame FrameOf(const CCanvas& canvas) {
  tools::SpriteFrame frame;
  frame.picture.width = canvas.Width();
  frame.picture.height = canvas.Height();
  frame.picture.argb = canvas.Pixels();
  return frame;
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
    tools::SpriteFrame frame = FrameOf(canvas);
    // Anchored at their centre: widgets draw sprites around their middle.
    frame.exportX = -canvas.Width() / 2;
    frame.exportY = -canvas.Height() / 2;
    frames.push_back(std::move(frame));
  }
  return tools::BuildSprite(frames);
}

// The pictures of the play screen's heads-up windows: the frames of the
// object in hand and of the object taken, the tool box and its tools, the
// poison gauge's eleven levels and the small buttons, all in the brass of
// the menus.
void DrawHud(std::map<std::string, std::vector<uint8_t>>& pictures) {
  auto outline = [](int32_t w, int32_t h) {
    CCanvas canvas(w, h, 0x00000000u);
    canvas.Frame(0, 0, w, h, kBrass, 3);
    return tools::BuildSprite({FrameOf(canvas)});
  };
  auto plate = [](int32_t w, int32_t h, const std::string& label) {
    CCanvas canvas(w, h, 0xFF3A2A20u);
    canvas.Frame(0, 0, w, h, kBrass, 2);
    if (!label.empty()) canvas.TextCentred(w / 2, h / 2 - 4, label, kParchment, 1);
    return tools::BuildSprite({FrameOf(canvas)});
  };
  pictures["spr\\A_Cadre_objet_tenu.SPR"] = outline(120, 120);
  pictures["spr\\A_prise_objet.SPR"] = outline(120, 120);
  pictures["SPR\\I_fond_outils.SPR"] = plate(150, 560, "");
  pictures["SPR\\I_outil_apparition.SPR"] = plate(150, 560, "");
  const struct {
    const char* file;
    int32_t w, h;
  } tools_[] = {{"SPR\\I_pince.SPR", 43, 179},   {"SPR\\I_ciseaux.SPR", 45, 187}, {"SPR\\I_loupe.SPR", 120, 62},
                {"SPR\\I_compas.SPR", 65, 162},  {"SPR\\I_scalpel.SPR", 23, 202}, {"SPR\\I_crayon.SPR", 37, 148}};
  for (const auto& tool : tools_) pictures[tool.file] = plate(tool.w, tool.h, "");
  std::vector<tools::SpriteFrame> gauge;
  for (int32_t level = 0; level <= 10; ++level) {
    CCanvas canvas(24, 110, 0xFF202020u);
    canvas.Frame(0, 0, 24, 110, kBrass, 2);
    if (level > 0) canvas.Fill(3, 107 - level * 10, 21, 107, 0xFF40A040u);
    gauge.push_back(FrameOf(canvas));
  }
  pictures["SPR\\jac1062062.SPR"] = tools::BuildSprite(gauge);
  pictures["Spr\\I_Quitter_inventaire.SPR"] = plate(53, 53, "X");
  pictures["Spr\\I_texte_up.SPR"] = plate(30, 30, "^");
  pictures["Spr\\I_texte_down.SPR"] = plate(30, 30, "v");
  pictures["Spr\\I_texte_debut.SPR"] = plate(30, 30, "<");
  pictures["Spr\\I_texte_fin.SPR"] = plate(30, 30, ">");
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> DrawPictures() {
  std::map<std::string, std::vector<uint8_t>> pictures;
  pictures["Pic\\Title.tga"] = TitleCard().Tga();
  pictures["Pic\\Menu.jpg"] = TitleCard().Jpeg();
  pictures["Pic\\Logo.jpg"] = LogoCard().Jpeg();
  pictures["Spr\\NewGame.spr"] = ButtonSprite("New game");
  pictures["Spr\\Quit.spr"] = ButtonSprite("Quit");
  DrawHud(pictures);
  return pictures;
}

}  // namespace sample
