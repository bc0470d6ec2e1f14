/*
 * Exercises CSrtSubtitles: SRT text written to a temporary file is read back into timed entries,
 * times are checked against a settable base, Lookup is stepped forward and rewound, malformed
 * layouts are read, failed reads are checked for their entries and log line, and '@' lines are
 * replaced by string-table text. Files are written with PictureTest::WriteFile and passed to Read
 * either as a disk path or, once SetVideoFileAccess installs an access object, as a name that
 * object resolves. SetVideoFileAccess and CSubtitles::SetStringManager set process-wide hooks, so
 * each test sets them back to null before its checks.
 */
#include "engine/files/file_manager.h"
#include "engine/files/string_manager.h"
#include "engine/video/subtitles.h"
#include "engine/video/video_files.h"
#include "picture_fixture.h"
#include "tools/files/strtable_writer.h"

#include <cstring>

namespace {

using namespace picture_test;

// The string's bytes without a terminator, ready for WriteFile.
std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

class SrtSubtitles : public PictureTest {
 protected:
  // Every test writes the same file name, so each call overwrites the last file.
  std::string Write(const std::string& text) { return WriteFile("movie.srt", Text(text)); }
};

// The second time line ends with "X1:0"; the test below shows it changes neither that entry's
// times nor its text.
const char* const kTwoEntries =
    "1\r\n"
    "00:01:02,500 --> 00:01:05,000\r\n"
    "First\r\n"
    "\r\n"
    "2\r\n"
    "00:01:10,000 --> 00:01:12,250 X1:0\r\n"
    "Line A\r\n"
    "Line B\r\n"
    "\r\n";

// A time is minutes times the base plus seconds: with base 60, 00:01:02,500 gives 1 * 60 + 2.5 =
// 62.5, and with base 100 it gives 102.5.
TEST_F(SrtSubtitles, TimesFollowTheBaseTime) {
  struct Case {
    float base, start0, end0, start1, end1;
  };
  const std::string path = Write(kTwoEntries);
  for (const Case c : {Case{60.0f, 62.5f, 65.0f, 70.0f, 72.25f}, Case{100.0f, 102.5f, 105.0f, 110.0f, 112.25f}}) {
    CSrtSubtitles subtitles;
    // SetBaseTime is skipped for the 100 case, so that case checks that a fresh reader's times
    // match a base of 100.
    if (c.base != 100.0f) subtitles.SetBaseTime(c.base);
    ASSERT_TRUE(subtitles.Read(path.c_str()));
    const auto& e = subtitles.GetEntries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_FLOAT_EQ(e[0].start, c.start0);
    EXPECT_FLOAT_EQ(e[0].end, c.end0);
    EXPECT_FLOAT_EQ(e[1].start, c.start1);
    EXPECT_FLOAT_EQ(e[1].end, c.end1);
    EXPECT_EQ(e[0].text, "First");
    // Lines of one entry are joined with "\r\n", with no line end after the last.
    EXPECT_EQ(e[1].text, "Line A\r\nLine B");
  }
  // Hours count base x base.
  CSrtSubtitles hours;
  hours.SetBaseTime(60.0f);
  // Hours count base squared: 01:00:00,000 gives 1 * 60 * 60 = 3600, and 02:00:00,001 gives
  // 7200.001.
  ASSERT_TRUE(hours.Read(Write("1\r\n01:00:00,000 --> 02:00:00,001\r\nH\r\n\r\n").c_str()));
  EXPECT_FLOAT_EQ(hours.GetEntries()[0].start, 3600.0f);
  EXPECT_FLOAT_EQ(hours.GetEntries()[0].end, 7200.001f);
}

// Lookup keeps a position that only advances: a time at an entry's start or end gives empty text,
// and a time past the current entry gives empty once while moving on, so the next call finds the
// following entry.
TEST_F(SrtSubtitles, LookupMovesForwardOnly) {
  CSrtSubtitles s;
  s.SetBaseTime(60.0f);
  ASSERT_TRUE(s.Read(Write(kTwoEntries).c_str()));
  struct Step {
    float time;
    const char* text;
  };
  const Step steps[] = {
      {10.0f, ""},       {62.5f, ""},      // exactly the start: not yet
      {62.51f, "First"}, {65.0f, ""},      // exactly the end: empty, the entry stays
      {64.0f, "First"},  {71.0f, ""},      // past the first entry: empty once...
      {71.0f, "Line A\r\nLine B"},         // ...then the entry that covers the time
      {90.0f, ""},       {90.0f, ""},      // past the last entry
      {63.0f, ""},                         // no going back without a rewind
  };
  // Streaming st.time names the failing step, since several steps share a time.
  for (const Step& st : steps) EXPECT_EQ(s.Lookup(st.time), st.text) << st.time;
  s.Rewind();
  // Rewind returns the position to the first entry, so 63 finds "First" again.
  EXPECT_EQ(s.Lookup(63.0f), "First");
}

// Every layout still reads successfully, the empty file too; a cut second entry is dropped, and
// with the default base a start of 00:00:01 is 1 second.
TEST_F(SrtSubtitles, ToleratedLayouts) {
  struct Case {
    const char* name;
    const char* text;
    size_t entries;
    const char* lastText;
  };
  const Case cases[] = {
      {"bare line feeds", "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n\n", 2,
       "Two"},
      {"no final empty line", "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n", 1, "One"},
      {"no final line end", "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne", 1, "One"},
      {"cut in the time line", "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:0", 1, "One"},
      {"trailing empty lines", "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n\r\n\r\n", 1, "One"},
      {"other separators", "7\r\n00.00.01.000 ==>> 00.00.02.000\r\nOne\r\n\r\n", 1, "One"},
      {"empty file", "", 0, ""},
  };
  for (const Case& c : cases) {
    CSrtSubtitles s;
    ASSERT_TRUE(s.Read(Write(c.text).c_str())) << c.name;
    ASSERT_EQ(s.GetEntries().size(), c.entries) << c.name;
    // The empty file has no entries, so there is nothing to compare.
    if (c.entries) {
      EXPECT_EQ(s.GetEntries().back().text, c.lastText) << c.name;
      EXPECT_FLOAT_EQ(s.GetEntries()[0].start, 1.0f) << c.name;
    }
  }
}

// A failed Read leaves no entries from the earlier successful one; a missing file logs nothing,
// while a short read logs one line.
TEST_F(SrtSubtitles, MissingFileAndShortRead) {
  CSrtSubtitles s;
  ASSERT_TRUE(s.Read(Write(kTwoEntries).c_str()));
  EXPECT_FALSE(s.Read(PathOf("none.srt").c_str()));
  EXPECT_TRUE(s.GetEntries().empty());
  EXPECT_TRUE(Lines().empty());

  // A file access that delivers less than the size it gives.
  struct Short : CVideoFileAccess {
    // The comma operator stores handle 1 and then returns true.
    bool Open(int32_t* handle, const char*, const char*) override { return *handle = 1, true; }
    void Close(int32_t) override {}
    // Each call fills and reports half of what was asked, so a file said by GetSize to be 100
    // bytes arrives short.
    int64_t Read(int32_t, void* buffer, uint32_t count) override {
      std::memset(buffer, '1', count / 2);
      return count / 2;
    }
    int64_t Write(int32_t, const void*, uint32_t) override { return 0; }
    bool Seek(int32_t, int64_t, int32_t) override { return true; }
    int64_t Tell(int32_t) override { return 0; }
    int64_t GetSize(int32_t) override { return 100; }
  } shortAccess;
  SetVideoFileAccess(&shortAccess);
  // The bare name goes to the installed access object, not to the disk.
  EXPECT_FALSE(s.Read("movie.srt"));
  SetVideoFileAccess(nullptr);
  EXPECT_TRUE(s.GetEntries().empty());
  ASSERT_EQ(Lines().size(), 1u);
  // rfind at position 0 is a prefix test: only the line's start is checked.
  EXPECT_EQ(Lines()[0].rfind("Error reading Subtitle file", 0), 0u) << Lines()[0];
}

// A line starting with '@' is replaced by the string with the number after it, plus "\r\n"; an id
// with no string gives only "\r\n".
TEST_F(SrtSubtitles, AtSignTakesTheStringTableText) {
  const std::filesystem::path root = dir_ / "root";
  std::filesystem::create_directories(root / "CMN/CMN/Txt");
  // The table entry is stored as 234; with the table added for the range 1000 to 1999, it answers
  // id 1234.
  const std::vector<uint8_t> table = tools::BuildStringTable({{1234 - 1000, "Bonjour", ""}});
  std::ofstream(root / "CMN/CMN/Txt/t.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));
  // A developer-mode core finds its data folders beside itself.
  std::ofstream(dir_ / "config.ini") << "[OPTION]\r\nDEVMODE=1\r\nLOG=1\r\n";
  // The configuration is reloaded to read the developer-mode config.ini just written; the log flag
  // is then turned on again for the reloaded configuration.
  testsupport::ReloadCoreConfig();
  GetCoreConfig()->SetLogFlag(true);
  CFileManager files;
  files.SetRootFolder(root.c_str());
  ASSERT_TRUE(files.LoadFileTable(nullptr));
  CStringManager strings(&files);
  // The name uses a backslash, the same way the subtitle file below is named.
  ASSERT_TRUE(strings.AddTable({"Txt\\t.bin", 1000, 1999}));
  CSubtitles::SetStringManager(&strings);

  // Through the file manager, like the engine reads them.
  std::filesystem::create_directories(root / "CMN/CMN/Txt");
  const std::string srt = "1\r\n00:00:01,000 --> 00:00:02,000\r\n@1234\r\n\r\n"
                          "2\r\n00:00:03,000 --> 00:00:04,000\r\n@ 77\r\n\r\n";
  std::ofstream(root / "CMN/CMN/Txt/m.srt", std::ios::binary).write(srt.data(), static_cast<std::streamsize>(srt.size()));
  CFileManagerAccess access(&files);
  SetVideoFileAccess(&access);
  CSrtSubtitles s;
  // The result is kept so that both hooks point at these locals only until they are set back to
  // null, before any ASSERT can return.
  const bool read = s.Read("Txt\\m.srt");
  SetVideoFileAccess(nullptr);
  CSubtitles::SetStringManager(nullptr);
  ASSERT_TRUE(read);
  ASSERT_EQ(s.GetEntries().size(), 2u);
  EXPECT_EQ(s.GetEntries()[0].text, "Bonjour\r\n");
  EXPECT_EQ(s.GetEntries()[1].text, "\r\n");  // no such string
  files.Reset();
}

}  // namespace
