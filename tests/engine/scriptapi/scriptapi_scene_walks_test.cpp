// A scene's walks over its items while the scripts those items call change
// them, on a running core with sprite worlds in a level written with the
// level tool: a sprite's notification ends the scene, destroys another copy
// or makes new ones in the middle of the frame's walk; the scene's leave
// script destroys a copy it lists while its level goes, whichever way the
// level goes; a copy made from its source's notification as a part ends
// goes on where its source goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/base/input.h"
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/items/warp_item.h"
#include "engine/world/scene.h"
#include "tests/engine/scriptapi/script_api_fixture.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/support/panorama_level.h"
#include "tests/support/sprite_level.h"

namespace scriptapi_scene_walks_test {

using namespace panorama_level;
using sprite_level::LoopState;
using sprite_level::Square;

constexpr uint32_t kGreen = 0x10F010, kBlue = 0x1010F0, kYellow = 0xF0F010;

// The cases of the table below reach the fixture from outside it.
class SceneWalks : public scriptapi_test::ScriptApi {
 public:
  using ScriptApi::core_;
  using ScriptApi::Run;
  using ScriptApi::Text;

 protected:
  void WriteData() override {
    for (const auto& [name, tga] : TgaCube("Warp/Room")) PutData(name, tga);
    // Each hook runs once: the first notification of its kind takes it.
    PutData("Scp/Room.scp",
            "ROOM = {}\nfunction ROOM:Initialize() return 1 end\n"
            "function ROOM.UnInitialize() if onLeave then local f = onLeave onLeave = nil f() end return 1 end\n"
            "function ROOM.SpriteNotify(n, a, b) if onHover then local f = onHover onHover = nil f() end end\n"
            "function ROOM.SpriteAnimNotify(n, s, a, b, c)\n"
            "  heard = (heard or '') .. n .. ';'\n"
            "  if onLoop then local f = onLoop onLoop = nil f() end\n"
            "  if onAnim then onAnim(n, a, b) end\n"
            "end\n");
    // The bird is a square at the middle of the front face, which the
    // pointer hovers; the fish one at its corner.
    PutData("Spr/KLaB01.spw", sprite_level::SquareWorld(std::vector<Square>(2, Square{0, 240, 240, 32})));
    PutData("Spr/KLaC01.spw", sprite_level::SquareWorld(std::vector<Square>(2, Square{0, 8, 8, 32})));
    LoopState fly{"Fly", 0, 1, -1, true};
    fly.notifyLoop = true;
    const auto bird = sprite_level::SpriteWorld("Bird", "Spr\\KLaB01.spw", {fly}, "Fly", 1);
    const auto fish = sprite_level::SpriteWorld("Fish", "Spr\\KLaC01.spw", {LoopState{"Swim", 0, 1, -1, true}}, "Swim");
    const std::string pano = "Warp\\Roomft_000.tga";
    // Sources of copies whose parts end at their sprite's last frame: the
    // bird's loop, the gull's start part (told with its loop and end) and
    // the lamp's loop, a plain sprite at the screen's corner; the gull is a
    // square left of the middle.
    PutData("Spr/KLaG01.spw", sprite_level::SquareWorld(std::vector<Square>(2, Square{0, 100, 240, 32, 0xFF000000u | kBlue})));
    PutData("Spr/Lamp.spr", tools::BuildSprite(std::vector<tools::SpriteFrame>(
                                2, tools::SpriteFrame{{16, 16, std::vector<uint32_t>(256, 0xFF000000u | kYellow)}})));
    LoopState gull{"Glide", 0, 1, -1, true};
    gull.framed = gull.notify = true;
    LoopState glow{"Glow", 0, 1, -1, true};
    glow.notifyLoop = true;
    level_tool::Level level = level_test::OneDecor(
        {level_test::Scene("Warp_1", 0, {Panorama("pano", pano), bird, fish}, "Scp\\Room.scp"),
         level_test::Scene("Warp_2", 0,
                           {Panorama("pano", pano), sprite_level::SpriteWorld("Bird", "Spr\\KLaB01.spw", {fly}, "Fly"),
                            sprite_level::SpriteWorld("Gull", "Spr\\KLaG01.spw", {gull}, "Glide"),
                            sprite_level::SpriteWorld("Lamp", "Spr\\Lamp.spr", {glow}, "Glow")},
                           "Scp\\Room.scp")});
    PutData("lvl/town.lvl", level_tool::Write(level));
    level.name = "Castle";
    PutData("lvl/castle.lvl", level_tool::Write(level));
  }
  void SetUp() override {
    ScriptApi::SetUp();
    CWarpItem::ResetStatics();
    CSpwItem::EnableSprites(true);
    // The pointer comes onto the bird only once the scene is entered, for
    // the hover to be told after the hooks are set, wherever an earlier
    // test left it.
    g_mouse.x = g_mouse.y = 0;
    Enter();
  }
  void TearDown() override {
    CWarpItem::ResetStatics();
    ScriptApi::TearDown();
  }

 public:
  // Town's scene, the camera ahead and the pointer on the bird.
  void Enter(const char* scene = "Warp_1") {
    if (!core_->GetCurLevel()) core_->QueueLoadLevel("lvl\\town.lvl");
    core_->QueueSetCurLevel("Town", "Harbour", scene, "");
    core_->RunFrames(3);
    ASSERT_NE(Scene(), nullptr) << Captured();
    auto* pano = dynamic_cast<CWarpItem*>(Scene()->GetSceneItem());
    ASSERT_NE(pano, nullptr);
    CCameraRecord ahead;
    ahead.rotation = CQuaternion(C3DVector(0, 1, 0), 0.0f);
    ahead.fieldOfView = 76.0f * 3.1415927f / 180.0f;
    pano->CenterCameraOn(ahead, false);
    g_mouse.x = core_->GetScreenWidth() / 2;
    g_mouse.y = core_->GetScreenHeight() / 2;
  }
  CScene* Scene() { return core_->GetCurScenePtr(); }
  // Frames until the condition holds, at most 200.
  void RunUntil(const std::function<bool()>& done) {
    for (int n = 0; n < 200 && !done(); ++n) core_->RunFrames(1);
  }
  bool Heard() { return Text("heard") != "<nil>"; }
};

// A case: what is done first, once the scene was entered (none when null);
// the chunk that makes copies and sets the hooks; the frames or commands
// that reach the hook; then what must hold.
struct WalkCase {
  const char* name;
  std::function<void(SceneWalks&)> before;
  const char* setup;
  std::function<void(SceneWalks&)> act;
  std::function<void(SceneWalks&)> check;
};

// The scene's leave script destroyed the copy it listed; Town went.
void CopyLeftWithTown(SceneWalks& t) {
  EXPECT_EQ(t.Text("left"), "1");
  EXPECT_EQ(t.core_->FindItem("Copy_0"), nullptr);
  EXPECT_EQ(t.core_->FindLevel("Town"), nullptr);
}
// Frames until a loop was heard, and two more.
void UntilHeard(SceneWalks& t) {
  t.RunUntil([&t] { return t.Heard(); });
  t.core_->RunFrames(2);
}
// Town entered again beside Castle. A load unloads the levels loaded unless
// a destruction's name is pending: Town's destruction leaves its name.
void BothLevels(SceneWalks& t) {
  t.core_->QueueDestroyLevel("Town");
  t.core_->RunFrames(2);
  t.core_->QueueLoadLevel("lvl\\castle.lvl");
  t.core_->RunFrames(1);
  t.Enter();
  ASSERT_NE(t.core_->FindLevel("Castle"), nullptr);
}
constexpr const char* kCopyLeaves =
    "CreateSpwItemInstance('Bird', 'Copy_0') onLeave = function() left = DestroyItemByName('Copy_0') + 1 end";

class SceneWalkCases : public SceneWalks, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(SceneWalkCases, TheWalkStepsOnlyWhatLivesAndIsListed) {
  const WalkCase& c = GetParam();
  if (c.before) c.before(*this);
  ASSERT_FALSE(HasFatalFailure());
  Run(c.setup);
  c.act(*this);
  c.check(*this);
  // The core goes on, and unloads what is left.
  core_->QueueDestroyAllLevels();
  core_->RunFrames(2);
}

const WalkCase kWalkCases[] = {
    {"HoverEndsTheScene", nullptr, "onHover = function() ended = RestaureWarpStateSceneUnactivate() end",
     [](SceneWalks& t) { t.RunUntil([&t] { return t.Text("ended") != "<nil>"; }); },
     [](SceneWalks& t) {
       ASSERT_NE(t.Text("ended"), "<nil>");
       ASSERT_NE(t.Scene(), nullptr);
       EXPECT_FALSE(t.Scene()->IsActive());
       EXPECT_TRUE(t.Scene()->GetSpriteItems().empty());
     }},
    {"LoopDestroysAnotherCopy", nullptr,
     "heard = nil for i = 0, 2 do CreateSpwItemInstance('Bird', 'Copy_' .. i) end "
     "onLoop = function() DestroySpwItemInstance('Copy_2') end",
     UntilHeard,
     [](SceneWalks& t) {
       ASSERT_TRUE(t.Heard());
       EXPECT_EQ(t.core_->FindItem("Copy_2"), nullptr);
       EXPECT_NE(t.core_->FindItem("Copy_1"), nullptr);
       EXPECT_EQ(t.Scene()->GetSpriteItems().size(), 4u);
     }},
    {"LoopMakesEightCopies", nullptr,
     "heard = nil onLoop = function() for i = 0, 7 do CreateSpwItemInstance('Bird', 'New_' .. i) end end",
     UntilHeard,
     [](SceneWalks& t) {
       ASSERT_TRUE(t.Heard());
       EXPECT_EQ(t.Scene()->GetSpriteItems().size(), 10u);
       EXPECT_NE(t.Scene()->FindItem("New_7"), nullptr);
     }},
    {"LeaveDestroysACopyAsDestroyLevelUnloads", nullptr, kCopyLeaves,
     [](SceneWalks& t) {
       t.core_->QueueDestroyLevel("Town");
       t.core_->RunFrames(2);
     },
     CopyLeftWithTown},
    {"LeaveDestroysACopyAsASwitchLeavesTheLevel", BothLevels, kCopyLeaves,
     [](SceneWalks& t) {
       t.core_->QueueSetCurLevel("Castle", "Harbour", "Warp_1", "");
       t.core_->RunFrames(3);
     },
     [](SceneWalks& t) {
       EXPECT_EQ(t.Text("left"), "1");
       EXPECT_EQ(t.core_->FindItem("Copy_0"), nullptr);
       EXPECT_EQ(std::string(t.core_->GetCurLevelName()), "Castle");
     }},
    {"LeaveDestroysACopyAsDestroyAllFollowsASwitch", BothLevels, kCopyLeaves,
     [](SceneWalks& t) {
       t.core_->QueueSetCurLevel("Castle", "Harbour", "Warp_1", "");
       t.core_->QueueDestroyAllLevels();
       t.core_->RunFrames(2);
     },
     CopyLeftWithTown},
    {"LeaveDestroysACopyAsLoadLevelDestroysThePendingName",
     [](SceneWalks& t) {
       // The name of this destruction stays for the next load.
       t.core_->QueueDestroyLevel("Town");
       t.core_->RunFrames(2);
       t.Enter();
     },
     kCopyLeaves,
     [](SceneWalks& t) {
       t.core_->QueueLoadLevel("lvl\\castle.lvl");
       t.core_->RunFrames(2);
     },
     CopyLeftWithTown},
};

INSTANTIATE_TEST_SUITE_P(Scripts, SceneWalkCases, ::testing::ValuesIn(kWalkCases),
                         [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// A copy made from its source's notification as the source's part ends
// takes the step the source takes next: the loop's first frame, or after
// the start part the loop. It then plays on its own, is told of its own
// loops, draws and is hit where its source is.
TEST_F(SceneWalks, ACopyMadeAsItsSourcesPartEndsGoesOnWhereTheSourceDoes) {
  struct Case {
    const char* source;
    const char* told;  // the notification that makes the copy
    int x, y;          // a pixel of the sprite on the screen
    uint32_t rgb;
  } const cases[] = {{"Bird", "loop", 320, 240, kGreen}, {"Gull", "start", 96, 240, kBlue}, {"Lamp", "loop", 4, 4, kYellow}};
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Run(std::string("source, when, told, made = '") + c.source + "', '" + c.told + "', '', nil\n" +
        "function onAnim(n, start, loop)\n"
        "  local kind = 'end' if start == 1 then kind = 'start' elseif loop == 1 then kind = 'loop' end\n"
        "  told = told .. n .. ':' .. kind .. ';'\n"
        "  if n == source and kind == when and not made then made = CreateSpwItemInstance(n, 'Copy') end\n"
        "end");
    Enter("Warp_2");
    if (HasFatalFailure()) return;
    RunUntil([this] { return Text("type(made)") == "userdata"; });
    auto* copy = dynamic_cast<CSpwItem*>(core_->FindItem("Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->HasState());
    EXPECT_EQ(copy->GetCurrentFrame(), 0) << "the loop's first frame";
    Run("told = ''");
    RunUntil([this] { return Text("told").find("Copy:") != std::string::npos; });
    const std::string told = Text("told");
    const size_t first = told.find("Copy:");
    EXPECT_EQ(first == std::string::npos ? told : told.substr(first, 10), "Copy:loop;") << told;
    // The source hidden, the copy is drawn and hit in its place.
    Run(std::string("SetVisibleItem('") + c.source + "', 0)");
    core_->RunFrames(2);
    EXPECT_TRUE(near(core_->Pixel(c.x, c.y), c.rgb)) << std::hex << core_->Pixel(c.x, c.y);
    EXPECT_EQ(Number("SetMousePos(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ") r_ = IsMouseCollision('Copy')"),
              1);
    Run("DestroyItemByName('Copy') onAnim = nil");
    core_->QueueDestroyAllLevels();
    core_->RunFrames(2);
  }
}

}  // namespace scriptapi_scene_walks_test
