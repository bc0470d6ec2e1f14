/*
 * Exercises CBigFile against archives built in memory by tools::BigFileWriter, or byte by byte,
 * and written to a scratch folder. The fixture builds one archive of six entries, then calls Init
 * and OpenArchive before each test. Entries are then opened by name to get a handle that Read,
 * Seek, Tell, Eof and Close take. Every failure is checked as a result of 0 with GetLastError and,
 * for damaged data, GetLastErrorDetail. Packing a real folder with symbolic links is covered last.
 */
#include "engine/files/bigfile.h"
#include "tests/engine/files/test_util.h"
#include "tools/files/bigfile_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace files_test;

namespace {

class BigFileTest : public ::testing::Test {
 protected:
  // The last AddFile argument packs the entry: Deep.bin and big.txt are packed, the other four
  // stored, which the text-mode test depends on; cr.txt and lf.txt are added one after the other,
  // so the CR at the end of one is followed by the LF of the next.
  void SetUp() override {
    text_ = TextLike(100000, 5);
    random_ = Random(20000, 6);
    tools::BigFileWriter w;
    w.AddFile("Scp\\Global.scp", std::string("a\r\nb\rc\r\n"), false);
    w.AddFile("Scp/Sub/Deep.bin", random_, true);
    w.AddFile("big.txt", text_, true);
    w.AddFile("plain.bin", random_, false);
    w.AddFile("cr.txt", std::string("ab\r"), false);  // followed by lf.txt's bytes
    w.AddFile("lf.txt", std::string("\nzz"), false);
    path_ = dir_.Put("test.bf", w.Build());
    // Init must succeed before OpenArchive; both report success as 1.
    ASSERT_EQ(bf_.Init(CBigFile::kLibraryVersion), 1);
    ASSERT_EQ(bf_.OpenArchive(path_.c_str()), 1) << bf_.GetLastErrorText();
  }
  // Returns -1 when the open fails, after recording the failure with the archive's error text.
  int32_t OpenEntry(const char* name, int32_t mode = CBigFile::kModeBinary) {
    int32_t h = -1;
    EXPECT_EQ(bf_.Open(name, &h, mode), 1) << name << ": " << bf_.GetLastErrorText();
    return h;
  }
  // Keeps reading at most piece bytes until Read fails or returns 0 bytes, appending only the got
  // bytes of each read, so the last short read is not padded.
  Bytes ReadPieces(int32_t h, int32_t piece) {
    Bytes out, buf(static_cast<size_t>(piece));
    int32_t got = 0;
    while (bf_.Read(h, buf.data(), piece, &got) == 1 && got > 0) out.insert(out.end(), buf.begin(), buf.begin() + got);
    return out;
  }

  ScratchDir dir_{"bigfile"};
  std::string path_;
  Bytes text_, random_;
  CBigFile bf_;
};

// Lookup ignores case, accepts either separator and also a leading backslash or drive prefix; a
// folder name, a missing name or a path below a file fails with kErrCannotOpen.
TEST_F(BigFileTest, NamesResolveInAnyCaseWithEitherSeparator) {
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"Scp\\Global.scp", true}, {"SCP\\GLOBAL.SCP", true},   {"scp/global.scp", true},
      {"\\Scp\\Global.scp", true}, {"C:\\scp\\global.scp", true}, {"scp\\sub\\DEEP.BIN", true},
      {"Scp", false},             {"Scp\\Missing.scp", false},   {"Nope\\Global.scp", false},
      {"Scp\\Sub", false},        {"", false},                   {"big.txt\\x", false},
  };
  for (const Case& c : cases) {
    int32_t h = -1;
    EXPECT_EQ(bf_.Open(c.name, &h, CBigFile::kModeBinary), c.found ? 1 : 0) << c.name;
    if (c.found) {
      // A valid handle is always above 0.
      EXPECT_GT(h, 0);
      bf_.Close(h);
    } else {
      EXPECT_EQ(bf_.GetLastError(), CBigFile::kErrCannotOpen) << c.name;
    }
  }
  int32_t h;
  // A null name is refused as a bad parameter rather than as a name that cannot be opened.
  EXPECT_EQ(bf_.Open(nullptr, &h, CBigFile::kModeBinary), 0);
  EXPECT_EQ(bf_.GetLastError(), CBigFile::kErrBadParameter);
  // Opening the archive again on an object that already has one open still succeeds.
  EXPECT_EQ(bf_.OpenArchive(path_.c_str()), 1);  // the same archive again
}

TEST_F(BigFileTest, PackedAndStoredReadsInPiecesMatchTheContent) {
  // Piece sizes run from 1 byte up to 200000, twice the 100000-byte entry, so a single read must
  // stop at the end of the entry.
  for (int32_t piece : {1, 7, 4096, 200000}) {
    int32_t h = OpenEntry("big.txt");
    EXPECT_EQ(bf_.GetSize(h), static_cast<int32_t>(text_.size()));
    EXPECT_EQ(ReadPieces(h, piece), text_) << piece;
    EXPECT_EQ(bf_.Eof(h), 1);
    EXPECT_EQ(bf_.Tell(h), static_cast<int32_t>(text_.size()));
    bf_.Close(h);
  }
  // Two entries read alternately, one packed and one stored.
  int32_t packed = OpenEntry("Scp\\Sub\\Deep.bin"), stored = OpenEntry("plain.bin");
  // 70 reads of 333 bytes ask for 23310 bytes, more than the 20000 of each entry, so the last
  // reads come back short or empty; alternating them checks that a packed and a stored handle keep
  // separate positions.
  Bytes a, b, buf(333);
  int32_t got;
  for (int i = 0; i < 70; ++i) {
    ASSERT_EQ(bf_.Read(packed, buf.data(), 333, &got), 1);
    a.insert(a.end(), buf.begin(), buf.begin() + got);
    ASSERT_EQ(bf_.Read(stored, buf.data(), 333, &got), 1);
    b.insert(b.end(), buf.begin(), buf.begin() + got);
  }
  EXPECT_EQ(a, random_);
  EXPECT_EQ(b, random_);
}

TEST_F(BigFileTest, SeeksAndReadsAtTheEnd) {
  for (const char* name : {"plain.bin", "Scp\\Sub\\Deep.bin"}) {
    int32_t h = OpenEntry(name);
    const int32_t size = bf_.GetSize(h);
    struct Step {
      int32_t offset, origin, result, tell;
    } steps[] = {
        {10, 2, 1, size - 10}, {0, 2, 1, size},        {-1, 2, 0, size},      {size + 1, 0, 0, size},
        {-5, 1, 1, size - 5},  {100, 0, 1, 100},       {-101, 1, 0, 100},     {0, 7, 1, 0},
    };
    for (const Step& s : steps) {
      EXPECT_EQ(bf_.Seek(h, s.offset, s.origin), s.result) << name << " " << s.offset << "/" << s.origin;
      EXPECT_EQ(bf_.Tell(h), s.tell);
    }
    uint8_t buf[100];
    int32_t got = 0;
    // 30 bytes before the end, a 100-byte read gets only the last 30; a further read still returns
    // 1 with 0 bytes, and seeking back to the start clears Eof.
    ASSERT_EQ(bf_.Seek(h, 30, 2), 1);
    EXPECT_EQ(bf_.Read(h, buf, 100, &got), 1);
    EXPECT_EQ(got, 30);
    EXPECT_TRUE(std::equal(buf, buf + 30, random_.end() - 30));
    EXPECT_EQ(bf_.Eof(h), 1);
    EXPECT_EQ(bf_.Read(h, buf, 100, &got), 1);
    EXPECT_EQ(got, 0);
    ASSERT_EQ(bf_.Seek(h, 0, 0), 1);
    EXPECT_EQ(bf_.Eof(h), 0);
    EXPECT_EQ(bf_.Read(h, buf, 10, &got), 1);
    EXPECT_TRUE(std::equal(buf, buf + 10, random_.begin()));
    bf_.Close(h);
  }
}

TEST_F(BigFileTest, TextModeTurnsCrLfIntoLfWithinTheEntry) {
  int32_t h = OpenEntry("scp\\global.scp", CBigFile::kModeText);
  // The 8 raw bytes come out as 6: each CR-LF becomes LF, and the lone CR after b is kept.
  EXPECT_EQ(ReadPieces(h, 3), AsBytes("a\nb\rc\n"));
  // Tell reports 8, the raw length, not the 6 bytes delivered.
  EXPECT_EQ(bf_.Tell(h), 8);  // positions count raw bytes
  bf_.Close(h);
  // A CR at an entry's end stays a CR even when the next entry starts with LF.
  h = OpenEntry("cr.txt", CBigFile::kModeText);
  EXPECT_EQ(ReadPieces(h, 1), AsBytes("ab\r"));
  bf_.Close(h);
  h = OpenEntry("cr.txt", CBigFile::kModeText);
  EXPECT_EQ(ReadPieces(h, 10), AsBytes("ab\r"));
  bf_.Close(h);
  // A packed entry cannot be read in text mode.
  EXPECT_EQ(bf_.Open("big.txt", &h, CBigFile::kModeText), 0);
  EXPECT_EQ(bf_.GetLastError(), CBigFile::kErrPackedText);
}

TEST_F(BigFileTest, AllSlotsButTheFirstCanBeOpen) {
  std::vector<int32_t> handles;
  int32_t h;
  while (bf_.Open(handles.size() % 2 ? "big.txt" : "plain.bin", &h, CBigFile::kModeBinary) == 1) handles.push_back(h);
  // 255 handles open, then the next open fails with kErrMemory, and none of them is 0.
  EXPECT_EQ(handles.size(), 255u);
  EXPECT_EQ(bf_.GetLastError(), CBigFile::kErrMemory);
  EXPECT_EQ(std::count(handles.begin(), handles.end(), 0), 0);
  bf_.Close(handles[17]);
  // After handle 17's slot is closed, the next open reuses that same handle.
  EXPECT_EQ(bf_.Open("big.txt", &h, CBigFile::kModeBinary), 1);
  EXPECT_EQ(h, handles[17]);
  // 999 is not an open handle, so Close fails with kErrBadHandle.
  EXPECT_EQ(bf_.Close(999), 0);
  EXPECT_EQ(bf_.GetLastError(), CBigFile::kErrBadHandle);
}

TEST(BigFileErrors, TextsOfTheCodes) {
  // The text is "BigFile Error", the code, a tab and the message; for these codes the detail
  // follows in hex in parentheses, so 0x1f prints as 1f.
  EXPECT_STREQ(CBigFile::GetErrorText(-5110, 1), "BigFile Error -5110\tFile i/o error (1).");
  EXPECT_STREQ(CBigFile::GetErrorText(-5100, 0x1f), "BigFile Error -5100\tFile cannot be opened.(1f).");
  EXPECT_STREQ(CBigFile::GetErrorText(-5580, 3), "BigFile Error -5580\tUndefined error.");
  // An unknown code, -5000, comes back with the -5580 text and code.
  EXPECT_STREQ(CBigFile::GetErrorText(-5000, 0), "BigFile Error -5580\tUndefined error.");  // the last one again
}

// Damaged archives: every failure is a result of 0 with the code and detail.
TEST(BigFileErrors, DamagedArchivesAreRefused) {
  ScratchDir dir("bigfile_bad");
  tools::BigFileWriter w;
  w.AddFile("a\\b.txt", std::string("hello"), false);
  w.AddFile("c.bin", Random(300, 1), true);
  const Bytes good = w.Build();
  // Copies the good archive and overwrites bytes from position at, so each case damages one field.
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  // Little-endian bytes of v, the byte order the archive's fields are read in below.
  auto le = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  // The directory's offset is the little-endian word in bytes 24 to 27; the item count and the
  // first name length are patched relative to it.
  const uint32_t tree = good[24] | good[25] << 8 | good[26] << 16 | uint32_t(good[27]) << 24;
  struct Case {
    const char* name;
    Bytes data;
    int32_t code, detail;
  } cases[] = {
      {"byte 15 is not 0x1A", patched(15, {0}), -5110, 1},
      {"wrong signature", patched(0, {'Z', 'i', 'p'}), -5110, 1},
      {"header cut short", Bytes(good.begin(), good.begin() + 20), -5110, 1},
      {"tree offset past the end", patched(24, le(0xFFFFFF00)), -5110, 1},
      {"item count too large", patched(tree, le(1000)), -5110, 2},
      {"name length past the end", patched(tree + 4, le(0x7FFFFFFF)), -5110, 3},
      {"directory cut in its file fields", Bytes(good.begin(), good.end() - 6), -5110, 5},
  };
  for (const Case& c : cases) {
    std::string path = dir.Put("bad.bf", c.data);
    CBigFile bf;
    bf.Init(CBigFile::kLibraryVersion);
    EXPECT_EQ(bf.OpenArchive(path.c_str()), 0) << c.name;
    EXPECT_EQ(bf.GetLastError(), c.code) << c.name;
    EXPECT_EQ(bf.GetLastErrorDetail(), c.detail) << c.name;
    // A refused archive must not be left half open.
    EXPECT_FALSE(bf.IsArchiveOpen()) << c.name;
  }
  // Every prefix of the archive opens or fails cleanly.
  for (size_t n = 0; n < good.size(); ++n) {
    std::string path = dir.Put("cut.bf", Bytes(good.begin(), good.begin() + static_cast<long>(n)));
    CBigFile bf;
    bf.Init(CBigFile::kLibraryVersion);
    EXPECT_EQ(bf.OpenArchive(path.c_str()), 0) << n;
  }
}

TEST(BigFileErrors, EntriesOutsideTheFileAndDuplicates) {
  ScratchDir dir("bigfile_bad2");
  tools::BigFileWriter w;
  w.AddFile("x.txt", std::string("0123456789"), false);
  Bytes b = w.Build();
  const uint32_t tree = b[24] | b[25] << 8 | b[26] << 16 | uint32_t(b[27]) << 24;
  // Item: count(4) namelen(4) "x.txt"(5) attr(4) size(4) packed(4) offset(4)
  const size_t sizeAt = tree + 4 + 4 + 5 + 4, offsetAt = sizeAt + 8;
  Bytes big = b;
  // Setting the top byte of the size adds 0x10000000 bytes, far past this small file.
  big[sizeAt + 3] = 0x10;  // a huge size
  Bytes far = b;
  // Setting the third byte of the offset adds 0x100000, 1 MiB past the start.
  far[offsetAt + 2] = 0x10;  // an offset past the end
  for (const Bytes& data : {big, far}) {
    std::string path = dir.Put("o.bf", data);
    CBigFile bf;
    bf.Init(CBigFile::kLibraryVersion);
    // Both archives still open: the entry's range is checked only when the entry is opened,
    // failing with kDetailOutOfFile.
    ASSERT_EQ(bf.OpenArchive(path.c_str()), 1);
    int32_t h;
    EXPECT_EQ(bf.Open("x.txt", &h, CBigFile::kModeBinary), 0);
    EXPECT_EQ(bf.GetLastError(), -5110);
    EXPECT_EQ(bf.GetLastErrorDetail(), CBigFile::kDetailOutOfFile);
  }

  // Two files of one name in one folder fail; a folder and a file may share one.
  auto archive = [](std::vector<std::pair<std::string, uint32_t>> items) {
    Bytes out = {'Z', 'O', 'R', 'L', 'B', 'F', ' ', '-', ' ', '2', '.', '0', '2', '.', '0', 0x1A};
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    put(0), put(0), put(32), put(32);
    put(static_cast<uint32_t>(items.size()));
    for (auto& [name, attr] : items) {
      put(static_cast<uint32_t>(name.size()));
      out.insert(out.end(), name.begin(), name.end());
      put(attr);
      if (attr & 1) put(0);
      else put(0), put(0), put(0);
    }
    return out;
  };
  struct Case {
    Bytes data;
    int32_t result;
  } cases[] = {
      {archive({{"A", 2}, {"a", 2}}), 0},
      {archive({{"A", 1}, {"a", 1}}), 0},
      {archive({{"A", 1}, {"a", 2}}), 1},
      {archive({{"A", 1}, {"a", 2}, {"A", 2}}), 0},
  };
  for (const Case& c : cases) {
    std::string path = dir.Put("d.bf", c.data);
    CBigFile bf;
    bf.Init(CBigFile::kLibraryVersion);
    EXPECT_EQ(bf.OpenArchive(path.c_str()), c.result);
    if (c.result == 1) {
      int32_t h;
      EXPECT_EQ(bf.Open("a", &h, CBigFile::kModeBinary), 1);  // upper-case signature accepted too
      EXPECT_EQ(bf.GetSize(h), 0);
    } else {
      EXPECT_EQ(bf.GetLastErrorDetail(), CBigFile::kDetailDuplicate);
    }
  }
  // Folders nested deeper than the directory stack.
  Bytes deep = {'Z', 'o', 'r', 'l', 'B', 'F', ' ', '-', ' ', '2', '.', '0', '2', '.', '0', 0x1A};
  // Each loop adds a folder named d with an item count of 1, so the 100000 folders nest one inside
  // the next; the final 0 is the innermost folder's empty count.
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) deep.push_back(uint8_t(v >> (8 * i)));
  };
  put(0), put(0), put(32), put(32);
  for (int i = 0; i < 100000; ++i) put(1), put(1), deep.push_back('d'), put(1);
  put(0);
  std::string path = dir.Put("deep.bf", deep);
  CBigFile bf;
  bf.Init(CBigFile::kLibraryVersion);
  EXPECT_EQ(bf.OpenArchive(path.c_str()), 0);
  EXPECT_EQ(bf.GetLastErrorDetail(), CBigFile::kDetailTooDeep);
}

TEST(BigFileErrors, VersionWarningsGoOnAfterTheMessage) {
  ScratchDir dir("bigfile_ver");
  tools::BigFileWriter w;
  w.AddFile("x", std::string("1"), false);
  Bytes b = w.Build();
  // Only the archive's version text changes, and Init is given 2071; both steps must still return
  // 1, with the two warnings printed to stderr.
  b[12] = '3';  // "2.02.0" becomes "2.03.0"
  std::string path = dir.Put("v.bf", b);
  testing::internal::CaptureStderr();
  CBigFile bf;
  EXPECT_EQ(bf.Init(2071), 1);
  EXPECT_EQ(bf.OpenArchive(path.c_str()), 1);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("WARNING...: ZORLBF reports to be at version 2070\nand LIBRARY indicates version 2071."),
            std::string::npos);
  EXPECT_NE(said.find("BIGFILE FILE VERSION WARNING...: Current version : \nZorlBF - 2.02.0\nBigfile version : \n"
                      "ZorlBF - 2.03.0"),
            std::string::npos);
}

}  // namespace

namespace {

// Packing a folder: links that loop are skipped with their reason, the rest
// (a link to a file included) is packed; a link to a folder is not followed.
TEST(BigFilePacking, LinksThatLoopAreSkipped) {
  ScratchDir dir("bfpack");
  const auto tree = dir.path() / "tree";
  dir.Put("tree/a.txt", Bytes{'a', 'b', 'c'});
  dir.Put("tree/sub/b.bin", Bytes{1, 2, 3, 4});
  // self links to itself, l1 and l2 link to each other, sub/up is a folder link to the parent, and
  // again.txt links to a.txt.
  std::filesystem::create_symlink("self", tree / "self");
  std::filesystem::create_symlink("l2", tree / "l1");
  std::filesystem::create_symlink("l1", tree / "l2");
  std::filesystem::create_directory_symlink("..", tree / "sub" / "up");
  std::filesystem::create_symlink("a.txt", tree / "again.txt");

  tools::BigFileWriter writer;
  std::vector<std::string> skipped;
  std::string error;
  ASSERT_TRUE(writer.AddFolder(tree, false, skipped, error)) << error;
  // The three skipped are the looping links; each reason names the tree's path, and up is neither
  // followed nor reported.
  ASSERT_EQ(skipped.size(), 3u);
  for (const std::string& line : skipped) EXPECT_NE(line.find(tree.string()), std::string::npos) << line;
  // a.txt, again.txt and sub's b.bin are the three files packed.
  EXPECT_EQ(writer.FileCount(), 3u);

  const std::string archive = dir.Put("tree.bf", writer.Build());
  CBigFile bf;
  ASSERT_EQ(bf.Init(CBigFile::kLibraryVersion), 1);
  ASSERT_EQ(bf.OpenArchive(archive.c_str()), 1) << bf.GetLastErrorText();
  for (const char* name : {"a.txt", "again.txt", "sub\\b.bin"}) {
    int32_t h = -1;
    EXPECT_EQ(bf.Open(name, &h, CBigFile::kModeBinary), 1) << name;
    bf.Close(h);
  }
  // A folder that cannot be walked is an error.
  EXPECT_FALSE(writer.AddFolder(dir.path() / "missing", false, skipped, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
