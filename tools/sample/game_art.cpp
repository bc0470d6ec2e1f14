#include "tools/sample/game_art.h"

#include <cstdio>

#include "tools/sample/art.h"
#include "tools/sample/books_art.h"
#include "tools/sample/notebook_art.h"
#include "tools/sprite/sprite_writer.h"

// The pictures the game layer opens by fixed names (the workshop, its
// notebook, the objects the sample's scripts make), drawn in the brass and
// parchment of the menus, each one labelled with what it stands for.
namespace sample {

namespace {

constexpr uint32_t kWood = 0xFF3A2A20u;

// A labelled plate: a face framed in brass with its label in the middle.
CCanvas Plate(int32_t w, int32_t h, const std::string& label, uint32_t face = kWood, uint32_t ink = kParchment) {
  CCanvas canvas(w, h, face);
  canvas.Frame(0, 0, w, h, kBrass, 2);
  const int32_t scale = CCanvas::TextWidth(label, 2) + 8 <= w && h >= 40 ? 2 : 1;
  canvas.TextCentred(w / 2, h / 2 - 8 * scale, label, ink, scale);
  return canvas;
}

// A plate in `frames` looks, brighter from frame to frame (at rest, under
// the pointer, pressed or selected...), drawn at (x, y) from its item.
std::vector<uint8_t> PlateSprite(int32_t w, int32_t h, const std::string& label, int32_t frames = 1, int32_t x = 0,
                                 int32_t y = 0) {
  static const uint32_t kFaces[] = {0xFF3A2A20u, 0xFF5A4230u, 0xFF7A5A38u, 0xFF8A6A40u, 0xFF9A7A48u, 0xFFAA8A50u};
  std::vector<tools::SpriteFrame> list;
  for (int32_t f = 0; f < frames; ++f) list.push_back(FrameAt(Plate(w, h, label, kFaces[f % 6]), x, y));
  return tools::BuildSprite(list);
}

// The objects of the sample: a drawing of the object and its name, in the
// looks the workshop asks for: 0 on the storage pile, 1 in a cell, 2 in a
// cell under the pointer, 3 in hand, 4 enlarged in the zoom view, 5 while a
// combination is under way.
using Drawing = ObjectDrawing;

void DrawRope(CCanvas& c, int32_t s) {
  // A coil: three rings of brown cord.
  for (int32_t ring = 0; ring < 3; ++ring) {
    const int32_t inset = s / 6 + ring * s / 12;
    c.Frame(inset, inset, s - inset, s - inset, 0xFF9A6A38u, s / 24 + 2);
  }
}

void DrawShortRope(CCanvas& c, int32_t s) { c.Fill(s / 6, s / 2 - s / 20, s - s / 6, s / 2 + s / 20, 0xFF9A6A38u); }

void DrawFrayedRope(CCanvas& c, int32_t s) {
  DrawRope(c, s);
  for (int32_t i = 0; i < 4; ++i) c.Fill(s / 2 + i * s / 16, s / 10, s / 2 + i * s / 16 + 2, s / 4, 0xFFC89A60u);
}

void DrawScissors(CCanvas& c, int32_t s) {
  c.Frame(s / 8, s * 5 / 8, s * 3 / 8, s * 7 / 8, 0xFFB0B0B8u, s / 24 + 2);
  c.Frame(s * 5 / 8, s * 5 / 8, s * 7 / 8, s * 7 / 8, 0xFFB0B0B8u, s / 24 + 2);
  for (int32_t i = 0; i < s / 2; ++i) {
    c.Fill(s / 4 + i / 2, s * 5 / 8 - i, s / 4 + i / 2 + s / 16, s * 5 / 8 - i + 1, 0xFFD0D0D8u);
    c.Fill(s * 3 / 4 - i / 2 - s / 16, s * 5 / 8 - i, s * 3 / 4 - i / 2, s * 5 / 8 - i + 1, 0xFFD0D0D8u);
  }
}

void DrawLens(CCanvas& c, int32_t s) {
  c.Frame(s / 6, s / 6, s * 2 / 3, s * 2 / 3, kBrass, s / 16 + 2);
  c.Fill(s * 3 / 5, s * 3 / 5, s * 5 / 6, s * 5 / 6, kWood);
}

void DrawSheet(CCanvas& c, int32_t s) {
  c.Fill(s / 5, s / 8, s * 4 / 5, s * 7 / 8, kParchment);
  for (int32_t line = 0; line < 5; ++line)
    c.Fill(s / 4, s / 4 + line * s / 10, s * 3 / 4, s / 4 + line * s / 10 + s / 60 + 1, 0xFFA09070u);
}

void DrawTool(CCanvas& c, int32_t s) { c.Fill(s * 2 / 5, s / 8, s * 3 / 5, s * 7 / 8, 0xFFB0B0B8u); }

}  // namespace

std::vector<uint8_t> ObjectSprite(const std::string& label, Drawing drawing) {
  std::vector<tools::SpriteFrame> frames;
  for (int32_t look = 0; look < 6; ++look) {
    const int32_t size = look >= 4 ? 320 : 88;
    CCanvas canvas(size, size, kClear);
    if (look == 2 || look == 5) canvas.Frame(0, 0, size, size, kBrass, 2);
    drawing(canvas, size);
    const int32_t scale = look >= 4 ? 2 : 1;
    const std::string text = look == 5 ? "working..." : label;
    canvas.TextCentred(size / 2, size - 18 * scale, text, kParchment, scale);
    // Drawn around the item's position: the cursor holds it by its middle.
    frames.push_back(FrameAt(canvas, -size / 2, -size / 2));
  }
  return tools::BuildSprite(frames);
}

namespace {

// The workshop's backgrounds: a dark workbench with the places of the
// inventory cells, the storage pile, the bin and the notebook marked.
CCanvas WorkshopBackground(bool toolBox) {
  CCanvas canvas(1024, 768);
  canvas.Gradient(0xFF2A1E16u, 0xFF4A3424u);
  canvas.Frame(8, 8, 1016, 760, kBrass, 3);
  for (int32_t column = 0; column < 4; ++column)
    for (int32_t row = 0; row < 4; ++row) {
      const int32_t x = 184 + 96 * column, y = 186 + 96 * row;
      canvas.Fill(x, y, x + 88, y + 88, 0xFF201610u);
      canvas.Frame(x, y, x + 88, y + 88, 0xFF806040u, 1);
    }
  canvas.TextCentred(374, 570, "INVENTORY", kParchment, 1);
  canvas.Frame(582, 20, 966, 564, 0xFF806040u, 1);
  canvas.TextCentred(774, 30, "THE CLOCKMAKER", kParchment, 2);
  canvas.TextCentred(774, 570, toolBox ? "notebook: tabs on the right" : "the notebook", 0xFFB0A080u, 1);
  return canvas;
}

// The open notebook: two parchment pages on a leather cover.
CCanvas BookCover() {
  CCanvas canvas(802, 546, 0xFF4A2418u);
  canvas.Frame(0, 0, 802, 546, kBrass, 3);
  canvas.Fill(30, 14, 412, 534, kParchment);
  canvas.Fill(408, 10, 797, 540, kParchment);
  canvas.Fill(406, 10, 412, 540, 0xFF806040u);
  return canvas;
}

// A journal page's background: ruled paper, its number at the foot.
std::vector<uint8_t> PageSprite(int32_t number) {
  const bool left = number % 2 == 1;
  CCanvas canvas(left ? 380 : 389, left ? 530 : 532, kParchment);
  for (int32_t y = 60; y < canvas.Height() - 40; y += 28) canvas.Fill(20, y, canvas.Width() - 20, y + 1, 0xFFD8C8A0u);
  canvas.TextCentred(canvas.Width() / 2, canvas.Height() - 28, "- " + std::to_string(number) + " -", kInk, 1);
  // Drawn where the page lies in the open book: its item keeps its place.
  return tools::BuildSprite({FrameAt(canvas, left ? 199 : 576, left ? 34 : 28)});
}

// The digits of the score, one frame a digit.
std::vector<uint8_t> DigitSprite() {
  std::vector<tools::SpriteFrame> frames;
  for (int32_t digit = 0; digit < 10; ++digit) {
    CCanvas canvas(30, 36, 0xFF201610u);
    canvas.Frame(0, 0, 30, 36, kBrass, 1);
    canvas.TextCentred(15, 2, std::to_string(digit), kParchment, 2);
    frames.push_back(FrameAt(canvas, 0, 0));
  }
  return tools::BuildSprite(frames);
}

// A piece of the avatar's clothing: not worn (frame 0, nothing drawn), worn.
std::vector<uint8_t> ClothingSprite(int32_t w, int32_t h, const std::string& label) {
  return tools::BuildSprite({FrameAt(CCanvas(w, h, kClear), 0, 0), FrameAt(Plate(w, h, label), 0, 0)});
}

// The clockmaker as the workshop shows him: a figure in an apron.
std::vector<uint8_t> FigureSprite() {
  CCanvas canvas(294, 414, kClear);
  canvas.Fill(117, 20, 177, 90, 0xFFD8B090u);    // the head
  canvas.Fill(87, 96, 207, 300, 0xFF404858u);    // the coat
  canvas.Fill(112, 140, 182, 300, 0xFF8A6A40u);  // the apron
  canvas.Fill(97, 300, 137, 400, 0xFF303030u);   // the legs
  canvas.Fill(157, 300, 197, 400, 0xFF303030u);
  canvas.TextCentred(147, 200, "me", kParchment, 2);
  return tools::BuildSprite({FrameAt(canvas, 0, 0), FrameAt(canvas, 0, 0)});
}

// The tool box of the play screen and its six tools, each drawn where its
// window stands (their items keep their own position): a tool's looks are
// 0 in the box beside an open view, 1 spare, 2 dimmed in the box, 3 taken.
void DrawToolBox(std::map<std::string, std::vector<uint8_t>>& out) {
  CCanvas box(150, 560, 0xFF2A1E16u);
  box.Frame(0, 0, 150, 560, kBrass, 3);
  box.TextCentred(75, 536, "tools", kParchment, 1);
  out["SPR\\I_fond_outils.SPR"] = tools::BuildSprite({FrameAt(box, 7, 16)});
  // The box's arrival: it fades in over eight frames.
  std::vector<tools::SpriteFrame> fade;
  for (int32_t step = 1; step <= 8; ++step) {
    CCanvas frame(150, 560, (uint32_t(step * 31) << 24) | 0x002A1E16u);
    frame.Frame(0, 0, 150, 560, (uint32_t(step * 31) << 24) | (kBrass & 0x00FFFFFFu), 3);
    fade.push_back(FrameAt(frame, 7, 16));
  }
  out["SPR\\I_outil_apparition.SPR"] = tools::BuildSprite(fade);
  const struct {
    const char* file;
    const char* label;
    int32_t x, y, w, h;
  } tools_[] = {{"pince", "tongs", 26, 108, 43, 179},    {"ciseaux", "scis", 100, 94, 45, 187},
                {"loupe", "lens", 28, 489, 120, 62},     {"compas", "comp", 77, 317, 65, 162},
                {"scalpel", "k", 75, 37, 23, 202},       {"crayon", "pen", 37, 325, 37, 148}};
  for (const auto& tool : tools_) {
    std::vector<tools::SpriteFrame> frames;
    for (uint32_t face : {0xFF7A5A38u, 0xFF7A5A38u, 0xFF4A3A2Cu, 0xFF9A7A48u}) {
      CCanvas canvas(tool.w, tool.h, face);
      canvas.Frame(0, 0, tool.w, tool.h, kBrass, 2);
      if (tool.w > tool.h)
        canvas.TextCentred(tool.w / 2, tool.h / 2 - 8, tool.label, kParchment, 1);
      else
        for (size_t i = 0; tool.label[i]; ++i)  // written down the tool
          canvas.TextCentred(tool.w / 2, 6 + int32_t(i) * 16, std::string(1, tool.label[i]), kParchment, 1);
      frames.push_back(FrameAt(canvas, tool.x, tool.y));
    }
    out[std::string("SPR\\I_") + tool.file + ".SPR"] = tools::BuildSprite(frames);
  }
}

// The game's own screens: the message box (its buttons carry the engine's
// captions) and the gallery of pictures with its nine frames and arrows.
// Both place each picture by the sprite's own rectangle.
void DrawScreens(std::map<std::string, std::vector<uint8_t>>& out) {
  CCanvas popup(512, 256, kWood);
  popup.Frame(0, 0, 512, 256, kBrass, 4);
  out["Spr\\I_fond_popup.SPR"] = tools::BuildSprite({FrameAt(popup, 256, 256)});
  const struct {
    const char* file;
    int32_t x;
  } buttons[] = {{"Spr\\I_popup_non.SPR", 290}, {"Spr\\I_popup_close.SPR", 452}, {"Spr\\I_popup_oui.SPR", 614}};
  for (const auto& button : buttons) out[button.file] = PlateSprite(120, 40, "", 3, button.x, 440);
  CCanvas planches(1024, 768);
  planches.Gradient(0xFF201810u, 0xFF402C20u);
  planches.TextCentred(512, 720, "the gallery", kParchment, 1);
  out["SPR\\I_galerie_planches.SPR"] = tools::BuildSprite({FrameAt(planches, 0, 0)});
  static const int32_t kFrames[9][4] = {{93, 10, 272, 211},  {374, 11, 275, 211}, {657, 12, 273, 208},
                                        {94, 230, 271, 211}, {375, 229, 273, 212}, {658, 230, 271, 211},
                                        {92, 451, 273, 208}, {375, 450, 273, 211}, {658, 450, 271, 211}};
  for (int32_t k = 0; k < 9; ++k) {
    const int32_t* r = kFrames[k];
    CCanvas frame(r[2], r[3], kClear);
    frame.Frame(0, 0, r[2], r[3], kBrass, 8);
    char file[40];
    std::snprintf(file, sizeof(file), "Spr\\I_Galerie_cadre_%02d.SPR", k + 1);
    out[file] = tools::BuildSprite({FrameAt(frame, r[0], r[1])});
  }
  const struct {
    const char* file;
    const char* label;
    int32_t x, w, h;
  } arrows[] = {{"Spr\\I_galerie_fleche_G_02.SPR", "<<", 413, 36, 47},
                {"Spr\\I_galerie_fleche_G_01.SPR", "<", 456, 36, 46},
                {"Spr\\I_galerie_fleche_D_01.SPR", ">", 533, 36, 47},
                {"Spr\\I_galerie_fleche_D_02.SPR", ">>", 576, 36, 47}};
  for (const auto& arrow : arrows) out[arrow.file] = PlateSprite(arrow.w, arrow.h, arrow.label, 4, arrow.x, 667);
}

}  // namespace

void FurnishStudy(CCanvas& canvas, int32_t face) {
  if (face == 1) FurnishStudyBackWall(canvas);
  if (face != 0) return;
  canvas.Fill(64, 300, 192, 428, 0xFF4A3424u);
  canvas.Frame(64, 300, 192, 428, kBrass, 2);
  canvas.Fill(122, 306, 134, 318, kBrass);  // the peg
  CCanvas rope(120, 100, kClear);
  DrawFrayedRope(rope, 100);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 100; ++x)
      if (rope.Pixels()[size_t(y) * 120 + size_t(x)] >> 24) canvas.Fill(78 + x, 318 + y, 79 + x, 319 + y, 0xFF9A6A38u);
  canvas.TextCentred(128, 436, "old rope", kParchment, 1);
  // The sheet of the hours, pinned beside it.
  canvas.Fill(336, 300, 432, 428, kParchment);
  canvas.Frame(336, 300, 432, 428, kInk, 1);
  for (int32_t line = 0; line < 6; ++line) canvas.Fill(346, 330 + 14 * line, 422, 332 + 14 * line, 0xFFA09070u);
  canvas.TextCentred(384, 308, "XII", kInk, 1);
  canvas.TextCentred(384, 436, "a sheet", kParchment, 1);
  // Between them, the monk's notes and the plan of the house.
  canvas.Fill(202, 300, 254, 428, kParchment);
  for (int32_t line = 0; line < 7; ++line) canvas.Fill(208, 312 + 14 * line, 248, 313 + 14 * line, 0xFF6A4020u);
  canvas.TextCentred(228, 436, "notes", kParchment, 1);
  canvas.Fill(266, 300, 318, 428, kParchment);
  canvas.Frame(272, 320, 312, 360, kInk, 1);
  canvas.Frame(272, 366, 312, 420, kInk, 1);
  canvas.TextCentred(292, 436, "plan", kParchment, 1);
}

void DrawGameArt(std::map<std::string, std::vector<uint8_t>>& out) {
  DrawToolBox(out);
  DrawNotebookArt(out);
  DrawBooksArt(out);
  DrawScreens(out);
  out["Jpg\\I_fond_inventaire.jpg"] = WorkshopBackground(false).Jpeg();
  out["Jpg\\I_fond_inventaire2.jpg"] = WorkshopBackground(true).Jpeg();
  // Buttons draw their sprite where it says: each is drawn over its window.
  out["spr\\I_retourmenu.SPR"] = PlateSprite(75, 75, "Menu", 4, 885, 592);
  out["SPR\\I_onglet_Cafarnaum.SPR"] = PlateSprite(33, 93, "All", 4, 398, 28);
  out["SPR\\I_Poubelle.SPR"] = PlateSprite(143, 98, "Bin", 4, 176, 23);
  // The way back to the house, shared by the workshop and the play screen.
  out["SPR\\I_Quitter_inventaire.SPR"] = PlateSprite(50, 50, "Back", 4, 902, 678);
  // The dialogue text's scroll buttons, left of the text.
  out["Spr\\I_texte_up.SPR"] = PlateSprite(30, 30, "^", 4, 127, 632);
  out["Spr\\I_texte_down.SPR"] = PlateSprite(30, 30, "v", 4, 127, 665);
  out["Spr\\I_texte_debut.SPR"] = PlateSprite(30, 30, "<", 4, 127, 598);
  out["Spr\\I_texte_fin.SPR"] = PlateSprite(30, 30, ">", 4, 127, 699);
  out["SPR\\I_ecran_zoom.SPR"] = tools::BuildSprite({FrameAt(Plate(410, 450, "", 0xFF201610u), 0, 0)});
  out["SPR\\I_interaction.SPR"] = PlateSprite(100, 30, "busy", 1);
  out["SPR\\i_zoom_precedent.SPR"] = PlateSprite(30, 30, "<", 4, 294, 143);
  out["SPR\\i_zoom_suivant.SPR"] = PlateSprite(30, 29, ">", 4, 337, 146);
  out["SPR\\Quitter_zoom.SPR"] = PlateSprite(30, 30, "X", 4, 383, 143);
  out["SPR\\I_Homme.SPR"] = FigureSprite();
  out["SPR\\I_Femme.SPR"] = FigureSprite();
  const struct {
    const char* file;
    int32_t w, h;
    const char* label;
  } clothes[] = {{"bottes", 80, 40, "boots"},    {"chaussons", 80, 30, "slippers"}, {"perruque", 60, 30, "wig"},
                 {"chapeau", 70, 30, "hat"},     {"lunettes", 50, 16, "glasses"},   {"moustache", 40, 14, "tache"},
                 {"suie", 60, 30, "soot"},       {"robe", 140, 200, "robe"}};
  for (const auto& piece : clothes)
    out[std::string("SPR\\I_") + piece.file + ".SPR"] = ClothingSprite(piece.w, piece.h, piece.label);
  for (int32_t digit = 1; digit <= 3; ++digit) out["SPR\\I_chiffre" + std::to_string(digit) + ".SPR"] = DigitSprite();
  for (int32_t page = 1; page <= 3; ++page)
    out["SPR\\I_onglet" + std::to_string(page) + ".spr"] = PlateSprite(60, 30, "p." + std::to_string(page), 4);
  // The notebook's five tabs stand along the right edge of the bench; each
  // sprite is drawn where its tab is.
  static const char* const kBooks[5] = {"Jrnl", "Rcps", "Note", "Map", "Dial"};
  for (int32_t k = 0; k < 5; ++k)
    out["SPR\\I_onglet" + std::to_string(k + 1) + "_carnet.SPR"] = PlateSprite(50, 70, kBooks[k], 4, 972, 90 + 80 * k);
  out["SPR\\I_Fond_Carnet.SPR"] = tools::BuildSprite({FrameAt(BookCover(), 0, 0)});
  out["SPR\\I_quitter_carnet.SPR"] = PlateSprite(51, 55, "X", 4, 971, 497);
  out["SPR\\I_carnet_precedent.SPR"] = PlateSprite(82, 71, "<", 4, 184, 503);
  out["SPR\\I_carnet_Suivant.SPR"] = PlateSprite(64, 65, ">", 4, 910, 514);
  for (int32_t page = 1; page <= 14; ++page) {
    char file[32];
    std::snprintf(file, sizeof(file), "SPR\\C_%d_page.SPR", page);
    out[file] = PageSprite(page);
  }
  // The workshop's cursor while an object is in hand: a small brass ring.
  CCanvas ring(24, 24, kClear);
  ring.Frame(0, 0, 24, 24, kBrass, 3);
  out["spr\\c_atelier.spr"] = tools::BuildSprite({FrameAt(ring, -12, -12)});
  // The objects the sample's scripts make: the worn rope of the study,
  // what the scissors make of it, and the tools of the kit.
  out["Spr\\O_FeuilletPuzzleAstro.spr"] = ObjectSprite("hours sheet", DrawSheet);
  out["Spr\\O_NotesMoine.spr"] = ObjectSprite("monk's notes", DrawSheet);
  out["Spr\\O_Plan.spr"] = ObjectSprite("house plan", DrawSheet);
  out["Spr\\O_MorceauDePlan.spr"] = ObjectSprite("plan piece", DrawSheet);
  out["Spr\\O_RecetteCremeTeintee.spr"] = ObjectSprite("recipe", DrawSheet);
  out["Spr\\O_CordeUsee.spr"] = ObjectSprite("old rope", DrawFrayedRope);
  out["Spr\\O_Corde.spr"] = ObjectSprite("rope", DrawRope);
  out["Spr\\O_CordeCourte.spr"] = ObjectSprite("short rope", DrawShortRope);
  out["Spr\\O_ToolCiseaux.spr"] = ObjectSprite("scissors", DrawScissors);
  out["Spr\\O_ToolLoupe.spr"] = ObjectSprite("lens", DrawLens);
  for (const char* tool : {"ToolPince", "ToolCompas", "ToolScalpel", "ToolCrayon"})
    out[std::string("Spr\\O_") + tool + ".spr"] = ObjectSprite(tool + 4, DrawTool);
}

}  // namespace sample
