// The game's view options on a running game core in a panorama level
// written with the level tool: the speed step (the "SetSpeed" command and the
// profile's nWarpSpeed) sets how fast the panorama turns with the pointer at
// the screen's edge, "RestaureCam" brings back the stored view at the next
// change of place, and "SetHandleIsolatedZone" decides whether zones that lead
// nowhere known show the target cursor on the screen.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/input.h"
#include "engine/items/items_seams.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/scriptapi/script_api.h"
#include "engine/world/scene.h"
#include "game/core/game_core.h"
#include "platform/win32/win32.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/support/core_fixture.h"
#include "tests/support/panorama_level.h"
#include "tools/sprite/sprite_writer.h"

namespace game_options_core_test {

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
    core_->RunUntilNoTransition();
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
    core_->RunUntilNoTransition();
    ASSERT_EQ(std::string(core_->GetCurSceneName()), scene);
  }

  GameProbe* core_ = nullptr;
};

// The clock of the speed cases, moved on by hand: each frame is given
// exactly one frame's time, whatever the load of the machine.
std::atomic<int64_t> g_counter{0};
int64_t HandCounter() { return g_counter.load(); }
constexpr int64_t kFrameNanoseconds = 20'000'000;

// The column where the front wall (red) meets the left wall (cyan) on the
// middle row; -1 when the left wall is not in view.
int WallEdge(const GameProbe& core) {
  const int row = int(core.pixels.size() / size_t(core.width)) / 2;
  for (int x = core.width - 1; x >= 0; --x)
    if ((core.Pixel(x, row) & 0xFF0000) < 0x800000) return x + 1;
  return -1;
}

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

  // With the pointer at the left edge the steered view turns by
  // elapsed x (pi / 2) x 0.001 x speed each frame, a quarter turn a second at
  // speed 1, and the drawn camera halves its gap to it every frame: after n
  // frames of 20 ms from rest it has turned by s x (n - 1 + 2^-n), s being
  // one frame's turn. The wall's edge, 45 degrees left at rest, is then at
  // x = w/2 - f tan(45 degrees - turn) with the focal f = w / (2 tan 38
  // degrees) of the panorama's 76-degree view.
  // It goes on from where the real one stands, so that nothing due runs late.
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  g_counter = now.QuadPart;
  win32::SetCounterSource(&HandCounter);
  // The real counter takes over once it has caught up with the hand one:
  // the counter never goes back, in this test's frames or the next test's.
  struct Restore {
    ~Restore() {
      win32::SetCounterSource(nullptr);
      LARGE_INTEGER real{};
      QueryPerformanceCounter(&real);
      if (real.QuadPart < g_counter) std::this_thread::sleep_for(std::chrono::nanoseconds(g_counter - real.QuadPart));
    }
  } restore;
  constexpr int kFrames = 8;
  const double kDegree = 3.14159265358979 / 180.0;
  auto frame = [this] {
    g_counter += kFrameNanoseconds;
    core_->RunFrames(1);
  };
  auto turn = [&](float speed) {
    Pano()->CenterCameraOn(Turned(0.0f), false);
    Centre();
    frame();
    frame();
    g_mouse.x = 0;
    for (int n = 0; n < kFrames; ++n) frame();
    const double step = 20.0 * 1.5707964 * 0.001 * speed / kDegree;
    struct {
      double expected, yaw;
      int edge;
    } out{step * (kFrames - 1 + std::pow(2.0, -kFrames)), std::fabs(Yaw()), WallEdge(*core_)};
    Centre();
    return out;
  };
  // Speed 1.0 from the command, 2.5 from the profile's step.
  Command("SetSpeed", "2");
  const auto normal = turn(1.0f);
  core_->SetProfileVar("Profile1", "nWarpSpeed", "4");
  ASSERT_TRUE(core_->SetProfile("Profile1"));
  const auto fast = turn(2.5f);
  EXPECT_NEAR(normal.yaw, normal.expected, 0.05);
  EXPECT_NEAR(fast.yaw, fast.expected, 0.05);
  EXPECT_NEAR(fast.yaw / normal.yaw, 2.5, 0.01);
  const int w = core_->width;
  const double focal = w / (2.0 * std::tan(38.0 * kDegree));
  for (const auto& c : {normal, fast})
    EXPECT_NEAR(c.edge, w / 2.0 - focal * std::tan((45.0 - c.expected) * kDegree), 3.0) << c.expected << " degrees";
  // At 1024 pixels: 12.6 degrees put the edge near x = 96, 31.5 near 355.
  EXPECT_GT(fast.edge, normal.edge + w / 5);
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

}  // namespace game_options_core_test
