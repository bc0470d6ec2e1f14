// The game's view options on a running game core in a panorama level
// written with the level tool: the speed step (the "SetSpeed" command and the
// profile's nWarpSpeed) sets how fast the panorama turns with the pointer at
// the screen's edge, "RestaureCam" brings back the stored view at the next
// change of place, and "SetHandleIsolatedZone" decides whether zones that lead
// nowhere known show the target cursor on the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/items/items_seams.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/scriptapi/script_api.h"
#include "engine/world/scene.h"
#include "game/core/game_core.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/support/core_fixture.h"
#include "tests/support/panorama_level.h"
#include "tools/sprite/sprite_writer.h"

namespace {

using namespace panorama_level;
using GameProbe = coretest::CProbeCoreOf<CGameCore>;

// The yaw of the panorama camera's forward axis, degrees.
float Yaw() {
  CQuaternion q;
  CWarpItem::GetCamera().m_frame.GetRotation(q, CFrame::s_pRootFrame);
  const C3DVector f = RotateVector(q, C3DVector(0, 0, 1));
  return std::atan2(f.x, f.z) * 180.0f / 3.1415927f;
}

// A view turned by the yaw in degrees.
CCameraRecord Turned(float degrees) {
  CCameraRecord view;
  view.rotation = CQuaternion(C3DVector(0, 1, 0), degrees * 3.1415927f / 180.0f);
  view.fieldOfView = 76.0f * 3.1415927f / 180.0f;
  return view;
}

class GameOptionsOnCore : public coretest::CoreDataFixture {
 protected:
  GameOptionsOnCore() : CoreDataFixture("gameoptions") {}
  void SetUp() override {
    CoreDataFixture::SetUp();
    InstallScriptApi();
    CWarpItem::ResetStatics();
    for (const auto& [name, tga] : TgaCube("Warp/Room")) PutData(name, tga);
    PutData("Scp/Room.scp", "ROOM = {}\nfunction ROOM:Initialize() return 1 end\n"
                            "function ROOM.UnInitialize() return 1 end\n");
    const std::string pano = "Warp\\Roomft_000.tga";
    PutData("lvl/town.lvl",
            level_tool::Write(level_test::OneDecor(
                {level_test::Scene("Warp_1", 0, {Panorama("pano", pano), Zone("Lost", "Town", "UNKNOW", "Warp_2")},
                                   "Scp\\Room.scp"),
                 level_test::Scene("Warp_2", 0, {Panorama("pano", pano)}, "Scp\\Room.scp")})));
    core_ = new GameProbe();
    SetCoreInstance(core_);
    CCoreCreateParams params = Params(new coretest::CLabelInterface());
    ASSERT_TRUE(core_->Create(&params)) << Captured();
    core_->CreateProfile("Profile1");
    ASSERT_TRUE(core_->SetProfile("Profile1"));
    core_->QueueLoadLevel("lvl\\town.lvl");
    core_->QueueSetCurLevel("Town", "Harbour", "Warp_1", "");
    core_->RunFrames(3);
    ASSERT_NE(Pano(), nullptr) << Captured();
    Centre();
  }
  void TearDown() override {
    CZoneItem::SetTargetCursorMode(0);
    CWarpItem::ResetStatics();
    core_ = nullptr;
    CoreDataFixture::TearDown();
  }
  CWarpItem* Pano() {
    CScene* scene = core_->GetCurScenePtr();
    return scene ? dynamic_cast<CWarpItem*>(scene->GetSceneItem()) : nullptr;
  }
  // The pointer in the middle of the screen, where the view stands still.
  void Centre() {
    g_mouse.x = core_->GetScreenWidth() / 2;
    g_mouse.y = core_->GetScreenHeight() / 2;
  }
  std::string Command(const char* name, const char* argument = "") {
    const char* answer = core_->SendCommand(name, argument);
    return answer ? answer : "<none>";
  }
  void Script(const char* text) { ASSERT_EQ(core_->GetScriptManager().DoString(text), 0) << text << Captured(); }
  void ChangePlace(const char* scene) {
    const std::string text = std::string("SetStateLevel('Town', 'Harbour', '") + scene + "', '')";
    Script(text.c_str());
    core_->RunFrames(3);
    ASSERT_EQ(std::string(core_->GetCurSceneName()), scene);
  }

  GameProbe* core_ = nullptr;
};

// Degrees turned per second of game time with the pointer at the left edge,
// and the last frame's pixels.
struct Turn {
  double degreesPerSecond = 0.0;
  std::vector<uint32_t> pixels;
};

TEST_F(GameOptionsOnCore, TheSpeedStepSetsHowFastThePanoramaTurnsAtTheEdge) {
  // The profile's step and the command both reach the panorama.
  core_->SetProfileVar("Profile1", "nWarpSpeed", "4");
  ASSERT_TRUE(core_->SetProfile("Profile1"));
  EXPECT_FLOAT_EQ(CWarpItem::GetSpeed(), 2.5f);
  EXPECT_FLOAT_EQ(CWarpItem::GetMouseVelocity(), 3.0f);
  EXPECT_EQ(Command("SetSpeed", "1"), "<none>");
  EXPECT_FLOAT_EQ(CWarpItem::GetSpeed(), 0.5f);
  EXPECT_FLOAT_EQ(CWarpItem::GetMouseVelocity(), 1.5f);
  Command("SetSpeed", "7");
  EXPECT_FLOAT_EQ(CWarpItem::GetSpeed(), 0.5f);

  auto turn = [this](const char* step) {
    Turn out;
    Command("SetSpeed", step);
    Pano()->CenterCameraOn(Turned(0.0f), false);
    Centre();
    core_->RunFrames(1);
    // The first frame at the edge turns by the time since the last one;
    // the rate is measured from there, between two frames' updates.
    g_mouse.x = 0;
    core_->RunFrames(1);
    const double start = GetItemsHost()->GetGameTime();
    const float startYaw = Yaw();
    core_->RunFrames(4);
    const double seconds = GetItemsHost()->GetGameTime() - start;
    out.degreesPerSecond = seconds > 0.0 ? std::fabs(Yaw() - startYaw) / seconds : 0.0;
    out.pixels = core_->pixels;
    Centre();
    return out;
  };
  const Turn slow = turn("0"), fast = turn("4");
  ASSERT_GT(slow.degreesPerSecond, 0.0);
  // Ten times the speed turns clearly faster over the frames' own game
  // time (the camera eases after the view, so not ten times as fast).
  const double ratio = fast.degreesPerSecond / slow.degreesPerSecond;
  EXPECT_GT(ratio, 2.0);
  EXPECT_NE(slow.pixels, fast.pixels);
}

TEST_F(GameOptionsOnCore, RestaureCamBringsBackTheStoredViewAtTheNextChange) {
  Pano()->CenterCameraOn(Turned(60.0f), false);
  Script("SaveWarpState()");
  Pano()->CenterCameraOn(Turned(0.0f), false);
  // Without the command a change keeps the view as it is.
  ChangePlace("Warp_2");
  EXPECT_NEAR(Yaw(), 0.0f, 0.5f);
  EXPECT_EQ(Command("RestaureCam"), "<none>");
  EXPECT_NEAR(Yaw(), 0.0f, 0.5f);
  ChangePlace("Warp_1");
  EXPECT_NEAR(Yaw(), 60.0f, 0.5f);
  // Used once.
  Pano()->CenterCameraOn(Turned(0.0f), false);
  ChangePlace("Warp_2");
  EXPECT_NEAR(Yaw(), 0.0f, 0.5f);
}

TEST_F(GameOptionsOnCore, SetHandleIsolatedZoneSwitchesTheZonesTargetCursor) {
  // The normal cursor is yellow, the target cursor blue; both 8 x 8 at the
  // pointer, which stands over the zone that leads nowhere known.
  auto flat = [](uint32_t argb) { return tools::SpriteFrame{{8, 8, std::vector<uint32_t>(64, argb)}, 0, 0}; };
  PutData("Cur/Arrow.spr", tools::BuildSprite({flat(0xFFFFFF00)}));
  PutData("Cur/Target.spr", tools::BuildSprite({flat(0xFF0000FF)}));
  Script("SetCursor(8, 'Cur\\\\Arrow.spr') SetCursor(9, 'Cur\\\\Target.spr')");
  const int x = core_->GetScreenWidth() / 2 + 3, y = core_->GetScreenHeight() / 2 + 3;
  const struct {
    const char* argument;
    float yaw;
    uint32_t cursor;
  } cases[] = {{"0", 0.0f, 0x0000FF}, {"1", 0.0f, 0xFFFF00}, {"0", 0.0f, 0x0000FF},
               {"x", 0.0f, 0x0000FF}, {"0", 180.0f, 0xFFFF00}};
  for (const auto& c : cases) {
    EXPECT_EQ(Command("SetHandleIsolatedZone", c.argument), "<none>");
    EXPECT_EQ(CZoneItem::IsTargetCursorShown(), c.argument[0] != '1') << c.argument;
    // Looking back, the pointer is off the zone.
    Pano()->CenterCameraOn(Turned(c.yaw), false);
    core_->RunFrames(2);
    EXPECT_EQ(core_->Pixel(x, y), c.cursor) << c.argument << " " << c.yaw;
  }
}

}  // namespace
