// The core's display set-up on the real headless display: the sizes of the
// configuration, the write-back of the screen depth, the subclassed window,
// the game clock and dropped files through it, and whole runs that end
// through the window's close box and through Alt+F4.
#include "engine/base/application.h"
#include "engine/core/core.h"
#include "engine/base/input.h"
#include "engine/base/task.h"
#include "engine/render/display.h"
#include "platform/win32/sdl_window.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/engine/files/test_util.h"

namespace core_display_test {
namespace {

// The clock test drives this value through TestCounter; in its numbers, 2'000'000'000 ticks read
// as 2.0 seconds of game time.
int64_t g_counter = 0;
int64_t TestCounter() { return g_counter; }

// Records each batch of dropped files as one entry, so a test can check both how many batches came
// and the order of the files within each.
class CDisplayCore : public CCore {
 public:
  void OnDropFiles(const std::vector<std::string>& files) override { drops.push_back(files); }
  std::vector<std::vector<std::string>> drops;
};

// Each test gets its own scratch home through ORVEX_HOME. TearDown removes the counter source, the
// core and the display, then drains the messages left behind, so nothing from one test's window
// reaches the next test.
class CoreDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = scratch_.path();
    setenv("ORVEX_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    win32::SetCounterSource(nullptr);
    SetCoreInstance(nullptr);
    CDisplay::Destroy();
    Drain();
    unsetenv("ORVEX_HOME");
  }
  // Dispatches queued messages until the queue is empty; the SDL events the tests push reach the
  // core's window procedure only through this.
  static void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // The configuration is written before the core is built, because the constructor reads it. The
  // core is installed as the instance, so GetCore and Option see this one.
  CDisplayCore* MakeCore(const std::string& config) {
    std::ofstream(home_ / "config.ini") << config;
    auto* core = new CDisplayCore();
    SetCoreInstance(core);
    return core;
  }
  std::string Option(const char* key) {
    std::string value;
    GetCore()->GetOption(key, value);
    return value;
  }
  // Made again by the run tests' children, which remove theirs as they end.
  files_test::ScratchDir scratch_{"coredisp"};
  std::filesystem::path home_;
};

TEST_F(CoreDisplay, ScreenResolutionSelectsTheDisplaySize) {
  struct Case {
    const char* value;
    int width, height;
  };
  // Resolution "4" falls back to 640 x 480, the same as a missing key; the nullptr case writes an
  // empty configuration.
  for (const Case& c : {Case{"3", 1280, 960}, Case{"1", 800, 600}, Case{"4", 640, 480}, Case{nullptr, 640, 480}}) {
    SCOPED_TRACE(c.value ? c.value : "missing");
    CCore* core = MakeCore(c.value ? std::string("[OPTION]\nbScreenResolution=") + c.value + "\n" : "");
    EXPECT_TRUE(core->InitDisplay());
    EXPECT_TRUE(core->IsActive());
    EXPECT_EQ(core->GetScreenWidth(), c.width);
    EXPECT_EQ(core->GetScreenHeight(), c.height);
    ASSERT_NE(CDisplay::GetSettings(), nullptr);
    EXPECT_EQ(int(CDisplay::GetSettings()->width), c.width);
    EXPECT_EQ(int(CDisplay::GetSettings()->height), c.height);
    // The back-buffer and depth surfaces borrow the device's objects.
    EXPECT_EQ(core->GetBackBufferSurface().GetDeviceSurface(), CDisplay::GetRenderTarget(0));
    EXPECT_EQ(core->GetDepthSurface().GetDeviceSurface(), CDisplay::GetDepthStencil());
    EXPECT_EQ(core->GetBackBufferSurface().width, c.width);
    EXPECT_FALSE(core->GetBackBufferSurface().OwnsDeviceObjects());
    // Each case takes down its core and display before the next one, so every InitDisplay starts
    // from no display.
    SetCoreInstance(nullptr);
    CDisplay::Destroy();
    Drain();
  }
}

TEST_F(CoreDisplay, WindowedSetUpWritesTheScreenDepthBackAndSubclassesOnce) {
  CCore* core = MakeCore("[OPTION]\nbUseHardware=1\n");
  core->InitDisplay();
  // With no bUse32BitsScreen key, a hardware set-up picks the 16-bit screen and writes "0" back to
  // the option, while the work surface stays 32-bit with alpha.
  EXPECT_EQ(core->GetScreenFormat(), CPixelFormat(CPixelFormat::R5G6B5));
  EXPECT_EQ(Option("bUse32BitsScreen"), "0");
  EXPECT_EQ(core->GetWorkSurfaceFormat(), CPixelFormat(CPixelFormat::A8R8G8B8));
  HWND window = core->GetWindowHandle();
  ASSERT_EQ(window, CDisplay::GetWindowHandle());
  EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&CoreWindowProc));
  EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & LONG_PTR(WS_SYSMENU));
  // The window procedure that was replaced. If a second set-up subclassed again, this would become
  // CoreWindowProc itself, and the NE check below catches that.
  const WNDPROC previous = core->GetPreviousWindowProc();
  ASSERT_NE(previous, nullptr);
  EXPECT_NE(previous, &CoreWindowProc);
  // A second set-up reconfigures the display and keeps the first subclass.
  core->SetOption("bUse32BitsScreen", "1");
  core->SetOption("bUseHardware", "0");
  core->InitDisplay();
  EXPECT_EQ(core->GetScreenFormat(), CPixelFormat(CPixelFormat::X8R8G8B8));
  EXPECT_EQ(Option("bUse32BitsScreen"), "1");
  EXPECT_EQ(core->GetWorkSurfaceFormat(), CPixelFormat(CPixelFormat::X8R8G8B8));
  EXPECT_EQ(core->GetPreviousWindowProc(), previous);
  EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&CoreWindowProc));
}

TEST_F(CoreDisplay, ClockAndDroppedFilesThroughTheDisplayWindow) {
  CDisplayCore* core = MakeCore("");
  core->InitDisplay();
  HWND window = core->GetWindowHandle();
  win32::SetCounterSource(&TestCounter);
  // Trace: activation at 50e9, deactivation 2e9 later counts 2 s, then 10e9 pass while inactive.
  // Reactivating leaves the clock at 2.0, because inactive time is not counted.
  g_counter = 50'000'000'000;
  SendMessageA(window, WM_ACTIVATEAPP, 1, 0);
  g_counter += 2'000'000'000;
  SendMessageA(window, WM_ACTIVATEAPP, 0, 0);
  g_counter += 10'000'000'000;
  SendMessageA(window, WM_ACTIVATEAPP, 1, 0);
  EXPECT_DOUBLE_EQ(core->GetGameTime(), 2.0);

  const uint32_t id = SDL_GetWindowID(win32::GetSdlWindow(window));
  // The file name is copied with SDL_strdup, since the receiver of an SDL drop event frees it with
  // SDL_free. The window id routes the event to the display window.
  auto push = [&](uint32_t type, const char* file) {
    SDL_Event e{};
    e.type = type;
    e.drop.windowID = id;
    e.drop.file = file ? SDL_strdup(file) : nullptr;
    SDL_PushEvent(&e);
  };
  // Begin and complete bracket the batch, so the three files arrive in a single OnDropFiles call,
  // in the order they were pushed.
  push(SDL_DROPBEGIN, nullptr);
  push(SDL_DROPFILE, "/data/one.sav");
  push(SDL_DROPFILE, "/data/two.sav");
  push(SDL_DROPFILE, "/data/three.sav");
  push(SDL_DROPCOMPLETE, nullptr);
  Drain();
  ASSERT_EQ(core->drops.size(), 1u);
  EXPECT_EQ(core->drops[0], (std::vector<std::string>{"/data/one.sav", "/data/two.sav", "/data/three.sav"}));
}

// Only window and key events get the display window's id; events of any other type are pushed as
// given.
void PushToDisplayWindow(SDL_Event e) {
  const uint32_t id = SDL_GetWindowID(win32::GetSdlWindow(CDisplay::GetWindowHandle()));
  if (e.type == SDL_WINDOWEVENT) e.window.windowID = id;
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) e.key.windowID = id;
  SDL_PushEvent(&e);
}

// The test's death assertion matches this stderr line, which proves the end callback ran before
// the child exited.
int32_t EndCallback(CApplication&) {
  std::fputs("end callback ran\n", stderr);
  return 0;
}

// The close event is only queued here; the application's own loop handles it after this callback
// returns.
int32_t StartAndClose(CApplication&) {
  GetCore()->InitDisplay();
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  PushToDisplayWindow(e);
  return 0;
}

int32_t StartAndPressAltF4(CApplication&) {
  GetCore()->InitDisplay();
  // The keyboard is read once the application is active and its devices
  // acquired: the keys go in only then.
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  PushToDisplayWindow(focus);
  // Waits at most 200 rounds of 5 ms for the display to become active; the keys pushed before that
  // would be lost.
  for (int i = 0; i < 200 && !CDisplay::IsActive(); ++i) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(5);
  }
  // The hook checks on key release, so F4 is released last, with Alt still down.
  g_keyboard.keyUpHook = CInputFunctionHook(&CheckQuitKey);
  for (auto [scancode, down] : {std::pair{SDL_SCANCODE_LALT, true}, std::pair{SDL_SCANCODE_F4, true},
                                std::pair{SDL_SCANCODE_F4, false}}) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = scancode;
    PushToDisplayWindow(e);
  }
  return 0;
}

// A frame loop of the smallest kind: a task that presents at every step.
int32_t PresentStep(CTask*) {
  CDisplay::Present();
  return 0;
}

int32_t StartPresenting(CApplication&) {
  GetCore()->InitDisplay();
  // Static, so the task outlives this start callback and keeps presenting on every step of the
  // run.
  static CTask presenter;
  presenter.m_stepCallback = CTaskFunctionCallback(&PresentStep);
  presenter.Start();
  return 0;
}

int32_t StartPresentingAndWatchAltF4(CApplication& application) {
  // The hook is installed before the loop starts, so keys from the input script are seen from the
  // first frame.
  g_keyboard.keyUpHook = CInputFunctionHook(&CheckQuitKey);
  StartPresenting(application);
  // Run directly, the application has no show command: the window gets the
  // focus as a window manager would give it.
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  PushToDisplayWindow(focus);
  return 0;
}

void RunGame(CApplicationFunctionCallback::Function start, const std::filesystem::path& home) {
  // A hung child is ended by the alarm's signal rather than exiting with code 0, so the test fails
  // instead of hanging.
  alarm(60);
  std::ofstream(home / "config.ini") << "";
  SetCoreInstance(new CCore());
  SetStartCallback(CCallbackHolder<CApplication&>() = CApplicationFunctionCallback(start));
  SetEndCallback(CCallbackHolder<CApplication&>() = CApplicationFunctionCallback(EndCallback));
  char name[] = "game";
  char* argv[] = {name, nullptr};
  GetApplication().Run(1, argv);
}

TEST_F(CoreDisplay, ARunEndsWithCodeZeroWhenTheWindowCloses) {
  // The threadsafe style runs the test binary again for the child, so the child sets up its own
  // display instead of inheriting the parent's.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunGame(&StartAndClose, home_), ::testing::ExitedWithCode(0), "end callback ran");
}

TEST_F(CoreDisplay, ARunEndsWithCodeZeroOnAltF4) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunGame(&StartAndPressAltF4, home_), ::testing::ExitedWithCode(0), "end callback ran");
}

// The harness settings drive a whole run: a frame limit ends it as a closed
// window does, and a scripted Alt+F4 reaches the engine's key state.
TEST_F(CoreDisplay, ARunEndsWithCodeZeroAfterItsFrameLimit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Read by the child's run; it is unset afterwards in the parent, so later tests do not inherit
  // the frame limit.
  setenv("ORVEX_FRAMES", "5", 1);
  EXPECT_EXIT(RunGame(&StartPresenting, home_), ::testing::ExitedWithCode(0), "end callback ran");
  unsetenv("ORVEX_FRAMES");
}

TEST_F(CoreDisplay, AScriptedAltF4EndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path script = home_ / "input.txt";
  // The run reads this file through ORVEX_INPUT_SCRIPT; the Alt and F4 lines supply the key
  // presses that end it.
  std::ofstream(script) << "3 move 10 10\n4 key alt\n4 key f4\n";
  setenv("ORVEX_INPUT_SCRIPT", script.c_str(), 1);
  EXPECT_EXIT(RunGame(&StartPresentingAndWatchAltF4, home_), ::testing::ExitedWithCode(0), "end callback ran");
  unsetenv("ORVEX_INPUT_SCRIPT");
}

}  // namespace
}  // namespace core_display_test
