// The panorama, sprite-animation and sprite-behaviour families run from Lua
// snippets on a core whose current scene is a real panorama: the view
// turned by the mouse, toward an item and through camera tracks, the shared
// settings, sprite-world states played, paused and timed, plain sprite
// frames, and what the player may do with the sprites.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound_manager_ex.h"
#include "engine/base/input.h"
#include "engine/core/core.h"
#include "engine/items/spw_automata.h"
#include "engine/items/spw_item.h"
#include "engine/items/warp_item.h"
#include "engine/math3d/rotation.h"
#include "engine/ui/sprite_item.h"
#include "engine/ui/text_item.h"
#include "engine/world/interface.h"
#include "engine/world/scene.h"
#include "tests/engine/scriptapi/script_api_fixture.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/support/panorama_level.h"
#include "tools/sprite/sprite_writer.h"

namespace scriptapi_panorama_test {

using namespace panorama_level;

constexpr float kPi = 3.1415927f;

// The yaw of the panorama camera's forward axis, degrees.
float CameraYaw() {
  CQuaternion q;
  CWarpItem::GetCamera().m_frame.GetRotation(q, CFrame::s_pRootFrame);
  const C3DVector f = RotateVector(q, C3DVector(0, 0, 1));
  return std::atan2(f.x, f.z) * 180.0f / kPi;
}

CSpwStateRecord State(int32_t loopFirst, int32_t loopLast, bool withStart = false) {
  CSpwStateRecord r;
  r.hasLoopPart = 1;
  r.loopFirst = loopFirst, r.loopLast = loopLast;
  if (withStart) r.hasStartPart = 1, r.startFirst = 0, r.startLast = 3;
  return r;
}

// A triangular zone across the line of sight of the camera at rest, its
// apex up and its base down (the fourth corner halves the base).
level_tool::Item Gate() {
  return Zone("Gate", "", "", "", "", "",
              {{{0, -60, 100}, {60, 60, 100}, {0, 60, 100}, {-60, 60, 100}}});
}

class ScriptPanorama : public scriptapi_test::ScriptApi {
 protected:
  void WriteData() override {
    for (const auto& [name, tga] : TgaCube("Warp/Room")) PutData(name, tga);
    PutData("Scp/Room.scp",
            "ROOM = {}\nfunction ROOM:Initialize() return 1 end\nfunction ROOM.UnInitialize() return 1 end\n"
            "function ROOM.ActionNotify(name, event, data, value) heard = event return 1 end\n"
            "function ROOM.SoundNotify(sound, a, b, c) roomSound = sound return 1 end\n");
    const std::string pano = "Warp\\Roomft_000.tga";
    PutData("lvl/town.lvl", level_tool::Write(level_test::OneDecor(
                                {level_test::Scene("Warp_1", 0, {Panorama("pano", pano)}, "Scp\\Room.scp"),
                                 level_test::Scene("Hall", 1, {Panorama("pano", pano), Gate()}, "Scp\\Room.scp")})));
    // A sprite world of 20 frames and a plain sprite of 3.
    std::vector<tools::WorldFrame> world;
    for (int i = 0; i < 20; ++i)
      world.push_back({{tools::WorldPart{0, 100 + 4 * i, 100, {8, 8, std::vector<uint32_t>(64, 0xFF10F010)}}}});
    PutData("Spr/KLaB01.spw", tools::BuildWorld(world, 512));
    std::vector<tools::SpriteFrame> frames(3, tools::SpriteFrame{{4, 4, std::vector<uint32_t>(16, 0xFFFF0000)}});
    PutData("Spr/Box.spr", tools::BuildSprite(frames));
  }
  void SetUp() override {
    ScriptApi::SetUp();
    CWarpItem::ResetStatics();
    Enter("Warp_1");
  }
  void TearDown() override {
    if (CScene* scene = core_->GetCurScenePtr())
      for (auto& sprite : sprites_) scene->RemoveSpriteItem(sprite.get());
    sprites_.clear();
    descriptions_.clear();
    CWarpItem::ResetStatics();
    ScriptApi::TearDown();
  }
  void Enter(const char* scene) {
    if (!core_->GetCurLevel()) core_->QueueLoadLevel("lvl\\town.lvl");
    core_->QueueSetCurLevel("Town", "Harbour", scene, "");
    RunFrames(3);
    ASSERT_NE(core_->GetCurScenePtr(), nullptr) << Captured();
    ASSERT_EQ(std::string(core_->GetCurSceneName()), scene);
  }
  CWarpItem* Pano() { return dynamic_cast<CWarpItem*>(core_->GetCurScenePtr()->GetSceneItem()); }
  // A sprite-world item of the current scene, its states given.
  CSpwItem* AddSprite(const char* name, CSpwStateTable states, const char* defaultState) {
    auto d = std::make_shared<CSpwItemDescription>();
    d->name = name;
    d->file = "Spr\\KLaB01.spw";
    d->states = std::move(states);
    d->defaultState = defaultState;
    CScene* scene = core_->GetCurScenePtr();
    auto* item = static_cast<CSpwItem*>(CSpwItem::Creater(&d, scene));
    EXPECT_NE(item, nullptr) << Captured();
    if (!item) return nullptr;
    descriptions_.push_back(std::move(d));
    sprites_.emplace_back(item);
    scene->AddSpriteItem(item);
    return item;
  }

  std::vector<CSpwItemDescriptionRef> descriptions_;
  std::vector<std::unique_ptr<CSpwItem>> sprites_;
};

TEST_F(ScriptPanorama, MouseTurningFollowsTheScreenRectangles) {
  ASSERT_NE(Pano(), nullptr);
  Pano()->CenterCameraOn(CCameraRecord{}, false);
  Run("SetCameraScreen(0, 0, 1, 1) SetSpeed(1) SetMouseVelocity(3)");
  EXPECT_EQ(Number("GetMouseVelocity()"), 3);
  // The mouse at the left edge turns the view, unless the dead rectangle
  // covers the whole screen or the warp is locked.
  struct Case {
    const char* script;
    bool turns;
  } cases[] = {
      {"SetCameraDeadScreen(0.25, 0.25, 0.75, 0.75)", true},
      {"SetCameraDeadScreen(0, 0, 1, 1)", false},
      {"SetCameraDeadScreen(0.25, 0.25, 0.75, 0.75) LockWarp()", false},
      {"UnlockWarp()", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Run(c.script);
    const float before = CameraYaw();
    g_mouse.x = 1, g_mouse.y = 240;
    RunFrames(4);
    EXPECT_EQ(std::fabs(CameraYaw() - before) > 0.5f, c.turns) << before << " -> " << CameraYaw();
  }
  g_mouse.x = 320;
}

TEST_F(ScriptPanorama, SharedSettingsAndEffects) {
  Run("SetFocale(60)");
  EXPECT_EQ(CWarpItem::GetFocalSetting(), 60.0f);
  EXPECT_EQ(Number("SetTimeSmoothView(600)"), 0);
  EXPECT_EQ(CWarpItem::GetSmoothViewTime(), 100);
  EXPECT_EQ(Number("SetTimeSmoothView(5)"), 0);
  EXPECT_EQ(CWarpItem::GetSmoothViewTime(), 0);
  Captured().clear();
  EXPECT_EQ(Number("SetTimeSmoothView(0)"), -1);
  EXPECT_NE(Captured().find("Time invalide"), std::string::npos) << Captured();
  EXPECT_EQ(CWarpItem::GetSmoothViewTime(), 0);
  // Locks: only 1 sets an axis lock.
  EXPECT_EQ(Text("WarpLockX(1) WarpLockY(2) r_ = IsWarpLockX() .. IsWarpLockY()"), "10");
  Run("WarpLockX(0)");
  EXPECT_EQ(Number("IsWarpLockX()"), 0);
  Run("LockCamera(7)");
  EXPECT_TRUE(CWarpItem::IsCameraLocked());
  Run("LockCamera(0)");
  EXPECT_FALSE(CWarpItem::IsCameraLocked());
  // Effects start and stop without harm, twice over; the offset goes to the
  // current panorama.
  Run("StartShake(2, 3) StartShake(5, 6) StartRool(1, 2) StartMouseDelay(4) StartMouseEcho(2) "
      "StartSpaceMovement(3) SetPosPlayer(0.2, 0.8) SetCameraOffset(1, 2, 3)");
  RunFrames(2);
  Run("StopShake() StopRool() StopMouseEcho() StopSpaceMovement() StopShake() StopMouseDelay()");
  float x = 0, y = 0, z = 0;
  Pano()->GetCameraOffset(x, y, z);
  EXPECT_EQ(x + 2 * y + 4 * z, 1 + 4 + 12);
  RunFrames(1);
  EXPECT_TRUE(core_->IsCreated());
  // The space movement takes any divisor, the smallest integer too.
  Run("StartSpaceMovement(-2147483648)");
  RunFrames(2);
  Run("StopSpaceMovement()");
  EXPECT_TRUE(core_->IsCreated());
}

TEST_F(ScriptPanorama, ViewsTurnTowardItemsAndAlongTracks) {
  CSpwItem* bird = AddSprite("Bird", {{"Fly", State(0, 19)}}, "Fly");
  ASSERT_NE(bird, nullptr);
  // The bird is put 500 units along the view turned a quarter to the right.
  CCameraRecord right;
  right.rotation = CQuaternion(C3DVector(0, 1, 0), kPi / 2);
  right.fieldOfView = 1.0f;
  Pano()->CenterCameraOn(right, false);
  EXPECT_EQ(Number("SetFakeFrameSprite('Bird', 5)"), 0);
  Pano()->CenterCameraOn(CCameraRecord{}, false);
  EXPECT_NEAR(CameraYaw(), 0.0f, 0.5f);
  EXPECT_EQ(Number("CenterCameraOn('Bird')"), 0);
  EXPECT_NEAR(CameraYaw(), 90.0f, 0.5f);
  EXPECT_NEAR(Number("GetFocale()"), 76.0, 1e-3);
  // Now it stands at the screen's centre.
  EXPECT_NEAR(Number("ProjectSpwToScreen_X('Bird')"), 320, 2);
  EXPECT_NEAR(Number("ProjectSpwToScreen_Y('Bird')"), 240, 2);
  EXPECT_EQ(Number("ProjectSpwToScreen_X('Nobody')"), 0);
  EXPECT_EQ(Number("CenterCameraOn('Nobody')"), -1);
  EXPECT_EQ(Number("CenterCameraOn(nil)"), -1);
  // A smooth turn runs until stopped.
  Pano()->CenterCameraOn(CCameraRecord{}, false);
  EXPECT_EQ(Number("IsSmoothChangingView()"), 0);
  EXPECT_EQ(Number("CenterCameraOnSmooth('Bird')"), 0);
  EXPECT_EQ(Number("IsSmoothChangingView()"), 1);
  EXPECT_EQ(Number("StopSmooth()"), 1);
  EXPECT_EQ(Number("IsSmoothChangingView()"), 0);
  // A track that does not exist ends at the panorama's next update.
  EXPECT_EQ(Number("CameraTrack('Nowhere')"), 1);
  RunFrames(2);
  EXPECT_EQ(Text("heard"), "CameraTrackEnd");
  EXPECT_EQ(Number("GetCameraAngleToView(nil, 0)"), -1);
  EXPECT_EQ(Number("GetCameraAngleToView('NoView', 0)"), 0);
  // The place and the camera for the next frame.
  EXPECT_EQ(Number("SetCurCamera(nil, 0, 0, 0, 1, 0, 0, 0, 1)"), -1);
  EXPECT_EQ(Number("SetCurCamera(ROOM.this, 0, 0.7071068, 0, 0.7071068, 0, 0, 0, 1.2)"), 0);
  RunFrames(2);
  EXPECT_NEAR(CameraYaw(), 90.0f, 0.5f);
  EXPECT_EQ(Number("SetCameraView(nil, 1)"), -1);
  EXPECT_EQ(Number("SetCameraView('NoView', 1)"), -1);
  // In a scene that is not a panorama scene, no track starts and the
  // limits are not taken.
  Enter("Hall");
  EXPECT_EQ(Number("CameraTrack('Nowhere')"), 0);
}

TEST_F(ScriptPanorama, SpriteWorldStatesPlayPauseAndTime) {
  CSpwItem* bird = AddSprite("Bird", {{"Fly", State(0, 19)}, {"Sit", State(10, 15)}, {"Both", State(4, 9, true)}},
                             "Fly");
  ASSERT_NE(bird, nullptr);
  // Frame 2 of a state whose loop starts at frame 10 is frame 12.
  EXPECT_EQ(Number("PlayAnimSprite(ROOM.this, 'Bird', 'Sit', 2)"), 0);
  EXPECT_EQ(Text("GetEntityCurrentAnim('Bird')"), "Sit");
  EXPECT_EQ(bird->GetCurrentState()->currentFrame, 12);
  EXPECT_EQ(Number("GetEntityCurrentAnimFrame('Bird')"), 2);
  // Two sequences at once: logged, and the frame goes from -1.
  Captured().clear();
  EXPECT_EQ(Number("PlayAnimSpriteNoTimeReset(ROOM.this, 'Bird', 'Both', 0)"), 0);
  EXPECT_NE(Captured().find("plusieurs sequence actives sur Both"), std::string::npos) << Captured();
  EXPECT_EQ(Text("GetEntityCurrentAnim('Bird')"), "Both");
  EXPECT_EQ(Number("PlayAnimLoop(ROOM.this, 'Bird', 'Both')"), 0);
  EXPECT_EQ(bird->GetCurrentState()->playPart, 2);
  EXPECT_EQ(Number("PlayAnimStart(ROOM.this, 'Bird', 'Both')"), 0);
  EXPECT_EQ(bird->GetCurrentState()->playPart, 1);
  // Nil arguments and unknown names.
  for (const char* call : {"PlayAnimSprite(nil, 'Bird', 'Fly', 0)", "PlayAnimSprite(ROOM.this, 'Nobody', 'Fly', 0)",
                           "PlayAnimEnd(ROOM.this, 'Bird', nil)", "ContinueAnimSprite(nil, 'Bird', 'Fly')",
                           "StopAnimSprite(ROOM.this, 'Nobody')", "PauseAnimSprite(ROOM.this, nil, 1)",
                           "GetEntityCurrentAnimFrame('Nobody')", "SetDummyFrameSprite('Bird', 'NoFrame')"})
    EXPECT_EQ(Number(call), -1) << call;
  EXPECT_EQ(Number("PauseAnimSprite(ROOM.this, 'Nobody', 1)"), 0);
  EXPECT_EQ(Text("GetEntityCurrentAnim('Nobody')"), "failed");
  // A paused sprite keeps its frame.
  EXPECT_EQ(Number("PlayAnimSprite(ROOM.this, 'Bird', 'Fly', 0)"), 0);
  EXPECT_EQ(Number("PauseAnimSprite(ROOM.this, 'Bird', 1)"), 1);
  EXPECT_TRUE(bird->IsPaused());
  const int32_t frame = bird->GetCurrentFrame();
  RunFrames(10);
  EXPECT_EQ(bird->GetCurrentFrame(), frame);
  EXPECT_EQ(Number("PauseAnimSprite(ROOM.this, 'Bird', 0)"), 1);
  EXPECT_EQ(Number("StopAnimSprite(ROOM.this, 'Bird')"), frame);
  EXPECT_EQ(Text("GetEntityCurrentAnim('Bird')"), "failed");
  // Frame rates: the low byte counts.
  struct Rate {
    int fps;
    int32_t period;
  } rates[] = {{20, 50}, {3, 333}, {200, 0}, {276, 50}};
  for (const Rate& r : rates) {
    EXPECT_EQ(Number("SetFPS(ROOM.this, 'Bird', " + std::to_string(r.fps) + ")"), 0);
    EXPECT_EQ(bird->GetFramePeriod(), r.period) << r.fps;
  }
  EXPECT_EQ(Number("SetFPS(nil, 'Bird', 10)"), -1);
  EXPECT_EQ(Number("SetFPS(ROOM.this, 'Nobody', 10)"), 0);
  Run("SetSpwFPS(266)");
  EXPECT_EQ(CSpwItem::GetFPS(), 10);
  Run("SetSpwFPS(15)");
}

TEST_F(ScriptPanorama, MouseCollisionsUseTheItemsOwnTests) {
  auto at = [this](int x, int y, const char* name) {
    return Number("SetMousePos(" + std::to_string(x) + ", " + std::to_string(y) + ") r_ = IsMouseCollision('" + name +
                  "')");
  };
  // A sprite-world item answers through its own pixel test: nothing is
  // drawn in the screen's corner.
  ASSERT_NE(AddSprite("Bird", {{"Fly", State(0, 19)}}, "Fly"), nullptr);
  CCameraRecord rest;
  rest.fieldOfView = 1.0f;
  EXPECT_EQ(at(5, 5, "Bird"), 0);
  EXPECT_EQ(Number("IsMouseCollision('Nobody') + IsMouseCollision(nil)"), -2);

  // The zone's outline, not its rectangle: the rows of the triangle are
  // wider toward its base than toward its apex, and nothing beside it hits.
  Enter("Hall");
  Pano()->CenterCameraOn(rest, false);
  auto rowHits = [this](int y) {
    Run("n_ = 0 for x = 0, 639 do SetMousePos(x, " + std::to_string(y) + ") n_ = n_ + IsMouseCollision('Gate') end");
    return Number("n_");
  };
  const double above = rowHits(200), below = rowHits(280);
  EXPECT_GT(above, 10);
  EXPECT_GT(below, 10);
  EXPECT_GT(std::fabs(above - below), 10) << above << " " << below;
  EXPECT_EQ(at(320, 240, "Gate"), 1);
  EXPECT_EQ(at(5, 5, "Gate"), 0);

  // Items made at run time are found first; an item with no such test and
  // a missing name answer without a log line.
  auto* text = new CTxtItem();
  const CColor32 white(0xFFFFFFFFu);
  ASSERT_TRUE(text->Create("Gate", "+", 0, &white, 0.0f, 0.0f, 0, 0, 1.0f, 1.0f));
  core_->RegisterItem(text);
  Captured().clear();
  EXPECT_EQ(at(320, 240, "Gate"), 0);
  EXPECT_EQ(Number("IsMouseCollision('Nobody') + IsMouseCollision(nil)"), -2);
  EXPECT_EQ(Captured(), "");
  core_->DestroyItem(text);
  EXPECT_EQ(at(320, 240, "Gate"), 1);
}

TEST_F(ScriptPanorama, DialogueLinesPlayOnTheActiveScene) {
  CSoundManagerEx* scene = core_->GetCurScenePtr()->GetSceneSoundManager();
  CSoundManagerEx* interface = core_->GetActiveInterface()->GetSoundManager();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene, interface);
  // No line: the scene's script hears the number.
  EXPECT_EQ(Number("PlayDialog('Talk', 0, -3, 255, 255, 255)"), 0);
  EXPECT_EQ(Text("roomSound"), "-3");
  // A line plays on the scene's sound manager, whose script hears its end.
  Run("roomSound = nil");
  EXPECT_EQ(Number("PlayDialog('Talk', 0, 2, 255, 255, 255)"), 0) << Captured();
  EXPECT_TRUE(scene->IsSndPlaying("2"));
  EXPECT_FALSE(interface->HasSound("2"));
  const auto start = std::chrono::steady_clock::now();
  while (Text("roomSound") != "2" && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) RunFrames(1);
  EXPECT_EQ(Text("roomSound"), "2");
}

TEST_F(ScriptPanorama, PlainSpriteFrames) {
  auto* box = new CSprItem();
  ASSERT_TRUE(box->Create("Box", "Spr\\Box.spr", 100, 0.1f, 0.1f, 640, 480, false, false)) << Captured();
  core_->RegisterItem(box);
  EXPECT_EQ(Number("GetAnimNbFrames('Box')"), 3);
  EXPECT_EQ(Number("AnimPos('Box', 2)"), 0);
  EXPECT_EQ(Number("GetAnimPos('Box')"), 2);
  // A frame past the last leaves the current one.
  EXPECT_EQ(Number("AnimPos('Box', 3)"), 0);
  EXPECT_EQ(Number("GetAnimPos('Box')"), 2);
  EXPECT_EQ(Number("AnimSprite('Box', 0)"), 0);
  EXPECT_FALSE(box->IsAnimating());
  EXPECT_EQ(Number("AnimSprite('Box', 1)"), 0);
  EXPECT_TRUE(box->IsAnimating());
  for (const char* call : {"AnimSprite('Nobody', 1)", "AnimPos('Nobody', 0)", "GetAnimPos('Nobody')",
                           "GetAnimNbFrames('Nobody')"})
    EXPECT_EQ(Number(call), -1) << call;
}

TEST_F(ScriptPanorama, BehavioursChooseWhatThePlayerMayDo) {
  CSpwItem* bird = AddSprite("Bird", {{"Fly", State(0, 19)}}, "Fly");
  ASSERT_NE(bird, nullptr);
  struct Step {
    const char* call;
    int32_t field;
  } steps[] = {
      {"TakableBehaviour('Bird', 1)", 1},   {"ExaminableBehaviour('Bird', 1)", 3},
      {"TalkableBehaviour('Bird', 5)", 11}, {"ActionableBehaviour('Bird', 1)", 15},
      {"TakableBehaviour('Bird', 0)", 14},  {"SetExaminable('Bird')", 2},
      {"SetActionable('Bird')", 4},         {"SetNoBehaviour('Bird')", 0},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Number(s.call), 0) << s.call;
    EXPECT_EQ(bird->GetBehaviour(), s.field) << s.call;
  }
  Captured().clear();
  EXPECT_EQ(Number("SetNoBehaviour('Nobody')"), -1);
  EXPECT_NE(Captured().find("Erreur ( CScriptFunction \\ SetNoBehaviour ) : le sprite est invalide !"),
            std::string::npos)
      << Captured();
  EXPECT_EQ(Number("ExaminableBehaviour('Nobody', 1)"), -1);
  // Events hung on the animation are taken by the sprite.
  Run("SetAnimEvent('Bird', 'Land') SetAnimEventExec('Bird', 'Land', 'landed = 1') SetAnimEvent('Nobody', 'x')");
  // Camera limits only in a panorama scene; none in a scene of another type.
  Run("SetWarpCameraLimits(1, 'Door', 10, 20)");
  Run("SetFixedViewBackground('Pictures\\\\Back.jpg')");
  EXPECT_TRUE(core_->IsCreated());
}

TEST_F(ScriptPanorama, WithoutASceneTheFunctionsAnswerTheirFailures) {
  core_->QueueDestroyAllLevels();
  RunFrames(2);
  ASSERT_EQ(core_->GetCurScenePtr(), nullptr);
  Captured().clear();
  EXPECT_EQ(Number("SetNoBehaviour('Bird')"), -1);
  EXPECT_NE(Captured().find("SetNoBehaviour ) : la scene est invalide !"), std::string::npos) << Captured();
  EXPECT_EQ(Captured().find("le sprite est invalide"), std::string::npos);
  EXPECT_EQ(Text("GetEntityCurrentAnim('Bird')"), "failed");
  EXPECT_NE(Captured().find("GetEntityCurrentAnim ) : la scene est invalide !"), std::string::npos);
  EXPECT_EQ(Number("IsSmoothChangingView()"), 0);
  EXPECT_EQ(Number("StopSmooth()"), 0);
  EXPECT_NE(Captured().find("StopSmooth : bad scene ptr"), std::string::npos);
  EXPECT_EQ(Number("CameraTrack('x')"), -1);
  EXPECT_EQ(Number("CenterCameraOn('x')"), -1);
  EXPECT_EQ(Number("GetCameraAngleToView('x', 1)"), 0);
  EXPECT_EQ(Number("SetCameraView('x', 1)"), -1);
  Run("LockCamera(1) SetCameraOffset(1, 2, 3) SetWarpCameraLimits(1, 'x', 1, 2)");
  EXPECT_FALSE(CWarpItem::IsCameraLocked());
}

}  // namespace scriptapi_panorama_test
