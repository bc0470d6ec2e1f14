// The workshop's objects: where removals, renamings and storing look first,
// the walk over occupied cells, and the saved chunk with its refusals.
#include "game/interface/atelier_state.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "game/core/combi_manager.h"
#include "game/interface/atelier_books.h"
#include "tests/game/core/fake_clock.h"

namespace {

// Fixture: the books pointer is captured by a member initializer, which runs before the
// constructor body clears the installed books, so the destructor can put the same ones back.
struct StateTest : ::testing::Test {
  // The workshop's own records, with the base's empty book records: the
  // notebook's books, which another test of the program may have installed,
  // are put aside meanwhile.
  StateTest() : clock(100000) { SetAtelierBooks(nullptr); }
  ~StateTest() override { SetAtelierBooks(books); }

  // Every byte the state writes.
  static std::vector<uint8_t> Saved(const CAtelierState& state) {
    // Saving and reading back use the same temporary stream, which std::tmpfile deletes once it is
    // closed.
    FILE* file = std::tmpfile();
    EXPECT_TRUE(state.SaveWorkshopState(file));
    std::vector<uint8_t> bytes = StreamBytes(file);
    std::fclose(file);
    return bytes;
  }
  static bool Load(CAtelierState& state, const std::vector<uint8_t>& bytes) {
    // The stream is closed whether or not the load succeeded, and the load's result is returned
    // only afterwards.
    FILE* file = StreamOf(bytes);
    const bool ok = state.LoadWorkshopState(file);
    std::fclose(file);
    return ok;
  }
  static void PutName(std::vector<uint8_t>& out, const std::string& name) {
    // A name is written as a 32-bit length followed by its raw characters with no terminator;
    // "Ail" becomes 3 and then three bytes.
    PutU32(out, static_cast<uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
  }

  // Objects in two pages, the storage X, Y, Z (front to back), one in hand
  // and two variables.
  void Fill() {
    // Entries are dated relative to clock_now, and the chunk stores their ages: this one saves an
    // age of 40, as the layout test expects.
    state.SetCell(0, 2, 1, CObjectEntry("Plume", clock_now - 40, 11));
    state.SetCell(0, 0, 3, CObjectEntry("Ail", clock_now - 10, 12));
    state.SetCell(2, 3, 3, CObjectEntry("Lanterne", clock_now, 13));
    // Added Z, Y, X but saved X, Y, Z: each addition goes to the front of the pile.
    state.AddObjectToStorage("Z", 3);
    state.AddObjectToStorage("Y", 2);
    state.AddObjectToStorage("X", 1);
    // The sprite file is saved right after the held entry, as a length-prefixed name of its own.
    state.TakeInHand(CObjectEntry("PetitPaquet", clock_now - 7, 21), "SPR\\O_petitpaquet.SPR");
    state.SetWorkshopVar("bBoiteAOutils", 1);
    state.SetWorkshopVar("aVar", -4);
    state.SetCurrentPage(2);
  }

  CAtelierBooks* const books = &GetAtelierBooks();
  // Started at 100000, the value that clock_now repeats; Advance moves it so that ages can be
  // checked after a save.
  FakeObjectClock clock;
  const uint32_t clock_now = 100000;
  CAtelierState state;
};

// With nothing stored, the chunk is the page count 3, then each page index with a zero cell count,
// then zero storage entries, a zero hand flag, current page 0 and zero variables.
TEST_F(StateTest, EmptyWorkshopWritesBareRecords) {
  std::vector<uint8_t> expected;
  PutU32(expected, 3);
  for (uint32_t page = 0; page < 3; ++page) {
    PutU32(expected, page);
    PutU32(expected, 0);
  }
  PutU32(expected, 0);  // storage
  PutU32(expected, 0);  // nothing in hand
  PutU32(expected, 0);  // current page
  PutU32(expected, 0);  // no variable
  EXPECT_EQ(Saved(state), expected);
}

// Within a page, cells are walked with the column as the outer loop, and each cell is written as
// its column, its row, then its entry.
TEST_F(StateTest, ChunkLayoutFollowsCellAndStorageOrder) {
  Fill();
  std::vector<uint8_t> expected;
  const auto entry = [&](const std::string& name, uint32_t age, uint32_t id) {
    PutName(expected, name);
    PutU32(expected, age);
    PutU32(expected, id);
  };
  PutU32(expected, 3);
  // Page 0 with two cells.
  PutU32(expected, 0);
  PutU32(expected, 2);
  PutU32(expected, 0);  // (0, 3) before (2, 1): columns first
  PutU32(expected, 3);
  entry("Ail", 10, 12);
  PutU32(expected, 2);
  PutU32(expected, 1);
  entry("Plume", 40, 11);
  // Page 1 has no cell; page 2 has one, at column 3, row 3.
  PutU32(expected, 1);
  PutU32(expected, 0);
  PutU32(expected, 2);
  PutU32(expected, 1);
  PutU32(expected, 3);
  PutU32(expected, 3);
  entry("Lanterne", 0, 13);
  PutU32(expected, 3);  // storage, front first
  entry("X", 0, 1);
  entry("Y", 0, 2);
  entry("Z", 0, 3);
  // Hand flag 1, then the held entry with its age of 7, then its sprite file.
  PutU32(expected, 1);
  entry("PetitPaquet", 7, 21);
  PutName(expected, "SPR\\O_petitpaquet.SPR");
  // Current page 2, then two variables in name order, so aVar comes before bBoiteAOutils even
  // though it was set second; -4 is written as its 32-bit two's-complement pattern.
  PutU32(expected, 2);
  PutU32(expected, 2);
  PutName(expected, "aVar");
  PutU32(expected, static_cast<uint32_t>(-4));
  PutName(expected, "bBoiteAOutils");
  PutU32(expected, 1);
  EXPECT_EQ(Saved(state), expected);
}

TEST_F(StateTest, ChunkReadsBackIdenticallyWithAgesAndIds) {
  Fill();
  const std::vector<uint8_t> bytes = Saved(state);
  // After the save, the clock moves on 5000; the load must turn each saved age into a creation
  // time on the advanced clock, so Plume still reports an age of 40.
  clock.Advance(5000);

  CAtelierState loaded;
  ASSERT_TRUE(Load(loaded, bytes));
  EXPECT_EQ(Saved(loaded), bytes);  // same ages measured on the new clock
  EXPECT_EQ(loaded.GetCell(0, 2, 1).id, 11);
  EXPECT_EQ(loaded.GetCell(0, 2, 1).GetAge(), 40u);
  ASSERT_EQ(loaded.GetStorage().size(), 3u);
  EXPECT_EQ(loaded.GetStorage().front().name, "X");
  EXPECT_EQ(loaded.GetObjectInHand().name, "PetitPaquet");
  EXPECT_EQ(loaded.GetHeldSpriteFile(), "SPR\\O_petitpaquet.SPR");
  EXPECT_EQ(loaded.GetCurrentPage(), 2);
  EXPECT_EQ(loaded.GetWorkshopVar("bBoiteAOutils"), 1);
  // A successful load with an object in hand raises a one-shot flag: the first Take returns true
  // and clears it.
  EXPECT_TRUE(loaded.TakeRestoreHandFlag());
  EXPECT_FALSE(loaded.TakeRestoreHandFlag());
}

TEST_F(StateTest, DamagedChunkIsRefusedWithoutTouchingTheState) {
  Fill();
  const std::vector<uint8_t> good = Saved(state);

  CAtelierState current;
  current.SetCell(1, 1, 1, CObjectEntry("Corde", clock_now, 5));
  current.AddObjectToStorage("Argile", 6);
  current.SetWorkshopVar("bBoiteAOutils", 0);
  const std::vector<uint8_t> before = Saved(current);

  // Every cut of the chunk is short somewhere.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    // Every strict prefix, the empty one included, must be refused; cut stops before good.size(),
    // so the whole chunk is never loaded here.
    ASSERT_FALSE(Load(current, std::vector<uint8_t>(good.begin(), good.begin() + cut))) << "cut at " << cut;
  }
  // Fields out of range, at their offsets in the chunk of Fill().
  struct Damage {
    const char* what;
    size_t offset;
    uint32_t value;
  } const damages[] = {
      {"page record count", 0, 4}, {"page index", 4, 7},         {"cell count", 8, 0x7fffffff},
      {"cell column", 12, 4},      {"cell row", 16, 0xffffffff}, {"object name length", 20, 256},
  };
  // Offsets in the Fill() chunk: 0 is the page count, 4 the first page index, 8 its cell count, 12
  // and 16 the first cell's column and row, and 20 the length of that cell's name.
  for (const Damage& damage : damages) {
    std::vector<uint8_t> bad = good;
    // Overwrites the four bytes at the offset, low byte first.
    for (int i = 0; i < 4; ++i) bad[damage.offset + i] = static_cast<uint8_t>(damage.value >> (8 * i));
    EXPECT_FALSE(Load(current, bad)) << damage.what;
  }
  // Every refused load left current as it was: it saves the same bytes, and no restore flag was
  // raised.
  EXPECT_EQ(Saved(current), before);
  EXPECT_FALSE(current.TakeRestoreHandFlag());
}

// The chunk of a workshop holding only a variable has hand flag 0, so the loaded state keeps its
// held object; its variable bOther survives while the chunk's bBoiteAOutils is added, and no
// restore flag is raised.
TEST_F(StateTest, LoadKeepsWhatTheChunkDoesNotName) {
  CAtelierState loaded;
  loaded.TakeInHand(CObjectEntry("Ail", clock_now, 1), "SPR\\O_ail.SPR");
  loaded.SetWorkshopVar("bOther", 9);
  state.SetWorkshopVar("bBoiteAOutils", 1);
  ASSERT_TRUE(Load(loaded, Saved(state)));
  EXPECT_EQ(loaded.GetObjectInHand().name, "Ail");
  EXPECT_EQ(loaded.GetWorkshopVar("bOther"), 9);
  EXPECT_EQ(loaded.GetWorkshopVar("bBoiteAOutils"), 1);
  EXPECT_FALSE(loaded.TakeRestoreHandFlag());
}

TEST_F(StateTest, RemovalOrderIsPagesThenStorageThenHand) {
  struct Listener : IAtelierListener {
    void OnCellEmptied(int32_t page, int32_t column, int32_t row) override {
      events.push_back("cell " + std::to_string(page) + std::to_string(column) + std::to_string(row));
    }
    void OnStorageRemoved(size_t position) override { events.push_back("storage " + std::to_string(position)); }
    void OnHandDropped() override { events.push_back("hand"); }
    std::vector<std::string> events;
  } windows;
  state.SetHandListener(&windows);
  state.SetCell(1, 0, 2, CObjectEntry("Ail", 0, 1));
  state.SetCell(0, 3, 0, CObjectEntry("Ail", 0, 2));
  state.SetCell(0, 1, 3, CObjectEntry("Ail", 0, 3));
  state.AddObjectToStorage("Ail", 4);
  state.AddObjectToStorage("Sel", 5);
  state.AddObjectToStorage("Ail", 6);
  state.TakeInHand(CObjectEntry("Ail", 0, 7), "f");
  // Names are matched case-sensitively: three cells, two storage entries and the hand make six for
  // "Ail" and none for "ail".
  EXPECT_EQ(state.CountObjectInWorkshop("Ail"), 6);
  EXPECT_EQ(state.CountObjectInWorkshop("ail"), 0);

  // With true, (0,1,3), the earlier column on page 0, is emptied while (0,3,0) stays; the call
  // with false then clears the remaining occurrences, the storage and hand included.
  ASSERT_TRUE(state.RemoveObjectFromWorkshop("Ail", true, &windows));
  EXPECT_TRUE(state.GetCell(0, 1, 3).name.empty());  // first column before later ones
  EXPECT_EQ(state.GetCell(0, 3, 0).name, "Ail");
  ASSERT_TRUE(state.RemoveObjectFromWorkshop("Ail", false, &windows));
  EXPECT_FALSE(state.IsObjectInWorkshop("Ail"));
  ASSERT_EQ(state.GetStorage().size(), 1u);
  EXPECT_EQ(state.GetStorage().front().name, "Sel");
  // Only the current page's windows (page 0) and the shown storage hear.
  EXPECT_EQ(windows.events, (std::vector<std::string>{"cell 013", "cell 030", "storage 0", "storage 1", "hand"}));
  // Nothing named "Ail" is left, so the removal reports false, here with no listener given.
  EXPECT_FALSE(state.RemoveObjectFromWorkshop("Ail", false, nullptr));
}

TEST_F(StateTest, ReplaceRenewsOrRemovesEveryOccurrence) {
  state.SetCell(2, 1, 1, CObjectEntry("CleGuetteur", 0, 1));
  state.AddObjectToStorage("CleGuetteur", 2);
  state.AddObjectToStorage("Sel", 3);
  state.AddObjectToStorage("CleGuetteur", 4);
  state.TakeInHand(CObjectEntry("CleGuetteur", 0, 5), "f");
  // The clock moves 300 before the renaming, so the hand's age of 0 afterwards shows that its
  // entry was made anew.
  clock.Advance(300);
  EXPECT_FALSE(state.ReplaceObjectEverywhere("Absent", "Autre"));
  const size_t before = state.CountObjects();
  // Renamed entries take new ids from the shared counter: each one is at or above the value peeked
  // here, and all four differ.
  const int32_t firstNewId = PeekNextUniqueId();

  ASSERT_TRUE(state.ReplaceObjectEverywhere("CleGuetteur", "CleGuetteurLimee"));
  EXPECT_EQ(state.CountObjectInWorkshop("CleGuetteurLimee"), 4);
  EXPECT_EQ(state.CountObjects(), before);
  std::set<int32_t> ids{state.GetCell(2, 1, 1).id, state.GetStorage()[0].id, state.GetStorage()[2].id,
                        state.GetObjectInHand().id};
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_GE(*ids.begin(), firstNewId);
  EXPECT_EQ(state.GetObjectInHand().GetAge(), 0u);

  // An empty new name removes every occurrence, so only Sel is left and the hand is empty.
  ASSERT_TRUE(state.ReplaceObjectEverywhere("CleGuetteurLimee", ""));
  EXPECT_EQ(state.CountObjects(), 1u);
  EXPECT_FALSE(state.HasObjectInHand());
}

TEST_F(StateTest, StoreAllFillsFreeCellsAndTellsWhenThePageIsFull) {
  struct Case {
    const char* what;
    int32_t freeCells;  // the last ones of the page are free
    int32_t stored;
    size_t placed;
    bool full;
  } const cases[] = {
      {"only the last cell free", 1, 1, 1, true},
      {"last cell free, more objects", 1, 3, 1, true},
      {"earlier cells free, storage empties first", 4, 2, 2, false},
      {"page full", 0, 2, 0, true},
  };
  for (const Case& c : cases) {
    CAtelierState s;
    // Cell index i fills column i % 4 and row i / 4, leaving the last freeCells cells empty; with
    // freeCells 1, only (3,3) stays free.
    for (int32_t i = 0; i < 16 - c.freeCells; ++i) s.SetCell(1, i % 4, i / 4, CObjectEntry("Ail", 0, i));
    for (int32_t i = 0; i < c.stored; ++i) s.AddObjectToStorage("Sel" + std::to_string(i), 100 + i);
    const size_t total = s.CountObjects();
    std::vector<CAtelierState::SStored> placed;
    // StoreAll reports each placement and returns whether the page is full; with one free cell and
    // three stored objects it places one and returns true, and the unchanged total shows the other
    // two are still in storage.
    EXPECT_EQ(s.StoreAll(1, [&](CAtelierState::SStored at) { placed.push_back(at); }), c.full) << c.what;
    EXPECT_EQ(placed.size(), c.placed) << c.what;
    EXPECT_EQ(s.CountObjects(), total) << c.what;
    if (!placed.empty()) {
      // The front of the pile went into the first free cell.
      EXPECT_EQ(s.GetCell(1, placed[0].column, placed[0].row).name, "Sel" + std::to_string(c.stored - 1)) << c.what;
    }
  }
}

TEST_F(StateTest, OccupiedCellWalkGoesRoundThePages) {
  state.SetCell(0, 1, 0, CObjectEntry("A", 0, 1));
  state.SetCell(0, 0, 2, CObjectEntry("B", 0, 2));
  state.SetCell(2, 3, 3, CObjectEntry("C", 0, 3));
  struct Step {
    int32_t page, column, row;
    bool forward;
    int32_t toPage, toColumn, toRow;
  } const steps[] = {
      {0, 1, 0, true, 0, 0, 2},   // next row
      {0, 0, 2, true, 2, 3, 3},   // next page with an object
      {2, 3, 3, true, 0, 1, 0},   // round to page 0
      {0, 1, 0, false, 2, 3, 3},  // backward round to page 2
      {0, 0, 2, false, 0, 1, 0},
  };
  // Each step starts from an occupied cell and must land on the next occupied one in its
  // direction, going from page 2 round to page 0 and back.
  for (const Step& s : steps) {
    int32_t page = s.page, column = s.column, row = s.row;
    ASSERT_TRUE(state.FindNextOccupiedCell(page, column, row, s.forward));
    EXPECT_EQ(std::make_tuple(page, column, row), std::make_tuple(s.toPage, s.toColumn, s.toRow));
  }
  // With a single occupied cell, the walk finds no other in either direction and leaves the
  // coordinates as they were given.
  CAtelierState alone;
  alone.SetCell(1, 2, 2, CObjectEntry("A", 0, 1));
  int32_t page = 1, column = 2, row = 2;
  EXPECT_FALSE(alone.FindNextOccupiedCell(page, column, row, true));
  EXPECT_FALSE(alone.FindNextOccupiedCell(page, column, row, false));
  EXPECT_EQ(std::make_tuple(page, column, row), std::make_tuple(1, 2, 2));
}

// The game's tables: every reversible combination names a rule that exists
// and is enabled, and its result is the object of its reverse rule.
TEST(AtelierTables, EveryReversibleCombinationIsAnExistingRule) {
  // The tables come from a default-constructed manager; each name in the reversible class must
  // resolve to a rule with enabled 1 and skip 0.
  CCombiManager combis;
  const std::set<std::string>* reversible = combis.GetClass("@CombinaisonsReversibles");
  ASSERT_NE(reversible, nullptr);
  ASSERT_FALSE(reversible->empty());
  for (const std::string& name : *reversible) {
    const CCombiRule* rule = combis.GetRule(name);
    ASSERT_NE(rule, nullptr) << name;
    EXPECT_EQ(rule->enabled, 1) << name;
    EXPECT_EQ(rule->skip, 0) << name;
  }
  // Every class the workshop asks for exists.
  for (const char* name : {"@ObjetsJetables", "@Tools", "@ZoomObjects", "@ObjetsCarnet", "@ObjetsAvatar"})
    EXPECT_NE(combis.GetClass(name), nullptr) << name;
}

}  // namespace
