// The core's device recovery and display rebuild, the centre-view rule,
// animated cursors and the end-of-frame clean-up, on a running core with a
// panorama level made by the level tool and the real headless device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/base/input.h"
#include "engine/base/task.h"
#include "engine/core/core.h"
#include "engine/items/spw_item.h"
#include "engine/items/warp_item.h"
#include "engine/items/zone_item.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/cube_view.h"
#include "engine/world/item.h"
#include "engine/world/save_manager.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/support/core_fixture.h"
#include "tests/support/panorama_level.h"
#include "tools/sprite/sprite_writer.h"

namespace core_device_test {

using namespace panorama_level;

constexpr uint32_t kFront = 0xE02020;  // the front face of TgaCube

class CoreDevice : public coretest::CoreDataFixture {
 protected:
  CoreDevice() : CoreDataFixture("coredevice") {}
  void SetUp() override {
    CoreDataFixture::SetUp();
    coretest::WriteCoreData(dir_.path() / "home", "bCenterMouse=1\r\n");
    WriteConfig();
    for (const auto& [name, tga] : TgaCube("Warp/Room")) PutData(name, tga);
    PutData("Scp/Room.scp",
            "ROOM = {}\nfunction ROOM:Initialize() return 1 end\nfunction ROOM.UnInitialize() return 1 end\n");
    PutData("lvl/town.lvl", level_tool::Write(level_test::OneDecor(
                                {level_test::Scene("Warp_1", 0, {Panorama("pano", "Warp\\Roomft_000.tga")},
                                                   "Scp\\Room.scp")})));
    core_ = new coretest::CProbeCore();
    StartInTown(core_);
  }
  void TearDown() override {
    CSpwItem::EnableSprites(true);
    CZoneItem::EnableZones(true);
    CoreDataFixture::TearDown();
  }
  // The configuration of a fixture that starts in another mode.
  virtual void WriteConfig() {}
  std::filesystem::path TemporarySave() const { return dir_.path() / "home" / "Save.tmp"; }
  double Global(const char* name) {
    CScriptManager::Value value{};
    int kind = 0;
    return core_->GetScriptManager().GetValueWithName(name, &kind, &value) && kind == 1 ? value.number : -1.0;
  }

  coretest::CProbeCore* core_ = nullptr;
};

TEST_F(CoreDevice, NewDisplaySettingsApplyAtTheNextFrameAndTheLevelStays) {
  ASSERT_EQ(core_->GetScreenWidth(), 640);
  core_->GetSaveManager()->AddVariable("Probe", CSaveManager::kEntryNumber);
  core_->GetScriptManager().DoString("Probe = 7");
  // Resolution 1 is 800 x 600; the last value is one no other call used.
  // The settings compared are remembered for the whole process, so a run of
  // this test again in the same process takes a value of its own too.
  static int32_t extra = 4710;
  ++extra;
  CCore::GfxEngineUpdate(1, 1, 1, 1, extra);
  ASSERT_EQ(core_->GetDeferredCommands().size(), 1u);
  // The same settings again, the 32-bit screen flag aside, ask for nothing.
  CCore::GfxEngineUpdate(1, 1, 0, 1, extra);
  EXPECT_EQ(core_->GetDeferredCommands().size(), 1u);
  std::string option;
  core_->GetOption("bScreenResolution", option);
  EXPECT_EQ(option, "1");

  core_->RunFrames(2);
  EXPECT_EQ(core_->GetScreenWidth(), 800);
  EXPECT_EQ(core_->GetScreenHeight(), 600);
  // The frame is presented at the new size and the panorama still shows.
  ASSERT_EQ(core_->width, 800) << Captured();
  EXPECT_EQ(core_->Pixel(400, 300), kFront);
  // The scene fills the new screen at once: the panorama's camera took the
  // new viewport, its centre stays in the middle.
  for (const auto& [x, y] : {std::pair{700, 300}, {400, 550}, {795, 595}})
    EXPECT_EQ(core_->Pixel(x, y), kFront) << x << "," << y;
  const CCamera& camera = CWarpItem::GetCamera();
  EXPECT_EQ(camera.m_viewport, CRectangle::FromLTRB(0, 0, 799, 599));
  EXPECT_FLOAT_EQ(camera.m_centerX, 400.0f);
  EXPECT_FLOAT_EQ(camera.m_centerY, 300.0f);
  // The mouse at the middle of the new screen points at the middle of the
  // front face, as sprites and zones test it.
  const CCubeFacePoint middle = CWarpItem::GetCubeView()->Pick(CWarpItem::GetCamera(), 400, 300);
  EXPECT_EQ(middle.face, 0);
  EXPECT_NEAR(middle.x, CWarpItem::GetCubeView()->m_camera.m_width / 2, 2);
  EXPECT_NEAR(middle.y, CWarpItem::GetCubeView()->m_camera.m_height / 2, 2);
  ASSERT_NE(core_->GetCurScenePtr(), nullptr);
  EXPECT_EQ(std::string(core_->GetCurSceneName()), "Warp_1");
  // The screen camera follows the new screen.
  EXPECT_EQ(core_->GetScreenCamera().m_viewport.right, 799);
  EXPECT_EQ(core_->GetScreenCamera().m_viewport.bottom, 599);
  // The level's state went through the temporary save and came back.
  EXPECT_TRUE(std::filesystem::exists(TemporarySave()));
  EXPECT_EQ(Global("Probe"), 7.0);
  EXPECT_NE(Captured().find("CCore::RestoreDevice : affichage 800x600"), std::string::npos);
}

TEST_F(CoreDevice, ADeviceRecoveryWithoutALevelWritesNoSaveAndKeepsTheSize) {
  core_->QueueDestroyAllLevels();
  core_->RunFrames(1);
  ASSERT_FALSE(core_->HasCurLevel());
  core_->OnDisplayLost();
  core_->RunFrames(2);
  EXPECT_FALSE(std::filesystem::exists(TemporarySave()));
  EXPECT_EQ(core_->width, 640);
  // The interface's text is drawn again after the recovery.
  EXPECT_GT(core_->Lit(64, 48, 576, 144), 100);
}

TEST_F(CoreDevice, TheCentreViewRuleHoldsTheCursorAndThePanoramasMouseAtTheCentre) {
  struct Case {
    bool centre;
    float cursorX, cursorY;
    int32_t mouseX, mouseY;  // after the frame
  } cases[] = {{true, 0.5f, 0.5f, 320, 240}, {false, 300.0f / 640.0f, 250.0f / 480.0f, 300, 250}};
  for (const Case& c : cases) {
    core_->CenterView(c.centre);
    EXPECT_EQ(core_->IsCenteredCursor(), c.centre);
    g_mouse.x = 300, g_mouse.y = 250;  // inside the panorama's dead rectangle
    core_->RunFrames(1);
    float x = 0.0f, y = 0.0f;
    core_->GetCursorPosition(x, y);
    EXPECT_FLOAT_EQ(x, c.cursorX) << c.centre;
    EXPECT_FLOAT_EQ(y, c.cursorY) << c.centre;
    EXPECT_EQ(g_mouse.x, c.mouseX) << c.centre;
    EXPECT_EQ(g_mouse.y, c.mouseY) << c.centre;
  }
}

TEST_F(CoreDevice, ACursorWithAnAutomatonBesideItIsAnimated) {
  auto flat = [](uint32_t argb) { return tools::SpriteFrame{{8, 8, std::vector<uint32_t>(64, argb)}, 0, 0}; };
  PutData("Cur/Hand.spr", tools::BuildSprite({flat(0xFF00FF00), flat(0xFF0000FF)}));
  PutData("Cur/Hand.au2", "Turn \"1 2\" \"loop -1\" default {\n  go Turn\n}\n");
  PutData("Cur/Arrow.spr", tools::BuildSprite({flat(0xFFFFFF00)}));
  ASSERT_TRUE(core_->Cursor(8, "Cur\\Hand.spr")) << Captured();
  ASSERT_TRUE(core_->Cursor(9, "Cur\\Arrow.spr")) << Captured();
  auto* hand = dynamic_cast<CSpwItem*>(core_->GetCursorItemByName("Cur\\Hand.spr"));
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(hand->GetCurrentStateName(), "Turn");
  EXPECT_EQ(dynamic_cast<CSpwItem*>(core_->GetCursorItemByName("Cur\\Arrow.spr")), nullptr);
  // The same file again reuses the item.
  ASSERT_TRUE(core_->Cursor(10, "Cur\\Hand.spr"));
  EXPECT_EQ(core_->GetCursorItemByName("Cur\\Hand.spr"), hand);

  // Drawn at the pointer, its frames follow one another.
  core_->CenterView(false);
  g_mouse.x = 100, g_mouse.y = 100;
  bool green = false, blue = false;
  for (int frame = 0; frame < 300 && !(green && blue); ++frame) {
    core_->RunFrames(1);
    green = green || core_->Pixel(103, 103) == 0x00FF00;
    blue = blue || core_->Pixel(103, 103) == 0x0000FF;
  }
  EXPECT_TRUE(green);
  EXPECT_TRUE(blue);
  EXPECT_EQ(CCore::GetFrameCursorItem(), hand);
}

TEST_F(CoreDevice, CursorsNearTheScreensEdgeStayInsideIt) {
  // An animated cursor's size is its picture's: an item of its own has none.
  auto flat = [](uint32_t argb) { return tools::SpriteFrame{{8, 8, std::vector<uint32_t>(64, argb)}, 0, 0}; };
  PutData("Cur/Ring.spr", tools::BuildSprite({flat(0xFF00FF00)}));
  PutData("Cur/Ring.au2", "Turn \"1 1\" \"loop -1\" default {\n  go Turn\n}\n");
  PutData("Cur/Arrow.spr", tools::BuildSprite({flat(0xFF0000FF)}));
  core_->CenterView(false);
  struct Case {
    const char* file;
    bool animated;
    uint32_t colour;
  } cases[] = {{"Cur\\Ring.spr", true, 0x00FF00}, {"Cur\\Arrow.spr", false, 0x0000FF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(core_->Cursor(8, c.file)) << Captured();
    EXPECT_EQ(dynamic_cast<CSpwItem*>(core_->GetCursorItemByName(c.file)) != nullptr, c.animated);
    g_mouse.x = 636, g_mouse.y = 478;
    core_->RunFrames(2);
    float x = 0.0f, y = 0.0f;
    core_->GetCursorPosition(x, y);
    EXPECT_FLOAT_EQ(x, 632.0f / 640.0f);
    EXPECT_FLOAT_EQ(y, 472.0f / 480.0f);
    // The picture shows whole, from its first column and row on (drawn
    // from the position in whole pixels, it may start one pixel sooner).
    for (const auto& [px, py] : {std::pair{633, 473}, {638, 478}})
      EXPECT_EQ(core_->Pixel(px, py), c.colour) << px << "," << py << " " << std::hex << core_->Pixel(px, py);
  }
}

TEST_F(CoreDevice, WithoutAnInterfaceTheCursorsReturnFreesSpritesAndZones) {
  for (bool withInterface : {true, false}) {
    core_->SetActiveInterface(withInterface ? core_->GetRootInterface() : nullptr);
    core_->ShowCursor(false);
    core_->RunFrames(1);
    CSpwItem::EnableSprites(false);
    CZoneItem::EnableZones(false);
    core_->ShowCursor(true);
    core_->RunFrames(1);
    EXPECT_EQ(CSpwItem::AreSpritesEnabled(), !withInterface);
    EXPECT_EQ(CZoneItem::AreZonesEnabled(), !withInterface);
  }
  core_->SetActiveInterface(core_->GetRootInterface());
}

TEST_F(CoreDevice, ALevelDestroyedWhileNoneIsCurrentGoesAtTheEndOfTheFrame) {
  core_->QueueDestroyAllLevels();
  core_->QueueLoadLevel("lvl\\town.lvl");
  core_->RunFrames(1);
  ASSERT_FALSE(core_->HasCurLevel());
  ASSERT_EQ(core_->GetLevels().size(), 1u);
  core_->QueueDestroyLevel("Town");
  core_->RunFrames(1);
  EXPECT_TRUE(core_->GetLevels().empty());
}

// Both rendering modes: hardware, and software drawing through the device.
class CoreDeviceModes : public CoreDevice, public ::testing::WithParamInterface<bool> {
 protected:
  // The mouse held at the centre, as for the other device tests: the
  // panorama then stays on its front face, whatever time the frames take.
  void WriteConfig() override {
    coretest::WriteFile(dir_.path() / "home" / "config.ini",
                        std::string("[OPTION]\r\nDEVMODE=1\r\nLOG=1\r\nbUse32BitsScreen=1\r\nbCenterMouse=1\r\n"
                                    "bUseHardware=") +
                            (GetParam() ? "1" : "0") + "\r\n");
  }
};

TEST_P(CoreDeviceModes, AVideoStartSuspendsTheLevelAndGrabsTheSaveThumbnail) {
  ASSERT_EQ(core_->IsUseHardware(), GetParam());
  Captured().clear();
  // The movie file is missing: the level was suspended and grabbed before.
  core_->QueuePlayVideo("Missing.hnm", 0, 0, -1, -1, nullptr, 0xFF000000u);
  core_->RunFrames(1);
  const size_t grab = Captured().find("SaveManager::Update");
  const size_t failed = Captured().find("Erreur creation objet video");
  ASSERT_NE(grab, std::string::npos) << Captured();
  ASSERT_NE(failed, std::string::npos);
  EXPECT_LT(grab, failed);

  // The thumbnail is the last frame drawn on the device (the panorama's
  // front face), as a save of the profile stores it: rows of blue, green,
  // red and a fourth byte after the header and the size.
  CSaveManager* saves = core_->GetSaveManager();
  std::filesystem::create_directories(dir_.path() / "Users" / "Alice");
  saves->UpdateList("Alice");
  ASSERT_TRUE(saves->Save(1, "Quay", 0)) << Captured();
  std::ifstream in(dir_.path() / "Users" / "Alice" / "Save.001", std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto int32At = [&file](size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | uint8_t(file.at(at + size_t(k)));
    return int32_t(v);
  };
  size_t at = 8;
  at += 4 + size_t(int32At(at));  // the name
  at += 4 + size_t(int32At(at));  // the date
  const int32_t w = int32At(at), h = int32At(at + 4);
  ASSERT_EQ(w, 160);
  ASSERT_EQ(h, 120);
  int front = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t p = at + 8 + (size_t(y) * size_t(w) + size_t(x)) * 4;
      front += (uint32_t(uint8_t(file.at(p + 2))) << 16 | uint32_t(uint8_t(file.at(p + 1))) << 8 |
                uint8_t(file.at(p))) == kFront;
    }
  EXPECT_GT(front, w * h * 9 / 10);  // the interface's label covers the rest
}

INSTANTIATE_TEST_SUITE_P(Modes, CoreDeviceModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Hardware" : "Software"; });

}  // namespace core_device_test
