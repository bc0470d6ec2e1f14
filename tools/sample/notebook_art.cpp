#include "tools/sample/notebook_art.h"

#include <cmath>
#include <cstdio>

#include "tools/sample/art.h"
#include "tools/sprite/sprite_writer.h"

// The journal's third spread in the sample: the chart of the clock face on
// the left page (drawn with the compass, then its marks), and on the right
// the puzzle of the hours (each Roman numeral beside its name, turned with
// the two buttons under the column) and of the days (each day's mark beside
// its name, turned with the arrow and the knob).
namespace sample {

namespace {

constexpr uint32_t kRed = 0xFF8A1E10u;
constexpr uint32_t kBox = 0xFFE0CC98u;
constexpr double kPi = 3.14159265358979;

// A box with a word in it, framed in ink.
CCanvas Box(int32_t w, int32_t h, const std::string& text, uint32_t face = kBox, uint32_t ink = kInk) {
  CCanvas canvas(w, h, face);
  canvas.Frame(0, 0, w, h, ink, 1);
  canvas.TextCentred(w / 2, h / 2 - 8, text, ink, 1);
  return canvas;
}

// One frame for each text, in a box of w x h, drawn at (x, y) from its item.
std::vector<uint8_t> BoxesSprite(int32_t w, int32_t h, const std::vector<std::string>& texts, int32_t x = 0,
                                 int32_t y = 0) {
  std::vector<tools::SpriteFrame> frames;
  for (const std::string& text : texts) frames.push_back(FrameAt(Box(w, h, text), x, y));
  return tools::BuildSprite(frames);
}

// An arc of the chart around (cx, cy) of the given radius, from the right
// of the centre, `steps` steps of 10 degrees, clockwise or not.
void Arc(CCanvas& canvas, int32_t cx, int32_t cy, int32_t radius, int32_t steps, bool clockwise) {
  for (int32_t tenth = 0; tenth < steps * 20; ++tenth) {
    const double angle = (clockwise ? 1 : -1) * tenth * 0.5 * kPi / 180.0;
    const int32_t x = cx + int32_t(std::lround(radius * std::cos(angle)));
    const int32_t y = cy + int32_t(std::lround(radius * std::sin(angle)));
    canvas.Fill(x - 1, y - 1, x + 2, y + 2, kInk);
  }
}

// The chart's centre on the screen and its two circles.
constexpr int32_t kCentreX = 388, kCentreY = 382, kOuter = 134, kInner = 106;

std::vector<uint8_t> ArcSprite(int32_t radius, bool clockwise) {
  std::vector<tools::SpriteFrame> frames;
  for (int32_t step = 0; step < 36; ++step) {
    CCanvas canvas(2 * radius + 4, 2 * radius + 4, kClear);
    Arc(canvas, radius + 2, radius + 2, radius, step + 1, clockwise);
    frames.push_back(FrameAt(canvas, kCentreX - radius - 2, kCentreY - radius - 2));
  }
  return tools::BuildSprite(frames);
}

// The compass planted on the centre: its leg follows the pointer round
// the circle, 72 angles for the outer circle, then 72 for the inner one.
std::vector<uint8_t> CompassSprite() {
  std::vector<tools::SpriteFrame> frames;
  for (int32_t frame = 0; frame < 144; ++frame) {
    const int32_t radius = frame < 72 ? kOuter : kInner;
    const double angle = (frame % 72) * 5.0 * kPi / 180.0;
    CCanvas canvas(2 * kOuter + 8, 2 * kOuter + 8, kClear);
    const int32_t c = kOuter + 4;
    for (int32_t r = 0; r <= radius; r += 2) {
      const int32_t x = c + int32_t(std::lround(r * std::cos(angle))), y = c + int32_t(std::lround(r * std::sin(angle)));
      canvas.Fill(x - 2, y - 2, x + 2, y + 2, 0xFF808088u);
    }
    canvas.Fill(c - 5, c - 5, c + 5, c + 5, 0xFFD8C090u);  // the hinge
    frames.push_back(FrameAt(canvas, kCentreX - c, kCentreY - c));
  }
  return tools::BuildSprite(frames);
}

// A mark of the chart at its own place: frames 0 and 1 unused, 2 at rest,
// 3 under the pointer.
std::vector<uint8_t> MarkSprite(const std::string& text, int32_t x, int32_t y) {
  std::vector<tools::SpriteFrame> frames;
  for (int32_t look = 0; look < 4; ++look) {
    const int32_t w = CCanvas::TextWidth(text) + 8;
    frames.push_back(FrameAt(Box(w, 20, text, look == 3 ? 0xFFFFF0C0u : kParchment, look == 3 ? kRed : kInk), x, y));
  }
  return tools::BuildSprite(frames);
}

const char* const kNumerals[12] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
const char* const kDayMarks[7] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};

}  // namespace

void DrawNotebookArt(std::map<std::string, std::vector<uint8_t>>& out) {
  // Left page: the chart's drawing, the finished face and its marks.
  CCanvas drawing(2 * kOuter + 40, 2 * kOuter + 40, kClear);
  drawing.Fill(kOuter + 16, kOuter + 16, kOuter + 24, kOuter + 24, kInk);  // the centre to plant the compass on
  out["SPR\\C_ThemeFond_Isaure.SPR"] = tools::BuildSprite({FrameAt(drawing, kCentreX - kOuter - 20, kCentreY - kOuter - 20)});
  std::vector<tools::SpriteFrame> face;
  for (int32_t look = 0; look < 2; ++look) {
    CCanvas canvas(2 * kOuter + 4, 2 * kOuter + 4, kClear);
    Arc(canvas, kOuter + 2, kOuter + 2, kOuter, 36, true);
    Arc(canvas, kOuter + 2, kOuter + 2, kInner, 36, true);
    face.push_back(FrameAt(canvas, kCentreX - kOuter - 2, kCentreY - kOuter - 2));
  }
  out["SPR\\C_theme.SPR"] = tools::BuildSprite(face);
  CCanvas hands(2 * kInner, 2 * kInner, kClear);
  hands.Fill(kInner - 2, 30, kInner + 2, kInner, kRed);         // the minute hand
  hands.Fill(kInner, kInner - 2, kInner + 60, kInner + 2, kRed);  // the hour hand
  out["SPR\\C_Traits_planetes.SPR"] =
      tools::BuildSprite({FrameAt(hands, kCentreX - kInner, kCentreY - kInner), FrameAt(hands, kCentreX - kInner, kCentreY - kInner)});
  out["SPR\\C_cercle_ext_D.SPR"] = ArcSprite(kOuter, true);
  out["SPR\\C_cercle_ext_G.SPR"] = ArcSprite(kOuter, false);
  out["SPR\\C_cercle_int_D.SPR"] = ArcSprite(kInner, true);
  out["SPR\\C_cercle_int_G.SPR"] = ArcSprite(kInner, false);
  out["SPR\\C_Compas.SPR"] = CompassSprite();
  // The twelve hour marks round the face (in the order of the page's
  // table), then the days' marks, the hands' mark and the last touch.
  static const struct {
    const char* file;
    int32_t hour;  // 1 to 12 round the face, 0 for the marks inside
    const char* text;
  } kMarks[] = {{"Balance", 7, "VII"},  {"belier", 1, "I"},     {"Cancer", 4, "IV"},     {"Capricorne", 10, "X"},
                {"Gemeaux", 3, "III"},  {"Lion", 5, "V"},       {"Poisson", 12, "XII"},  {"Sagittaire", 9, "IX"},
                {"Verseau", 11, "XI"},  {"Scorpion", 8, "VIII"}, {"Taureau", 2, "II"},   {"Vierge", 6, "VI"},
                {"Saturne", 0, "Sa"},   {"soleil", 0, "Su"},    {"Mars", 0, "Tu"},       {"Lune", 0, "Mo"},
                {"Jupiter", 0, "Th"},   {"venus", 0, "Fr"},     {"Ascendant", 0, "noon"}, {"mercure", 0, "We"},
                {"aspects", 0, "tick"}};
  int32_t inside = 0;
  for (const auto& mark : kMarks) {
    int32_t x, y;
    if (mark.hour > 0) {
      const double angle = (mark.hour * 30 - 90) * kPi / 180.0;
      x = kCentreX + int32_t(std::lround(120 * std::cos(angle))) - 12;
      y = kCentreY + int32_t(std::lround(120 * std::sin(angle))) - 10;
    } else {
      const double angle = (inside++ * 40 - 90) * kPi / 180.0;
      x = kCentreX + int32_t(std::lround(70 * std::cos(angle))) - 12;
      y = kCentreY + int32_t(std::lround(70 * std::sin(angle))) - 10;
    }
    out[std::string("SPR\\C_") + mark.file + ".SPR"] = MarkSprite(mark.text, x, y);
  }

  // Right page: the lines between the boxes, the boxes and the buttons.
  CCanvas lines(360, 480, kClear);
  for (int32_t row = 0; row < 12; ++row) lines.Fill(215, 69 + 34 * row, 226, 70 + 34 * row, kInk);
  lines.TextCentred(267, 24, "The hours", kInk, 1);
  lines.TextCentred(80, 160, "The days", kInk, 1);
  out["SPR\\C_6_traits.SPR"] = tools::BuildSprite({FrameAt(lines, 596, 28)});
  std::vector<std::string> numerals(kNumerals, kNumerals + 12), dayBoxes(kDayMarks, kDayMarks + 7);
  for (int32_t i = 0; i < 7; ++i) dayBoxes.push_back("");  // the names' boxes: their text is written over them
  // The boxes are drawn round the middle of their windows.
  out["SPR\\Case_symbole.SPR"] = BoxesSprite(52, 30, numerals, -26, -15);
  out["SPR\\Case_texte.SPR"] = BoxesSprite(100, 32, std::vector<std::string>(12, ""), -50, -16);
  out["SPR\\Cases.SPR"] = BoxesSprite(72, 28, dayBoxes, -36, -14);
  // The buttons draw their sprites where these say: under the hours'
  // column (turn all the names down a row; swap the last two) and beside
  // the days (turn the boxes round; swap the middle row).
  out["SPR\\Bouton_soleil_bas.SPR"] = BoxesSprite(36, 30, {"v", "v", "v", "v"}, 862, 492);
  out["SPR\\Bouton_lune_bas.SPR"] = BoxesSprite(36, 30, {"<>", "<>", "<>", "<>"}, 901, 481);
  out["SPR\\Case_Fleche.SPR"] = BoxesSprite(30, 30, {"@", "@", "@", "@"}, 668, 180);
  out["SPR\\Case_potard.SPR"] = BoxesSprite(30, 30, {"<>", "<>", "<>", "<>"}, 659, 433);
}

}  // namespace sample
