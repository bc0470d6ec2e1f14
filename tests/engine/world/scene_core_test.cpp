// A scene's real items as the scene holds them, on a running core with a
// level written by the level tool: the panorama, zones, sprite worlds and
// named views built from their records, sorted by kind and handed the
// panorama; the views' operations (angles, smooth turns, a missing view);
// the sprite list and the sprite operations' failures. The 3D items' part
// is shown by the 3D item's own scene tests, with real models.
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
#include "engine/world/decor.h"
#include "engine/world/level.h"
#include "engine/world/scene.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/support/core_fixture.h"
#include "tests/support/panorama_level.h"
#include "tests/support/sprite_level.h"

namespace scene_core_test {

using namespace panorama_level;

// A named view turned about the vertical axis by the yaw in degrees.
level_tool::Item Turned(const std::string& name, float degrees, float fieldOfView) {
  const float half = degrees * 3.14159265f / 360.0f;
  const float rotation[4] = {0.0f, std::sin(half), 0.0f, std::cos(half)};
  return View(name, rotation, fieldOfView);
}

class SceneOnCore : public coretest::CoreDataFixture {
 protected:
  SceneOnCore() : CoreDataFixture("sceneoncore") {}
  void SetUp() override {
    CoreDataFixture::SetUp();
    CWarpItem::ResetStatics();
    CZoneItem::EnableZones(true);
    CSpwItem::EnableSprites(true);
    for (const auto& [name, tga] : TgaCube("Warp/Room")) PutData(name, tga);
    PutData("Scp/Global.scp", "trace = ''\nfunction DefaultInitialize() trace = trace .. 'default;' end\n");
    PutData("Scp/Warp_1.scp", "WARP_1 = {}\nfunction WARP_1:Initialize() trace = trace .. 'WARP_1:init;' return 1 end\n"
                              "function WARP_1.UnInitialize() trace = trace .. 'WARP_1:uninit;' return 1 end\n");
    PutData("Spr/KLbA01.spw", sprite_level::SquareWorld({{0, 200, 200}, {0, 204, 200}, {0, 208, 200}}));
    // A second view of the same record name replaces the first.
    level_tool::Item again = Turned("North2", 0.0f, 1.1f);
    again.name = "North";
    const std::string pano = "Warp\\Roomft_000.tga";
    PutData("lvl/town.lvl",
            level_tool::Write(level_test::OneDecor(
                {level_test::Scene("Warp_1", 0,
                                   {Zone("Early", "Town", "Harbour", "Bare"), Panorama("pano", pano),
                                    sprite_level::SpriteWorld("Bird", "Spr\\KLbA01.spw",
                                                              {{"Fly", 0, 2, -1, true}, {"Rest", 0, 0, -1}}, "Fly"),
                                    Turned("North", 0.0f, 1.0f), again, Turned("Left", 29.9f, 1.0f),
                                    Turned("Right", -45.0f, 1.0f), Zone("Door", "Town", "Harbour", "Bare")},
                                   "Scp\\Warp_1.scp"),
                 level_test::Scene("Bare", 0, {})})));
    core_ = new coretest::CProbeCore();
    StartInTown(core_);
    g_mouse.x = core_->GetScreenWidth() / 2;
    g_mouse.y = core_->GetScreenHeight() / 2;
  }
  void TearDown() override {
    CWarpItem::ResetStatics();
    core_ = nullptr;
    CoreDataFixture::TearDown();
  }
  void Enter(const char* scene) {
    core_->QueueSetCurLevel("Town", "Harbour", scene, "");
    core_->RunFrames(3);
    ASSERT_EQ(std::string(core_->GetCurSceneName()), scene) << Captured();
  }
  CScene* Scene() { return core_->GetCurScenePtr(); }
  std::string Global(const char* name) {
    CScriptManager::Value value{};
    int kind = 0;
    return core_->GetScriptManager().GetValueWithName(name, &kind, &value) && kind == 2 && value.text ? value.text : "<none>";
  }

  coretest::CProbeCore* core_ = nullptr;
};

TEST_F(SceneOnCore, RealItemsAreSortedByKindAndHandedThePanorama) {
  CScene* warp = Scene();
  auto* pano = dynamic_cast<CWarpItem*>(warp->GetSceneItem());
  ASSERT_NE(pano, nullptr);
  EXPECT_EQ(pano->GetName(), "pano");
  // Zones and sprite worlds hold the panorama; one listed before it is
  // built without and never hit.
  auto* early = dynamic_cast<CZoneItem*>(warp->FindItem("Early"));
  auto* door = dynamic_cast<CZoneItem*>(warp->FindItem("Door"));
  ASSERT_NE(early, nullptr);
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(early->GetSceneItem(), nullptr);
  EXPECT_EQ(door->GetSceneItem(), pano);
  EXPECT_FALSE(early->HitTest(g_mouse.x, g_mouse.y));
  EXPECT_TRUE(door->HitTest(g_mouse.x, g_mouse.y));
  ASSERT_EQ(warp->GetSpriteItems().size(), 1u);
  auto* bird = dynamic_cast<CSpwItem*>(warp->GetSpriteItems().front());
  ASSERT_NE(bird, nullptr);
  ASSERT_NE(bird->GetSpriteWorld(), nullptr);
  EXPECT_EQ(bird->GetSpriteWorld()->GetTarget(), pano);
  EXPECT_EQ(warp->GetOtherItems().size(), 2u);
  EXPECT_TRUE(warp->Get3DItems().empty());
  // Views are kept by record name, the last of a name wins, and they are
  // not among the items a name finds.
  ASSERT_EQ(warp->GetViews().size(), 3u);
  auto* north = dynamic_cast<CViewItem*>(warp->GetViews().at("North"));
  ASSERT_NE(north, nullptr);
  EXPECT_EQ(north->GetName(), "North2");
  ASSERT_NE(north->GetViewRecord(), nullptr);
  EXPECT_FLOAT_EQ(north->GetViewRecord()->fieldOfView, 1.1f);
  EXPECT_EQ(warp->FindItem("North"), nullptr);
  EXPECT_EQ(Global("trace"), "default;WARP_1:init;");

  // Leaving: the old scene lets everything go before the next one starts.
  core_->GetScriptManager().DoString("trace = ''");
  Enter("Bare");
  EXPECT_FALSE(warp->IsActive());
  EXPECT_EQ(warp->GetSceneItem(), nullptr);
  EXPECT_TRUE(warp->GetSpriteItems().empty());
  EXPECT_TRUE(warp->GetViews().empty());
  EXPECT_TRUE(warp->GetOtherItems().empty());
  EXPECT_EQ(Global("trace"), "WARP_1:uninit;default;");
}

TEST_F(SceneOnCore, ViewsTurnThePanoramaAndMeasureAngles) {
  CScene* scene = Scene();
  CLevel* town = core_->GetCurLevel();
  ASSERT_NE(town, nullptr);
  ASSERT_TRUE(town->SetView("North", false));
  EXPECT_FLOAT_EQ(CWarpItem::GetCamera().m_fieldOfView, 1.1f);
  EXPECT_EQ(town->AngleToView("North", false), 0.0f);
  // Whole degrees, signed by the side.
  EXPECT_EQ(std::abs(town->AngleToView("Left", false)), 29.0f);
  EXPECT_EQ(town->AngleToView("Left", false), -town->AngleToView("Right", false) * 29.0f / 45.0f);
  EXPECT_EQ(town->AngleToView("Left", true), 0.0f);
  Captured().clear();
  EXPECT_EQ(town->AngleToView("Missing", false), 0.0f);
  EXPECT_NE(Captured().find("Erreur( CScene \\ AngleToView ):Erreur view introuvable !\n"), std::string::npos);
  EXPECT_FALSE(town->SetView("Missing", false));
  EXPECT_NE(Captured().find("Erreur( CScene \\ View ):Erreur view introuvable !\n"), std::string::npos);

  // A smooth turn runs until it is stopped; the camera then stands still.
  ASSERT_TRUE(town->SetView("Right", true));
  EXPECT_FALSE(scene->IsSmoothViewDone());
  scene->StopSmoothView();
  EXPECT_TRUE(scene->IsSmoothViewDone());
  scene->SetCameraView(CQuaternion(0.0f, 0.0f, 0.0f, 1.0f), C3DVector(0.0f, 0.0f, 0.0f), 1.2f);
  EXPECT_FLOAT_EQ(scene->GetCameraFOV(), 1.2f);
  EXPECT_EQ(town->AngleToView("North", false), 0.0f);

  // Without a panorama the camera queries leave what the caller preset.
  Enter("Bare");
  CQuaternion rotation(0.1f, 0.2f, 0.3f, 0.4f);
  C3DVector position(5.0f, 6.0f, 7.0f);
  float fov = 9.0f;
  Scene()->GetCameraView(rotation, position, fov);
  EXPECT_EQ(rotation.x, 0.1f);
  EXPECT_EQ(position.z, 7.0f);
  EXPECT_EQ(fov, 0.0f);
}

TEST_F(SceneOnCore, TheSpriteListTakesOnlySpritesAndMissingSpritesAreLogged) {
  CScene* scene = Scene();
  auto* bird = dynamic_cast<CSpwItem*>(scene->FindItem("Bird"));
  ASSERT_NE(bird, nullptr);
  EXPECT_TRUE(scene->PlayAnimSprite("Bird", "Rest", 1));
  EXPECT_EQ(bird->GetCurrentStateName(), "Rest");
  EXPECT_TRUE(scene->PauseAnimSprite("Bird", true));
  EXPECT_TRUE(bird->IsPaused());
  Captured().clear();
  EXPECT_FALSE(scene->PlayAnimSprite("Dog", "Run", 1));
  EXPECT_EQ(scene->StopAnimSprite("Dog"), -1);
  EXPECT_FALSE(scene->PauseAnimSprite("Dog", true));
  EXPECT_NE(Captured().find("Erreur( CScene \\ PlayAnimSprite ):Erreur Animation introuvable (Dog Run) !\n"),
            std::string::npos)
      << Captured();
  EXPECT_NE(Captured().find("Erreur( CScene \\ StopAnimSprite ):Erreur Animation introuvable !\n"), std::string::npos);

  // A copy of the sprite joins the list and leaves it; a zone is not taken.
  CSpwItem* copy = bird->Clone("Copy", scene);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(scene->AddSpriteItem(copy));
  EXPECT_TRUE(scene->AddSpriteItem(scene->FindItem("Door")));
  EXPECT_EQ(scene->GetSpriteItems().size(), 2u);
  EXPECT_TRUE(scene->RemoveSpriteItem(copy));
  EXPECT_EQ(scene->GetSpriteItems().size(), 1u);
  delete copy;
}

}  // namespace scene_core_test
