// The core's start-up on a small data folder written here: the order of its
// steps, the window title, the frame with its deferred commands and the
// screen stack, the text drawn on the real headless device, the cursor
// table, and the failures of each step ending the program cleanly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/application.h"
#include "engine/base/input.h"
#include "engine/base/task.h"
#include "engine/core/core.h"
#include "engine/core/core_host.h"
#include "engine/render/dd_surface.h"
#include "engine/render/display.h"
#include "engine/render3d/scene_manager.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/text_item.h"
#include "engine/ui/widget.h"
#include "engine/world/interface.h"
#include "engine/world/item.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"
#include "tests/engine/files/test_util.h"
#include "tests/support/core_fixture.h"
#include "tools/files/strtable_writer.h"
#include "tools/scene3d/db_writer.h"

namespace core_create_test {


using coretest::CLabelInterface;
using coretest::CProbeCore;

class CoreCreate : public coretest::CoreDataFixture {
 protected:
  CoreCreate() : CoreDataFixture("corecreate") {}
};

TEST_F(CoreCreate, StartsEveryServiceAndDrawsTheInterface) {
  auto* core = new CProbeCore();
  SetCoreInstance(core);
  CCoreCreateParams params = Params(new CLabelInterface());
  ASSERT_TRUE(core->Create(&params)) << Captured();
  EXPECT_TRUE(core->IsCreated());
  EXPECT_EQ(core->GetStringManager().GetTableCount(), 1u);
  EXPECT_STREQ(core->GetStringManager().GetString(1), "First text");
  CScriptManager::Value value;
  int kind = 0;
  ASSERT_TRUE(core->GetScriptManager().GetValueWithName("started", &kind, &value));
  ASSERT_TRUE(core->GetScriptManager().GetValueWithName("initialized", &kind, &value));
  EXPECT_EQ(value.number, 1.0f);
  char title[64] = {};
  GetWindowTextA(core->GetWindowHandle(), title, sizeof title);
  EXPECT_STREQ(title, CCore::GetWindowTitle());
  EXPECT_NE(core->GetSaveManager(), nullptr);
  EXPECT_NE(core->GetMusicManager(), nullptr);
  EXPECT_EQ(core->GetSoundManagers().count(core->GetSoundManager()), 1u);

  core->RunFrames(3);
  ASSERT_GT(core->presented, 0);
  // The text sits in the widget's rectangle (64..576 x 48..144 on 640 x 480)
  // and nowhere below it.
  EXPECT_GT(core->Lit(64, 48, 576, 144), 100);
  EXPECT_EQ(core->Lit(0, 300, 640, 480), 0);

  // A second Create is refused with its line.
  Captured().clear();
  EXPECT_FALSE(core->Create(&params));
  EXPECT_NE(Captured().find("ne peut être instancié qu'une fois"), std::string::npos);
}

// A page of texts needs more tiles over a few frames than the text tiles
// kept per size: each text is drawn in every frame, also once the tiles were
// reused and after the display was restored.
TEST_F(CoreCreate, EveryTextOfAPageIsDrawnInEveryFrameAndAfterARestore) {
  constexpr int kTexts = 24;
  auto* core = new CProbeCore();
  SetCoreInstance(core);
  CCoreCreateParams params = Params(new CLabelInterface(kTexts));
  ASSERT_TRUE(core->Create(&params)) << Captured();
  auto unlitRows = [&] {
    std::string rows;
    for (int i = 0; i < kTexts; ++i) {
      const int top = 48 + i * 16;  // 0.1 + 0.8 * i / 24 of 480 pixels
      if (core->Lit(64, top, 576, top + 16) == 0) rows += std::to_string(i) + " ";
    }
    return rows;
  };
  for (int frame = 0; frame < 4; ++frame) {
    core->RunFrames(1);
    EXPECT_EQ(unlitRows(), "") << "frame " << frame;
  }
  core->QueueCommand(CDeferredCommand(CDeferredCommand::kRestoreDevice, {}));
  core->RunFrames(2);
  EXPECT_EQ(unlitRows(), "");
}

TEST_F(CoreCreate, DeferredCommandsRunAtTheNextFrame) {
  auto* core = new CProbeCore();
  SetCoreInstance(core);
  CCoreCreateParams params = Params(new CLabelInterface());
  ASSERT_TRUE(core->Create(&params)) << Captured();
  core->RunFrames(1);

  // Switching to a screen pushes it over the interface at the next frame.
  auto* screen = new CLabelInterface();
  ASSERT_TRUE(screen->Create(nullptr));
  core->QueueSetInterface(screen);
  EXPECT_EQ(core->GetTopScreen(), nullptr);
  core->RunFrames(1);
  // The screen does not load as a screen of its own, so it is closed again
  // through command 1 in the same pass.
  EXPECT_EQ(core->GetTopScreen(), nullptr);
  EXPECT_TRUE(core->GetDeferredCommands().empty());

  // Levels: an unknown level name logs and changes nothing.
  Captured().clear();
  core->QueueDestroyLevel("Nowhere");
  core->QueueLoadLevel("Lvl\\Missing.lvl");
  core->RunFrames(1);
  EXPECT_NE(Captured().find("Erreur( CCore \\ DestroyLevel ) : Erreur handle curseur invalide !"), std::string::npos);
  EXPECT_NE(Captured().find("Erreur( CCore \\ LoadLevel ) : Erreur lecture level Lvl\\Missing.lvl. !"),
            std::string::npos);
  EXPECT_FALSE(core->HasCurLevel());
}

TEST_F(CoreCreate, TheSceneManagerAndThe3DItemKindStartWithTheCore) {
  tools::CDbContent room;
  CMeshRecord wall;
  wall.name = "Wall";
  room.meshes = {{"Wall", wall}};
  const std::vector<uint8_t> bytes = tools::WriteDbFile(room, 18, 18);
  PutData("db/room.db", std::string(bytes.begin(), bytes.end()));
  auto* core = new CProbeCore();
  SetCoreInstance(core);
  CCoreCreateParams params = Params(new CLabelInterface());
  ASSERT_TRUE(core->Create(&params)) << Captured();
  C3DSceneManager* scenes = core->GetSceneManager();
  ASSERT_NE(scenes, nullptr);
  EXPECT_EQ(scenes->backdrop.width, core->GetScreenWidth());
  EXPECT_EQ(scenes->backdrop.height, core->GetScreenHeight());
  EXPECT_EQ(scenes->GetDepthSurface(), &core->GetDepthSurface());
  CSceneDatabase tables;
  EXPECT_TRUE(scenes->LoadDatabase("room", tables));
  EXPECT_EQ(tables.meshes.count("Wall"), 1u);
  EXPECT_FALSE(scenes->LoadDatabase("absent", tables));
  // Scene files can name 3D items.
  EXPECT_EQ(CItem::GetLoaderRecordSize("C3DItem"), 64);
}

TEST_F(CoreCreate, CursorTableAndRunTimeItems) {
  auto* core = new CProbeCore();
  SetCoreInstance(core);
  CCoreCreateParams params = Params(new CLabelInterface());
  ASSERT_TRUE(core->Create(&params)) << Captured();

  auto* plain = new CTxtItem();
  const CColor32 white(0xFFFFFFFFu);
  plain->Create("Arrow", "+", 0, &white, 0.0f, 0.0f, 0, 0, 0.05f, 0.05f);
  core->RegisterItem(plain);
  EXPECT_EQ(core->FindItem("ARROW"), plain);
  // "Arrow" is now a run-time item: a cursor made from that name reuses it.
  EXPECT_TRUE(core->Cursor(3, "Arrow"));
  EXPECT_FALSE(core->Cursor(16, "Arrow"));
  EXPECT_TRUE(core->SetCurCursor(3));
  EXPECT_FALSE(core->SetCurCursor(3));   // already current
  EXPECT_FALSE(core->SetCurCursor(5));   // empty entry
  EXPECT_FALSE(core->SetCurCursor(16));  // outside the table
  EXPECT_EQ(core->GetCurCursorItem(), plain);

  // The held cursor blocks the others until it is released.
  auto* held = new CTxtItem();
  held->Create("Held", "#", 0, &white, 0.0f, 0.0f, 0, 0, 0.05f, 0.05f);
  core->RegisterItem(held);
  core->SetHeldCursor(held);
  EXPECT_FALSE(core->SetCurCursor(3));
  core->ReleaseCursor();
  EXPECT_TRUE(core->SetCurCursor(3));

  // A "SetCursor" action selects the cursor of its value.
  core->SetHeldCursor(nullptr);
  EXPECT_EQ(core->GetCurCursorIndex(), 8);
  core->GetScriptManager().PostActionNotify(-1, "Core", "SetCursor", nullptr, 3);
  g_mouse.x = 320;
  g_mouse.y = 240;
  core->RunFrames(1);
  EXPECT_EQ(core->GetCurCursorIndex(), 3);
  EXPECT_EQ(CCore::GetFrameCursorItem(), plain);
  float x = 0, y = 0;
  core->GetCursorPosition(x, y);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_FLOAT_EQ(y, 0.5f);

  EXPECT_TRUE(core->DestroyItem(plain));
  EXPECT_FALSE(core->DestroyItem(plain));
  EXPECT_EQ(core->GetCurCursorItem(), nullptr);
}

int32_t EndCallback(CApplication&) {
  std::fputs("end callback ran\n", stderr);
  return 0;
}

// A start-up step that fails logs its line, Create answers false and the
// program ends through the end callback with code 0.
struct FailureCase {
  const char* name;
  const char* remove;   // a data file taken away
  const char* replace;  // ... or replaced by damaged bytes
  const char* line;
};

class CoreCreateFailure : public CoreCreate, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CoreCreateFailure, LogsItsLineAndEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FailureCase& c = GetParam();
  if (c.remove) std::filesystem::remove(dir_.path() / "home/CMN/CMN" / c.remove);
  if (c.replace) PutData(c.replace, std::string("STRv02.00.00 damaged"));
  EXPECT_EXIT(
      {
        SetEndCallback(CCallbackHolder<CApplication&>() = CFunctionCallback<CApplication&>(EndCallback));
        auto* core = new CCore();
        SetCoreInstance(core);
        CCoreCreateParams params = Params(new CLabelInterface());
        if (!core->Create(&params)) {
          std::fputs(Captured().c_str(), stderr);
          GetApplication().ExitApplication(0);
        }
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), std::string(c.line) + "(.|\n)*end callback ran");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CoreCreateFailure,
    ::testing::Values(
        FailureCase{"StringTable", "Txt/Game.bin", nullptr, "Erreur creation gestionnaire de string"},
        FailureCase{"DamagedStringTable", nullptr, "Txt/Game.bin", "Erreur creation gestionnaire de string"},
        FailureCase{"GlobalScript", "Scp/Global.scp", nullptr, "Erreur creation script manager"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(CoreCreate, MissingInstallTableStopsCreate) {
  dir_.Put("home/config.ini", "[OPTION]\r\nLOG=1\r\n[INSTALL]\r\nPATH=" + (dir_.path() / "root").string() + "/\r\n");
  auto* core = new CCore();
  SetCoreInstance(core);
  CCoreCreateParams params = Params(new CLabelInterface());
  EXPECT_FALSE(core->Create(&params));
  EXPECT_NE(Captured().find("Erreur( CCore \\ Create ) : Erreur création file manager !"), std::string::npos);
  EXPECT_FALSE(core->IsCreated());
}

}  // namespace core_create_test
