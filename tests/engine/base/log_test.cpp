#include "engine/base/log.h"

#include "engine/base/config.h"
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_debug;
void CaptureDebug(const char* text) { g_debug.emplace_back(text); }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << "the file is written in text mode: CR LF";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class Log : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("log_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    setenv("ORVEX_HOME", dir_.c_str(), 1);  // no config.ini
    GetCoreConfig()->SetLogFlag(true);
    g_debug.clear();
    win32::SetDebugOutputSink(CaptureDebug);
  }
  void TearDown() override {
    win32::SetDebugOutputSink(nullptr);
    GetCoreConfig()->SetLogFlag(false);
    unsetenv("ORVEX_HOME");
    std::filesystem::remove_all(dir_);
  }
  // Opens the log and forgets the banner, so a test sees only its own lines.
  std::filesystem::path OpenQuiet() {
    const auto path = dir_ / "report.log";
    OpenLog(path.c_str(), true, true);
    std::filesystem::resize_file(path, 0);
    g_debug.clear();
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(Log, OpenEmptiesTheFileAndWritesTheBanner) {
  const auto path = dir_ / "report.log";
  std::ofstream(path) << "old contents\n";
  EXPECT_TRUE(OpenLog(path.c_str(), true, true));
  const auto lines = Lines(ReadFile(path));
  ASSERT_EQ(lines.size(), 5u);
  const std::string frame = "//=====================================================//";
  EXPECT_EQ(lines[0], frame);
  EXPECT_EQ(lines[1].substr(0, 2), "//");
  EXPECT_NE(lines[1], frame);
  EXPECT_EQ(lines[2], frame);
  // "// Debugging : " and the ctime date, e.g. "Mon Dec 14 05:37:27 2026".
  ASSERT_EQ(lines[3].size(), 15u + 24u) << lines[3];
  EXPECT_EQ(lines[3].substr(0, 15), "// Debugging : ");
  EXPECT_EQ(lines[3][15 + 3], ' ');
  EXPECT_EQ(lines[3][15 + 13], ':');
  EXPECT_EQ(lines[4], frame);
  // The debugger sees the same five lines; the date line brings its own feed.
  ASSERT_GE(g_debug.size(), 5u);
  EXPECT_EQ(g_debug[0], frame);
  EXPECT_EQ(g_debug[1], "\n");
}

TEST_F(Log, AddsExactlyOneLineFeed) {
  struct Case {
    const char* format;
    const char* arg;
    const char* file;                    // what the file receives (text mode)
    std::vector<std::string> debugger;   // the debugger output calls
  };
  const Case cases[] = {
      {"abc %s", "x", "abc x\r\n", {"abc x", "\n"}},
      {"abc %s\n", "x", "abc x\r\n", {"abc x\n"}},
      {"%s", "", "\r\n", {"", "\n"}},           // formats to nothing: an empty line
      {"two\nlines%s", "", "two\r\nlines\r\n", {"two\nlines", "\n"}},
      {"", "", "", {}},                       // an empty format is ignored
      {nullptr, "", "", {}},                  // and so is a null one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format ? c.format : "(null)");
    const auto path = OpenQuiet();
    LogMessage(c.format, c.arg);
    EXPECT_EQ(ReadFile(path), c.file);
    EXPECT_EQ(g_debug, c.debugger);
  }
}

TEST_F(Log, GateOffWritesNothing) {
  const auto path = OpenQuiet();
  LogMessage("before");
  GetCoreConfig()->SetLogFlag(false);
  LogMessage("hidden %d", 1);
  EXPECT_TRUE(OpenLog(path.c_str(), true, true));  // neither empties nor writes
  const auto other = dir_ / "other.log";
  EXPECT_TRUE(OpenLog(other.c_str(), true, true));
  EXPECT_EQ(ReadFile(path), "before\r\n");
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(g_debug, (std::vector<std::string>{"before", "\n"}));
}

TEST_F(Log, OutputSwitches) {
  const auto path = dir_ / "report.log";
  // A null path stops file output; the debugger flag still counts.
  OpenLog(path.c_str(), true, true);
  OpenLog(nullptr, true, false);
  std::filesystem::resize_file(path, 0);
  g_debug.clear();
  LogMessage("line");
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_TRUE(g_debug.empty());

  // File only.
  OpenLog(path.c_str(), true, false);
  std::filesystem::resize_file(path, 0);
  LogMessage("line");
  EXPECT_EQ(ReadFile(path), "line\r\n");
  EXPECT_TRUE(g_debug.empty());

  // A folder that does not exist: the line is lost, nothing breaks.
  const auto missing = dir_ / "nowhere" / "report.log";
  OpenLog(missing.c_str(), true, true);
  LogMessage("lost");
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(g_debug.empty());
}

TEST_F(Log, OverlongTextAndPathAreContained) {
  const auto path = OpenQuiet();
  const std::string big(100000, 'x');
  LogMessage("%s", big.c_str());
  EXPECT_EQ(ReadFile(path), std::string(65535, 'x') + "\r\n");

  // A path that does not fit the 260-byte buffer is not cut into another
  // name: the log keeps to the debugger output.
  const std::string longPath = (dir_ / std::string(300, 'p')).string();
  g_debug.clear();
  EXPECT_TRUE(OpenLog(longPath.c_str(), true, true));
  LogMessage("after");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);  // report.log only
  EXPECT_EQ(g_debug.back(), "\n");
  EXPECT_EQ(g_debug[g_debug.size() - 2], "after");
}

}  // namespace
