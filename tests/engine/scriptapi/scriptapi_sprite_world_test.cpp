// Sprite worlds in a real panorama scene: a level written with the level
// tool whose scenes hold sprite-world items, loaded by a running core and
// drawn on the device. The scene sorts them by the distance of their
// anchors and paints the nearest last, the scripts play, stop and fade
// them and make new ones, the decor keeps their states between its scenes,
// and the panorama narrows each face to the part the camera sees; a
// panorama hidden and shown again is the one its items stand in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/sound_entity.h"
#include "engine/base/input.h"
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/world/decor.h"
#include "engine/world/scene.h"
#include "tests/engine/scriptapi/script_api_fixture.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/support/panorama_level.h"
#include "tests/support/pointer_input.h"
#include "tests/support/sprite_level.h"
#include "tools/scene3d/db_writer.h"

namespace {

using namespace panorama_level;
using sprite_level::LoopState;
using sprite_level::Square;
using sprite_level::Tic;

constexpr uint32_t kGreen = 0x10F010, kWhite = 0xF0F0F0, kFaceRed = 0xE02020;

// Whether two colours are within a few steps on every channel.
bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

class SpriteWorlds : public scriptapi_test::ScriptApi {
 protected:
  void WriteData() override {
    for (const auto& [name, tga] : TgaCube("Warp/Room")) PutData(name, tga);
    // The scene script hears the zones: name, entered or left, clicked.
    PutData("Scp/Room.scp",
            "ROOM = {}\nfunction ROOM:Initialize() return 1 end\nfunction ROOM.UnInitialize() return 1 end\n"
            "function ROOM.ZoneClicNotify(n, a, b) zones = (zones or '') .. n .. a .. b .. ';' return 0 end\n");
    // Frames 0 to 9 of the bird show a green square at the middle of the
    // front face, frames 10 to 19 one far to its left; the fish is a white
    // square at the middle.
    std::vector<Square> bird(10, Square{0, 240, 240, 32, 0xFF000000u | kGreen});
    bird.resize(20, Square{0, 8, 240, 32, 0xFF000000u | kGreen});
    PutData("Spr/KLaB01.spw", sprite_level::SquareWorld(bird));
    PutData("Spr/KLaC01.spw", sprite_level::SquareWorld(std::vector<Square>(20, Square{0, 240, 240, 32,
                                                                                          0xFF000000u | kWhite})));
    std::vector<tools::SpriteFrame> frames(2, tools::SpriteFrame{{4, 6, std::vector<uint32_t>(24, 0xFFFFFF00u)}});
    PutData("Spr/Box.spr", tools::BuildSprite(frames));
    // A plain sprite of the scene: flat, drawn on the screen at its corner.
    PutData("Spr/Lamp.spr", tools::BuildSprite(std::vector<tools::SpriteFrame>(
                                4, tools::SpriteFrame{{16, 16, std::vector<uint32_t>(256, 0xFF0000FFu)}})));
    // The bird's own track in this decor puts its anchor 300 units ahead.
    CAnimationRecord ahead;
    ahead.version = 18;
    ahead.name = "Bird";
    ahead.frameCount = 20;
    ahead.linearPositionKeys = {{0, C3DVector(0, 0, 300)}, {19, C3DVector(0, 0, 300)}};
    tools::CDbContent track;
    track.animations.push_back({"Bird", ahead});
    PutData("db/BirdQuay.db", tools::WriteDbFile(track, 18, 18));
    PutData("db/Quay.db", tools::WriteDbFile(tools::CDbContent{}, 18, 18));

    const std::string pano = "Warp\\Roomft_000.tga";
    const auto birdItem = sprite_level::SpriteWorld(
        "Bird", "Spr\\KLaB01.spw", {LoopState{"Away", 10, 19}, LoopState{"Fly", 0, 9, -1, true}}, "Fly");
    const auto lampItem = sprite_level::SpriteWorld("Lamp", "Spr\\Lamp.spr", {LoopState{"Glow", 0, 3, -1, true}}, "Glow");
    const auto fishItem =
        sprite_level::SpriteWorld("Fish", "Spr\\KLaC01.spw", {LoopState{"Swim", 0, 19, -1, true}}, "Swim");
    // A green ring around a clear hole at the middle of the front face.
    std::vector<uint32_t> ring(112 * 112, 0xFF000000u | kGreen);
    for (int y = 32; y < 80; ++y)
      for (int x = 32; x < 80; ++x) ring[size_t(y) * 112 + size_t(x)] = 0;
    PutData("Spr/KLaD01.spw",
            tools::BuildWorld({tools::WorldFrame{{tools::WorldPart{0, 200, 200, {112, 112, ring}}}}}, 512));
    const auto ringItem =
        sprite_level::SpriteWorld("Ring", "Spr\\KLaD01.spw", {LoopState{"Still", 0, 0, -1, true}}, "Still");
    // An arm of the family KL whose pass of ten frames, while it plays
    // "Idle", may make the family's head (member M) blink once a second.
    PutData("Spr/KLaA01.spw", sprite_level::SquareWorld(std::vector<Square>(10, Square{1, 40, 40, 8})));
    PutData("Spr/KLaM01.spw", sprite_level::SquareWorld(std::vector<Square>(6, Square{1, 80, 40, 8})));
    const auto armItem = sprite_level::SpriteWorld(
        "Arm", "Spr\\KLaA01.spw",
        {LoopState{"Rest", 0, 9, -1, true}, LoopState{"Idle", 0, 9, -1, false, {Tic{"M_Blink", 100, 1000}}}}, "Rest");
    const auto headItem = sprite_level::SpriteWorld(
        "Head", "Spr\\KLaM01.spw",
        {LoopState{"Idle", 0, 1}, LoopState{"Stand", 4, 5, -1, true}, LoopState{"Blink", 2, 3, -1, false, {}, true}},
        "Stand");
    PutData("lvl/town.lvl",
            level_tool::Write(level_test::OneDecor(
                {level_test::Scene("Warp_1", 0, {Panorama("pano", pano), lampItem, birdItem, fishItem}, "Scp\\Room.scp"),
                 level_test::Scene("Warp_2", 0, {Panorama("pano", pano), birdItem}, "Scp\\Room.scp"),
                 level_test::Scene("Warp_3", 0, {Panorama("pano", pano), ringItem}, "Scp\\Room.scp"),
                 level_test::Scene("Warp_4", 0, {Panorama("pano", pano), armItem, headItem}, "Scp\\Room.scp"),
                 // A zone beside the bird; a zone listed before its panorama.
                 level_test::Scene("Warp_5", 0, {Panorama("pano", pano), birdItem, Zone("Gate", "Town", "Harbour", "Warp_1")},
                                   "Scp\\Room.scp"),
                 level_test::Scene("Warp_6", 0, {Zone("Gate", "Town", "Harbour", "Warp_1"), Panorama("pano", pano)},
                                   "Scp\\Room.scp")},
                "Quay")));
  }
  void SetUp() override {
    ScriptApi::SetUp();
    CWarpItem::ResetStatics();
    Enter("Warp_1");
    LookAhead();
  }
  void TearDown() override {
    CWarpItem::ResetStatics();
    ScriptApi::TearDown();
  }
  void Enter(const char* scene) {
    if (!core_->GetCurLevel()) core_->QueueLoadLevel("lvl\\town.lvl");
    core_->QueueSetCurLevel("Town", "Harbour", scene, "");
    core_->RunFrames(3);
    ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
    ASSERT_EQ(std::string(core_->GetCurSceneName()), scene);
  }
  CScene* Scene() { return core_->GetCurScenePtr(); }
  CWarpItem* Pano() { return dynamic_cast<CWarpItem*>(Scene()->GetSceneItem()); }
  CSpwItem* Sprite(const char* name) { return dynamic_cast<CSpwItem*>(Scene()->FindItem(name)); }
  // The panorama camera looks along +z with a field of view of 76 degrees.
  void LookAhead(float yawRadians = 0.0f) {
    ASSERT_NE(Pano(), nullptr);
    CCameraRecord ahead;
    ahead.rotation = CQuaternion(C3DVector(0, 1, 0), yawRadians);
    ahead.fieldOfView = 76.0f * 3.1415927f / 180.0f;
    Pano()->CenterCameraOn(ahead, false);
  }
  // The sprite worlds of the scene in its order (the flat lamp apart).
  std::vector<std::string> SpriteOrder() {
    std::vector<std::string> names;
    for (CItem* item : Scene()->GetSpriteItems())
      if (item->GetName() != "Lamp") names.push_back(item->GetName());
    return names;
  }
  // The colour at the middle of the screen after a few drawn frames.
  uint32_t Middle() {
    core_->RunFrames(2);
    return core_->Pixel(320, 240);
  }
};

TEST_F(SpriteWorlds, NearestSpriteIsSortedFirstAndDrawnOnTop) {
  // The level's records became real sprite-world items over the panorama.
  CSpwItem* bird = Sprite("Bird");
  CSpwItem* fish = Sprite("Fish");
  ASSERT_NE(bird, nullptr);
  ASSERT_NE(fish, nullptr);
  EXPECT_FALSE(bird->IsFlat());
  EXPECT_EQ(bird->GetSpriteWorld()->GetTarget(), Pano());
  EXPECT_EQ(bird->GetCurrentStateName(), "Fly");
  // The plain sprite is flat and drawn on the screen over the panorama.
  CSpwItem* lamp = Sprite("Lamp");
  ASSERT_NE(lamp, nullptr);
  EXPECT_TRUE(lamp->IsFlat());
  EXPECT_EQ(lamp->GetSprite()->GetSceneItem(), Pano());
  // The bird's track holds its anchor 300 units ahead; the fish is put in
  // front of the camera at hundreds of units.
  struct Case {
    int fishDepth;
    std::vector<std::string> order;
    uint32_t colour;
  } cases[] = {{5, {"Bird", "Fish"}, kGreen}, {2, {"Fish", "Bird"}, kWhite}, {4, {"Bird", "Fish"}, kGreen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fishDepth);
    Run("SetFakeFrameSprite('Fish', " + std::to_string(c.fishDepth) + ")");
    const uint32_t middle = Middle();
    EXPECT_EQ(SpriteOrder(), c.order);
    EXPECT_TRUE(Near(middle, c.colour)) << std::hex << middle;
    EXPECT_EQ(core_->Pixel(4, 4), 0x0000FFu) << std::hex << core_->Pixel(4, 4);
  }
}

TEST_F(SpriteWorlds, ScriptsAndTheScenePlayStopAndPauseStates) {
  Run("SetFakeFrameSprite('Fish', 5)");
  EXPECT_TRUE(Near(Middle(), kGreen));
  // The bird flies off: the fish behind it shows.
  EXPECT_EQ(Number("PlayAnimSprite(ROOM.this, 'Bird', 'Away', 0)"), 0);
  EXPECT_EQ(Sprite("Bird")->GetCurrentStateName(), "Away");
  EXPECT_TRUE(Near(Middle(), kWhite)) << std::hex << core_->Pixel(320, 240);
  // A stopped sprite is not drawn: the face shows.
  EXPECT_GE(Number("StopAnimSprite(ROOM.this, 'Fish')"), 0);
  EXPECT_EQ(Text("GetEntityCurrentAnim('Fish')"), "failed");
  EXPECT_TRUE(Near(Middle(), kFaceRed)) << std::hex << core_->Pixel(320, 240);
  // The scene's own operations reach the same items.
  EXPECT_TRUE(Scene()->PlayAnimSprite("Bird", "Fly", -1));
  EXPECT_TRUE(Near(Middle(), kGreen));
  EXPECT_TRUE(Scene()->PauseAnimSprite("Bird", true));
  EXPECT_TRUE(Sprite("Bird")->IsPaused());
  const int32_t frame = Sprite("Bird")->GetCurrentFrame();
  core_->RunFrames(8);
  EXPECT_EQ(Sprite("Bird")->GetCurrentFrame(), frame);
  EXPECT_TRUE(Scene()->PauseAnimSprite("Bird", false));
  EXPECT_TRUE(Scene()->PlayAnimSpriteNoTimeReset("Fish", "Swim", -1));
  EXPECT_EQ(Sprite("Fish")->GetCurrentStateName(), "Swim");
  EXPECT_GE(Scene()->StopAnimSprite("Fish"), 0);
  EXPECT_FALSE(Sprite("Fish")->HasState());
  // A sprite's points are the 3D sound parameters of its states, found by
  // the sprite's state key.
  EXPECT_EQ(Scene()->FindSpritePoint("KLB", "Away"),
            &const_cast<CSoundEntity*>(Sprite("Bird")->GetStateSoundSet("Away"))->GetParams());
  EXPECT_EQ(Scene()->FindSpritePoint("KLB", "Swim"), nullptr);
  EXPECT_EQ(Scene()->FindSpritePoint("Bird", "Away"), nullptr);
  Captured().clear();
  EXPECT_FALSE(Scene()->PlayAnimSprite("Nobody", "Fly", -1));
  EXPECT_EQ(Scene()->StopAnimSprite("Nobody"), -1);
  EXPECT_NE(Captured().find("Erreur Animation introuvable (Nobody Fly)"), std::string::npos) << Captured();
}

TEST_F(SpriteWorlds, TransparencyFadesTheSpriteIntoTheFace) {
  Run("StopAnimSprite(ROOM.this, 'Fish')");
  EXPECT_EQ(Number("GetTransparence('Bird')"), 31);
  const uint32_t opaque = Middle();
  EXPECT_TRUE(Near(opaque, kGreen)) << std::hex << opaque;
  // Nearly clear on the 0 to 31 scale: the red face shows through.
  Run("SetTransparence('Bird', 0)");
  EXPECT_EQ(Number("GetTransparence('Bird')"), 0);
  const uint32_t clear = Middle();
  EXPECT_TRUE(Near(clear, kFaceRed, 16)) << std::hex << clear;
  // Half on the 0 to 255 scale, the other scale opaque again.
  Run("SetTransparence('Bird', 31) SetTransparence255('Bird', 128)");
  const uint32_t half = Middle();
  const uint32_t green = (half >> 8) & 0xFF, red = (half >> 16) & 0xFF;
  EXPECT_GT(green, 0x50u) << std::hex << half;
  EXPECT_LT(green, 0xC0u) << std::hex << half;
  EXPECT_GT(red, 0x50u) << std::hex << half;
  EXPECT_LT(red, 0xC0u) << std::hex << half;
  // Other kinds and unknown names are left alone.
  Run("SetTransparence('pano', 3) SetTransparence255('Nobody', 3)");
  EXPECT_EQ(Number("GetTransparence('pano') + GetTransparence('Nobody')"), 0);
}

TEST_F(SpriteWorlds, DecorKeepsTheStatesOfTheSpritesItsNextSceneHolds) {
  EXPECT_EQ(Number("PlayAnimSprite(ROOM.this, 'Bird', 'Away', 3)"), 0);
  core_->RunFrames(2);
  CDecor* decor = Scene()->GetDecor();
  EXPECT_EQ(decor->GetSpwStates().count("KLB"), 1u);
  EXPECT_EQ(decor->GetSpwStates().count("KLC"), 1u);
  // The next scene of the decor holds only the bird: the fish's entry goes,
  // the bird comes back where it was.
  Enter("Warp_2");
  EXPECT_EQ(decor->GetSpwStates().count("KLC"), 0u);
  EXPECT_EQ(decor->GetSpwStates().count("Lap"), 0u);
  ASSERT_EQ(decor->GetSpwStates().count("KLB"), 1u);
  ASSERT_NE(Sprite("Bird"), nullptr);
  EXPECT_EQ(Sprite("Bird")->GetCurrentStateName(), "Away");
  EXPECT_EQ(decor->GetSpwStates()["KLB"].stateName, "Away");
  Enter("Warp_1");
  EXPECT_EQ(Sprite("Bird")->GetCurrentStateName(), "Away");
  EXPECT_EQ(Sprite("Fish")->GetCurrentStateName(), "Swim");
}

TEST_F(SpriteWorlds, AnchorFollowsTheTrackOfTheItemsOwnDatabase) {
  // The bird's database is named after the item and the decor's database.
  C3DVector anchor = Sprite("Bird")->GetAnchorPosition();
  EXPECT_NEAR(anchor.z, 300.0f, 1e-3);
  EXPECT_NEAR(Sprite("Fish")->GetAnchorPosition().z, 0.0f, 1e-3);
  // The track keeps the anchor while the bird plays.
  core_->RunFrames(3);
  anchor = Sprite("Bird")->GetAnchorPosition();
  EXPECT_NEAR(anchor.z, 300.0f, 1e-3);
}

TEST_F(SpriteWorlds, ScriptsMakeSpritesAndCopies) {
  // A plain sprite of the script's own, placed on the screen.
  EXPECT_EQ(Text("type(CreateSpwItem('Box', 'Spr\\\\Box.spr', 0.5, 0.25))"), "userdata");
  auto* box = dynamic_cast<CSpwItem*>(core_->FindItem("Box"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsFlat());
  EXPECT_EQ(box->GetScene(), nullptr);
  EXPECT_EQ(box->GetFramePeriod(), 66);
  SprZone zone;
  EXPECT_TRUE(box->GetZone(zone));
  EXPECT_EQ(zone.x, 320);
  EXPECT_EQ(zone.y, 120);
  EXPECT_EQ(zone.w * zone.h, 24);
  EXPECT_EQ(Number("SetTransparence('Box', 9) r_ = GetTransparence('Box')"), 9);
  // The name of an item answers that item; bad files make nothing.
  EXPECT_EQ(Text("GetItemName(CreateSpwItem('Box', 'Spr\\\\None.spr', 0, 0))"), "Box");
  for (const char* call : {"CreateSpwItem('Lost', 'Spr\\\\None.spr', 0, 0)", "CreateSpwItem('Out', '../Box.spr', 0, 0)",
                           "CreateSpwItem(nil, 'Spr\\\\Box.spr', 0, 0)"})
    EXPECT_EQ(Text(call), "<nil>") << call;

  // A copy of the bird plays on its own in the scene and goes again.
  EXPECT_EQ(Text("type(CreateSpwItemInstance('Bird', 'Chick'))"), "userdata");
  auto* chick = dynamic_cast<CSpwItem*>(Scene()->FindItem("Chick"));
  ASSERT_NE(chick, nullptr);
  EXPECT_TRUE(chick->IsClone());
  EXPECT_EQ(chick->GetSpriteWorld(), Sprite("Bird")->GetSpriteWorld());
  EXPECT_EQ(Number("PlayAnimSprite(ROOM.this, 'Chick', 'Away', 0)"), 0);
  core_->RunFrames(2);
  EXPECT_EQ(chick->GetCurrentStateName(), "Away");
  EXPECT_EQ(Sprite("Bird")->GetCurrentStateName(), "Fly");
  for (const char* call : {"CreateSpwItemInstance('pano', 'X')", "CreateSpwItemInstance('Nobody', 'X')",
                           "CreateSpwItemInstance('Bird', nil)"})
    EXPECT_EQ(Text(call), "<nil>") << call;
  EXPECT_EQ(Number("DestroySpwItemInstance('Chick')"), 1);
  EXPECT_EQ(Scene()->FindItem("Chick"), nullptr);
  EXPECT_EQ(core_->FindItem("Chick"), nullptr);
  EXPECT_EQ(SpriteOrder().size(), 2u);
  // A copy that a script destroys as any run-time item leaves the scene too.
  Run("CreateSpwItemInstance('Bird', 'Chick')");
  EXPECT_EQ(Number("DestroyItemByName('Chick')"), 0);
  core_->RunFrames(2);
  EXPECT_EQ(SpriteOrder().size(), 2u);
}

TEST_F(SpriteWorlds, CopiesOutliveTheSpritesTheyCopy) {
  auto hit = [this](int x, int y, const char* name) {
    return Number("SetMousePos(" + std::to_string(x) + ", " + std::to_string(y) + ") r_ = IsMouseCollision('" + name +
                  "')");
  };
  Run("room = ROOM.this");
  // A script's sprite, copied and destroyed: the copy plays and draws on.
  auto square = [](uint32_t argb) { return tools::SpriteFrame{{8, 8, std::vector<uint32_t>(64, argb)}, 0, 0}; };
  PutData("Spr/Lantern.spr", tools::BuildSprite({square(0xFF00FF00u), square(0xFF00FF00u)}));
  PutData("Spr/Lantern.au2", "Burn \"1 2\" \"loop -1\" default {\n  go Burn\n}\n");
  EXPECT_EQ(Text("type(CreateSpwItem('Lantern', 'Spr\\\\Lantern.spr', 0.5, 0.5))"), "userdata");
  EXPECT_EQ(Text("type(CreateSpwItemInstance('Lantern', 'Wick'))"), "userdata");
  EXPECT_EQ(Number("DestroyItemByName('Lantern')"), 0);
  EXPECT_EQ(Number("MoveItem('Wick', 0.75, 0.1)"), 1);
  core_->RunFrames(2);
  EXPECT_EQ(core_->Pixel(483, 51), 0x00FF00u) << std::hex << core_->Pixel(483, 51);
  EXPECT_EQ(hit(483, 51, "Wick"), 1);
  EXPECT_EQ(hit(483, 51, "Lantern"), -1);
  EXPECT_EQ(Number("PlayAnimSprite(room, 'Wick', 'Burn', 1)"), 0);

  // A copy of the scene's lamp, then the lamp hidden: the copy still glows
  // at the corner, where the lamp was.
  EXPECT_EQ(Text("type(CreateSpwItemInstance('Lamp', 'Glint'))"), "userdata");
  Run("AddIgnoredItem('Lamp')");
  core_->RunFrames(2);
  EXPECT_EQ(Sprite("Lamp"), nullptr);
  EXPECT_EQ(core_->Pixel(4, 4), 0x0000FFu) << std::hex << core_->Pixel(4, 4);
  EXPECT_EQ(hit(4, 4, "Glint"), 1);
  EXPECT_EQ(hit(4, 4, "Lamp"), -1);
  EXPECT_EQ(Number("PlayAnimSprite(room, 'Glint', 'Glow', 1)"), 0);
  EXPECT_EQ(Number("PlayAnimSprite(room, 'Lamp', 'Glow', 1)"), -1);
  Run("SetTransparence('Glint', 9) RemoveIgnoredItem('Lamp')");

  // The copies outlive the scene they were made in, then its level: they
  // belong to no scene any more and still answer the scripts.
  EXPECT_EQ(Text("type(CreateSpwItemInstance('Bird', 'Chick'))"), "userdata");
  Enter("Warp_3");
  auto* chick = dynamic_cast<CSpwItem*>(core_->FindItem("Chick"));
  ASSERT_NE(chick, nullptr);
  EXPECT_EQ(chick->GetScene(), nullptr);
  EXPECT_EQ(Scene()->FindItem("Chick"), nullptr);
  core_->QueueDestroyAllLevels();
  core_->RunFrames(2);
  ASSERT_FALSE(core_->HasCurLevel());
  for (const char* name : {"Glint", "Chick", "Wick"}) {
    SCOPED_TRACE(name);
    EXPECT_GE(hit(4, 4, name), 0);
    EXPECT_EQ(Number(std::string("PlayAnimSprite(room, '") + name + "', 'Glow', 0)"), 0);
    EXPECT_EQ(Number(std::string("PauseAnimSprite(room, '") + name + "', 1)"), 1);
  }
  EXPECT_EQ(Number("DestroyItemByName('Chick')"), 0);
}

TEST_F(SpriteWorlds, ATicRunsOncePerPeriodWhateverTheCopiesOfItsInitiator) {
  // The copies of the arm share its tic, whose period restarts when a tic
  // ends: however many copies loop "Idle", and whichever of them outlived
  // the arm, the copy they were made from or its level, the head blinks as
  // often as for the arm alone. The scene's sprites are stepped here with a
  // game time of their own, 20 seconds in steps of 50 ms.
  auto blinks = [this](const std::string& setup) -> int {
    core_->QueueDestroyAllLevels();
    core_->RunFrames(2);
    g_SpwTicManager.Reset();
    Enter("Warp_4");
    if (HasFatalFailure()) return -1;
    Run(setup);
    core_->RunFrames(2);
    CSpwItem* head = Sprite("Head");
    if (!head) return -1;
    std::vector<CSpwItem*> sprites;
    for (CItem* item : Scene()->GetSpriteItems()) sprites.push_back(dynamic_cast<CSpwItem*>(item));
    for (CSpwItem* sprite : sprites) EXPECT_TRUE(sprite->PlayAnim(sprite == head ? "Stand" : "Idle", -1, true));
    int runs = 0;
    bool blinking = false;
    for (int32_t t = 1000000; t < 1020000; t += 50) {
      for (CSpwItem* sprite : sprites) sprite->Update(t);
      const bool now = head->GetCurrentStateName() == "Blink";
      runs += now && !blinking;
      blinking = now;
    }
    Run("RemoveIgnoredItem('Arm') DestroyItemByName('A0') DestroyItemByName('A1') DestroyItemByName('A2')");
    return runs;
  };
  const int alone = blinks("");
  EXPECT_GE(alone, 10);
  struct Case {
    const char* what;
    const char* setup;
  } const cases[] = {
      {"one copy", "CreateSpwItemInstance('Arm', 'A0')"},
      {"two copies", "CreateSpwItemInstance('Arm', 'A0') CreateSpwItemInstance('Arm', 'A1')"},
      {"copies of a destroyed copy, the arm hidden",
       "CreateSpwItemInstance('Arm', 'A0') CreateSpwItemInstance('A0', 'A1') CreateSpwItemInstance('A0', 'A2') "
       "DestroyItemByName('A0') AddIgnoredItem('Arm')"},
  };
  for (const Case& c : cases) EXPECT_EQ(blinks(c.setup), alone) << c.what;

  // A copy outlives its level; in the level loaded again, with the arm
  // hidden, two copies of it (the first destroyed) make the head blink as
  // the arm alone did. The arm copied is a new one, its tic not yet run.
  core_->QueueDestroyAllLevels();
  core_->RunFrames(2);
  Enter("Warp_4");
  Run("CreateSpwItemInstance('Arm', 'A0') AddIgnoredItem('Arm')");
  EXPECT_EQ(blinks("CreateSpwItemInstance('A0', 'A1') CreateSpwItemInstance('A0', 'A2') DestroyItemByName('A0')"),
            alone);
}

TEST_F(SpriteWorlds, ACopyOfASpriteWithoutSceneHasNone) {
  // A script's sprite world belongs to no scene; so does its copy, which
  // the current scene plays with its own sprites: it continues a state at
  // once, draws nothing onto the panorama and saves no state in the decor.
  PutData("Spr/Kite.spw",
          sprite_level::SquareWorld(std::vector<Square>(4, Square{0, 240, 240, 32, 0xFF000000u | kGreen})));
  PutData("Spr/Kite.au2", "Fly \"1 2\" \"loop -1\" default {\n  go Fly\n}\nDive \"3 4\" \"loop -1\" {\n  go Dive\n}\n");
  Enter("Warp_3");
  LookAhead();
  Run("room = ROOM.this");
  EXPECT_EQ(Text("type(CreateSpwItem('Kite', 'Spr\\\\Kite.spw', 0, 0))"), "userdata");
  EXPECT_EQ(Text("type(CreateSpwItemInstance('Kite', 'Kite2'))"), "userdata");
  auto* copy = dynamic_cast<CSpwItem*>(core_->FindItem("Kite2"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetScene(), nullptr);
  EXPECT_EQ(Scene()->FindItem("Kite2"), copy);
  EXPECT_EQ(copy->GetCurrentStateName(), "Fly");
  EXPECT_EQ(Number("ContinueAnimSprite(room, 'Kite2', 'Dive')"), 0);
  EXPECT_EQ(copy->GetCurrentStateName(), "Fly");
  // The ring's hole shows the face.
  EXPECT_TRUE(Near(Middle(), kFaceRed)) << std::hex << core_->Pixel(320, 240);
  EXPECT_EQ(Number("PlayAnimSprite(room, 'Kite2', 'Dive', 0)"), 0);
  EXPECT_EQ(copy->GetCurrentStateName(), "Dive");
  EXPECT_TRUE(Near(Middle(), kFaceRed)) << std::hex << core_->Pixel(320, 240);
  EXPECT_EQ(Scene()->GetDecor()->GetSpwStates().count(""), 0u);
  EXPECT_EQ(Number("DestroySpwItemInstance('Kite2')"), 1);
}

TEST_F(SpriteWorlds, MouseCollisionHitsTheSpritesOpaquePixelsOnly) {
  Enter("Warp_3");
  auto hit = [this](int x, int y, const char* name) {
    return Number("SetMousePos(" + std::to_string(x) + ", " + std::to_string(y) + ") r_ = IsMouseCollision('" + name +
                  "')");
  };
  // Along the middle row: the clear hole, the ring on both sides and the
  // face beyond it, as the script's test answers and as the frame shows.
  // The test reads the panorama's camera, so it answers for the view just
  // turned to, before any frame drew it.
  LookAhead(0.5f);
  LookAhead();
  struct Case {
    int x, y;
    double hit;
    uint32_t colour;
  } cases[] = {{320, 240, 0, kFaceRed}, {380, 240, 1, kGreen}, {260, 240, 1, kGreen}, {470, 240, 0, kFaceRed},
               {5, 5, 0, kFaceRed}};
  for (const Case& c : cases) EXPECT_EQ(hit(c.x, c.y, "Ring"), c.hit) << c.x << "," << c.y;
  core_->RunFrames(2);
  for (const Case& c : cases)
    EXPECT_TRUE(Near(core_->Pixel(c.x, c.y), c.colour)) << c.x << "," << c.y << " " << std::hex << core_->Pixel(c.x, c.y);
  // Turned away, the ring leaves the middle row's right side.
  LookAhead(0.5f);
  EXPECT_EQ(hit(380, 240, "Ring"), 0);
  // The panorama has no test of its own; a missing item answers -1; none
  // of them logs.
  Captured().clear();
  EXPECT_EQ(hit(320, 240, "pano"), 0);
  EXPECT_EQ(hit(320, 240, "Nobody"), -1);
  EXPECT_EQ(Number("IsMouseCollision(nil)"), -1);
  EXPECT_EQ(Captured(), "");
  // A plain sprite tests its own pixels where it is drawn, at the corner.
  Enter("Warp_1");
  EXPECT_EQ(hit(4, 4, "Lamp"), 1);
  EXPECT_EQ(hit(30, 30, "Lamp"), 0);
}

TEST_F(SpriteWorlds, PanoramaFacesNarrowToWhatTheCameraSees) {
  core_->RunFrames(2);
  // Looking ahead only the middle of the front face shows.
  const CFaceZone& front = Pano()->GetFaceZone(0);
  EXPECT_EQ(front.enabled, 1);
  EXPECT_GT(front.rect.left, 16);
  EXPECT_LT(front.rect.right, 495);
  EXPECT_GT(front.rect.top, 16);
  EXPECT_LT(front.rect.bottom, 495);
  EXPECT_LT(front.rect.left, 256);
  EXPECT_GT(front.rect.right, 256);
  for (int face = 1; face < 6; ++face) EXPECT_EQ(Pano()->GetFaceZone(face).enabled, 0) << face;
  // Turned half a quarter, two faces share the view.
  LookAhead(3.1415927f / 4);
  core_->RunFrames(2);
  int shown = 0;
  for (int face = 0; face < 6; ++face) shown += Pano()->GetFaceZone(face).enabled;
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(Pano()->GetFaceZone(0).enabled, 1);
  EXPECT_GT(Pano()->GetFaceZone(0).rect.left, 200);
}

// A record's sprite world held by the inventory, a menu page and the drag,
// then taken out of the scene's sprites by DestroySpwItemInstance (which
// leaves a record's item alive), lives on in the cache when its scene is
// left. Its panorama is deleted there: the drag goes on painting it onto
// none, and entered again the scene hands it the new one.
TEST_F(SpriteWorlds, ASpriteWorldHeldElsewhereOutlivesItsPanorama) {
  Enter("Warp_5");
  CSpwItem* bird = Sprite("Bird");
  ASSERT_NE(bird, nullptr);
  Run(R"(m = GetMenuPtr() CreatePageMenu(m, "Main", "Pic\\main.jpg", "", "") AddItemMenu(m, "Main", "Bird"))");
  Run("CacheScene('Warp_5') AddInventoryItem('Bird') SetDraggedItem('Bird') DestroySpwItemInstance('Bird')");
  EXPECT_EQ(Sprite("Bird"), nullptr);
  Enter("Warp_2");
  core_->RunFrames(2);
  EXPECT_EQ(bird->GetSpriteWorld()->GetTarget(), nullptr);
  Run(R"(ActivatePage(m, "Main") DisplayMenu(1))");
  core_->RunFrames(2);
  Run("DisplayMenu(0) RemDraggedItem('')");
  Enter("Warp_5");
  ASSERT_EQ(Sprite("Bird"), bird);
  EXPECT_EQ(bird->GetSpriteWorld()->GetTarget(), Pano());
  Run("FlushScene('Warp_5')");
  core_->RunFrames(2);
}

// The panorama hidden, the zone and the sprite world it held stand in none;
// shown again it is built anew, and they, listed after it, stand in the new
// one as if built with it: the zone is hovered and clicked through it, the
// sprite world drawn onto it and hit.
TEST_F(SpriteWorlds, ItemsStandInThePanoramaShownAgain) {
  CZoneItem::EnableZones(true);
  CSpwItem::EnableSprites(true);
  Enter("Warp_5");
  auto* gate = dynamic_cast<CZoneItem*>(Scene()->FindItem("Gate"));
  CSpwItem* bird = Sprite("Bird");
  ASSERT_TRUE(gate && bird);
  coretest::PointerAt(*core_, 320, 240, 640, 480, 0, false);
  core_->RunFrames(2);
  EXPECT_EQ(core_->GetHoverItemName(), "ZCNGate");
  Run("zones = '' AddIgnoredItem('pano')");
  core_->RunFrames(2);
  EXPECT_EQ(Text("zones"), "Gate00;");
  EXPECT_EQ(gate->GetSceneItem(), nullptr);
  EXPECT_EQ(bird->GetSpriteWorld()->GetTarget(), nullptr);

  Run("zones = '' RemoveIgnoredItem('pano')");
  core_->RunFrames(1);
  LookAhead();
  ASSERT_NE(Pano(), nullptr);
  EXPECT_EQ(gate->GetSceneItem(), Pano());
  EXPECT_EQ(bird->GetSpriteWorld()->GetTarget(), Pano());
  core_->RunFrames(2);
  EXPECT_EQ(Text("zones"), "Gate10;");
  EXPECT_TRUE(Near(Middle(), kGreen)) << std::hex << core_->Pixel(320, 240);
  EXPECT_EQ(Number("IsMouseCollision('Bird')"), 1);
  Run("zones = ''");
  coretest::PointerAt(*core_, 320, 240, 640, 480, 1, true);
  core_->RunFrames(1);
  coretest::PointerAt(*core_, 320, 240, 640, 480, 1, false);
  core_->RunFrames(1);
  EXPECT_EQ(Text("zones"), "Gate11;");
}

// A zone refuses to be handed no panorama and keeps the one it has, but
// never one that was deleted: built by the cache while its record had no
// item, then its panorama hidden; or listed before its panorama, hidden
// while cached and shown again elsewhere, then taken from the cache before
// the scene's new panorama exists. Either way it is never hit until the
// scene hands it a panorama again.
TEST_F(SpriteWorlds, AZoneKeepsNoPanoramaThatWasDeleted) {
  struct Step {
    const char* scene;  // entered first, when not null
    const char* script;
    int frames;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"built by the cache",
       {{"Warp_5", "AddIgnoredItem('Gate')", 1},
        {nullptr, "RemoveIgnoredItem('Gate') CacheScene('Warp_5')", 0},
        {nullptr, "AddIgnoredItem('pano')", 2}}},
      {"listed before its panorama",
       {{"Warp_6", "AddIgnoredItem('Gate')", 1},
        {nullptr, "RemoveIgnoredItem('Gate')", 1},
        {nullptr, "CacheScene('Warp_6') AddIgnoredItem('Gate')", 1},
        {"Warp_2", "RemoveIgnoredItem('Gate')", 1},
        {"Warp_6", "", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Step& step : c.steps) {
      if (step.scene) Enter(step.scene);
      if (HasFatalFailure()) return;
      Run(step.script);
      core_->RunFrames(step.frames);
    }
    auto* zone = dynamic_cast<CZoneItem*>(Scene()->FindItem("Gate"));
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->GetSceneItem(), nullptr);
    EXPECT_EQ(Number("IsMouseCollision('Gate')"), 0);
    core_->RunFrames(2);
    Run("RemoveIgnoredItem('pano') FlushScene('" + std::string(Scene()->GetName()) + "')");
    core_->RunFrames(2);
    Enter("Warp_1");
  }
}

}  // namespace
