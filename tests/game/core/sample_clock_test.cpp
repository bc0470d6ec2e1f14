// The hall's great clock in the bundled sample, played by the real program
// headless: its question in the engine's message box, with the game's look
// (the sample's box picture and its "Yes" and "No" buttons), answered by a
// click, the answer deciding whether the clock strikes.
#include "tests/game/core/sample_fixture.h"

namespace {

using sampletest::CountNear;
using sampletest::ErrorLines;
using sampletest::InOrder;
using sampletest::Near;
using sampletest::Picture;
using sampletest::SamplePlay;

// New game (the hall's first view, the pointer put back in the middle),
// then a click on the great clock, right of the door.
constexpr char kAskTheClock[] = "200 move 512 444\n205 down left\n207 up left\n"
                                "240 move 850 350\n250 down left\n252 up left\n";
// On the 1024 x 768 screen the box's picture, 400 x 220 drawn at its own
// pixels, covers 312..711 x 274..493; its buttons (110 x 36) sit in its
// bottom corners.
constexpr int kYesX = 366, kNoX = 656, kButtonY = 475;

std::string Click(int frame, int x, int y) {
  return std::to_string(frame) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(frame + 10) + " down left\n" + std::to_string(frame + 12) + " up left\n";
}

class SampleClock : public SamplePlay {};

TEST_F(SampleClock, TheClockAsksInTheGamesBoxAndOnlyAYesMakesItStrike) {
  // The click on the clock opens the box in the middle of the screen: its
  // parchment and brass, the question written over it, the two brass
  // buttons with their captions; the hall around it is still drawn.
  // One run: the box as it opens is kept at frame 275, then answered. The
  // box is modal: a click on the door below it while it shows leads nowhere.
  std::string answers = std::string(kAskTheClock) + Click(255, 600, 650) + KeepFrame(275, "box.ppm") +
                        Click(280, kNoX, kButtonY) + Click(320, 850, 350) + Click(350, kYesX, kButtonY);
  // The cinematic starts when the winding's line has been said and lasts
  // four seconds of the script's frames: one of them is kept.
  constexpr int kMovieFrame = 380, kLastFrame = 390;
  answers += KeepFrame(kMovieFrame);
  ASSERT_EQ(Play(answers, kLastFrame), 0);
  const std::string report = Report();
  EXPECT_NE(report.find("Sample: the hall's Clock was clicked."), std::string::npos) << report;
  EXPECT_NE(report.find("Sample: the great clock asks to be wound."), std::string::npos) << report;
  EXPECT_EQ(report.find("CMsgBox"), std::string::npos) << report;
  Picture last = Kept("box.ppm");
  EXPECT_GT(CountNear(last, 300, 300, 720, 460, 0xF0E0B0, 8), 300 * 120) << "the box's parchment";
  EXPECT_LT(CountNear(last, 300, 300, 720, 460, 0xF0E0B0, 8), 420 * 160) << "the question written on it";
  EXPECT_GT(CountNear(last, 240, 230, 784, 300, 0xD8C090, 8), 400 * 4) << "its brass frame";
  for (int x : {kYesX, kNoX}) {
    const int brass = CountNear(last, x - 40, kButtonY - 12, x + 40, kButtonY + 12, 0xD8C090, 8);
    EXPECT_GT(brass, 80 * 24 / 3) << "the button at " << x;
    EXPECT_LT(brass, 80 * 24) << "its caption at " << x;
  }
  EXPECT_TRUE(Near(last.At(420, 600), 0x4A2E1C, 12)) << std::hex << last.At(420, 600) << " the door below the box";

  // "No" closes the box and the hall stays as it was; asked again, "Yes"
  // winds the clock, which strikes midnight in the cinematic.
  EXPECT_TRUE(InOrder(report, "Sample: the great clock asks to be wound.",
                      "Sample: the visitor leaves the great clock alone."))
      << report;
  EXPECT_TRUE(InOrder(report, "Sample: the visitor leaves the great clock alone.",
                      "Sample: the great clock asks to be wound."))
      << report;
  EXPECT_TRUE(InOrder(report, "Sample: the visitor winds the great clock.", "Sample: the great clock strikes midnight."))
      << report;
  EXPECT_EQ(report.find("Sample: the hall's DoorStudy was clicked."), std::string::npos) << report;
  EXPECT_EQ(report.find("Erreur( CCore \\ PlayVideo )"), std::string::npos) << report;
  // The kept frame shows the movie: the clock's face, black around it.
  const Picture movie = Kept(kMovieFrame);
  EXPECT_TRUE(Near(movie.At(452, 408), 0xF0E0B0, 24) && Near(movie.At(100, 384), 0x000000, 8))
      << std::hex << movie.At(452, 408) << " the clock's face, " << movie.At(100, 384) << " around the movie\n"
      << report;
}

TEST_F(SampleClock, ARightClickWhileTheBoxShowsOpensNoWorkshopUnderIt) {
  // The player's right click while the box asks: the box is modal for the
  // player, so the workshop does not open over it (its closing used to take
  // the box from the hall's interface, whose next frame then read the freed
  // box). The box stays and still answers.
  const std::string input = std::string(kAskTheClock) + "300 move 150 120\n305 down right\n307 up right\n" +
                            KeepFrame(400, "still.ppm") + Click(420, kNoX, kButtonY);
  ASSERT_EQ(Play(input, 500), 0);
  const std::string report = Report();
  EXPECT_EQ(report.find("Sample: the tool kit arrives in the workshop."), std::string::npos) << report;
  EXPECT_TRUE(InOrder(report, "Sample: the great clock asks to be wound.",
                      "Sample: the visitor leaves the great clock alone."))
      << report;
  EXPECT_EQ(ErrorLines(report), "");
  EXPECT_GT(CountNear(Kept("still.ppm"), 300, 300, 720, 460, 0xF0E0B0, 8), 300 * 120) << "the box's parchment";
  EXPECT_LT(CountNear(LastFrame(), 300, 300, 720, 460, 0xF0E0B0, 8), 300 * 120) << "the box closed";
}

}  // namespace
