#include "tools/sample/pictures.h"

#include <cmath>

#include "tools/sample/art.h"
#include "tools/sample/clock_art.h"
#include "tools/sample/game_art.h"
#include "tools/sample/media_art.h"
#include "tools/sample/tower_art.h"
#include "tools/sample/room3d_art.h"
#include "tools/sprite/sprite_writer.h"

namespace sample {

namespace {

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

// The options page of the menus: the volume sliders' labels and tracks.
CCanvas OptionsCard() {
  CCanvas canvas = TitleCard();
  canvas.Fill(64, 200, 960, 700, 0xFF201810u);
  canvas.Frame(64, 200, 960, 700, kBrass, 3);
  canvas.TextCentred(512, 224, "OPTIONS", kParchment, 4);
  const char* const labels[2] = {"Music", "Effects"};
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t y = 300 + 100 * i;
    canvas.TextCentred(260, y + 4, labels[i], kParchment, 2);
    canvas.Fill(400, y + 18, 700, y + 22, kBrass);
  }
  return canvas;
}

// The opening card: the engine's name, then the sample's.
CCanvas LogoCard() {
  CCanvas canvas(1024, 768, 0xFF000000u);
  canvas.TextCentred(512, 300, "ORVEX ENGINE", kParchment, 6);
  canvas.TextCentred(512, 440, "presents a sample adventure", 0xFFB0A080u, 2);
  return canvas;
}

// One frame of a sprite from a canvas, its hot spot at (hotX, hotY).
std::vector<uint8_t> OneFrameSprite(const CCanvas& canvas, int32_t hotX, int32_t hotY) {
  return tools::BuildSprite({FrameAt(canvas, -hotX, -hotY)});
}

// The knob of a volume slider, anchored at its centre like the buttons.
std::vector<uint8_t> SliderKnob() {
  CCanvas canvas(20, 40, kBrass);
  canvas.Frame(0, 0, 20, 40, 0xFF201810u, 2);
  return OneFrameSprite(canvas, 10, 20);
}

// The pointer: a parchment arrow with a dark rim, its tip the hot spot.
std::vector<uint8_t> ArrowCursor() {
  CCanvas canvas(24, 32, 0x00000000u);
  for (int32_t row = 0; row < 24; ++row) {
    const int32_t width = row * 2 / 3 + 1;
    canvas.Fill(0, row, width + 1, row + 1, 0xFF201810u);
    if (row > 1 && width > 2) canvas.Fill(1, row, width, row + 1, kParchment);
  }
  canvas.Fill(0, 24, 6, 26, 0xFF201810u);
  canvas.Fill(6, 20, 10, 31, 0xFF201810u);  // the stem
  canvas.Fill(7, 21, 9, 30, kParchment);
  return OneFrameSprite(canvas, 0, 0);
}

// The cursors at the panorama's edges: an arrow pointing the way the view
// turns, for the eight directions from the top-left round to the left,
// its centre the hot spot.
std::vector<uint8_t> TurnCursor(int32_t direction) {
  CCanvas canvas(32, 32, 0x00000000u);
  const double angle = (direction * 45.0 - 135.0) * 3.14159265358979 / 180.0;  // 0: up and left
  const double dx = std::cos(angle), dy = std::sin(angle);
  // A triangle: the tip 13 pixels from the centre, the base 3 pixels behind
  // the centre and 18 pixels wide.
  const double tip[2] = {16 + 13 * dx, 16 + 13 * dy};
  const double b1[2] = {16 - 3 * dx - 9 * dy, 16 - 3 * dy + 9 * dx};
  const double b2[2] = {16 - 3 * dx + 9 * dy, 16 - 3 * dy - 9 * dx};
  auto side = [](const double* a, const double* b, double x, double y) {
    return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
  };
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double s1 = side(tip, b1, px, py), s2 = side(b1, b2, px, py), s3 = side(b2, tip, px, py);
      const bool inside = (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
      if (inside) canvas.Fill(x, y, x + 1, y + 1, kParchment);
    }
  return OneFrameSprite(canvas, 16, 16);
}

// A panorama face of 512 pixels: a wall, a floor or a ceiling of a room.
struct FaceStyle {
  uint32_t top, bottom;   // the gradient
  const char* label;      // written across the middle, or none
};

CCanvas Face(const FaceStyle& style) {
  CCanvas canvas(512, 512);
  canvas.Gradient(style.top, style.bottom);
  if (style.label) canvas.TextCentred(256, 96, style.label, kParchment, 3);
  return canvas;
}

// A door in the middle of a wall: the zone that leads through it covers
// the same square (a quarter of the width, half the height).
void Door(CCanvas& canvas, const std::string& sign) {
  canvas.Fill(192, 128, 320, 384, 0xFF4A2E1Cu);
  canvas.Frame(192, 128, 320, 384, kBrass, 6);
  canvas.Fill(296, 250, 306, 262, kBrass);  // the handle
  canvas.TextCentred(256, 160, sign, kParchment, 2);
}

// The clockmaker's portrait on the hall's north wall, left of the door: the
// zone that starts the conversation with it covers the same rectangle.
void Portrait(CCanvas& canvas) {
  canvas.Fill(77, 166, 166, 320, 0xFF2A2018u);
  canvas.Frame(77, 166, 166, 320, kBrass, 5);
  canvas.Fill(103, 190, 141, 236, 0xFFE0B890u);  // the face
  canvas.Fill(99, 184, 145, 194, 0xFFC8C8C8u);   // white hair
  canvas.Fill(108, 206, 118, 212, 0xFF302010u);  // spectacles
  canvas.Fill(126, 206, 136, 212, 0xFF302010u);
  canvas.Fill(105, 226, 139, 250, 0xFFC8C8C8u);  // the beard
  canvas.Fill(95, 250, 149, 300, 0xFF40302Au);   // the coat
  canvas.TextCentred(121, 302, "CLOCKMAKER", kParchment, 1);
}

// The six faces of a room, named as the panorama reads them: <room>ft_000.tga
// ahead, then behind, up, down, left and right.
void Room(std::map<std::string, std::vector<uint8_t>>& out, const std::string& room, uint32_t wall,
          uint32_t floor, const char* const (&labels)[4], int32_t doorFace, const std::string& doorSign,
          void (*furnish)(CCanvas&, int32_t face) = nullptr) {
  static const char* const kSuffixes[6] = {"ft", "bk", "up", "dn", "lf", "rt"};
  const uint32_t dark = (wall >> 1 & 0x007F7F7Fu) | 0xFF000000u;
  for (int32_t face = 0; face < 6; ++face) {
    CCanvas canvas(512, 512);
    if (face == 2) {
      canvas = Face({dark, dark, nullptr});
      canvas.Frame(96, 96, 416, 416, kBrass, 4);  // a ceiling rose
    } else if (face == 3) {
      canvas = Face({floor, floor, nullptr});
      for (int32_t i = 0; i < 512; i += 64) canvas.Fill(i, 0, i + 4, 512, dark);  // boards
    } else {
      const int32_t wallIndex = face < 2 ? face : face - 2;
      canvas = Face({wall, dark, labels[wallIndex]});
      canvas.Fill(0, 460, 512, 512, floor);  // the skirting
      if (face == doorFace) Door(canvas, doorSign);
      if (room == "Hall" && face == 0) Portrait(canvas);
      if (room == "Study" && face == 5) Door(canvas, "TOWER");  // the stairs up to the tower
      if (room == "Study" && face == 0) TowerSign(canvas);
    }
    if (furnish) furnish(canvas, face);
    if (room == "Hall") FurnishRoom3DDoor(canvas, face);
    out["Warp\\" + room + kSuffixes[face] + "_000.tga"] = canvas.Tga();
  }
}

// The pictures of the play screen's heads-up windows: the frames of the
// object in hand and of the object taken, the tool box and its tools, the
// poison gauge's eleven levels and the small buttons, all in the brass of
// the menus.
void DrawHud(std::map<std::string, std::vector<uint8_t>>& pictures) {
  auto outline = [](int32_t w, int32_t h) {
    CCanvas canvas(w, h, 0x00000000u);
    canvas.Frame(0, 0, w, h, kBrass, 3);
    // Drawn round the middle of its window, as the object in it.
    return tools::BuildSprite({FrameAt(canvas, -w / 2, -h / 2)});
  };
  pictures["spr\\A_Cadre_objet_tenu.SPR"] = outline(120, 120);
  pictures["spr\\A_prise_objet.SPR"] = outline(120, 120);
  std::vector<tools::SpriteFrame> gauge;
  for (int32_t level = 0; level <= 10; ++level) {
    CCanvas canvas(24, 110, 0xFF202020u);
    canvas.Frame(0, 0, 24, 110, kBrass, 2);
    if (level > 0) canvas.Fill(3, 107 - level * 10, 21, 107, 0xFF40A040u);
    gauge.push_back(FrameAt(canvas, 9, 577));  // the gauge's item keeps its own place, bottom left
  }
  pictures["SPR\\jac1062062.SPR"] = tools::BuildSprite(gauge);
}

}  // namespace

std::vector<uint8_t> ButtonSprite(const std::string& label) {
  std::vector<tools::SpriteFrame> frames;
  const uint32_t faces[3] = {0xFF3A2A20u, 0xFF6A4A30u, 0xFF8A6A40u};
  for (uint32_t face : faces) {
    CCanvas canvas(256, 48, face);
    canvas.Frame(0, 0, 256, 48, kBrass, 3);
    canvas.TextCentred(128, 8, label, kParchment, 2);
    // Anchored at their centre: widgets draw sprites around their middle.
    frames.push_back(FrameAt(canvas, -canvas.Width() / 2, -canvas.Height() / 2));
  }
  return tools::BuildSprite(frames);
}

std::map<std::string, std::vector<uint8_t>> DrawPictures() {
  std::map<std::string, std::vector<uint8_t>> pictures;
  pictures["Pic\\Title.tga"] = TitleCard().Tga();
  pictures["Pic\\Menu.jpg"] = TitleCard().Jpeg();
  pictures["Pic\\Logo.jpg"] = LogoCard().Jpeg();
  pictures["Spr\\NewGame.spr"] = ButtonSprite("New game");
  pictures["Spr\\Quit.spr"] = ButtonSprite("Quit");
  pictures["Spr\\LoadGame.spr"] = ButtonSprite("Load game");
  pictures["Pic\\Options.jpg"] = OptionsCard().Jpeg();
  pictures["Spr\\Options.spr"] = ButtonSprite("Options");
  pictures["Spr\\Player1.spr"] = ButtonSprite("Player 1");
  pictures["Spr\\Player2.spr"] = ButtonSprite("Player 2");
  pictures["Spr\\Back.spr"] = ButtonSprite("Back");
  pictures["Spr\\SliderKnob.spr"] = SliderKnob();
  pictures["Spr\\Cursor.spr"] = ArrowCursor();
  for (int32_t direction = 0; direction < 8; ++direction)
    pictures["Spr\\CursorTurn" + std::to_string(direction) + ".spr"] = TurnCursor(direction);
  static const char* const kHall[4] = {"HALL - NORTH", "HALL - SOUTH", "HALL - WEST", "HALL - EAST"};
  static const char* const kStudy[4] = {"STUDY - NORTH", "STUDY - SOUTH", "STUDY - WEST", "STUDY - EAST"};
  Room(pictures, "Hall", 0xFF5A6E78u, 0xFF6A4A30u, kHall, 0, "STUDY", [](CCanvas& canvas, int32_t face) {
    FurnishHall(canvas, face);
    FurnishHallSouth(canvas, face);
  });
  Room(pictures, "Study", 0xFF6E5A48u, 0xFF503828u, kStudy, 4, "HALL", FurnishStudy);
  DrawHud(pictures);
  DrawGameArt(pictures);
  DrawClockArt(pictures);
  DrawMediaArt(pictures);
  DrawTowerArt(pictures);  // with the animated ring over ways through
  return pictures;
}

}  // namespace sample
