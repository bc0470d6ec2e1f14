// The bundled sample's media screens played by the real program, headless:
// the house's notes (a media viewer page behind the hall's notes board)
// with its picture, quill, button, ink slider and notes box; the gallery
// reached from the menus, showing a picture and the midnight movie; the
// comic strip played from the menus and back.
#include "tests/game/core/sample_fixture.h"

namespace {

using sampletest::CountNear;
using sampletest::InOrder;
using sampletest::Near;
using sampletest::Picture;
using sampletest::ReadText;
using sampletest::SamplePlay;

std::string Click(int frame, int x, int y) {
  return std::to_string(frame) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(frame + 5) + " down left\n" + std::to_string(frame + 7) + " up left\n";
}

// New game; the pointer at the middle of the bottom edge turns the visitor
// round to the south wall, where the notes board fills the middle of the
// view; a click on it opens the notes.
const std::string kOpenTheNotes = Click(200, 512, 444) + "230 move 512 760\n232 move 512 384\n" + Click(245, 512, 384);
// On the notes page (pixels of the 1024 x 768 screen): "Write a note", the
// ink slider's knob dragged from the left end of its track to the right
// end, and the third note of the box (its lines are 20 pixels high from
// y = 140) clicked.
const std::string kUseTheNotes = Click(275, 208, 624) +
                                 "295 move 560 620\n300 down left\n305 move 710 620\n310 move 860 620\n315 up left\n" +
                                 Click(325, 600, 190);
constexpr int kCloseX = 816, kCloseY = 684;

constexpr uint32_t kParchment = 0xF0E0B0, kInk = 0x302010, kPlanPaper = 0xB8C8D0, kBrass = 0xD8C090;

// The menus' buttons and the gallery's (its first two thumbnails, the way
// back to the menus).
const std::string kOpenTheGallery = Click(200, 208, 654);
constexpr int kThumbnailY = 115, kHallX = 229, kMidnightX = 511, kBackX = 927, kBackY = 703;

class SampleMedia : public SamplePlay {};

TEST_F(SampleMedia, TheNotesBoardOpensThePageAndItsButtonSliderAndNotesAnswer) {
  ASSERT_EQ(Play(kOpenTheNotes + kUseTheNotes, 400), 0);
  const std::string report = Report();
  EXPECT_TRUE(InOrder(report, "Sample: the visitor turns round to the South of the hall.",
                      "Sample: the hall's NotesBoard was clicked."))
      << report;
  EXPECT_TRUE(InOrder(report, "Sample: the hall's NotesBoard was clicked.", "Sample: the house's notes are open."))
      << report;
  EXPECT_TRUE(InOrder(report, "Sample: the house's notes are open.", "Sample: the note 456 was written.")) << report;
  EXPECT_TRUE(InOrder(report, "Sample: the note 456 was written.", "Sample: the ink was set to 100.")) << report;
  EXPECT_TRUE(InOrder(report, "Sample: the ink was set to 100.", "Sample: the note 453 was picked.")) << report;
  EXPECT_EQ(sampletest::ErrorLines(report), "") << report;

  const Picture last = LastFrame();
  EXPECT_TRUE(Near(last.At(60, 60), kParchment, 12)) << std::hex << last.At(60, 60) << " the page's parchment";
  EXPECT_TRUE(Near(last.At(100, 160), kPlanPaper, 12)) << std::hex << last.At(100, 160) << " the plan of the house";
  // The title written in the ink the slider gave: red at its right end.
  EXPECT_GT(CountNear(last, 380, 60, 650, 100, 0xC82010, 40), 200) << "the title in red ink";
  EXPECT_EQ(CountNear(last, 380, 60, 650, 100, kInk, 24), 0) << "no title left in brown ink";
  EXPECT_GT(CountNear(last, 848, 602, 872, 638, kBrass, 12), 300) << "the knob at the track's right end";
  EXPECT_EQ(CountNear(last, 550, 602, 572, 638, kBrass, 12), 0) << "no knob left at its left end";
  // Five notes from the board and the one written, a line each.
  for (int line = 0; line < 6; ++line)
    EXPECT_GT(CountNear(last, 480, 142 + 20 * line, 880, 158 + 20 * line, kInk, 40), 60) << "note line " << line;
  EXPECT_EQ(CountNear(last, 480, 262, 860, 280, kInk, 40), 0) << "no seventh note";
  // The quill wrote once: its last look, the line of red ink under it.
  EXPECT_GT(CountNear(last, 140, 530, 240, 536, 0xC02018, 24), 400) << "the quill's stroke";
  // The note picked is written under the box: "The portrait watches the
  // hall." reaches further right than "Click a note to pick it." did.
  EXPECT_GT(CountNear(last, 660, 470, 720, 494, kInk, 40), 20) << "the picked note";
}

TEST_F(SampleMedia, CloseGivesTheHallBackAndTheWrittenNoteIsThereNextTime) {
  // Written, closed (the hall is seen again: the board on its south wall,
  // kept at frame 330), then opened again: the notes come back from the
  // box's backup.
  constexpr int kClosed = 330;
  const std::string close = kOpenTheNotes + Click(275, 208, 624) + Click(295, kCloseX, kCloseY);
  ASSERT_EQ(Play(close + KeepFrame(kClosed) + Click(kClosed + 5, 512, 384), kClosed + 55), 0);
  const std::string report = Report();
  EXPECT_TRUE(InOrder(report, "Sample: the note 456 was written.", "Sample: the house's notes were closed.")) << report;
  const Picture closed = Kept(kClosed);
  EXPECT_TRUE(Near(closed.At(470, 300), kParchment, 16)) << std::hex << closed.At(470, 300) << " a note on the board";
  EXPECT_TRUE(Near(closed.At(200, 400), 0x8A6440, 16)) << std::hex << closed.At(200, 400) << " the board's cork";

  EXPECT_TRUE(InOrder(report, "Sample: the house's notes were closed.", "Sample: the house's notes are open.")) << report;
  EXPECT_EQ(report.find("Sample: the note 456 was written.", report.find("were closed")), std::string::npos) << report;
  const Picture last = LastFrame();
  EXPECT_GT(CountNear(last, 480, 242, 880, 258, kInk, 40), 60) << "the written note, restored";
  EXPECT_EQ(CountNear(last, 480, 262, 860, 280, kInk, 40), 0) << "and no more";
  // Seen, the plan of the house joined the player's gallery, once.
  const std::string media = ReadText(Profile() / "Media.ini");
  const std::string plan = "Picture Pic\\NotesHouse.jpg Pic\\NotesHouseSmall.jpg 450";
  EXPECT_NE(media.find(plan), std::string::npos) << media;
  EXPECT_EQ(media.find(plan, media.find(plan) + 1), std::string::npos) << media;
}

TEST_F(SampleMedia, TheGalleryFromTheMenusShowsAPictureFullScreenAndPlaysTheMovie) {
  // The first thumbnail clicked: the hall's picture over the top of the
  // screen, its dark door in the middle.
  ASSERT_EQ(Play(kOpenTheGallery + Click(235, kHallX, kThumbnailY), 265), 0);
  std::string report = Report();
  EXPECT_TRUE(InOrder(report, "Sample: the gallery opens.", "Sample: the gallery shows its first page.")) << report;
  EXPECT_NE(report.find("Sample: the gallery's WMedia1 was clicked."), std::string::npos) << report;
  Picture last = LastFrame();
  EXPECT_TRUE(Near(last.At(512, 180), 0x4A2E1C, 12)) << std::hex << last.At(512, 180) << " the picture's door";
  EXPECT_TRUE(Near(last.At(40, 20), 0x5A6E78, 16)) << std::hex << last.At(40, 20) << " the picture's wall";
  const std::string media = ReadText(Profile() / "Media.ini");
  EXPECT_NE(media.find("Video Video\\Midnight.hnm Pic\\GalleryMidnightSmall.jpg"), std::string::npos) << media;

  // The second: the midnight movie, full screen, the clock face in black.
  ASSERT_EQ(Play(kOpenTheGallery + Click(235, kMidnightX, kThumbnailY), 247), 0);
  report = Report();
  EXPECT_NE(report.find("Sample: the gallery's WMedia2 was clicked."), std::string::npos) << report;
  last = LastFrame();
  EXPECT_TRUE(Near(last.At(512, 450), 0xE8DCB0, 24)) << std::hex << last.At(512, 450) << " the clock's face";
  EXPECT_TRUE(Near(last.At(100, 384), 0x000000, 8)) << std::hex << last.At(100, 384) << " around the movie";
  EXPECT_EQ(sampletest::ErrorLines(report), "") << report;
}

TEST_F(SampleMedia, TheComicStripPlaysOverTheMenusAfterTheGalleryAndGivesThemBack) {
  // From the gallery's full view back to its grid, back to the menus, then
  // the strip: one space shows the second panel at once, the first in full
  // on the left (kept at frame 360).
  constexpr int kSecondPanel = 360;
  const std::string strip = kOpenTheGallery + Click(235, kHallX, kThumbnailY) + Click(260, 40, 300) +
                            Click(280, kBackX, kBackY) + Click(320, 816, 654) + "350 key space\n";
  // Two more spaces: the last panel is done, the strip ends and the menus
  // are back, their buttons answering.
  ASSERT_EQ(Play(strip + KeepFrame(kSecondPanel) + "365 key space\n380 key space\n" + Click(400, 208, 654), 430), 0);
  const std::string report = Report();
  EXPECT_TRUE(InOrder(report, "Sample: the gallery's WMediaFullScreen was clicked.",
                      "Sample: the gallery's BackToGame was clicked."))
      << report;
  EXPECT_TRUE(InOrder(report, "Sample: the gallery's BackToGame was clicked.", "Sample: the comic strip opens."))
      << report;
  const Picture panels = Kept(kSecondPanel);
  EXPECT_GT(CountNear(panels, 80, 200, 330, 290, 0x304878, 8), 240 * 80) << "the first panel";
  EXPECT_TRUE(Near(panels.At(500, 120), 0x000000, 8)) << std::hex << panels.At(500, 120) << " above the panels";

  EXPECT_TRUE(
      InOrder(report, "Sample: the comic strip opens.", "Sample: the comic strip Scp\\Interface\\Strip.scp ended."))
      << report;
  EXPECT_TRUE(InOrder(report, "Sample: the comic strip Scp\\Interface\\Strip.scp ended.", "Sample: the gallery opens."))
      << report;
  EXPECT_EQ(sampletest::ErrorLines(report), "") << report;
  const Picture last = LastFrame();
  EXPECT_GT(CountNear(last, 93, 30, 101, 200, kBrass, 12), 8 * 150) << "the gallery's first frame again";
}

}  // namespace
