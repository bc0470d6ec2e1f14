// Levels run by a core on a data folder written here: loading and selecting
// through the deferred commands, the change of scene and decor at the next
// frame with the scripts' notifications in order, the scene of real items
// (a panorama, a zone, a sprite world) drawn into the frame, the warp state saved and used to come back, the ambient sounds
// switched with the decor and the ambiance set, loading a level twice and
// destroying it while its scene is current, and the menu drawn by its stage.
#include <gtest/gtest.h>

#include "engine/audio/audio_seams.h"
#include "engine/base/input.h"
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/sound_manager_ex.h"
#include "engine/base/task.h"
#include "engine/core/core.h"
#include "engine/core/core_host.h"
#include "engine/items/items_seams.h"
#include "engine/render/dd_surface.h"
#include "engine/render/display.h"
#include "engine/ui/ui_host.h"
#include "engine/world/decor.h"
#include "engine/world/interface.h"
#include "engine/world/level.h"
#include "engine/world/menu.h"
#include "engine/world/scene.h"
#include "engine/world/save_manager.h"
#include "engine/world/world_host.h"
#include "lua40/lua.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"
#include "tests/support/core_fixture.h"
#include "tests/engine/files/test_util.h"
#include "tests/engine/world/level_test_util.h"
#include "tests/support/panorama_level.h"
#include "tests/support/sprite_level.h"
#include "tools/files/strtable_writer.h"
#include "tools/video/hnm_writer.h"

namespace {

using namespace level_test;

std::string& Captured() {
  static std::string log;
  return log;
}
void Capture(const char* text) { Captured() += text; }

class LevelCore : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORVEX_HOME", (dir_.path() / "home").c_str(), 1);
    setenv("ORVEX_SKIP_CPU_CLOCK", "1", 1);
    Captured().clear();
    win32::SetDebugOutputSink(&Capture);
    dir_.Put("home/config.ini", "[OPTION]\r\nDEVMODE=1\r\nLOG=1\r\nbUseHardware=1\r\nbUse32BitsScreen=1\r\n");
    Put("Scp/Global.scp", "trace = ''\nfunction DefaultInitialize() trace = trace .. 'default;' end\n");
    Put("Scp/Interface.scp", "INTERFACE = {}\nfunction INTERFACE:Initialize() return 1 end\n");
    Put("Txt/Game.bin", tools::BuildStringTable({{1, "First text", ""}}));
    Put("Scp/BUILDMENU.scp", "BUILDMENU = {}\nfunction BUILDMENU:Initialize() trace = trace .. 'menu;' return 1 end\n");
    Put("Scp/act.scp", "ACT = {}\nfunction ACT:Initialize() return 1 end\n");
    for (const char* table : {"WARP_1", "INSIDE", "CELLAR"})
      Put(std::string("Scp/") + table + ".scp",
          std::string(table) + " = {}\nfunction " + table + ":Initialize() trace = trace .. '" + table +
              ":init;' return 1 end\nfunction " + table + ":UnInitialize() trace = trace .. '" + table +
              ":uninit;' return 1 end\n");
    Put("wind.wav", SilentWav(400));
    Put("water.wav", SilentWav(400));

    // The real items of a panorama scene: the panorama, a zone behind the
    // camera at rest and a sprite world off the middle of the view, so
    // that neither is under the pointer at the middle of the screen.
    for (const auto& [name, tga] : panorama_level::TgaCube("Warp/Room")) Put(name, tga);
    Put("Spr/KLbA01.spw", sprite_level::SquareWorld({{0, 40, 40}, {0, 44, 40}}));
    level_tool::Scene warp =
        Scene("Warp_1", 0,
              {panorama_level::Panorama("pano", "Warp\\Roomft_000.tga"),
               panorama_level::Zone("door", "Town", "Harbour", "Inside", "", "",
                                    {{{-500, -500, -100}, {500, -500, -100}, {500, 500, -100}, {-500, 500, -100}}}),
               sprite_level::SpriteWorld("bird", "Spr\\KLbA01.spw", {{"Fly", 0, 1, -1, true}}, "Fly")},
              "scp\\warp_1.scp");
    warp.ambiance.sounds = {{"water.wav", 100, 0, 0, 100, 0}};
    level_tool::Level level = OneDecor({warp, Scene("Inside", 2, {}, "scp\\inside.scp")}, "");
    level.decors[0].ambiance.sounds = {{"wind.wav", 100, 0, 0, 100, 0}};
    level_tool::Decor cellar;
    cellar.name = "Cellar";
    cellar.scenes = {Scene("Dark", 1, {}, "scp\\cellar.scp")};
    level.decors.push_back(cellar);
    Put("lvl/town.lvl", level_tool::Write(level));
  }
  void TearDown() override {
    coretest::EndCore();
    CItem::ClearLoaders();
    win32::SetDebugOutputSink(nullptr);
    unsetenv("ORVEX_SKIP_CPU_CLOCK");
    unsetenv("ORVEX_HOME");
  }
  template <class T>
  void Put(const std::string& name, const T& data) {
    dir_.Put("home/CMN/CMN/" + name, data);
  }
  coretest::CProbeCore* Start() {
    auto* core = new coretest::CProbeCore();
    SetCoreInstance(core);
    root_ = (dir_.path() / "home").string() + "/";
    CCoreCreateParams params;
    params.dataRoot = root_.c_str();
    params.rootInterface = new RecordingInterface();
    params.stringTableFile = "Txt\\Game.bin";
    params.fontCount = 1;
    params.fontTable = &font_;
    EXPECT_TRUE(core->Create(&params)) << Captured();
    g_mouse.x = 320, g_mouse.y = 240;
    return core;
  }
  static void RunFrames(coretest::CProbeCore* core, int count) { core->RunFrames(count); }
  // A core whose current scene is Warp_1 of the town.
  coretest::CProbeCore* StartInTown() {
    coretest::CProbeCore* core = Start();
    RunFrames(core, 1);
    core->QueueLoadLevel("lvl\\town.lvl");
    core->QueueSetCurLevel("Town", "Harbour", "Warp_1", "");
    RunFrames(core, 3);
    EXPECT_NE(core->GetCurScenePtr(), nullptr) << Captured();
    return core;
  }
  static std::string Global(CCore* core, const char* name) {
    lua_State* L = core->GetScriptManager().GetLuaState();
    lua_getglobal(L, name);
    std::string v = lua_isnil(L, -1) ? "<nil>" : lua_tostring(L, -1);
    lua_pop(L, 1);
    return v;
  }
  static void ClearTrace(CCore* core) { core->GetScriptManager().DoString("trace = ''"); }
  // The decor's sound manager holds the ambient sound.
  static bool Plays(CCore* core, const char* sound) {
    CDecor* decor = core->GetCurDecorPtr();
    return decor && decor->GetSoundManager() && decor->GetSoundManager()->HasSound(sound);
  }

  files_test::ScratchDir dir_{"levelcore"};
  std::string root_;
  CFontTableEntry font_{"DejaVu Sans", -32, 700, 0, 0, 0};
};

TEST_F(LevelCore, LevelsChangeAtTheNextFrameAndTheSceneIsDrawn) {
  coretest::CProbeCore* core = Start();
  RunFrames(core, 1);
  const size_t managers = core->GetSoundManagers().size();
  core->QueueLoadLevel("lvl\\town.lvl");
  core->QueueSetCurLevel("Town", "Harbour", "Warp_1", "");
  EXPECT_FALSE(core->HasCurLevel());
  RunFrames(core, 3);
  ASSERT_NE(core->GetCurScenePtr(), nullptr) << Captured();
  EXPECT_EQ(std::string(core->GetCurSceneName()), "Warp_1");
  EXPECT_EQ(std::string(core->GetCurDecorName()), "Harbour");
  EXPECT_EQ(std::string(core->GetCurLevelFileName()), "lvl\\town.lvl");
  EXPECT_EQ(Global(core, "trace"), "default;WARP_1:init;");
  // The panorama's front face fills the middle of the frame.
  EXPECT_EQ(core->Pixel(320, 240), 0xE02020u);
  // Both ambiances play in the decor's sound manager.
  EXPECT_TRUE(Plays(core, "wind.wav")) << Captured();
  EXPECT_TRUE(Plays(core, "water.wav"));
  core->SetAmbianceSet(1);  // the other set is empty: both go quiet
  EXPECT_FALSE(Plays(core, "water.wav"));
  core->SetAmbianceSet(0);
  EXPECT_TRUE(Plays(core, "water.wav"));

  // A change of scene, then of decor, each at the next frame.
  ClearTrace(core);
  core->QueueLevelChange("Town", "Harbour", "Inside");
  EXPECT_EQ(Global(core, "trace"), "");
  RunFrames(core, 2);
  EXPECT_EQ(Global(core, "trace"), "WARP_1:uninit;default;INSIDE:init;");
  EXPECT_EQ(core->GetLastSceneName(), "Warp_1");
  EXPECT_TRUE(Plays(core, "wind.wav"));
  EXPECT_FALSE(Plays(core, "water.wav"));
  ClearTrace(core);
  core->QueueLevelChange("Town", "Cellar", "Dark");
  RunFrames(core, 2);
  EXPECT_EQ(Global(core, "trace"), "INSIDE:uninit;default;CELLAR:init;");
  EXPECT_EQ(std::string(core->GetCurDecorName()), "Cellar");
  EXPECT_FALSE(Plays(core, "wind.wav"));
  EXPECT_EQ(core->GetSoundManagers().size(), managers + 1);  // only the current decor's
}

TEST_F(LevelCore, TheAudioModuleReachesTheCoresFilesScriptsAndScene) {
  coretest::CProbeCore* core = StartInTown();
  CAudioHost* host = audio::GetHost();
  EXPECT_EQ(host->GetFileManager(), &core->GetFileManager());
  EXPECT_EQ(host->GetRootInterfaceScript(), core->GetRootInterface()->GetScriptHandle());
  host->DoScriptString("trace = 'from audio'");
  EXPECT_EQ(Global(core, "trace"), "from audio");
  // The panorama scene places the listener at its camera, looking along
  // the camera's +Z axis.
  float position[3] = {}, front[3] = {};
  ASSERT_TRUE(host->GetListenerFrame(position, front));
  CFrame* camera = core->GetCurScenePtr()->GetCameraFrame();
  C3DVector origin;
  camera->GetPosition(origin, CFrame::s_pRootFrame);
  const C3DVector ahead = camera->TransformToRoot(C3DVector(0, 0, 1));
  EXPECT_FLOAT_EQ(position[0], origin.x);
  EXPECT_FLOAT_EQ(front[2], ahead.z - origin.z);
  // Sound names go to the current scene's table; no sprite carries points.
  host->RecordSceneSoundName("bell.wav");
  EXPECT_EQ(core->GetCurScenePtr()->GetSoundNames().count("bell.wav"), 1u);
  EXPECT_EQ(host->FindSpritePointParams("pano", "Idle"), nullptr);
  // A scene without a panorama view leaves the listener alone.
  core->QueueLevelChange("Town", "Cellar", "Dark");
  RunFrames(core, 2);
  EXPECT_FALSE(host->GetListenerFrame(position, front));
  coretest::EndCore();
  EXPECT_EQ(audio::GetHost()->GetFileManager(), nullptr) << "the default host is back";
}

// What the scene items, the sprite reader, the menus and the interface
// items ask of the core is answered by the running core, not by a neutral
// default: the file manager, the ambient sounds kept running during long
// reads, the pictures behind menu pages and the sprite parts.
TEST_F(LevelCore, TheItemHostsAreAnsweredByTheCore) {
  coretest::CProbeCore* core = StartInTown();
  EXPECT_EQ(GetItemsHost()->GetFileManager(), &core->GetFileManager());
  CSoundManagerEx* sounds = core->GetCurDecorPtr()->GetSoundManager();
  ASSERT_TRUE(sounds->IsSndPlaying("wind.wav")) << Captured();
  for (int step = 0; step < 2; ++step) {
    ASSERT_TRUE(sounds->StopSound("wind.wav"));
    ASSERT_FALSE(sounds->IsSndPlaying("wind.wav"));
    if (step == 0)
      GetItemsHost()->UpdateAmbiance();
    else
      core->GetHost()->BeforeReadChunk();
    EXPECT_TRUE(sounds->IsSndPlaying("wind.wav")) << "step " << step;
  }
  CItem* picture = GetWorldHost()->CreatePicture("Back", "nowhere.jpg", &core->GetScreenSurface(), 0.0f, 0.0f);
  EXPECT_EQ(picture, nullptr) << "a missing picture is no item";
  EXPECT_NE(GetUiHost()->GetSpritePartMaker(), nullptr);
}

TEST_F(LevelCore, TheWarpStateBringsThePlaceBack) {
  coretest::CProbeCore* core = StartInTown();
  ASSERT_NE(core->GetCurScenePtr(), nullptr);
  core->GetCurScenePtr()->SetCameraView(CQuaternion(0.0f, 0.0f, 0.0f, 1.0f), C3DVector(1.0f, 2.0f, 3.0f), 0.75f);
  core->GetCurLevel()->SaveWarpState();
  EXPECT_EQ(Global(core, "CurLevelFile"), "lvl\\town.lvl");
  EXPECT_EQ(Global(core, "CurLevel"), "Town");
  EXPECT_EQ(Global(core, "CurDecor"), "Harbour");
  EXPECT_EQ(Global(core, "CurScene"), "Warp_1");
  EXPECT_EQ(Global(core, "CurViewFOV"), "0.75");
  EXPECT_EQ(Global(core, "CurViewQuaternion3"), "1");

  // Unloaded, then loaded again from the saved names.
  ClearTrace(core);
  core->QueueDestroyAllLevels();
  RunFrames(core, 1);
  EXPECT_EQ(Global(core, "trace"), "WARP_1:uninit;");
  EXPECT_FALSE(core->HasCurLevel());
  core->QueueLoadLevel(Global(core, "CurLevelFile").c_str());
  core->QueueSetCurLevel(Global(core, "CurLevel").c_str(), Global(core, "CurDecor").c_str(),
                         Global(core, "CurScene").c_str(), "");
  RunFrames(core, 3);
  ASSERT_NE(core->GetCurScenePtr(), nullptr);
  EXPECT_EQ(std::string(core->GetCurSceneName()), "Warp_1");
  EXPECT_EQ(Global(core, "trace"), "WARP_1:uninit;default;WARP_1:init;");

  // A pending orientation turns the panorama camera at the next frame (the
  // panorama draws with its own focal setting after that).
  core->SetPendingOrientation(CQuaternion(0.0f, 0.70710678f, 0.0f, 0.70710678f), C3DVector(0.0f, 0.0f, 0.0f), 0.5f);
  RunFrames(core, 2);
  CQuaternion rotation;
  C3DVector position;
  float fov = 0.0f;
  core->GetCurScenePtr()->GetCameraView(rotation, position, fov);
  EXPECT_NEAR(std::fabs(rotation.y), 0.70710678f, 1e-3f);
  EXPECT_NEAR(std::fabs(rotation.w), 0.70710678f, 1e-3f);

  // A view asked with a change is applied once, not again with the next one.
  Captured().clear();
  core->QueueSetCurLevel("Town", "Harbour", "Warp_1", "nowhere");
  RunFrames(core, 2);
  core->QueueLevelChange("Town", "Harbour", "Warp_1");
  RunFrames(core, 2);
  size_t views = 0;
  for (size_t at = Captured().find("Erreur view introuvable"); at != std::string::npos;
       at = Captured().find("Erreur view introuvable", at + 1))
    ++views;
  EXPECT_EQ(views, 1u) << Captured();

  // A fixed view keeps the view globals as they were.
  core->QueueLevelChange("Town", "Harbour", "Inside");
  RunFrames(core, 2);
  core->GetScriptManager().DoString("CurViewFOV = 9");
  core->GetCurLevel()->SaveWarpState();
  EXPECT_EQ(Global(core, "CurScene"), "Inside");
  EXPECT_EQ(Global(core, "CurViewFOV"), "9");
}

// A save whose warp state names a level file, a level, a decor or a scene
// that does not exist is refused as a load with one line, before anything of
// it is set: the game stays where it is and goes on drawing its scene. The
// same save, undamaged, loads and takes the game back to the saved place.
TEST_F(LevelCore, ASaveNamingAPlaceThatDoesNotExistIsRefused) {
  coretest::CProbeCore* core = StartInTown();
  CSaveManager* saves = core->GetSaveManager();
  ASSERT_NE(saves, nullptr);
  core->GetScriptManager().DoString("score = 7");
  for (const char* name : {"CurLevelFile", "CurLevel", "CurDecor", "CurScene"})
    ASSERT_TRUE(saves->AddVariable(name, CSaveManager::kEntryText));
  ASSERT_TRUE(saves->AddVariable("score", CSaveManager::kEntryNumber));
  core->GetCurLevel()->SaveWarpState();
  ASSERT_TRUE(saves->Save(-1, nullptr, 0)) << Captured();
  const std::filesystem::path path = dir_.path() / "home" / "Save.tmp";
  std::ifstream in(path, std::ios::binary);
  const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();

  // The game moves on to the fixed view, with other values.
  core->QueueLevelChange("Town", "Harbour", "Inside");
  RunFrames(core, 2);
  core->GetCurLevel()->SaveWarpState();
  core->GetScriptManager().DoString("score = 1");
  ASSERT_EQ(std::string(core->GetCurSceneName()), "Inside");

  struct Damage {
    const char* what;
    std::string from, to;
  };
  for (const Damage& damage : {Damage{"level file", "lvl\\town.lvl", "lvl\\gown.lvl"},
                               Damage{"level file outside the data", "lvl\\town.lvl", "..\\..\\town.l"},
                               Damage{"level", "Town", "Gown"}, Damage{"decor", "Harbour", "Harbert"},
                               Damage{"scene", "Warp_1", "Warp_9"}}) {
    std::string bytes = good;
    const size_t at = bytes.find(damage.from);
    ASSERT_NE(at, std::string::npos) << damage.what;
    ASSERT_EQ(damage.from.size(), damage.to.size()) << damage.what;
    bytes.replace(at, damage.from.size(), damage.to);
    coretest::WriteFile(path, bytes);
    Captured().clear();
    EXPECT_FALSE(saves->Load(-1, 0)) << damage.what;
    size_t lines = 0;
    for (size_t found = Captured().find("Erreur ( CSaveManager"); found != std::string::npos;
         found = Captured().find("Erreur ( CSaveManager", found + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << damage.what << Captured();
    EXPECT_NE(Captured().find("lieu inexistant"), std::string::npos) << damage.what << Captured();
    EXPECT_EQ(Global(core, "CurScene"), "Inside") << damage.what;
    EXPECT_EQ(Global(core, "CurLevelFile"), "lvl\\town.lvl") << damage.what;
    EXPECT_EQ(Global(core, "score"), "1") << damage.what;
    // What a script does after a load: go where the warp state says.
    core->QueueLoadLevel(Global(core, "CurLevelFile").c_str());
    core->QueueSetCurLevel(Global(core, "CurLevel").c_str(), Global(core, "CurDecor").c_str(),
                           Global(core, "CurScene").c_str(), "");
    RunFrames(core, 3);
    ASSERT_NE(core->GetCurScenePtr(), nullptr) << damage.what;
    EXPECT_EQ(std::string(core->GetCurSceneName()), "Inside") << damage.what;
    EXPECT_EQ(Captured().find("iterateur de scene invalide"), std::string::npos) << damage.what << Captured();
  }

  coretest::WriteFile(path, good);
  Captured().clear();
  ASSERT_TRUE(saves->Load(-1, 0)) << Captured();
  EXPECT_EQ(Global(core, "CurScene"), "Warp_1");
  EXPECT_EQ(Global(core, "score"), "7");
  core->QueueLoadLevel(Global(core, "CurLevelFile").c_str());
  core->QueueSetCurLevel(Global(core, "CurLevel").c_str(), Global(core, "CurDecor").c_str(),
                         Global(core, "CurScene").c_str(), "");
  RunFrames(core, 3);
  ASSERT_NE(core->GetCurScenePtr(), nullptr) << Captured();
  EXPECT_EQ(std::string(core->GetCurSceneName()), "Warp_1");

  // A save made while the warp state held nothing names no place: it loads.
  core->GetScriptManager().DoString("CurLevelFile, CurLevel, CurDecor, CurScene = nil, nil, nil, nil");
  ASSERT_TRUE(saves->Save(-1, nullptr, 0)) << Captured();
  EXPECT_TRUE(saves->Load(-1, 0)) << Captured();
  std::filesystem::remove(path);
}

// The panorama camera is shared by every panorama scene; a core made after
// another (a restart in one process) starts it looking ahead, wherever the
// last scene of the one before turned it.
TEST_F(LevelCore, ANewCoreStartsWithThePanoramaCameraLookingAhead) {
  coretest::CProbeCore* core = StartInTown();
  ASSERT_NE(core->GetCurScenePtr(), nullptr);
  core->SetPendingOrientation(CQuaternion(0.0f, 0.70710678f, 0.0f, 0.70710678f), C3DVector(5.0f, 0.0f, 0.0f), 0.5f);
  RunFrames(core, 2);
  ASSERT_NE(core->Pixel(320, 240), 0xE02020u) << "the camera turned away from the front face";
  coretest::EndCore();

  core = StartInTown();
  ASSERT_NE(core->GetCurScenePtr(), nullptr);
  CQuaternion rotation;
  C3DVector position;
  float fov = 0.0f;
  core->GetCurScenePtr()->GetCameraView(rotation, position, fov);
  EXPECT_NEAR(rotation.w, 1.0f, 1e-4f);
  EXPECT_EQ(core->Pixel(320, 240), 0xE02020u);
}

TEST_F(LevelCore, LoadingTwiceAndDestroyingTheCurrentLevelLeaveNothingBehind) {
  coretest::CProbeCore* core = StartInTown();
  ASSERT_NE(core->GetCurScenePtr(), nullptr);
  const size_t managers = core->GetSoundManagers().size() - 1;  // less the decor's
  ClearTrace(core);
  core->QueueLoadLevel("lvl\\town.lvl");
  RunFrames(core, 1);
  EXPECT_EQ(core->GetLevels().size(), 1u);
  EXPECT_EQ(Global(core, "trace"), "WARP_1:uninit;");
  EXPECT_FALSE(core->HasCurLevel());

  core->QueueSetCurLevel("Town", "Harbour", "Warp_1", "");
  RunFrames(core, 3);
  ASSERT_NE(core->GetCurScenePtr(), nullptr);
  ClearTrace(core);
  core->QueueDestroyLevel("Town");
  RunFrames(core, 1);
  EXPECT_EQ(Global(core, "trace"), "WARP_1:uninit;");
  EXPECT_TRUE(core->GetLevels().empty());
  EXPECT_EQ(core->GetCurScenePtr(), nullptr);
  EXPECT_EQ(core->GetSoundManagers().size(), managers);

  // A damaged file logs the core's line and loads nothing.
  Put("lvl/cut.lvl", std::vector<uint8_t>{5, 0, 0, 0, 'T'});
  Captured().clear();
  core->QueueLoadLevel("lvl\\cut.lvl");
  RunFrames(core, 1);
  EXPECT_NE(Captured().find("Erreur( CCore \\ LoadLevel ) : Erreur lecture level lvl\\cut.lvl. !"), std::string::npos)
      << Captured();
  EXPECT_TRUE(core->GetLevels().empty());
}

TEST_F(LevelCore, TheMenuIsBuiltAndDrawnByItsStage) {
  // The page's background is a real red picture made by the core's host.
  std::vector<uint8_t> red(size_t(640) * 480 * 3);
  for (size_t i = 2; i < red.size(); i += 3) red[i] = 0xFF;
  Put("main.jpg", hnm_tools::EncodeJpeg(red.data(), 640, 480));
  coretest::CProbeCore* core = Start();
  RunFrames(core, 1);
  ASSERT_TRUE(core->BuildMenu()) << Captured();
  EXPECT_EQ(Global(core, "trace"), "menu;");
  CMenu* menu = core->GetMenu();
  auto* page = new CPage();
  ASSERT_TRUE(page->Create("Main", "main.jpg", &core->GetScreenSurface(), "scp\\act.scp", "", menu));
  ASSERT_TRUE(menu->AddPage("Main", page));
  ASSERT_TRUE(menu->ActivePage("Main"));
  core->SetMenuActive(true);
  RunFrames(core, 2);
  const uint32_t centre = core->Pixel(320, 240);
  EXPECT_GE(centre >> 16, 0xF0u) << std::hex << centre;
  EXPECT_LE(centre & 0xFFFFu, 0x1010u) << std::hex << centre;
  menu->RequestClose();
  RunFrames(core, 1);
  EXPECT_EQ(core->GetMenu(), nullptr);
}

}  // namespace

namespace {

// The name the scripting layer reports under the mouse reaches the current
// scene's script once: a zone's as ZoneClicNotify, a sprite world's as
// SpriteNotify; names of items the scene does not have notify nothing.
TEST_F(LevelCore, HoverNamesNotifyTheSceneScriptOnce) {
  Put("Scp/WARP_1.scp",
      "WARP_1 = {}\nfunction WARP_1:Initialize() return 1 end\nfunction WARP_1:UnInitialize() return 1 end\n"
      "function WARP_1.ZoneClicNotify(zone, a, b) trace = trace .. 'zone:' .. zone .. ';' end\n"
      "function WARP_1.SpriteNotify(sprite, a, b) trace = trace .. 'sprite:' .. sprite .. ';' end\n");
  coretest::CProbeCore* core = StartInTown();
  CScene* scene = core->GetCurScenePtr();
  ASSERT_NE(scene, nullptr);
  // Zones and sprite worlds take their scene's script.
  for (const char* name : {"door", "bird"}) EXPECT_EQ(scene->FindItem(name)->GetScriptHandle(), scene->GetScriptHandle());
  const struct {
    const char* hover;
    const char* trace;
  } cases[] = {{"ZCNdoor", "zone:door;"}, {"SPWbird", "sprite:bird;"}, {"ZCNnothing", ""}, {"door", ""}};
  for (const auto& c : cases) {
    ClearTrace(core);
    core->SetHoverItemName(c.hover);
    core->SetHoverNotifyPending(true);
    RunFrames(core, 2);
    EXPECT_EQ(Global(core, "trace"), c.trace) << c.hover;
    // A prefixed name is used up by its notification.
    if (c.trace[0]) {
      EXPECT_EQ(core->GetHoverItemName(), "");
    }
  }
}

}  // namespace
