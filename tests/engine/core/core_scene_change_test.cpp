// The jumps that panorama zones ask of a running core: a click on a zone
// whose scene script does not answer changes the scene at the next frame,
// and a zone with a video or an animation goes through the scene-change
// sequence; the scene items reach their scene through the core's host.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/base/input.h"
#include "engine/base/task.h"
#include "engine/core/core.h"
#include "engine/items/items_seams.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/math3d/camera.h"
#include "engine/world/decor.h"
#include "engine/world/scene.h"
#include "platform/win32/sdl_window.h"
#include "tests/support/core_fixture.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/support/panorama_level.h"

namespace {

using namespace panorama_level;

class CoreSceneChange : public coretest::CoreDataFixture {
 protected:
  CoreSceneChange() : CoreDataFixture("scenechange") {}
  void SetUp() override {
    CoreDataFixture::SetUp();
    for (const auto& [name, tga] : TgaCube("Warp/Room")) PutData(name, tga);
    // A scene script without ZoneClicNotify: the zones jump by themselves.
    PutData("Scp/Room.scp", "ROOM = {}\nfunction ROOM:Initialize() return 1 end\nfunction ROOM.UnInitialize() return 1 end\n");
    const std::string pano = "Warp\\Roomft_000.tga";
    PutData("lvl/town.lvl",
            level_tool::Write(level_test::OneDecor(
                {level_test::Scene("Warp_1", 0, {Panorama("pano", pano), Zone("Door", "Town", "Harbour", "Warp_2")},
                                   "Scp\\Room.scp"),
                 level_test::Scene("Warp_2", 0,
                                   {Panorama("pano", pano),
                                    Zone("Stairs", "Town", "Harbour", "Warp_1", "Stairs.hnm", "Climb")},
                                   "Scp\\Room.scp")})));
    core_ = new coretest::CProbeCore();
    StartInTown(core_);
  }
  void TearDown() override {
    g_mouse.buttons = 0;
    CoreDataFixture::TearDown();
  }
  std::string SceneName() { return core_->GetCurSceneName() ? core_->GetCurSceneName() : "<none>"; }
  // A left click at the centre of the screen, the panorama looking ahead.
  void ClickAhead() {
    auto* pano = dynamic_cast<CWarpItem*>(core_->GetCurScenePtr()->GetSceneItem());
    ASSERT_NE(pano, nullptr);
    CCameraRecord ahead;
    ahead.fieldOfView = 76.0f * 3.1415927f / 180.0f;
    pano->CenterCameraOn(ahead, false);
    g_mouse.x = 320, g_mouse.y = 240;
    // The button goes through the window's input like a real one.
    // The button goes down for one frame; it is up again at the next.
    for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.windowID = SDL_GetWindowID(win32::GetSdlWindow(core_->GetWindowHandle()));
      e.button.button = SDL_BUTTON_LEFT;
      SDL_PushEvent(&e);
      if (type == SDL_MOUSEBUTTONDOWN) core_->RunFrames(1);
    }
  }

  coretest::CProbeCore* core_ = nullptr;
};

TEST_F(CoreSceneChange, ScenesAnswerTheirItemsThroughTheCoresHost) {
  CScene* scene = core_->GetCurScenePtr();
  CItemSceneHost* scenes = GetItemSceneHost();
  EXPECT_EQ(scenes->GetCurScene(), scene);
  EXPECT_EQ(scenes->GetSceneType(scene), 0);
  EXPECT_EQ(scenes->GetSceneScriptHandle(scene), scene->GetScriptHandle());
  EXPECT_NE(scene->GetScriptHandle(), -1);
  EXPECT_EQ(scenes->GetPanoramaItem(scene), scene->GetSceneItem());
  EXPECT_NE(scenes->GetPanoramaItem(scene), nullptr);
  EXPECT_EQ(scenes->GetSceneCamera(scene), scene->GetCamera());
  EXPECT_TRUE(scenes->GetSpwItems(scene).empty());
  ASSERT_NE(scenes->GetSpriteStates(scene), nullptr);
  EXPECT_EQ(scenes->GetSpriteStates(scene), &scene->GetDecor()->GetSpwStates());
  EXPECT_EQ(scenes->GetDecorSoundManager(scene), scene->GetDecor()->GetSoundManager());
  CFrame frame;
  EXPECT_FALSE(scenes->FindFrame(scene, "warp001", frame));
  EXPECT_FALSE(scenes->FindFrame(scene, nullptr, frame));
  // No scene: the neutral answers.
  EXPECT_EQ(scenes->GetSceneScriptHandle(nullptr), -1);
  EXPECT_EQ(scenes->GetPanoramaItem(nullptr), nullptr);
  EXPECT_EQ(scenes->GetSpriteStates(nullptr), nullptr);
  // The zone was made over the scene's panorama and with its script.
  auto* zone = dynamic_cast<CZoneItem*>(scene->FindItem("Door"));
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->GetScriptHandle(), scene->GetScriptHandle());
}

TEST_F(CoreSceneChange, ZoneClickWithoutAnAnswerChangesTheSceneAtTheNextFrame) {
  // The frame of the click queues the change and draws nothing new; the
  // next one applies it.
  ASSERT_NO_FATAL_FAILURE(ClickAhead());
  EXPECT_EQ(SceneName(), "Warp_2") << Captured();
  EXPECT_FALSE(core_->IsSceneChangeRunning());
}

TEST_F(CoreSceneChange, ZoneWithAMovieRunsTheSceneChangeSequence) {
  ASSERT_NO_FATAL_FAILURE(ClickAhead());
  core_->RunFrames(1);  // the button comes up
  ASSERT_EQ(SceneName(), "Warp_2") << Captured();
  // The click starts the sequence; each frame moves it one state on.
  std::vector<int32_t> states;
  ASSERT_NO_FATAL_FAILURE(ClickAhead());
  for (int tick = 0; tick < 400 && core_->IsSceneChangeRunning(); ++tick) {
    if (states.empty() || states.back() != core_->GetSceneChangeState())
      states.push_back(core_->GetSceneChangeState());
    RunDueTasks();
  }
  EXPECT_FALSE(core_->IsSceneChangeRunning());
  EXPECT_EQ(core_->GetSceneChangeState(), 0);
  EXPECT_EQ(SceneName(), "Warp_1") << Captured();
  EXPECT_EQ(states, (std::vector<int32_t>{0, 5, 7, 10, 15, 20}));
  // The sequence queued the zone's video (played full screen).
  EXPECT_NE(Captured().find("PlayVideo"), std::string::npos);
}

}  // namespace
