// The clock tower, the sample's second level, played by the real program:
// from the menus through the hall and the study up to the tower, whose
// panorama is a JP6 cube picture with sprite worlds on its faces, and back
// down; then a game saved in the tower loaded in a new run. Frames of the
// run chosen by the input script are kept, to compare moments of one run.
#include <algorithm>
#include <regex>

#include "tests/game/core/sample_fixture.h"

namespace {

using namespace sampletest;

// The tower's colours as its cube picture gives them back: the dusk in the
// window, the stair door's wood, the night sky of the open roof, the brass
// of the key on its nail (or its glint).
constexpr uint32_t kDusk = 0x5070B0, kWood = 0x4A2E1C, kNight = 0x142040, kBrass = 0xD8C090, kGlint = 0xF8E8B0;

// New game; through the hall's door into the study, where the sign on the
// wall ahead turns the view to the east door, which leads up to the tower;
// there the pointer rests on the stair door down.
constexpr char kUpToTheTower[] =
    "200 move 512 444\n205 down left\n207 up left\n"
    "240 move 500 400\n260 down left\n262 up left\n"
    "290 move 780 180\n292 down left\n294 up left\n"
    "330 move 512 384\n332 down left\n334 up left\n"
    "336 move 200 450\n";
// The key on its nail is taken, the game saved; the window turns the view
// up to the stars, a click on them turns it back, and the stair door leads
// down to the study.
constexpr char kInTheTower[] =
    "632 move 703 500\n634 down left\n636 up left\n"
    "650 key space\n"
    "680 move 512 300\n682 down left\n684 up left\n"
    "740 move 512 384\n742 down left\n744 up left\n"
    "780 move 200 450\n782 down left\n784 up left\n";
constexpr int kBackInTheStudy = 840;
// Kept moments: the wall ahead while the pointer rests on the stair door,
// then with the key just taken, and the view up to the stars. The frame of
// the object just taken fades in and out by the clock (three seconds), so
// frames are kept from the take to the way down, close enough to catch it
// shown at any frame rate.
constexpr int kResting[] = {400, 440, 480, 520, 560, 600};
constexpr int kKeyTaken = 660, kUpToTheSky = 720, kAfterTheTake = 640, kTakeEvery = 5;
static_assert((kKeyTaken - kAfterTheTake) % kTakeEvery == 0 && (kUpToTheSky - kAfterTheTake) % kTakeEvery == 0,
              "both among the kept frames");

// The pixels of a rectangle, to tell two moments apart.
std::vector<uint32_t> Area(const Picture& picture, int left, int top, int right, int bottom) {
  std::vector<uint32_t> area;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) area.push_back(picture.At(x, y));
  return area;
}

// How many different pictures the rectangle shows across the shots.
size_t DistinctAreas(const std::vector<Picture>& shots, int left, int top, int right, int bottom) {
  std::vector<std::vector<uint32_t>> seen;
  for (const Picture& shot : shots) {
    std::vector<uint32_t> area = Area(shot, left, top, right, bottom);
    if (std::find(seen.begin(), seen.end(), area) == seen.end()) seen.push_back(std::move(area));
  }
  return seen.size();
}

class SampleTower : public SamplePlay {
 protected:
  // The wall ahead of the tower: the window's dusk and the stair door.
  static bool FacingTheTowersWall(const Picture& p) {
    return Near(p.At(400, 120), kDusk, 16) && Near(p.At(200, 620), kWood, 16);
  }
  // The key's bow on its nail, as it is or as it glints.
  static bool KeyOnTheWall(const Picture& p) {
    return Near(p.At(703, 499), kBrass, 24) || Near(p.At(703, 499), kGlint, 24);
  }
};

TEST_F(SampleTower, TheTowerIsClimbedPlayedInAndLeft) {
  std::string input = std::string(kUpToTheTower) + kInTheTower;
  for (int frame : kResting) input += KeepFrame(frame);
  for (int frame = kAfterTheTake; frame < kBackInTheStudy; frame += kTakeEvery) input += KeepFrame(frame);
  ASSERT_EQ(Play(input, kBackInTheStudy), 0);
  const std::string report = Report();
  for (const auto& [first, second] : {
           std::pair{"Sample: the sign points to the stairs behind the east door.",
                     "Sample: the study's DoorTower was clicked."},
           std::pair{"Sample: the stairs lead up to the tower.", "Sample: the visitor is in the tower."},
           std::pair{"Sample: the visitor is in the tower.", "Sample: CleTour was taken."},
           std::pair{"Sample: CleTour was taken.", "Sample: the game was saved in the Tower."},
           std::pair{"Sample: the tower's Window was clicked.", "Sample: the view turns up to the Sky."},
           std::pair{"Sample: the view turns up to the Sky.", "Sample: the view turns back Ahead."},
           std::pair{"Sample: the tower's DoorStudy was clicked.", "Sample: the stairs lead down to the study."}})
    EXPECT_TRUE(InOrder(report, first, second)) << first << " then " << second << "\n" << report;
  EXPECT_EQ(report.find("CJP6Loader"), std::string::npos) << report;
  // The swallow's pass ends in a tic of its family: the lantern (member C)
  // flares up.
  EXPECT_NE(report.find("Sample: the swallow's pass starts the tic TWC Flare."), std::string::npos) << report;

  // The lantern's anchor, the database's node of its name, falls on the
  // lantern's picture on the screen.
  std::smatch anchor;
  ASSERT_TRUE(std::regex_search(report, anchor, std::regex("the lantern's anchor is at (\\d+), (\\d+) on the screen")))
      << report;
  const int ax = std::stoi(anchor[1]), ay = std::stoi(anchor[2]);
  EXPECT_TRUE(ax > 680 && ax < 770 && ay > 232 && ay < 368) << ax << ", " << ay;

  // The wall ahead while the pointer rests on the stair door: the JP6 faces
  // drawn, the swallow crossing the window and the ring over the door
  // turning through its frames (both play by the clock, so the moments differ).
  std::vector<Picture> resting;
  for (int frame : kResting) {
    resting.push_back(Kept(frame));
    const Picture& shot = resting.back();
    EXPECT_TRUE(FacingTheTowersWall(shot) && KeyOnTheWall(shot)) << "frame " << frame;
    EXPECT_GT(CountNear(shot, 190, 440, 210, 460, 0xF0E0B0, 24) + CountNear(shot, 180, 430, 220, 470, kBrass, 24) +
                  CountNear(shot, 180, 430, 220, 470, kGlint, 24),
              20)
        << "the ring at the pointer, frame " << frame;
  }
  EXPECT_GE(DistinctAreas(resting, 370, 90, 624, 470), 2u) << "the swallow in the window";
  EXPECT_GE(DistinctAreas(resting, 180, 430, 220, 470), 2u) << "the ring over the stair door";
  // The key, taken, is gone from its nail and shown in the frame of the
  // object just taken, at the top right.
  const Picture taken = Kept(kKeyTaken);
  EXPECT_TRUE(FacingTheTowersWall(taken));
  EXPECT_FALSE(KeyOnTheWall(taken));
  int keyInTheFrame = 0;
  for (int frame = kAfterTheTake; frame < kBackInTheStudy; frame += kTakeEvery)
    keyInTheFrame = std::max(keyInTheFrame, CountNear(Kept(frame), 880, 10, 1015, 130, kBrass, 30));
  EXPECT_GT(keyInTheFrame, CountNear(resting.back(), 880, 10, 1015, 130, kBrass, 30) + 500)
      << "the key in the taken object's frame";
  // The view turned up to the stars: the open roof fills the screen.
  EXPECT_GT(CountNear(Kept(kUpToTheSky), 0, 0, 1024, 768, kNight, 16), 1024 * 768 / 2);

  // Down in the study the visitor faces the tower's door on its east wall.
  const Picture last = LastFrame();
  EXPECT_TRUE(Near(last.At(512, 500), kWood, 12)) << std::hex << last.At(512, 500);
  EXPECT_TRUE(Near(last.At(352, 500), kBrass, 12)) << std::hex << last.At(352, 500) << " the door's frame";
  const uint32_t wall = last.At(100, 500);
  EXPECT_GT(int(wall >> 16), int(wall & 0xFF) + 16) << std::hex << wall << " the study's brown wall";

  // The save holds the place, the key's flag and the key in the workshop.
  const std::string save = ReadText(Profile() / "Save.000");
  for (const char* part : {"The clockmaker's house - Tower", "SAMPLE_TOWER_KEY", "CleTour"})
    EXPECT_NE(save.find(part), std::string::npos) << part;

  // A new run: "Load game" opens the tower, where the key is gone.
  ASSERT_EQ(Play("200 move 512 514\n205 down left\n207 up left\n", 290), 0);
  const std::string loaded = Report();
  EXPECT_TRUE(InOrder(loaded, "Sample: the saved game was loaded in the Tower", "Sample: the visitor is in the tower."))
      << loaded;
  const Picture tower = LastFrame();
  EXPECT_TRUE(FacingTheTowersWall(tower)) << std::hex << tower.At(400, 120) << " " << tower.At(200, 620);
  EXPECT_FALSE(KeyOnTheWall(tower)) << std::hex << tower.At(703, 499);
}

// The tower's script carries the lantern, a sprite of the scene, then
// hides it: the scene deletes it at its next drawing, and the drag lets it
// go first. The click that follows, on the stair door, drops nothing.
TEST_F(SampleTower, ALanternCarriedThenHiddenIsDroppedFromTheDrag) {
  ReplaceScript("Tower.scp", ReadText(fs::path(ORVEX_SAMPLE_SOURCES) / "Scp" / "Tower.scp") + R"(
TOWER_UPDATES = 0
TOWER_UPDATE = TOWER.Update
function TOWER.Update(elapsed)
  TOWER_UPDATES = TOWER_UPDATES + 1
  if TOWER_UPDATES == 100 then
    SetDraggedItem("Lantern")
    Log("Sample: the lantern is carried (" .. (GetDraggedItemName() or "nothing") .. ").\n")
  elseif TOWER_UPDATES == 110 then
    AddIgnoredItem("Lantern")
    Log("Sample: the lantern is hidden.\n")
  elseif TOWER_UPDATES == 120 then
    Log("Sample: the drag holds " .. (GetDraggedItemName() or "nothing") .. ".\n")
  end
  return TOWER_UPDATE(elapsed)
end
)");
  const std::string input = std::string(kUpToTheTower) + "520 move 200 450\n522 down left\n524 up left\n";
  ASSERT_EQ(Play(input, 700), 0) << Report();
  const std::string report = Report();
  EXPECT_TRUE(InOrder(report, "Sample: the lantern is carried (Lantern).", "Sample: the lantern is hidden."))
      << report;
  EXPECT_TRUE(InOrder(report, "Sample: the lantern is hidden.", "Sample: the drag holds nothing.")) << report;
  EXPECT_TRUE(InOrder(report, "Sample: the drag holds nothing.", "Sample: the tower's DoorStudy was clicked."))
      << report;
}

}  // namespace
