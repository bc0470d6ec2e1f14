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

// A room of the plan, drawn over it where the plan shows it: its outline,
// and under the pointer (frame 1) filled with a wash of ink.
std::vector<uint8_t> Room(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  std::vector<tools::SpriteFrame> frames;
  for (int32_t look = 0; look < 2; ++look) {
    CCanvas canvas(right - left, bottom - top, look == 1 ? 0x60302010u : kClear);
    canvas.Frame(0, 0, right - left, bottom - top, kInk, 2);
    frames.push_back(FrameAt(canvas, 282 + left, 80 + top));
  }
  return tools::BuildSprite(frames);
}

// A recipe card: a title and lines of ink, the same on the study's wall and
// in the recipes book.
CCanvas RecipeCard(int32_t w, int32_t h) {
  CCanvas canvas(w, h, kParchment);
  canvas.Frame(0, 0, w, h, 0xFF8A3A20u, 2);
  canvas.Fill(w / 5, h / 8, w * 4 / 5, h / 8 + 4, 0xFF8A3A20u);
  for (int32_t y = h / 4; y < h - 8; y += 12) canvas.Fill(8, y, w - 8, y + 2, 0xFF6A4020u);
  return canvas;
}

}  // namespace

void FurnishStudyBackWall(CCanvas& canvas) {
  // The piece torn from the plan, left of the middle, inside the level's
  // "Piece" zone; the recipe card right of it, inside the "Recipe" zone.
  canvas.Fill(160, 300, 224, 428, kParchment);
  canvas.Frame(166, 320, 218, 380, kInk, 2);
  canvas.Fill(200, 300, 224, 330, 0xFF6E5A48u);  // the torn corner
  canvas.TextCentred(192, 436, "a piece", kParchment, 1);
  const CCanvas card = RecipeCard(64, 128);
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 64; ++x) canvas.Fill(288 + x, 300 + y, 289 + x, 301 + y, card.Pixels()[size_t(y) * 64 + size_t(x)]);
  canvas.TextCentred(320, 436, "a recipe", kParchment, 1);
}

void DrawBooksArt(std::map<std::string, std::vector<uint8_t>>& out) {
  out["SPR\\P_1_page.SPR"] = At(Page(380, 530, "THE MONK'S NOTES"), 199, 34);
  out["SPR\\P_2_page.SPR"] = At(Page(389, 532, "THE SUSPECTS"), 576, 28);
  out["SPR\\P_1_notes.SPR"] = Notes(220, 80);
  out["SPR\\P_2_notes.SPR"] = Notes(600, 80);
  CCanvas spread = Page(766, 530, "THE HOUSE");
  for (int32_t y = 40; y < 500; y += 40) spread.Fill(20, y, 746, y + 1, kRule);
  out["SPR\\M_1_page.SPR"] = At(spread, 199, 34);
  out["SPR\\M_plan.SPR"] = Plan();
  // The suspects' signs, written with the pencil beside their notes (each
  // at the left edge of its paragraph).
  static const struct {
    const char* file;
    const char* label;
    int32_t x, y;
  } kSigns[] = {{"belier", "Ari", 180, 150},  {"taureau", "Tau", 180, 340}, {"gemeaux", "Gem", 180, 460},
                {"lion", "Leo", 580, 220},     {"vierge", "Vir", 580, 340}};
  for (const auto& sign : kSigns) {
    CCanvas mark(36, 24, kClear);
    mark.TextCentred(18, 4, sign.label, 0xFF6A1010u, 1);
    out[std::string("SPR\\P_") + sign.file + ".spr"] = At(mark, sign.x, sign.y);
  }
  // The rooms of the plan (the map page's names), ground floor then upper
  // floor, each where the plan shows it.
  static const struct {
    const char* file;
    int32_t left, top, right, bottom;
  } kRooms[] = {{"scriptorium_complet", 20, 40, 190, 200},  {"scriptorium_dechire", 20, 40, 190, 200},
                {"chapelle", 190, 40, 380, 200},            {"escalier", 380, 40, 580, 200},
                {"salle_secrete", 420, 220, 580, 400},      {"condamne_rdc", 20, 220, 200, 400},
                {"condamne_dechire_rdc", 20, 220, 200, 400}, {"reception_complet", 20, 40, 190, 200},
                {"reception_dechire", 20, 40, 190, 200},    {"hall_complet", 190, 40, 380, 200},
                {"hall_dechire", 190, 40, 380, 200},        {"damien_complet", 380, 40, 580, 200},
                {"damien_dechire", 380, 40, 580, 200},      {"cellule_moine", 20, 220, 160, 400},
                {"cellule_corentin", 160, 220, 300, 400},   {"galerie", 300, 220, 440, 400},
                {"salle_garde", 440, 220, 580, 400},        {"condamne_floor", 20, 220, 580, 260},
                {"condamne_dechire_floor", 20, 220, 420, 260}};
  for (const auto& room : kRooms)
    out[std::string("SPR\\M_") + room.file + ".SPR"] = Room(room.left, room.top, room.right, room.bottom);
  // The recipes' pages, and the recipe card laid on the first one.
  out["SPR\\R_1_page.SPR"] = At(Page(380, 530, "RECIPES"), 199, 34);
  out["SPR\\R_2_page.SPR"] = At(Page(389, 532, "RECIPES"), 576, 28);
  out["SPR\\R_creme_teintee.SPR"] = At(RecipeCard(160, 240), 260, 120);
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
