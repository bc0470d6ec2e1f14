// The bundled sample played by the real program, headless: the opening
// card, the menus, the house, the objects of the study, the workshop and the
// journal's puzzle. Random input in every room: sample_random_test.cpp.
#include "tests/game/core/sample_fixture.h"

namespace fs = std::filesystem;

namespace {

using sampletest::Input;
using sampletest::Picture;
using sampletest::ReadPpm;
using sampletest::SamplePlay;

// The colours of two pixels within `tolerance` steps on each channel.
bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// New game, through the hall's door into the study, where the rope (left
// on the wall ahead) and the sheet of the hours (right) are taken.
Input TakeTheStudysObjects() {
  Input input;
  input.Click(200, 512, 444).Click(240, 500, 400).Click(400, 200, 560).Click(440, 824, 560);
  return input;
}

// Then the workshop, opened twice by a right click: the first time the
// tool kit arrives and the workshop closes by itself. The second time the
// sheet and the rope go from the storage into the first two cells; the
// lens opens the zoom view on the rope, goes back to its box, and the
// scissors cut the rope in the zoom view.
constexpr int kCutFrame = 868;  // the scissors' click on the rope
Input CutTheRope() {
  Input input = TakeTheStudysObjects();
  input.Click(500, 512, 384, "right").Click(700, 512, 384, "right");
  const std::pair<int, int> clicks[] = {{495, 92},  {228, 230}, {495, 92},  {324, 230}, {88, 520},
                                        {324, 230}, {88, 520},  {122, 187}, {371, 375}};
  int frame = 760;
  for (const auto& [x, y] : clicks) {
    input.Click(frame, x, y);
    frame += 12;
  }
  return input;
}

TEST_F(SamplePlay, TheLogosLeadToTheMenusWhoseQuitEndsTheProgram) {
  // The opening card shows for two seconds, then the menus (up by frame
  // 200, where the other runs click them; kept at frame 239). Then the
  // pointer is moved onto the Quit button and clicked: the program ends by
  // itself long before its frame limit (a run that went on to the limit
  // would be stopped by the wait and fail).
  ASSERT_EQ(Play(KeepFrame(239, "menus.ppm") + "240 move 512 654\n245 down left\n247 up left\n", 100000), 0);
  const Picture last = Kept("menus.ppm");
  ASSERT_EQ(last.width, 1024);
  ASSERT_EQ(last.height, 768);
  // The menus' background (a JPEG: its colours within a few steps) with
  // its brass frame, and the Load game button at 384..640 x 490..538.
  const auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 6) return false;
    return true;
  };
  const uint32_t brass = 0xD8C090;
  EXPECT_TRUE(near(last.At(33, 400), brass)) << std::hex << last.At(33, 400);
  EXPECT_EQ(last.At(385, 514), brass);
  EXPECT_NE(last.At(500, 514), last.At(500, 620)) << "the button covers the background";
  // The players' folder was made for the first profile.
  EXPECT_TRUE(fs::exists(dir_.path() / "sample" / "Users" / "Profile1" / "config.ini"));
  const std::string report = Report();
  EXPECT_NE(report.find("Sample: quit from the menus."), std::string::npos) << report;
}

TEST_F(SamplePlay, TheOptionsPageWritesEachPlayersVolumes) {
  // Options on the menus: the first player's music knob (at 60 of the
  // track 400..700) is dragged to 20; the Player button makes and selects
  // the second player, whose page shows his own knobs; his effects knob
  // goes to 50. Back to the menus and Quit: each player's options file
  // holds his own values, the rest at their defaults.
  Input input;
  input.Click(200, 512, 584);
  input.Move(240, 580, 320).text += "242 down left\n";
  input.Move(246, 520, 320).Move(250, 460, 320).text += "254 up left\n";
  input.Click(270, 512, 544);
  input.Move(300, 700, 420).text += "302 down left\n";
  input.Move(306, 550, 420).text += "310 up left\n";
  input.Click(330, 512, 624).Click(370, 512, 654);
  ASSERT_EQ(Play(input.text, 100000), 0);
  const std::string log = Report();
  for (const char* line : {"Sample: Profile1 set nVolume1 to 20.", "Sample: the player is now Profile2.",
                           "Sample: Profile2 set nVolume2 to 50.", "Sample: quit from the menus."})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  const fs::path users = dir_.path() / "sample" / "Users";
  const std::pair<const char*, const char*> expected[] = {
      {"Profile1", "nVolume1=20\nnVolume2=100\n"}, {"Profile2", "nVolume1=60\nnVolume2=50\n"}};
  for (const auto& [player, volumes] : expected) {
    std::string options = sampletest::ReadText(users / player / "config.ini");
    std::erase(options, '\r');
    EXPECT_NE(options.find(volumes), std::string::npos) << player << "\n" << options;
  }
}

TEST_F(SamplePlay, NewGameOpensTheHallPanoramaWhoseDoorLeadsToTheStudy) {
  // "New game" on the menus loads the house and shows its hall (kept at
  // frame 300); then a click on the study's door.
  ASSERT_EQ(Play("200 move 512 444\n205 down left\n207 up left\n" + KeepFrame(300, "hall.ppm") +
                     "310 move 500 400\n330 down left\n332 up left\n",
                 400),
            0);
  // The hall: the study's door in the middle of the wall ahead, drawn from
  // the panorama's faces, and the pointer, put back in the middle as the
  // menus close, shows over it the ring of a way through.
  const Picture hall = Kept("hall.ppm");
  EXPECT_TRUE(Near(hall.At(420, 560), 0x4A2E1C)) << std::hex << hall.At(420, 560);  // the door's wood
  EXPECT_TRUE(Near(hall.At(352, 600), 0xD8C090)) << std::hex << hall.At(352, 600);  // its brass frame
  EXPECT_FALSE(Near(hall.At(150, 384), 0x4A2E1C)) << "the wall beside it";
  EXPECT_TRUE(Near(hall.At(512, 389), 0xF0E0B0)) << std::hex << hall.At(512, 389);  // the ring's arrow
  // The hall's script hears the click on its door and answers yes, and the
  // next place is the study, its brown walls where the hall's are grey-blue.
  const Picture last = LastFrame();
  for (const auto& [x, y] : {std::pair{100, 384}, std::pair{900, 200}, std::pair{512, 700}}) {
    const uint32_t p = last.At(x, y);
    EXPECT_GT(int(p >> 16), int(p & 0xFF) + 16) << std::hex << p << " at " << std::dec << x << "," << y;
  }
  const std::string report = Report();
  EXPECT_EQ(report.find("Erreur( CCore \\ LoadLevel )"), std::string::npos) << report;
  EXPECT_NE(report.find("Sample: the hall's DoorStudy was clicked."), std::string::npos) << report;
}

TEST_F(SamplePlay, TheStudysObjectsAreTakenTheRopeIsCutAndTheSheetSolvesTheJournalsPuzzle) {
  // One run, its steps kept on the way: the objects taken (frame 470), the
  // rope cut (kCutFrame + 130: the workshop's two busy seconds are 120
  // frames of the script's clock), the journal's puzzle solved (the last
  // frame).
  //
  // After the cut, the sheet is taken from its cell and brought over the
  // notebook: the journal opens on its third spread, and a click on the
  // right page lays the sheet there. The names of the hours, one, four,
  // nine, ten, eight, seven, six, five, three, two, twelve, eleven from
  // the top, are put in order with the two buttons under them: "v" turns
  // every name down a row, "<>" swaps the last two.
  Input input = CutTheRope();
  input.text += KeepFrame(470, "taken.ppm") + KeepFrame(kCutFrame + 130, "cut.ppm");
  int frame = kCutFrame + 142;
  input.Click(frame, 228, 230).Move(frame + 12, 774, 300).Click(frame + 32, 640, 540);
  frame += 52;
  const std::string moves = "CSCSCCCSCSCSCSCCCCSCSCSCCSCSCSCSCSCCCSCSCCCCSCSCSCCCCCSCCCCCSCSCCCCCCCCC";
  for (char move : moves) {
    if (move == 'C')
      input.Click(frame, 878, 510);
    else
      input.Click(frame, 921, 492);
    frame += 6;
  }
  ASSERT_EQ(Play(input.text, frame + 20), 0);
  const std::string log = Report();

  // A click on the rope and one on the sheet of the study's wall: each
  // joins the workshop and shows, fading in, in the frame of the object
  // just taken at the top right; the play screen shows no tool of the kit.
  for (const char* line : {"Sample: the study's Rope was clicked.", "Sample: CordeUsee was taken.",
                           "Sample: FeuilletPuzzleAstro was taken."})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  Picture shown = Kept("taken.ppm");
  const uint32_t taken = shown.At(946, 60), wall = shown.At(946, 300);
  EXPECT_GT(int(taken & 0xFF), int(wall & 0xFF) + 40) << std::hex << taken << " over " << wall << ": the sheet";
  EXPECT_TRUE(Near(shown.At(900, 20), wall, 24)) << std::hex << shown.At(900, 20) << ": nothing else up there";
  EXPECT_TRUE(Near(shown.At(110, 400), shown.At(250, 400), 8)) << "no compass on the wall";

  // Both openings of the workshop and the cut: the combination rule is
  // told to the play interface, and once the two busy seconds are over the
  // zoom view closes and the two pieces are on the storage pile, the short
  // one on top; the sheet stays in the first cell, on the workshop's own
  // background.
  for (const char* line :
       {"Sample: the tool kit arrives in the workshop.", "Sample: the workshop made the combination CombiVieilleCorde."})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  shown = Kept("cut.ppm");
  EXPECT_TRUE(Near(shown.At(1013, 640), 0xD8C090)) << std::hex << shown.At(1013, 640) << ": the bench's brass rim";
  EXPECT_TRUE(Near(shown.At(495, 92), 0x9A6A38)) << std::hex << shown.At(495, 92) << ": the short rope on the pile";
  EXPECT_TRUE(Near(shown.At(228, 215), 0xF0E0B0)) << std::hex << shown.At(228, 215) << ": the sheet in its cell";

  EXPECT_NE(log.find("Sample: the hours are in order."), std::string::npos) << log;
  // Every picture the game opened was there.
  EXPECT_EQ(sampletest::ErrorLines(log), "") << log;
  EXPECT_EQ(log.find("Missing"), std::string::npos) << log;
  Picture last;
  ASSERT_TRUE(ReadPpm(dir_.path() / "last.ppm", last));
  // Solved during play, the names' boxes move nearer the numerals by 1.9
  // pixels: the first one's left edge, at 851 before, is now at 849.
  int edge = 845;  // right of the numerals' boxes
  while (edge < 860 && !Near(last.At(edge, 90), 0x302010)) ++edge;
  EXPECT_GE(edge, 848);
  EXPECT_LE(edge, 850);
}

}  // namespace
