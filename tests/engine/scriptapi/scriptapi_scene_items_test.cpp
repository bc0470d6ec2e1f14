// The scene's items as a running core sees them, in a level written with the
// level tool: named views turn the panorama camera to their angles and field
// of view (the script functions, a change of place that names a view, the
// angle to a view and a flare's light); a zone tells the scene's script once
// when the pointer comes onto it and once when it leaves; a scene kept in
// the scene cache, left and entered again, hands its kept zone and sprite
// world the panorama built anew.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/items/view_item.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/render3d/lens_flare.h"
#include "engine/world/scene.h"
#include "tests/engine/scriptapi/script_api_fixture.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/support/panorama_level.h"
#include "tools/sprite/sprite_writer.h"

namespace {

using namespace panorama_level;

constexpr float kRightFov = 0.9f, kAheadFov = 1.2f;

// The yaw of the panorama camera's forward axis, degrees.
float Yaw() {
  CQuaternion q;
  CWarpItem::GetCamera().m_frame.GetRotation(q, CFrame::s_pRootFrame);
  const C3DVector f = RotateVector(q, C3DVector(0, 0, 1));
  return std::atan2(f.x, f.z) * 180.0f / 3.1415927f;
}

class SceneItemsOnCore : public scriptapi_test::ScriptApi {
 protected:
  void WriteData() override {
    for (const auto& [name, tga] : TgaCube("Warp/Room")) PutData(name, tga);
    // The scene script hears the zones: name, entered or left, clicked.
    PutData("Scp/Room.scp",
            "ROOM = {}\nfunction ROOM:Initialize() return 1 end\nfunction ROOM.UnInitialize() return 1 end\n"
            "function ROOM.ZoneClicNotify(n, a, b) zones = (zones or '') .. n .. a .. b .. ';' return 0 end\n");
    std::vector<tools::WorldFrame> world;
    for (int i = 0; i < 4; ++i)
      world.push_back({{tools::WorldPart{0, 100 + 4 * i, 100, {8, 8, std::vector<uint32_t>(64, 0xFF10F010)}}}});
    PutData("Spr/BiRd01.spw", tools::BuildWorld(world, 512));
    const std::string pano = "Warp\\Roomft_000.tga";
    const float ahead[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float right[4] = {0.0f, 0.70710678f, 0.0f, 0.70710678f};
    PutData("lvl/town.lvl",
            level_tool::Write(level_test::OneDecor(
                {level_test::Scene("Warp_1", 0,
                                   {Panorama("pano", pano), View("Ahead", ahead, kAheadFov),
                                    View("Right", right, kRightFov), Zone("Door", "Town", "Harbour", "Warp_2"),
                                    Sprite("Bird", "Spr\\BiRd01.spw", "Fly", 0, 3)},
                                   "Scp\\Room.scp"),
                 level_test::Scene("Warp_2", 0, {Panorama("pano", pano), View("Ahead", ahead, kAheadFov)},
                                   "Scp\\Room.scp")})));
  }
  void SetUp() override {
    ScriptApi::SetUp();
    // Zones and sprites answer the mouse whatever an earlier test of this
    // program switched off.
    CWarpItem::ResetStatics();
    CZoneItem::EnableZones(true);
    CSpwItem::EnableSprites(true);
    Enter("Warp_1");
    g_mouse.x = core_->GetScreenWidth() / 2;
    g_mouse.y = core_->GetScreenHeight() / 2;
  }
  void TearDown() override {
    CWarpItem::ResetStatics();
    ScriptApi::TearDown();
  }
  void Enter(const char* scene, const char* view = "") {
    if (!core_->GetCurLevel()) core_->QueueLoadLevel("lvl\\town.lvl");
    core_->QueueSetCurLevel("Town", "Harbour", scene, view);
    core_->RunFrames(3);
    ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
    ASSERT_EQ(std::string(core_->GetCurSceneName()), scene);
  }
  CScene* Scene() { return core_->GetCurScenePtr(); }
  // The zones' notifications since the last call.
  std::string Zones() {
    const std::string heard = Text("zones or ''");
    Run("zones = nil");
    return heard;
  }
  // The camera's field of view is the view's until the panorama draws
  // again with its focal setting.
  void ExpectView(float yaw, float fov, const char* what) {
    EXPECT_NEAR(Yaw(), yaw, 0.5f) << what;
    EXPECT_NEAR(CWarpItem::GetCamera().m_fieldOfView, fov, 1e-4f) << what;
  }
};

TEST_F(SceneItemsOnCore, NamedViewsTurnTheCameraToTheirAnglesAndFieldOfView) {
  auto* view = dynamic_cast<CViewItem*>(Scene()->GetViews().at("Right"));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetViewRecord(), nullptr);
  EXPECT_FLOAT_EQ(view->GetViewRecord()->fieldOfView, kRightFov);

  const int cx = core_->GetScreenWidth() / 2, cy = core_->GetScreenHeight() / 2;
  Run("SetCameraView('Ahead', 0)");
  ExpectView(0.0f, kAheadFov, "Ahead");
  EXPECT_NEAR(std::fabs(Number("GetCameraAngleToView('Right', 0)")), 90.0, 1.0);
  core_->RunFrames(1);
  const uint32_t ahead = core_->Pixel(cx, cy);
  EXPECT_NE(ahead, 0u);

  Run("SetCameraView('Right', 0)");
  ExpectView(90.0f, kRightFov, "Right");
  EXPECT_EQ(Number("GetCameraAngleToView('Right', 0)"), 0);
  core_->RunFrames(1);
  // Another face of the cube fills the middle of the screen.
  EXPECT_NE(core_->Pixel(cx, cy), ahead);
  EXPECT_NE(core_->Pixel(cx, cy), 0u);

  // A change of place that names a view shows it; so does a change of decor.
  Enter("Warp_2");
  Run("SetStateLevel('Town', 'Harbour', 'Warp_1', 'Right')");
  core_->RunFrames(2);
  ASSERT_EQ(std::string(core_->GetCurSceneName()), "Warp_1");
  EXPECT_NEAR(Yaw(), 90.0f, 0.5f);
  Run("SetStateDecor('Harbour', 'Warp_1', 'Ahead')");
  core_->RunFrames(2);
  EXPECT_NEAR(Yaw(), 0.0f, 0.5f);

  // A flare whose light is a view stands where the view looks: off the
  // screen while the camera looks ahead, in the middle once it looks there.
  CLensFlare* flare = core_->CreateLensFlare("sun");
  flare->lightDummy = "Right";
  flare->Update();
  EXPECT_FALSE(flare->onScreen);
  Run("SetCameraView('Right', 0)");
  flare->Update();
  EXPECT_TRUE(flare->onScreen);
  EXPECT_NEAR(flare->lightX, core_->GetScreenWidth() / 2.0f, 2.0f);
  EXPECT_NEAR(flare->lightY, core_->GetScreenHeight() / 2.0f, 2.0f);
  core_->DeleteLensFlare("sun");
}

TEST_F(SceneItemsOnCore, AZoneTellsOfTheMouseComingAndGoingOncePerCrossing) {
  // The zone fills the view ahead; looking right, it is out of sight.
  Run("SetCameraView('Right', 0)");
  core_->RunFrames(2);
  Zones();
  for (int crossing = 0; crossing < 2; ++crossing) {
    Run("SetCameraView('Ahead', 0)");
    core_->RunFrames(4);
    EXPECT_EQ(Zones(), "Door10;") << crossing;
    EXPECT_EQ(core_->GetHoverItemName(), "ZCNDoor");
    Run("SetCameraView('Right', 0)");
    core_->RunFrames(4);
    EXPECT_EQ(Zones(), "Door00;") << crossing;
    EXPECT_EQ(core_->GetHoverItemName(), "");
  }
}

TEST_F(SceneItemsOnCore, ACachedSceneEnteredAgainGivesItsKeptItemsTheNewPanorama) {
  Run("SetCameraView('Ahead', 0) CacheScene('Warp_1')");
  auto* door = dynamic_cast<CZoneItem*>(Scene()->FindItem("Door"));
  auto* bird = dynamic_cast<CSpwItem*>(Scene()->FindItem("Bird"));
  ASSERT_NE(door, nullptr);
  ASSERT_NE(bird, nullptr);
  ASSERT_NE(bird->GetSpriteWorld(), nullptr);
  EXPECT_EQ(door->GetSceneItem(), Scene()->GetSceneItem());
  EXPECT_EQ(bird->GetSpriteWorld()->GetTarget(), Scene()->GetSceneItem());

  for (int round = 0; round < 2; ++round) {
    Enter("Warp_2", "Ahead");
    // Left behind in the cache, they hold no panorama.
    EXPECT_EQ(door->GetSceneItem(), nullptr);
    EXPECT_EQ(bird->GetSpriteWorld()->GetTarget(), nullptr);
    Zones();
    Enter("Warp_1", "Ahead");
    // The same items, over the panorama built for this visit: the zone is
    // hit through it and the sprite world draws onto its faces.
    ASSERT_EQ(Scene()->FindItem("Door"), door);
    ASSERT_EQ(Scene()->FindItem("Bird"), bird);
    EXPECT_EQ(door->GetSceneItem(), Scene()->GetSceneItem());
    EXPECT_EQ(bird->GetSpriteWorld()->GetTarget(), Scene()->GetSceneItem());
    core_->RunFrames(3);
    EXPECT_EQ(Zones(), "Door10;") << round;
  }
  Run("FlushScene('Warp_1')");
  Enter("Warp_2");
}

}  // namespace
