#include "tools/sample/media_art.h"

#include "tools/audio/sound_files.h"
#include "tools/sample/art.h"
#include "tools/sample/pictures.h"
#include "tools/sample/sounds.h"
#include "tools/sprite/sprite_writer.h"

namespace sample {

namespace {

constexpr uint32_t kDesk = 0xFF2A1C12u;
// The blue paper of the house's plan: the notes page's picture and the
// gallery's first picture.
constexpr uint32_t kPlanPaper = 0xFFB8C8D0u;
// The strip's three panels: dusk, lamplight, midnight.
constexpr uint32_t kPanels[3] = {0xFF304878u, 0xFFC08030u, 0xFF783030u};

// The notes page: a sheet of parchment on the desk, the slider's track and
// the boxes' rules drawn in; the viewer writes the texts and places the
// elements over it (pixels of the 1024 x 768 screen).
CCanvas NotesPage() {
  CCanvas canvas(1024, 768, kDesk);
  canvas.Fill(40, 40, 984, 728, kParchment);
  canvas.Frame(40, 40, 984, 728, kBrass, 4);
  canvas.Frame(476, 136, 924, 444, 0xFFB09870u, 2);  // round the notes' box
  canvas.Text(490, 604, "ink", kInk, 2);
  canvas.Fill(560, 618, 860, 622, kInk);  // the ink slider's track
  return canvas;
}

// The plan of the house, as a picture: the hall and the study behind its
// door, on blue paper.
CCanvas HousePlan(int32_t w, int32_t h) {
  CCanvas canvas(w, h, kPlanPaper);
  canvas.Frame(0, 0, w, h, kInk, 3);
  const int32_t mid = h / 2;
  canvas.Frame(w / 8, mid - h / 8, w / 2, mid + h * 3 / 8, kInk, 3);
  canvas.Frame(w / 2, mid - h * 3 / 8, w * 7 / 8, mid + h / 8, kInk, 3);
  canvas.Fill(w / 2 - 2, mid - h / 16, w / 2 + 2, mid + h / 16, kPlanPaper);  // the door between
  const int32_t scale = w >= 320 ? 2 : 1;
  canvas.TextCentred(w * 5 / 16, mid + h / 8, "HALL", kInk, scale);
  canvas.TextCentred(w * 11 / 16, mid - h / 8, "STUDY", kInk, scale);
  return canvas;
}

// The quill beside the notes, in the looks of one stroke: still, then the
// line of red ink growing under it. Drawn round the middle of its widget.
std::vector<uint8_t> Quill() {
  std::vector<tools::SpriteFrame> frames;
  for (int32_t step = 0; step < 4; ++step) {
    CCanvas canvas(160, 120, kClear);
    const int32_t tipX = 20 + step * 36;
    for (int32_t i = 0; i < 70; ++i) canvas.Fill(tipX + i / 2, 90 - i, tipX + i / 2 + 4 + i / 6, 91 - i, 0xFF6A5A48u);
    canvas.Fill(tipX - 2, 90, tipX + 2, 96, kInk);
    if (step > 0) canvas.Fill(16, 100, tipX, 106, 0xFFC02018u);
    frames.push_back(FrameAt(canvas, -80, -60));
  }
  return tools::BuildSprite(frames);
}

// A part of the notes' scroll bar, 30 pixels wide at the 800 x 600
// reference of scroll bars, drawn from its item's corner.
std::vector<uint8_t> BarPart(int32_t h, const std::string& label) {
  CCanvas canvas(30, h, 0xFF5A4230u);
  canvas.Frame(0, 0, 30, h, kBrass, 2);
  canvas.TextCentred(15, h / 2 - 8, label, kParchment, 1);
  return tools::BuildSprite({FrameAt(canvas, 0, 0)});
}

// A picture of the gallery, full screen (1024 x 560) or as its thumbnail
// (256 x 192): a gradient, a framed motif and the picture's title.
CCanvas GalleryPicture(int32_t w, int32_t h, uint32_t top, uint32_t bottom, uint32_t motif, const char* title) {
  CCanvas canvas(w, h);
  canvas.Gradient(top, bottom);
  canvas.Fill(w / 3, h / 4, w * 2 / 3, h * 3 / 4, motif);
  canvas.Frame(w / 3, h / 4, w * 2 / 3, h * 3 / 4, kBrass, w / 128 + 1);
  canvas.TextCentred(w / 2, h - h / 6, title, kParchment, w >= 512 ? 3 : 1);
  return canvas;
}

// The strip's page: three panels side by side, one frame each, every frame
// drawn where its panel lies on the 1024 x 768 screen.
std::vector<uint8_t> StripPanels() {
  static const char* const kCaptions[3] = {"DUSK", "THE LAMP", "MIDNIGHT"};
  std::vector<tools::SpriteFrame> frames;
  for (int32_t k = 0; k < 3; ++k) {
    CCanvas canvas(280, 400, kPanels[k]);
    canvas.Frame(0, 0, 280, 400, kParchment, 6);
    canvas.Fill(100, 120, 180, 200, kParchment);  // the clock's face in each
    canvas.Frame(100, 120, 180, 200, kInk, 3);
    canvas.Fill(138, 128 + 20 * k, 142, 160, kInk);
    canvas.TextCentred(140, 340, kCaptions[k], kParchment, 2);
    frames.push_back(FrameAt(canvas, 64 + 312 * k, 184));
  }
  return tools::BuildSprite(frames);
}

// The strip's sound track: the clock ticking, a bell at each new panel.
std::vector<uint8_t> StripSound() {
  std::vector<int16_t> track(size_t(kSoundRate) * 3, 0);
  for (int32_t second = 0; second < 6; ++second) MixInto(track, Tick(0.3), size_t(second) * kSoundRate / 2);
  for (int32_t panel = 0; panel < 3; ++panel) MixInto(track, Bell(660.0 - 110.0 * panel, 0.8, 0.25), size_t(panel) * kSoundRate);
  return tools::WavFile(tools::Pcm16(track), kSoundRate, 16, 1);
}

}  // namespace

void FurnishHallSouth(CCanvas& canvas, int32_t face) {
  if (face != 1) return;
  // A cork board with the house's notes pinned on it.
  canvas.Fill(128, 160, 384, 352, 0xFF8A6440u);
  canvas.Frame(128, 160, 384, 352, kBrass, 6);
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t left = 150 + 76 * k;
    canvas.Fill(left, 184, left + 60, 300, kParchment);
    for (int32_t line = 0; line < 6; ++line) canvas.Fill(left + 6, 198 + 16 * line, left + 54, 200 + 16 * line, kInk);
    canvas.Fill(left + 27, 186, left + 33, 192, 0xFFC02018u);  // the pin
  }
  canvas.TextCentred(256, 318, "NOTES", kParchment, 2);
}

void DrawMediaArt(std::map<std::string, std::vector<uint8_t>>& out) {
  // The notes page.
  out["Pic\\NotesPage.jpg"] = NotesPage().Jpeg();
  out["Pic\\NotesHouse.jpg"] = HousePlan(360, 270).Jpeg();
  out["Spr\\NotesQuill.spr"] = Quill();
  out["Spr\\NotesWrite.spr"] = ButtonSprite("Write a note");
  out["Spr\\NotesClose.spr"] = ButtonSprite("Close");
  out["Spr\\NotesUp.spr"] = BarPart(30, "^");
  out["Spr\\NotesDown.spr"] = BarPart(30, "v");
  out["Spr\\NotesThumb.spr"] = BarPart(20, "=");
  // The menus' ways to the gallery and the comic strip.
  out["Spr\\Gallery.spr"] = ButtonSprite("Gallery");
  out["Spr\\Comics.spr"] = ButtonSprite("Comic strip");
  // The gallery's media: the plan of the house (unlocked by the notes),
  // the hall, the midnight cinematic and the strip, each with a thumbnail.
  out["Pic\\NotesHouseSmall.jpg"] = HousePlan(256, 192).Jpeg();
  out["Pic\\GalleryHall.jpg"] = GalleryPicture(1024, 560, 0xFF5A6E78u, 0xFF2D373Cu, 0xFF4A2E1Cu, "THE HALL").Jpeg();
  out["Pic\\GalleryHallSmall.jpg"] = GalleryPicture(256, 192, 0xFF5A6E78u, 0xFF2D373Cu, 0xFF4A2E1Cu, "THE HALL").Jpeg();
  out["Pic\\GalleryMidnightSmall.jpg"] = GalleryPicture(256, 192, 0xFF000000u, 0xFF101010u, kParchment, "MIDNIGHT").Jpeg();
  out["Pic\\GalleryStripSmall.jpg"] = GalleryPicture(256, 192, kPanels[0], kPanels[2], kPanels[1], "THE STRIP").Jpeg();
  // The comic strip.
  out["Spr\\Strip.spr"] = StripPanels();
  out["wav\\Strip.wav"] = StripSound();
}

}  // namespace sample
