// A scene's walks over its items while the scripts those items call change
// them, on a running core with sprite worlds in a level written with the
// level tool: a sprite's notification ends the scene, destroys another copy
// or makes new ones in the middle of the frame's walk; the scene's leave
// script destroys a copy it lists while its level goes, whichever way the
// level goes.
#include <gtest/gtest.h>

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
    level_tool::Level level = level_test::OneDecor(
        {level_test::Scene("Warp_1", 0, {Panorama("pano", pano), bird, fish}, "Scp\\Room.scp")});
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
  void Enter() {
    if (!core_->GetCurLevel()) core_->QueueLoadLevel("lvl\\town.lvl");
    core_->QueueSetCurLevel("Town", "Harbour", "Warp_1", "");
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

}  // namespace scriptapi_scene_walks_test
