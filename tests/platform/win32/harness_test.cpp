// The harness settings on the headless display: the frame limit posts the
// quit message after the N-th present of a real device, and a scripted input
// reaches the window messages and the DirectInput devices frame by frame.
#include "platform/win32/harness.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/win32/key_names.h"
#include "platform/win32/sdl_events.h"
#include "platform/win32/window.h"
#include "platform/win32/frame_clock.h"
#include "platform/win32/millisecond_source.h"
#include "tests/support/scripted_run.h"
#include "tests/platform/d3d9/fixture.h"

namespace harness_test {
namespace {

std::vector<std::string> g_seen;

std::string Hex(WPARAM value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

std::string Point(LPARAM lParam) {
  return std::to_string(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)))) + "," +
         std::to_string(static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))));
}

// The input messages, written the way the cases below expect them.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      g_seen.push_back("move " + Point(lParam) + ((wParam & MK_LBUTTON) ? " held" : ""));
      break;
    case WM_LBUTTONDOWN: g_seen.push_back("left down " + Point(lParam)); break;
    case WM_LBUTTONUP: g_seen.push_back("left up " + Point(lParam)); break;
    case WM_RBUTTONDOWN: g_seen.push_back("right down " + Point(lParam)); break;
    case WM_RBUTTONUP: g_seen.push_back("right up " + Point(lParam)); break;
    case WM_MOUSEWHEEL: g_seen.push_back("wheel " + std::to_string(GET_WHEEL_DELTA_WPARAM(wParam))); break;
    case WM_KEYDOWN: g_seen.push_back("key down " + Hex(wParam)); break;
    case WM_KEYUP: g_seen.push_back("key up " + Hex(wParam)); break;
    case WM_SYSCOMMAND: g_seen.push_back("menu key"); break;
    default: break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class ScriptedInput : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::SetWindowsUseOpenGL(false);
    if (!GetClassInfoA(nullptr, "HarnessTest", nullptr)) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = RecordingProc;
      wc.lpszClassName = "HarnessTest";
      ASSERT_NE(RegisterClassA(&wc), 0);
    }
    script_ = std::filesystem::temp_directory_path() / ("harness_" + std::to_string(getpid()) + ".txt");
  }
  void TearDown() override {
    if (keyboard_) keyboard_->Release();
    if (mouse_) mouse_->Release();
    if (di_) di_->Release();
    if (hwnd_) DestroyWindow(hwnd_);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    unsetenv("ORVEX_INPUT_SCRIPT");
    win32::ResetHarness();
    win32::ResetKeyState();
    std::filesystem::remove(script_);
  }
  void Use(const std::string& script) {
    std::ofstream(script_) << script;
    setenv("ORVEX_INPUT_SCRIPT", script_.c_str(), 1);
    win32::ResetHarness();
  }
  // A shown window with an acquired DirectInput keyboard and mouse.
  void OpenWindow() {
    hwnd_ = CreateWindowExA(0, "HarnessTest", "t", WS_POPUP, 0, 0, 320, 200, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(hwnd_, nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    ASSERT_TRUE(win32::IsAppActive());
    void* out = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr), DI_OK);
    di_ = static_cast<IDirectInput8A*>(out);
    ASSERT_EQ(di_->CreateDevice(GUID_SysKeyboard, &keyboard_, nullptr), DI_OK);
    keyboard_->SetDataFormat(&c_dfDIKeyboard);
    keyboard_->SetCooperativeLevel(hwnd_, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    DIPROPDWORD p{};
    p.diph.dwSize = sizeof p;
    p.diph.dwHeaderSize = sizeof p.diph;
    p.dwData = 64;
    ASSERT_EQ(keyboard_->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
    ASSERT_EQ(keyboard_->Acquire(), DI_OK);
    ASSERT_EQ(di_->CreateDevice(GUID_SysMouse, &mouse_, nullptr), DI_OK);
    mouse_->SetDataFormat(&c_dfDIMouse);
    mouse_->SetCooperativeLevel(hwnd_, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    ASSERT_EQ(mouse_->Acquire(), DI_OK);
  }
  // One frame of a game loop: the messages, then the devices.
  struct Frame {
    std::vector<std::string> messages;
    std::vector<std::string> keys;  // DirectInput records
    std::string mouse;              // DirectInput state: dx dy dz left right
  };
  Frame RunFrame() {
    Frame f;
    g_seen.clear();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    f.messages = g_seen;
    DIDEVICEOBJECTDATA data[16];
    DWORD count = 16;
    EXPECT_EQ(keyboard_->GetDeviceData(sizeof data[0], data, &count, 0), DI_OK);
    for (DWORD i = 0; i < count; ++i)
      f.keys.push_back(Hex(data[i].dwOfs) + (data[i].dwData & 0x80 ? " down" : " up"));
    DIMOUSESTATE state{};
    EXPECT_EQ(mouse_->GetDeviceState(sizeof state, &state), DI_OK);
    std::ostringstream m;
    m << state.lX << " " << state.lY << " " << state.lZ << " " << int(state.rgbButtons[0] != 0) << " "
      << int(state.rgbButtons[1] != 0);
    f.mouse = m.str();
    return f;
  }

  std::filesystem::path script_;
  HWND hwnd_ = nullptr;
  IDirectInput8A* di_ = nullptr;
  IDirectInputDevice8A* keyboard_ = nullptr;
  IDirectInputDevice8A* mouse_ = nullptr;
};

TEST_F(ScriptedInput, EventsReachMessagesAndDevicesBeforeTheirFrame) {
  Use("# a pointer drag, the wheel, keys; lines out of order keep their order within a frame\n"
      "1 move 40 30\n"
      "1 down left\n"
      "\n"
      "2 move 50 25\n"
      "2 up left\n"
      "4 key alt\n"
      "4 key f4\n"
      "3 wheel -2\r\n"
      "3 key space\n"
      "6 down right\n");
  OpenWindow();
  const struct {
    std::vector<std::string> messages;
    std::vector<std::string> keys;
    const char* mouse;
  } frames[] = {
      {{}, {}, "0 0 0 0 0"},
      {{"move 40,30", "left down 40,30"}, {}, "40 30 0 1 0"},
      {{"move 50,25 held", "left up 50,25"}, {}, "10 -5 0 0 0"},
      {{"wheel -240", "key down 0x20"}, {"0x39 down"}, "0 0 -240 0 0"},
      {{"key up 0x20", "key down 0x12", "key down 0x73"}, {"0x39 up", "0x38 down", "0x3E down"}, "0 0 0 0 0"},
      {{"key up 0x73", "key up 0x12"}, {"0x3E up", "0x38 up"}, "0 0 0 0 0"},  // the chord ends as fingers leave it
      {{"right down 50,25"}, {}, "0 0 0 0 1"},
      {{}, {}, "0 0 0 0 1"},
  };
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    Frame f = RunFrame();
    EXPECT_EQ(f.messages, frames[i].messages);
    EXPECT_EQ(f.keys, frames[i].keys);
    EXPECT_EQ(f.mouse, frames[i].mouse);
    // The key state is the one the game polls during the frame.
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE) != 0, i == 3);
    EXPECT_EQ(GetAsyncKeyState(VK_MENU) != 0, i == 4);
    win32::OnFramePresented();
  }
}

TEST_F(ScriptedInput, MovesAreCountedFromTheProgramsOwnPointer) {
  // A program that keeps its own pointer (here at 100, 50, moved by the
  // program itself) gets the relative part that brings it to the script's
  // position; two moves of one frame add up to the last.
  static int32_t px = 100, py = 50;
  win32::SetScriptPointerSource([](int32_t& x, int32_t& y) {
    x = px;
    y = py;
  });
  Use("1 move 40 30\n2 move 10 10\n2 move 30 20\n");
  OpenWindow();
  EXPECT_EQ(RunFrame().mouse, "0 0 0 0 0");
  win32::OnFramePresented();
  EXPECT_EQ(RunFrame().mouse, "-60 -20 0 0 0");
  win32::OnFramePresented();
  px = 200, py = 100;  // the program centred its pointer meanwhile
  EXPECT_EQ(RunFrame().mouse, "-170 -80 0 0 0");
  win32::SetScriptPointerSource(nullptr);
}

TEST_F(ScriptedInput, EventsWaitForAWindowAndFrameZeroComesFirst) {
  Use("0 key a\n");
  // Pumping with no window leaves the events waiting.
  ASSERT_TRUE(win32::EnsureVideo());
  win32::PumpSdlEvents();
  OpenWindow();
  Frame f = RunFrame();
  EXPECT_EQ(f.messages, std::vector<std::string>{"key down 0x41"});
  EXPECT_EQ(f.keys, std::vector<std::string>{"0x1E down"});
}

TEST_F(ScriptedInput, LinesThatCannotBeReadGiveOneErrorLineEachAndAreSkipped) {
  Use("1 key space\n"
      "1 click left\n"
      "one move 1 2\n"
      "1 move 1\n"
      "1 move 1 2 3\n"
      "1 down middle\n"
      "1 key Space\n"
      "1 key ax\n"  // named, but no key of this keyboard sends it
      "1 wheel 1.5\n"
      "-1 wheel 1\n"
      "1 key a\n");
  testing::internal::CaptureStderr();
  OpenWindow();
  RunFrame();
  std::istringstream errors(testing::internal::GetCapturedStderr());
  std::vector<std::string> lines;
  for (std::string line; std::getline(errors, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 9u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find("ORVEX_INPUT_SCRIPT"), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find(":" + std::to_string(i + 2) + ":"), std::string::npos) << lines[i];
  }
  EXPECT_NE(lines[0].find("\"1 click left\""), std::string::npos) << lines[0];
  win32::OnFramePresented();
  // The readable lines around them still play.
  EXPECT_EQ(RunFrame().messages, (std::vector<std::string>{"key down 0x20", "key down 0x41"}));
}

TEST_F(ScriptedInput, AMissingScriptSaysSoOnce) {
  setenv("ORVEX_INPUT_SCRIPT", "no/such/script.txt", 1);
  win32::ResetHarness();
  testing::internal::CaptureStderr();
  OpenWindow();
  RunFrame();
  RunFrame();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ORVEX_INPUT_SCRIPT: cannot open \"no/such/script.txt\"\n");
}

// Every named key that this keyboard has goes to its SDL key and back.
TEST(KeyNames, ScanCodesOfTheKeyTableTravelThroughTheSdlKeys) {
  for (const win32::KeyName& key : win32::kKeyNames) {
    const int sdl = win32::SdlScancodeFromDirectInputKey(key.scanCode);
    if (sdl != SDL_SCANCODE_UNKNOWN) {
      EXPECT_EQ(win32::DirectInputKeyFromSdl(sdl), key.scanCode) << key.name;
    }
  }
  for (const char* name : {"escape", "a", "space", "f4", "f15", "enter", "numpadEnter", "up", "rightAlt",
                           "appMenu", "control", "alt", "shift"})
    EXPECT_NE(win32::SdlScancodeFromDirectInputKey(win32::kKeyNames[win32::FindKeyName(name)].scanCode),
              SDL_SCANCODE_UNKNOWN)
        << name;
  EXPECT_EQ(win32::FindKeyName("f4"), 61);
  EXPECT_EQ(win32::FindKeyName("F4"), -1);
  EXPECT_EQ(win32::FindKeyName(nullptr), -1);
}

class FrameLimit : public d3d9_test::DeviceTest {
 protected:
  void SetUp() override {
    setenv("ORVEX_FRAMES", "3", 1);
    win32::ResetHarness();
    DeviceTest::SetUp();
  }
  void TearDown() override {
    DeviceTest::TearDown();
    unsetenv("ORVEX_FRAMES");
    win32::ResetHarness();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  bool QuitPosted() {
    MSG msg{};
    if (!PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
    EXPECT_EQ(msg.wParam, 0u) << "the exit code";
    return true;
  }
};

TEST_F(FrameLimit, TheNthPresentPostsTheQuitMessageOnce) {
  for (int frame = 1; frame <= 5; ++frame) {
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(QuitPosted(), frame == 3) << "after present " << frame;
  }
  EXPECT_EQ(win32::GetPresentedFrameCount(), 5u);
}

TEST_F(FrameLimit, TheScreenshotIsTheLimitsFrameOrTheLastAsTheDeviceGoesAndShotsKeepTheirFrames) {
  // Frame n is cleared to its own colour; the script keeps frame 2 in a
  // file of its own, ORVEX_SCREENSHOT the limit's frame (3) only.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("harness_shots_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path script = dir / "input.txt", last = dir / "last.ppm", two = dir / "frame two.ppm";
  std::ofstream(script) << "2 shot " << two.string() << "\n";
  setenv("ORVEX_INPUT_SCRIPT", script.c_str(), 1);
  setenv("ORVEX_SCREENSHOT", last.c_str(), 1);
  win32::ResetHarness();
  // The red channel of the first pixel of a kept picture.
  const auto red = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maximum = 0;
    in >> magic >> w >> h >> maximum;
    in.get();
    return magic == "P6" ? in.get() : -1;
  };
  const D3DCOLOR colours[] = {0xFF100000, 0xFF200000, 0xFF300000};
  for (int frame = 1; frame <= 3; ++frame) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, colours[frame - 1], 1, 0);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(std::filesystem::exists(last), frame == 3) << "after present " << frame;
  }
  EXPECT_EQ(red(two), 0x20);
  EXPECT_EQ(red(last), 0x30);
  // A run that ends before its limit keeps its last frame as the device goes.
  std::filesystem::remove(last);
  setenv("ORVEX_FRAMES", "10", 1);
  win32::ResetHarness();
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF400000, 1, 0);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_FALSE(std::filesystem::exists(last));
  Destroy();
  EXPECT_EQ(red(last), 0x40);
  unsetenv("ORVEX_SCREENSHOT");
  unsetenv("ORVEX_INPUT_SCRIPT");
  std::filesystem::remove_all(dir);
}

TEST(FrameLimitSetting, ANumberThatCannotBeReadIsReportedAndIgnored) {
  for (const char* value : {"0", "-3", "ten", "3x"}) {
    setenv("ORVEX_FRAMES", value, 1);
    win32::ResetHarness();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) win32::OnFramePresented();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("ORVEX_FRAMES: \"") + value + "\" is not a number of frames\n");
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << value;
  }
  unsetenv("ORVEX_FRAMES");
  win32::ResetHarness();
}

}  // namespace

namespace {

TEST(FrameLog, EachPresentWritesItsNumberAndTwoRisingClocks) {
  const std::filesystem::path log =
      std::filesystem::temp_directory_path() / ("harness_frames_" + std::to_string(getpid()) + ".txt");
  setenv("ORVEX_FRAME_LOG", log.c_str(), 1);
  win32::ResetHarness();
  for (int i = 0; i < 3; ++i) win32::OnFramePresented();
  unsetenv("ORVEX_FRAME_LOG");
  win32::ResetHarness();  // closes the log
  std::ifstream in(log);
  std::vector<long long> numbers, walls, cpus;
  for (long long n, wall, cpu; in >> n >> wall >> cpu;) {
    numbers.push_back(n);
    walls.push_back(wall);
    cpus.push_back(cpu);
  }
  std::filesystem::remove(log);
  EXPECT_EQ(numbers, (std::vector<long long>{1, 2, 3}));
  ASSERT_EQ(walls.size(), 3u);
  EXPECT_LE(walls[0], walls[2]);
  EXPECT_LE(cpus[0], cpus[2]);
  EXPECT_GT(walls[0], 0);
}

}  // namespace

namespace {

int64_t Counter() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A scripted run's clocks keep the frames' time: the performance counter
// and the multimedia time start at the same reading in every run, stand
// still between presents however long a frame takes, and move on by 1/60 s
// a present (60 presents, one second). A frame that reads the clock a
// hundred thousand times is waiting for it, and then finds it moving, by the same
// readings on any machine. Without a script both are the real clocks.
TEST(FrameClock, AScriptedRunsClocksMoveOnlyWithThePresents) {
  constexpr int64_t kSecond = 1000000000;
  int64_t start = 0;
  for (int run = 0; run < 2; ++run) {
    platformtest::CScriptedRun scripted;
    SleepMs(20 * run);
    if (run == 0) start = Counter();
    EXPECT_EQ(Counter(), start) << "every run starts at the same reading";
    EXPECT_EQ(int64_t(timeGetTime()), start / 1000000);
    SleepMs(30);
    EXPECT_EQ(Counter(), start) << "the clock waits for the next present";
    scripted.Present();
    const int64_t first = Counter();
    EXPECT_EQ(first - start, kSecond / 60);
    scripted.Present(59);
    EXPECT_EQ(Counter() - start, kSecond);
    EXPECT_EQ(int64_t(timeGetTime()) - start / 1000000, 1000);
  }
  {
    platformtest::CScriptedRun scripted;
    // A long frame that does not wait on the clock (a level loading) keeps it.
    SleepMs(100);
    EXPECT_EQ(Counter(), start);
    // One that does finds it moving after a hundred thousand readings, a
    // microsecond a reading.
    for (int i = 1; i < 100000; ++i) Counter();
    EXPECT_EQ(Counter() - start, 1000);
    for (int i = 0; i < 998; ++i) Counter();
    EXPECT_EQ(Counter() - start, 1000000);
    scripted.Present();
    EXPECT_EQ(Counter() - start, 1000000 + kSecond / 60) << "the wait's time is kept";
  }

  win32::OnFramePresented();
  const int64_t real = Counter();
  const DWORD realMs = timeGetTime();
  SleepMs(60);
  EXPECT_GE(Counter() - real, 60000000);
  EXPECT_GE(timeGetTime() - realMs, 60u);
}

// The hooks of the other platform modules run at a scripted run's presents,
// after the clock moved on, in their slots' order; not in other runs.
std::vector<std::string> g_hookCalls;
void SoundHook() { g_hookCalls.push_back("sound " + std::to_string(Counter())); }
void TimersHook() { g_hookCalls.push_back("timers " + std::to_string(Counter())); }

// The frame clock is in place at the first reading of either clock, on
// whatever thread and before anything asked the harness: a counter that
// changed source after a task had read it would jump, back if the machine
// has been up longer than the frame clock's start, and that task would wait
// for good.
TEST(FrameClock, TheFirstReadingAlreadyFollowsTheFrames) {
  int64_t start = 0;
  {
    platformtest::CScriptedRun scripted;
    start = Counter();
  }
  const auto script = std::filesystem::temp_directory_path() / ("orvex_first_" + std::to_string(getpid()) + ".txt");
  std::ofstream(script) << "1000000 move 1 1\n";
  setenv("ORVEX_INPUT_SCRIPT", script.c_str(), 1);
  for (bool counterFirst : {true, false}) {
    SCOPED_TRACE(counterFirst ? "the counter first" : "the multimedia time first");
    win32::ResetHarness();
    int64_t first = 0;
    std::thread reader([&] { first = counterFirst ? Counter() : int64_t(timeGetTime()) * 1000000; });
    reader.join();
    EXPECT_EQ(first, start);
    platformtest::CScriptedRun::Present();
    EXPECT_EQ(Counter() - start, 1000000000 / 60);
  }
  unsetenv("ORVEX_INPUT_SCRIPT");
  win32::ResetHarness();
  std::filesystem::remove(script);
}

TEST(FrameClock, HooksRunAtAScriptedRunsPresents) {
  g_hookCalls.clear();
  win32::SetFrameClockHook(win32::FrameClockSlot::kTimers, &TimersHook);
  win32::SetFrameClockHook(win32::FrameClockSlot::kSound, &SoundHook);
  win32::ResetHarness();
  win32::OnFramePresented();
  EXPECT_FALSE(win32::FrameClockRuns());
  EXPECT_TRUE(g_hookCalls.empty());
  {
    platformtest::CScriptedRun scripted;
    EXPECT_TRUE(win32::FrameClockRuns());
    const int64_t before = Counter();
    scripted.Present();
    const std::string after = std::to_string(before + 1000000000 / 60);
    EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"sound " + after, "timers " + after}));
  }
  win32::SetFrameClockHook(win32::FrameClockSlot::kSound, nullptr);
  win32::SetFrameClockHook(win32::FrameClockSlot::kTimers, nullptr);
}

}  // namespace

namespace {

// A frame the game ends without presenting it (a level change, a skipped
// frame) is a scene with no present inside, and the task loop then waits for
// the clock: the scene's end moves it by the wait's microsecond at once,
// instead of after a hundred thousand readings of the loop. A scene that
// presented leaves the clock to its present.
class UnpresentedScene : public d3d9_test::DeviceTest {};

TEST_F(UnpresentedScene, MovesAScriptedRunsClockByTheWaitsStep) {
  constexpr int64_t kStep = 1000, kFrame = 1000000000 / 60;
  platformtest::CScriptedRun scripted;
  const int64_t start = Counter();
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  EXPECT_EQ(Counter(), start);
  ASSERT_EQ(dev_->EndScene(), D3D_OK);
  EXPECT_EQ(Counter() - start, kStep) << "the wait ends at its first reading";
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_EQ(dev_->EndScene(), D3D_OK);
  EXPECT_EQ(Counter() - start, kStep + kFrame) << "a presented frame moves it by a frame alone";
  ASSERT_EQ(dev_->BeginScene(), D3D_OK);
  ASSERT_EQ(dev_->EndScene(), D3D_OK);
  EXPECT_EQ(Counter() - start, 2 * kStep + kFrame);
}

}  // namespace
}  // namespace harness_test
