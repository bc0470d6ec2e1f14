#include "engine/base/application.h"

#include "engine/base/exception.h"
#include "engine/base/task.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& line, int32_t capacity = kMaxArguments) {
  std::vector<char> buffer(line.size() + 1, '\x7f');
  std::vector<char*> table(static_cast<size_t>(capacity) + 1, nullptr);
  const int32_t count = SplitCommandLine(line.c_str(), buffer.data(), table.data(), capacity);
  EXPECT_LE(count, capacity);
  EXPECT_EQ(table[static_cast<size_t>(capacity)], nullptr);  // never past the table
  return std::vector<std::string>(table.begin(), table.begin() + count);
}

TEST(ArgumentSplit, SplitsLikeTheWindowsEntry) {
  using V = std::vector<std::string>;
  const struct {
    const char* line;
    V args;
  } cases[] = {
      {"", {}},
      {" \t  \t", {}},                                   // only blanks and tabs
      {"prog", {"prog"}},
      {"\"C:\\Program Files\\x.exe\" -w", {"C:\\Program Files\\x.exe", "-w"}},
      {"a\tb  c", {"a", "b", "c"}},
      {"\"a b\"c", {"a b", "c"}},                        // a closing quote ends the argument
      {"a\"b c\"d", {"ab", "cd"}},                       // inner quotes are dropped, not grouping
      {"x \"\" y", {"x", "", "y"}},                      // two quotes: one empty argument
      {"x y   \t", {"x", "y"}},                          // trailing blanks add nothing
      {"x \"rest of  the\tline", {"x", "rest of  the\tline"}},  // unterminated quote
      {"\"a\"\"b\"", {"a", "b"}},
      {"\"\"", {""}},
      {"\"", {""}},
      {"a\\\"b", {"a\\b"}},                              // no escape character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Split(c.line), c.args);
  }
}

TEST(ArgumentSplit, KeepsTheFirst256Arguments) {
  std::string line = "prog";
  for (int i = 1; i < 300; ++i) line += " a" + std::to_string(i);
  const auto args = Split(line);
  ASSERT_EQ(args.size(), 256u);
  EXPECT_EQ(args[255], "a255");
  EXPECT_EQ(Split("a b c", 2), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(Split("a b", 0).empty());
}

// ---- The run function: every path ends the process, so each runs in a child.

int32_t PrintStart(CApplication&) {
  std::fprintf(stderr, "[start]");
  return 0;
}
int32_t PrintEnd(CApplication&) {
  std::fprintf(stderr, "[end]");
  return 0;
}
int32_t PrintError(const std::exception& e) {
  std::fprintf(stderr, "[error:%s]", e.what());
  return 0;
}
int32_t ThrowStd(CApplication&) { throw std::logic_error("bad"); }
int32_t ThrowEngine(CApplication&) { throw Halvane::CException("engine"); }
int32_t ExitFromStart(CApplication& app) {
  std::fprintf(stderr, "[start]");
  app.ExitApplication(3);
}

CTask g_task;
int g_steps = 0;
int32_t TwoSteps(CTask* t) {
  std::fprintf(stderr, "[step]");
  if (++g_steps == 2) t->Stop();
  return 0;
}
int32_t StartTask(CApplication&) {
  std::fprintf(stderr, "[start]");
  g_task.m_stepCallback = CTaskFunctionCallback(TwoSteps);
  g_task.Start();
  return 0;
}
int32_t PrintArgs(CApplication& app) {
  std::fprintf(stderr, "[n=%d 1=%s 2=%s find=%d,%d,%d out=%s|%s env=%s|%s]", app.GetArgCount(), app.GetArg(1).c_str(),
               app.GetArg(2).c_str(), app.FindArg("-x"), app.FindArg("nope"), app.FindArg(""),
               app.GetArg(-1).c_str(), app.GetArg(app.GetArgCount()).c_str(), app.GetEnvValue("ORVEX_TEST_VALUE").c_str(),
               app.GetEnvValue("ORVEX_TEST_UNSET").c_str());
  return 0;
}

[[noreturn]] void RunWith(CApplicationRegistration::AppFunction start, CApplicationRegistration::AppFunction end,
                          CApplicationRegistration::ErrorFunction error) {
  CApplicationRegistration registration(start, end, error);
  char prog[] = "prog";
  char* table[] = {prog};
  CApplication app;
  app.Run(1, table);
}

TEST(Run, CallsStartLoopAndEndThenExitsWithZeroOrTheErrorsCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    CApplicationRegistration::AppFunction start;
    int code;
    const char* output;
  } cases[] = {
      {StartTask, 0, "^\\[start\\]\\[step\\]\\[step\\]\\[end\\]$"},
      {nullptr, 0, "^\\[end\\]$"},  // no start callback: an empty loop
      {ExitFromStart, 3, "^\\[start\\]\\[end\\]$"},
      {ThrowStd, kErrorExitCode, "^\\[error:bad\\]$"},  // the end callback is skipped
      {ThrowEngine, kErrorExitCode, "^\\[error:engine\\]$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(RunWith(c.start, PrintEnd, PrintError), ::testing::ExitedWithCode(c.code), c.output);
  }
  // Nothing registered at all: still a clean exit.
  EXPECT_EXIT(RunWith(nullptr, nullptr, nullptr), ::testing::ExitedWithCode(0), "^$");
}

// The threads of the process as it exits, after the program's end.
void PrintThreadsAtExit() {
  int threads = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) threads += task.is_directory();
  std::fprintf(stderr, "[threads:%d]", threads);
}
void IdleTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
int32_t StartATimerAndExit(CApplication& app) {
  std::atexit(PrintThreadsAtExit);
  timeSetEvent(1, 0, &IdleTick, 0, TIME_PERIODIC);
  app.ExitApplication(0);
  return 0;
}

// A timer still running when the program exits: its thread is ended before
// the exit, so that a sanitizer's exit checks find the main thread alone.
TEST(Run, TheProgramExitsWithItsMainThreadAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunWith(StartATimerAndExit, nullptr, nullptr), ::testing::ExitedWithCode(0), "^\\[threads:1\\]$");
}

TEST(Run, EntrySplitsTheProcessCommandLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* argv[] = {"/opt/my game/prog", "two words", "-x", ""};
  auto entry = [&] {
    setenv("ORVEX_TEST_VALUE", "v", 1);
    unsetenv("ORVEX_TEST_UNSET");
    win32::SetProcessArguments(4, argv);
    CApplicationRegistration registration(PrintArgs, nullptr, nullptr);
    WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
  };
  EXPECT_EXIT(entry(), ::testing::ExitedWithCode(0),
              "^\\[n=4 1=two words 2=-x find=2,-1,3 out=\\| env=v\\|\\]$");
}

TEST(Registration, InstallsTheGamesFunctions) {
  {
    CApplicationRegistration registration(PrintStart, PrintEnd, PrintError);
    EXPECT_TRUE(GetStartCallback());
    EXPECT_TRUE(GetEndCallback());
    EXPECT_TRUE(GetErrorCallback());
  }
  CApplicationRegistration none(nullptr, nullptr, nullptr);
  EXPECT_FALSE(GetStartCallback());
  EXPECT_FALSE(GetEndCallback());
  EXPECT_FALSE(GetErrorCallback());
}

}  // namespace
