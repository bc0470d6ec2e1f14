// The workshop in a saved game: the game's save manager carries the
// workshop's objects after the combinations; a save made in one run
// restores the storage, the cells and the object in hand in the next; a
// damaged workshop block refuses the load and leaves the workshop alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>

#include "game/core/combi_manager.h"
#include "game/core/game_dialog_manager.h"
#include "game/core/game_save_manager.h"
#include "game/interface/atelier_books.h"
#include "game/interface/atelier_state.h"
#include "tests/engine/world/world_test_util.h"
#include "tests/game/core/fake_clock.h"

using namespace world_test;
namespace fs = std::filesystem;

namespace {

class AtelierSaveHost : public TestHost {
 public:
  std::string GetProfileName() override { return "Profile1"; }
  std::string GetInstallFolder() override { return install; }
  std::string install;
};

class AtelierSaveTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    host.scripts = manager_.get();
    host.files = files_.get();
    host.install = (dir_.path() / "install").string();
    fs::create_directories(dir_.path() / "install");
    fs::create_directories(dir_.path() / "Users" / "Profile1");
    SetWorldHost(&host);
    Open("nAreaName = 0 sDialName = ''");
    InstallWorkshopChunk();
    saves.SetDialogManager(&dialogs);
    saves.SetCombiManager(&combis);
    saves.SetThumbnailSize(20, 4, 3);
    GetAtelierState().Reset();
  }
  void TearDown() override {
    GetAtelierState().Reset();
    CGameSaveManager::SetWorkshopChunk(nullptr, nullptr);
    SetWorldHost(nullptr);
    WorldFixture::TearDown();
  }
  fs::path SaveFile() const { return dir_.path() / "Users" / "Profile1" / "Save.001"; }
  static std::vector<uint8_t> Chunk() {
    FILE* file = std::tmpfile();
    EXPECT_TRUE(SaveWorkshopState(file));
    std::vector<uint8_t> bytes = StreamBytes(file);
    std::fclose(file);
    return bytes;
  }

  AtelierSaveHost host;
  FakeObjectClock clock{50000};
  CGameSaveManager saves;
  CGameDialogManager dialogs;
  CCombiManager combis{CCombiManager::Tables::Game};
};

TEST_F(AtelierSaveTest, StorageCellsAndHandComeBackFromASave) {
  CAtelierState& state = GetAtelierState();
  state.AddObjectToStorage("Ail", 7);
  state.AddObjectToStorage("Argile", 8);
  state.SetCell(1, 2, 3, CObjectEntry("Lanterne", 49000, 9));
  state.TakeInHand(CObjectEntry("PetitPaquet", 49500, 10), "SPR\\O_PetitPaquet.SPR");
  state.SetWorkshopVar("bBoiteAOutils", 1);
  const std::vector<uint8_t> saved = Chunk();
  saves.UpdateList("Profile1");
  ASSERT_TRUE(saves.Save(1, "Workshop", 0)) << Log();

  state.Reset();
  clock.Advance(1000);
  saves.UpdateList("Profile1");
  ASSERT_TRUE(saves.Load(1, 0)) << Log();
  EXPECT_EQ(Chunk(), saved);
  ASSERT_EQ(state.GetStorage().size(), 2u);
  EXPECT_EQ(state.GetStorage()[0].name, "Argile");
  EXPECT_EQ(state.GetStorage()[1].id, 7);
  EXPECT_EQ(state.GetCell(1, 2, 3).GetAge(), 1000u);
  EXPECT_EQ(state.GetObjectInHand().name, "PetitPaquet");
  EXPECT_EQ(state.GetWorkshopVar("bBoiteAOutils"), 1);
}

TEST_F(AtelierSaveTest, ADamagedWorkshopBlockRefusesTheLoad) {
  CAtelierState& state = GetAtelierState();
  state.AddObjectToStorage("Ail", 7);
  saves.UpdateList("Profile1");
  ASSERT_TRUE(saves.Save(1, "Workshop", 0)) << Log();

  // The storage count of the workshop block (after its page records) made
  // absurd: the block is still whole, its content is not.
  std::string bytes;
  {
    std::ifstream in(SaveFile(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string pages = std::string("\x03\0\0\0", 4) + std::string("\0\0\0\0\0\0\0\0", 8) +
                            std::string("\x01\0\0\0\0\0\0\0", 8) + std::string("\x02\0\0\0\0\0\0\0", 8);
  const size_t at = bytes.find(pages + std::string("\x01\0\0\0", 4));
  ASSERT_NE(at, std::string::npos);
  bytes[at + pages.size() + 2] = '\x7f';
  std::ofstream(SaveFile(), std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

  state.Reset();
  state.AddObjectToStorage("Lanterne", 3);
  const std::vector<uint8_t> before = Chunk();
  saves.UpdateList("Profile1");
  EXPECT_FALSE(saves.Load(1, 0));
  EXPECT_EQ(Chunk(), before);
  EXPECT_NE(Log().find("LoadWorkshopState"), std::string::npos) << Log();
}

// The story's progress enables the pages of the notebook's own books.
TEST_F(AtelierSaveTest, TheStoryUnlocksNotebookPages) {
  using Pages = std::vector<int32_t>;
  struct Case {
    const char* what;
    const char* script;
    Pages journal, recipes, notes, map;
  } const cases[] = {
      {"first day", "nJour = 0", {1, 2, 3, 4}, {}, {}, {}},
      {"day 5", "nJour = 5", {1, 2, 3, 4, 7, 8, 9, 10}, {}, {}, {}},
      {"a flag of 2 is not 1", "nJour = 0 bCarnetPage13Et14 = 2", {1, 2, 3, 4}, {}, {}, {}},
      {"a flag of 1 set by the scripts", "nJour = 0 bCarnetPage13Et14 = 1", {1, 2, 3, 4, 13, 14}, {}, {}, {}},
      {"places", "nJour = 0 bFirstTimeW69 = 1 bPapierSignesW82Notes = 1", {1, 2, 3, 4, 15, 16, 19, 20}, {}, {}, {}},
      {"recipes, notes, completed map",
       "nJour = 0 bRecetteVinDeSauge = 1 bRecetteAphrodisiaque = 1 bNotesMoine = 1 bPlanDansCarnet = 2",
       {1, 2, 3, 4},
       {3, 4, 5, 6},
       {1, 2},
       {1}},
      {"torn map, notes not laid", "nJour = 0 bNotesMoine = 2 bPlanDansCarnet = 1", {1, 2, 3, 4}, {}, {}, {1}},
  };
  InstallNotebookBooks();
  CAtelierBooks& books = GetAtelierBooks();
  const auto enabled = [&books](int32_t book, int32_t pages) {
    Pages list;
    for (int32_t page = 1; page <= pages; ++page)
      if (books.IsPageEnabled(book, page)) list.push_back(page);
    return list;
  };
  for (const Case& c : cases) {
    Run("nJour = nil bCarnetPage13Et14 = nil bFirstTimeW69 = nil bPapierSignesW82Notes = nil bRecetteVinDeSauge = nil "
        "bRecetteAphrodisiaque = nil bNotesMoine = nil bPlanDansCarnet = nil");
    for (int k = 1; k <= 23; k += 2) Run("bCarnetPage" + std::to_string(k) + "Et" + std::to_string(k + 1) + " = nil");
    Run(c.script);
    books.ResetAll();
    ApplyNotebookAvailability(books);
    EXPECT_EQ(enabled(CAtelierBooks::kJournal, 24), c.journal) << c.what;
    EXPECT_EQ(enabled(CAtelierBooks::kRecipes, 6), c.recipes) << c.what;
    EXPECT_EQ(enabled(CAtelierBooks::kMonkNotes, 2), c.notes) << c.what;
    EXPECT_EQ(enabled(CAtelierBooks::kMap, 1), c.map) << c.what;
    EXPECT_EQ(enabled(CAtelierBooks::kHistory, 1), Pages{1}) << c.what;
    EXPECT_EQ(books.CountEnabledSpreads(CAtelierBooks::kMonkNotes), c.notes.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(books.CountEnabledSpreads(CAtelierBooks::kMap), c.map.empty() ? 0 : 1) << c.what;
  }
  EXPECT_EQ(Number("bCarnetPage1Et2"), 1) << "the unlock is written back for the scripts";
  books.ResetAll();
}

// The records of the three last books as they stand after a reset: the
// current spread 0 and an empty variable record for each page (two monk's
// notes pages, the map page, the history page).
std::vector<uint8_t> EmptyLastBooks() {
  return std::vector<uint8_t>(4 * (3 + 2 + 2), 0);
}

class AtelierBooksSaveTest : public AtelierSaveTest {
 protected:
  void SetUp() override {
    AtelierSaveTest::SetUp();
    InstallNotebookBooks();
    GetAtelierBooks().ResetAll();
    for (int32_t book = 0; book < CAtelierBooks::kBookCount; ++book) GetAtelierBooks().SetCurrentSpread(book, 0);
  }
  void TearDown() override {
    GetAtelierBooks().ResetAll();
    for (int32_t book = 0; book < CAtelierBooks::kBookCount; ++book) GetAtelierBooks().SetCurrentSpread(book, 0);
    AtelierSaveTest::TearDown();
  }
  static bool LoadChunk(const std::vector<uint8_t>& bytes) {
    FILE* file = StreamOf(bytes);
    const bool ok = LoadWorkshopState(file);
    std::fclose(file);
    return ok;
  }
};

// The five books ride at the end of the chunk, in tab order, and what they
// save comes back; the story's first day opens the journal's first two
// spreads.
TEST_F(AtelierBooksSaveTest, TheFiveBooksTravelInTheChunk) {
  CAtelierBooks& books = GetAtelierBooks();
  Run("nJour = 0");
  ApplyNotebookAvailability(books);
  EXPECT_EQ(books.CountEnabledSpreads(CAtelierBooks::kJournal), 2);
  EXPECT_EQ(books.CountEnabledSpreads(CAtelierBooks::kRecipes), 0);
  books.SetCurrentSpread(CAtelierBooks::kJournal, 1);
  books.SetCurrentSpread(CAtelierBooks::kMap, 7);
  GetAtelierState().AddObjectToStorage("Ail", 4);
  const std::vector<uint8_t> saved = Chunk();
  std::vector<uint8_t> tail = EmptyLastBooks();
  tail[12] = 7;  // the map book's current spread
  ASSERT_GE(saved.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), saved.end() - std::ptrdiff_t(tail.size())))
      << "the monk's notes, the map and the history close the chunk";

  books.ResetAll();
  books.SetCurrentSpread(CAtelierBooks::kJournal, 0);
  books.SetCurrentSpread(CAtelierBooks::kMap, 0);
  GetAtelierState().Reset();
  ASSERT_TRUE(LoadChunk(saved)) << Log();
  EXPECT_EQ(Chunk(), saved);
}

// A save written while the notebook had only the journal and the recipes
// loads, with the three other books empty.
TEST_F(AtelierBooksSaveTest, ASaveFromBeforeTheLastThreeBooksLeavesThemEmpty) {
  CAtelierBooks& books = GetAtelierBooks();
  const std::vector<uint8_t> empty = Chunk();
  const std::vector<uint8_t> old(empty.begin(), empty.end() - std::ptrdiff_t(EmptyLastBooks().size()));
  books.SetCurrentSpread(CAtelierBooks::kMonkNotes, 3);
  books.SetCurrentSpread(CAtelierBooks::kHistory, 2);
  books.EnableSpreadForSheet(CAtelierBooks::kMap, "Plan");
  ASSERT_EQ(books.CountEnabledSpreads(CAtelierBooks::kMap), 1);
  ASSERT_NE(Chunk(), empty);

  ASSERT_TRUE(LoadChunk(old)) << Log();
  EXPECT_EQ(Chunk(), empty);
  EXPECT_EQ(books.CountEnabledSpreads(CAtelierBooks::kMap), 0);
}

// Book records cut short, followed by stray bytes, or with a variable
// name of absurd length are refused with a log line, and neither the
// workshop nor a book changes.
TEST_F(AtelierBooksSaveTest, DamagedBookRecordsAreRefusedAndChangeNothing) {
  CAtelierBooks& books = GetAtelierBooks();
  books.SetCurrentSpread(CAtelierBooks::kMap, 5);
  GetAtelierState().AddObjectToStorage("Ail", 4);
  const std::vector<uint8_t> good = Chunk();
  const size_t mapVars = good.size() - 8 - 4;  // the map page's variable count
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"cut inside the history's record", {good.begin(), good.end() - 2}});
  cases.push_back({"cut after the map's record", {good.begin(), good.end() - 8}});
  cases.push_back(
      {"cut inside the recipes' record", {good.begin(), good.end() - std::ptrdiff_t(EmptyLastBooks().size()) - 2}});
  std::vector<uint8_t> stray = good;
  stray.insert(stray.end(), {1, 2, 3, 4});
  cases.push_back({"stray bytes after the last book", stray});
  std::vector<uint8_t> name = good;
  name[mapVars] = 1;  // one variable, whose name length is the next int32
  name.insert(name.begin() + std::ptrdiff_t(mapVars) + 4, {0xFF, 0xFF, 0xFF, 0x7F});
  cases.push_back({"a page variable name of absurd length", name});

  // The state before: another storage, the map book elsewhere.
  GetAtelierState().Reset();
  GetAtelierState().AddObjectToStorage("Lanterne", 9);
  books.SetCurrentSpread(CAtelierBooks::kMap, 2);
  const std::vector<uint8_t> before = Chunk();
  for (const Case& c : cases) {
    ClearLog();
    EXPECT_FALSE(LoadChunk(c.bytes)) << c.what;
    EXPECT_NE(Log().find("LoadWorkshopState"), std::string::npos) << c.what;
    EXPECT_EQ(Chunk(), before) << c.what;
  }
}

}  // namespace
