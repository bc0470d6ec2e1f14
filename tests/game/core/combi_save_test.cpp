/*
 * Tests that CCombiManager writes its tables, pending and committed combinations and the unique-id
 * counter to a stdio stream in a fixed little-endian layout, and reads them back. The fixture
 * resets the shared id counter around each test and installs a FakeObjectClock at 200000 ms, which
 * supplies the time stamps used to turn held-object stamps into saved ages. Saved writes to a
 * temporary file and returns every byte written. LoadFrom hands Load a stream positioned at the
 * start of the given bytes. Each test builds a manager, saves it, then either compares the bytes
 * or loads them into a second manager.
 */
#include "game/core/combi_manager.h"

#include "tests/game/core/fake_clock.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using StreamPtr = std::unique_ptr<FILE, int (*)(FILE*)>;

class CombiSave : public ::testing::Test {
 protected:
  // Resetting the counter to 0 makes the first combination id 0 and the saved next id 1, as the
  // byte-layout test expects. Resetting it again afterwards keeps the value from reaching other
  // tests.
  void SetUp() override { SetNextUniqueId(0); }
  void TearDown() override { SetNextUniqueId(0); }

  // EXPECT_TRUE rather than ASSERT lets the bytes still be returned after a failed Save.
  // StreamBytes reads from the start up to the current write position.
  std::vector<uint8_t> Saved(const CCombiManager& manager) {
    StreamPtr stream(std::tmpfile(), &std::fclose);
    EXPECT_TRUE(manager.Save(stream.get()));
    return StreamBytes(stream.get());
  }
  // The StreamPtr deleter closes the temporary stream on return, after Load has finished with it.
  bool LoadFrom(CCombiManager& manager, const std::vector<uint8_t>& bytes) {
    StreamPtr stream(StreamOf(bytes), &std::fclose);
    return manager.Load(stream.get());
  }

  // With the clock at 200000, an object stamped 200000 - 1500 is saved with an age of 1500.
  FakeObjectClock clock{200000};
};

TEST_F(CombiSave, ByteLayoutOfASmallTable) {
  CCombiManager combi(CCombiManager::Tables::None);
  // "(A)" sets the first ingredient's paren flag, and "[C]" puts C in the bracketed-result list
  // written first.
  combi.AddRule("R", 0, "(A)", "B", "=", "[C]", nullptr, nullptr);
  int32_t ia = 0, ib = 0;
  clock.Set(1000);
  // At clock 1000, A stamped 900 and B stamped 990 are saved with ages 100 and 10 in the pending
  // combination.
  ASSERT_TRUE(combi.FindCombination(CObjectEntry("A", 900, 5), CObjectEntry("B", 990, 6), ia, ib).found);
  std::vector<uint8_t> expected;
  // A name is a u32 byte count followed by the raw characters, with no terminator.
  auto name = [&](const std::string& s) {
    PutU32(expected, static_cast<uint32_t>(s.size()));
    expected.insert(expected.end(), s.begin(), s.end());
  };
  // Each entry is its name followed by five u32 words. An id of -1 is written as 0xFFFFFFFF.
  auto entry = [&](const std::string& n, uint32_t elapsed, int32_t id, uint32_t state, uint32_t paren) {
    name(n);
    PutU32(expected, elapsed);
    PutU32(expected, static_cast<uint32_t>(id));
    PutU32(expected, state);
    PutU32(expected, paren);
    PutU32(expected, 0);
  };
  PutU32(expected, 1);  // bracketed names
  name("C");
  PutU32(expected, 1);  // rules
  name("R");
  PutU32(expected, 0);  // skip
  PutU32(expected, 1);  // enabled
  // The rule holds two ingredients, A and B, followed by a one-entry result list holding C.
  PutU32(expected, 2);
  entry("A", 1001, -1, 0, 1);  // no time stamp: clock + 1
  entry("B", 1001, -1, 0, 0);
  PutU32(expected, 1);
  entry("C", 1001, -1, 0, 0);
  PutU32(expected, 1);  // pending
  PutU32(expected, 0);  // id
  // The pending combination repeats the rule's layout, with the same 0 and 1 words and two
  // ingredients.
  PutU32(expected, 0);
  PutU32(expected, 1);
  PutU32(expected, 2);
  // The found objects fill the copied entries: ages 1000 - 900 = 100 and 1000 - 990 = 10, ids 5
  // and 6, and state 2.
  entry("A", 100, 5, 2, 1);
  entry("B", 10, 6, 2, 0);
  PutU32(expected, 1);
  entry("C", 1001, -1, 0, 0);
  // The combination names its rule as a string, so Load looks the rule up by name.
  name("R");
  PutU32(expected, 0);  // stage
  PutU32(expected, 0);  // committed
  PutU32(expected, 1);  // next id
  EXPECT_EQ(Saved(combi), expected);
}

TEST_F(CombiSave, RoundTripKeepsTablesStagesAndAges) {
  CCombiManager combi;
  int32_t ia = 0, ib = 0;
  // Ids 40 and 41 are stamped 1500 ms and 70 ms before the clock. These ages must survive a load
  // that happens an hour later.
  const int32_t a = combi.FindCombination(CObjectEntry("ToolScalpel", 200000 - 1500, 40),
                                          CObjectEntry("CarnetDuMoine", 200000 - 70, 41), ia, ib).id;
  const int32_t b = combi.FindCombination(CObjectEntry("ToolMain", 0, 42), CObjectEntry("CylindrePetit", 0, 43),
                                          ia, ib).id;
  // Walking the results moves combination a to stage 1. The cursor used for the walk is not saved.
  combi.GetFirstResult(a);
  combi.GetNextResult(a);
  combi.GetNextResult(a);  // stage 1
  combi.CommitCombination(b);
  combi.SetRuleEnabled("CombiPerruque", 0);
  // Skip 1 and the braces around X set the fields that are checked on the loaded copy. [Z] adds Z
  // to the bracketed results.
  combi.AddRule("Extra", 1, "{X}", "Y", "=", "[Z]", nullptr, nullptr);
  // Advancing the counter makes the saved next id differ from what the combination ids alone would
  // give.
  NextUniqueId();
  const std::vector<uint8_t> bytes = Saved(combi);
  const int32_t nextId = PeekNextUniqueId();

  // Loaded much later, into a manager whose tables and counter differ.
  clock.Advance(3600000);
  // Setting 777 here shows that Load restores the saved counter instead of keeping the current
  // one.
  SetNextUniqueId(777);
  CCombiManager loaded(CCombiManager::Tables::None);
  // This class is added before Load so the test can show that Load leaves classes in place.
  loaded.AddClass("@Kept");
  ASSERT_TRUE(LoadFrom(loaded, bytes));
  EXPECT_EQ(PeekNextUniqueId(), nextId);
  // Saved again at once, the loaded tables give the same bytes: the ages
  // and the counter came back as they were.
  EXPECT_EQ(Saved(loaded), bytes);
  EXPECT_EQ(loaded.GetRules().size(), combi.GetRules().size());
  EXPECT_EQ(loaded.GetRule("CombiPerruque")->enabled, 0);
  EXPECT_EQ(loaded.GetRule("Extra")->skip, 1);
  EXPECT_EQ(loaded.GetRule("Extra")->ingredients[0].brace, 1);
  EXPECT_TRUE(loaded.IsBracketedResult("Z"));
  // Classes are not part of the saved tables.
  EXPECT_NE(loaded.GetClass("@Kept"), nullptr);

  const CCombination* c = loaded.GetCombination(a);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->stage, 1);
  EXPECT_FALSE(c->cursor.valid);
  EXPECT_EQ(loaded.GetRuleName(a), "CombiCarnetDuMoine");
  EXPECT_EQ(c->ingredients[0].id, 40);
  // The age is still 1500 although the clock moved on by 3600000 ms, because ages are saved, not
  // stamps.
  EXPECT_EQ(c->ingredients[0].GetAge(), 1500u);
  EXPECT_EQ(c->ingredients[1].GetAge(), 70u);
  EXPECT_EQ(c->ingredients[1].state, CCombiEntry::kFilled);
  // The position is not saved: the walk restarts with GetFirstResult.
  EXPECT_EQ(loaded.GetNextResult(a).kind, SCombiStep::kEnd);
  EXPECT_EQ(loaded.GetFirstResult(a).entry.name, "ToolScalpel");

  ASSERT_EQ(loaded.GetCommittedCombinations().count(b), 1u);
  EXPECT_EQ(loaded.GetCommittedCombinations().at(b).results[0].id, b);
  // Both a and b are still pending, even though b is also in the committed map.
  EXPECT_EQ(loaded.GetPendingCombinations().size(), 2u);

}

TEST_F(CombiSave, ARuleMissingFromTheDataLeavesNoRuleName) {
  CCombiManager combi(CCombiManager::Tables::None);
  combi.AddRule("R", 0, "A", "B", "=", "C", nullptr, nullptr);
  int32_t ia = 0, ib = 0;
  const int32_t id = combi.FindCombination(CObjectEntry("A", 0, 1), CObjectEntry("B", 0, 2), ia, ib).id;
  std::vector<uint8_t> bytes = Saved(combi);
  // Rename the rule in the table (its name is the first "R" after the empty
  // bracketed list and the rule count), so the combination names a missing one.
  ASSERT_EQ(bytes[12], 'R');
  bytes[12] = 'S';
  CCombiManager loaded(CCombiManager::Tables::None);
  ASSERT_TRUE(LoadFrom(loaded, bytes));
  // Load still succeeds. The combination just resolves to no rule name.
  EXPECT_EQ(loaded.GetRuleName(id), "");
  EXPECT_NE(loaded.GetRule("S"), nullptr);
  // It saves again, with an empty rule name.
  EXPECT_FALSE(Saved(loaded).empty());
}

TEST_F(CombiSave, DamagedDataChangesNothing) {
  CCombiManager source;
  int32_t ia = 0, ib = 0;
  source.FindCombination(CObjectEntry("ToolMain", 0, 1), CObjectEntry("FeuilletFroisse", 0, 2), ia, ib);
  const std::vector<uint8_t> good = Saved(source);

  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  cases.push_back({"empty", {}});
  // Every cut of the data short of its end.
  for (size_t cut : {size_t{2}, size_t{4}, size_t{9}, good.size() / 3, good.size() / 2, good.size() - 1})
    cases.push_back({"cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut)});
  // A huge count with nothing behind it.
  std::vector<uint8_t> hugeCount;
  // A bracketed count of 0, then a rule count of 0xFFFFFFFF with no rule data after it.
  PutU32(hugeCount, 0);
  PutU32(hugeCount, 0xFFFFFFFFu);
  cases.push_back({"huge rule count", hugeCount});
  // A name longer than its field.
  std::vector<uint8_t> longName;
  // One bracketed name whose length field says 300, followed by 300 bytes of 'x'.
  PutU32(longName, 1);
  PutU32(longName, 300);
  longName.resize(longName.size() + 300, 'x');
  cases.push_back({"long name", longName});

  for (const auto& [label, bytes] : cases) {
    SCOPED_TRACE(label);
    SetNextUniqueId(55);
    CCombiManager target;
    ASSERT_TRUE(target.FindCombination(CObjectEntry("ToolMain", 0, 3), CObjectEntry("CylindrePetit", 0, 4), ia, ib)
                    .found);
    target.SetRuleEnabled("CombiFiole", 0);
    LogCapture log;
    EXPECT_FALSE(LoadFrom(target, bytes));
    ASSERT_EQ(LogCapture::Lines().size(), 1u);
    EXPECT_EQ(LogCapture::Lines()[0], "Erreur( CCombiManager \\ Load ) : donnees de combinaisons endommagees !");
    EXPECT_EQ(PeekNextUniqueId(), 56);
    EXPECT_EQ(target.GetRuleName(55), "CombiCylindre-1");
    EXPECT_EQ(target.GetRule("CombiFiole")->enabled, 0);
    // The default tables hold 23 rules. A failed Load neither adds nor drops any.
    EXPECT_EQ(target.GetRules().size(), 23u);
  }
}

TEST_F(CombiSave, SaveReportsARefusedStream) {
  CCombiManager combi;
  // A stream opened only for reading refuses writes, so Save must fail and log exactly one line.
  StreamPtr readOnly(std::fopen("/dev/null", "rb"), &std::fclose);
  ASSERT_TRUE(readOnly);
  LogCapture log;
  EXPECT_FALSE(combi.Save(readOnly.get()));
  EXPECT_EQ(LogCapture::Lines(),
            std::vector<std::string>{"Erreur( CCombiManager \\ Save ) : ecriture des combinaisons impossible !"});
}

}  // namespace
