#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() /
             ("profile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini"))
                .string();
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }

  void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string Get(const char* section, const char* key, const char* def = "dflt", DWORD size = 260) {
    char buf[600];
    DWORD n = GetPrivateProfileStringA(section, key, def, buf, size, path_.c_str());
    EXPECT_EQ(n, std::string(buf).size());
    return buf;
  }
  std::string path_;
};

TEST_F(ProfileFile, ReadsWithoutCaseTrimsAndUnquotes) {
  Write("; comment=1\r\n[Option]\r\nLog = 1 \r\nname=\"  quoted \"\r\n[INSTALL]\r\nPATH=C:\\Game\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"OPTION", "LOG", "1"},        {"option", "log", "1"},          {"Option", "NAME", "  quoted "},
      {"install", "path", "C:\\Game"}, {"OPTION", "missing", "dflt"}, {"NOSECTION", "LOG", "dflt"},
      {"OPTION", "comment", "dflt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(ProfileFile, MissingFileGivesTheDefault) {
  EXPECT_EQ(Get("OPTION", "LOG", " 0 "), "0");
  EXPECT_EQ(Get("OPTION", "LOG", nullptr), "");
}

TEST_F(ProfileFile, ValuesAreCutToTheBuffer) {
  std::string longValue(400, 'x');
  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "v", longValue.c_str(), path_.c_str()));
  EXPECT_EQ(Get("OPTION", "v"), std::string(259, 'x'));
  EXPECT_EQ(Get("OPTION", "v", "", 4), "xxx");
}

TEST_F(ProfileFile, WritingCreatesFileSectionAndKey) {
  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "LOG", "1", path_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "LOC", "FR", path_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("INSTALL", "PATH", "d", path_.c_str()));
  EXPECT_EQ(Read(), "[OPTION]\r\nLOG=1\r\nLOC=FR\r\n[INSTALL]\r\nPATH=d\r\n");
}

TEST_F(ProfileFile, ReplacingAndRemovingKeepsTheRestByteForByte) {
  Write("; keep me\n[option]\nlog=0\n\nother = x\r\n[Next]\r\na=b");
  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "LOG", "1", path_.c_str()));
  EXPECT_EQ(Read(), "; keep me\n[option]\nlog=1\n\nother = x\r\n[Next]\r\na=b");
  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "OTHER", nullptr, path_.c_str()));
  EXPECT_EQ(Read(), "; keep me\n[option]\nlog=1\n\n[Next]\r\na=b");
  ASSERT_TRUE(WritePrivateProfileStringA("next", "c", "d", path_.c_str()));
  EXPECT_EQ(Read(), "; keep me\n[option]\nlog=1\n\n[Next]\r\na=b\r\nc=d\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("option", "new", "v", path_.c_str()));
  EXPECT_EQ(Read(), "; keep me\n[option]\nlog=1\nnew=v\r\n\n[Next]\r\na=b\r\nc=d\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", nullptr, nullptr, path_.c_str()));
  EXPECT_EQ(Read(), "; keep me\n[Next]\r\na=b\r\nc=d\r\n");
}

TEST_F(ProfileFile, NullSectionOrKeyListsNames) {
  Write("[A]\r\nx=1\r\ny=2\r\n[B]\r\n");
  char buf[64];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, path_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("A\0B\0\0", 5));
  n = GetPrivateProfileStringA("a", nullptr, "", buf, sizeof buf, path_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("x\0y\0\0", 5));
}

}  // namespace
