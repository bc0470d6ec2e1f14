// The core's subclass procedure on a real (headless) window: the game clock
// across activation changes, dropped files, copy-data and system commands,
// and the quit key.
#include "engine/base/application.h"
#include "engine/core/core.h"
#include "engine/base/input.h"
#include "engine/base/window.h"
#include "platform/win32/sdl_window.h"
#include "platform/win32/win32.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Fake clock in nanoseconds, read through TestCounter once SetCounterSource installs it, so each
// test can move game time in exact steps by adding to it.
int64_t g_counter = 0;  // nanoseconds
int64_t TestCounter() { return g_counter; }

// A core that records what the window procedure hands to its slots.
class CWindowCore : public CCore {
 public:
  // The three overrides only record their arguments in order, so the tests can check what the
  // window procedure passed to each slot and how often.
  void OnActivate(HWND window, bool active) override { activations.emplace_back(window, active); }
  void OnDropFiles(const std::vector<std::string>& files) override { drops.push_back(files); }
  void OnCopyData(WPARAM wParam, LPARAM lParam) override { copies.emplace_back(wParam, lParam); }
  // Replaces the window's procedure with CoreWindowProc and keeps the one it replaced in
  // m_previousWindowProc; it needs a live handle, so SetUp calls it only after the window exists.
  void Subclass(HWND window) {
    m_previousWindowProc = reinterpret_cast<WNDPROC>(SetWindowLongA(window, GWL_WNDPROC,
                                                                    reinterpret_cast<LONG_PTR>(&CoreWindowProc)));
  }
  // Writes m_bFullScreen directly as 1 or 0, so the cursor test can switch modes without changing
  // the display.
  void SetFullScreen(bool on) { m_bFullScreen = on ? 1 : 0; }
  std::vector<std::pair<HWND, bool>> activations;
  std::vector<std::vector<std::string>> drops;
  std::vector<std::pair<WPARAM, LPARAM>> copies;
};

class CoreWindow : public ::testing::Test {
 protected:
  // OpenGL is turned off before the window is created, and the core is installed and subclassed
  // only after the handle is known to be non-null; ORVEX_HOME points at a per-process temporary
  // folder.
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("corewin_" + std::to_string(getpid()));
    std::filesystem::create_directories(home_);
    setenv("ORVEX_HOME", home_.c_str(), 1);
    win32::SetWindowsUseOpenGL(false);
    window_.Create(CWindowSettings{0, 320, 240}, "Core window test");
    ASSERT_NE(window_.GetHandle(), nullptr);
    core_ = new CWindowCore();
    SetCoreInstance(core_);
    core_->Subclass(window_.GetHandle());
  }
  // The fake counter is removed first so later tests read the real clock; messages left by closing
  // the window are removed without being dispatched, and only then is the core instance cleared.
  void TearDown() override {
    win32::SetCounterSource(nullptr);
    window_.Close();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    SetCoreInstance(nullptr);
    // The setting is the process's: the next test's core draws with OpenGL.
    win32::SetWindowsUseOpenGL(true);
    unsetenv("ORVEX_HOME");
    std::filesystem::remove_all(home_);
  }
  // Dispatches every queued message, so events pushed beforehand reach the subclassed procedure
  // before the test checks anything.
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  HWND Handle() { return window_.GetHandle(); }
  std::filesystem::path home_;
  CWindow window_;
  CWindowCore* core_ = nullptr;
};

// Trace: activation at 10 s starts game time at 0; +5 s reads 5.0; deactivation saves 5.0; the 10
// s spent inactive are not counted, so after reactivation it is still 5.0, and +1 s gives 6.0,
// with 5.0 accumulated before the pause.
TEST_F(CoreWindow, GameClockStandsStillWhileInactive) {
  win32::SetCounterSource(&TestCounter);
  g_counter = 10'000'000'000;
  SendMessageA(Handle(), WM_ACTIVATEAPP, 1, 0);
  EXPECT_TRUE(core_->IsActive());
  EXPECT_DOUBLE_EQ(core_->GetGameTime(), 0.0);
  g_counter += 5'000'000'000;
  EXPECT_DOUBLE_EQ(core_->GetGameTime(), 5.0);
  SendMessageA(Handle(), WM_ACTIVATEAPP, 0, 0);
  EXPECT_FALSE(core_->IsActive());
  EXPECT_DOUBLE_EQ(CCore::s_savedGameTime, 5.0);
  g_counter += 10'000'000'000;  // ten seconds away
  SendMessageA(Handle(), WM_ACTIVATEAPP, 1, 0);
  EXPECT_DOUBLE_EQ(core_->GetGameTime(), 5.0);
  g_counter += 1'000'000'000;
  EXPECT_DOUBLE_EQ(core_->GetGameTime(), 6.0);
  EXPECT_DOUBLE_EQ(core_->GetClockRecord().accumulated, 5.0);
  ASSERT_EQ(core_->activations.size(), 3u);
  EXPECT_EQ(core_->activations[0], std::make_pair(Handle(), true));
  EXPECT_EQ(core_->activations[1], std::make_pair(Handle(), false));
  EXPECT_EQ(core_->activations[2], std::make_pair(Handle(), true));
  // The message still reaches the engine window's own procedure.
  EXPECT_TRUE(window_.IsActive());
}

TEST_F(CoreWindow, DroppedFilesReachTheCoreInOrder) {
  // Drop events must carry this window's SDL id to be routed to it.
  const uint32_t id = SDL_GetWindowID(win32::GetSdlWindow(Handle()));
  // File names are copied with SDL_strdup; the begin and complete events carry no file.
  auto push = [&](uint32_t type, const char* file) {
    SDL_Event e{};
    e.type = type;
    e.drop.windowID = id;
    e.drop.file = file ? SDL_strdup(file) : nullptr;
    SDL_PushEvent(&e);
  };
  // Three files arrive out of alphabetical order between one begin and one complete; the core must
  // get them as a single list, in push order.
  push(SDL_DROPBEGIN, nullptr);
  push(SDL_DROPFILE, "/tmp/b.sav");
  push(SDL_DROPFILE, "/tmp/a.sav");
  push(SDL_DROPFILE, "/tmp/c.sav");
  push(SDL_DROPCOMPLETE, nullptr);
  Pump();
  ASSERT_EQ(core_->drops.size(), 1u);
  EXPECT_EQ(core_->drops[0], (std::vector<std::string>{"/tmp/b.sav", "/tmp/a.sav", "/tmp/c.sav"}));
}

TEST_F(CoreWindow, SystemCommandsCopyDataAndCursor) {
  // The core answers both system commands itself with 0.
  EXPECT_EQ(SendMessageA(Handle(), WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
  EXPECT_EQ(SendMessageA(Handle(), WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
  // wParam 7 is the marker the recorded pair is checked against.
  SendMessageA(Handle(), WM_COPYDATA, 7, 0);
  ASSERT_EQ(core_->copies.size(), 1u);
  EXPECT_EQ(core_->copies[0].first, 7u);
  // Windowed, the cursor message reaches the engine window (which answers
  // 1); in full screen the core answers 0 itself.
  EXPECT_EQ(SendMessageA(Handle(), WM_SETCURSOR, 0, 0), 1);
  core_->SetFullScreen(true);
  EXPECT_EQ(SendMessageA(Handle(), WM_SETCURSOR, 0, 0), 0);
}

// With no core instance, CoreWindowProc must give the same result DefWindowProcA gives for the
// same message.
TEST_F(CoreWindow, WithoutACoreTheDefaultProcedureAnswers) {
  SetCoreInstance(nullptr);
  core_ = nullptr;
  EXPECT_EQ(CoreWindowProc(Handle(), WM_SYSCOMMAND, SC_KEYMENU, 0),
            DefWindowProcA(Handle(), WM_SYSCOMMAND, SC_KEYMENU, 0));
  SendMessageA(Handle(), WM_ACTIVATEAPP, 1, 0);  // nothing to update, nothing breaks
}

// While active, a lost display queues nothing; after deactivation, one call queues exactly one
// restore-device command.
TEST_F(CoreWindow, DisplayLostQueuesTheRecoveryOnlyWhileInactive) {
  SendMessageA(Handle(), WM_ACTIVATEAPP, 1, 0);
  OnDisplayLost(nullptr);
  EXPECT_TRUE(core_->GetDeferredCommands().empty());
  SendMessageA(Handle(), WM_ACTIVATEAPP, 0, 0);
  OnDisplayLost(nullptr);
  ASSERT_EQ(core_->GetDeferredCommands().size(), 1u);
  EXPECT_EQ(core_->GetDeferredCommands()[0].m_kind, CDeferredCommand::kRestoreDevice);
}

// The stderr line is what the death test matches to prove this callback ran; its 0 becomes the
// exit code.
int32_t EndCallback(CApplication&) {
  std::fputs("end callback ran\n", stderr);
  return 0;
}

// F4 alone does nothing; F4 released while the engine's "alt" key is down
// ends the program through the end callback with code 0.
TEST(CoreQuitKeyDeathTest, AltF4EndsTheProgram) {
  // The threadsafe style runs the death test in a fresh process instead of a fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SetKeyMap(g_directInputKeyMap, kKeyMapPairCount, nullptr);
  const int32_t f4 = g_keyboard.keyMap[62];
  const int32_t alt = g_keyboard.keyMap[122];
  // Both calls run in this process, so they must return without ending it: the first with alt up,
  // the second with alt as the last key.
  g_keyboard.lastKey = f4;
  CheckQuitKey(nullptr);  // alt is up: nothing happens
  g_keyboard.keyDown[alt] = 1;
  g_keyboard.lastKey = alt;
  CheckQuitKey(nullptr);  // the last key is not F4
  // If DispatchKeyUp returned, std::_Exit(3) would end the child with code 3 and fail; only the
  // end callback's exit with 0 and its stderr line pass.
  EXPECT_EXIT(
      {
        SetEndCallback(CCallbackHolder<CApplication&>() = CFunctionCallback<CApplication&>(EndCallback));
        g_keyboard.keyUpHook = CInputFunctionHook(&CheckQuitKey);
        g_keyboard.lastKey = f4;
        DispatchKeyUp(nullptr);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "end callback ran");
  // The keyboard state is global, so it is reset for the tests that follow.
  g_keyboard = CKeyboardState{};
}

}  // namespace
