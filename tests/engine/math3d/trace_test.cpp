#include "engine/math3d/trace.h"

#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_sent;
void Capture(const char* text) { g_sent.emplace_back(text); }
std::vector<std::string> g_debug;
void CaptureDebug(const char* text) { g_debug.emplace_back(text); }

class TraceOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sent.clear();
    g_debug.clear();
    win32::SetDebugOutputSink(CaptureDebug);
    previous_ = SetTraceCallback(Capture);
  }
  void TearDown() override {
    SetTraceCallback(previous_);
    win32::SetDebugOutputSink(nullptr);
  }
  TraceCallback previous_ = nullptr;
};

TEST_F(TraceOutput, StreamSendsWholeLines) {
  using V = std::vector<std::string>;
  TraceStream << "Missing : " << "Scp\\a.scp" << '\n';
  EXPECT_EQ(g_sent, (V{"Missing : Scp\\a.scp\n"}));
  g_sent.clear();
  TraceStream << "one\ntwo\n";
  EXPECT_EQ(g_sent, (V{"one\n", "two\n"}));
  g_sent.clear();
  TraceStream << "partial" << std::flush;  // a flush sends nothing
  EXPECT_TRUE(g_sent.empty());
  TraceStream << " line" << std::endl;
  EXPECT_EQ(g_sent, (V{"partial line\n"}));
  EXPECT_TRUE(g_debug.empty());  // the callback replaces the debugger output
}

TEST_F(TraceOutput, LongLinesGoOutInChunksWithoutLosingCharacters) {
  std::string line;
  for (int i = 0; i < 2500; ++i) line += static_cast<char>('a' + i % 26);
  TraceStream << line << '\n';
  ASSERT_EQ(g_sent.size(), 3u);
  EXPECT_EQ(g_sent[0].size(), 1023u);
  EXPECT_EQ(g_sent[1].size(), 1023u);
  EXPECT_EQ(g_sent[0] + g_sent[1] + g_sent[2], line + "\n");
}

TEST_F(TraceOutput, FormatsCutAndDestinationsSwitch) {
  Trace("CSpr :: %s\n", "DrawFront");
  const std::string big(2000, 'z');
  Trace("%s", big.c_str());
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0], "CSpr :: DrawFront\n");
  EXPECT_EQ(g_sent[1], std::string(511, 'z'));

  EXPECT_EQ(GetTraceCallback(), Capture);
  EXPECT_EQ(SetTraceCallback(nullptr), Capture);  // back to the debugger output
  TraceStream << "Error\n";
  Trace("x%d", 1);
  EXPECT_EQ(g_debug, (std::vector<std::string>{"Error\n", "x1"}));
  EXPECT_EQ(g_sent.size(), 2u);
}

}  // namespace
