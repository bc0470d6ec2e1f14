// The game core without a display: profiles and their folders, options,
// the game's text commands, the transition and screen factories, the skip
// key and the forced click.
#include "game/core/game_core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/base/input.h"
#include "engine/items/warp_item.h"
#include "engine/ui/media_viewer.h"
#include "engine/ui/transition.h"
#include "engine/world/screen.h"
#include "engine/world/item.h"
#include "game/core/combi_manager.h"
#include "game/core/game_dialog_manager.h"
#include "tests/engine/files/test_util.h"
#include "tests/support/log_capture.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GameCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The configuration's display values here match the values the tests expect to find in options
    // afterwards.
    dir_.Put("home/config.ini", "[OPTION]\r\nbUseHardware=1\r\nbUse32BitsScreen=0\r\nbScreenResolution=2\r\n");
    // Points the core's home folder at the scratch directory, so the tests read and change that
    // config.ini.
    setenv("ORVEX_HOME", (dir_.path() / "home").c_str(), 1);
    core_ = new CGameCore();
    SetCoreInstance(core_);
    // Profiles live in a Users folder next to this Datas root, which is why Users() is built from
    // the scratch path.
    core_->GetFileManager().SetRootFolder((dir_.path() / "Datas").c_str());
    fs::create_directories(dir_.path() / "Datas");
  }
  void TearDown() override {
    SetCoreInstance(nullptr);
    unsetenv("ORVEX_HOME");
    // The speed commands set the panorama's shared settings.
    CWarpItem::ResetStatics();
  }
  fs::path Users() const { return dir_.path() / "Users"; }
  std::string Option(const char* key) {
    std::string value;
    core_->GetOption(key, value);
    return value;
  }
  std::string Command(const char* name, const char* argument = "") {
    const char* answer = core_->SendCommand(name, argument);
    return answer ? answer : "<none>";
  }

  files_test::ScratchDir dir_{"gamecore"};
  CGameCore* core_ = nullptr;
};

TEST_F(GameCoreTest, AProfileIsMadeOnceWithItsDefaultOptions) {
  ASSERT_TRUE(core_->CreateProfile("Profile1"));
  const std::string options = Read(Users() / "Profile1" / "config.ini");
  // The new profile's display options equal the fixture configuration's hardware 1, 32-bit 0 and
  // resolution 2.
  EXPECT_EQ(options,
            "[OPTIONS]\r\nbSubtitle=1\r\nbContextualHelp=1\r\nbUseHardware=1\r\nbUse32=0\r\nnWarpSpeed=2\r\n"
            "nResolution=2\r\nnVolume=100\r\nnVolume1=60\r\nnVolume2=100\r\nnVolume3=80\r\nnBright=45\r\n");
  EXPECT_EQ(Option("nProfiles"), "1");
  // Creating a profile that already exists fails, and the profile's file stays byte-for-byte the
  // same.
  EXPECT_FALSE(core_->CreateProfile("Profile1"));
  EXPECT_EQ(Option("nProfiles"), "1");
  EXPECT_EQ(Read(Users() / "Profile1" / "config.ini"), options);
  EXPECT_TRUE(core_->CreateProfile("Second"));
  EXPECT_EQ(core_->GetProfileCount(), 2);
}

TEST_F(GameCoreTest, NamesThatWouldLeaveTheUsersFolderAreRefused) {
  // The list covers empty names, dot-only names, both path separators, a drive prefix and
  // parent-folder paths.
  for (const char* name : {"", ".", "..", "....", "a\\b", "a/b", "C:x", "..\\Datas", "../home"}) {
    EXPECT_FALSE(core_->CreateProfile(name)) << name;
    EXPECT_FALSE(core_->SetProfile(name)) << name;
    // Profile1 does not exist here. The target name alone must be enough for the refusal.
    EXPECT_FALSE(core_->RenameProfile("Profile1", name)) << name;
    EXPECT_FALSE(core_->DeleteProfile(name)) << name;
  }
  // No refused call may leave a folder or file under Users.
  EXPECT_FALSE(fs::exists(Users()) && !fs::is_empty(Users()));
  EXPECT_EQ(core_->GetProfileName(), "");
  EXPECT_TRUE(fs::exists(dir_.path() / "home" / "config.ini"));
}

TEST_F(GameCoreTest, AProfileIsRenamedAndDeletedWithItsFolder) {
  ASSERT_TRUE(core_->CreateProfile("Profile1"));
  ASSERT_TRUE(core_->CreateProfile("Other"));
  ASSERT_TRUE(core_->SetProfile("Profile1"));
  Command("GalleryAdd", "movie.hnm");
  // Renaming onto an existing profile's name fails.
  EXPECT_FALSE(core_->RenameProfile("Profile1", "Other"));  // taken
  EXPECT_FALSE(core_->RenameProfile("Nobody", "Third"));
  ASSERT_TRUE(core_->RenameProfile("Profile1", "Alice"));
  EXPECT_EQ(core_->GetProfileName(), "Alice");
  EXPECT_EQ(Command("GetProfile"), "Alice");
  EXPECT_FALSE(fs::exists(Users() / "Profile1"));
  EXPECT_EQ(Read(Users() / "Alice" / "Media.ini"), "movie.hnm\r\n");
  // The renamed profile keeps its default options.
  EXPECT_EQ(Command("GetProfileVar", "nBright"), "45");

  ASSERT_TRUE(core_->DeleteProfile("Alice"));
  EXPECT_FALSE(fs::exists(Users() / "Alice"));
  // Deleting the selected profile clears the selection, and the profile count drops back to 1.
  EXPECT_EQ(core_->GetProfileName(), "");
  EXPECT_EQ(Option("nProfiles"), "1");
  EXPECT_FALSE(core_->DeleteProfile("Alice"));
  EXPECT_TRUE(fs::exists(Users() / "Other" / "config.ini"));
}

TEST_F(GameCoreTest, SelectingAProfileAppliesItsOptions) {
  ASSERT_TRUE(core_->CreateProfile("Profile1"));
  struct Case {
    const char* key;
    const char* value;
    float speed;
    float velocity;
    bool subtitles;
  };
  // Each case starts from speed step 1 and subtitles on.
  const Case cases[] = {{"nWarpSpeed", "4", 2.5f, 3.0f, true},
                        {"nWarpSpeed", "0", 0.25f, 1.0f, true},
                        {"nWarpSpeed", "9", 0.5f, 1.5f, true},
                        {"bSubtitle", "0", 1.0f, 2.0f, false},
                        {"bSubtitle", "", 1.0f, 2.0f, true},
                        {"bSubtitle", "x", 1.0f, 2.0f, true}};
  for (const Case& c : cases) {
    // Rewriting the defaults each time stops one case's value from reaching the next case.
    core_->WriteDefaultOptions("Profile1");
    core_->SetProfileVar("Profile1", c.key, c.value);
    if (std::string(c.key) != "nWarpSpeed") core_->SetProfileVar("Profile1", "nWarpSpeed", "2");
    // These two calls set the baseline that the profile's values must overwrite.
    core_->ApplySpeedStep('1');
    core_->SetShowSubtitles(true);
    ASSERT_TRUE(core_->SetProfile("Profile1"));
    EXPECT_FLOAT_EQ(CWarpItem::GetSpeed(), c.speed) << c.key << "=" << c.value;
    EXPECT_FLOAT_EQ(CWarpItem::GetMouseVelocity(), c.velocity) << c.key << "=" << c.value;
    EXPECT_EQ(core_->IsShowSubtitles(), c.subtitles) << c.key << "=" << c.value;
  }
  // The display rebuilds the core has queued (no frame runs them here).
  auto rebuilds = [this] {
    int n = 0;
    for (const CDeferredCommand& c : core_->GetDeferredCommands())
      n += c.m_kind == CDeferredCommand::kRestoreDevice && c.m_arguments == std::vector<std::string>{"display"};
    return n;
  };
  // Earlier SetProfile calls may already have queued rebuilds, so the checks count from this
  // number.
  const int queued = rebuilds();
  // The profile's display settings become the core's configuration.
  core_->SetProfileVar("Profile1", "nResolution", "3");
  core_->SetProfileVar("Profile1", "bUse32", "1");
  ASSERT_TRUE(core_->SetProfile("Profile1"));
  EXPECT_EQ(Option("bScreenResolution"), "3");
  EXPECT_EQ(Option("bUse32BitsScreen"), "1");
  EXPECT_EQ(Option("bUseHardware"), "1");
  // ... and the display is rebuilt with them at the next frame, once.
  EXPECT_EQ(rebuilds(), queued + 1);
  ASSERT_TRUE(core_->SetProfile("Profile1"));
  // Selecting the profile again with unchanged settings queues no further rebuild.
  EXPECT_EQ(rebuilds(), queued + 1);
}

// A display setting of the player's options that does not read as its kind
// (a flag other than 0 or 1, a resolution code other than 0 to 3) counts
// as missing: the configuration keeps its own value, and only valid values
// are written into it. The configuration's own invalid value is not
// written back either.
TEST_F(GameCoreTest, DisplayOptionsThatAreNoValuesOfTheirKindCountAsMissing) {
  ASSERT_TRUE(core_->CreateProfile("Profile1"));
  const fs::path config = dir_.path() / "home" / "config.ini";
  const std::string configured = Read(config);
  const struct {
    const char* key;
    const char* value;
  } cases[] = {{"nResolution", "\xff\xfe"}, {"nResolution", "4"}, {"nResolution", "-1"}, {"nResolution", "2x"},
               {"bUse32", "-1"},            {"bUse32", "2"},      {"bUse32", "yes"},     {"bUse32", "\xff\xfe"},
               {"bUseHardware", "-1"},      {"bUseHardware", "on"}, {"bUseHardware", "10"}};
  for (const auto& c : cases) {
    // Restores the configuration before each case, so a value written by one case cannot hide the
    // next case's result.
    std::ofstream(config, std::ios::binary | std::ios::trunc) << configured;
    core_->WriteDefaultOptions("Profile1");
    core_->SetProfileVar("Profile1", c.key, c.value);
    ASSERT_TRUE(core_->SetProfile("Profile1"));
    EXPECT_EQ(Option("bUseHardware"), "1") << c.key << "=" << c.value;
    EXPECT_EQ(Option("bUse32BitsScreen"), "0") << c.key << "=" << c.value;
    EXPECT_EQ(Option("bScreenResolution"), "2") << c.key << "=" << c.value;
    // The sprites setting must be absent or 0, never a copy of the invalid value.
    const std::string sprites = Option("bUse32BitsSprites");
    EXPECT_TRUE(sprites.empty() || sprites == "0") << c.key << "=" << c.value << ": " << sprites;
  }
  // A profile without the setting, on a configuration whose own is invalid.
  std::ofstream(config, std::ios::binary | std::ios::trunc)
      << "[OPTION]\r\nbUseHardware=1\r\nbUse32BitsScreen=-1\r\nbScreenResolution=\xff\xfe\r\n";
  core_->WriteDefaultOptions("Profile1");
  core_->SetProfileVar("Profile1", "bUse32", nullptr);
  core_->SetProfileVar("Profile1", "nResolution", nullptr);
  ASSERT_TRUE(core_->SetProfile("Profile1"));
  EXPECT_EQ(Read(config).find("bUse32BitsSprites=-1"), std::string::npos) << Read(config);
}

// Options saved by an editor that puts the UTF-8 mark before the section:
// the options are read, and writes keep the mark and the rest of the file.
TEST_F(GameCoreTest, OptionsSavedWithAUtf8MarkAreReadAndKeepIt) {
  ASSERT_TRUE(core_->CreateProfile("Profile1"));
  const fs::path file = Users() / "Profile1" / "config.ini";
  const std::string mark = "\xEF\xBB\xBF";
  const std::string options = mark + "[OPTIONS]\r\nnWarpSpeed=4\r\nbSubtitle=0\r\nnVolume=100\r\nnBright=30\r\n";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << options;
  core_->SetShowSubtitles(true);
  LogCapture log;
  ASSERT_TRUE(core_->SetProfile("Profile1"));
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
  // nWarpSpeed=4 gives speed 2.5, as it did in the options test.
  EXPECT_FLOAT_EQ(CWarpItem::GetSpeed(), 2.5f);
  EXPECT_FALSE(core_->IsShowSubtitles());
  EXPECT_EQ(Command("GetProfileVar", "nBright"), "30");
  // Selecting the profile only reads the file, so its bytes, including the mark, are unchanged.
  EXPECT_EQ(Read(file), options);
  // The argument is split into the variable name and its value.
  Command("SetProfileVar", "nBright 50");
  EXPECT_EQ(Read(file), mark + "[OPTIONS]\r\nnWarpSpeed=4\r\nbSubtitle=0\r\nnVolume=100\r\nnBright=50\r\n");
}

TEST_F(GameCoreTest, ProfileVariablesGoThroughTheCommands) {
  ASSERT_TRUE(core_->CreateProfile("Profile1"));
  // "setprofile" works in lower case, because GetProfile answers Profile1 afterwards.
  EXPECT_EQ(Command("setprofile", "Profile1"), "<none>");
  EXPECT_EQ(Command("GetProfile"), "Profile1");
  EXPECT_EQ(Command("getprofile"), "<none>");  // only the exact name
  // Only the first word after the name is stored, so the value is "Ada".
  EXPECT_EQ(Command("SetProfileVar", "sPlayer Ada Lovelace"), "<none>");
  EXPECT_EQ(Command("GetProfileVar", "sPlayer"), "Ada");
  // A missing variable answers an empty string, not no answer.
  EXPECT_EQ(Command("GetProfileVar", "sMissing"), "");
  core_->SetProfileVar("Profile1", "sLong", std::string(40, 'x').c_str());
  // A 40-character value reads back as its first 31 characters.
  EXPECT_EQ(Command("GetProfileVar", "sLong"), std::string(31, 'x'));
  // Written again after being read back: the options file keeps them.
  core_->SetProfile("Profile1");
  EXPECT_EQ(Command("GetProfileVar", "sPlayer"), "Ada");
}

TEST_F(GameCoreTest, DamagedOptionsGiveTheDefaultsWithOneLogLine) {
  ASSERT_TRUE(core_->CreateProfile("Profile1"));
  // Eleven bytes of garbage, then an empty file. Each gives one log line and the default options.
  for (const std::string& damaged : {std::string("\x01\x02garbage\xff\xfe", 11), std::string()}) {
    std::ofstream(Users() / "Profile1" / "config.ini", std::ios::binary) << damaged;
    LogCapture log;
    ASSERT_TRUE(core_->SetProfile("Profile1"));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(Command("GetProfileVar", "nVolume3"), "80");
  }
  fs::remove(Users() / "Profile1" / "config.ini");
  LogCapture log;
  ASSERT_TRUE(core_->SetProfile("Profile1"));
  EXPECT_EQ(log.Lines().size(), 1u);
  // A missing options file also gives one log line, and nWarpSpeed falls back to its default of 2.
  EXPECT_EQ(Command("GetProfileVar", "nWarpSpeed"), "2");
}

TEST_F(GameCoreTest, FilterCommandsScanTheirColours) {
  // The colour is A in the top byte, then R, G, B. 300 and -1 both come out as 0xFF. Missing
  // components are 0, and an unknown key such as X is ignored.
  const std::pair<const char*, uint32_t> colours[] = {{"R=300 G=-1 B=0 A=128", 0x80FFFF00u},
                                                      {"", 0u},
                                                      {"R=1 G=2 B=3 A=4", 0x04010203u},
                                                      {"R=10 X=5", 0x000A0000u}};
  for (const auto& [argument, colour] : colours) {
    EXPECT_EQ(Command("SetColorFilter", argument), "<none>");
    EXPECT_EQ(core_->GetColorFilterColour(), colour) << argument;
    EXPECT_EQ(core_->GetColorFilter().GetColor().value, colour) << argument;
    // The lower-case command name is accepted as well.
    Command("setfadefilter", argument);
    EXPECT_EQ(core_->GetFadeFilterColour(), colour) << argument;
  }
  EXPECT_EQ(Command("IsColorFilterEnabled"), "0");
  Command("EnableColorFilter");
  EXPECT_EQ(Command("IsColorFilterEnabled"), "1");
  EXPECT_EQ(Command("IsFadeFilterEnabled"), "0");
  Command("EnableFadeFilter");
  Command("DisableColorFilter");
  EXPECT_EQ(Command("IsColorFilterEnabled"), "0");
  EXPECT_EQ(Command("IsFadeFilterEnabled"), "1");
  // Losing and regaining the focus keeps the colours.
  Command("SetColorFilter", "R=1 G=2 B=3 A=4");
  // Losing and regaining focus must not reset the colour filter.
  core_->Pause();
  core_->Resume();
  EXPECT_EQ(core_->GetColorFilter().GetColor().value, 0x04010203u);
}

TEST_F(GameCoreTest, OtherCommandsAndTheirAnswers) {
  EXPECT_EQ(Command("SetSpeed", "4"), "<none>");
  EXPECT_FLOAT_EQ(CWarpItem::GetSpeed(), 2.5f);
  // Step 7 is out of range, so the speed stays at 2.5.
  EXPECT_EQ(Command("SetSpeed", "7"), "<none>");
  EXPECT_FLOAT_EQ(CWarpItem::GetSpeed(), 2.5f);
  Command("ShowSubtitles", "0");
  EXPECT_FALSE(core_->IsShowSubtitles());
  // Without a dialogue manager, the retort command answers "0".
  EXPECT_EQ(Command("SetRetortTold", "Door"), "0");  // no dialogue manager yet
  core_->SetDialogManager(new CGameDialogManager());
  EXPECT_EQ(Command("HasRetortBeenTold", "Door"), "0");
  EXPECT_EQ(Command("SetRetortTold", "Door"), "1");
  EXPECT_EQ(Command("hasretortbeentold", "Door"), "1");
  EXPECT_EQ(Command("SendLeftClick"), "1");
  EXPECT_TRUE(core_->IsLeftClickForced());
  EXPECT_EQ(Command("NoSuchCommand"), "<none>");
  LogCapture log;
  // MsgBox answers "1" and writes one log line.
  EXPECT_EQ(Command("MsgBox", "1 2 3 -1"), "1");
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(GameCoreTest, GalleryLinesAreAddedOnce) {
  ASSERT_TRUE(core_->CreateProfile("Profile1"));
  // The command still answers "1" when no profile is selected.
  EXPECT_EQ(Command("GalleryAdd", "a.hnm"), "1");  // no profile selected: nothing written
  EXPECT_FALSE(fs::exists(Users() / "Profile1" / "Media.ini"));
  core_->SetProfile("Profile1");
  // Duplicates are matched with case counted: the second a.hnm is dropped but A.hnm is kept.
  for (const char* line : {"a.hnm", "b.hnm", "a.hnm", "A.hnm"}) EXPECT_EQ(Command("GalleryAdd", line), "1");
  EXPECT_EQ(Read(Users() / "Profile1" / "Media.ini"), "a.hnm\r\nb.hnm\r\nA.hnm\r\n");
}

TEST_F(GameCoreTest, TransitionKindsGiveTheirFades) {
  struct Case {
    int32_t kind;
    int32_t duration;  // 0: none
    bool black;
  };
  // Kinds 1 and 25 give 350 ms, 10 gives 2000, and 20 and 31999 give 200. Kinds from 32000 up give
  // black fades (700, 2000, 700). Kinds 19, 0, -5 and 2 give none.
  const Case cases[] = {{1, 350, false},     {25, 350, false},    {10, 2000, false}, {19, 0, false},
                        {0, 0, false},       {-5, 0, false},      {2, 0, false},     {20, 200, false},
                        {31999, 200, false}, {32000, 700, true},  {33000, 2000, true}, {40000, 700, true}};
  for (const Case& c : cases) {
    std::unique_ptr<CScreenTransition> made(core_->CreateTransition(c.kind));
    if (!c.duration) {
      EXPECT_EQ(made, nullptr) << c.kind;
      continue;
    }
    // Every transition made here is a capture transition, and the black fade is one of its kinds.
    auto* fade = dynamic_cast<CCaptureTransition*>(made.get());
    ASSERT_NE(fade, nullptr) << c.kind;
    EXPECT_EQ(fade->GetDuration(), c.duration) << c.kind;
    EXPECT_EQ(dynamic_cast<CBlackFadeTransition*>(fade) != nullptr, c.black) << c.kind;
  }
}

CScreen* MakeGallery() { return new CScreen(); }

TEST_F(GameCoreTest, ScreensAreMadeByNameInAnyCase) {
  LogCapture log;
  // "Galerie" is not registered yet, so this call and the "Nowhere" call each log one line and
  // queue nothing.
  EXPECT_EQ(core_->CreateScreen("Galerie"), nullptr);  // not part of the game yet
  EXPECT_EQ(core_->CreateScreen("Nowhere"), nullptr);
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_TRUE(core_->GetDeferredCommands().empty());
  // Registering a name the core does not know is refused.
  EXPECT_FALSE(RegisterGameScreen("Nowhere", &MakeGallery));

  ASSERT_TRUE(RegisterGameScreen("galerie", &MakeGallery));
  // The queued screen is the core's until its command runs.
  CScreen* screen = core_->CreateScreen("gALERIE");
  // Passing nullptr clears the registration so other tests do not see it. The name's case differs
  // from the one used to register.
  RegisterGameScreen("Galerie", nullptr);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(core_->GetDeferredCommands().size(), 1u);
  EXPECT_EQ(core_->GetDeferredCommands()[0].m_kind, CDeferredCommand::kSetInterface);
}

TEST_F(GameCoreTest, TheMenuLikeScreensAreMediaViewersWithTheirScripts) {
  struct Case {
    const char* name;
    const char* script;
    const char* interfaceScript;
  };
  // The screen names are given in mixed case.
  const Case cases[] = {
      {"Menus", "SCP\\Interface\\Menus.scp", "SCP\\Interface\\MenusInterface.scp"},
      {"CREDITS", "SCP\\Interface\\Credits.scp", "SCP\\Interface\\CreditsInterface.scp"},
      {"avatar", "SCP\\Interface\\Avatar.scp", "SCP\\Interface\\AvatarInterface.scp"},
      {"logos", "SCP\\logos.scp", "SCP\\logosInterface.scp"},
  };
  // Never switched to, the queued screens are deleted with the core.
  std::vector<CScreen*> made;
  for (const Case& c : cases) {
    made.push_back(core_->CreateScreen(c.name));
    auto* viewer = dynamic_cast<CMediaViewer*>(made.back());
    ASSERT_NE(viewer, nullptr) << c.name;
    EXPECT_EQ(viewer->GetViewerScriptFile(), c.script);
    EXPECT_EQ(viewer->GetInterfaceScriptFile(), c.interfaceScript);
    ASSERT_EQ(core_->GetDeferredCommands().size(), made.size()) << c.name;
    EXPECT_EQ(core_->GetDeferredCommands().back().m_kind, CDeferredCommand::kSetInterface);
  }
}

TEST_F(GameCoreTest, TheSkipKeyAnswersOncePerPressAndTheClickLastsOneFrame) {
  // Key slot 57 is mapped to code 32 and restored afterwards, so no other test sees the change.
  const int32_t savedMap = g_keyboard.keyMap[57];
  g_keyboard.keyMap[57] = 32;
  // It answers true only when the key goes from up to down: states 0, 1, 1, 0, 1 give false, true,
  // false, false, true.
  const bool answers[] = {false, true, false, false, true};
  const uint8_t states[] = {0, 1, 1, 0, 1};
  for (size_t i = 0; i < std::size(states); ++i) {
    g_keyboard.keyDown[32] = states[i];
    EXPECT_EQ(core_->SkipKeyPressed(), answers[i]) << i;
  }
  g_keyboard.keyDown[32] = 0;
  g_keyboard.keyMap[57] = savedMap;

  g_mouse.buttons = 0;
  core_->SendCommand("SendLeftClick", "");
  // The forced click sets the left button at the next frame start. After that frame is handled,
  // the following frame start clears it.
  core_->OnFrameStart();
  EXPECT_EQ(g_mouse.buttons & kMouseLeft, kMouseLeft);
  core_->OnFrameHandled(1);
  core_->OnFrameStart();
  EXPECT_EQ(g_mouse.buttons & kMouseLeft, 0u);
  core_->OnFrameHandled(1);
}

TEST_F(GameCoreTest, TheCombinationsKnowTheCoresItems) {
  CCombiManager& combi = core_->GetCombiManager();
  CCombiManager own(CCombiManager::Tables::None);
  own.AddRule("Mend", 0, "Rope", "Knife", "=", "Ladder", nullptr, nullptr);
  {
    LogCapture log;
    // Before any item is registered, Rope, Knife and Ladder are all unknown, which gives one log
    // line each.
    own.CheckUnknownObjects();
    EXPECT_EQ(log.Lines().size(), 3u);
  }
  auto* rope = new CItem(0);
  rope->Init("rope", 0, 0, 0.1f, 0.1f);
  core_->RegisterItem(rope);
  {
    LogCapture log;
    own.CheckUnknownObjects();
    EXPECT_EQ(log.Lines().size(), 2u);  // found without regard to case
  }
  // The core's own manager is built with the game's tables, unlike `own`.
  EXPECT_FALSE(combi.GetClasses().empty());  // the game's own tables
}

}  // namespace
