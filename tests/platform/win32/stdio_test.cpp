#include "platform/win32/msvcrt_stdio.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class MsvcrtStdio : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("stdio_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Make(const std::string& bytes, const char* name = "f.txt") {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  std::string Slurp(const char* name = "f.txt") {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path dir_;
};

std::string ReadAll(win32::FILE* f) {
  std::string out;
  char buf[3];
  size_t n;
  while ((n = win32::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

TEST_F(MsvcrtStdio, TextAndBinaryReads) {
  struct Case {
    const char* mode;
    std::string in, out;
    long endTell;
  } cases[] = {
      {"rt", "a\r\nb\rc\r\n", "a\nb\rc\n", 8},
      {"r", "x\r\n\r\ny\r", "x\n\ny\r", 7},
      {"rt", "ab\x1A" "cd", "ab", 2},  // text reads stop at 0x1A
      {"rb", "a\r\nb\x1A" "c", "a\r\nb\x1A" "c", 6},
      {"rt", "", "", 0},
  };
  for (const Case& c : cases) {
    win32::FILE* f = win32::fopen(Make(c.in).c_str(), c.mode);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), c.out) << c.mode << " " << c.in;
    EXPECT_EQ(win32::ftell(f), c.endTell) << c.in;
    EXPECT_TRUE(win32::feof(f));
    EXPECT_FALSE(win32::ferror(f));
    win32::fclose(f);
  }
}

TEST_F(MsvcrtStdio, FgetsReportsEndWithUnterminatedLastLine) {
  win32::FILE* f = win32::fopen(Make("one\r\ntwo").c_str(), "rt");
  char line[16];
  ASSERT_NE(win32::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "one\n");
  EXPECT_FALSE(win32::feof(f));
  ASSERT_NE(win32::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "two");
  EXPECT_TRUE(win32::feof(f));
  EXPECT_EQ(win32::fgets(line, sizeof line, f), nullptr);
  win32::fclose(f);
}

TEST_F(MsvcrtStdio, SeeksFromEachOriginCountRawBytes) {
  win32::FILE* f = win32::fopen(Make("0\r\n3456789").c_str(), "rt");
  struct Step {
    LONG offset;
    int origin, result;
    LONG tell;
    int next;
  } steps[] = {
      {1, SEEK_SET, 0, 1, '\n'}, {2, SEEK_CUR, 0, 5, '5'}, {-2, SEEK_END, 0, 8, '8'},
      {0, SEEK_END, 0, 10, EOF}, {-1, SEEK_SET, -1, 10, EOF}, {4, SEEK_END, 0, 14, EOF},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(win32::fseek(f, s.offset, s.origin), s.result) << s.offset << "/" << s.origin;
    EXPECT_EQ(win32::ftell(f), s.tell);
    EXPECT_EQ(win32::fgetc(f), s.next);
  }
  win32::fclose(f);
}

TEST_F(MsvcrtStdio, TextWritesAndAppend) {
  std::string path = Make("");
  win32::FILE* f = win32::fopen(path.c_str(), "wt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(win32::fwrite("a\nb", 1, 3, f), 3u);
  EXPECT_EQ(win32::fputc('\n', f), '\n');
  EXPECT_EQ(win32::fprintf(f, "%d\n", 42), 3);
  EXPECT_EQ(win32::fgetc(f), EOF);  // not open for reading
  EXPECT_EQ(win32::fclose(f), 0);
  EXPECT_EQ(Slurp(), "a\r\nb\r\n42\r\n");

  f = win32::fopen(path.c_str(), "a+b");
  EXPECT_EQ(win32::fseek(f, 0, SEEK_SET), 0);
  EXPECT_EQ(win32::fgetc(f), 'a');
  EXPECT_EQ(win32::fputs("z\n", f), 0);  // appends whatever the position
  win32::fclose(f);
  EXPECT_EQ(Slurp(), "a\r\nb\r\n42\r\nz\n");
}

TEST_F(MsvcrtStdio, SetmodeAndDuplicatedDescriptors) {
  win32::FILE* f = win32::fopen(Make("ab\r\ncd\r\nef").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(win32::fread(buf, 1, 4, f), 4u);
  EXPECT_EQ(std::string(buf, 4), "ab\r\n");
  EXPECT_EQ(win32::_setmode(win32::_fileno(f), win32::_O_TEXT), win32::_O_BINARY);
  EXPECT_EQ(win32::fread(buf, 1, 3, f), 3u);
  EXPECT_EQ(std::string(buf, 3), "cd\n");
  EXPECT_EQ(win32::ftell(f), 8);

  // A second stream on a duplicated descriptor reads on its own position.
  win32::FILE* g = win32::_fdopen(win32::_dup(win32::_fileno(f)), "rb");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(win32::fseek(g, 0, SEEK_SET), 0);
  EXPECT_EQ(win32::fgetc(g), 'a');
  EXPECT_EQ(win32::fgetc(f), 'e');
  EXPECT_EQ(win32::fgetc(g), 'b');
  EXPECT_EQ(win32::_setmode(-1, win32::_O_TEXT), -1);
  EXPECT_EQ(win32::_setmode(win32::_fileno(g), 3), -1);
  win32::fclose(g);
  win32::fclose(f);
}

TEST_F(MsvcrtStdio, OpenFailures) {
  Make("x", "Name.TXT");
  EXPECT_EQ(win32::fopen((dir_ / "missing").c_str(), "rb"), nullptr);
  EXPECT_EQ(win32::fopen(dir_.c_str(), "r"), nullptr);  // a folder never opens
  // Nor a named pipe, for reading or writing: refused at once, not waited on.
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(win32::fopen((dir_ / "pipe").c_str(), "rb"), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(win32::fopen((dir_ / "pipe").c_str(), "wb"), nullptr);
  EXPECT_EQ(win32::fopen((dir_ / "Name.TXT").c_str(), "q"), nullptr);
  win32::FILE* f = win32::fopen((dir_.string() + "\\name.txt").c_str(), "r");  // any case, backslash
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(win32::fgetc(f), 'x');
  win32::fclose(f);
}

}  // namespace
