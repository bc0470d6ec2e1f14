// The game's saves: what one run saves the next one loads (script values,
// dialogue memories, pending combinations), the user block and the area,
// the listing with damaged and engine-made files, and failed writes.
#include "game/core/game_save_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/core/combi_manager.h"
#include "game/core/game_dialog_manager.h"
#include "tests/engine/world/world_test_util.h"
#include "tests/game/core/fake_clock.h"

using namespace world_test;
namespace fs = std::filesystem;

namespace {

// A host whose profile name, install folder and active interface are plain fields the overrides
// return; the fixture points the install folder at a scratch folder, and the saves of Profile1
// land in Users/Profile1, which Profile() names.
class SaveHost : public TestHost {
 public:
  std::string GetProfileName() override { return profile; }
  std::string GetInstallFolder() override { return install; }
  CInterface* GetActiveInterface() override { return active; }
  std::string profile = "Profile1";
  std::string install;
  CInterface* active = nullptr;
};

// One run of the game as the saves see it: its managers.
struct GameRun {
  CGameSaveManager saves;
  CGameDialogManager dialogs;
  CCombiManager combi{CCombiManager::Tables::None};
  GameRun() {
    saves.SetDialogManager(&dialogs);
    saves.SetCombiManager(&combi);
    saves.SetThumbnailSize(20, 4, 3);
    // Only registered variables are written, so Score is saved while other globals are not.
    saves.AddVariable("Score", CSaveManager::kEntryNumber);
    // The Mend rule for Rope and Knife lets FindCombination in SaveFirstRun find a combination,
    // which a later run's combination manager gets back from the save.
    combi.AddRule("Mend", 0, "Rope", "Knife", "=", "Ladder", nullptr, nullptr);
  }
};

class GameSaveManagerTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    saveHost_.scripts = manager_.get();
    saveHost_.files = files_.get();
    saveHost_.install = (dir_.path() / "install").string();
    fs::create_directories(dir_.path() / "install");
    fs::create_directories(Profile());
    SetWorldHost(&saveHost_);
    // The globals the saves read exist before any run, so a load has somewhere to put them.
    Open("Score = 0 nAreaName = 0 sDialName = ''");
  }
  void TearDown() override {
    SetWorldHost(nullptr);
    WorldFixture::TearDown();
  }
  fs::path Profile() const { return dir_.path() / "Users" / "Profile1"; }
  static std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A save of the first run: a score, told keys, one pending combination.
  void SaveFirstRun(int32_t slot, const char* name, int32_t user) {
    GameRun first;
    first.saves.UpdateList("Profile1");
    // The load reads the area back as 12, the fraction dropped.
    Run("Score = 42 nAreaName = 12.7");
    first.dialogs.SetRetortTold("Lighthouse");
    int32_t ia = 0, ib = 0;
    ASSERT_TRUE(first.combi.FindCombination(CObjectEntry("Rope", 10, 1), CObjectEntry("Knife", 20, 2), ia, ib).found);
    ASSERT_TRUE(first.saves.Save(slot, name, user)) << Log();
    // Reset after the save, so the 42 a later load shows can only come from the file.
    Run("Score = 0 nAreaName = 0");
  }

  SaveHost saveHost_;
  FakeObjectClock clock_{100000};
};

TEST_F(GameSaveManagerTest, ASaveOfOneRunRestoresTheNextRunsState) {
  SaveFirstRun(1, "Lighthouse", 7);
  const std::string file = Bytes(Profile() / "Save.001");
  // "SAV", version, count = one engine entry + the game's two, the name.
  ASSERT_GE(file.size(), 30u);
  EXPECT_EQ(file.substr(0, 4), std::string("SAV\x01", 4));
  // The entry count as a little-endian 32-bit number, 3 here.
  EXPECT_EQ(file.substr(4, 4), std::string("\x03\0\0\0", 4));
  // A 32-bit length, 10, then the ten characters of the name.
  EXPECT_EQ(file.substr(8, 14), std::string("\x0a\0\0\0Lighthouse", 14));
  const size_t user = file.find("USR");
  ASSERT_NE(user, std::string::npos);
  EXPECT_EQ(file.substr(user + 3, 4), std::string("\x07\0\0\0", 4));

  GameRun second;
  second.saves.UpdateList("Profile1");
  // The list begins with an empty name, as the damaged-saves case shows, so one save gives a size
  // of 2.
  ASSERT_EQ(second.saves.GetSaveNames().size(), 2u);
  int32_t value = 0;
  ASSERT_TRUE(second.saves.GetUserData(1, &value));
  EXPECT_EQ(value, 7);
  // Slot 2 holds no save, so there is no user value to give.
  EXPECT_FALSE(second.saves.GetUserData(2, &value));
  // The script function's question: 1 with the value, 0 without one.
  value = 0;
  EXPECT_EQ(second.saves.GetUserdata(1, &value), 1);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(second.saves.GetUserdata(2, &value), 0);
  ASSERT_TRUE(second.saves.Load(1, 0)) << Log();
  EXPECT_EQ(Number("Score"), 42);
  EXPECT_EQ(CGameSaveManager::GetDisplayedArea(), 12);
  EXPECT_TRUE(second.dialogs.HasRetortBeenTold("Lighthouse"));
  const int32_t id = second.combi.GetFirstCombinationId();
  ASSERT_NE(id, -1);
  EXPECT_EQ(second.combi.GetRuleName(id), "Mend");
}

TEST_F(GameSaveManagerTest, TheQuickSaveHasNoThumbnailAndGoesToTheInstallFolder) {
  // Slot 0 with no name is the quick save, written as Save.tmp in the install folder; a load
  // reaches it with slot -1.
  SaveFirstRun(0, nullptr, 0);
  const std::string file = Bytes(dir_.path() / "install" / "Save.tmp");
  EXPECT_NE(file.find("temporaire"), std::string::npos);
  EXPECT_FALSE(fs::exists(Profile() / "Save.000"));
  GameRun second;
  ASSERT_TRUE(second.saves.Load(-1, 0)) << Log();
  EXPECT_EQ(Number("Score"), 42);
  EXPECT_TRUE(second.dialogs.HasRetortBeenTold("Lighthouse"));
}

TEST_F(GameSaveManagerTest, DamagedSavesAreLeftOutOfTheListAndNeverLoaded) {
  SaveFirstRun(1, "One", 1);
  SaveFirstRun(2, "Two", 2);
  SaveFirstRun(3, "Three", 3);
  // After the gap at 4: never listed.
  fs::copy_file(Profile() / "Save.003", Profile() / "Save.005");
  const std::string good = Bytes(Profile() / "Save.002");
  std::ofstream(Profile() / "Save.002", std::ios::binary) << "NOT A SAVE";
  // An engine-made save has no user block: listed with -1.
  std::string engine = Bytes(Profile() / "Save.003");
  const size_t user = engine.find("USR");
  // Seven bytes: the "USR" tag and its 4-byte value.
  engine.erase(user, 7);
  std::ofstream(Profile() / "Save.003", std::ios::binary) << engine;

  GameRun run;
  run.saves.UpdateList("Profile1");
  EXPECT_EQ(run.saves.GetSaveNames(), (std::vector<std::string>{"", "One", "Three"}));
  // One user value per listed save: 1 for "One", -1 for the engine-made "Three"; the leading empty
  // name has none.
  EXPECT_EQ(run.saves.GetUserValues(), (std::vector<int32_t>{1, -1}));
  EXPECT_FALSE(run.saves.IsEmpty(2));
  // Loads go by list position: with the damaged Save.002 left out, position 2 is Save.003.
  ASSERT_TRUE(run.saves.Load(2, 0)) << Log();
  EXPECT_EQ(Number("Score"), 42);

  // A save cut short inside its entries: refused with one log line.
  std::ofstream(Profile() / "Save.001", std::ios::binary) << good.substr(0, good.size() - 5);
  run.saves.UpdateList("Profile1");
  ClearLog();
  Run("Score = 0");
  EXPECT_FALSE(run.saves.IsEmpty(1));  // its header still reads
  // Only two saves are listed, so position 3 is empty.
  EXPECT_TRUE(run.saves.IsEmpty(3));
  EXPECT_FALSE(run.saves.Load(1, 0));
  EXPECT_EQ(CountLogged("\\ Load )"), 1u) << Log();
}

TEST_F(GameSaveManagerTest, AFailedWriteKeepsThePreviousSave) {
  SaveFirstRun(1, "Kept", 1);
  const std::string before = Bytes(Profile() / "Save.001");
  GameRun run;
  run.saves.UpdateList("Profile1");
  // An entry that cannot be written makes the save fail.
  run.saves.AddVariable("Broken", 99);
  ClearLog();
  EXPECT_FALSE(run.saves.Save(1, "Lost", 9));
  EXPECT_EQ(Bytes(Profile() / "Save.001"), before);
  EXPECT_EQ(CountLogged("\\ Save )"), 1u) << Log();
  // Only Save.001 is in the folder: the failed save leaves no other file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(Profile()), fs::directory_iterator()), 1);
}

TEST_F(GameSaveManagerTest, SelectingShowsTheAreaOfASaveOrOfTheNextOne) {
  SaveFirstRun(1, "One", 1);
  GameRun run;
  run.saves.UpdateList("Profile1");
  EXPECT_TRUE(run.saves.SelectSave(1));
  EXPECT_EQ(CGameSaveManager::GetDisplayedArea(), 12);
  EXPECT_TRUE(run.saves.IsThumbnailLoaded());
  Run("nAreaName = 3");
  // No save at position 5: the area is the running game's nAreaName, 3, and a thumbnail still
  // counts as loaded.
  EXPECT_FALSE(run.saves.SelectSave(5));
  EXPECT_EQ(CGameSaveManager::GetDisplayedArea(), 3);
  EXPECT_TRUE(run.saves.IsThumbnailLoaded());
  // Position -1 selects nothing: the area is -1 and no thumbnail is loaded.
  EXPECT_FALSE(run.saves.SelectSave(-1));
  EXPECT_EQ(CGameSaveManager::GetDisplayedArea(), -1);
  EXPECT_FALSE(run.saves.IsThumbnailLoaded());
}

}  // namespace
