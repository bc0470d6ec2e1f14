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
// anywhere: the space bar skips lines and the cinematic; "No" answers the
// great clock's box; the parting retort ends the portrait's conversation;
// a right click opens the workshop (or steps back out of what is open in
// it, or walks away from the portrait) and its "Back" button closes it.
// Twice, for whatever the first round opened.
int Settle(Script& s) {
  int frame = 0;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3; ++i) s.Line(frame + 20 * i, "key space");
    s.Click(frame + 60, 700, 502);        // the box's "No"
    s.Click(frame + 80, 300, 674);        // the second retort: goodbye
    for (int i = 0; i < 3; ++i) s.Line(frame + 100 + 20 * i, "key space");
    s.Click(frame + 160, 150, 384, "right");  // on a bare wall
    s.Click(frame + 200, 910, 686);       // the workshop's "Back"
    frame += 240;
  }
  return frame;
}

// A room of the sample as the run goes through them: its random input (the
// frames of it, where the pointer goes, where no click goes: the room's
// ways out, as its first view shows them), the settling of what that input
// opened, and the way to the next room with the log line that shows it was
// taken. A new room is one more line, its way in from the line before.
// Before the last room the view never turns: the view turns by the game's
// clock while the pointer is at the screen's edge, so a way is a click on
// what the room's first view shows (a turn timed in frames would reach a
// different place on a machine of another speed). The last room's random
// input goes anywhere, turning the view, through any door.
struct Room {
  const char* name;
  int frames;
  Area pointer;
  std::vector<Area> noClick;
  bool settle;
  const char* way;  // input lines, their frames counted from the way's start
  int wayFrames;
  const char* taken;
};

const std::vector<Room>& Rooms() {
  static const std::vector<Room> rooms = {
      // The opening card and the menus; New game and Quit are left alone,
      // and Back on the options page (in the gap between two buttons of the
      // main page) brings the main page back.
      {"menus", 300, kWholeScreen, {{380, 416, 644, 472}, {380, 626, 644, 682}}, false,
       "0 move 512 624\n10 down left\n12 up left\n"     // Back
       "30 move 512 444\n40 down left\n42 up left\n",  // New game
       90, "Sample: a new game starts in the hall."},
      // The study's door, in the middle of the hall's first view.
      {"hall", 700, kStill, {{330, 40, 700, 730}}, true, "0 move 500 400\n10 down left\n12 up left\n", 60,
       "Sample: the hall's DoorStudy was clicked."},
      // Last, the study and wherever the random input goes from there: the
      // view turns, and its door back to the hall (on the wall to the left)
      // may be taken, and the hall's again.
      {"study", 1600, kWholeScreen, {}, false, nullptr, 0, nullptr},
  };
  return rooms;
}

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
    if (room.settle) script.start += Settle(script);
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
  const int code = Play(script.text.str(), frames, 840);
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
