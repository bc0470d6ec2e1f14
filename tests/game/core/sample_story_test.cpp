// The story of the bundled sample played by the real program, headless:
// the portrait's voiced conversation with its retort choices, the midnight
// cinematic that follows it, and a save made in play and loaded in a new
// run. Lines of a conversation end on the space bar here, well before
// their time runs out, so that each step falls on a known frame.
#include <sys/stat.h>

#include "tests/game/core/sample_fixture.h"

namespace {

using sampletest::CountNear;
using sampletest::InOrder;
using sampletest::Near;
using sampletest::Picture;
using sampletest::SamplePlay;

// New game, then a click on the clockmaker's portrait, left of the hall's
// door (the hall's first view).
constexpr char kTalk[] =
    "200 move 512 444\n205 down left\n207 up left\n"
    "240 move 170 350\n250 down left\n252 up left\n";
// The greeting's two lines skipped, then the first retort ("What is that
// great clock...") clicked, its two lines skipped: the cinematic starts.
constexpr char kAskAboutTheClock[] =
    "300 key space\n330 key space\n"
    "380 move 300 652\n390 down left\n392 up left\n"
    "430 key space\n460 key space\n";

class SampleStory : public SamplePlay {
 protected:
  // A run that clicks "Load game" on the menus, kept ten frames before the
  // click; its exit code.
  int LoadGameFromTheMenus() {
    return Play(KeepFrame(190, "menus.ppm") + "200 move 512 514\n205 down left\n207 up left\n", 280);
  }
  // Whether the game's message box lies over the middle of the menus at the
  // end of that run: most pixels there changed since the menus were kept.
  bool ShowsTheBoxOverTheMenus() const {
    const Picture menus = Kept("menus.ppm");
    const Picture last = LastFrame();
    int changed = 0;
    for (int y = 300; y < 470; ++y)
      for (int x = 312; x < 712; ++x) changed += Near(menus.At(x, y), last.At(x, y), 8) ? 0 : 1;
    return changed > 400 * 170 / 4;
  }
};

TEST_F(SampleStory, ThePortraitGreetsInItsColourThenWaitsForARetortOrARightClick) {
  // One run, its steps kept on the way: the greeting (frame 272), the
  // retorts offered (420), then a right click and the hall's door.
  ASSERT_EQ(Play(std::string(kTalk) + KeepFrame(272, "greeting.ppm") + "300 key space\n330 key space\n" +
                     KeepFrame(420, "retorts.ppm") +
                     "430 move 600 300\n440 down right\n442 up right\n"
                     "470 move 500 400\n490 down left\n492 up left\n",
                 520),
            0);
  const std::string report = Report();
  // Twenty frames after the click the first line is voiced and its
  // subtitle is shown in the clockmaker's colour in the dialogue area at
  // the bottom of the screen.
  Picture shown = Kept("greeting.ppm");
  EXPECT_GT(CountNear(shown, 174, 600, 850, 730, 0xF0C878, 24), 50) << "the greeting's subtitle";
  EXPECT_NE(report.find("Sample: Clockmaker says line 300."), std::string::npos) << report;

  // Both greeting lines skipped: the retorts are offered as two light lines
  // in the area, and the portrait waits as long as it takes.
  shown = Kept("retorts.ppm");
  EXPECT_GT(CountNear(shown, 174, 640, 480, 662, 0xE6E6E6, 30), 40) << "the first retort";
  EXPECT_GT(CountNear(shown, 174, 663, 480, 685, 0xE6E6E6, 30), 20) << "the second retort";
  EXPECT_EQ(CountNear(shown, 174, 600, 850, 730, 0xF0C878, 24), 0) << "no subtitle any more";
  EXPECT_TRUE(InOrder(report, "Clockmaker says line 301.", "Sample: the portrait waits for an answer.")) << report;

  // A right click instead of a retort leaves the conversation, and the hall
  // answers clicks again: its door leads to the study.
  EXPECT_TRUE(InOrder(report, "Sample: the visitor walks away from the portrait.",
                      "Sample: the conversation with the portrait ended."))
      << report;
  EXPECT_TRUE(InOrder(report, "the conversation with the portrait ended.", "Sample: the hall's DoorStudy was clicked."))
      << report;
  EXPECT_EQ(report.find("chose the retort"), std::string::npos) << report;
}

TEST_F(SampleStory, TheChosenRetortMakesTheClockStrikeAndASaveMadeThenIsLoadedInANewRun) {
  // Before any save, "Load game" on the menus says so and the menus stay.
  ASSERT_EQ(Play("200 move 512 514\n205 down left\n207 up left\n", 240), 0);
  EXPECT_NE(Report().find("Sample: there is no saved game to load."), std::string::npos) << Report();
  EXPECT_EQ(LastFrame().At(385, 514), 0xD8C090u) << "the menus' Load game button";

  // The conversation up to the cinematic (kept at frame 478), skipped with
  // the space bar, then through the door to the study, where the space bar
  // saves.
  ASSERT_EQ(Play(std::string(kTalk) + kAskAboutTheClock + KeepFrame(478, "cinematic.ppm") +
                     "490 key space\n520 move 500 400\n540 down left\n542 up left\n600 key space\n",
                 640),
            0);
  std::string report = Report();
  // The retort clicked starts its subject, which the dialogue script hears;
  // its lines played, the conversation ends and the hall starts the
  // cinematic: the clock face in the middle of a black screen, with a
  // subtitle below.
  EXPECT_TRUE(InOrder(report, "Sample: the visitor chose the retort Clock.", "Sample: Visitor says line 310."))
      << report;
  EXPECT_TRUE(InOrder(report, "Sample: Clockmaker says line 311.", "Sample: the conversation with the portrait ended."))
      << report;
  EXPECT_NE(report.find("Sample: the great clock strikes midnight."), std::string::npos) << report;
  EXPECT_EQ(report.find("Erreur( CCore \\ PlayVideo )"), std::string::npos) << report;
  const Picture cinematic = Kept("cinematic.ppm");
  EXPECT_TRUE(Near(cinematic.At(452, 408), 0xF0E0B0, 24)) << std::hex << cinematic.At(452, 408) << " the clock's face";
  EXPECT_TRUE(Near(cinematic.At(100, 384), 0x000000, 8)) << std::hex << cinematic.At(100, 384) << " around the movie";
  EXPECT_GT(CountNear(cinematic, 0, 690, 1024, 750, 0xFFFFFF, 40), 40) << "the subtitle";
  EXPECT_TRUE(InOrder(report, "Sample: the cinematic ended.", "Sample: the hall's DoorStudy was clicked.")) << report;
  EXPECT_NE(report.find("Sample: the game was saved in the Study."), std::string::npos) << report;
  const std::string save = sampletest::ReadText(Profile() / "Save.000");
  ASSERT_FALSE(save.empty());
  for (const char* part : {"The clockmaker's house - Study", "SAMPLE_PLACE", "SAMPLE_TOLD", "Clock"})
    EXPECT_NE(save.find(part), std::string::npos) << part;
  // Its thumbnail is the study as the last frame showed it: after the
  // header's name, date and user value, its size and rows of blue, green,
  // red and a fourth byte, mostly the brown walls.
  auto int32At = [&save](size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | uint8_t(save.at(at + size_t(k)));
    return int32_t(v);
  };
  size_t at = 8;
  at += 4 + size_t(int32At(at));
  at += 4 + size_t(int32At(at));
  ASSERT_EQ(save.substr(at, 3), "USR");
  at += 7;
  const int32_t w = int32At(at), h = int32At(at + 4);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  ASSERT_GE(save.size(), at + 8 + size_t(w) * size_t(h) * 4);
  int brown = 0;
  for (int32_t i = 0; i < w * h; ++i) {
    const size_t p = at + 8 + size_t(i) * 4;
    brown += int(uint8_t(save[p + 2])) > int(uint8_t(save[p])) + 16;
  }
  EXPECT_GT(brown, w * h / 2) << w << "x" << h;

  // A new run: "Load game" opens the study, its brown walls where the
  // hall's are grey-blue, with what the visitor was told.
  ASSERT_EQ(Play("200 move 512 514\n205 down left\n207 up left\n", 300), 0);
  report = Report();
  EXPECT_NE(report.find("Sample: the saved game was loaded in the Study, clock asked about: 1."), std::string::npos)
      << report;
  const Picture last = LastFrame();
  for (const auto& [x, y] : {std::pair{100, 384}, std::pair{900, 200}, std::pair{512, 700}}) {
    const uint32_t p = last.At(x, y);
    EXPECT_GT(int(p >> 16), int(p & 0xFF) + 16) << std::hex << p << " at " << std::dec << x << "," << y;
  }
}

}  // namespace

namespace {

// Replaces the first `from` of the save with `to`; false when it is not there.
bool Damage(const std::filesystem::path& path, const std::string& from, const std::string& to) {
  std::string save = sampletest::ReadText(path);
  const size_t at = save.find(from);
  if (at == std::string::npos) return false;
  save.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << save;
  return true;
}

std::string Int32(uint32_t n) { return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)}; }

std::string Counted(const std::string& text) { return Int32(uint32_t(text.size())) + text; }

TEST_F(SampleStory, ADamagedSaveLeavesTheGamePlayable) {
  // A new game saved in the hall.
  ASSERT_EQ(Play("200 move 512 444\n205 down left\n207 up left\n300 key space\n", 330), 0);
  ASSERT_NE(Report().find("Sample: the game was saved in the Hall."), std::string::npos) << Report();
  const std::filesystem::path save = Profile() / "Save.000";

  // A number stored under the scripts' table SampleSave: the table stays,
  // the rest of the save loads, and saving goes on working.
  ASSERT_TRUE(Damage(save, Counted("bNotesMoine"), Counted("SampleSave")));
  ASSERT_EQ(Play("200 move 512 514\n205 down left\n207 up left\n300 key space\n", 330), 0);
  std::string report = Report();
  EXPECT_NE(report.find("Sample: the saved game was loaded in the Hall"), std::string::npos) << report;
  EXPECT_EQ(report.find("attempt to index"), std::string::npos) << report;
  EXPECT_NE(report.find("la variable SampleSave contient une valeur de type table"), std::string::npos) << report;
  EXPECT_NE(report.find("Sample: the game was saved in the Hall."), std::string::npos) << report;

  // A save naming a scene the house does not have is not loaded: the menus
  // stay, and nothing logs a missing scene frame after frame.
  ASSERT_TRUE(Damage(save, Counted("CurScene") + Counted("Hall"), Counted("CurScene") + Counted("Hxll")));
  ASSERT_EQ(Play("200 move 512 514\n205 down left\n207 up left\n", 280), 0);
  report = Report();
  EXPECT_NE(report.find("Sample: the saved game cannot be loaded."), std::string::npos) << report;
  EXPECT_NE(report.find("lieu inexistant"), std::string::npos) << report;
  EXPECT_EQ(report.find("iterateur de scene invalide"), std::string::npos) << report;
  EXPECT_EQ(LastFrame().At(385, 514), 0xD8C090u) << "the menus' Load game button";
}

// A save that names no place of the sample, neither by the warp state nor
// by the room's name, is not loaded: the menus say so in the game's message
// box, the program goes on and nothing logs an error of the scripts or a
// missing scene.
TEST_F(SampleStory, ASaveThatNamesNoRoomIsSaidOnScreenAndTheMenusStay) {
  ASSERT_EQ(Play("200 move 512 444\n205 down left\n207 up left\n300 key space\n", 330), 0);
  ASSERT_NE(Report().find("Sample: the game was saved in the Hall."), std::string::npos) << Report();
  const std::filesystem::path save = Profile() / "Save.000";
  const std::string good = sampletest::ReadText(save);
  // The warp state's names, made names of nothing the sample reads.
  auto withoutWarpState = [&save, &good] {
    std::ofstream(save, std::ios::binary | std::ios::trunc) << good;
    for (const char* name : {"CurLevelFile", "CurLevel", "CurDecor", "CurScene"}) {
      std::string other = name;
      other.back() = '_';
      if (!Damage(save, Counted(name), Counted(other))) return false;
    }
    return true;
  };
  const struct {
    const char* what;
    std::string from, to;
  } cases[] = {
      {"no room's name either", Counted("SAMPLE_PLACE"), Counted("SAMPLE_PLAC_")},
      {"a room's name the sample does not have", Counted("SAMPLE_PLACE") + Counted("Hall"),
       Counted("SAMPLE_PLACE") + Counted("Hxll")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(withoutWarpState());
    ASSERT_TRUE(Damage(save, c.from, c.to));
    ASSERT_EQ(LoadGameFromTheMenus(), 0);
    const std::string report = Report();
    EXPECT_NE(report.find("Sample: the saved game cannot be loaded."), std::string::npos) << report;
    EXPECT_EQ(report.find("table index is nil"), std::string::npos) << report;
    EXPECT_EQ(report.find("iterateur de scene invalide"), std::string::npos) << report;
    EXPECT_EQ(report.find("the saved game was loaded"), std::string::npos) << report;
    // The box lies over the middle of the menus.
    EXPECT_TRUE(ShowsTheBoxOverTheMenus());
  }
}

// A save file that is there but whose header cannot be read is a save that
// cannot be loaded, said in the message box over the menus like any other;
// only when there is no file at all do the menus say nothing (see the first
// "Load game" above). A named pipe in place of the save, which no one
// writes, is such a file too: the game is not held waiting for a writer.
TEST_F(SampleStory, ASaveFileWhoseHeaderCannotBeReadIsSaidOnScreen) {
  // The header as the game writes it: mark, version, entry count, name,
  // date, then the game's user value.
  const std::string name = "The clockmaker's house - Hall";
  const std::string header = "SAV\x01" + Int32(0) + Counted(name) + Counted("01/02/2026 10:20:30") + "USR" + Int32(0);
  const size_t dateAt = 12 + name.size();
  const struct {
    const char* what;
    std::string bytes;
    bool pipe = false;  // a named pipe instead of a file of the bytes
  } cases[] = {
      {"an empty file", ""},
      {"a file cut within its first bytes", header.substr(0, 6)},
      {"a wrong mark", "SAW" + header.substr(3)},
      {"a damaged name length", header.substr(0, 8) + Int32(0x7FFFFFFFu) + header.substr(12)},
      {"a damaged date length", header.substr(0, dateAt) + Int32(0xFFFFFFF0u) + header.substr(dateAt + 4)},
      {"a named pipe", "", true},
  };
  const std::filesystem::path save = Profile() / "Save.000";
  std::filesystem::create_directories(Profile());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(save);
    if (c.pipe)
      ASSERT_EQ(mkfifo(save.c_str(), 0600), 0);
    else
      std::ofstream(save, std::ios::binary) << c.bytes;
    // The program's error output, for the pipe's line.
    errorsTo_ = c.pipe ? dir_.path() / "errors.txt" : std::filesystem::path();
    // The run ends on its last frame: one that stops presenting frames is
    // stopped and answers -1.
    ASSERT_EQ(LoadGameFromTheMenus(), 0) << (c.pipe ? sampletest::ReadText(errorsTo_) : "");
    const std::string report = Report();
    EXPECT_NE(report.find("Sample: the saved game cannot be loaded."), std::string::npos) << report;
    EXPECT_EQ(report.find("Sample: there is no saved game to load."), std::string::npos) << report;
    // Why: the header does not read, or the pipe is not opened.
    if (c.pipe)
      EXPECT_NE(sampletest::ReadText(errorsTo_).find("is not a regular file; it is not opened"), std::string::npos)
          << sampletest::ReadText(errorsTo_);
    else
      EXPECT_NE(report.find("Erreur ( CSaveManager \\ Load ) : Fichier de sauvegarde endommage ou incomplet"),
                std::string::npos)
          << report;
    EXPECT_TRUE(ShowsTheBoxOverTheMenus());
  }
}

}  // namespace
