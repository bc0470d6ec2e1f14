#include "engine/world/save_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include "engine/world/interface.h"
#include "lua40/lua.h"
#include "tests/engine/world/world_test_util.h"

using namespace world_test;

namespace {

// The core as the save manager sees it: a profile, an install folder, a root
// interface and the keyboard layout.
class SaveHost : public TestHost {
 public:
  CInterface* GetRootInterface() override { return root; }
  std::string GetProfileName() override { return profile; }
  std::string GetInstallFolder() override { return install; }
  int32_t GetKeyboardLanguage() override { return language; }
  Halvane::CSurface* GetRenderTarget() override { return &screen; }
  void DrawThumbnail(const Halvane::CSurface& surface, int32_t x, int32_t y) override {
    drawn.push_back({surface.width, surface.height, x, y});
  }
  CInterface* root = nullptr;
  std::string profile = "Alice";
  std::string install;
  int32_t language = 1036;
  std::vector<std::vector<int32_t>> drawn;
};

// Test-only Lua helpers that write and read one byte of an open save file,
// standing in for the game's array primitives.
int PutByte(lua_State* L) {
  auto* file = static_cast<win32::FILE*>(lua_touserdata(L, 1));
  win32::fputc(static_cast<int>(lua_tonumber(L, 2)), file);
  return 0;
}
int GetByte(lua_State* L) {
  auto* file = static_cast<win32::FILE*>(lua_touserdata(L, 1));
  lua_pushnumber(L, win32::fgetc(file));
  return 1;
}

const char* const kGlobals =
    "Score = 12.5  Hero = 'Gaspard'  Door = 1  Bag = { 7, 9, 11 }\n"
    "function SaveGlobalArray(f, name)\n"
    "  local t = getglobal(name)\n"
    "  PutByte(f, getn(t))\n"
    "  for i = 1, getn(t) do PutByte(f, t[i]) end\n"
    "end\n"
    "function LoadGlobalArray(f)\n"
    "  local t = {}\n"
    "  for i = 1, GetByte(f) do t[i] = GetByte(f) end\n"
    "  Bag = t\n"
    "end\n";

class WorldSaveManagerTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    host_.scripts = manager_.get();
    host_.files = files_.get();
    host_.install = (dir_.path() / "install").string();
    std::filesystem::create_directories(dir_.path() / "install");
    std::filesystem::create_directories(Profile());
    SetWorldHost(&host_);
    Open(kGlobals);
    lua_register(manager_->GetLuaState(), "PutByte", PutByte);
    lua_register(manager_->GetLuaState(), "GetByte", GetByte);
    ui_ = std::make_unique<CInterface>(800, 600);
    host_.root = ui_.get();
    ASSERT_TRUE(saves_.SetThumbnailSize(20, 4, 3));
  }
  void TearDown() override {
    ui_.reset();
    SetWorldHost(nullptr);
    WorldFixture::TearDown();
  }

  std::filesystem::path Profile() const { return dir_.path() / "Users" / "Alice"; }
  // Files of the profile that are no save: a writer's temporary left behind.
  int LeftTemporaries() const {
    int left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Profile()))
      left += entry.path().filename().string().find(".tmp") != std::string::npos ? 1 : 0;
    return left;
  }
  std::vector<uint8_t> Bytes(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Register() {
    ASSERT_TRUE(saves_.AddVariable("Score", CSaveManager::kEntryNumber));
    ASSERT_TRUE(saves_.AddVariable("Hero", CSaveManager::kEntryText));
    ASSERT_TRUE(saves_.AddVariable("Door", CSaveManager::kEntryFlag));
    ASSERT_TRUE(saves_.AddVariable("Inventory", CSaveManager::kEntryInventory));
    ASSERT_TRUE(saves_.AddVariable("Bag", CSaveManager::kEntryArray));
  }
  void Hold(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      items_.push_back(std::make_unique<TestItem>());
      items_.back()->Init(name.c_str(), 0, 0, 0.1f, 0.1f);
      host_.items[name] = items_.back().get();
      ASSERT_TRUE(ui_->AddItemByName(name.c_str()));
    }
  }
  // Saves slot 1 holding one item, each name of the file then swapped for
  // another of the same length, as a damaged save would have it.
  void SaveWithNamesSwapped(const std::vector<std::pair<std::string, std::string>>& swaps) {
    Register();
    Hold({"Key"});
    saves_.UpdateList("Alice");
    ASSERT_TRUE(saves_.Save(1, "Abime", 0));
    std::vector<uint8_t> bytes = Bytes(Profile() / "Save.001");
    for (const auto& [from, to] : swaps) {
      ASSERT_EQ(from.size(), to.size());
      auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
      ASSERT_NE(at, bytes.end()) << from;
      std::copy(to.begin(), to.end(), at);
    }
    WriteBytes(Profile() / "Save.001", bytes);
    saves_.UpdateList("Alice");
  }
  // Paints the screen with a pattern the thumbnail can be checked against.
  void PaintScreen() {
    host_.screen.Create(8, 6, CPixelFormat::X8R8G8B8);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        uint8_t* p = host_.screen.PixelAddress(x, y);
        p[0] = static_cast<uint8_t>(x * 10);
        p[1] = static_cast<uint8_t>(y * 10);
        p[2] = 200;
      }
  }

  SaveHost host_;
  CSaveManager saves_;
  std::unique_ptr<CInterface> ui_;
  std::vector<std::unique_ptr<TestItem>> items_;
};

TEST_F(WorldSaveManagerTest, RoundTripOfEveryEntryTypeAndTheThumbnail) {
  Register();
  Hold({"Key", "Lamp", "Map"});
  PaintScreen();
  ASSERT_TRUE(saves_.Update());
  saves_.UpdateList("Alice");
  ASSERT_TRUE(saves_.Save(1, "Chapitre 1", 0)) << Log();

  const std::vector<uint8_t> file = Bytes(Profile() / "Save.001");
  ASSERT_GE(file.size(), 12u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "SAV");
  EXPECT_EQ(file[3], 1);
  // Five registered variables, but the inventory of three counts three.
  EXPECT_EQ(file[4], 7);
  EXPECT_EQ(file[8], 10);  // name length
  EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 22), "Chapitre 1");
  const int32_t dateLength = file[22];
  EXPECT_EQ(dateLength, 19);  // seconds included
  const size_t thumb = 26 + static_cast<size_t>(dateLength);
  EXPECT_EQ(file[thumb], 4);
  EXPECT_EQ(file[thumb + 4], 3);
  // The top-left thumbnail pixel is the screen's top-left pixel, blue first.
  EXPECT_EQ(file[thumb + 8 + 2], 200);

  Run("Score = 0  Hero = 'x'  Door = 0  Bag = {}");
  ui_->ClearItems();
  Hold({"Stray"});
  saves_.UpdateList("Alice");
  ASSERT_EQ(saves_.GetSaveNames().size(), 2u);
  EXPECT_STREQ(saves_.GetSaveText(1), "Chapitre 1");
  EXPECT_EQ(saves_.GetSaveText(2), nullptr);
  ASSERT_TRUE(saves_.Load(1, 0)) << Log();
  EXPECT_DOUBLE_EQ(Number("Score"), 12.5);
  EXPECT_EQ(Text("Hero"), "Gaspard");
  EXPECT_DOUBLE_EQ(Number("Door"), 1);
  Run("BagText = Bag[1] .. ',' .. Bag[2] .. ',' .. Bag[3]");
  EXPECT_EQ(Text("BagText"), "7,9,11");
  // The inventory is emptied once, before the first item read back.
  ASSERT_EQ(ui_->GetInventory().size(), 3u);
  EXPECT_EQ(ui_->GetInventory()[0]->GetName(), "Key");
  EXPECT_EQ(ui_->GetInventory()[2]->GetName(), "Map");
  EXPECT_TRUE(saves_.IsThumbnailLoaded());
  EXPECT_EQ(saves_.GetShownSurface().PixelAddress(0, 0)[2], 200);
  saves_.DrawThumbnail(10, 20);
  ASSERT_EQ(host_.drawn.size(), 1u);
  EXPECT_EQ(host_.drawn[0], (std::vector<int32_t>{4, 3, 10, 20}));
}

TEST_F(WorldSaveManagerTest, SaveWithoutNameIsATemporarySaveInTheInstallFolder) {
  ASSERT_TRUE(saves_.AddVariable("Score", CSaveManager::kEntryNumber));
  saves_.UpdateList("Alice");
  ASSERT_TRUE(saves_.Save(0, nullptr, 0));
  const std::vector<uint8_t> file = Bytes(dir_.path() / "install" / "Save.tmp");
  ASSERT_EQ(file.size(), 12u + 10 + 4 + 19 + 1 + 4 + 5 + 4);  // no thumbnail
  EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 22), "temporaire");
  EXPECT_FALSE(std::filesystem::exists(Profile() / "Save.000"));
  // Load (0) reads the profile's slot 0, which does not exist.
  EXPECT_FALSE(saves_.Load(0, 0));
  EXPECT_TRUE(saves_.Load(-1, 0));
  // Numbered temporary saves go to the profile folder; an empty name fails.
  EXPECT_TRUE(saves_.Save(-3, nullptr, 0));
  EXPECT_TRUE(std::filesystem::exists(Profile() / "Save003.tmp"));
  EXPECT_FALSE(saves_.IsEmpty(-3));
  EXPECT_TRUE(saves_.IsEmpty(-4));
  EXPECT_FALSE(saves_.Save(2, "", 0));
  EXPECT_FALSE(std::filesystem::exists(Profile() / "Save.002"));
}

TEST_F(WorldSaveManagerTest, ListingStopsAtTheFirstGapAndSkipsFilesThatAreNotSaves) {
  saves_.UpdateList("Alice");
  ASSERT_TRUE(saves_.Save(1, "Un", 0));
  ASSERT_TRUE(saves_.Save(2, "Deux", 0));
  WriteBytes(Profile() / "Save.003", {'S', 'A', 'V', 1, 0, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F});
  WriteBytes(Profile() / "Save.004", {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e'});
  ASSERT_TRUE(saves_.Save(5, "Cinq", 0));
  WriteBytes(Profile() / "Save.007", Bytes(Profile() / "Save.001"));  // after the gap
  saves_.UpdateList("Alice");
  EXPECT_FALSE(saves_.IsSlot0Present());
  ASSERT_EQ(saves_.GetSaveNames(), (std::vector<std::string>{"", "Un", "Deux", "Cinq"}));
  EXPECT_TRUE(saves_.IsEmpty(0));
  EXPECT_FALSE(saves_.IsEmpty(2));
  EXPECT_FALSE(saves_.IsEmpty(3));
  EXPECT_TRUE(saves_.IsEmpty(4));
  EXPECT_TRUE(saves_.IsEmpty(9));
  ASSERT_TRUE(saves_.Load(3, 0));
  std::filesystem::remove(Profile() / "Save.002");
  saves_.UpdateList("Alice");
  EXPECT_EQ(saves_.GetSaveNames().size(), 2u);

  host_.profile = "Alice";
  EXPECT_EQ(saves_.RefreshList(), 1);
  host_.profile = "..\\Alice";
  EXPECT_EQ(saves_.RefreshList(), -1);
  EXPECT_FALSE(saves_.Save(1, "Evasion", 0));
}

// Whatever slot beyond the list a save is made at, it takes the first
// missing number, so the next listing shows it; files the listing skipped
// are never written over, and numbers run on past 999.
TEST_F(WorldSaveManagerTest, NewSavesAreAlwaysListed) {
  saves_.UpdateList("Alice");
  const std::vector<uint8_t> notASave = {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e'};
  WriteBytes(Profile() / "Save.001", notASave);
  ASSERT_TRUE(saves_.Save(1, "Un", 0));  // beyond the list: Save.001 was skipped
  ASSERT_TRUE(saves_.Save(9, "Neuf", 0));
  EXPECT_EQ(Bytes(Profile() / "Save.001"), notASave);
  EXPECT_FALSE(std::filesystem::exists(Profile() / "Save.009"));
  saves_.UpdateList("Alice");
  EXPECT_EQ(saves_.GetSaveNames(), (std::vector<std::string>{"", "Un", "Neuf"}));

  for (int n = 4; n <= 999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "Save.%03d", n);
    std::filesystem::copy_file(Profile() / "Save.002", Profile() / name);
  }
  saves_.UpdateList("Alice");
  const size_t before = saves_.GetSaveNames().size();
  ASSERT_TRUE(saves_.Save(static_cast<int32_t>(before), "Mille", 0));
  EXPECT_TRUE(std::filesystem::exists(Profile() / "Save.1000"));
  saves_.UpdateList("Alice");
  ASSERT_EQ(saves_.GetSaveNames().size(), before + 1);
  EXPECT_EQ(saves_.GetSaveNames().back(), "Mille");
}

TEST_F(WorldSaveManagerTest, OverwritingAListedSlotReplacesItInPlace) {
  ASSERT_TRUE(saves_.AddVariable("Hero", CSaveManager::kEntryText));
  saves_.UpdateList("Alice");
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(saves_.Save(n, ("S" + std::to_string(n)).c_str(), 0));
  saves_.UpdateList("Alice");
  ASSERT_TRUE(saves_.Save(3, "Nouveau", 0));
  saves_.UpdateList("Alice");
  EXPECT_EQ(saves_.GetSaveNames(), (std::vector<std::string>{"", "S1", "S2", "Nouveau"}));
  EXPECT_EQ(LeftTemporaries(), 0) << "the temporary the save was written to";
}

TEST_F(WorldSaveManagerTest, AFailedSaveKeepsThePreviousOne) {
  Register();
  saves_.UpdateList("Alice");
  ASSERT_TRUE(saves_.Save(1, "Bon", 0));
  const std::vector<uint8_t> before = Bytes(Profile() / "Save.001");
  saves_.UpdateList("Alice");
  // The game no longer knows how to write its arrays: the save fails midway.
  Run("SaveGlobalArray = nil");
  ClearLog();
  EXPECT_FALSE(saves_.Save(1, "Mauvais", 0));
  EXPECT_EQ(CountLogged("Erreur ( CSaveManager \\ Save )"), 1u) << Log();
  EXPECT_EQ(Bytes(Profile() / "Save.001"), before);
  EXPECT_EQ(LeftTemporaries(), 0) << "the temporary the save was written to";
  // A type of no one's is refused as well.
  ASSERT_TRUE(saves_.AddVariable("Odd", 9));
  EXPECT_FALSE(saves_.AddVariable("Odd", 1));
  EXPECT_FALSE(saves_.Save(1, "Mauvais", 0));
  EXPECT_EQ(Bytes(Profile() / "Save.001"), before);
  saves_.ClearVariables();
  EXPECT_TRUE(saves_.GetVariables().empty());
}

TEST_F(WorldSaveManagerTest, DamagedAndTruncatedSavesFailWithOneLine) {
  Register();
  Hold({"Key"});
  saves_.UpdateList("Alice");
  ASSERT_TRUE(saves_.Save(1, "Complet", 0));
  const std::vector<uint8_t> good = Bytes(Profile() / "Save.001");
  saves_.UpdateList("Alice");

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  for (size_t cut : {size_t(2), size_t(9), size_t(30), size_t(60), good.size() - 1})
    cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut))});
  std::vector<uint8_t> magic = good;
  magic[0] = 's';
  cases.push_back({"magic", magic});
  std::vector<uint8_t> longName = good;
  longName[8] = 0;
  longName[9] = 1;  // 256 bytes
  cases.push_back({"long name", longName});
  std::vector<uint8_t> negative = good;
  negative[7] = 0x80;
  cases.push_back({"negative count", negative});
  std::vector<uint8_t> huge = good;
  const size_t thumb = 12 + 7 + 4 + 19;
  huge[thumb + 1] = 0x7F;  // width 32516
  cases.push_back({"huge thumbnail", huge});
  std::vector<uint8_t> extra = good;
  extra[4] = 20;  // more entries than written
  cases.push_back({"count past the end", extra});

  for (const Case& c : cases) {
    WriteBytes(Profile() / "Save.001", c.bytes);
    ClearLog();
    EXPECT_FALSE(saves_.Load(1, 0)) << c.what;
    EXPECT_EQ(CountLogged("Erreur ( CSaveManager \\ Load )"), 1u) << c.what;
    saves_.SelectSave(1);  // whatever it answers, it reads within bounds
  }
  // The save manager still works after all of them.
  WriteBytes(Profile() / "Save.001", good);
  EXPECT_TRUE(saves_.Load(1, 0));
}

TEST_F(WorldSaveManagerTest, WhatASaveReportsSavedLoadsBack) {
  Register();
  saves_.UpdateList("Alice");
  // A name longer than a load reads is cut to the longest it reads.
  const std::string longName(300, 'n');
  ASSERT_TRUE(saves_.Save(1, longName.c_str(), 0)) << Log();
  saves_.UpdateList("Alice");
  ASSERT_NE(saves_.GetSaveText(1), nullptr);
  EXPECT_EQ(std::string(saves_.GetSaveText(1)), longName.substr(0, CSaveManager::kMaxText));
  EXPECT_TRUE(saves_.Load(1, 0)) << Log();

  // A variable's text that could not be read back fails the save, and the
  // previous save stays.
  const std::vector<uint8_t> before = Bytes(Profile() / "Save.001");
  Run("Hero = strrep('h', 256)");
  EXPECT_FALSE(saves_.Save(1, "Trop long", 0));
  EXPECT_EQ(Bytes(Profile() / "Save.001"), before);
}

TEST_F(WorldSaveManagerTest, ASaveNeverReplacesAFunction) {
  // A save whose number entry names the script's own function (the name
  // "Score" turned into "print", of the same length) restores its other
  // variables and leaves the function in place, with one line.
  ASSERT_NO_FATAL_FAILURE(SaveWithNamesSwapped({{"Score", "print"}}));

  Run("Hero = 'x'");
  ClearLog();
  ASSERT_TRUE(saves_.Load(1, 0)) << Log();
  EXPECT_EQ(Text("Hero"), "Gaspard");
  EXPECT_EQ(CountLogged("la variable print est une fonction"), 1u) << Log();
  Run("Kind = type(print)");
  EXPECT_EQ(Text("Kind"), "function");
}

TEST_F(WorldSaveManagerTest, ASaveKeepsATableButReplacesNumbersAndTextsOfAnyKind) {
  // A damaged save whose number, text and flag entries name globals of
  // another kind (each name swapped for one of the same length): the table
  // stays as it is, with one line; the number takes the text and the text
  // the flag, as Lua converts them into one another; the rest of the save
  // loads. A name that holds nothing takes its value.
  ASSERT_NO_FATAL_FAILURE(SaveWithNamesSwapped({{"Score", "Shelf"}, {"Hero", "Step"}, {"Door", "Note"}}));

  Run("Shelf = { open = 1 }  Step = 3  Note = 'ink'  Bag = {}");
  ui_->ClearItems();
  ClearLog();
  ASSERT_TRUE(saves_.Load(1, 0)) << Log();
  Run("Kinds = type(Shelf) .. ',' .. Shelf.open .. ',' .. type(Step) .. Step .. ',' .. type(Note) .. Note");
  EXPECT_EQ(Text("Kinds"), "table,1,stringGaspard,number1");
  EXPECT_EQ(CountLogged("Erreur ( SetScriptVar )"), 1u) << Log();
  EXPECT_EQ(CountLogged("la variable Shelf contient une valeur de type table"), 1u) << Log();
  Run("BagText = Bag[1] .. ',' .. Bag[3]");
  EXPECT_EQ(Text("BagText"), "7,11");
  ASSERT_EQ(ui_->GetInventory().size(), 1u);

  // Into names that hold nothing, the same save restores every value.
  Run("Shelf = nil  Step = nil  Note = nil");
  ClearLog();
  ASSERT_TRUE(saves_.Load(1, 0)) << Log();
  EXPECT_DOUBLE_EQ(Number("Shelf"), 12.5);
  EXPECT_EQ(Text("Step"), "Gaspard");
  EXPECT_DOUBLE_EQ(Number("Note"), 1);
  EXPECT_EQ(CountLogged("Erreur ( SetScriptVar )"), 0u) << Log();
}

TEST_F(WorldSaveManagerTest, ANamedPipeInPlaceOfASaveIsRefusedAtOnce) {
  // Opening a pipe to read would wait for a writer for ever.
  Register();
  saves_.UpdateList("Alice");
  ASSERT_TRUE(saves_.Save(1, "Avant", 0));
  std::filesystem::remove(Profile() / "Save.001");
  ASSERT_EQ(mkfifo((Profile() / "Save.001").c_str(), 0600), 0);
  saves_.UpdateList("Alice");
  EXPECT_EQ(saves_.GetSaveText(1), nullptr);
  EXPECT_FALSE(saves_.Load(1, 0));
  EXPECT_TRUE(saves_.IsEmpty(1));
}

TEST_F(WorldSaveManagerTest, ThumbnailsOfAnotherSizeAreScaledAndSelectionFollowsTheList) {
  PaintScreen();
  ASSERT_TRUE(saves_.Update());
  saves_.UpdateList("Alice");
  EXPECT_FALSE(saves_.SelectSave(1));  // beyond the list: the grab is shown
  EXPECT_FALSE(saves_.IsThumbnailLoaded());
  EXPECT_EQ(saves_.GetShownSurface().PixelAddress(0, 0)[2], 200);
  ASSERT_TRUE(saves_.Save(1, "Petit", 0));

  // A manager whose screen was larger reads the same save.
  CSaveManager larger;
  host_.width = 1600;
  host_.height = 1200;
  ASSERT_TRUE(larger.SetThumbnailScale(20, 0.25f));
  EXPECT_EQ(larger.GetThumbnailWidth(), 400);
  EXPECT_EQ(larger.GetThumbnailHeight(), 300);
  EXPECT_EQ(larger.GetScaleDivisor(), 4);
  larger.UpdateList("Alice");
  EXPECT_FALSE(larger.SelectSave(-2));
  ASSERT_TRUE(larger.SelectSave(1));
  EXPECT_TRUE(larger.IsThumbnailLoaded());
  EXPECT_EQ(larger.GetShownSurface().PixelAddress(399, 299)[2], 200);
  EXPECT_EQ(larger.GetShownSurface().PixelAddress(399, 299)[3], 0xFF);  // shown opaque
}

TEST_F(WorldSaveManagerTest, UpdateWithoutAScreenLogsAndFails) {
  SetWorldHost(nullptr);
  ClearLog();
  EXPECT_FALSE(saves_.Update());
  EXPECT_TRUE(Logged("********* SaveManager::Update *********"));
  EXPECT_TRUE(Logged("CSaveManager:: GetRenderTarget failed"));
}

TEST_F(WorldSaveManagerTest, DatesFollowTheKeyboardLayout) {
  const std::string french = saves_.GetSaveTime();
  ASSERT_EQ(french.size(), 16u);  // no seconds
  host_.language = 1033;
  const std::string english = saves_.GetSaveTime();
  ASSERT_EQ(english.size(), 16u);
  // Day and month swap places unless the minute turned in between.
  if (french.substr(11) == english.substr(11)) {
    EXPECT_EQ(french.substr(0, 2), english.substr(3, 2));
    EXPECT_EQ(french.substr(3, 2), english.substr(0, 2));
  }
}

}  // namespace
