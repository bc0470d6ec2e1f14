/*
 * Tests the string-table manager over binary tables written into a scratch root folder. The
 * fixture points the core configuration at a config file with DEVMODE=1, loads the file manager's
 * table from the root, and gives that file manager to the string manager. Each test builds tables
 * with the tool writer and registers them with AddTable under a number range. It then checks
 * lookups, or checks that damaged bytes are rejected.
 */
#include "tests/support/config_fixture.h"
#include "engine/files/file_manager.h"
#include "engine/files/string_manager.h"
#include "tests/engine/files/test_util.h"
#include "tools/files/strtable_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace files_test;

namespace {

class StringTables : public ::testing::Test {
 protected:
  // The config file and ORVEX_HOME are in place before the core configuration is reloaded. The
  // root folder is set before LoadFileTable is called with no table name.
  void SetUp() override {
    dir_.Put("home/config.ini", std::string("[OPTION]\r\nDEVMODE=1\r\n"));
    setenv("ORVEX_HOME", (dir_.path() / "home").c_str(), 1);
    testsupport::ReloadCoreConfig();
    fm_.SetRootFolder((dir_.path() / "root").c_str());
    ASSERT_TRUE(fm_.LoadFileTable(nullptr));
  }
  // Undoes SetUp in reverse order.
  void TearDown() override {
    fm_.Reset();
    testsupport::ReleaseCoreConfig();
    unsetenv("ORVEX_HOME");
  }
  // Tables go under root/CMN/CMN/Txt, which AddTable names as "Txt\\<name>".
  void Put(const char* name, const Bytes& bytes) { dir_.Put(std::string("root/CMN/CMN/Txt/") + name, bytes); }

  ScratchDir dir_{"strtable"};
  CFileManager fm_;
  // Declared after fm_ so it is built with a pointer to an already constructed file manager.
  CStringManager sm_{&fm_};
};

TEST_F(StringTables, LookupsByNumber) {
  // Records in descending key order; key 12 twice (the later lengths apply).
  Put("a.bin", tools::BuildStringTable({{12, "old", "", 1},
                                        {10, "ten", "voice10.wav", 2},
                                        {12, "twelve", "", 3},
                                        {0, "zero", "z.wav", 4},
                                        {5, "", "", 5}},
                                       77));
  Put("b.bin", tools::BuildStringTable({{10, "b-ten", "b.wav"}, {120, "b-170", ""}}));
  ASSERT_TRUE(sm_.AddTable({"Txt\\a.bin", 0, 99}));
  // A number goes to the first table whose range holds it, and the key is the number minus the
  // range's low end. For example, 170 reaches b as 170 - 50 = 120. 60 falls in a's range 0..99 and
  // fails there without trying b.
  ASSERT_TRUE(sm_.AddTable({"Txt\\b.bin", 50, 199}));
  EXPECT_EQ(sm_.GetHeaderValue(), 0u);  // the last table's value
  struct Case {
    uint32_t number;
    const char* main;
    bool found;
    const char* second;
  } cases[] = {
      {10, "ten", true, "voice10.wav"},
      {12, "twelve", true, ""},
      {0, "", true, "z.wav"},        // GetString answers "" for 0; GetStrings looks it up
      {5, "", true, ""},
      {7, "", false, ""},            // missing key
      {60, "", false, ""},           // first range wins, though b has key 10
      {170, "b-170", true, ""},      // only b's range holds it: key 120
      {100, "", false, ""},
      {0xFFFFFFFFu, "", false, ""},  // outside every range
  };
  // For each case GetString, GetStrings and HasSecondText are checked. Number 0 gives "" from
  // GetString but "zero" from GetStrings.
  for (const Case& c : cases) {
    EXPECT_STREQ(sm_.GetString(c.number), c.number == 0 ? "" : c.main) << c.number;
    std::string main = "stale", second = "stale";
    EXPECT_EQ(sm_.GetStrings(c.number, main, second), c.found) << c.number;
    if (c.found) {
      EXPECT_EQ(main, c.number == 0 ? "zero" : c.main);
      EXPECT_EQ(second, c.second);
    }
    // HasSecondText holds only for found keys with a non-empty second text: true for 10, false for
    // 12.
    EXPECT_EQ(sm_.HasSecondText(c.number), c.found && *c.second) << c.number;
  }
  // Clear drops every table, so 10 no longer resolves.
  sm_.Clear();
  EXPECT_STREQ(sm_.GetString(10), "");
}

// Each corrupted copy of a valid table must fail and leave the table count at 0. A missing file
// must also fail, and the untouched bytes must then load.
TEST_F(StringTables, DamagedTablesAddNothing) {
  const Bytes good = tools::BuildStringTable({{1, "one", "1.wav"}, {2, "two", ""}}, 5);
  // Keeps only the first n bytes of the good table.
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
  Bytes badMagic = good;
  badMagic[3] = 'V';
  Bytes hugeCount = good;
  hugeCount[19] = 0x7F;
  Bytes hugeText = good;
  hugeText[20 + 4 + 2] = 0x10;  // a second text of over a megabyte
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {{"magic", badMagic}, {"count past the end", hugeCount}, {"text too long", hugeText},
               {"header cut", cut(14)}, {"records cut", cut(40)}, {"texts cut", cut(good.size() - 1)}};
  for (const Case& c : cases) {
    // Each case overwrites the same bad.bin before adding it.
    Put("bad.bin", c.data);
    EXPECT_FALSE(sm_.AddTable({"Txt\\bad.bin", 0, 100})) << c.name;
    EXPECT_EQ(sm_.GetTableCount(), 0u) << c.name;
  }
  EXPECT_FALSE(sm_.AddTable({"Txt\\missing.bin", 0, 100}));
  Put("good.bin", good);
  EXPECT_TRUE(sm_.AddTable({"Txt\\good.bin", 0, 100}));
  // Comes from the 5 passed when good was built.
  EXPECT_EQ(sm_.GetHeaderValue(), 5u);
  EXPECT_STREQ(sm_.GetString(1), "one");
}

}  // namespace
