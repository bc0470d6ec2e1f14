// The 3D item as its scenes see it, on a started core with a level made by
// the level tool and models written with the scene-database writer: the
// order in which a scene draws it (before or after the panorama), the
// script of its scene, its sound entities switched by its automaton states,
// and the item taken over by the next scene of the decor with its pose and
// animation. With them, the items (3D items and sprite worlds) whose
// notifications, or whose states' sounds stopped, end their scene or
// destroy them.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/audio/sound_entity.h"
#include "engine/audio/sound_manager_ex.h"
#include "engine/items/zone_item.h"
#include "engine/core/core.h"
#include "engine/render3d/fixed_view_3d_item.h"
#include "engine/render3d/item3d.h"
#include "engine/world/decor.h"
#include "engine/world/panorama_view.h"
#include "engine/world/scene.h"
#include "platform/jpeg/jpeg.h"
#include "tests/engine/render3d/scene_fixtures.h"
#include "tests/engine/scriptapi/script_api_fixture.h"
#include "tests/engine/world/scene_cache_orders.h"
#include "tests/support/panorama_level.h"
#include "tests/support/pointer_input.h"
#include "tests/support/sprite_level.h"
#include "tools/level/level_writer.h"
#include "tools/sprite/sprite_writer.h"

namespace {

// A sound entity of one sound: period code 0 plays it for ever, -1 once
// (and the entity carries on across states).
struct Entity {
  std::string state;
  std::string sound;
  int32_t periodCode;
};

level_tool::Item Character(const std::string& name, const std::string& model, const std::string& flags,
                           const std::vector<Entity>& entities = {}) {
  level_tool::Item item;
  item.name = name;
  item.type = "C3DItem";
  for (const std::string& text : {name, model, flags}) level_tool::PutText(item.data, text);
  level_tool::PutInt32(item.data, int32_t(entities.size()));
  for (const Entity& e : entities) {
    level_tool::PutText(item.data, e.state);
    level_tool::PutInt32(item.data, 100);  // volume
    level_tool::PutInt32(item.data, 0);    // pitch
    level_tool::PutInt32(item.data, 100);  // probability
    level_tool::PutFloat(item.data, 1000.0f);
    level_tool::PutFloat(item.data, 5000.0f);
    level_tool::PutInt32(item.data, e.periodCode);
    level_tool::PutInt32(item.data, 1);
    level_tool::PutText(item.data, e.sound);
  }
  return item;
}

level_tool::Item View(const std::string& name) {
  level_tool::Item item;
  item.name = name;
  item.type = "CFixedViewItem";
  for (const char* text : {"view", "Pic\\hall.jpg", "Models\\hall.db"}) level_tool::PutText(item.data, text);
  return item;
}

// A plain sprite item of the file, one state playing its frames in a loop,
// no sound.
level_tool::Item Sprite(const std::string& name, const std::string& file) {
  level_tool::Item item;
  item.name = name;
  item.type = "CSpwItem";
  level_tool::PutText(item.data, name);
  level_tool::PutText(item.data, file);
  level_tool::PutInt32(item.data, 1);  // one state
  item.data.push_back(0);              // no hover
  level_tool::PutInt32(item.data, 0);  // cursor kind
  level_tool::PutText(item.data, "Show");
  for (uint8_t flag : {1, 0, 1, 0}) item.data.push_back(flag);  // default, loop part only
  for (int32_t v : {0, 0, 0, 0, 0, 0, 0}) level_tool::PutInt32(item.data, v);
  for (int k = 0; k < 3; ++k) item.data.push_back(0);
  for (int32_t v : {100, 0, 100}) level_tool::PutInt32(item.data, v);  // the state's sound entity: none
  level_tool::PutFloat(item.data, 1000.0f);
  level_tool::PutFloat(item.data, 5000.0f);
  level_tool::PutInt32(item.data, -2);
  level_tool::PutInt32(item.data, 0);
  level_tool::PutInt32(item.data, 0);  // no tics
  level_tool::PutText(item.data, "Show");
  return item;
}

level_tool::Scene Scene(const std::string& name, int32_t type, std::vector<level_tool::Item> items) {
  level_tool::Scene scene;
  scene.name = name;
  scene.type = type;
  scene.script = "Scp\\" + name + ".scp";
  scene.items = std::move(items);
  return scene;
}

class Item3DScene : public scriptapi_test::ScriptApi {
 protected:
  void WriteData() override {
    PutData("Models/hero.db", scene_test::PictureSquareModel("green.tga"));
    PutData("Models/green.tga", scene_test::SolidTga(4, 4, 24, 0x0000FF00u));
    PutData("Models/idle.db", scene_test::StillAnimation());
    PutData("Models/walk.db", scene_test::StillAnimation());
    PutData("Models/hero.au2", "idle idle.db { default idle }\nwalk walk.db { default walk }\nend\n");
    PutData("Models/wall.db", scene_test::PictureSquareModel("green.tga"));
    // The fixed views: a blue picture and a database with a camera per
    // scene, both at (0, -50, -200) looking along +z, and a frame (a view
    // database has nodes).
    tools::CDbContent hall;
    hall.nodes = {{"Lamp", scene_test::Node("Lamp", "", "", C3DVector(5, -80, 20))}};
    for (const char* camera : {"Hall", "Yard", "Porch"})
      hall.cameras.push_back({camera, tools::CameraRecord(camera, C3DVector(0, -50, -200), 1.0f, 1.0f, 10000.0f)});
    PutData("Models/hall.db", scene_test::Write(hall));
    std::vector<uint8_t> bgr(640 * 480 * 3);
    for (size_t i = 0; i < bgr.size(); i += 3) bgr[i] = 255;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(JpegLib_Encode(bgr.data(), 640, 480, 3, 95, jpeg));
    PutData("Pic/hall.jpg", jpeg);
    for (const char* sound : {"hum.wav", "bell.wav"}) PutData(sound, scriptapi_test::ToneWav());
    PutData("step.wav", scriptapi_test::ToneWav(30));  // played once: it must last the test
    for (const auto& [name, tga] : panorama_level::TgaCube("Warp/Sky")) PutData(name, tga);
    // A red sprite over the top left corner of the screen.
    PutData("Spr/Patch.spr", tools::BuildSprite({tools::SpriteFrame{{64, 64, std::vector<uint32_t>(64 * 64, 0xFFFF0000)}}}));

    // Each scene's script keeps the notifications of its 3D items, and at
    // its update flushes the scene FLUSH_AT_UPDATE names, once.
    for (const char* table : {"HALL", "YARD", "PORCH", "SKY", "TWINS", "LODGE", "GATEHOUSE", "SHED"})
      PutData(std::string("Scp/") + table + ".scp",
              std::string(table) + " = {}\nfunction " + table + ":Initialize() return 1 end\nfunction " + table +
                  ":UnInitialize() return 1 end\nfunction " + table + ".Anim3DNotify(n, e, s) notes = (notes or '') .. '" +
                  table + ":' .. n .. ':' .. e .. ':' .. s .. ' ' return 1 end\nfunction " + table +
                  ":Update(t) if FLUSH_AT_UPDATE then local s = FLUSH_AT_UPDATE FLUSH_AT_UPDATE = nil FlushScene(s) end "
                  "return 1 end\n");

    level_tool::Level level;
    level.name = "Castle";
    level_tool::Decor decor;
    decor.name = "Keep";
    decor.database = "KP";
    decor.scenes = {
        Scene("Hall", 2,
              {View("view"), Character("Hero", "Models\\hero.db", "NoGravity",
                                       {{"idle", "hum.wav", 0}, {"walk", "step.wav", -1}})}),
        Scene("Yard", 2,
              {View("view"), Character("Hero", "Models\\hero.db", "NoGravity", {{"walk", "bell.wav", 0}})}),
        Scene("Porch", 2,
              {View("view"), Sprite("Patch", "Spr\\Patch.spr"), Character("Early", "Models\\wall.db", "NoGravity"),
               Character("Late", "Models\\wall.db", "NoGravity After2DSprites")}),
        Scene("Sky", 0,
              {panorama_level::Panorama("pano", "Warp\\Skyft_000.tga"),
               Character("Front", "Models\\wall.db", "NoGravity"),
               Character("Behind", "Models\\wall.db", "nogravity BEFORESCENE")}),
        // Two records of one name for each kind the cache keeps.
        Scene("Twins", 2,
              {View("view"), View("view"), Character("Hero", "Models\\hero.db", "NoGravity"),
               Character("Hero", "Models\\wall.db", "NoGravity"), panorama_level::Zone("Gate", "Castle", "Keep", "Hall"),
               panorama_level::Zone("Gate", "Castle", "Keep", "Hall")}),
        // A fixed view with a 3D item and a zone standing in it; the zone
        // listed before the view; the view and a zone alone.
        Scene("Lodge", 2,
              {View("view"), Character("Hero", "Models\\hero.db", "NoGravity"),
               panorama_level::Zone("Gate", "Castle", "Keep", "Hall")}),
        Scene("Gatehouse", 2,
              {panorama_level::Zone("Gate", "Castle", "Keep", "Hall"), View("view"),
               Character("Hero", "Models\\hero.db", "NoGravity")}),
        Scene("Shed", 2, {View("view"), panorama_level::Zone("Gate", "Castle", "Keep", "Hall")})};
    level.decors = {decor};
    PutData("lvl/castle.lvl", level_tool::Write(level));
  }

  void Enter(const char* scene) {
    core_->RunFrames(1);
    ASSERT_EQ(Number(std::string(R"(LoadLevel("lvl\\castle.lvl") + SetStateLevel("Castle", "Keep", ")") + scene +
                     R"(", ""))"),
              0);
    core_->RunFrames(3);
    ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
    ASSERT_EQ(core_->GetCurScenePtr()->GetName(), scene) << Captured();
  }
  C3DItem* Item(const char* name) {
    for (CItem* item : core_->GetCurScenePtr()->Get3DItems())
      if (item->GetName() == name) return dynamic_cast<C3DItem*>(item);
    return nullptr;
  }
  bool Plays(const char* sound) { return core_->GetCurDecorPtr()->GetSoundManager()->IsSndPlaying(sound); }
};

// The 3D items of a panorama scene are drawn after it, except those flagged
// "beforescene", which the panorama then covers.
TEST_F(Item3DScene, APanoramaCoversOnlyTheItemsDrawnBeforeIt) {
  // The pointer at the centre of the screen: the panorama does not turn.
  g_mouse.x = 320;
  g_mouse.y = 240;
  Enter("Sky");
  C3DItem* front = Item("Front");
  C3DItem* behind = Item("Behind");
  ASSERT_TRUE(front && behind);
  constexpr uint8_t kOrder = I3DSceneItem::kDrawBeforePanorama | I3DSceneItem::kDrawAfterSprites;
  EXPECT_EQ(front->GetDrawFlags() & kOrder, 0);
  EXPECT_EQ(behind->GetDrawFlags() & kOrder, I3DSceneItem::kDrawBeforePanorama);
  // Both squares face the panorama camera, side by side before it.
  CCamera* camera = core_->GetCurScenePtr()->GetCamera();
  ASSERT_EQ(camera, &GetPanoramaView().camera);
  core_->RunFrames(1);
  const auto place = [&](C3DItem* item, const C3DVector& local) {
    CQuaternion turn;
    camera->m_frame.GetRotation(turn, CFrame::s_pRootFrame);
    item->SetRotation(turn);
    item->SetPosition(camera->m_frame.TransformToRoot(local), false);
  };
  place(front, C3DVector(-25, 0, 100));
  place(behind, C3DVector(25, 0, 100));
  core_->RunFrames(2);
  const auto screen = [&](const C3DVector& local) {
    const C3DVector s = camera->Project(local);
    const int x = int(s.x), y = int(s.y);
    if (x < 0 || y < 0 || x >= 640 || y >= 480) {
      ADD_FAILURE() << "off the screen: " << x << "," << y;
      return 0xDEADBEEFu;
    }
    return core_->Pixel(x, y);
  };
  const uint32_t over = screen(C3DVector(-25, 0, 100)), under = screen(C3DVector(25, 0, 100));
  const uint32_t face = screen(C3DVector(0, -40, 100));
  EXPECT_EQ(over & 0xFFFFFF, 0x00FF00u) << std::hex << over;
  EXPECT_EQ(under & 0xFFFFFF, face & 0xFFFFFF) << std::hex << under << " " << face;
  EXPECT_NE(face & 0xFFFFFF, 0x00FF00u);
  // Without the flag, the same item shows over the panorama.
  behind->flags = 0;
  place(behind, C3DVector(25, 0, 100));
  core_->RunFrames(2);
  EXPECT_EQ(screen(C3DVector(25, 0, 100)) & 0xFFFFFF, 0x00FF00u);
}

// In a fixed view the 3D items are drawn after the view's picture, and
// before its sprites unless flagged "after2dsprites".
TEST_F(Item3DScene, AFixedViewDrawsItsSpritesOverTheItemsNotFlaggedToComeAfter) {
  Enter("Porch");
  C3DItem* early = Item("Early");
  C3DItem* late = Item("Late");
  ASSERT_TRUE(early && late);
  ASSERT_EQ(core_->GetCurScenePtr()->GetSpriteItems().size(), 1u) << Captured();
  CCamera* camera = core_->GetCurScenePtr()->GetCamera();
  ASSERT_NE(camera, &GetPanoramaView().camera);
  // Each square 300 ahead of the camera, seen about 20 pixels wide within
  // the sprite's corner; beside the sprite, one shows over the picture.
  const auto place = [&](C3DItem* item, float sx, float sy) {
    const float z = 300.0f;
    const C3DVector local((sx - camera->m_centerX) * z / camera->m_focalX,
                          (sy - camera->m_centerY) * z / camera->m_focalY, z);
    item->SetPosition(camera->m_frame.TransformToRoot(local), false);
  };
  place(early, 16, 16);
  place(late, 46, 46);
  core_->RunFrames(2);
  EXPECT_EQ(core_->Pixel(16, 16), 0xFF0000u) << std::hex << core_->Pixel(16, 16);
  EXPECT_EQ(core_->Pixel(46, 46), 0x00FF00u) << std::hex << core_->Pixel(46, 46);
  place(early, 100, 16);
  core_->RunFrames(2);
  EXPECT_EQ(core_->Pixel(100, 16), 0x00FF00u) << std::hex << core_->Pixel(100, 16);
  // Without its flag the sprite covers the other one too.
  late->flags &= ~k3DItemAfter2DSprites;
  core_->RunFrames(2);
  EXPECT_EQ(core_->Pixel(46, 46), 0xFF0000u) << std::hex << core_->Pixel(46, 46);
}

// The item's notifications go to its scene's script; each automaton state
// plays its own sound entity, the state left stops its own unless it plays
// once; the next scene of the decor takes the item over with its pose and
// animation, without its path, with its own record's entities.
TEST_F(Item3DScene, StatesSwitchTheirSoundsAndTheNextSceneTakesTheItemOver) {
  Enter("Hall");
  C3DItem* hero = Item("Hero");
  ASSERT_NE(hero, nullptr);
  CScene* hall = core_->GetCurScenePtr();
  EXPECT_EQ(hero->GetScriptHandle(), hall->GetScriptHandle());
  EXPECT_NE(hero->GetScriptHandle(), -1);
  EXPECT_EQ(hero->GetOwner(), hall->GetSceneItem());
  EXPECT_EQ(Text("GetAnim3D('Hero')"), "idle");
  // The state the item starts in plays its sound.
  core_->RunFrames(2);
  EXPECT_TRUE(Plays("hum.wav")) << Captured();
  EXPECT_FALSE(Plays("step.wav"));

  // The idle state loops on itself every second of game time (each loop
  // told as a change): what came before the change is not compared.
  Run("notes = '' PlayAnim3D('Hero', 'walk', 0)");
  EXPECT_EQ(Text("notes"), "HALL:Hero:End:idle HALL:Hero:Start:walk ");
  EXPECT_FALSE(Plays("hum.wav"));  // stopped at the change
  core_->RunFrames(2);
  EXPECT_TRUE(Plays("step.wav"));
  // The one-shot entity of "walk" carries on into "idle".
  Run("PlayAnim3D('Hero', 'idle', 0)");
  EXPECT_TRUE(Plays("step.wav"));
  core_->RunFrames(2);
  EXPECT_TRUE(Plays("hum.wav"));

  // Pose, animation and a pending walk, then the next scene.
  Run("PlayAnim3D('Hero', 'walk', 0) SetAnimSpeed3D('Hero', 12) SetPosition3D('Hero', Vector3D:new(10, 0, 20))");
  hero->path = {C3DVector(1, 0, 1), C3DVector(2, 0, 2)};
  hero->positionTargetPending = 1;
  hero->rotationTargetPending = 1;
  Run("notes = ''");
  ASSERT_EQ(Number(R"(SetStateLevel("Castle", "Keep", "Yard", ""))"), 0);
  core_->RunFrames(3);
  CScene* yard = core_->GetCurScenePtr();
  ASSERT_EQ(yard->GetName(), "Yard");
  C3DItem* taken = Item("Hero");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->scene, yard);
  EXPECT_EQ(taken->GetScriptHandle(), yard->GetScriptHandle());
  EXPECT_EQ(taken->GetOwner(), yard->GetSceneItem());
  EXPECT_EQ(Text("GetAnim3D('Hero') .. GetAnimSpeed3D('Hero')"), "walk12");
  EXPECT_EQ(Text("GetPosition3D('Hero').x .. ',' .. GetPosition3D('Hero').z"), "10,20");
  EXPECT_TRUE(taken->path.empty());
  EXPECT_FALSE(taken->positionTargetPending);
  EXPECT_FALSE(taken->rotationTargetPending);
  // The walk of this scene's record plays its own sound, and the state
  // changes reach this scene's script.
  EXPECT_TRUE(Plays("bell.wav")) << Captured();
  Run("notes = '' PlayAnim3D('Hero', 'idle', 0)");
  EXPECT_EQ(Text("notes"), "YARD:Hero:End:walk YARD:Hero:Start:idle ");
  EXPECT_FALSE(Plays("bell.wav"));
}

// A cached scene keeps its 3D item while another scene of the decor is
// shown, and that scene drops the sounds it does not use: shown again, the
// cached scene has its item create them anew, and its state plays on.
TEST_F(Item3DScene, ACachedSceneCreatesItsItemsSoundsAgain) {
  Enter("Hall");
  C3DItem* hero = Item("Hero");
  ASSERT_NE(hero, nullptr);
  Run("CacheScene('Hall')");
  core_->RunFrames(2);
  EXPECT_TRUE(Plays("hum.wav"));
  ASSERT_EQ(Number(R"(SetStateLevel("Castle", "Keep", "Sky", ""))"), 0);
  core_->RunFrames(3);
  ASSERT_EQ(core_->GetCurScenePtr()->GetName(), "Sky");
  EXPECT_FALSE(core_->GetCurDecorPtr()->GetSoundManager()->HasSound("hum.wav"));
  ASSERT_EQ(Number(R"(SetStateLevel("Castle", "Keep", "Hall", ""))"), 0);
  core_->RunFrames(3);
  ASSERT_EQ(core_->GetCurScenePtr()->GetName(), "Hall");
  EXPECT_EQ(Item("Hero"), hero) << "the cached item, taken back";
  EXPECT_TRUE(core_->GetCurDecorPtr()->GetSoundManager()->HasSound("hum.wav"));
  EXPECT_TRUE(Plays("hum.wav")) << Captured();
  EXPECT_EQ(Captured().find("Son introuvable"), std::string::npos) << Captured();
}

// Records of one name in one fixed-view scene each hold an item of their
// own through the scene cache, and the 3D items handed between the scenes
// of the decor are each deleted once.
TEST_F(Item3DScene, TwinRecordsKeepAnItemEachThroughTheSceneCache) {
  // The level is loaded once, then its scenes are changed to.
  auto go = [this](const char* scene) {
    if (!core_->GetCurLevel()) return Enter(scene);
    ASSERT_EQ(Number(std::string(R"(SetStateLevel("Castle", "Keep", ")") + scene + R"(", ""))"), 0);
    core_->RunFrames(3);
    ASSERT_EQ(core_->GetCurScenePtr()->GetName(), scene) << Captured();
  };
  scene_cache_orders::Play(*core_, "Hall", 6, go, [this](const std::string& chunk) { Run(chunk); });
  EXPECT_EQ(Captured().find("Erreur( CScene"), std::string::npos) << Captured();
}

// A scene cached from another one builds its fixed view for the cache
// alone: the scene does not show it, so flushing it leaves the scene nothing
// to reach, and entered afterwards the scene builds its own.
TEST_F(Item3DScene, AFixedViewBuiltForTheCacheIsNotShownUntilTheSceneIsEntered) {
  Enter("Hall");
  CScene* yard = core_->GetCurDecorPtr()->FindScene("Yard");
  ASSERT_NE(yard, nullptr);
  Run("CacheScene('Yard')");
  EXPECT_EQ(yard->GetSceneItem(), nullptr);
  Run("FlushScene('Yard')");
  EXPECT_EQ(yard->GetSceneItem(), nullptr);
  Run("CacheScene('Yard')");
  ASSERT_EQ(Number(R"(SetStateLevel("Castle", "Keep", "Yard", ""))"), 0);
  core_->RunFrames(3);
  ASSERT_EQ(core_->GetCurScenePtr(), yard);
  auto* view = dynamic_cast<CFixedView3DItem*>(yard->GetSceneItem());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(yard->GetCamera(), view->FindCamera("Yard"));
  ASSERT_NE(Item("Hero"), nullptr);
  Run("FlushScene('Yard')");
  core_->RunFrames(2);
}

// The camera of a fixed-view scene is its fixed view's: hidden, the view
// takes its cameras with it, and shown again it answers with the new view's.
TEST_F(Item3DScene, AHiddenFixedViewTakesItsCameraWithIt) {
  Enter("Hall");
  CScene* hall = core_->GetCurScenePtr();
  ASSERT_NE(hall->GetCamera(), nullptr);
  Run("AddIgnoredItem('view')");
  core_->RunFrames(2);
  EXPECT_EQ(hall->GetSceneItem(), nullptr);
  EXPECT_EQ(hall->GetCamera(), &GetPanoramaView().camera);
  Run("RemoveIgnoredItem('view')");
  core_->RunFrames(2);
  auto* view = dynamic_cast<CFixedView3DItem*>(hall->GetSceneItem());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(hall->GetCamera(), view->FindCamera("Hall"));
  EXPECT_NE(hall->GetCamera(), nullptr);
}

// A fixed view hidden while its scene is cached stays the cache's. Flushed
// while the scene is current (by a script, or by the scene's own update just
// before the frame's drawing), it is deleted: the 3D item and the zone that
// stood in it find no fixed view from then on, whatever the order of the
// records, and shown again the scene builds a new one, in which those listed
// after it stand, as if built with it.
TEST_F(Item3DScene, AFixedViewFlushedWhileHiddenLeavesItsItemsStandingInNone) {
  struct Case {
    const char* scene;
    const char* flush;
    bool zoneAfterView;
  } cases[] = {{"Lodge", "FlushScene('Lodge')", true},
               {"Gatehouse", "FlushScene('Gatehouse')", false},
               {"Shed", "FlushScene('Shed')", true},
               {"Lodge", "FLUSH_AT_UPDATE = 'Lodge'", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + ", " + c.flush);
    Enter(c.scene);
    if (HasFatalFailure()) return;
    CScene* scene = core_->GetCurScenePtr();
    Run(std::string("CacheScene('") + c.scene + "') AddIgnoredItem('view')");
    core_->RunFrames(1);
    EXPECT_EQ(scene->GetSceneItem(), nullptr);
    Run(c.flush);
    core_->RunFrames(2);
    for (CItem* item : scene->Get3DItems()) EXPECT_EQ(dynamic_cast<C3DItem&>(*item).GetOwner(), nullptr);
    size_t zones = 0;
    for (CItem* item : scene->GetOtherItems())
      if (auto* zone = dynamic_cast<CZoneItem*>(item)) {
        ++zones;
        EXPECT_EQ(zone->GetSceneItem(), nullptr);
      }
    EXPECT_EQ(zones, 1u);
    Run("RemoveIgnoredItem('view')");
    core_->RunFrames(2);
    CItem* view = scene->GetSceneItem();
    EXPECT_NE(dynamic_cast<CFixedView3DItem*>(view), nullptr);
    for (CItem* item : scene->Get3DItems()) EXPECT_EQ(dynamic_cast<C3DItem&>(*item).GetOwner(), view);
    for (CItem* item : scene->GetOtherItems())
      if (auto* zone = dynamic_cast<CZoneItem*>(item)) {
        EXPECT_EQ(zone->GetSceneItem(), c.zoneAfterView ? view : nullptr);
      }
    Run("DestroyAllLevel()");
    core_->RunFrames(3);
    ASSERT_EQ(core_->GetCurLevel(), nullptr);
  }
  EXPECT_TRUE(CScene::ItemCache().empty());
}

// "centeroncamera" keeps the item where the current camera stands.
TEST_F(Item3DScene, AnItemCentredOnTheCameraFollowsIt) {
  Enter("Hall");
  C3DItem* hero = Item("Hero");
  ASSERT_NE(hero, nullptr);
  hero->flags |= k3DItemCenterOnCamera;
  CCamera* camera = core_->GetCurScenePtr()->GetCamera();
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(camera, &GetPanoramaView().camera) << Captured();
  core_->RunFrames(1);
  const C3DVector at = hero->GetPosition();
  EXPECT_FLOAT_EQ(at.x, 0.0f);
  EXPECT_FLOAT_EQ(at.y, -50.0f);
  EXPECT_FLOAT_EQ(at.z, -200.0f);
}


// ---- Items whose scripts end their scene ------------------------------------------------

// A sprite world item of one state over frames 0 and 1: a start part (frame
// 0), a loop part (frame 1, `loops` times, -1 for ever) and an end part
// (frames 0 and 1) as chosen, and the notifications of its parts.
struct NotifyingState {
  bool start = false, loop = false, end = false;
  int32_t loops = -1;
  bool notifyStart = false, notifyLoop = false, notifyEnd = false;
};

level_tool::Item NotifyingSprite(const std::string& name, const NotifyingState& s, int32_t cursorKind = 0) {
  level_tool::Item item{name, "CSpwItem", {}, {}};
  std::vector<uint8_t>& d = item.data;
  level_tool::PutText(d, name);
  level_tool::PutText(d, "Spr\\Perch01.spw");
  level_tool::PutInt32(d, 1);
  d.push_back(cursorKind != 0 ? 1 : 0);
  level_tool::PutInt32(d, cursorKind);
  level_tool::PutText(d, "Sit");
  for (bool flag : {true, s.start, s.loop, s.end}) d.push_back(flag ? 1 : 0);
  for (int32_t v : {0, 0, 1, 1, s.loops, 0, 1}) level_tool::PutInt32(d, v);
  for (bool flag : {s.notifyStart, s.notifyLoop, s.notifyEnd}) d.push_back(flag ? 1 : 0);
  for (int32_t v : {100, 0, 100}) level_tool::PutInt32(d, v);  // the state's sound entity: none
  level_tool::PutFloat(d, 1000.0f);
  level_tool::PutFloat(d, 5000.0f);
  level_tool::PutInt32(d, -2);
  level_tool::PutInt32(d, 0);
  level_tool::PutInt32(d, 0);  // no tics
  level_tool::PutText(d, "Sit");
  return item;
}

const char kEndAt[] =
    "function EndAt(what)\n"
    "  heard = (heard or '') .. what .. ' '\n"
    "  if WHEN == what then WHEN = nil RestaureWarpStateSceneUnactivate() end\n"
    "  return ANSWER\n"
    "end\n"
    "function UpdateAutomaton(n, b, p) EndAt('U' .. n) end\n";

// Each scene's script notes what its items tell it and, at the
// notification WHEN names, goes back to the saved place at once: the scene
// is deactivated and its items deleted inside the item's call.
std::string EndingScript(const std::string& table) {
  const std::string t = table;
  return t + " = {}\nfunction " + t + ":Initialize() return 1 end\nfunction " + t +
         ":UnInitialize() return 1 end\n"
         "function " + t + ".ZoneClicNotify(n, a, b) return EndAt('Z' .. n .. a .. b) end\n"
         "function " + t + ".SpriteNotify(n, a, b) EndAt('S' .. n .. a .. b) end\n"
         "function " + t + ".SpriteAnimNotify(n, s, a, b, c) EndAt('A' .. n .. s .. a .. b .. c) end\n"
         "function " + t + ".Anim3DNotify(n, e, s) return EndAt('3' .. n .. e) end\n"
         "function " + t + ".PostUpdate(n) return EndAt('P' .. n) end\n" + kEndAt;
}

class ItemScriptsEndTheScene : public Item3DScene {
 protected:
  void WriteData() override {
    Item3DScene::WriteData();
    // A green square in the middle of each face, on both frames.
    std::vector<tools::WorldFrame> frames(2);
    for (auto& frame : frames)
      for (int32_t face = 0; face < 6; ++face)
        frame.parts.push_back(
            tools::WorldPart{face, 128, 128, tools::SpritePicture{256, 256, std::vector<uint32_t>(256 * 256, 0xFF10F010)}});
    PutData("Spr/Perch01.spw", tools::BuildWorld(frames, 512));
    const auto pano = [] { return panorama_level::Panorama("pano", "Warp\\Skyft_000.tga"); };
    const auto gate = [] { return panorama_level::Zone("Gate", "Ends", "Keep", "Start"); };
    level_tool::Level level;
    level.name = "Ends";
    level_tool::Decor decor;
    decor.name = "Keep";
    decor.database = "KP";
    NotifyingState loop, click;
    loop.loop = loop.notifyLoop = true;
    click.loop = true;
    decor.scenes = {Scene("Start", 0, {pano()}),
                    Scene("Gate0", 0, {pano(), gate()}),
                    Scene("Gate2", 2, {View("view"), gate()}),
                    Scene("Loop", 0, {pano(), NotifyingSprite("Bird", loop)}),
                    Scene("Counted", 0, {pano(), NotifyingSprite("Bird", [] {
                                           NotifyingState s;
                                           s.loop = s.notifyLoop = true;
                                           s.loops = 3;
                                           return s;
                                         }())}),
                    Scene("Perch", 0, {pano(), NotifyingSprite("Bird", click, 16)})};
    for (auto& scene : decor.scenes) {
      std::string table = scene.name;
      for (char& c : table) c = char(std::toupper(static_cast<unsigned char>(c)));
      scene.script = "Scp\\" + table + ".scp";
      PutData("Scp/" + table + ".scp", EndingScript(table));
    }
    level.decors = {decor};
    PutData("lvl/ends.lvl", level_tool::Write(level));
  }
  void Go(const std::string& scene) {
    core_->RunFrames(1);
    ASSERT_EQ(Number(R"(LoadLevel("lvl\\ends.lvl") + SetStateLevel("Ends", "Keep", ")" + scene + R"(", ""))"), 0);
    core_->RunFrames(3);
    ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
    ASSERT_EQ(core_->GetCurScenePtr()->GetName(), scene) << Captured();
  }
};

// An item's notification whose script goes back to the saved place (the
// scene is deactivated inside the call and the item deleted): the item
// reads nothing of itself afterwards, and the frames run on in the place
// restored.
TEST_F(ItemScriptsEndTheScene, AnItemWhoseNotificationEndsItsSceneStopsThere) {
  struct Case {
    const char* scene;
    const char* when;    // the notification whose script ends the scene
    int answer;          // what the zone's script answers
    bool click;          // a left click at the middle of the screen
    const char* hover;   // the item hovered before, whose leaving is told
    const char* heard;   // the notifications heard up to the end
  };
  const Case cases[] = {
      // A zone's click: in a panorama answered 1 (the change of place the
      // zone leads to follows), in a fixed view answered 0 (the default
      // notification follows, with the zone's names).
      {"Gate0", "ZGate11", 1, true, "", "ZGate11 "},
      {"Gate2", "ZGate11", 0, true, "", "ZGate11 "},
      // The leaving of the item hovered before, told by the zone coming
      // under the pointer.
      {"Gate0", "SGhost00", 0, false, "SPWGhost", "SGhost00 "},
      // A sprite world's loop, for ever and counted.
      {"Loop", "ABirdSit010", 0, false, "", "ABirdSit010 "},
      {"Counted", "ABirdSit010", 0, false, "", "ABirdSit010 "},
      // A sprite world's click, and its hover once the click is told.
      {"Perch", "SBird11", 0, true, "", "SBird11 "},
      {"Perch", "SGhost00", 0, false, "SPWGhost", "SGhost00 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " " + c.when);
    coretest::PointerAt(*core_, 320, 240, 640, 480, 0, false);
    Go("Start");
    Run("SaveWarpState()");
    Go(c.scene);
    Run("heard = nil ANSWER = " + std::to_string(c.answer) + " WHEN = '" + c.when + "'");
    core_->SetHoverItemName(c.hover);
    if (c.click) coretest::PointerAt(*core_, 320, 240, 640, 480, 1, true);
    for (int frame = 0; frame < 200 && Text("WHEN or ''") == c.when; ++frame) core_->RunFrames(1);
    if (c.click) coretest::PointerAt(*core_, 320, 240, 640, 480, 1, false);
    core_->RunFrames(3);
    EXPECT_EQ(Text("WHEN or ''"), "") << Captured();
    const std::string heard = Text("heard or ''");
    EXPECT_NE(heard.find(c.heard), std::string::npos) << heard;
    ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
  }
}

// ---- Items whose stopped sounds end their scene ------------------------------------------

// A case: the sound whose stop the scene's script hears first, and what the
// script does then (at once, inside the stop): back to the saved place, or
// the destruction of a copy; a chunk run in the saved place; the scene
// entered; a chunk run there; the chunk that leaves the state (a script's
// call that answers), else the frames that leave it by themselves.
struct StopCase {
  const char* name;
  const char* sound;
  const char* action;
  const char* before;
  const char* scene;
  const char* setup;
  const char* trigger;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kEndTheScene = "RestaureWarpStateSceneUnactivate()";

class StoppedSounds : public Item3DScene, public ::testing::WithParamInterface<StopCase> {
 protected:
  void WriteData() override {
    Item3DScene::WriteData();
    using sprite_level::LoopState;
    using sprite_level::SoundEntity;
    using sprite_level::Tic;
    const std::vector<sprite_level::Square> frames(6, sprite_level::Square{0, 240, 240, 32});
    for (const char* file : {"KLaB01", "KLaA01", "KLaM01", "QQaK01"})
      PutData(std::string("Spr/") + file + ".spw", sprite_level::SquareWorld(frames));
    // The kite's automaton soars three passes, then glides.
    PutData("Spr/QQaK01.au2", "Soar \"1 2\" \"loop 3\" default {\n  default Glide\n}\n"
                              "Glide \"1 2\" \"loop -1\" {\n  default Glide\n}\n");
    // The pacer's idle hands over to its walk at its end.
    PutData("Models/pacer.db", scene_test::PictureSquareModel("green.tga"));
    PutData("Models/pacer.au2", "idle idle.db { default walk }\nwalk walk.db { default walk }\nend\n");
    // Each looping state plays a sound for ever until it is left.
    const SoundEntity hum{{"hum.wav"}, 0}, bell{{"bell.wav"}, 0};
    const auto bird = sprite_level::SpriteWorld(
        "Bird", "Spr\\KLaB01.spw",
        {LoopState{"Sing", 0, 1, -1, true, {}, false, hum}, LoopState{"Rest", 0, 1},
         LoopState{"Count", 0, 1, 3, false, {}, false, bell, false, false, true}},
        "Sing");
    // Each pass of the arm makes the head (member M of its family) blink,
    // for a third of the pass: the head's standing sound stops at the tic's
    // start, its blinking sound at the tic's end.
    const auto arm =
        sprite_level::SpriteWorld("Arm", "Spr\\KLaA01.spw", {LoopState{"Idle", 0, 5, -1, true, {Tic{"M_Blink", 100, 0}}}}, "Idle");
    const auto head = sprite_level::SpriteWorld(
        "Head", "Spr\\KLaM01.spw",
        {LoopState{"Stand", 0, 5, -1, true, {}, false, hum}, LoopState{"Blink", 0, 1, -1, false, {}, true, bell}}, "Stand");
    const auto kite = sprite_level::SpriteWorld(
        "Kite", "Spr\\QQaK01.spw", {LoopState{"Soar", 0, 1, 3, true, {}, false, hum}, LoopState{"Glide", 0, 1}}, "Soar");
    const auto pano = [] { return panorama_level::Panorama("pano", "Warp\\Skyft_000.tga"); };
    level_tool::Level level;
    level.name = "Stops";
    level_tool::Decor decor;
    decor.name = "Keep";
    decor.database = "KP";
    decor.scenes = {Scene("Start", 0, {pano()}), Scene("Perch", 0, {pano(), bird}),
                    Scene("Tics", 0, {pano(), arm, head}), Scene("Kites", 0, {pano(), kite}),
                    Scene("Pace", 2, {View("view"), Character("Pacer", "Models\\pacer.db", "NoGravity",
                                                                {{"idle", "hum.wav", 0}})})};
    // Each scene's script notes the sounds it hears end and, told of the
    // end of the one WHEN names, runs ACTION once; its update runs ONUPDATE
    // once.
    for (auto& scene : decor.scenes) {
      std::string t = scene.name;
      for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
      scene.script = "Scp\\" + t + ".scp";
      PutData("Scp/" + t + ".scp",
              t + " = {}\nfunction " + t + ":Initialize() return 1 end\nfunction " + t +
                  ":UnInitialize() return 1 end\n"
                  "function " + t + ".SoundNotify(n, looped, ended, category)\n"
                  "  stops = (stops or '') .. n .. ended .. ' '\n"
                  "  if WHEN == n and ended == 1 then WHEN = nil dostring(ACTION) end\n"
                  "  return 1\n"
                  "end\n"
                  "function " + t + ":Update(time)\n"
                  "  if ONUPDATE then local f = ONUPDATE ONUPDATE = nil dostring(f) end\n"
                  "  return 1\n"
                  "end\n");
    }
    level.decors = {decor};
    PutData("lvl/stops.lvl", level_tool::Write(level));
  }
  // The level is loaded once, then its scenes are changed to: what a chunk
  // did to the level (a scene cached) stays.
  void Go(const std::string& scene) {
    core_->RunFrames(1);
    const std::string load = core_->GetCurLevel() ? "" : R"(LoadLevel("lvl\\stops.lvl") + )";
    ASSERT_EQ(Number(load + R"(SetStateLevel("Stops", "Keep", ")" + scene + R"(", ""))"), 0);
    core_->RunFrames(3);
    ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
    ASSERT_EQ(core_->GetCurScenePtr()->GetName(), scene) << Captured();
  }
};

// A state left, or an item hidden, stops the state's sounds, and the
// scene's script told of a stop ends the scene (its items deleted) or
// destroys the copy that stopped it: the item reads nothing of itself
// afterwards, a call that left the state answers as for a missing item,
// and the frames run on.
TEST_P(StoppedSounds, AStoppedSoundWhoseScriptEndsTheSceneOrTheItemStopsThere) {
  const StopCase& c = GetParam();
  Go("Start");
  Run(std::string("SaveWarpState() stops = nil answer = nil WHEN = '") + c.sound + "' ACTION = \"" + c.action + "\"");
  if (c.before) Run(c.before);
  Go(c.scene);
  if (c.setup) Run(c.setup);
  if (c.trigger) Run(c.trigger);
  for (int frame = 0; frame < 2000 && Text("WHEN or ''") == c.sound; ++frame) core_->RunFrames(1);
  EXPECT_EQ(Text("WHEN or ''"), "") << Text("stops or ''") << Captured();
  EXPECT_NE(Text("stops or ''").find(std::string(c.sound) + "1 "), std::string::npos) << Text("stops or ''");
  if (c.trigger) {
    EXPECT_EQ(Number("answer"), -1);
  }
  core_->RunFrames(3);
  ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
  if (std::string(c.action).rfind(kEndTheScene, 0) == 0) {
    EXPECT_EQ(core_->GetCurScenePtr()->GetName(), "Start");
  } else {
    EXPECT_EQ(core_->GetCurScenePtr()->GetName(), c.scene);
    EXPECT_EQ(core_->FindItem("Chick"), nullptr);
    EXPECT_NE(core_->GetCurScenePtr()->FindItem("Bird"), nullptr);
  }
}

constexpr const char* kDestroyTheCopy = "DestroySpwItemInstance('Chick')";
constexpr const char* kCopy = "CreateSpwItemInstance('Bird', 'Chick')";

const StopCase kStopCases[] = {
    {"PlayedFromTheRootScript", "hum.wav", kEndTheScene, nullptr, "Perch", nullptr,
     "answer = PlayAnimSprite(PERCH.this, 'Bird', 'Rest', 0)"},
    {"PlayedFromTheScenesUpdate", "hum.wav", kEndTheScene, nullptr, "Perch", nullptr,
     "ONUPDATE = \"answer = PlayAnimSprite(PERCH.this, 'Bird', 'Rest', 0)\""},
    {"Stopped", "hum.wav", kEndTheScene, nullptr, "Perch", nullptr, "answer = StopAnimSprite(PERCH.this, 'Bird')"},
    {"Hidden", "hum.wav", kEndTheScene, nullptr, "Perch", nullptr, "answer = SetVisibleItem('Bird', 0)"},
    {"ACountedStateEnds", "bell.wav", kEndTheScene, nullptr, "Perch", "PlayAnimSprite(PERCH.this, 'Bird', 'Count', 0)",
     nullptr},
    {"ATicsStartPausesItsPartner", "hum.wav", kEndTheScene, nullptr, "Tics", nullptr, nullptr},
    {"ATicsEndPausesItsPartner", "bell.wav", kEndTheScene, nullptr, "Tics", nullptr, nullptr},
    {"TheAutomatonLeavesAState", "hum.wav", kEndTheScene, nullptr, "Kites", nullptr, nullptr},
    {"ACopyPlayedDestroysIt", "hum.wav", kDestroyTheCopy, nullptr, "Perch", kCopy,
     "answer = PlayAnimSprite(PERCH.this, 'Chick', 'Rest', 0)"},
    {"ACopyStoppedDestroysIt", "hum.wav", kDestroyTheCopy, nullptr, "Perch", kCopy,
     "answer = StopAnimSprite(PERCH.this, 'Chick')"},
    {"ACopyHiddenDestroysIt", "hum.wav", kDestroyTheCopy, nullptr, "Perch", kCopy, "answer = SetVisibleItem('Chick', 0)"},
    // The scene is cached before it is entered: its 3D item stays with the
    // cache when the scene ends, and goes with the flush.
    {"A3DItemsAutomatonLeavesAStateOfACachedSceneFlushed", "hum.wav",
     "RestaureWarpStateSceneUnactivate() FlushScene('Pace')", "CacheScene('Pace')", "Pace", nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Items, StoppedSounds, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
