// The scene's items as a running core sees them, in a level written with the
// level tool: named views turn the panorama camera to their angles and field
// of view (the script functions, a change of place that names a view, the
// angle to a view and a flare's light); a zone tells the scene's script once
// when the pointer comes onto it and once when it leaves; a scene kept in
// the scene cache, left and entered again, hands its kept zone and sprite
// world the panorama built anew; the mask and the TGA pictures scripts make
// are drawn over the scene without their key colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/input.h"
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/items/view_item.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/render/dd_surface.h"
#include "engine/render3d/lens_flare.h"
#include "engine/ui/picture_items.h"
#include "engine/world/scene.h"
#include "tests/engine/scriptapi/script_api_fixture.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/engine/world/scene_cache_orders.h"
#include "tests/support/panorama_level.h"
#include "tools/sprite/sprite_writer.h"

namespace scriptapi_scene_items_test {

using namespace panorama_level;

constexpr float kRightFov = 0.9f, kAheadFov = 1.2f;

// Colours that 5- and 6-bit channels hold exactly; the key is magenta.
constexpr uint32_t kGreen = 0x00F800, kBlue = 0x0000F8, kWhite = 0xF8F8F8, kKey = 0xFF00FF;

// A TGA of w x h pixels, top row first: colour-mapped (8-bit indices into a
// 24-bit colour map of the distinct colours) or true colour (24 bits).
std::string Tga(int32_t w, int32_t h, bool mapped, const std::function<uint32_t(int, int)>& rgbAt) {
  std::vector<uint32_t> colours;
  std::string pixels;
  auto put = [](std::string& out, uint32_t rgb) { out += {char(rgb & 0xFF), char((rgb >> 8) & 0xFF), char(rgb >> 16)}; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t rgb = rgbAt(x, y);
      if (!mapped) {
        put(pixels, rgb);
        continue;
      }
      auto found = std::find(colours.begin(), colours.end(), rgb);
      if (found == colours.end()) found = colours.insert(colours.end(), rgb);
      // Index 0 stands for transparent black in a colour map: left unused.
      pixels += char(1 + (found - colours.begin()));
    }
  const int32_t entries = mapped ? int32_t(colours.size()) + 1 : 0;
  std::string out(18, '\0');
  out[1] = mapped ? 1 : 0;
  out[2] = mapped ? 1 : 2;
  out[5] = char(entries), out[6] = char(entries >> 8);
  out[7] = mapped ? 24 : 0;
  out[12] = char(w), out[13] = char(w >> 8), out[14] = char(h), out[15] = char(h >> 8);
  out[16] = mapped ? 8 : 24;
  out[17] = 0x20;
  if (mapped) {
    put(out, 0);
    for (uint32_t rgb : colours) put(out, rgb);
  }
  return out + pixels;
}

// A core that draws one run-time item over the scene, as a game layer draws
// the pictures its scripts make.
class CPictureCore : public coretest::CProbeCore {
 public:
  void OnLevelItemsUpdated() override {
    coretest::CProbeCore::OnLevelItemsUpdated();
    if (CItem* item = FindItem("Picture")) item->OnPaint();
  }
};

// The yaw of the panorama camera's forward axis, degrees.
float Yaw() {
  CQuaternion q;
  CWarpItem::GetCamera().m_frame.GetRotation(q, CFrame::s_pRootFrame);
  const C3DVector f = RotateVector(q, C3DVector(0, 0, 1));
  return std::atan2(f.x, f.z) * 180.0f / 3.1415927f;
}

class SceneItemsOnCore : public scriptapi_test::ScriptApi {
 protected:
  coretest::CProbeCore* NewCore() override { return new CPictureCore(); }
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
                                   "Scp\\Room.scp"),
                 // Two records of one name for each kind the cache keeps.
                 level_test::Scene("Twins", 0,
                                   {Panorama("pano", pano), Zone("Door", "Town", "Harbour", "Warp_2"),
                                    Zone("Door", "Town", "Harbour", "Warp_2"), View("Ahead", ahead, kAheadFov),
                                    View("Ahead", right, kRightFov), Sprite("Bird", "Spr\\BiRd01.spw", "Fly", 0, 3),
                                    Sprite("Bird", "Spr\\BiRd01.spw", "Fly", 0, 3)},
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

// Records of one name in one scene each hold an item of their own, whatever
// the order of caching, entering, leaving and flushing: none is deleted
// twice or left behind when the level goes.
TEST_F(SceneItemsOnCore, TwinRecordsKeepAnItemEachThroughTheSceneCache) {
  scene_cache_orders::Play(
      *core_, "Warp_2", 7, [this](const char* scene) { Enter(scene); }, [this](const std::string& chunk) { Run(chunk); });
}

TEST_F(SceneItemsOnCore, MaskAndScriptPicturesLeaveTheirKeyColourOut) {
  Run("SetCameraView('Ahead', 0)");
  core_->RunFrames(1);
  const uint32_t scene = core_->Pixel(320, 240);
  ASSERT_NE(scene, 0u);
  // A colour-mapped mask: a green frame around a magenta middle.
  PutData("Pic/Mask.tga", Tga(640, 480, true, [](int x, int y) {
            return x < 40 || x >= 600 || y < 30 || y >= 450 ? kGreen : kKey;
          }));
  Run("CreateMask('Pic\\\\Mask.tga')");
  auto* mask = dynamic_cast<CTgaItem*>(core_->GetMaskItem());
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->GetName(), "Mask");
  EXPECT_EQ(mask->GetPicture().format, CPixelFormat(CPixelFormat::A1R5G5B5));
  EXPECT_NE(mask->GetPicture().GetTexture(), nullptr);
  // A true-colour picture made by the script at the middle: blue on its
  // left, its key colour white on its right.
  PutData("Pic/Dot.tga", Tga(8, 4, false, [](int x, int) { return x < 4 ? kBlue : kWhite; }));
  Run("CreateTgaItem('Picture', 'Pic\\\\Dot.tga', 0.5, 0.5, 248, 248, 248)");
  auto* dot = dynamic_cast<CTgaItem*>(core_->FindItem("Picture"));
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->GetPicture().format, CPixelFormat(CPixelFormat::R5G6B5));
  EXPECT_EQ(dot->GetPicture().GetTexture(), nullptr) << "a device surface";
  EXPECT_FLOAT_EQ(dot->GetW(), 8.0f / 640.0f);

  core_->RunFrames(1);
  auto count = [this](int left, int top, int right, int bottom, uint32_t rgb) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += core_->Pixel(x, y) == rgb;
    return n;
  };
  EXPECT_EQ(count(0, 0, 640, 30, kGreen), 640 * 30);
  EXPECT_EQ(count(600, 30, 640, 450, kGreen), 40 * 420);
  EXPECT_EQ(count(0, 0, 640, 480, kKey) + count(0, 0, 640, 480, 0xF800F8), 0) << "no key colour drawn";
  // The scene shows through the mask's middle and beside the blue half.
  EXPECT_EQ(core_->Pixel(200, 200), scene);
  EXPECT_EQ(count(320, 240, 324, 244, kBlue), 16);
  EXPECT_EQ(count(324, 240, 328, 244, scene), 16);

  // A mask destroyed is no longer drawn; a name outside the data folder
  // makes none and says so.
  Run("DestroyMask() DestroyItemByName('Picture')");
  EXPECT_EQ(core_->GetMaskItem(), nullptr);
  core_->RunFrames(1);
  EXPECT_EQ(count(0, 0, 640, 30, kGreen), 0);
  EXPECT_EQ(core_->Pixel(322, 242), scene);
  Run("CreateMask('..\\\\Mask.tga')");
  EXPECT_EQ(core_->GetMaskItem(), nullptr);
  EXPECT_NE(Captured().find("Erreur( CCore \\ CreateMask ) : Erreur creation tga !"), std::string::npos);
}

}  // namespace scriptapi_scene_items_test
