// The core object: what its constructor reads, its defaults, the base
// behaviour of its virtual operations and its small member classes.
#include "engine/core/core.h"
#include "engine/base/input_recorder.h"
#include "platform/win32/codepage.h"
#include "platform/win32/win32.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class CoreObject : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("coreobj_" + std::to_string(getpid()));
    std::filesystem::create_directories(home_);
    setenv("ORVEX_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    SetCoreInstance(nullptr);
    win32::SetCodePage(1252);
    unsetenv("ORVEX_HOME");
    std::filesystem::remove_all(home_);
  }
  void WriteConfig(const std::string& text) { std::ofstream(home_ / "config.ini") << text; }
  std::filesystem::path home_;
};

TEST_F(CoreObject, ConstructorReadsEveryKeyOfItsTable) {
  struct Case {
    const char* config;
    bool demo, preview, dev, debugger, fullScreen;
    const char* dataRoot;  // "<home>" for the executable's folder
    const char* language;
  };
  const Case cases[] = {
      {"", false, false, false, false, false, "", ""},
      {"[OPTION]\nDEMOMODE=1\nPREVIEWMODE=1\nDEBUGGER=2\nbFullScreen=5\n[INSTALL]\nPATH=D:\\Game\nLANGUAGE=fr\n",
       true, true, false, true, true, "D:\\Game", "fr"},
      // Only "1" turns the modes on; the two numeric keys count any integer but 0.
      {"[OPTION]\nDEMOMODE=true\nPREVIEWMODE=yes\nDEBUGGER=0\nbFullScreen=x\n", false, false, false, false, false, "",
       ""},
      // Developer mode does not read PATH: the data root is the executable's folder.
      {"[OPTION]\nDEVMODE=1\n[INSTALL]\nPATH=D:\\Game\n", false, false, true, false, false, "<home>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    WriteConfig(c.config);
    CCore core;
    EXPECT_EQ(core.IsDemoMode(), c.demo);
    EXPECT_EQ(core.IsPreviewMode(), c.preview);
    EXPECT_EQ(core.IsDevMode(), c.dev);
    EXPECT_EQ(core.IsDebugger(), c.debugger);
    EXPECT_EQ(core.IsFullScreen(), c.fullScreen);
    const std::string root = std::string(c.dataRoot) == "<home>" ? home_.string() + "/" : c.dataRoot;
    EXPECT_EQ(core.GetDataRoot(), root);
    EXPECT_EQ(core.GetInstallLanguage(), c.language);
  }
}

TEST_F(CoreObject, DefaultsBeforeCreate) {
  CCore core;
  EXPECT_FLOAT_EQ(core.GetFramesPerSecond(), 60.0f);
  EXPECT_FLOAT_EQ(core.GetSubTitleBaseTime(), 100.0f);
  EXPECT_EQ(core.GetScreenWidth(), 640);
  EXPECT_EQ(core.GetScreenHeight(), 480);
  EXPECT_TRUE(core.IsCenterMouse());
  EXPECT_FALSE(core.IsBackgroundRun());
  EXPECT_FALSE(core.IsCreated());
  EXPECT_FALSE(core.IsActive());
  EXPECT_EQ(core.GetMusicManager(), nullptr);
  EXPECT_EQ(core.GetInputRecorder(), nullptr);
  EXPECT_EQ(core.GetHoverItemName(), "");
  EXPECT_EQ(core.GetLastHoverItemName(), "");
  EXPECT_EQ(core.GetAmbianceSet(), 0);
  EXPECT_FALSE(core.IsFlareVisible());
  EXPECT_TRUE(core.GetCursorState().IsVisible());
  EXPECT_FALSE(core.GetCursorState().IsSuppressed());
  EXPECT_FALSE(core.GetCursorState().IsChanged());
}

// The language code selects the index, the code page and the character
// set; an unknown code keeps the code page and only resets the index.
TEST_F(CoreObject, LanguageCodeSelectsIndexCodePageAndCharset) {
  struct Case {
    const char* loc;
    int32_t index;
    int codePage;
    int32_t charset;
  };
  const Case cases[] = {{"fr", 0, 1252, 0},     {"RU", 3, 1251, 204}, {"jp", 4, 932, 128}, {"Cz", 12, 1250, 238},
                        {"GK", 10, 1253, 161},  {"TW", 9, 950, 136},  {"XX", 0, 950, 136}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loc);
    WriteConfig(std::string("[OPTION]\nLOC=") + c.loc + "\n");
    const int before = win32::GetCodePage();
    CCore core;
    // Building a core leaves the process's language alone; Create selects it.
    EXPECT_EQ(win32::GetCodePage(), before);
    core.SelectLanguage();
    EXPECT_EQ(core.GetLanguageIndex(), c.index);
    EXPECT_EQ(core.GetFileManager().GetLanguage(), c.index);
    EXPECT_EQ(win32::GetCodePage(), c.codePage);
    EXPECT_EQ(CCore::GetCharacterSet(), c.charset);
  }
}

// A core that counts the slots the base behaviour calls.
class CProbeCore : public CCore {
 public:
  int32_t Present() override {
    ++presents;
    return CCore::Present();
  }
  void SetBackground(bool on) { m_bRunInBackground = on ? 1 : 0; }
  int presents = 0;
};

TEST_F(CoreObject, VirtualSlotsBaseBehaviour) {
  CProbeCore core;
  EXPECT_TRUE(core.PreCreateCheck());
  EXPECT_FALSE(core.IsSkipRequested("", true));
  EXPECT_STREQ(core.GetGameText1(), "");
  EXPECT_STREQ(core.GetGameText2(), "");
  EXPECT_EQ(core.GetGameValue(), 0);
  EXPECT_EQ(core.CreateScreen("Menu"), nullptr);
  EXPECT_EQ(core.CreateTransition(1), nullptr);
  EXPECT_EQ(core.FindAnyItem("x"), nullptr);
  // Slot 33 presents through slot 48 and reports the frame done.
  EXPECT_TRUE(core.OnFrameEnd());
  EXPECT_EQ(core.presents, 1);
  for (int32_t (CCore::*stage)() : {&CCore::VideoStage, &CCore::ScreenStage, &CCore::MenuStage, &CCore::LevelStage,
                                     &CCore::FrameRateStage, &CCore::TransitionStage, &CCore::EndOfFrameStage,
                                     &CCore::SceneChangeStage})
    EXPECT_EQ((core.*stage)(), 0);
  // Slot 34 queues the device recovery, unless frames run in the background.
  core.OnDisplayLost();
  ASSERT_EQ(core.GetDeferredCommands().size(), 1u);
  EXPECT_EQ(core.GetDeferredCommands()[0].m_kind, CDeferredCommand::kRestoreDevice);
  EXPECT_TRUE(core.GetDeferredCommands()[0].m_arguments.empty());
  core.SetBackground(true);
  core.OnDisplayLost();
  EXPECT_EQ(core.GetDeferredCommands().size(), 1u);
}

TEST_F(CoreObject, QueueWritersAppendCommandsWithTextArguments) {
  CCore core;
  core.QueueLoadLevel("Lvl\\Town.lvl");
  core.QueueSetCurLevel("Town", "Street", "Door", "");
  core.CloseTopScreen();
  const auto& queue = core.GetDeferredCommands();
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue[0].m_kind, CDeferredCommand::kLoadLevel);
  EXPECT_EQ(queue[0].m_arguments, std::vector<std::string>{"Lvl\\Town.lvl"});
  EXPECT_EQ(queue[1].m_kind, CDeferredCommand::kSetCurLevel);
  EXPECT_EQ(queue[1].m_arguments, (std::vector<std::string>{"Town", "Street", "Door", ""}));
  EXPECT_EQ(queue[2].m_kind, CDeferredCommand::kPopScreen);
  CDeferredCommand video(CDeferredCommand::kPlayVideo, "a.hnm", "0", "0", static_cast<const char*>(nullptr));
  EXPECT_EQ(video.m_arguments, (std::vector<std::string>{"a.hnm", "0", "0"}));
}

TEST_F(CoreObject, CursorStateMarksChangesUntilCleared) {
  CCursorState state;
  state.Set(false);
  EXPECT_TRUE(state.IsChanged());
  EXPECT_FALSE(state.IsVisible());
  state.SetSuppressed(true);
  EXPECT_TRUE(state.IsSuppressed());
  state.ClearChanged();
  EXPECT_FALSE(state.IsChanged());
  EXPECT_FALSE(state.IsVisible());  // clearing the mark keeps the state
}

TEST_F(CoreObject, CreateRefusesANullInterface) {
  SetCoreInstance(new CCore());  // the log gate is the installed core's
  CCore& core = *GetCore();
  LogCapture log;
  CCoreCreateParams params;
  EXPECT_FALSE(core.Create(&params));
  ASSERT_FALSE(LogCapture::Lines().empty());
  EXPECT_EQ(LogCapture::Lines().back(), "Erreur( CCore \\ Create ) : le pointeur sur interface est nul !");
  EXPECT_FALSE(core.IsCreated());
}

// Destroy copes with a core that was never created, and runs again from
// the destructor without harm (the sanitizer build watches the frees).
TEST_F(CoreObject, DestroyIsSafeOnAnyState) {
  CCore* core = new CCore();
  core->Destroy();
  core->Destroy();
  delete core;
}

TEST_F(CoreObject, GetCoreBuildsAPlainCoreThatAnInstallationReplaces) {
  CCore* plain = GetCore();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(GetCore(), plain);
  CProbeCore* game = new CProbeCore();
  SetCoreInstance(game);  // deletes the plain core (the leak checker sees it)
  EXPECT_EQ(GetCore(), game);
}

}  // namespace
