#include "tools/sample/clock_art.h"

#include "tools/sample/art.h"
#include "tools/sprite/sprite_writer.h"

namespace sample {

namespace {

constexpr uint32_t kCase = 0xFF3A2414u;

// A picture of the message box, centred on its item as the engine places
// the box and its buttons; sizes are of the 800 x 600 reference screen.
std::vector<uint8_t> Centred(const CCanvas& canvas) {
  return tools::BuildSprite({FrameAt(canvas, -canvas.Width() / 2, -canvas.Height() / 2)});
}

// The box: parchment in a brass frame, a small clock face at its head. The
// engine writes the question over its upper part and the buttons' captions
// over the buttons.
CCanvas BoxPicture() {
  CCanvas canvas(400, 220, kParchment);
  canvas.Frame(0, 0, 400, 220, kBrass, 6);
  canvas.Frame(6, 6, 394, 214, kCase, 2);
  canvas.Fill(190, 14, 210, 34, kInk);
  canvas.Fill(193, 17, 207, 31, 0xFFFFF8E0u);
  canvas.Fill(199, 19, 201, 25, kInk);
  return canvas;
}

// A button of the box: a brass plate, dark-edged, the caption drawn over it.
CCanvas ButtonPicture() {
  CCanvas canvas(110, 36, kBrass);
  canvas.Frame(0, 0, 110, 36, kCase, 3);
  return canvas;
}

}  // namespace

void FurnishHall(CCanvas& canvas, int32_t face) {
  if (face != 0) return;
  // Right of the door, as the portrait is left of it.
  canvas.Fill(346, 166, 435, 320, kCase);
  canvas.Frame(346, 166, 435, 320, kBrass, 5);
  canvas.Fill(362, 182, 419, 239, 0xFFF0E0B0u);  // the dial
  canvas.Frame(362, 182, 419, 239, kInk, 2);
  canvas.Fill(389, 190, 392, 211, kInk);  // both hands at twelve: stopped
  canvas.Fill(389, 197, 392, 211, kInk);
  canvas.Fill(386, 250, 395, 300, kBrass);  // the pendulum, still
  canvas.TextCentred(390, 302, "GREAT CLOCK", kParchment, 1);
}

void DrawClockArt(std::map<std::string, std::vector<uint8_t>>& out) {
  out["spr\\I_popup_H.SPR"] = Centred(BoxPicture());
  out["spr\\I_popup_H_boutonG.SPR"] = Centred(ButtonPicture());
  out["spr\\I_popup_H_boutonD.SPR"] = Centred(ButtonPicture());
}

}  // namespace sample
