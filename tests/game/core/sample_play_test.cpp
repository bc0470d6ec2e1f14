// The bundled sample played by the real program, headless: the opening
// card, then the menus on screen.
#include <random>
#include <sstream>

#include "tests/game/core/sample_fixture.h"

namespace fs = std::filesystem;

namespace {

using sampletest::Picture;
using sampletest::ReadPpm;
using sampletest::SamplePlay;

TEST_F(SamplePlay, TheLogosLeadToTheMenus) {
  // The opening card shows for two seconds, then the menus; the run ends
  // by its frame limit, through the end callback.
  ASSERT_EQ(Play("", 600), 0);
  Picture last;
  ASSERT_TRUE(ReadPpm(dir_.path() / "last.ppm", last));
  ASSERT_EQ(last.width, 1024);
  ASSERT_EQ(last.height, 768);
  // The menus' background (a JPEG: its colours within a few steps) with
  // its brass frame, and the Quit button at 384..640 x 490..538.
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
}

TEST_F(SamplePlay, QuitOnTheMenusEndsTheProgram) {
  // The pointer is moved onto the Quit button once the menus are up and
  // clicked: the program ends by itself long before its frame limit (a run
  // that went on to the limit would be stopped by the wait and fail).
  ASSERT_EQ(Play("200 move 512 514\n205 down left\n207 up left\n", 100000), 0);
  std::ifstream log(Home() / "report.log", std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("Sample: quit from the menus."), std::string::npos) << text.str();
}

TEST_F(SamplePlay, NewGameOpensTheHallPanorama) {
  // "New game" on the menus loads the house and shows its hall: the study's
  // door in the middle of the wall ahead, drawn from the panorama's faces,
  // and the pointer, put back in the middle as the menus close, shows over
  // it the ring of a way through.
  ASSERT_EQ(Play("200 move 512 444\n205 down left\n207 up left\n", 300), 0);
  Picture last;
  ASSERT_TRUE(ReadPpm(dir_.path() / "last.ppm", last));
  const auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
    return true;
  };
  EXPECT_TRUE(near(last.At(420, 560), 0x4A2E1C)) << std::hex << last.At(420, 560);  // the door's wood
  EXPECT_TRUE(near(last.At(352, 600), 0xD8C090)) << std::hex << last.At(352, 600);  // its brass frame
  EXPECT_FALSE(near(last.At(150, 384), 0x4A2E1C)) << "the wall beside it";
  EXPECT_TRUE(near(last.At(512, 389), 0xF0E0B0)) << std::hex << last.At(512, 389);  // the ring's arrow
  std::ifstream log(Home() / "report.log", std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_EQ(text.str().find("Erreur( CCore \\ LoadLevel )"), std::string::npos) << text.str();
}

TEST_F(SamplePlay, TheHallsDoorLeadsToTheStudy) {
  // A click on the study's door in the hall: the hall's script hears it and
  // answers yes, and the next place is the study, its brown walls where the
  // hall's are grey-blue.
  ASSERT_EQ(Play("200 move 512 444\n205 down left\n207 up left\n240 move 500 400\n260 down left\n262 up left\n", 330),
            0);
  Picture last;
  ASSERT_TRUE(ReadPpm(dir_.path() / "last.ppm", last));
  for (const auto& [x, y] : {std::pair{100, 384}, std::pair{900, 200}, std::pair{512, 700}}) {
    const uint32_t p = last.At(x, y);
    EXPECT_GT(int(p >> 16), int(p & 0xFF) + 16) << std::hex << p << " at " << std::dec << x << "," << y;
  }
  std::ifstream log(Home() / "report.log", std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("Sample: the hall's DoorStudy was clicked."), std::string::npos) << text.str();
}

// Random input for many frames in the house: clicks of both buttons
// anywhere, moves, the wheel and keys (the quit keys left out), from a
// fixed seed. The
// program must neither crash nor stop drawing: it ends by its frame limit,
// having presented every frame.
TEST_F(SamplePlay, RandomInputNeverStopsTheProgram) {
  constexpr int kFrames = 1200;
  static const char* const kKeys[] = {"space", "enter", "tab", "a", "z", "k", "one", "up", "down", "left", "right",
                                      "f1", "f2", "f5", "backspace", "comma", "period"};
  std::mt19937 random(20261214);
  // Into the house first, so that the rooms, the zones and the play
  // interface take most of the input.
  std::ostringstream input;
  input << "200 move 512 444\n205 down left\n207 up left\n";
  for (int frame = 260; frame < kFrames - 10; frame += 1 + int(random() % 6)) {
    switch (random() % 6) {
      case 0:
      case 1: input << frame << " move " << random() % 1024 << " " << random() % 768 << "\n"; break;
      case 2: {
        const char* button = random() % 4 == 0 ? "right" : "left";
        input << frame << " down " << button << "\n" << frame + 1 << " up " << button << "\n";
        break;
      }
      case 3: input << frame << " wheel " << int(random() % 5) - 2 << "\n"; break;
      default: input << frame << " key " << kKeys[random() % std::size(kKeys)] << "\n"; break;
    }
  }
  const fs::path frames = dir_.path() / "frames.txt";
  setenv("ORVEX_FRAME_LOG", frames.c_str(), 1);
  const int code = Play(input.str(), kFrames);
  unsetenv("ORVEX_FRAME_LOG");
  ASSERT_EQ(code, 0);
  std::ifstream log(frames);
  int presented = 0;
  for (std::string line; std::getline(log, line);) ++presented;
  EXPECT_EQ(presented, kFrames);
  Picture last;
  EXPECT_TRUE(ReadPpm(dir_.path() / "last.ppm", last));
}

}  // namespace
