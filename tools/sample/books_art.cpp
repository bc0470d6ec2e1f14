#include "tools/sample/books_art.h"

#include "tools/sample/art.h"
#include "tools/sprite/sprite_writer.h"

// The monk's notes (two pages of parchment; the notes laid on them), the
// floor plan (one page over the spread; the plan in its four looks: torn
// or complete, ground or upper floor) and the dialogue history (two pairs
// of column backgrounds, shown on odd and even sub-pages). Every picture
// is drawn where it lies in the open book: its item keeps its place.
namespace sample {

namespace {

constexpr uint32_t kRule = 0xFFD8C8A0u;

// A page of parchment with a title at its head.
CCanvas Page(int32_t w, int32_t h, const std::string& title) {
  CCanvas canvas(w, h, kParchment);
  canvas.Frame(0, 0, w, h, 0xFFB09870u, 1);
  canvas.TextCentred(w / 2, 14, title, kInk, 1);
  return canvas;
}

std::vector<uint8_t> At(const CCanvas& canvas, int32_t x, int32_t y) { return tools::BuildSprite({FrameAt(canvas, x, y)}); }

// The monk's written notes: lines of brown ink.
std::vector<uint8_t> Notes(int32_t x, int32_t y) {
  CCanvas canvas(340, 440, kClear);
  for (int32_t line = 0; line < 16; ++line) canvas.Fill(10, 20 + 27 * line, 300 - (line % 3) * 40, 23 + 27 * line, 0xFF6A4020u);
  return At(canvas, x, y);
}

// The plan of the house, four looks.
std::vector<uint8_t> Plan() {
  std::vector<tools::SpriteFrame> frames;
  for (int32_t look = 0; look < 4; ++look) {
    const bool complete = look >= 2, upper = look % 2 == 1;
    CCanvas canvas(600, 420, kClear);
    canvas.Frame(0, 0, 600, 420, kInk, 3);
    for (int32_t room = 0; room < 3; ++room) canvas.Frame(20 + 190 * room, 40, 190 + 190 * room, 200, kInk, 2);
    canvas.Frame(20, 220, upper ? 580 : 380, 400, kInk, 2);
    if (!complete) canvas.Fill(420, 220, 600, 420, kClear);
    canvas.TextCentred(300, 10, upper ? "UPPER FLOOR" : "GROUND FLOOR", kInk, 1);
    frames.push_back(FrameAt(canvas, 282, 80));
  }
  return tools::BuildSprite(frames);
}

}  // namespace

void DrawBooksArt(std::map<std::string, std::vector<uint8_t>>& out) {
  out["SPR\\P_1_page.SPR"] = At(Page(380, 530, "THE MONK'S NOTES"), 199, 34);
  out["SPR\\P_2_page.SPR"] = At(Page(389, 532, "THE SUSPECTS"), 576, 28);
  out["SPR\\P_1_notes.SPR"] = Notes(220, 80);
  out["SPR\\P_2_notes.SPR"] = Notes(600, 80);
  CCanvas spread = Page(766, 530, "THE HOUSE");
  for (int32_t y = 40; y < 500; y += 40) spread.Fill(20, y, 746, y + 1, kRule);
  out["SPR\\M_1_page.SPR"] = At(spread, 199, 34);
  out["SPR\\M_plan.SPR"] = Plan();
  // The history's columns: plain on even sub-pages, ruled on odd ones.
  for (int32_t k = 1; k <= 4; ++k) {
    const bool left = k % 2 == 1;
    CCanvas column(left ? 323 : 313, 474, kParchment);
    if (k >= 3)
      for (int32_t y = 20; y < 474; y += 24) column.Fill(0, y, column.Width(), y + 1, kRule);
    out["SPR\\D_" + std::to_string(k) + "_page.SPR"] = At(column, left ? 223 : 618, 54);
  }
}

}  // namespace sample
