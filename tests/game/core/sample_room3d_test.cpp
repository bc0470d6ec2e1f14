// The sample's music room played by the real program, headless: the sign in
// the hall turns the view to the arch, the arch leads into the fixed view
// whose 3D scene holds the music box (a 3D item with two automaton states)
// and the mirror that reflects it; the box opens on a click and its tune
// plays; the lamp over the arch shows its lens flare in the hall; the room,
// cached, is found as it was left; a save made in it is loaded in a new run.
#include "tests/game/core/sample_fixture.h"

namespace {

using sampletest::CountNear;
using sampletest::InOrder;
using sampletest::Near;
using sampletest::Picture;
using sampletest::SamplePlay;

// New game, then a click on the sign over the great clock (the view turns
// to the arch in the east wall) and one on the arch.
constexpr char kEnter[] =
    "200 move 512 444\n205 down left\n207 up left\n"
    "240 move 890 110\n250 down left\n252 up left\n"
    "290 move 512 500\n294 down left\n296 up left\n";
// A click on the music box, on the table right of the room's middle.
constexpr char kOpen[] = "336 move 660 630\n340 down left\n342 up left\n";
// The door back to the hall, right of the mirror.
constexpr char kLeave[] = "366 move 810 450\n370 down left\n372 up left\n";
// Through the arch again (the hall faces it), the box closed and opened
// again, the pointer taken off it, the space bar: the game is saved.
constexpr char kComeBackAndSave[] =
    "410 move 512 500\n414 down left\n416 up left\n"
    "454 move 660 630\n458 down left\n460 up left\n474 down left\n476 up left\n"
    "490 move 100 300\n500 key space\n";

// Where the pictured room and the 3D items show on the screen.
constexpr uint32_t kBackWall = 0x3A5244;
constexpr uint32_t kMirrorGlass = 0x6E808C;
constexpr uint32_t kBoxBack = 0x321A0E;  // the box in the mirror, seen from behind, unlit
constexpr uint32_t kLid = 0xE0B040;      // brass
constexpr uint32_t kDancer = 0xA71824;

// The open box: its lid stands upright in front of the mirror and its red
// dancer stands out of it.
void ExpectOpenBox(const Picture& last) {
  EXPECT_GT(CountNear(last, 560, 430, 710, 545, kLid, 48), 4000) << "the lid, upright";
  EXPECT_GT(CountNear(last, 630, 500, 668, 575, kDancer, 40), 600) << "the dancer";
}

class SampleRoom3D : public SamplePlay {};

TEST_F(SampleRoom3D, TheArchLeadsToTheMusicBoxAndItsReflection) {
  ASSERT_EQ(Play(std::string(kEnter) + "320 move 100 300\n", 350), 0);
  const std::string report = Report();
  EXPECT_TRUE(InOrder(report, "Sample: the hall's SignRoom3D was clicked.", "Sample: the hall's DoorRoom3D was clicked."))
      << report;
  EXPECT_NE(report.find("Sample: the music room is entered, the music box is Closed."), std::string::npos) << report;
  EXPECT_EQ(report.find("Missing :"), std::string::npos) << report;
  const Picture last = LastFrame();
  // The room's picture: its back wall, its mirror.
  EXPECT_TRUE(Near(last.At(300, 200), kBackWall, 12)) << std::hex << last.At(300, 200);
  EXPECT_TRUE(Near(last.At(600, 350), kMirrorGlass, 12)) << std::hex << last.At(600, 350);
  // The box drawn over it, lit from the lamp at the left: its brass lid
  // shut on the wooden body, no dancer out.
  EXPECT_GT(CountNear(last, 560, 540, 755, 580, kLid, 48), 3000) << "the lid, shut";
  EXPECT_GT(CountNear(last, 565, 590, 755, 675, 0x6A361E, 24), 8000) << "the body";
  EXPECT_EQ(CountNear(last, 630, 500, 668, 535, kDancer, 40), 0) << "no dancer";
  // The mirror shows the box from behind, unlit, where the glass is.
  EXPECT_GT(CountNear(last, 530, 450, 605, 495, kBoxBack, 16), 1500) << "the box in the mirror";
}

TEST_F(SampleRoom3D, TheOpenBoxIsFoundAsItWasLeftAndTheLampFlaresInTheHall) {
  // Opened, then left: the hall faces the arch, and the lamp over it, lit
  // by the visit, shows its flare (kept at frame 410): a glow on the bulb
  // and rings along the line through the middle of the screen. Then back
  // through the arch: the box is open as it was left and its tune plays
  // (closing it stops the tune); opened again, the game is saved.
  constexpr int kInTheHall = 410;
  ASSERT_EQ(Play(std::string(kEnter) + kOpen + kLeave + KeepFrame(kInTheHall) + kComeBackAndSave, 520), 0);
  std::string report = Report();
  EXPECT_TRUE(InOrder(report, "Sample: the lamp over the music room's door is lit.", "Sample: the music box is now Open."))
      << report;
  const Picture hall = Kept(kInTheHall);
  EXPECT_GT(CountNear(hall, 470, 430, 555, 515, 0x7C92A1, 24), 100) << "the ring";
  EXPECT_GT(CountNear(hall, 525, 75, 560, 105, 0xBDBA9E, 40), 200) << "the glow round the bulb";
  EXPECT_EQ(CountNear(hall, 200, 540, 400, 700, 0x7C92A1, 24), 0) << "the arch's inside, away from the line";

  EXPECT_TRUE(InOrder(report, "Sample: the visitor leaves the music room.",
                      "Sample: the music room is entered, the music box is Open."))
      << report;
  EXPECT_TRUE(InOrder(report, "the music box is Open.", "Sample: the music box's tune stopped.")) << report;
  EXPECT_TRUE(InOrder(report, "Sample: the music box's tune stopped.", "Sample: the music box is now Closed.")) << report;
  EXPECT_TRUE(InOrder(report, "Sample: the music box is now Closed.", "Sample: the music box is now Open.")) << report;
  EXPECT_NE(report.find("Sample: the game was saved in the Room3D."), std::string::npos) << report;
  EXPECT_EQ(report.find("Son introuvable"), std::string::npos) << report;
  ExpectOpenBox(LastFrame());
  const std::string save = sampletest::ReadText(Profile() / "Save.000");
  for (const char* part : {"The clockmaker's house - Room3D", "SAMPLE_BOX", "Open"})
    EXPECT_NE(save.find(part), std::string::npos) << part;

  // A new run: "Load game" opens the music room with the box open.
  ASSERT_EQ(Play("200 move 512 514\n205 down left\n207 up left\n250 move 100 300\n", 290), 0);
  report = Report();
  EXPECT_NE(report.find("Sample: the saved game was loaded in the Room3D"), std::string::npos) << report;
  EXPECT_NE(report.find("Sample: the music room is entered, the music box is Open."), std::string::npos) << report;
  ExpectOpenBox(LastFrame());
}

}  // namespace
