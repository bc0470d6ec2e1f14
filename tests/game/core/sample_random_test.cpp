// The bundled sample under random input, room by room: the real program,
// headless, given a seeded script of random moves, clicks of both buttons,
// wheel turns and keys in every room of the sample, with the ways from one
// room to the next taken between them. It must neither crash nor stop
// drawing: the run ends by its frame limit, every frame presented, and the
// log shows each way taken.
#include <random>
#include <sstream>

#include "tests/game/core/sample_fixture.h"

namespace fs = std::filesystem;

namespace {

using sampletest::SamplePlay;

constexpr int kWidth = 1024, kHeight = 768;

// The screen rectangle [left, right) x [top, bottom).
struct Area {
  int left, top, right, bottom;
  bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Where the pointer leaves a panorama's view still: inside the middle of
// the screen (a tenth of each side turns the view), with a pixel to spare.
constexpr Area kStill{104, 78, 920, 690};
constexpr Area kWholeScreen{0, 0, kWidth, kHeight};

// An input script written event by event, its frames counted from `start`.
struct Script {
  std::ostringstream text;
  int start = 0;
  void Line(int frame, const std::string& event) { text << start + frame << " " << event << "\n"; }
  void Move(int frame, int x, int y) { Line(frame, "move " + std::to_string(x) + " " + std::to_string(y)); }
  // Lines "FRAME event", their frames counted from `start`.
  void Lines(const char* lines) {
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      int frame = 0;
      std::string event;
      words >> frame >> std::ws;
      std::getline(words, event);
      Line(frame, event);
    }
  }
  // The pointer moved, the button pressed ten frames later (the room has
  // seen the pointer over what it clicks) and released two after that.
  void Click(int frame, int x, int y, const char* button = "left") {
    Move(frame, x, y);
    Line(frame + 10, std::string("down ") + button);
    Line(frame + 12, std::string("up ") + button);
  }
};

// What random input can leave open in a room is closed, with clicks on
// places where the first view of every room has nothing that leads
// anywhere: the space bar skips lines and the cinematic; "No" answers a
// box (the great clock's, the rope's); in the hall, the parting retort ends
// the portrait's conversation; a right click opens the workshop (or steps
// back out of what is open in it, or walks away from the portrait) and its
// "Back" button closes it. Round after round, for whatever the first one
// opened.
int Settle(Script& s, int rounds, bool talk) {
  int frame = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int i = 0; i < 3; ++i) s.Line(frame + 20 * i, "key space");
    s.Click(frame + 60, 700, 502);             // the box's "No"
    if (talk) s.Click(frame + 80, 300, 674);  // the second retort: goodbye
    for (int i = 0; i < 3; ++i) s.Line(frame + 100 + 20 * i, "key space");
    s.Click(frame + 160, 150, 120, "right");  // on a bare wall, high on the left
    s.Click(frame + 200, 910, 686);           // the workshop's "Back"
    frame += 240;
  }
  return frame;
}

// A room of the sample as the run goes through them: its random input (the
// frames of it, where the pointer goes, where no click goes: the room's
// ways out, as its first view shows them), the rounds settling what that
// input opened, and the way to the next room with the log line that shows
// it was taken. A new room is one more line, its way in from the line
// before. Before the last room the view never turns by the screen's edges
// (it turns by the game's clock while the pointer is there, so a turn timed
// in frames would reach a different place on a machine of another speed):
// a way is a click on what the room's view shows, a sign that turns the
// view to a named view, or the hall's turn round (the pointer at the middle
// of the bottom edge, a named view at once). The last room's random input
// goes anywhere, turning the view, through any door.
struct Room {
  const char* name;
  int frames;
  Area pointer;
  std::vector<Area> noClick;
  int settle;  // rounds
  bool talk;   // the portrait's conversation may be open
  const char* way;  // input lines, their frames counted from the way's start
  int wayFrames;
  const char* taken;
};

// The hall's turn round: the pointer to the middle of the bottom edge and
// back into the still middle.
#define TURN_ROUND(at, back) #at " move 512 760\n" #back " move 512 384\n"

const std::vector<Room>& Rooms() {
  static const std::vector<Room> rooms = {
      // The opening card and the menus; New game and Quit are left alone,
      // and Back on the options page (in the gap between two buttons of the
      // main page) brings the main page back. In the new game the workshop
      // is opened at once: the first time, the tool kit arrives in it (a
      // while, the workshop deaf to its buttons) and it closes by itself,
      // so that no settling round later finds the workshop busy.
      {"menus", 300, kWholeScreen, {{380, 416, 644, 472}, {380, 626, 644, 682}}, 0, false,
       "0 move 512 624\n10 down left\n12 up left\n"     // Back
       "30 move 512 444\n40 down left\n42 up left\n"   // New game
       "100 move 150 120\n110 down right\n112 up right\n",  // the workshop
       400, "Sample: the tool kit arrives in the workshop."},
      // The hall, facing the study's door (with the portrait and the great
      // clock beside it) and the sign over the clock; turned round, the
      // notes board on the wall behind fills the view.
      {"hall", 350, kStill, {{330, 40, 700, 730}, {760, 60, 1024, 160}}, 2, true,
       TURN_ROUND(0, 2) "15 move 512 384\n25 down left\n27 up left\n", 45, "Sample: the house's notes are open."},
      // The house's notes, a page over the hall, its "Close" button left
      // alone (and the hall's turn round under it).
      {"notes", 200, {0, 0, kWidth, 740}, {{750, 660, 890, 710}}, 0, false,
       "0 move 816 684\n10 down left\n12 up left\n", 30, "Sample: the house's notes were closed."},
      // The hall facing the notes board: turned round, the sign over the
      // great clock turns the view to the arch in the east wall.
      {"hall, facing the notes", 0, kStill, {}, 0, false,
       TURN_ROUND(0, 2) "20 move 890 110\n30 down left\n32 up left\n"
       "70 move 512 500\n74 down left\n76 up left\n",
       110, "Sample: the music room is entered"},
      // The music room, a fixed view, its door back right of the mirror.
      {"music room", 250, kWholeScreen, {{745, 272, 880, 650}}, 1, false,
       "0 move 810 450\n10 down left\n12 up left\n", 40, "Sample: the visitor leaves the music room."},
      // The hall facing the arch: turned round to the study's door.
      {"hall, facing the arch", 0, kStill, {}, 0, false,
       TURN_ROUND(0, 2) "20 move 500 400\n30 down left\n32 up left\n", 60,
       "Sample: the hall's DoorStudy was clicked."},
      // The study, facing its wall ahead: the torn plan (taking it turns
      // the view) and the sign to the tower are left alone; the sign turns
      // the view to the east door, the stairs up to the tower.
      {"study", 200, kStill, {{530, 490, 680, 768}, {690, 100, 940, 250}}, 1, false,
       "0 move 780 180\n10 down left\n12 up left\n"
       "40 move 512 384\n50 down left\n52 up left\n",
       100, "Sample: the visitor is in the tower."},
      // The tower: its window (which turns the view to the sky) and its
      // stair door down, on the left, are left alone until the door is taken.
      {"tower", 250, kStill, {{360, 100, 635, 480}, {100, 170, 330, 700}}, 1, false,
       "0 move 200 450\n10 down left\n12 up left\n", 40, "Sample: the stairs lead down to the study."},
      // Last, the study, facing the tower's door, and wherever the random
      // input goes from there: the view turns, and its doors may be taken.
      {"study, facing the tower's door", 200, kWholeScreen, {}, 0, false, nullptr, 0, nullptr},
  };
  return rooms;
}

#undef TURN_ROUND

// The keys a player may press; the quit keys (Alt+F4) are left out.
constexpr const char* kKeys[] = {"space", "enter", "tab", "a", "z", "k", "one", "up", "down", "left", "right",
                                 "f1", "f2", "f5", "backspace", "comma", "period", "escape", "pageDown"};

// Random input from frame 0 to `frames`: moves within `pointer`, clicks
// (none in `noClick`), wheel turns and keys.
void RandomInput(Script& s, std::mt19937& random, int frames, const Area& pointer, const std::vector<Area>& noClick) {
  const auto within = [&](int from, int size) { return from + int(random() % unsigned(size)); };
  int x = kWidth / 2, y = kHeight / 2;
  for (int frame = 0; frame < frames - 2; frame += 2 + int(random() % 6)) {
    switch (random() % 6) {
      case 0:
      case 1:
        x = within(pointer.left, pointer.right - pointer.left);
        y = within(pointer.top, pointer.bottom - pointer.top);
        s.Move(frame, x, y);
        break;
      case 2: {
        const bool barred = std::any_of(noClick.begin(), noClick.end(), [&](const Area& a) { return a.Holds(x, y); });
        if (barred) break;
        const char* button = random() % 4 == 0 ? "right" : "left";
        s.Line(frame, std::string("down ") + button);
        s.Line(frame + 1, std::string("up ") + button);
        break;
      }
      case 3: s.Line(frame, "wheel " + std::to_string(int(random() % 5) - 2)); break;
      default: s.Line(frame, std::string("key ") + kKeys[random() % std::size(kKeys)]); break;
    }
  }
}

TEST_F(SamplePlay, RandomInputInEveryRoomNeverStopsTheProgram) {
  // ORVEX_RANDOM_SEED plays another script (a failure names its seed).
  uint32_t seed = 20261214;
  if (const char* other = std::getenv("ORVEX_RANDOM_SEED"); other && *other) seed = uint32_t(std::stoul(other));
  SCOPED_TRACE("seed " + std::to_string(seed) + " (ORVEX_RANDOM_SEED)");
  std::mt19937 random(seed);
  Script script;
  for (const Room& room : Rooms()) {
    RandomInput(script, random, room.frames, room.pointer, room.noClick);
    script.start += room.frames;
    script.start += Settle(script, room.settle, room.talk);
    if (room.way) {
      script.Lines(room.way);
      script.start += room.wayFrames;
    }
  }
  const int frames = script.start;
  ASSERT_GE(frames, 3000);
  const fs::path frameLog = dir_.path() / "frames.txt";
  setenv("ORVEX_FRAME_LOG", frameLog.c_str(), 1);
  // The longest run of the suite: a slow machine gets the test's whole time.
  const int code = Play(script.text.str(), frames);
  unsetenv("ORVEX_FRAME_LOG");
  ASSERT_EQ(code, 0) << "the run crashed or stopped drawing; its report:\n" << Report();
  // Every frame was presented, the last one as the limit's.
  std::ifstream log(frameLog);
  int presented = 0;
  for (std::string line; std::getline(log, line);) ++presented;
  EXPECT_EQ(presented, frames);
  EXPECT_EQ(LastFrame().width, kWidth);
  // Each way was taken, one after the other.
  const std::string report = Report();
  size_t at = 0;
  for (const Room& room : Rooms()) {
    if (!room.taken) continue;
    const size_t found = report.find(room.taken, at);
    EXPECT_NE(found, std::string::npos) << "the way out of the " << room.name << "\n" << report;
    if (found != std::string::npos) at = found;
  }
}

}  // namespace
