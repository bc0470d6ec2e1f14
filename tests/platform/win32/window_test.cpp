/*
 * Tests of a Win32 windowing layer built over SDL. They cover window classes and extra bytes,
 * subclassing, the message queue, SDL events turned into window messages, geometry, titles,
 * dropped files, copy-data, keyboard state, cursors and the keyboard layout tables. The fixture
 * registers one class whose procedure, RecordingProc, appends each message it receives to g_seen,
 * then creates a hidden window of that class. Events are pushed into SDL addressed to the window's
 * SDL id and become messages only when Drain pumps and dispatches the queue. TearDown destroys the
 * window, empties the queue and calls win32::ResetKeyState before the next test.
 */
#include "platform/win32/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/sdl_events.h"
#include "platform/win32/sdl_window.h"

namespace {

// One message as the window procedure received it; tests compare these against the message, wParam
// and lParam they expect.
struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Shared by RecordingProc and the tests; cleared before each batch so that it holds only the
// messages of that batch.
std::vector<Seen> g_seen;

// Records the message before the default handling, so that messages sent during DefWindowProcA
// (such as WM_DESTROY after WM_CLOSE) are recorded in the order they nest.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({hwnd, message, wParam, lParam});
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::SetWindowsUseOpenGL(false);
    // A class stays registered for the whole process, so only the first test registers it; later
    // SetUps find it and skip registration.
    if (!GetClassInfoA(nullptr, "TestClass", nullptr)) {
      WNDCLASSA wc{};
      wc.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
      wc.lpfnWndProc = RecordingProc;
      // Eight extra bytes give two 4-byte slots, at offsets 0 and 4, which
      // ExtraValuesHoldPointersWithinTheClassSize relies on.
      wc.cbWndExtra = 8;
      wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
      wc.lpszClassName = "TestClass";
      ASSERT_NE(RegisterClassA(&wc), 0);
    }
    // The lowercase name still finds "TestClass" because class names are compared without regard
    // to case. No WS_VISIBLE is set, so the window starts hidden.
    hwnd = CreateWindowExA(WS_EX_APPWINDOW, "testclass", "Title", WS_CAPTION | WS_SYSMENU, 0, 0,
                           400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // Creation messages are discarded so each test starts from an empty record.
    g_seen.clear();
  }
  void TearDown() override {
    // Some tests destroy the window themselves, so it is destroyed only if it still exists.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    win32::ResetKeyState();
  }
  // Pumps and dispatches everything queued; returns the messages seen.
  std::vector<Seen> Drain() {
    g_seen.clear();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // WM_QUIT has no window and cannot be dispatched, so it is recorded by hand with a null
        // handle and the loop goes on reading the queue.
        g_seen.push_back({nullptr, WM_QUIT, msg.wParam, 0});
        continue;
      }
      DispatchMessageA(&msg);
    }
    return g_seen;
  }
  // The SDL id of the window's SDL window; every pushed event carries it so the layer routes the
  // event to hwnd.
  uint32_t Id() const { return SDL_GetWindowID(win32::GetSdlWindow(hwnd)); }
  void PushWindowEvent(uint8_t kind, int a = 0, int b = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = kind;
    e.window.data1 = a;
    e.window.data2 = b;
    SDL_PushEvent(&e);
  }
  void PushKey(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = Id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  }
  HWND hwnd = nullptr;
};

std::vector<UINT> Messages(const std::vector<Seen>& seen) {
  std::vector<UINT> out;
  for (const Seen& s : seen) out.push_back(s.message);
  return out;
}

TEST_F(WindowTest, ClassesAreKeptOnceAndWindowsStartHidden) {
  WNDCLASSA wc{};
  ASSERT_TRUE(GetClassInfoA(nullptr, "TESTCLASS", &wc));
  // 0x23 is CS_VREDRAW (0x1) | CS_HREDRAW (0x2) | CS_OWNDC (0x20), as registered in SetUp.
  EXPECT_EQ(wc.style, 0x23u);
  EXPECT_EQ(wc.cbWndExtra, 8);
  EXPECT_STREQ(wc.lpszClassName, "TestClass");
  // wc now names an existing class, so registering it again must fail with 0.
  EXPECT_EQ(RegisterClassA(&wc), 0) << "a class is registered once";
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
  EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE, 0);
  ShowWindow(hwnd, SW_SHOW);
  EXPECT_NE(GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(WindowTest, ExtraValuesHoldPointersWithinTheClassSize) {
  int object = 0;
  // The slot is fresh, so SetWindowLongA returns the previous value, 0.
  EXPECT_EQ(SetWindowLongA(hwnd, 0, reinterpret_cast<LONG_PTR>(&object)), 0);
  EXPECT_EQ(GetWindowLongA(hwnd, 0), reinterpret_cast<LONG_PTR>(&object));
  SetWindowLongA(hwnd, 4, 7);
  EXPECT_EQ(GetWindowLongA(hwnd, 4), 7);
  // Offset 8 and offset 4096 lie past the 8 extra bytes, and -8 is below them. Offset 2 lies
  // inside them but is not a slot the test accepts. Each of these must fail both ways and return
  // 0.
  for (int bad : {8, 2, -8, 4096}) {
    EXPECT_EQ(SetWindowLongA(hwnd, bad, 5), 0) << bad;
    EXPECT_EQ(GetWindowLongA(hwnd, bad), 0) << bad;
  }
}

WNDPROC g_previous = nullptr;
int g_subclassCalls = 0;
// Answers WM_USER + 1 itself with 42. Everything else goes on to the procedure that was replaced,
// which the test expects to be RecordingProc.
LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ++g_subclassCalls;
  if (message == WM_USER + 1) return 42;
  return CallWindowProcA(g_previous, hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, SubclassProceduresChainToThePreviousOne) {
  g_previous = reinterpret_cast<WNDPROC>(
      SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(g_previous, RecordingProc);
  g_subclassCalls = 0;
  // The sent message is answered by SubclassProc alone and never reaches RecordingProc. Drain
  // clears g_seen afterwards in any case.
  EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 0, 0), 42);
  ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 2, 3, 4));
  auto seen = Drain();
  // Two calls reach the subclass: the sent WM_USER + 1 and the posted WM_USER + 2. Only the second
  // is chained on and recorded.
  EXPECT_EQ(g_subclassCalls, 2);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, WM_USER + 2u);
  EXPECT_EQ(seen[0].wParam, 3u);
  EXPECT_EQ(seen[0].lParam, 4);
}

TEST_F(WindowTest, SdlEventsBecomeWindowsMessages) {
  ShowWindow(hwnd, SW_SHOW);
  // Showing the window activates it here, and this Drain consumes the WM_ACTIVATEAPP so the cases
  // see only their own messages.
  Drain();  // headless: showing activates
  struct Case {
    const char* name;
    std::function<void()> push;
    std::vector<UINT> expected;
    // The expected wParam and lParam apply to the last message of the case. An lParam of -1 means
    // the wheel delta is checked instead (see below).
    WPARAM wParam;  // of the last message
    LPARAM lParam;
  };
  auto self = this;
  // Key lParams pack the repeat count in bits 0 to 15 and the scan code in bits 16 to 23, with the
  // extended flag in bit 24, the previous-state bit in 30 and the transition bit in 31. For
  // example, key up of A gives 0xC01E0001: bits 31 and 30 set, scan 0x1E, count 1.
  std::vector<Case> cases = {
      {"key down", [=] { self->PushKey(SDL_SCANCODE_A, true); }, {WM_KEYDOWN}, 'A',
       1 | (0x1E << 16)},
      {"repeat", [=] { self->PushKey(SDL_SCANCODE_A, true, true); }, {WM_KEYDOWN}, 'A',
       1 | (0x1E << 16) | (1 << 30)},
      {"key up", [=] { self->PushKey(SDL_SCANCODE_A, false); }, {WM_KEYUP}, 'A',
       static_cast<LPARAM>(0xC01E0001u)},
      {"extended key", [=] { self->PushKey(SDL_SCANCODE_UP, true); }, {WM_KEYDOWN}, 0x26,
       1 | (0x48 << 16) | (1 << 24)},
      {"right shift is Shift",
       [=] {
         // The right shift arrives as the generic VK_SHIFT, while the lParam keeps the right-hand
         // scan code 0x36.
         self->PushKey(SDL_SCANCODE_RSHIFT, true);
         self->PushKey(SDL_SCANCODE_RSHIFT, false);
       },
       {WM_KEYDOWN, WM_KEYUP}, VK_SHIFT, static_cast<LPARAM>(0xC0360001u)},
      {"alt alone opens the menu",
       [=] {
         // Alt pressed and released with nothing in between ends with a WM_SYSCOMMAND of
         // SC_KEYMENU and lParam 0.
         self->PushKey(SDL_SCANCODE_LALT, true);
         self->PushKey(SDL_SCANCODE_LALT, false);
       },
       {WM_KEYDOWN, WM_KEYUP, WM_SYSCOMMAND}, SC_KEYMENU, 0},
      {"alt with a key does not",
       [=] {
         // Another key pressed while Alt is held cancels the menu, so the last message is Alt's
         // own WM_KEYUP with scan 0x38.
         self->PushKey(SDL_SCANCODE_LALT, true);
         self->PushKey(SDL_SCANCODE_F4, true);
         self->PushKey(SDL_SCANCODE_LALT, false);
       },
       {WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP}, VK_MENU, static_cast<LPARAM>(0xC0380001u)},
      {"motion",
       [=] {
         SDL_Event e{};
         e.type = SDL_MOUSEMOTION;
         e.motion.windowID = self->Id();
         e.motion.x = 17;
         e.motion.y = 300;
         // The held left button shows up in wParam as MK_LBUTTON. The position packs as x in the
         // low word and y in the high word: 17 | (300 << 16).
         e.motion.state = SDL_BUTTON_LMASK;
         SDL_PushEvent(&e);
       },
       {WM_SETCURSOR, WM_MOUSEMOVE}, MK_LBUTTON, 17 | (300 << 16)},
      {"right button",
       [=] {
         SDL_Event e{};
         e.type = SDL_MOUSEBUTTONDOWN;
         e.button.windowID = self->Id();
         e.button.button = SDL_BUTTON_RIGHT;
         e.button.x = 5;
         e.button.y = 6;
         SDL_PushEvent(&e);
         e.type = SDL_MOUSEBUTTONUP;
         SDL_PushEvent(&e);
       },
       {WM_RBUTTONDOWN, WM_RBUTTONUP}, 0, 5 | (6 << 16)},
      {"fourth button is not a message",
       [=] {
         // SDL_BUTTON_X1 produces no message. The recorded list is empty, so the wParam and lParam
         // checks below are skipped.
         SDL_Event e{};
         e.type = SDL_MOUSEBUTTONDOWN;
         e.button.windowID = self->Id();
         e.button.button = SDL_BUTTON_X1;
         SDL_PushEvent(&e);
       },
       {}, 0, 0},
      {"wheel down two notches",
       [=] {
         SDL_Event e{};
         e.type = SDL_MOUSEWHEEL;
         e.wheel.windowID = self->Id();
         // Two notches down become a delta of -2 × 120 = -240 in the high word of wParam.
         e.wheel.y = -2;
         SDL_PushEvent(&e);
       },
       {WM_MOUSEWHEEL}, static_cast<WPARAM>(static_cast<uint16_t>(-240)) << 16, -1},
      {"close", [=] { self->PushWindowEvent(SDL_WINDOWEVENT_CLOSE); }, {WM_CLOSE, WM_DESTROY}, 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Once the close case has destroyed the window, there is nothing left to send events to.
    if (!IsWindow(hwnd)) break;
    c.push();
    auto seen = Drain();
    EXPECT_EQ(Messages(seen), c.expected);
    if (!seen.empty() && c.lParam != -1) {
      // For WM_MOUSEMOVE only the low 16 bits, where the MK_ flags sit, are compared; other
      // messages compare the whole wParam.
      EXPECT_EQ(seen.back().wParam & (c.expected.back() == WM_MOUSEMOVE ? 0xFFFF : ~WPARAM{0}),
                c.wParam);
      EXPECT_EQ(seen.back().lParam, c.lParam);
    } else if (!seen.empty()) {
      // The -1 sentinel case: the signed high word of wParam must hold the wheel delta.
      EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(seen.back().wParam), -240);
    }
  }
  EXPECT_FALSE(IsWindow(hwnd)) << "the default close destroys the window";
}

TEST_F(WindowTest, FocusMinimiseAndPaintEvents) {
  ShowWindow(hwnd, SW_SHOW);
  auto shown = Drain();
  // Showing makes the application active: one WM_ACTIVATEAPP with wParam 1.
  ASSERT_EQ(Messages(shown), std::vector<UINT>{WM_ACTIVATEAPP});
  EXPECT_EQ(shown[0].wParam, 1u);
  EXPECT_TRUE(win32::IsAppActive());

  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);  // no change: no message
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);  // paints coalesce
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  auto seen = Drain();
  // The already-active focus gain adds nothing, and the two exposures merge into one WM_PAINT.
  // Minimising gives WM_SIZE (SIZE_MINIMIZED) and WM_MOVE, and the lost focus gives WM_ACTIVATEAPP
  // with 0.
  ASSERT_EQ(Messages(seen), (std::vector<UINT>{WM_PAINT, WM_SIZE, WM_MOVE, WM_ACTIVATEAPP}));
  EXPECT_EQ(seen[1].wParam, SIZE_MINIMIZED);
  EXPECT_EQ(seen[3].wParam, 0u);
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_FALSE(win32::IsAppActive());

  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  seen = Drain();
  ASSERT_EQ(Messages(seen), (std::vector<UINT>{WM_SIZE, WM_MOVE, WM_ACTIVATEAPP}));
  EXPECT_EQ(seen[0].wParam, SIZE_RESTORED);
  // The restored client size is the 400 × 300 outer size minus the frame the test expects, 394 ×
  // 271, packed width low and height high.
  EXPECT_EQ(seen[0].lParam, (400 - 6) | ((300 - 29) << 16));
  EXPECT_FALSE(IsIconic(hwnd));
}

TEST_F(WindowTest, DestroyPostsNothingButTheQuitComesLast) {
  ASSERT_TRUE(PostMessageA(hwnd, WM_USER, 0, 0));
  // The quit is requested between two posts, yet it must come out after both, because a quit is
  // delivered only once the queue is otherwise empty.
  PostQuitMessage(0);
  // A null window posts a thread message, which GetMessageA returns like any other.
  PostMessageA(nullptr, WM_USER + 1, 0, 0);
  MSG msg{};
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER);
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER + 1);
  // GetMessageA returns FALSE for the quit and still fills msg with WM_QUIT.
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "the quit is read once";

  PostMessageA(hwnd, WM_USER, 0, 0);
  g_seen.clear();
  ASSERT_TRUE(DestroyWindow(hwnd));
  // WM_DESTROY goes straight to the procedure during DestroyWindow, so it is recorded without any
  // pumping.
  EXPECT_EQ(Messages(g_seen), std::vector<UINT>{WM_DESTROY}) << "sent at once";
  // The WM_USER posted to the window before its destruction is removed from the queue along with
  // the window.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "its messages are dropped";
  EXPECT_FALSE(DestroyWindow(hwnd));
  // A destroyed handle gets 0 from the default procedure, even for WM_CLOSE.
  EXPECT_EQ(DefWindowProcA(hwnd, WM_CLOSE, 0, 0), 0);
}

TEST_F(WindowTest, GeometryKeepsTheClientSizeAndFullScreenTakesTheScreen) {
  RECT r{0, 0, 640, 480};
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
  SetWindowLongA(hwnd, GWL_STYLE, style);
  // The frame is added around the 640 × 480 client area, so the rectangle grows outward and its
  // left edge goes negative.
  ASSERT_TRUE(AdjustWindowRectEx(&r, style, FALSE, WS_EX_APPWINDOW));
  EXPECT_LT(r.left, 0);
  SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  SetWindowPos(hwnd, nullptr, 100, 50, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
  RECT client{}, outer{};
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  ASSERT_TRUE(GetWindowRect(hwnd, &outer));
  EXPECT_EQ(outer.left, 100);
  EXPECT_EQ(outer.top, 50);
  EXPECT_EQ(outer.right - outer.left, r.right - r.left);
  POINT p{1, 2};
  ASSERT_TRUE(ClientToScreen(hwnd, &p));
  // A client point lies at the window origin, plus the frame offset (-r.left, -r.top), plus the
  // point itself.
  EXPECT_EQ(p.x, 100 - r.left + 1);
  EXPECT_EQ(p.y, 50 - r.top + 2);

  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // The layer reports a fixed 1024 × 768 screen, which the full-screen steps below use.
  EXPECT_EQ(sw, 1024);
  EXPECT_EQ(sh, 768);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.right, 1024);
  SetWindowLongA(hwnd, GWL_STYLE, WS_POPUP);
  RECT full{0, 0, sw, sh};
  AdjustWindowRectEx(&full, WS_POPUP, FALSE, 0);
  // With WS_POPUP the adjustment adds nothing, so the window rectangle equals the screen
  // rectangle.
  EXPECT_EQ(full.right, sw) << "a popup has no frame";
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, sw, sh, SWP_NOACTIVATE);
  ASSERT_TRUE(GetClientRect(hwnd, &client));
  EXPECT_EQ(client.right, sw);
  EXPECT_EQ(client.bottom, sh);
}

TEST_F(WindowTest, TitlesAreCodePageTextAndCutToTheBuffer) {
  // The title is code-page text. The single bytes 0xE9 and 0x80 must reach SDL as the UTF-8
  // sequences checked on the next line.
  ASSERT_TRUE(SetWindowTextA(hwnd, "Caf\xE9 \x80"));
  EXPECT_STREQ(SDL_GetWindowTitle(win32::GetSdlWindow(hwnd)), "Caf\xC3\xA9 \xE2\x82\xAC");
  char buffer[4];
  // A 4-byte buffer holds three characters and the terminator; the returned count excludes the
  // terminator.
  EXPECT_EQ(GetWindowTextA(hwnd, buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "Caf");
  std::string longTitle(5000, 'x');
  ASSERT_TRUE(SetWindowTextA(hwnd, longTitle.c_str()));
  std::vector<char> big(6000);
  // The 5000-character title is read back as at most 1023 characters, even though the buffer has
  // room for more.
  EXPECT_EQ(GetWindowTextA(hwnd, big.data(), static_cast<int>(big.size())), 1023);
}

TEST_F(WindowTest, DroppedFilesAreCheckedAndCopied) {
  ShowWindow(hwnd, SW_SHOW);
  Drain();
  auto push = [&](uint32_t type, const char* file) {
    SDL_Event e{};
    e.type = type;
    e.drop.windowID = Id();
    e.drop.file = file ? SDL_strdup(file) : nullptr;
    SDL_PushEvent(&e);
  };
  std::string tooLong = "/" + std::string(300, 'a');
  // The begin and complete events bracket one drop, and everything between them becomes a single
  // WM_DROPFILES.
  push(SDL_DROPBEGIN, nullptr);
  // SDL hands over UTF-8. The name is converted to code-page text, so the é becomes one byte and
  // the name is 13 bytes long.
  push(SDL_DROPFILE, "/tmp/caf\xC3\xA9.sav");
  // This 301-byte path is left out, which is why the drop holds only two files.
  push(SDL_DROPFILE, tooLong.c_str());
  push(SDL_DROPFILE, "/tmp/b");
  // Dropped text is not a file and adds nothing.
  push(SDL_DROPTEXT, "dropped text is not a file");
  push(SDL_DROPCOMPLETE, nullptr);
  auto seen = Drain();
  ASSERT_EQ(Messages(seen), std::vector<UINT>{WM_DROPFILES});
  HDROP drop = reinterpret_cast<HDROP>(seen[0].wParam);
  // Index 0xFFFFFFFF asks for the number of files.
  ASSERT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileA(drop, 0, nullptr, 0), 13u);
  char name[260];
  EXPECT_EQ(DragQueryFileA(drop, 0, name, sizeof name), 13u);
  EXPECT_STREQ(name, "/tmp/caf\xE9.sav");
  char small[5];
  // A 5-byte buffer takes four characters and the terminator, and the count of copied characters
  // is returned.
  EXPECT_EQ(DragQueryFileA(drop, 1, small, sizeof small), 4u);
  EXPECT_STREQ(small, "/tmp");
  EXPECT_EQ(DragQueryFileA(drop, 2, name, sizeof name), 0u);
  DragFinish(drop);
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 0u) << "finished handles name nothing";
  // A pointer that was never a drop handle names no files either.
  EXPECT_EQ(DragQueryFileA(reinterpret_cast<HDROP>(&name), 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST_F(WindowTest, CopyDataIsAPrivateCopyOfCheckedSize) {
  char payload[] = "hello";
  // The five bytes are copied when posted, so the change to payload[0] below must not appear in
  // the received data.
  ASSERT_TRUE(win32::PostCopyData(hwnd, nullptr, 7, payload, 5));
  payload[0] = 'J';
  // One byte over 16 MiB is rejected.
  EXPECT_FALSE(win32::PostCopyData(hwnd, nullptr, 7, payload, (16u << 20) + 1));
  EXPECT_FALSE(win32::PostCopyData(hwnd, nullptr, 7, nullptr, 3));
  // WM_COPYDATA cannot be posted directly, because the pointer in lParam would not be copied. It
  // goes only through PostCopyData.
  EXPECT_FALSE(PostMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(payload)));
  MSG msg{};
  // Of the four attempts only the first queued anything, so the first message read is that copy.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_EQ(msg.message, WM_COPYDATA);
  auto* record = reinterpret_cast<const COPYDATASTRUCT*>(msg.lParam);
  EXPECT_EQ(record->dwData, 7u);
  ASSERT_EQ(record->cbData, 5u);
  EXPECT_EQ(std::string(static_cast<const char*>(record->lpData), 5), "hello");
  g_seen.clear();
  DispatchMessageA(&msg);
  EXPECT_EQ(Messages(g_seen), std::vector<UINT>{WM_COPYDATA});
}

TEST_F(WindowTest, KeyboardStateTracksKeysAndToggles) {
  ShowWindow(hwnd, SW_SHOW);
  BYTE before[256];
  // Toggle bits left by earlier tests survive, so the checks below XOR against this snapshot to
  // see only this test's changes.
  ASSERT_TRUE(GetKeyboardState(before));  // toggles left by earlier presses
  PushKey(SDL_SCANCODE_LSHIFT, true);
  PushKey(SDL_SCANCODE_CAPSLOCK, true);
  PushKey(SDL_SCANCODE_CAPSLOCK, false);
  PushKey(SDL_SCANCODE_DELETE, true);
  Drain();
  BYTE state[256];
  ASSERT_TRUE(GetKeyboardState(state));
  // 0x81 is the down bit 0x80 plus a flipped toggle bit 0x01. Pressing left shift sets both
  // VK_LSHIFT and the generic VK_SHIFT, and leaves VK_RSHIFT alone.
  EXPECT_EQ(state[VK_LSHIFT] ^ before[VK_LSHIFT], 0x81);
  EXPECT_EQ(state[VK_SHIFT] ^ before[VK_SHIFT], 0x81);
  EXPECT_EQ(state[VK_RSHIFT], before[VK_RSHIFT]);
  // Caps Lock pressed and released leaves only its toggle flipped.
  EXPECT_EQ(state[VK_CAPITAL] ^ before[VK_CAPITAL], 0x01);
  EXPECT_NE(GetAsyncKeyState(VK_DELETE), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LWIN), 0);
  // Virtual keys outside the table, negative or too large, read as not pressed.
  EXPECT_EQ(GetAsyncKeyState(-1), 0);
  EXPECT_EQ(GetAsyncKeyState(4096), 0);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  Drain();
  ASSERT_TRUE(GetKeyboardState(state));
  // The down bit is cleared and only the flipped toggle remains: 0x81 becomes 0x01.
  EXPECT_EQ(state[VK_LSHIFT] ^ before[VK_LSHIFT], 0x01)
      << "a lost focus releases the keys and keeps the toggles";
  EXPECT_EQ(GetAsyncKeyState(VK_DELETE), 0);
}

TEST_F(WindowTest, CursorCounterAndClassCursor) {
  int start = ShowCursor(FALSE);
  // The counter moves by one each call and returns the new value, so hiding then showing gives
  // start + 1.
  EXPECT_EQ(ShowCursor(TRUE), start + 1);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  // The class cursor is the arrow loaded at registration, and loading it again yields the same
  // handle.
  EXPECT_EQ(GetClassLongA(hwnd, GCL_HCURSOR), reinterpret_cast<LONG_PTR>(arrow));
  SetCursor(nullptr);
  // SetCursor returns the previous cursor, which was the null set just before.
  EXPECT_EQ(SetCursor(arrow), nullptr);
  HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(101));
  // Loading the same icon resource twice gives the same handle.
  EXPECT_EQ(icon, LoadIconA(nullptr, MAKEINTRESOURCEA(101)));
  SetClassLongA(hwnd, GCL_HICON, reinterpret_cast<LONG_PTR>(icon));
  EXPECT_EQ(GetClassLongA(hwnd, GCL_HICON), reinterpret_cast<LONG_PTR>(icon));
}

struct CharCase {
  const char* layout;
  UINT codePage;
  BYTE scan;
  std::vector<BYTE> held;  // virtual keys down
  bool caps;
  // The character code expected from ToAscii, or -1 when ToAscii must produce none.
  int expected;  // -1: no character
};

TEST(ToAscii, LayoutTableGivesCodePageCharacters) {
  const std::vector<CharCase> cases = {
      {"us", 1252, 0x1E, {}, false, 'a'},
      {"us", 1252, 0x1E, {VK_SHIFT}, false, 'A'},
      {"us", 1252, 0x1E, {}, true, 'A'},
      {"us", 1252, 0x1E, {VK_SHIFT}, true, 'a'},
      {"us", 1252, 0x03, {VK_SHIFT}, false, '@'},
      {"us", 1252, 0x0A, {VK_SHIFT}, false, '('},
      {"us", 1252, 0x03, {}, true, '2'},
      {"us", 1252, 0x39, {}, false, ' '},
      {"us", 1252, 0x4F, {}, false, '1'},
      {"us", 1252, 0x1E, {VK_CONTROL}, false, 1},
      {"us", 1252, 0x3B, {}, false, -1},
      {"uk", 1252, 0x04, {VK_SHIFT}, false, 0xA3},
      {"fr", 1252, 0x03, {}, false, 0xE9},
      {"fr", 1252, 0x03, {VK_SHIFT}, false, '2'},
      {"fr", 1252, 0x0A, {}, false, 0xE7},
      {"fr", 1252, 0x0B, {}, false, 0xE0},
      {"fr", 1252, 0x10, {}, false, 'a'},
      {"fr", 1252, 0x1A, {}, false, '^'},
      {"fr", 1252, 0x1A, {VK_SHIFT}, false, 0xA8},
      {"fr", 1252, 0x12, {VK_RMENU}, false, 0x80},
      {"fr", 1252, 0x12, {VK_CONTROL, VK_MENU}, false, 0x80},
      {"fr", 1252, 0x03, {}, true, 0xE9},
      {"de", 1252, 0x27, {}, false, 0xF6},
      {"de", 1252, 0x27, {}, true, 0xD6},
      {"de", 1252, 0x15, {}, false, 'z'},
      {"fr", 1251, 0x03, {}, false, -1},
      {"fr", 1250, 0x03, {}, false, 0xE9},
      {"de", 932, 0x27, {}, false, -1},
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.codePage) + " scan " +
                 std::to_string(c.scan) + " expected " + std::to_string(c.expected));
    ASSERT_TRUE(win32::SetKeyboardLayout(c.layout));
    win32::SetUserCodePage(c.codePage);
    BYTE state[256] = {};
    // Held keys get the down bit 0x80, and Caps Lock gets only its toggle bit. All other keys are
    // up.
    for (BYTE vk : c.held) state[vk] = 0x80;
    if (c.caps) state[VK_CAPITAL] = 0x01;
    WORD out[2] = {};
    // The scan code is first mapped to the layout's virtual key, as a caller would do before
    // ToAscii.
    UINT vk = MapVirtualKeyA(c.scan, MAPVK_VSC_TO_VK);
    int n = ToAscii(vk, c.scan, state, out, 0);
    // When the character has no byte in the chosen code page, or the key gives no character,
    // ToAscii returns 0. The 1251 and 932 cases expect that, while the same French key under 1250
    // still yields a byte.
    if (c.expected < 0) {
      EXPECT_EQ(n, 0);
    } else {
      ASSERT_EQ(n, 1);
      EXPECT_EQ(out[0], c.expected);
    }
  }
  // Restores the US layout and code page 1252 so that later tests translate keys as before.
  win32::SetKeyboardLayout("us");
  win32::SetUserCodePage(1252);
  EXPECT_FALSE(win32::SetKeyboardLayout("xx"));
  // Null key state and output buffers give 0 characters.
  EXPECT_EQ(ToAscii('A', 0, nullptr, nullptr, 0), 0);
}

TEST(MapVirtualKey, ScanCodesAndVirtualKeysRoundTrip) {
  struct Row {
    UINT vk, scan;
  } rows[] = {{'A', 0x1E}, {'1', 0x02}, {VK_ESCAPE, 0x01}, {VK_RETURN, 0x1C},
              {VK_SPACE, 0x39}, {0x70, 0x3B}, {0x60, 0x52}, {VK_SHIFT, 0x2A},
              {VK_CONTROL, 0x1D}, {VK_MENU, 0x38}};
  for (const Row& r : rows) {
    // Each row must map both ways. The generic VK_SHIFT maps to the left shift's scan code 0x2A.
    EXPECT_EQ(MapVirtualKeyA(r.vk, MAPVK_VK_TO_VSC), r.scan) << r.vk;
    EXPECT_EQ(MapVirtualKeyA(r.scan, MAPVK_VSC_TO_VK), r.vk) << r.scan;
  }
  EXPECT_EQ(MapVirtualKeyA(VK_RSHIFT, MAPVK_VK_TO_VSC), 0x36u);
  // Scan 0, scan 0xC8 and virtual key 0xFF have no entry and map to 0.
  EXPECT_EQ(MapVirtualKeyA(0, MAPVK_VSC_TO_VK), 0u);
  EXPECT_EQ(MapVirtualKeyA(0xC8, MAPVK_VSC_TO_VK), 0u);
  EXPECT_EQ(MapVirtualKeyA(0xFF, MAPVK_VK_TO_VSC), 0u);
}

}  // namespace

namespace {

// The host locale and the harness setting give the input locale's language.
TEST(GetKeyboardLayout, TheLanguageComesFromTheHostLocale) {
  struct Case {
    const char* locale;
    WORD language;
  } const cases[] = {{"fr_FR.UTF-8", 0x040C}, {"fr_BE@euro", 0x080C}, {"fr_CH", 0x100C}, {"fr_LU.ISO-8859-1", 0x140C},
                     {"fr_MC", 0x180C},       {"fr_CA.UTF-8", 0x0409}, {"fr", 0x0409},    {"de_DE", 0x0409},
                     {"C", 0x0409},           {"", 0x0409},            {nullptr, 0x0409}};
  // Only the listed French regions change the language. Canadian French, bare "fr", other
  // languages, "C", the empty string and null all give 0x0409.
  for (const Case& c : cases) EXPECT_EQ(win32::LanguageOfLocale(c.locale), c.language) << (c.locale ? c.locale : "null");

  // LC_ALL wins over LC_TIME, which wins over LANG; the setting wins over all.
  const char* const kNames[] = {"LC_ALL", "LC_TIME", "LANG", "ORVEX_KEYBOARD_LANGUAGE"};
  // Values already set are kept so that they can be restored once the test has changed them.
  std::vector<std::pair<std::string, std::string>> kept;
  for (const char* name : kNames)
    if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
  for (const char* name : kNames) unsetenv(name);
  // The language sits in the low word of the layout handle.
  auto language = [] { return LOWORD(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0))); };
  EXPECT_EQ(language(), 0x0409);
  setenv("LANG", "fr_BE.UTF-8", 1);
  EXPECT_EQ(language(), 0x080C);
  setenv("LC_TIME", "fr_CH.UTF-8", 1);
  EXPECT_EQ(language(), 0x100C);
  setenv("LC_ALL", "en_US.UTF-8", 1);
  EXPECT_EQ(language(), 0x0409);
  // The setting is read as a decimal number and returned unchanged, overriding LC_ALL.
  setenv("ORVEX_KEYBOARD_LANGUAGE", "1036", 1);
  EXPECT_EQ(language(), 1036);
  for (const char* name : kNames) unsetenv(name);
  for (const auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace
