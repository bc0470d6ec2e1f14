/*
 * Tests the engine window over its SDL and Win32 platform layer. Create must register a class,
 * store the object pointer in the window's extra bytes and size the client area, and a second
 * Create must restyle the same window. The window procedure is driven with system-command, size
 * and min-max messages, both with and without its object. PumpDefaultStep turns queued SDL events
 * into activation, global keyboard and mouse state, and presents. The tests share the message
 * queue, the pump task and the g_keyboard and g_mouse globals, so the fixture's TearDown resets
 * each of them.
 */
#include "engine/base/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/base/application.h"
#include "engine/base/input.h"
#include "platform/win32/sdl_events.h"
#include "platform/win32/sdl_window.h"

namespace {

// Counts PresentFrame calls so a test can see when a pump step painted.
struct FakeDisplay : IWindowDisplayDevice {
  int presents = 0;
  void PresentFrame() override { ++presents; }
};

// Overrides the activation hook and the display device, so tests can count activations and
// presents without a real renderer.
class TestWindow : public CWindow {
 public:
  int activations = 0;
  FakeDisplay display;
  void OnActivate() override { ++activations; }
  IWindowDisplayDevice* GetDisplayDevice() override { return &display; }
};

// Closing the engine's window posts the quit message, as its procedure does
// on destruction; a test that closes one takes the message out of the queue
// so that the next test's pump does not end the process.
void DrainMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

class EngineWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::SetWindowsUseOpenGL(false);
    settings.flags = 0;
    settings.width = 640;
    settings.height = 480;
    // The title also becomes the class name that the first test looks up.
    window.Create(settings, "Engine window test");
    ASSERT_NE(window.GetHandle(), nullptr);
  }
  void TearDown() override {
    window.Close();
    DrainMessages();
    // The window's pump task runs for the program's life: it leaves the
    // scheduler as the test found it.
    CWindow::GetPumpTask().Stop();
    // Pump steps write these globals, so each test starts from empty keyboard and mouse states.
    g_keyboard = CKeyboardState{};
    g_mouse = CMouseState{};
  }
  // Looks up the SDL window behind the engine handle, so pushed events carry this window's id.
  uint32_t Id() { return SDL_GetWindowID(win32::GetSdlWindow(window.GetHandle())); }
  // Only queues the event; nothing changes until the next PumpDefaultStep reads it.
  void PushWindowEvent(uint8_t kind) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = kind;
    SDL_PushEvent(&e);
  }
  void PushKey(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = Id();
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  }
  CWindowSettings settings;
  TestWindow window;
};

TEST_F(EngineWindow, CreationRegistersTheClassAndSizesTheClientArea) {
  HWND h = window.GetHandle();
  EXPECT_EQ(CWindow::GetCurrent(), &window);
  EXPECT_TRUE(window.Exists());
  EXPECT_FALSE(window.IsCreating());
  EXPECT_TRUE(window.ReadsMessageInput());
  WNDCLASSA wc{};
  ASSERT_TRUE(GetClassInfoA(nullptr, "Engine window test", &wc));
  EXPECT_EQ(wc.style, 0x23u);
  EXPECT_EQ(wc.lpfnWndProc, EngineWindowProc);
  EXPECT_EQ(wc.cbWndExtra, 8);
  // Extra window bytes at offset 0 hold the CWindow pointer that the procedure reads back; the
  // fallback test clears this slot.
  EXPECT_EQ(GetWindowLongA(h, 0), reinterpret_cast<LONG_PTR>(static_cast<CWindow*>(&window)));
  DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                     WS_POPUP),
            WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX);
  RECT client{};
  GetClientRect(h, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  const RECT& r = window.GetClientRectangle();
  EXPECT_EQ(r.right - r.left, 640);
  EXPECT_EQ(r.bottom - r.top, 480);
  EXPECT_GE(r.left, 0) << "kept inside the work area";
  EXPECT_TRUE(CWindow::GetPumpTask().IsScheduled());
  EXPECT_EQ(g_keyboard.keyMap[30], 'A') << "the Windows key map";
  // Mouse bounds are inclusive: a 640 x 480 client area gives right 639 and bottom 479.
  EXPECT_EQ(g_mouse.bounds.bottom, 479);
  EXPECT_EQ(g_mouse.bounds.right, 639);
}

TEST_F(EngineWindow, ASecondCreateRestylesTheSameWindowWithoutShowingIt) {
  HWND h = window.GetHandle();
  ShowWindow(h, SW_HIDE);
  // With the full-screen flag the client area takes the screen size, while the mouse bounds still
  // follow the 800-pixel width in the settings (799).
  CWindowSettings full{kWindowFullScreen, 800, 600};
  window.Create(full, "Another title");
  EXPECT_EQ(window.GetHandle(), h);
  EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)), WS_POPUP);
  RECT client{};
  GetClientRect(h, &client);
  EXPECT_EQ(client.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(client.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_STREQ(window.m_className, "Another title");
  // The restyle keeps the first class: none is registered under the new title, even though
  // m_className now holds it.
  EXPECT_FALSE(GetClassInfoA(nullptr, "Another title", nullptr)) << "no new class";
  EXPECT_EQ(g_mouse.bounds.right, 799);
}

TEST(EngineWindowTitle, ALongTitleIsCutForTheClassAndWindowName) {
  win32::SetWindowsUseOpenGL(false);
  // 300 characters: the class name and window text are expected to be cut to 255, while
  // m_className keeps pointing at the full string.
  std::string title(300, 't');
  CWindow window;
  window.Create(CWindowSettings{0, 320, 240}, title.c_str());
  std::string cut(255, 't');
  EXPECT_TRUE(GetClassInfoA(nullptr, cut.c_str(), nullptr));
  char text[512] = {};
  EXPECT_EQ(GetWindowTextA(window.GetHandle(), text, sizeof text), 255);
  EXPECT_EQ(window.m_className, title.c_str()) << "the class name points at the title";
  window.Close();
  DrainMessages();
  CWindow::GetPumpTask().Stop();
}

TEST_F(EngineWindow, FullScreenRefusesMovingSizingAndTheMenu) {
  HWND h = window.GetHandle();
  const WPARAM commands[] = {SC_SIZE, SC_MOVE, SC_MAXIMIZE, SC_KEYMENU, SC_MONITORPOWER};
  // In a windowed window each command goes on to the procedure's default handling; once restyled
  // to full screen, each one is swallowed with 1.
  for (WPARAM c : commands) EXPECT_EQ(SendMessageA(h, WM_SYSCOMMAND, c, 0), 0) << c;
  window.Create(CWindowSettings{kWindowFullScreen, 640, 480}, "Engine window test");
  for (WPARAM c : commands) EXPECT_EQ(SendMessageA(h, WM_SYSCOMMAND, c, 0), 1) << c;
  // The procedure refuses SC_KEYMENU even when its low bits are set.
  EXPECT_EQ(SendMessageA(h, WM_SYSCOMMAND, SC_KEYMENU | 0x3, 0), 1) << "low bits are ignored";
}

TEST_F(EngineWindow, SizeMessagesSetTheMinimisedFlag) {
  HWND h = window.GetHandle();
  const struct {
    WPARAM kind;
    bool minimised;
  } steps[] = {{SIZE_MINIMIZED, true}, {SIZE_MAXHIDE, true}, {SIZE_RESTORED, false},
               {SIZE_MAXSHOW, false}, {SIZE_MINIMIZED, true}, {SIZE_MAXIMIZED, false}};
  for (const auto& s : steps) {
    EXPECT_EQ(SendMessageA(h, WM_SIZE, s.kind, 0), 0);
    EXPECT_EQ(window.IsMinimized(), s.minimised) << s.kind;
  }
  MINMAXINFO info{};
  EXPECT_EQ(SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
  RECT outer{};
  GetWindowRect(h, &outer);
  // The min-max answer pins the maximum width and minimum height to the current outer rectangle.
  EXPECT_EQ(info.ptMaxTrackSize.x, outer.right - outer.left);
  EXPECT_EQ(info.ptMinTrackSize.y, outer.bottom - outer.top);
}

TEST_F(EngineWindow, WithoutItsObjectTheProcedureFallsBackToTheDefaults) {
  HWND h = window.GetHandle();
  // With the pointer slot zeroed, messages get default answers, the flag and the activation hook
  // stay untouched, and WM_DESTROY still posts the quit.
  SetWindowLongA(h, 0, 0);
  EXPECT_EQ(SendMessageA(h, WM_SETCURSOR, 0, 0), 1);
  EXPECT_EQ(SendMessageA(h, WM_ERASEBKGND, 0, 0), 1);
  EXPECT_EQ(SendMessageA(h, WM_ENTERMENULOOP, 0, 0), 1);
  EXPECT_EQ(SendMessageA(h, WM_EXITMENULOOP, 0, 0), 1);
  SendMessageA(h, WM_SIZE, SIZE_MINIMIZED, 0);
  SendMessageA(h, WM_ACTIVATEAPP, 1, 0);
  EXPECT_FALSE(window.IsMinimized());
  EXPECT_EQ(window.activations, 0);
  SendMessageA(h, WM_DESTROY, 0, 0);
  MSG msg{};
  bool quit = false;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) quit = quit || msg.message == WM_QUIT;
  EXPECT_TRUE(quit);
  // Puts the pointer back, so TearDown's Close reaches the object again.
  SetWindowLongA(h, 0, reinterpret_cast<LONG_PTR>(static_cast<CWindow*>(&window)));
}

TEST_F(EngineWindow, PumpStepsActivateReadKeysAndPaint) {
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  // Gaining focus activates the window and calls OnActivate once.
  PumpDefaultStep(nullptr);
  EXPECT_TRUE(window.IsActive());
  EXPECT_EQ(window.activations, 1);

  // Leftover values from an earlier frame, which the step must zero before it reads its events.
  g_mouse.deltaX = 9;
  g_mouse.wheelDelta = 3;
  PushKey(SDL_SCANCODE_A, true);
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  PumpDefaultStep(nullptr);
  EXPECT_EQ(g_mouse.deltaX, 0) << "each step reports only its own motion";
  EXPECT_EQ(g_mouse.wheelDelta, 0);
  // Scancode A arrives as engine key 30, whose key-map entry is 'A'.
  EXPECT_TRUE(IsKeyDown(30));
  EXPECT_EQ(g_keyboard.lastKey, 'A');
  EXPECT_EQ(window.display.presents, 1);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = Id();
  wheel.wheel.y = -2;
  SDL_PushEvent(&wheel);
  PumpDefaultStep(nullptr);
  EXPECT_EQ(g_mouse.wheelDelta, -2);

  // Forcing the creating flag stops the exposed event from presenting.
  window.m_bCreating = 1;
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  PumpDefaultStep(nullptr);
  EXPECT_EQ(window.display.presents, 1) << "no presentation while creating";
  window.m_bCreating = 0;

  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushKey(SDL_SCANCODE_A, false);
  // Minimising and losing focus in one step deactivates the window (the second OnActivate call)
  // and skips the key-up; every step while inactive yields once, as the two counts show.
  uint64_t yields = win32::GetYieldCount();
  PumpDefaultStep(nullptr);
  EXPECT_TRUE(window.IsMinimized());
  EXPECT_FALSE(window.IsActive());
  EXPECT_EQ(window.activations, 2);
  EXPECT_TRUE(IsKeyDown(30)) << "keys are not read while inactive";
  EXPECT_EQ(win32::GetYieldCount(), yields + 1) << "an inactive pump gives up its time slice";
  PumpDefaultStep(nullptr);
  EXPECT_EQ(win32::GetYieldCount(), yields + 2);
}

int32_t EndCallback(CApplication&) {
  // Prints the marker that the death test matches on stderr.
  std::fputs("end callback ran\n", stderr);
  return 0;
}

TEST(EngineWindowDeathTest, ClosingTheWindowEndsTheProgramWithCodeZero) {
  // The threadsafe style re-runs the test binary for the child, so the child sets up its own
  // window.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child pushes a close event and enters the task loop. The test passes only if the process
  // exits with 0 after the end callback; if the loop returns, the child exits with 3 instead.
  EXPECT_EXIT(
      {
        alarm(20);
        win32::SetWindowsUseOpenGL(false);
        SetEndCallback(CCallbackHolder<CApplication&>() = CFunctionCallback<CApplication&>(EndCallback));
        CWindow window;
        window.Create(CWindowSettings{0, 320, 240}, "Closing");
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(win32::GetSdlWindow(window.GetHandle()));
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&e);
        RunTaskLoop();
        std::fputs("the loop returned\n", stderr);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "end callback ran");
}

}  // namespace

namespace {
TEST_F(EngineWindow, MessageKeysTranslateToCharacters) {
  // With the US layout, Shift+2 translates to '@' while lastKey keeps the unshifted '2'.
  win32::SetKeyboardLayout("us");
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  PushKey(SDL_SCANCODE_LSHIFT, true);
  PushKey(SDL_SCANCODE_2, true);
  PumpDefaultStep(nullptr);
  EXPECT_EQ(g_keyboard.lastKey, '2');
  EXPECT_TRUE(IsKeyDown(123)) << "Shift arrives as the generic key";
  EXPECT_EQ(TranslateKeyToChar(), '@');
  PushKey(SDL_SCANCODE_LSHIFT, false);
  PushKey(SDL_SCANCODE_F1, true);
  PumpDefaultStep(nullptr);
  // F1 has no character, so translation answers 0.
  EXPECT_EQ(TranslateKeyToChar(), 0);
  PushKey(SDL_SCANCODE_F1, false);
  PushKey(SDL_SCANCODE_2, false);
  PumpDefaultStep(nullptr);

  // Accented letters travel as signed bytes: é (0xE9) is -23, Ö (0xD6) -42.
  const struct {
    const char* layout;
    bool shift;
    SDL_Scancode key;
    int expected;
  } accented[] = {
      {"fr", false, SDL_SCANCODE_2, -23},
      {"de", true, SDL_SCANCODE_SEMICOLON, -42},
  };
  // Each case presses and releases within two steps, so no key stays down for the next case; the
  // US layout is set back at the end for later tests.
  for (const auto& c : accented) {
    SCOPED_TRACE(c.layout);
    win32::SetKeyboardLayout(c.layout);
    if (c.shift) PushKey(SDL_SCANCODE_LSHIFT, true);
    PushKey(c.key, true);
    PumpDefaultStep(nullptr);
    EXPECT_EQ(TranslateKeyToChar(), c.expected);
    PushKey(c.key, false);
    if (c.shift) PushKey(SDL_SCANCODE_LSHIFT, false);
    PumpDefaultStep(nullptr);
  }
  win32::SetKeyboardLayout("us");
}
}  // namespace
