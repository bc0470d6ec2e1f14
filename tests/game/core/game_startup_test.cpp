// The game's start-up: the program's real entry run as a child process on
// a data folder written here (first start, second start, a failing engine
// start), and the start-up in this process where its results can be read.
#include "game/core/game_startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/audio/sound_manager_ex.h"
#include "engine/base/task.h"
#include "engine/items/spw_item.h"
#include "engine/items/zone_item.h"
#include "engine/render/dd_surface.h"
#include "engine/render/display.h"
#include "engine/script/script_manager.h"
#include "engine/scriptapi/script_api.h"
#include "engine/ui/media_viewer.h"
#include "engine/ui/message_box.h"
#include "engine/world/interface.h"
#include "engine/world/item.h"
#include "game/core/game_core.h"
#include "game/core/combi_manager.h"
#include "game/core/game_dialog_manager.h"
#include "game/core/object_entry.h"
#include "game/core/game_save_manager.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"
#include "tests/support/program_run.h"
#include "tests/engine/files/test_util.h"
#include "tests/support/log_capture.h"
#include "tests/support/panorama_level.h"
#include "tests/support/pointer_input.h"
#include "tools/files/install_writer.h"
#include "tools/files/strtable_writer.h"
#include "tools/level/level_writer.h"
#include "tools/sprite/sprite_writer.h"

#include <fcntl.h>

namespace fs = std::filesystem;

namespace game_startup_test {

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The installation as the game expects it: the program two folders below
// the top, the data in "Datas" beside them, the players in "Users".
class GameStartupTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(); }
  // The installation, written afresh.
  void Install() {
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
    dir_.Put("Bin/Release/config.ini", "[OPTION]\r\nDEVMODE=1\r\nLOG=1\r\nbUseHardware=1\r\nbUse32BitsScreen=1\r\n");
    PutData("Scp/Global.scp", "started = 1\n");
    PutData("Scp/Interface.scp", "INTERFACE = {}\nfunction INTERFACE:Initialize() return 1 end\n");
    PutData("Txt/Game.bin", tools::BuildStringTable({{185, "Oui", ""}, {186, "Non", ""}, {259, "Orvex Title", ""}}));
  }
  template <class T>
  void PutData(const std::string& name, const T& data) {
    dir_.Put("Datas/CMN/CMN/" + name, data);
  }
  fs::path Home() const { return dir_.path() / "Bin" / "Release"; }
  fs::path Profile() const { return dir_.path() / "Users" / "Profile1"; }

  // Runs the program for a few frames, with that environment variable
  // ("NAME=value") when one is given; its exit code, or -1.
  int RunProgram(const char* variable = nullptr) {
    fs::remove(Home() / "report.log");
    const pid_t child = fork();
    if (child == 0) {
      // What the program says on standard error is kept for the test.
      const int err = open(Said().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, 2);
      if (variable) putenv(const_cast<char*>(variable));
      setenv("ORVEX_HOME", Home().c_str(), 1);
      setenv("ORVEX_FRAMES", "3", 1);
      setenv("ORVEX_FRAME_LOG", FrameLog().c_str(), 1);
      setenv("ORVEX_SKIP_CPU_CLOCK", "1", 1);
      execl(ORVEX_PROGRAM, ORVEX_PROGRAM, static_cast<char*>(nullptr));
      _exit(127);
    }
    return programrun::WaitForProgram(child, FrameLog());
  }
  fs::path FrameLog() const { return dir_.path() / "frames.log"; }

  // What the last run said on standard error.
  fs::path Said() const { return dir_.path() / "stderr.txt"; }

  files_test::ScratchDir dir_{"gamestartup"};
};

TEST_F(GameStartupTest, TheProgramStartsTheGameAndMakesTheFirstProfileOnce) {
  // A write of the configuration killed before its rename left its
  // temporary: the start removes it, not one of a process still running.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const fs::path left = Home() / ("config.ini.tmp" + std::to_string(ended));
  const fs::path running = Home() / ("config.ini.tmp" + std::to_string(getpid()));
  std::ofstream(left) << "[OPTION]\r\nLOG=";
  std::ofstream(running) << "[OPTION]\r\nLOG=";

  ASSERT_EQ(RunProgram(), 0);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(running));
  fs::remove(running);
  EXPECT_EQ(Read(Said()).find("orvex: the game cannot start"), std::string::npos) << Read(Said());
  const std::string log = Read(Home() / "report.log");
  EXPECT_EQ(Count(log, "Erreur( CCore"), 0u) << log;
  // The first screen is opened: it looks for its script.
  EXPECT_EQ(Count(log, "'SCP\\logos.scp'"), 1u) << log;
  const std::string options = Read(Profile() / "config.ini");
  for (const char* key : {"bSubtitle=1", "bContextualHelp=1", "bUseHardware=1", "bUse32=1", "nWarpSpeed=2",
                          "nResolution=", "nVolume=100", "nVolume1=60", "nVolume2=100", "nVolume3=80", "nBright=45"})
    EXPECT_NE(options.find(key), std::string::npos) << key;
  EXPECT_NE(Read(Home() / "config.ini").find("nProfiles=1"), std::string::npos);

  std::ofstream(Profile() / "config.ini", std::ios::app) << "sMarker=kept\r\n";
  const std::string before = Read(Profile() / "config.ini");
  // The same for the player's options.
  const fs::path leftOptions = Profile() / ("config.ini.tmp" + std::to_string(ended));
  std::ofstream(leftOptions) << "[OPTIONS]\r\n";
  ASSERT_EQ(RunProgram(), 0);
  EXPECT_EQ(Read(Profile() / "config.ini"), before);
  EXPECT_FALSE(fs::exists(leftOptions));
  EXPECT_NE(Read(Home() / "config.ini").find("nProfiles=1"), std::string::npos);
}

// Every way the start can stop, from the configuration to the players'
// folder: the program says why on standard error (the failed step's line,
// and what is wrong with the configuration when something is), the log has
// the step's line when the log is on, and the exit status tells the start
// failed.
// Saves a killed writer left half written carry its process id and go at
// the next start, those of a running process stay; so do the half-written
// saves of an earlier build. The saves themselves stay, the quick save and
// the numbered temporary saves among them.
TEST_F(GameStartupTest, TheStartRemovesTheSaveTemporariesOfRunsThatEnded) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended), alive = std::to_string(getpid());
  fs::create_directories(Profile());
  const std::vector<fs::path> written = {Profile() / ("Save.000.tmp" + dead), Home() / ("Save.tmp.tmp" + dead)};
  const std::vector<fs::path> running = {Profile() / ("Save.000.tmp" + alive), Home() / ("Save.tmp.tmp" + alive)};
  // The quick save and the numbered temporary saves are whole saves a load
  // reads back; a save an earlier build left half written is not.
  const std::vector<fs::path> kept = {Home() / "Save.tmp", Profile() / "Save002.tmp", Profile() / "Save002_05.tmp"};
  const std::vector<fs::path> halfWritten = {Profile() / "Save.001.new"};
  const std::vector<fs::path> saves = {Profile() / "Save.000", Profile() / "Save.001", Profile() / "Save.tmp.txt"};
  for (const auto* group : {&written, &running, &kept, &halfWritten, &saves})
    for (const fs::path& path : *group) std::ofstream(path) << "SAV";
  auto exist = [](const std::vector<fs::path>& paths) {
    std::string out;
    for (const fs::path& path : paths) out += fs::exists(path) ? "1" : "0";
    return out;
  };

  ASSERT_EQ(RunProgram(), 0);
  EXPECT_EQ(exist(written), "00");
  EXPECT_EQ(exist(running), "11");
  EXPECT_EQ(exist(kept), "111");
  EXPECT_EQ(exist(halfWritten), "0");
  EXPECT_EQ(exist(saves), "111");
  for (const fs::path& path : running) fs::remove(path);
}

TEST_F(GameStartupTest, AStartThatCannotGoOnSaysWhyAndExitsWithAnError) {
  const std::string datas = (dir_.path() / "Datas").string();
  const std::string installed = "[OPTION]\r\nLOG=1\r\n[INSTALL]\r\nPATH=" + datas + "\r\nLANGUAGE=UK\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char c : installed) utf16 += std::string(1, c) + '\0';
  std::string crOnly = installed;
  for (size_t at; (at = crOnly.find("\r\n")) != std::string::npos;) crOnly.erase(at + 1, 1);
  const std::string binary("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0\x01\0\0\0\x40\x10\0\0", 28);
  constexpr char kKept[] = "\x01kept";  // the installation's own, in developer mode
  constexpr char kNoFile[] = "\x01no file";
  constexpr char kFolder[] = "\x01folder";
  const struct Case {
    std::string config;      // the configuration's bytes, or kKept, kNoFile or kFolder
    const char* removed;     // a data file taken away, or null
    const char* variable;    // for the program's environment, or null
    const char* step;        // the failed step's line, as the log has it
    const char* problem;     // what is wrong with the configuration, or null
  } cases[] = {
      {kNoFile, nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr", "does not exist"},
      {"", nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr", "is empty"},
      {binary, nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr", "is not a text file"},
      {utf16, nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr", "is UTF-16 text"},
      {crOnly, nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr", "ends its lines with CR alone"},
      {kFolder, nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr", "is a folder, not a file"},
      {"[OPTION]\r\nLOG=1\r\n", nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr", "has no [INSTALL] section"},
      // Files of one or two bytes have no section at all.
      {"x", nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr", "has no [INSTALL] section"},
      {"\r\n", nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr", "has no [INSTALL] section"},
      {"[INSTALL]\r\nPATH=\r\n", nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr", "has an empty [INSTALL] PATH"},
      {"[INSTALL]\r\nLANGUAGE=UK\r\n", nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr",
       "has no PATH in its [INSTALL] section"},
      {"[INSTALL]\r\nPATH=" + datas + "/Nowhere\r\n", nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr",
       "names in its [INSTALL] PATH a folder that does not exist"},
      // An installation without its install table; the data are loose files.
      {installed, nullptr, nullptr, "Erreur( CCore \\ Create ) : Erreur cr", nullptr},
      {kKept, "Txt/Game.bin", nullptr, "Erreur( CCore \\ Create ) : Erreur creation gestionnaire de string !", nullptr},
      {kKept, nullptr, "SDL_AUDIODRIVER=none-such", "Erreur( CCore \\ Create ) : Erreur initialisation SoundManager",
       nullptr},
      {kKept, "Scp/Global.scp", nullptr, "Erreur( CCore \\ Create ) : Erreur creation script manager. !", nullptr},
      {kKept, "Scp/Interface.scp", nullptr, "Erreur( CCore \\ Create ) : Erreur allocation interface !", nullptr},
      // A file where the players' folder should be.
      {kKept, "Users", nullptr, "Erreur( GameStartup ) : dossier du profil Profile1 impossible a creer !", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.step) + " " + testing::PrintToString(c.problem ? c.problem : ""));
    Install();
    const fs::path config = Home() / "config.ini";
    if (c.config == kNoFile) {
      fs::remove(config);
    } else if (c.config == kFolder) {
      fs::remove(config);
      fs::create_directory(config);
    } else if (c.config != kKept) {
      std::ofstream(config, std::ios::binary | std::ios::trunc) << c.config;
    }
    if (c.removed && std::string(c.removed) == "Users") {
      std::ofstream(dir_.path() / "Users") << "not a folder";
    } else if (c.removed) {
      fs::remove(dir_.path() / "Datas/CMN/CMN" / c.removed);
    }
    EXPECT_EQ(RunProgram(c.variable), kFailedStartExitCode);
    const std::string said = Read(Said());
    EXPECT_EQ(Count(said, std::string("orvex: the game cannot start: ") + c.step), 1u) << said;
    if (c.problem) {
      EXPECT_EQ(Count(said, "orvex: the configuration \"" + config.string() + "\" " + c.problem), 1u) << said;
    } else {
      EXPECT_EQ(Count(said, "orvex: the configuration"), 0u) << said;
    }
    // The log is on when the configuration says so; no first screen opened.
    const std::string log = Read(Home() / "report.log");
    if (c.config == kKept) {
      EXPECT_EQ(Count(log, c.step), 1u) << log;
    }
    EXPECT_EQ(Count(log, "logos.scp"), 0u) << log;
    if (c.config == kFolder) {
      EXPECT_TRUE(fs::is_directory(config));
    }
  }
  // Nothing was made for the players where the start stopped.
  EXPECT_EQ(Read(dir_.path() / "Users"), "not a folder");
}

// Files saved by an editor that puts the UTF-8 mark first: the program's
// configuration with either section first, the player's options and the
// gallery's list. The game starts, the log is on as the configuration says,
// and each file keeps its mark and its one first section.
TEST_F(GameStartupTest, FilesSavedWithAUtf8MarkStartTheGame) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::string install = "[INSTALL]\r\nPATH=" + (dir_.path() / "Datas").string() + "/\r\nLANGUAGE=UK\r\n";
  const std::string option = "[OPTION]\r\nLOG=1\r\nLOC=UK\r\nbUseHardware=1\r\nbUse32BitsScreen=1\r\n";
  const std::string options = mark + "[OPTIONS]\r\nbSubtitle=1\r\nnWarpSpeed=3\r\nnVolume=90\r\nnBright=45\r\n";
  const std::string media = mark + "Video Mov\\v.hnm Jpg\\t0.jpg\r\n";
  const struct {
    std::string config;
    const char* first;  // the first section, right after the mark
  } cases[] = {{mark + install + option, "[INSTALL]"}, {mark + option + install, "[OPTION]"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Install();
    tools::InstallTable table;
    for (const char* name : {"Scp\\Global.scp", "Scp\\Interface.scp", "Txt\\Game.bin"})
      table.files.push_back({name, 255, 0});
    PutData("INS/Install.ins", tools::BuildInstallTable(table));
    dir_.Put("Bin/Release/config.ini", c.config);
    dir_.Put("Users/Profile1/config.ini", options);
    dir_.Put("Users/Profile1/Media.ini", media);
    ASSERT_EQ(RunProgram(), 0) << Read(Said());
    EXPECT_EQ(Read(Said()).find("orvex: the game cannot start"), std::string::npos) << Read(Said());
    const std::string log = Read(Home() / "report.log");
    EXPECT_EQ(Count(log, "'SCP\\logos.scp'"), 1u) << log;
    EXPECT_EQ(Count(log, "options du profil"), 0u) << log;
    const std::string config = Read(Home() / "config.ini");
    EXPECT_EQ(config.compare(0, mark.size() + std::strlen(c.first), mark + c.first), 0) << config;
    EXPECT_EQ(Count(config, "[OPTION]"), 1u) << config;
    EXPECT_EQ(Count(config, "[INSTALL]"), 1u) << config;
    EXPECT_EQ(Count(config, "LOG=1"), 1u) << config;
    EXPECT_EQ(Read(Profile() / "config.ini"), options);
    EXPECT_EQ(Read(Profile() / "Media.ini"), media);
  }
}

// The start-up in this process, on a core that keeps the commands it gets.
class CProbeGameCore : public CGameCore {
 public:
  const char* SendCommand(const char* name, const char* arguments) override {
    commands.push_back(std::string(name) + " " + (arguments ? arguments : ""));
    return CGameCore::SendCommand(name, arguments);
  }
  // Keeps the pixels of each presented frame.
  bool OnFrameEnd() override {
    Halvane::CDirectDrawSurface& back = GetBackBufferSurface();
    back.VirtualLock(0);
    if (back.data && back.BytesPerPixel() == 4) {
      std::memcpy(&centre, back.Row(back.height / 2) + size_t(back.width / 2) * 4, 4);
      width = back.width;
      pixels.resize(size_t(back.width) * size_t(back.height));
      for (int32_t y = 0; y < back.height; ++y)
        std::memcpy(&pixels[size_t(y) * size_t(width)], back.Row(y), size_t(width) * 4);
    }
    back.VirtualUnlock();
    ++presented;
    return CGameCore::OnFrameEnd();
  }
  // Runs the scheduler until that many more frames were presented.
  void RunFrames(int count) {
    ShowWindow(GetWindowHandle(), SW_SHOWNORMAL);
    const int target = presented + count;
    for (int tick = 0; tick < 2000 && presented < target; ++tick) RunDueTasks();
  }
  // Pixels of that colour (RGB) in the rectangle.
  int Count(int left, int top, int right, int bottom, uint32_t rgb) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += (pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu) == rgb;
    return n;
  }
  std::vector<std::string> commands;
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  uint32_t centre = 0;
  int presented = 0;
};

class GameStartupInProcess : public GameStartupTest {
 protected:
  void SetUp() override {
    GameStartupTest::SetUp();
    setenv("ORVEX_HOME", Home().c_str(), 1);
    setenv("ORVEX_SKIP_CPU_CLOCK", "1", 1);
  }
  void TearDown() override {
    SetCoreInstance(nullptr);
    CDisplay::Destroy();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    unsetenv("ORVEX_SKIP_CPU_CLOCK");
    unsetenv("ORVEX_HOME");
  }
};

TEST_F(GameStartupInProcess, TheEngineGetsTheGamesParametersAndTheProfilesSettings) {
  auto* core = new CProbeGameCore();
  ASSERT_TRUE(GameStartupWith(core));
  ASSERT_EQ(GetCoreInstance(), core);
  char title[64] = "";
  GetWindowTextA(core->GetWindowHandle(), title, sizeof(title));
  EXPECT_STREQ(title, "Orvex Title");
  EXPECT_EQ(core->GetProfileName(), "Profile1");
  EXPECT_NE(std::find(core->commands.begin(), core->commands.end(), "SetGamma 100"), core->commands.end());
  EXPECT_FLOAT_EQ(CSoundManagerEx::GetAmbientVolume(), 60.0f);
  EXPECT_FLOAT_EQ(CSoundManagerEx::GetSfxVolume(), 100.0f);
  EXPECT_FLOAT_EQ(CSoundManagerEx::GetSfx3dVolume(), 100.0f);
  EXPECT_FLOAT_EQ(CSoundManagerEx::GetVoiceVolume(), 80.0f);
  EXPECT_EQ(core->GetFontManager().GetFontCount(), kGameFontCount);
  auto* saves = dynamic_cast<CGameSaveManager*>(core->GetSaveManager());
  ASSERT_NE(saves, nullptr);
  EXPECT_EQ(saves->GetThumbnailWidth(), 319);
  EXPECT_EQ(saves->GetThumbnailHeight(), 239);
  EXPECT_NE(dynamic_cast<CGameDialogManager*>(core->GetDialogController()), nullptr);
  ASSERT_NE(core->GetSubtitleItem(), nullptr);
  EXPECT_FLOAT_EQ(core->GetSubtitleItem()->GetX(), 0.03125f);
  EXPECT_FLOAT_EQ(core->GetSubtitleItem()->GetY() + core->GetSubtitleItem()->GetH(), 1.0f);
  EXPECT_FALSE(core->IsKeepCursorOnScreen());
  EXPECT_EQ(core->GetCurCursorIndex(), 14);
  // The saves go to the selected profile's folder and carry the dialogue
  // memory of the running core.
  EXPECT_EQ(saves->RefreshList(), 0);
  EXPECT_EQ(saves->GetProfile(), "Profile1");
  ASSERT_STREQ(core->SendCommand("SetRetortTold", "Gate"), "1");
  ASSERT_TRUE(saves->Save(1, "First", 4));
  EXPECT_TRUE(fs::exists(Profile() / "Save.001"));
  EXPECT_EQ(saves->RefreshList(), 1);
  ASSERT_TRUE(saves->Load(1, 0));
  EXPECT_STREQ(core->SendCommand("HasRetortBeenTold", "Gate"), "1");

  // Script files join the running scripts by name.
  PutData("Scp/Extra.scp", "extraRan = 7\n");
  core->SendCommand("include", "Scp\\Extra.scp");
  float ran = 0.0f;
  EXPECT_TRUE(GetScriptVarFloat("extraRan", &ran));
  EXPECT_EQ(ran, 7.0f);
  EXPECT_EQ(core->SendCommand("include", "Scp\\Missing.scp"), nullptr);
}

TEST_F(GameStartupInProcess, ANewGameKeepsNothingOfThePlayedOne) {
  InstallScriptApi();
  auto* core = new CProbeGameCore();
  ASSERT_TRUE(GameStartupWith(core));
  CGameDialogManager* dialogs = core->GetDialogManager();
  ASSERT_NE(dialogs, nullptr);
  auto* saves = dynamic_cast<CGameSaveManager*>(core->GetSaveManager());
  ASSERT_NE(saves, nullptr);
  CScriptManager& scripts = core->GetScriptManager();
  auto told = [&](const char* key) { return std::string(core->SendCommand("HasRetortBeenTold", key)); };

  // The played game: a line of a conversation heard to its end, a mark a
  // script set, a combination begun in the workshop, and the game saved.
  ASSERT_EQ(scripts.DoString("SendCommand('AddSpeaker', 'Hugo 255 255 255')\n"
                             "SendCommand('AddSubject', 'Talk 1 0')\n"
                             "SendCommand('AddSubjectRetort', 'Talk Hugo 1042')\n"
                             "SendCommand('PlaySubject', 'Talk')\n"
                             "SendCommand('ContinueRetort', '')\n"
                             "heard = SendCommand('EndCurrentRetort', '1042')\n"
                             "SendCommand('SetRetortTold', 'Gate')\n"),
            0);
  std::string heard;
  ASSERT_TRUE(GetScriptVarString("heard", &heard));
  ASSERT_EQ(heard, "1");
  ASSERT_EQ(dialogs->GetHistory().size(), 1u);
  ASSERT_EQ(told("1042") + told("Gate") + told("Talk"), "111");
  int32_t ia = 0, ib = 0;
  ASSERT_TRUE(core->GetCombiManager()
                  .FindCombination(CObjectEntry("ToolMain", 10, 100), CObjectEntry("CylindrePetit", 20, 200), ia, ib)
                  .found);
  ASSERT_EQ(saves->RefreshList(), 0);
  ASSERT_TRUE(saves->Save(1, "Played", 0));

  // A new game, started as the menu's script starts it.
  ASSERT_EQ(scripts.DoString("newGame = ReInitGame()"), 0);
  float newGame = -2.0f;
  ASSERT_TRUE(GetScriptVarFloat("newGame", &newGame));
  EXPECT_EQ(newGame, 0.0f);
  // The notebook's history reads the dialogue manager's: nothing is left.
  EXPECT_TRUE(dialogs->GetHistory().empty());
  EXPECT_EQ(core->GetDialogManager(), dialogs);
  EXPECT_EQ(told("1042") + told("Gate") + told("Talk"), "000");
  EXPECT_TRUE(core->GetCombiManager().GetPendingCombinations().empty());

  // The next save holds none of it, while the first still does.
  ASSERT_TRUE(saves->Save(2, "New", 0));
  // The list's place of a save, by its name.
  auto slotOf = [&](const std::string& name) {
    const int32_t last = saves->RefreshList();
    for (int32_t i = 1; i <= last; ++i)
      if (const char* text = saves->GetSaveText(i); text && std::string(text).find(name) != std::string::npos) return i;
    return -1;
  };
  ASSERT_TRUE(saves->Load(slotOf("Played"), 0));
  EXPECT_EQ(told("Gate"), "1");
  EXPECT_EQ(dialogs->GetHistory().size(), 1u);
  ASSERT_TRUE(saves->Load(slotOf("New"), 0));
  EXPECT_EQ(told("1042") + told("Gate"), "00");
  EXPECT_TRUE(dialogs->GetHistory().empty());
  EXPECT_TRUE(core->GetCombiManager().GetPendingCombinations().empty());
}

// Saves through the game's save manager and a menu's "Load game" as a game's
// scripts write it: load, then go where the warp state says (a save without
// a place opens the first room). Each damaged save either loads into a room
// that is drawn, or is refused with one line while the menus stay (no level
// is current); none leaves a level without a scene.
TEST_F(GameStartupInProcess, ASaveLoadsIntoARoomOrIsRefusedWhereverItsPlaceIsWritten) {
  InstallScriptApi();
  for (const auto& [name, tga] : panorama_level::TgaCube("Pano/Room")) PutData(name, tga);
  level_tool::Scene room;
  room.name = "Room";
  room.script = "scp\\room.scp";
  room.items = {panorama_level::Panorama("pano", "Pano\\Roomft_000.tga")};
  level_tool::Level level;
  level.name = "Town";
  level.decors.push_back(level_tool::Decor{"Harbour", {room}, {}, {}, {}});
  PutData("Lvl/town.lvl", level_tool::Write(level));
  PutData("Scp/ROOM.scp", "ROOM = {}\nfunction ROOM:Initialize() return 1 end\nfunction ROOM:UnInitialize() return 1 end\n");
  PutData("Scp/Global.scp",
          "started = 1\n"
          "function LoadGame()\n"
          "  CurLevelFile = nil\n"
          "  if RestaureGameSav(0) ~= 0 then loaded = 'refused' return end\n"
          "  loaded = 'loaded'\n"
          "  if not CurLevelFile or CurLevelFile == '' then\n"
          "    CurLevelFile, CurLevel, CurDecor, CurScene = 'Lvl\\\\town.lvl', 'Town', 'Harbour', 'Room'\n"
          "  end\n"
          "  LoadLevel(CurLevelFile)\n"
          "  SetStateLevel(CurLevel, CurDecor, CurScene, '')\n"
          "end\n");
  auto* core = new CProbeGameCore();
  ASSERT_TRUE(GameStartupWith(core));
  auto* saves = dynamic_cast<CGameSaveManager*>(core->GetSaveManager());
  ASSERT_NE(saves, nullptr);
  CScriptManager& scripts = core->GetScriptManager();
  const fs::path save = Profile() / "Save.000";
  const std::string good = "CurLevelFile, CurLevel, CurDecor, CurScene = 'Lvl\\\\town.lvl', 'Town', 'Harbour', 'Room'";
  // The entry of a text variable as a save holds it.
  auto entry = [](const std::string& variable, const std::string& text) {
    std::string bytes(1, char(CSaveManager::kEntryText));
    for (const std::string& part : {variable, text})
      bytes += std::string{char(part.size()), 0, 0, 0} + part;
    return bytes;
  };

  struct Case {
    const char* what;
    const char* values;  // the globals as the game is saved
    std::vector<std::pair<const char*, int32_t>> saved;
    // A variable taken from its place and written after the game's blocks,
    // under this name and with this text (either may hold a zero byte: the
    // variable is the name's part before it).
    std::string moved;
    std::string movedText;
    bool loads;
    // The globals as "Load game" is chosen, after the menus emptied them;
    // in play they hold the place the game was last saved in.
    const char* held = "";
    // A refusal names the place it judged: a part of its line.
    const char* judged = nullptr;
  };
  const std::vector<std::pair<const char*, int32_t>> place = {{"CurLevelFile", CSaveManager::kEntryText},
                                                              {"CurLevel", CSaveManager::kEntryText},
                                                              {"CurDecor", CSaveManager::kEntryText},
                                                              {"CurScene", CSaveManager::kEntryText}};
  auto with = [&place](const char* name, int32_t type) {
    auto entries = place;
    for (auto& e : entries)
      if (std::string(e.first) == name) e.second = type;
    return entries;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"the room", "", place, {}, {}, true},
      {"a scene that does not exist", "CurScene = 'Attic'", place, {}, {}, false},
      {"an empty scene", "CurScene = ''", place, {}, {}, false},
      {"an empty level file", "CurLevelFile = ''", place, {}, {}, false},
      {"a scene saved as a number", "CurScene = 5", with("CurScene", CSaveManager::kEntryNumber), {}, {}, false},
      {"a scene saved as a flag", "CurScene = 1", with("CurScene", CSaveManager::kEntryFlag), {}, {}, false},
      {"a level file saved as a number", "CurLevelFile = 3", with("CurLevelFile", CSaveManager::kEntryNumber), {}, {},
       false},
      {"the room's scene after the game's blocks", "", place, "CurScene", "Room", true},
      {"a missing scene after the game's blocks", "", place, "CurScene", "Attic", false},
      {"an empty scene after the game's blocks", "", place, "CurScene", "", false},
      {"a missing level file after the game's blocks", "", place, "CurLevelFile", "Lvl\\gown.lvl", false},
      // A text is set up to its first zero byte: the room, or nothing.
      {"the room's scene and a zero byte", "", place, "CurScene", "Room\0"s, true},
      {"the room's scene, a zero byte and more", "", place, "CurScene", "Room\0junk"s, true},
      {"a zero byte before the room's scene", "", place, "CurScene", "\0Room"s, false, "", "scene \"\" ("},
      {"the room's scene under a name with a zero byte and more", "", place, "CurScene\0junk"s, "Room", true},
      {"no place at all", "", {}, {}, {}, true},
      {"a place that held nothing", "CurLevelFile, CurLevel, CurDecor, CurScene = nil, nil, nil, nil", place, {}, {},
       true},
      {"a scene saved as a number, loaded while the place holds texts", "CurScene = 7",
       with("CurScene", CSaveManager::kEntryNumber), {}, {}, false, good.c_str()},
      {"the room, loaded while the place holds numbers", "", place, {}, {}, true,
       "CurLevel, CurDecor, CurScene = 1, 2, 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The game as it is saved; the entries come in the variables' order.
    saves->ClearVariables();
    ASSERT_EQ(scripts.DoString((good + "\nscore = 7\n" + c.values).c_str()), 0);
    for (const auto& [variable, type] : c.saved) ASSERT_TRUE(saves->AddVariable(variable, type));
    ASSERT_TRUE(saves->AddVariable("score", CSaveManager::kEntryNumber));
    saves->RefreshList();
    ASSERT_TRUE(saves->Save(0, "Case", 0));
    if (!c.moved.empty()) {
      std::string bytes = Read(save);
      const std::string variable = c.moved.c_str();
      const std::string original = entry(variable, variable == "CurScene" ? "Room" : "Lvl\\town.lvl");
      const size_t at = bytes.find(original);
      ASSERT_NE(at, std::string::npos);
      bytes.erase(at, original.size());
      bytes += entry(c.moved, c.movedText);
      std::ofstream(save, std::ios::binary | std::ios::trunc) << bytes;
    }

    // The menus: no level, nothing of a game, then "Load game".
    core->QueueDestroyAllLevels();
    core->RunFrames(2);
    ASSERT_FALSE(core->HasCurLevel());
    ASSERT_EQ(scripts.DoString("CurLevelFile, CurLevel, CurDecor, CurScene, score, loaded = nil, nil, nil, nil, 0, nil"),
              0);
    ASSERT_EQ(scripts.DoString(c.held), 0);
    const int heldScene = GetScriptVarType("CurScene");
    std::string heldSceneText;
    GetScriptVarString("CurScene", &heldSceneText);
    const size_t logged = Read(Home() / "report.log").size();
    ASSERT_EQ(scripts.DoString("LoadGame()"), 0);
    core->RunFrames(4);
    const std::string log = Read(Home() / "report.log").substr(logged);
    std::string loaded;
    float score = 0.0f;
    GetScriptVarString("loaded", &loaded);
    GetScriptVarFloat("score", &score);
    EXPECT_EQ(Count(log, "iterateur de scene invalide"), 0u) << log;
    if (c.loads) {
      EXPECT_EQ(loaded, "loaded") << log;
      EXPECT_EQ(score, 7.0f);
      ASSERT_NE(core->GetCurScenePtr(), nullptr) << log;
      EXPECT_STREQ(core->GetCurSceneName(), "Room");
      EXPECT_EQ(Count(log, "Erreur ( CSaveManager"), 0u) << log;
    } else {
      EXPECT_EQ(loaded, "refused") << log;
      EXPECT_EQ(score, 0.0f) << "nothing of the save is set";
      std::string sceneText;
      GetScriptVarString("CurScene", &sceneText);
      EXPECT_EQ(GetScriptVarType("CurScene"), heldScene);
      EXPECT_EQ(sceneText, heldSceneText);
      EXPECT_FALSE(core->HasCurLevel());
      EXPECT_EQ(Count(log, "Erreur ( CSaveManager \\ Load ) : La sauvegarde mene a un lieu inexistant"), 1u) << log;
      EXPECT_EQ(Count(log, "Erreur"), 1u) << log;
      if (c.judged) {
        EXPECT_EQ(Count(log, c.judged), 1u) << log;
      }
    }
  }
}

// A player's options that cannot be read (a folder in place of the file)
// are the defaults of a new profile: the display the configuration names,
// the usual brightness and volumes, and the configuration keeps its values.
TEST_F(GameStartupInProcess, UnreadablePlayerOptionsAreTheDefaultsAndLeaveTheConfigurationAlone) {
  dir_.Put("Bin/Release/config.ini",
           "[OPTION]\r\nDEVMODE=1\r\nLOG=1\r\nbUseHardware=1\r\nbUse32BitsScreen=1\r\nbScreenResolution=2\r\n");
  fs::create_directories(Profile() / "config.ini");
  auto* core = new CProbeGameCore();
  ASSERT_TRUE(GameStartupWith(core));
  core->RunFrames(2);
  EXPECT_EQ(core->GetScreenWidth(), 1024);
  EXPECT_TRUE(core->IsUseHardware());
  EXPECT_NE(std::find(core->commands.begin(), core->commands.end(), "SetGamma 100"), core->commands.end());
  EXPECT_FLOAT_EQ(CSoundManagerEx::GetAmbientVolume(), 60.0f);
  EXPECT_FLOAT_EQ(CSoundManagerEx::GetVoiceVolume(), 80.0f);
  std::string value;
  EXPECT_TRUE(core->GetProfileVar("Profile1", "nWarpSpeed", value));
  EXPECT_EQ(value, "2");
  EXPECT_FALSE(core->GetProfileVar("Profile1", "sNoSuchOption", value));
  const std::string config = Read(Home() / "config.ini");
  for (const char* line : {"bUseHardware=1\r\n", "bUse32BitsScreen=1\r\n", "bScreenResolution=2\r\n"})
    EXPECT_NE(config.find(line), std::string::npos) << line << " in " << config;
  const std::string log = Read(Home() / "report.log");
  EXPECT_EQ(Count(log, "options du profil Profile1 absentes ou endommagees"), 1u) << log;
  EXPECT_TRUE(fs::is_directory(Profile() / "config.ini"));
}

// Display settings of the player's options that are no values of their kind
// count as missing: the display and the configuration keep the
// configuration's own, and nothing invalid is written into it.
TEST_F(GameStartupInProcess, InvalidPlayerDisplayOptionsLeaveTheConfigurationsOwn) {
  dir_.Put("Bin/Release/config.ini",
           "[OPTION]\r\nDEVMODE=1\r\nLOG=1\r\nbUseHardware=1\r\nbUse32BitsScreen=1\r\nbScreenResolution=2\r\n");
  dir_.Put("Users/Profile1/config.ini", "[OPTIONS]\r\nbSubtitle=1\r\nbUseHardware=yes\r\nbUse32=-1\r\nnWarpSpeed=2\r\n"
                                        "nResolution=\xff\xfe\r\nnVolume=100\r\n");
  auto* core = new CProbeGameCore();
  ASSERT_TRUE(GameStartupWith(core));
  core->RunFrames(2);
  EXPECT_EQ(core->GetScreenWidth(), 1024);
  EXPECT_TRUE(core->IsUseHardware());
  const std::string config = Read(Home() / "config.ini");
  for (const char* line : {"bUseHardware=1\r\n", "bUse32BitsScreen=1\r\n", "bScreenResolution=2\r\n"})
    EXPECT_NE(config.find(line), std::string::npos) << line << " in " << config;
  for (const char* bad : {"-1", "\xff", "yes"})
    EXPECT_EQ(config.find(bad), std::string::npos) << bad << " in " << config;
}

TEST_F(GameStartupInProcess, TheFadeFilterLiesOverTheColourFilter) {
  auto* core = new CProbeGameCore();
  ASSERT_TRUE(GameStartupWith(core));
  core->SendCommand("SetColorFilter", "R=255 G=0 B=0 A=255");
  core->SendCommand("SetFadeFilter", "R=0 G=0 B=255 A=255");
  const struct {
    const char* command;
    uint32_t centre;
  } steps[] = {{"DisableColorFilter", 0x000000u},
               {"EnableColorFilter", 0xFF0000u},
               {"EnableFadeFilter", 0x0000FFu},
               {"DisableFadeFilter", 0xFF0000u}};
  for (const auto& step : steps) {
    core->SendCommand(step.command, "");
    core->RunFrames(2);
    EXPECT_EQ(core->centre & 0xFFFFFFu, step.centre) << step.command;
  }
}

TEST_F(GameStartupInProcess, TheLogosOpenTheMenusWhenTheirTimedPageEnds) {
  InstallScriptApi();
  PutData("Scp/logos.scp", "LOGOS = {}\nfunction LOGOS:Initialize() return 1 end\n");
  PutData("Scp/logosInterface.scp",
          "LOGOSINTERFACE = {}\n"
          "function LOGOSINTERFACE:Initialize()\n"
          "  SendCommandInterface(\"AddPage\", \"BACK=- PREV=-1 NEXT=-1 TIME=150\")\n"
          "  SendCommandInterface(\"AddPage\", \"\")\n"
          "  SendCommandInterface(\"DisplayPage\", \"1\")\n"
          "  return 1\n"
          "end\n"
          "function LOGOSINTERFACE:UnInitialize() return 1 end\n"
          "function LOGOSINTERFACE.ActionNotify(name, event, data, value)\n"
          "  if value == 2 then StopPuzzle() StartPuzzle(\"Menus\") end\n"
          "  return 1\n"
          "end\n");
  PutData("Scp/Interface/Menus.scp", "MENUS = {}\nfunction MENUS:Initialize() return 1 end\n");
  PutData("Scp/Interface/MenusInterface.scp",
          "MENUSINTERFACE = {}\nfunction MENUSINTERFACE:Initialize() menusShown = 1 return 1 end\n");
  auto* core = new CProbeGameCore();
  ASSERT_TRUE(GameStartupWith(core));
  core->RunFrames(2);
  auto* logos = dynamic_cast<CMediaViewer*>(core->GetTopScreen());
  ASSERT_NE(logos, nullptr);
  EXPECT_EQ(logos->GetViewerScriptFile(), "SCP\\logos.scp");
  float shown = 0.0f;
  for (int i = 0; i < 100 && shown != 1.0f; ++i) {
    core->RunFrames(1);
    GetScriptVarFloat("menusShown", &shown);
  }
  core->RunFrames(1);
  EXPECT_EQ(shown, 1.0f);
  auto* menus = dynamic_cast<CMediaViewer*>(core->GetTopScreen());
  ASSERT_NE(menus, nullptr);
  EXPECT_EQ(menus->GetViewerScriptFile(), "SCP\\Interface\\Menus.scp");
  EXPECT_EQ(core->GetActiveInterface(), menus->GetInterface());
  EXPECT_TRUE(core->GetScreenStack().empty()) << "the logos closed before the menus opened";
}

// A box of one colour whose position is its centre, as the game's are.
std::vector<uint8_t> CentredBox(int32_t w, int32_t h, uint32_t rgb) {
  tools::SpriteFrame frame{{w, h, std::vector<uint32_t>(size_t(w) * size_t(h), 0xFF000000u | rgb)}, -w / 2, -h / 2};
  return tools::BuildSprite({frame});
}

TEST_F(GameStartupInProcess, AScriptsMessageBoxHasTheGamesPicturesAndCaptions) {
  InstallScriptApi();
  PutData("Scp/Interface.scp",
          "INTERFACE = {}\nfunction INTERFACE:Initialize() return 1 end\nanswers = \"\"\n"
          "function INTERFACE.ActionNotify(name, event, data, value) answers = answers .. name .. \":\" .. event .. \" \" end\n");
  constexpr uint32_t kGrey = 0x404040, kLeft = 0xC00000, kRight = 0x00C000;
  // A 400 x 300 picture and 80 x 30 buttons, drawn at their own pixels.
  PutData("spr/I_popup_H.SPR", CentredBox(400, 300, kGrey));
  PutData("spr/I_popup_H_boutonG.SPR", CentredBox(80, 30, kLeft));
  PutData("spr/I_popup_H_boutonD.SPR", CentredBox(80, 30, kRight));
  auto* core = new CProbeGameCore();
  ASSERT_TRUE(GameStartupWith(core));
  EXPECT_TRUE(core->IsSpriteCursorWhileDragging());
  EXPECT_FALSE(core->IsInterfaceDrawsCursor()) << "the cursor stage draws the pointer over zones";
  core->RunFrames(2);
  // The opening fade lasts a time, not a number of frames.
  for (int n = 0; n < 300 && core->IsTransitionRunning(); ++n) core->RunFrames(1);
  CInterface* ui = core->GetActiveInterface();
  ASSERT_NE(ui, nullptr);
  const std::string open = "ShowMessageHBox(" + std::to_string(ui->GetScriptHandle()) + ", nil, 259, 1, 1)";
  ASSERT_EQ(core->GetScriptManager().DoString(open.c_str()), 0);
  core->RunFrames(2);
  ASSERT_TRUE(ui->IsMessageBoxShown());
  const int W = core->GetScreenWidth(), H = core->GetScreenHeight();
  // The picture covers the middle of the screen; the buttons lie in its
  // bottom corners, the first the left picture, the second the right one.
  EXPECT_GT(core->Count(W / 4, H / 4, W * 3 / 4, H / 3, kGrey), (W / 2) * (H / 3 - H / 4) * 3 / 4);
  const int buttonW = 80, buttonH = 30, bottom = H / 2 + 150;
  const int left = core->Count(W / 2 - 200, bottom - buttonH, W / 2 - 200 + buttonW, bottom, kLeft);
  const int right = core->Count(W / 2 + 200 - buttonW, bottom - buttonH, W / 2 + 200, bottom, kRight);
  EXPECT_GT(left, buttonW * buttonH / 2);
  EXPECT_GT(right, buttonW * buttonH / 2);
  // Their captions, texts 185 and 186, lie over them.
  EXPECT_LT(left, buttonW * buttonH);
  EXPECT_LT(right, buttonW * buttonH);
  ASSERT_NE(CMsgBox::Instance().GetButton(2), nullptr);
  EXPECT_EQ(CMsgBox::Instance().GetButton(3), nullptr);
  ASSERT_EQ(core->GetScriptManager().DoString("CloseMessageBox()"), 0);
  EXPECT_FALSE(ui->IsMessageBoxShown());
}

// The one message box of the game, shown by the play interface or by a
// screen's: the game's box pictures and a credits screen of one page.
class GameMessageBox : public GameStartupInProcess {
 protected:
  static constexpr uint32_t kBoxGrey = 0x404040;
  void SetUp() override {
    GameStartupInProcess::SetUp();
    InstallScriptApi();
    PutData("spr/I_popup_H.SPR", CentredBox(400, 300, kBoxGrey));
    PutData("spr/I_popup_H_boutonG.SPR", CentredBox(80, 30, 0xC00000));
    PutData("spr/I_popup_H_boutonD.SPR", CentredBox(80, 30, 0x00C000));
    PutData("Scp/Interface.scp",
            "INTERFACE = {}\nfunction INTERFACE:Initialize() return 1 end\nanswers = \"\"\n"
            "function INTERFACE.ActionNotify(name, event, data, value) answers = answers .. name .. \":\" .. event .. \" \" end\n");
    PutData("Scp/Interface/Credits.scp", "CREDITS = {}\nfunction CREDITS:Initialize() return 1 end\n");
    PutData("Scp/Interface/CreditsInterface.scp",
            "CREDITSINTERFACE = {}\n"
            "function CREDITSINTERFACE:Initialize()\n"
            "  SendCommandInterface(\"AddPage\", \"\")\n"
            "  SendCommandInterface(\"DisplayPage\", \"1\")\n"
            "  return 1\n"
            "end\n"
            "function CREDITSINTERFACE:UnInitialize() return 1 end\n");
    core_ = new CProbeGameCore();
    ASSERT_TRUE(GameStartupWith(core_));
    core_->RunFrames(2);
    for (int n = 0; n < 300 && core_->IsTransitionRunning(); ++n) core_->RunFrames(1);
    root_ = core_->GetRootInterface();
    ASSERT_NE(root_, nullptr);
    ASSERT_EQ(core_->GetActiveInterface(), root_);
  }
  void TearDown() override {
    CZoneItem::EnableZones(true);
    CSpwItem::EnableSprites(true);
    GameStartupInProcess::TearDown();
  }
  void Run(const char* script) { ASSERT_EQ(core_->GetScriptManager().DoString(script), 0) << script; }
  // The play interface's script's record of the actions told to it.
  static std::string Answers() {
    std::string answers;
    GetScriptVarString("answers", &answers);
    return answers;
  }
  // A press and release on the box's left button (80 x 30), in the bottom
  // left corner of the 400 x 300 picture that covers the middle of the
  // screen.
  void ClickBoxsLeftButton() {
    const int W = core_->GetScreenWidth(), H = core_->GetScreenHeight();
    for (const auto& [button, down] : {std::pair{0, false}, {1, true}, {1, false}}) {
      coretest::PointerAt(*core_, W / 2 - 200 + 40, H / 2 + 150 - 15, W, H, button, down);
      core_->RunFrames(1);
    }
    core_->RunFrames(1);
  }
  // The credits opened: their interface, active.
  CInterface* OpenCredits() {
    Run("StartPuzzle('Credits')");
    core_->RunFrames(3);
    auto* credits = dynamic_cast<CMediaViewer*>(core_->GetTopScreen());
    EXPECT_NE(credits, nullptr);
    return credits ? core_->GetActiveInterface() : nullptr;
  }

  CProbeGameCore* core_ = nullptr;
  CInterface* root_ = nullptr;
};

TEST_F(GameMessageBox, AScreenOpensOverABoxWhichComesBackWithItsHolderAndGivesBackTheZonesAndSpritesAsFound) {
  // A script opens a box and a screen in one go, the scene's zones and
  // sprites on or off beforehand (a dialogue or a script may have switched
  // them off); the screen closes in turn or at once.
  for (const char* state : {"0", "1"})
    for (const char* close : {"StopPuzzle()", "StopPuzzleIm()"}) {
      SCOPED_TRACE(std::string(state) + " " + close);
      const bool on = state[0] == '1';
      core_->SendCommand("SetGlobalCollision", state);
      Run("ShowMessageTBox(0, nil, 'Sure?', 1, 1) StartPuzzle('Credits')");
      core_->RunFrames(3);
      // The screen opens over the box, which stays with the play interface.
      ASSERT_NE(dynamic_cast<CMediaViewer*>(core_->GetTopScreen()), nullptr);
      EXPECT_NE(core_->GetActiveInterface(), root_);
      EXPECT_TRUE(root_->IsMessageBoxShown());
      EXPECT_EQ(CInterface::GetMessageBoxHolder(), root_);
      EXPECT_FALSE(CZoneItem::AreZonesEnabled());
      EXPECT_FALSE(CSpwItem::AreSpritesEnabled());
      // The display is rebuilt meanwhile: the covered box is made again with
      // its holder.
      core_->RequestDisplayRebuild();
      core_->RunFrames(2);
      Run(close);
      core_->RunFrames(3);
      ASSERT_EQ(core_->GetActiveInterface(), root_);
      ASSERT_EQ(core_->GetTopScreen(), nullptr);
      // The box is back, drawn and answering; the scene still takes no click.
      ASSERT_TRUE(root_->IsMessageBoxShown());
      const int W = core_->GetScreenWidth(), H = core_->GetScreenHeight();
      EXPECT_GT(core_->Count(W / 4, H / 4, W * 3 / 4, H / 3, kBoxGrey), (W / 2) * (H / 3 - H / 4) * 3 / 4);
      EXPECT_EQ(CInterface::GetMessageBoxHolder(), root_);
      EXPECT_FALSE(CZoneItem::AreZonesEnabled());
      EXPECT_FALSE(CSpwItem::AreSpritesEnabled());
      ClickBoxsLeftButton();
      EXPECT_NE(Answers().find("MsgBox_Button1"), std::string::npos) << Answers();
      // Closed, it gives the zones and sprites back as it found them.
      Run("CloseMessageBox()");
      EXPECT_FALSE(root_->IsMessageBoxShown());
      EXPECT_EQ(CZoneItem::AreZonesEnabled(), on);
      EXPECT_EQ(CSpwItem::AreSpritesEnabled(), on);
    }
}

TEST_F(GameMessageBox, ANewGameUnderTheScreenOverABoxTakesTheBoxWithThePlayInterface) {
  // The play interface, under the credits, shows the box; a new game
  // rebuilds it, the box goes with its holder and gives back the zones and
  // sprites as it found them, and the credits close at once onto the new
  // play interface.
  core_->SendCommand("SetGlobalCollision", "1");
  Run("ShowMessageTBox(0, nil, 'Sure?', 1, 1) StartPuzzle('Credits')");
  core_->RunFrames(3);
  ASSERT_NE(core_->GetActiveInterface(), root_);
  ASSERT_EQ(CInterface::GetMessageBoxHolder(), root_);
  Run("ReInitGame()");
  EXPECT_EQ(CInterface::GetMessageBoxHolder(), nullptr);
  EXPECT_EQ(CMsgBox::Instance().GetBox(), nullptr);
  EXPECT_TRUE(CZoneItem::AreZonesEnabled());
  EXPECT_TRUE(CSpwItem::AreSpritesEnabled());
  core_->RunFrames(3);
  Run("StopPuzzleIm()");
  core_->RunFrames(3);
  ASSERT_EQ(core_->GetActiveInterface(), root_);
  EXPECT_FALSE(root_->IsMessageBoxShown());
  // A box opens again as usual.
  Run("ShowMessageTBox(0, nil, 'Sure?', 1, 1)");
  core_->RunFrames(2);
  EXPECT_TRUE(root_->IsMessageBoxShown());
  Run("CloseMessageBox()");
}

TEST_F(GameMessageBox, NoInterfaceFreesOrRebuildsTheBoxAnotherShows) {
  // The credits show their box; a new game (ReInitGame) rebuilds the play
  // interface, which does not take the box from the credits.
  CInterface* credits = OpenCredits();
  ASSERT_NE(credits, nullptr);
  ASSERT_NE(credits, root_);
  Run("ShowMessageTBox(0, nil, 'Sure?', 1, 1)");
  ASSERT_TRUE(credits->IsMessageBoxShown());
  Run("ReInitGame()");
  core_->RunFrames(3);
  ASSERT_EQ(core_->GetActiveInterface(), credits);
  EXPECT_TRUE(credits->IsMessageBoxShown());
  EXPECT_EQ(CInterface::GetMessageBoxHolder(), credits);
  ASSERT_NE(CMsgBox::Instance().GetBox(), nullptr);
  EXPECT_NE(CMsgBox::Instance().GetButton(2), nullptr);

  // The box opened by another interface: the credits give theirs up before
  // it is rebuilt, and go on without it.
  CMessageBoxRequest request;
  request.kind = 1;
  request.scriptHandle = root_->GetScriptHandle();
  root_->ShowMessageBoxText(request, "Other");
  EXPECT_FALSE(credits->IsMessageBoxShown());
  EXPECT_TRUE(root_->IsMessageBoxShown());
  EXPECT_EQ(CInterface::GetMessageBoxHolder(), root_);
  core_->RunFrames(3);
  // The credits end without taking the box the play interface shows.
  Run("StopPuzzle()");
  core_->RunFrames(3);
  ASSERT_EQ(core_->GetActiveInterface(), root_);
  EXPECT_TRUE(root_->IsMessageBoxShown());
  ASSERT_NE(CMsgBox::Instance().GetBox(), nullptr);
  core_->RunFrames(2);
  Run("CloseMessageBox()");
  EXPECT_EQ(CInterface::GetMessageBoxHolder(), nullptr);
}

TEST(GameDataRoot, IsTwoFoldersAboveTheProgramAndRefusesOverlongPaths) {
  EXPECT_EQ(GameDataRoot("C:\\Game\\Bin\\Release\\game.exe"), "C:\\Game\\Bin\\Release\\..\\..\\Datas");
  EXPECT_EQ(GameDataRoot("/opt/game/bin/orvex"), "/opt/game/bin/..\\..\\Datas");
  const std::string longest = std::string(248, 'x') + "\\";
  EXPECT_EQ(GameDataRoot((longest + "a.exe").c_str()), "");
  EXPECT_EQ(GameDataRoot((std::string(247, 'x') + "\\a.exe").c_str()), std::string(247, 'x') + "\\..\\..\\Datas");
}

}  // namespace game_startup_test
