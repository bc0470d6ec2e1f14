// The input recorder: recording the state's changes, the file format,
// replaying a file in time order, the combined delayed-echo mode, and
// recordings that are missing, empty or cut short.
#include "engine/base/input_recorder.h"

#include "engine/base/input.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

uint32_t g_now = 0;
uint32_t TestNow() { return g_now; }

constexpr int32_t kKeyA = 30;  // engine indices whose platform keys the tests choose
constexpr int32_t kKeyB = 31;
constexpr int32_t kPlatformA = 100;
constexpr int32_t kPlatformB = 101;

class InputRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("recorder_" + std::to_string(getpid()));
    std::filesystem::create_directories(home_);
    // Without a loader the recorder opens the name as a path: the
    // recordings are looked up in the test's folder.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(home_);
    g_now = 1000;
    CInputRecorder::SetTimeSource(&TestNow);
    ResetInput();
    g_keyboard.keyMap[kKeyA] = kPlatformA;
    g_keyboard.keyMap[kKeyB] = kPlatformB;
  }
  void TearDown() override {
    CInputRecorder::SetTimeSource(nullptr);
    ResetInput();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(home_);
  }
  static void ResetInput() {
    for (auto& k : g_keyboard.keyMap) k = 0;
    for (auto& k : g_keyboard.keyDown) k = 0;
    for (auto& k : g_keyboard.toggle) k = 0;
    g_mouse.x = g_mouse.y = g_mouse.deltaX = g_mouse.deltaY = 0;
    g_mouse.buttons = 0;
  }
  static std::string Event(uint8_t kind, uint8_t key, int32_t a, int32_t b, uint32_t time) {
    uint8_t bytes[CInputEvent::kSize];
    CInputEvent event;
    event.kind = kind;
    event.key = key;
    event.a = a;
    event.b = b;
    event.time = time;
    event.Write(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
  }
  void Put(const char* name, const std::string& bytes) { std::ofstream(home_ / name, std::ios::binary) << bytes; }
  std::string Get(const char* name) {
    std::ifstream in(home_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path home_;
  std::filesystem::path previous_;
};

TEST_F(InputRecorderTest, RecordsChangesAndWritesTheFile) {
  g_keyboard.keyDown[kPlatformB] = 1;  // held before the start: not an event
  g_mouse.x = 50;
  CInputRecorder recorder;
  recorder.StartRecording(false);
  EXPECT_TRUE(recorder.IsRecording());
  g_now = 1040;
  // Two keys in one frame: two events with one time, in ascending index order.
  g_keyboard.keyDown[kPlatformB] = 0;
  g_keyboard.keyDown[kPlatformA] = 1;
  recorder.Update(0);
  g_now = 1100;
  g_mouse.deltaX = 7;  // motion alone is not recorded without the motion flag
  recorder.Update(0);
  g_now = 1150;
  g_mouse.buttons = kMouseLeft;
  g_mouse.deltaX = -3;
  g_mouse.deltaY = 4;
  recorder.Update(0);
  recorder.Update(0);  // nothing changed
  recorder.Save((home_ / "take.rec").c_str());
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_EQ(Get("take.rec"), Event(1, kKeyA, 1, 0, 40) + Event(1, kKeyB, 0, 0, 40) +
                                 Event(2, kMouseLeft, -3, 4, 150) + std::string(16, '\0'));
}

TEST_F(InputRecorderTest, MotionFlagRecordsMotionAlone) {
  CInputRecorder recorder;
  recorder.StartRecording(true);
  g_now = 1010;
  g_mouse.deltaY = -9;
  recorder.Update(0);
  ASSERT_EQ(recorder.GetEvents().size(), 1u);
  EXPECT_EQ(recorder.GetEvents()[0].kind, CInputEvent::kMouse);
  EXPECT_EQ(recorder.GetEvents()[0].b, -9);
}

TEST_F(InputRecorderTest, ReplaysEventsWhenTheirTimeHasCome) {
  Put("seq.rec", Event(1, kKeyA, 1, 0, 0) + Event(2, kMouseRight, 30, -20, 100) + Event(1, kKeyA, 0, 0, 250) +
                     std::string(16, '\0'));
  g_mouse.x = 400;
  g_mouse.y = 300;
  CInputRecorder recorder;
  recorder.Play("SEQ.rec");
  ASSERT_TRUE(recorder.IsPlaying());
  recorder.Update(0);  // time 0: the key goes down
  EXPECT_EQ(g_keyboard.keyDown[kPlatformA], 1);
  EXPECT_EQ(g_mouse.x, 400);
  g_now = 1099;
  recorder.Update(0);
  EXPECT_EQ(g_mouse.buttons, 0);
  g_now = 1100;
  recorder.Update(0);
  EXPECT_EQ(g_mouse.buttons, kMouseRight);
  EXPECT_EQ(g_mouse.x, 430);
  EXPECT_EQ(g_mouse.y, 280);
  EXPECT_EQ(g_mouse.deltaX, 30);
  EXPECT_EQ(g_mouse.deltaY, -20);
  g_now = 2000;
  recorder.Update(0);  // the release inverts the toggle entry, then the end event stops
  EXPECT_EQ(g_keyboard.keyDown[kPlatformA], 0);
  EXPECT_EQ(g_keyboard.toggle[kPlatformA], 1);
  EXPECT_FALSE(recorder.IsPlaying());
}

TEST_F(InputRecorderTest, ReplayedPositionStaysInsideTheReplayArea) {
  Put("edge.rec", Event(2, 0, -500, 9000, 0) + Event(2, 0, 2000000000, -2000000000, 0) +
                      Event(2, 0, 2000000000, 0, 0) + std::string(16, '\0'));
  g_mouse.x = 10;
  g_mouse.y = 10;
  CInputRecorder recorder;
  recorder.Play("edge.rec");
  recorder.Update(0);
  EXPECT_EQ(g_mouse.x, CInputRecorder::kReplayWidth - 1);  // no overflow on the way
  EXPECT_EQ(g_mouse.y, 0);
  EXPECT_FALSE(recorder.IsPlaying());
}

TEST_F(InputRecorderTest, UnusualFiles) {
  CInputRecorder recorder;
  // Missing: stays idle.
  recorder.Play("missing.rec");
  EXPECT_FALSE(recorder.IsPlaying());
  recorder.Play(nullptr);
  EXPECT_FALSE(recorder.IsPlaying());
  // Only the end event: plays nothing, stops at the first update.
  Put("empty.rec", std::string(16, '\0'));
  recorder.Play("empty.rec");
  EXPECT_TRUE(recorder.IsPlaying());
  recorder.Update(0);
  EXPECT_FALSE(recorder.IsPlaying());
  // Cut short: the whole events play, the partial one is dropped.
  Put("cut.rec", Event(1, kKeyB, 1, 0, 0) + std::string(7, '\x02'));
  recorder.Play("cut.rec");
  recorder.Update(0);
  EXPECT_EQ(g_keyboard.keyDown[kPlatformB], 1);
  EXPECT_FALSE(recorder.IsPlaying());
  // An engine index whose platform key lies outside the tables changes nothing.
  g_keyboard.keyMap[40] = 100000;
  Put("odd.rec", Event(1, 40, 1, 0, 0) + Event(7, 0, 0, 0, 0) + std::string(16, '\0'));
  recorder.Play("odd.rec");
  recorder.Update(0);
  EXPECT_FALSE(recorder.IsPlaying());
}

TEST_F(InputRecorderTest, FailedSaveKeepsRecording) {
  CInputRecorder recorder;
  recorder.StartRecording(false);
  recorder.Save((home_ / "no" / "such" / "dir.rec").c_str());
  EXPECT_TRUE(recorder.IsRecording());
  ASSERT_EQ(recorder.GetEvents().size(), 1u);  // the end event was appended
  recorder.Save(nullptr);
  EXPECT_FALSE(recorder.IsRecording());
}

TEST_F(InputRecorderTest, CombinedModeEchoesMotionAfterTheDelay) {
  g_mouse.x = 100;
  g_mouse.y = 100;
  CInputRecorder recorder;
  recorder.StartRecordingEx(true, 200, false);
  EXPECT_TRUE(recorder.IsRecording());
  EXPECT_TRUE(recorder.IsPlaying());
  g_now = 1010;
  g_mouse.deltaX = 5;
  g_mouse.deltaY = 0;
  recorder.Update(0);
  EXPECT_EQ(g_mouse.deltaX, 0);  // not yet: the echo waits 200 ms
  g_now = 1209;
  g_mouse.deltaX = 0;
  recorder.Update(0);
  EXPECT_EQ(g_mouse.deltaX, 0);
  g_now = 1210;
  recorder.Update(0);
  EXPECT_EQ(g_mouse.deltaX, 5);
  EXPECT_EQ(g_mouse.x, 105);
  g_now = 1300;
  recorder.Update(0);
  EXPECT_EQ(g_mouse.deltaX, 0);
  EXPECT_EQ(g_mouse.x, 105);  // the echoed position stays
  // A second combined start is ignored; Save ends the mode.
  recorder.StartRecordingEx(false, 0, true);
  recorder.Save(nullptr);
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_FALSE(recorder.IsPlaying());
}

TEST_F(InputRecorderTest, CombinedStartKeepsARecordingAlreadyRunning) {
  CInputRecorder recorder;
  recorder.StartRecording(false);
  g_now = 1040;
  g_keyboard.keyDown[kPlatformA] = 1;
  recorder.Update(0);
  ASSERT_EQ(recorder.GetEvents().size(), 1u);
  g_now = 1100;
  recorder.StartRecordingEx(true, 0, false);
  EXPECT_TRUE(recorder.IsRecording());
  EXPECT_TRUE(recorder.IsPlaying());
  recorder.Save((home_ / "kept.rec").c_str());
  // The event and its time from the first start are kept.
  EXPECT_EQ(Get("kept.rec"), Event(1, kKeyA, 1, 0, 40) + std::string(16, '\0'));
}

}  // namespace
