#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <string>

TEST(WindowsRand, MatchesTheMicrosoftSequence) {
  win32::srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int value : expected) EXPECT_EQ(win32::rand(), value);
}

TEST(CommandLine, QuotesArgumentsWithBlanksAndEmptyOnes) {
  const char* argv[] = {"/opt/my game/orvex", "-a", "two words", "", "tab\there"};
  win32::SetProcessArguments(5, argv);
  EXPECT_EQ(std::string(GetCommandLineA()),
            "\"/opt/my game/orvex\" -a \"two words\" \"\" \"tab\there\"");
}

TEST(PerformanceCounter, UsesAnInjectedSourceAndOneGigahertz) {
  LARGE_INTEGER f{}, c{};
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, 1000000000LL);
  win32::SetCounterSource([]() -> int64_t { return 0x100000005LL; });
  ASSERT_TRUE(QueryPerformanceCounter(&c));
  EXPECT_EQ(c.QuadPart, 0x100000005LL);
  win32::SetCounterSource(nullptr);
}
