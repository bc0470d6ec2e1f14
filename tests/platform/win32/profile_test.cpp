#include "platform/win32/win32.h"
#include "platform/win32/durable_file.h"
#include "platform/win32/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST_F(ProfileFile, AFolderOrANamedPipeInPlaceOfTheFileReadsAsEmpty) {
  // Neither throws nor waits for a writer: each gives the defaults.
  std::filesystem::create_directory(path_);
  EXPECT_EQ(Get("OPTION", "LOG", "0"), "0");
  std::filesystem::remove(path_);
  ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
  EXPECT_EQ(Get("OPTION", "LOG", "0"), "0");
  // Writing puts a file of its own in the pipe's place.
  EXPECT_TRUE(WritePrivateProfileStringA("OPTION", "LOG", "1", path_.c_str()));
  EXPECT_EQ(Get("OPTION", "LOG", "0"), "1");
}

// Reads are served from memory while the file keeps its stamp; any change
// by another writer shows at the next read: in place with the same size,
// at once or once the file's times have settled, or the file going away.
TEST_F(ProfileFile, EveryReadSeesTheFileAsItIsNow) {
  Write("[OPTION]\r\nLOG=1\r\n");
  EXPECT_EQ(Get("OPTION", "LOG"), "1");
  // In place, same size, within the same tick of the file times' clock.
  { std::fstream(path_, std::ios::in | std::ios::out | std::ios::binary).seekp(14).put('2'); }
  EXPECT_EQ(Get("OPTION", "LOG"), "2");
  // Settled: the file's times are well behind the clock, so it is kept.
  struct stat st {};
  for (;;) {
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec - st.st_ctim.tv_sec > 1) break;
    ::timespec pause{0, 50'000'000};
    nanosleep(&pause, nullptr);
  }
  EXPECT_EQ(Get("OPTION", "LOG"), "2");
  EXPECT_EQ(Get("OPTION", "LOG"), "2");
  { std::fstream(path_, std::ios::in | std::ios::out | std::ios::binary).seekp(14).put('3'); }
  EXPECT_EQ(Get("OPTION", "LOG"), "3");
  // Replaced by a write of ours, then gone.
  EXPECT_TRUE(WritePrivateProfileStringA("OPTION", "LOG", "4", path_.c_str()));
  EXPECT_EQ(Get("OPTION", "LOG"), "4");
  std::remove(path_.c_str());
  EXPECT_EQ(Get("OPTION", "LOG"), "dflt");
}

// A file is parsed once for each content it has: lookups, however many,
// use its index, and a read that finds the same bytes again (a file changed
// a moment ago is read again until its times have settled) keeps it. A
// change, by another writer or by a write of ours, is parsed at the next
// read.
TEST_F(ProfileFile, AFileIsParsedOnceForEachContent) {
  std::string big = "; many keys\r\n[OPTION]\r\n";
  for (int i = 0; i < 20000; ++i) big += "key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  big += "[INSTALL]\r\nPATH=first\r\n[option]\r\nlate=hidden\r\n";
  Write(big);
  const uint64_t before = win32::ProfileParseCount();
  for (int i = 0; i < 20000; i += 97) ASSERT_EQ(Get("option", ("KEY" + std::to_string(i)).c_str()), std::to_string(i));
  EXPECT_EQ(Get("INSTALL", "PATH"), "first");
  EXPECT_EQ(Get("OPTION", "late"), "dflt") << "only the first section of a name is read";
  EXPECT_EQ(win32::ProfileParseCount() - before, 1u);

  // In place, same size.
  { std::fstream(path_, std::ios::in | std::ios::out | std::ios::binary).seekp(std::streamoff(big.find("first"))).put('F'); }
  EXPECT_EQ(Get("INSTALL", "PATH"), "First");
  EXPECT_EQ(Get("OPTION", "key5"), "5");
  EXPECT_EQ(win32::ProfileParseCount() - before, 2u);

  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "key7", "seven", path_.c_str()));
  EXPECT_EQ(Get("OPTION", "key7"), "seven");
  EXPECT_EQ(Get("OPTION", "key8"), "8");
  EXPECT_EQ(win32::ProfileParseCount() - before, 3u);
  // The same value again writes nothing and parses nothing.
  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "key7", "seven", path_.c_str()));
  EXPECT_EQ(Get("OPTION", "key7"), "seven");
  EXPECT_EQ(win32::ProfileParseCount() - before, 3u);
}

// The first line of a key in its section counts; later ones, and keys of
// a later section of the same name, are kept but never read.
TEST_F(ProfileFile, TheFirstSectionAndTheFirstKeyOfANameAreRead) {
  Write("top=0\r\n[A]\r\nx=1\r\nX=2\r\n[B]\r\nx=3\r\n[a]\r\nx=4\r\ny=5\r\n");
  EXPECT_EQ(Get("a", "x"), "1");
  EXPECT_EQ(Get("A", "y"), "dflt");
  EXPECT_EQ(Get("b", "X"), "3");
  EXPECT_EQ(Get("A", "top"), "dflt");
  ASSERT_TRUE(WritePrivateProfileStringA("A", "x", "6", path_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("A", "y", "7", path_.c_str()));
  EXPECT_EQ(Read(), "top=0\r\n[A]\r\nx=6\r\nX=2\r\ny=7\r\n[B]\r\nx=3\r\n[a]\r\nx=4\r\ny=5\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("A", "x", nullptr, path_.c_str()));
  EXPECT_EQ(Get("A", "x"), "2");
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

// A key written again with the line it already has leaves the file itself
// alone (the same file, not a replacement); a new value still replaces it.
TEST_F(ProfileFile, AKeyWrittenAgainUnchangedLeavesTheFileAlone) {
  const std::string before = "[OPTION]\r\nLOG=1\r\n name = x\r\n";
  Write(before);
  const auto inode = [this] {
    struct stat st {};
    EXPECT_EQ(stat(path_.c_str(), &st), 0);
    return st.st_ino;
  };
  const ino_t first = inode();
  ASSERT_TRUE(WritePrivateProfileStringA("option", "log", "1", path_.c_str()));
  EXPECT_EQ(Read(), before);
  EXPECT_EQ(inode(), first);
  // The same value on a line written otherwise is written out in the
  // file's usual form.
  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "name", "x", path_.c_str()));
  EXPECT_EQ(Read(), "[OPTION]\r\nLOG=1\r\nname=x\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "LOG", "2", path_.c_str()));
  EXPECT_EQ(Read(), "[OPTION]\r\nLOG=2\r\nname=x\r\n");
}

// A line break in a name or value cannot smuggle in keys or sections: the
// write is refused and the file stays as it was.
TEST_F(ProfileFile, LineBreaksInNamesAndValuesAreRefused) {
  const std::string before = "[OPTION]\r\nLOG=0\r\n";
  Write(before);
  struct Case {
    const char *section, *key, *value;
  } cases[] = {
      {"OPTION", "NAME", "x\r\n[INSTALL]\r\nPATH=evil"},
      {"OPTION", "NAME", "x\nLOG=1"},
      {"OPTION", "NAME", "x\rLOG=1"},
      {"OPTION", "NAME\nLOG", "1"},
      {"OPTION]\n[INSTALL", "PATH", "evil"},
      {"NEW\n", "K", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.section) + "/" + c.key + "=" + c.value));
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, path_.c_str()));
    EXPECT_EQ(Read(), before);
  }
  EXPECT_EQ(Get("OPTION", "LOG"), "0");
  EXPECT_EQ(Get("INSTALL", "PATH"), "dflt");
  // Other characters are written as they are.
  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "NAME", "a [b] = c\t", path_.c_str()));
  EXPECT_EQ(Get("OPTION", "NAME"), "a [b] = c");
}

// The replacement is complete or absent: no temporary is left beside the
// file, and a file that cannot be replaced keeps its contents.
TEST_F(ProfileFile, ReplacementLeavesNoTemporary) {
  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "LOG", "1", path_.c_str()));
  const auto folder = std::filesystem::path(path_).parent_path();
  const std::string stem = std::filesystem::path(path_).filename().string() + ".tmp";
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string().rfind(stem, 0), 0u) << entry.path();
  EXPECT_FALSE(win32::ReplaceFileDurably(path_ + ".missing", path_));
  EXPECT_EQ(Get("OPTION", "LOG"), "1");
  const std::string temp = path_ + ".part";
  std::ofstream(temp, std::ios::binary) << "[OPTION]\r\nLOG=2\r\n";
  EXPECT_FALSE(win32::ReplaceFileDurably(temp, path_ + ".d/inside"));  // no such folder
  EXPECT_FALSE(std::filesystem::exists(temp));
  std::ofstream(temp, std::ios::binary) << "[OPTION]\r\nLOG=2\r\n";
  EXPECT_TRUE(win32::ReplaceFileDurably(temp, path_));
  EXPECT_EQ(Get("OPTION", "LOG"), "2");
}

// A writer killed before its rename leaves its temporary: those of
// processes that no longer run are removed, nothing else.
TEST_F(ProfileFile, TemporariesOfWritersThatNoLongerRunAreRemoved) {
  namespace fs = std::filesystem;
  // A process that has ended and been waited for no longer exists.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  Write("[OPTION]\r\nLOG=1\r\n");
  struct Case {
    std::string name;
    bool removed;
  } cases[] = {
      {path_ + ".tmp" + dead, true},
      {path_ + ".tmp" + std::to_string(getpid()), false},   // this process
      {path_ + ".tmp" + std::to_string(getppid()), false},  // a running one
      {path_ + ".tmp" + dead + "x", false},
      {path_ + ".tmp", false},
      {path_ + ".bak.tmp" + dead, false},
      {path_ + "x.tmp" + dead, false},
      {path_ + ".tmp00" + dead, false},  // never written with leading zeros
  };
  for (const Case& c : cases) std::ofstream(c.name) << "partial";
  // A folder of that name is not a temporary of ours.
  const std::string folder = path_ + ".tmp" + dead + "0";
  fs::create_directory(folder);
  win32::RemoveDeadWritersTemporaries(path_);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(Get("OPTION", "LOG"), "1");
  for (const Case& c : cases) fs::remove(c.name);
  fs::remove(folder);
}

// A file saved by an editor that puts the UTF-8 mark first: its first
// section is read as any other, and writes keep the mark and every other
// byte where they were.
TEST_F(ProfileFile, AUtf8MarkBeforeTheFirstSectionHidesNothing) {
  const std::string mark = "\xEF\xBB\xBF";
  Write(mark + "[OPTION]\r\nLOG=1\r\n[INSTALL]\r\nPATH=d\r\n");
  EXPECT_EQ(Get("OPTION", "LOG"), "1");
  EXPECT_EQ(Get("install", "path"), "d");
  char buf[64];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, path_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("OPTION\0INSTALL\0\0", 16));
  n = GetPrivateProfileStringA("OPTION", nullptr, "", buf, sizeof buf, path_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("LOG\0\0", 5));
  const struct {
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  } writes[] = {
      {"OPTION", "LOG", "0", mark + "[OPTION]\r\nLOG=0\r\n[INSTALL]\r\nPATH=d\r\n"},
      {"OPTION", "nProfiles", "1", mark + "[OPTION]\r\nLOG=0\r\nnProfiles=1\r\n[INSTALL]\r\nPATH=d\r\n"},
      {"NEW", "a", "b", mark + "[OPTION]\r\nLOG=0\r\nnProfiles=1\r\n[INSTALL]\r\nPATH=d\r\n[NEW]\r\na=b\r\n"},
      {"OPTION", nullptr, nullptr, mark + "[INSTALL]\r\nPATH=d\r\n[NEW]\r\na=b\r\n"},
  };
  for (const auto& w : writes) {
    ASSERT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, path_.c_str()));
    EXPECT_EQ(Read(), w.after) << w.section;
  }
  // A file that holds the mark alone gets its first section after it.
  Write(mark);
  EXPECT_EQ(Get("OPTION", "LOG"), "dflt");
  ASSERT_TRUE(WritePrivateProfileStringA("OPTION", "LOG", "1", path_.c_str()));
  EXPECT_EQ(Read(), mark + "[OPTION]\r\nLOG=1\r\n");
  EXPECT_EQ(Get("OPTION", "LOG"), "1");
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
