#include "engine/base/dinput_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/base/input.h"
#include "platform/win32/sdl_events.h"
#include "platform/win32/sdl_window.h"

namespace {

// Shared by the device, the hooks and the activation callback; tests compare whole sequences, so
// the order of the pushes is what gets checked.
std::vector<std::string> g_log;

// created turns true only in Initialize, so HasDevice reports no device until the window has
// initialised it.
struct FakeDevice : IDirect3DWindowDevice {
  bool created = false;
  std::deque<HRESULT> cooperation;  // answers of TestCooperativeLevel, then S_OK
  void PresentFrame() override { g_log.push_back("present"); }
  bool HasDevice() const override { return created; }
  void Initialize(HWND, const CWindowSettings&) override {
    created = true;
    g_log.push_back("initialize");
  }
  // Each poll consumes one scripted answer, so a test can keep the device lost for a set number of
  // polls; once the queue is empty the device always cooperates.
  HRESULT TestCooperativeLevel() override {
    g_log.push_back("test");
    if (cooperation.empty()) return S_OK;
    HRESULT hr = cooperation.front();
    cooperation.pop_front();
    return hr;
  }
  void Reset() override { g_log.push_back("reset"); }
  void OnResetDevice() override { g_log.push_back("restore"); }
  void OnLostDevice() override { g_log.push_back("lost"); }
};

// The argument is the string given to SetActivationCallback, "arg" in SetUp, so each "callback
// arg" entry marks one activation change.
int32_t ActivationCallback(void* argument) {
  g_log.push_back(std::string("callback ") + static_cast<const char*>(argument));
  return 0;
}

// Hooks read the key or button from the global state while they run, so the logged number is the
// one just stored: pressing A logs "down 30".
int32_t KeyDown(void*) {
  g_log.push_back("down " + std::to_string(g_keyboard.lastKey));
  return 0;
}
int32_t KeyUp(void*) {
  g_log.push_back("up " + std::to_string(g_keyboard.lastKey));
  return 0;
}
int32_t Press(void*) {
  g_log.push_back("press " + std::to_string(g_mouse.lastButton));
  return 0;
}
int32_t Release(void*) {
  g_log.push_back("release " + std::to_string(g_mouse.lastButton));
  return 0;
}

class DirectInputWindow : public ::testing::Test {
 protected:
  // The callback object is local to SetUp, yet later activations still log "callback arg", so the
  // window keeps it in some form beyond this scope.
  void SetUp() override {
    win32::SetWindowsUseOpenGL(false);
    win32::SetKeyboardLayout("us");
    g_log.clear();
    g_keyboard.keyDownHook = CInputFunctionHook(KeyDown);
    g_keyboard.keyUpHook = CInputFunctionHook(KeyUp);
    g_mouse.buttonDownHook = CInputFunctionHook(Press);
    g_mouse.buttonUpHook = CInputFunctionHook(Release);
    CFunctionCallback<void*> callback(ActivationCallback);
    CDirect3DWindow::SetActivationCallback(&callback, const_cast<char*>("arg"));
  }
  // Clearing the log after focus is gained drops the initialize and restore entries from creation,
  // so tests see only their own calls.
  void Open(uint32_t flags = 0) {
    window.Create(CWindowSettings{flags, 640, 480}, "DirectInput window test");
    ASSERT_NE(window.GetHandle(), nullptr);
    Focus(true);
    g_log.clear();
  }
  // The order matters: close the window, drain leftover Windows messages, stop the pump task, then
  // reset the global input state so hooks and held keys cannot leak into the next test.
  void TearDown() override {
    window.Close();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    CWindow::GetPumpTask().Stop();  // it runs for the program's life
    CDirect3DWindow::SetActivationCallback(nullptr, nullptr);
    g_keyboard = CKeyboardState{};
    g_mouse = CMouseState{};
    win32::ResetKeyState();
  }
  // SDL routes events by window id, so every helper stamps its events with the id of the SDL
  // window behind this handle.
  uint32_t Id() { return SDL_GetWindowID(win32::GetSdlWindow(window.GetHandle())); }
  // Focus pumps at once so activation handling has finished on return; Key, Motion and Button only
  // queue, which lets several events reach a single PumpMessages.
  void Focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    window.PumpMessages();
  }
  void Key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = Id();
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  }
  void Motion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = Id();
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
  }
  void Button(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = Id();
    e.button.button = button;
    SDL_PushEvent(&e);
  }
  // device is declared first, so it is built before the window that points at it and destroyed
  // after it.
  FakeDevice device;
  CDirect3DWindow window{&device};
};

// A second Create without Close keeps the same DirectInput keyboard and still initialises the
// device before anything else; Close releases the interface and both devices.
TEST_F(DirectInputWindow, CreationSetsUpTheDevicesOnce) {
  Open();
  EXPECT_FALSE(window.ReadsMessageInput());
  EXPECT_TRUE(window.IsActive());
  ASSERT_NE(CDirectInput::GetInterface(), nullptr);
  EXPECT_EQ(CDirectInput::GetDevices().size(), 2u);
  IDirectInputDevice8A* keyboard = CDirectInputDevice::s_keyboard.Get();
  ASSERT_NE(keyboard, nullptr);
  ASSERT_NE(CDirectInputDevice::s_mouse.Get(), nullptr);
  EXPECT_EQ(g_keyboard.keyMap[30], 0x1E) << "the DirectInput map";
  EXPECT_EQ(g_keyboard.reverseKeyMap[0xA2], 29) << "installed after the Windows map";
  EXPECT_EQ(g_keyboard.reverseKeyMap[0x2A], 123);
  EXPECT_EQ(g_keyboard.translation, DirectInputKeyToChar);

  window.Create(CWindowSettings{0, 800, 600}, "DirectInput window test");
  EXPECT_EQ(CDirectInputDevice::s_keyboard.Get(), keyboard) << "devices stay as they are";
  EXPECT_EQ(g_log.front(), "initialize") << "the device first, then the window";
  EXPECT_FALSE(window.ReadsMessageInput()) << "the devices stay the input path";
  EXPECT_EQ(g_keyboard.keyMap[30], 0x1E);

  window.Close();
  EXPECT_EQ(CDirectInput::GetInterface(), nullptr);
  EXPECT_EQ(CDirectInputDevice::s_keyboard.Get(), nullptr);
  EXPECT_EQ(CDirectInputDevice::s_mouse.Get(), nullptr);
}

// One pump delivers all three events with hooks in event order; toggle flips on each press, so one
// press leaves 1, and keyDown is cleared by the release.
TEST_F(DirectInputWindow, OneReadGivesPressAndReleaseInOrder) {
  Open();
  Key(SDL_SCANCODE_A, true);
  Key(SDL_SCANCODE_LSHIFT, true);
  Key(SDL_SCANCODE_A, false);
  window.PumpMessages();
  EXPECT_EQ(g_log, (std::vector<std::string>{"down 30", "down 42", "up 30"}));
  EXPECT_EQ(g_keyboard.toggle[0x1E], 1) << "inverted once";
  EXPECT_EQ(g_keyboard.keyDown[0x1E], 0);
  EXPECT_TRUE(IsKeyDown(123)) << "shift is the left shift";
  EXPECT_TRUE(IsKeyDown(42));
  window.PumpMessages();
  EXPECT_EQ(g_log.size(), 3u) << "the read drained the buffer";
}

// Each case sets a layout, holds its modifiers, presses the key and reads the character, then
// releases everything so modifiers do not carry over. Expected values above 0x7F go through int8_t
// to match a signed char; keys with no character give 0.
TEST_F(DirectInputWindow, CharactersComeFromTheScanCodesAndTheLayout) {
  Open();
  const struct {
    const char* layout;
    std::vector<SDL_Scancode> held;
    SDL_Scancode key;
    int expected;
  } cases[] = {
      {"us", {}, SDL_SCANCODE_Q, 'q'},
      {"us", {SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_2, '@'},
      {"us", {SDL_SCANCODE_RSHIFT}, SDL_SCANCODE_9, '('},
      {"us", {}, SDL_SCANCODE_KP_7, '7'},
      {"us", {}, SDL_SCANCODE_F1, 0},
      {"us", {}, SDL_SCANCODE_UP, 0},
      {"fr", {}, SDL_SCANCODE_2, static_cast<int8_t>(0xE9)},
      {"fr", {SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_2, '2'},
      {"fr", {}, SDL_SCANCODE_Q, 'a'},
      {"de", {SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_SEMICOLON, static_cast<int8_t>(0xD6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + SDL_GetScancodeName(c.key));
    win32::SetKeyboardLayout(c.layout);
    for (SDL_Scancode h : c.held) Key(h, true);
    Key(c.key, true);
    window.PumpMessages();
    EXPECT_EQ(TranslateKeyToChar(), c.expected);
    Key(c.key, false);
    for (SDL_Scancode h : c.held) Key(h, false);
    window.PumpMessages();
  }
}

// The position is clamped to 0..width-1 and 0..height-1 while the delta keeps the full motion:
// 600+100 gives 639 and 10-40 gives 0, then 639-5 gives 634 and 0+1000 gives 479.
TEST_F(DirectInputWindow, MouseMovesWithinTheDisplayAndReportsButtons) {
  Open();
  g_mouse.x = 600;
  g_mouse.y = 10;
  Motion(100, -40);
  Button(SDL_BUTTON_LEFT, true);
  Button(SDL_BUTTON_X1, true);
  window.PumpMessages();
  EXPECT_EQ(g_mouse.x, 639) << "right edge = width - 1";
  EXPECT_EQ(g_mouse.y, 0);
  EXPECT_EQ(g_mouse.deltaX, 100) << "the delta keeps the full motion";
  EXPECT_EQ(g_mouse.deltaY, -40);
  EXPECT_EQ(g_mouse.buttons, kMouseLeft | kMouseFourth);
  Motion(-5, 1000);
  Button(SDL_BUTTON_LEFT, false);
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.windowID = Id();
  w.wheel.y = -2;
  SDL_PushEvent(&w);
  window.PumpMessages();
  EXPECT_EQ(g_mouse.x, 634);
  EXPECT_EQ(g_mouse.y, 479) << "bottom edge = height - 1";
  EXPECT_EQ(g_mouse.wheelDelta, -2);
  EXPECT_EQ(g_mouse.buttons, kMouseFourth);
  EXPECT_EQ(g_mouse.toggleMask, kMouseLeft);
  EXPECT_EQ(g_log, (std::vector<std::string>{"press 1", "press 8", "release 1"}));
  window.PumpMessages();
  // A pump with no motion resets the delta to 0.
  EXPECT_EQ(g_mouse.deltaX, 0);
}

// In full screen, losing focus logs lost and then the callback. Regaining it polls
// TestCooperativeLevel past two lost answers; the not-reset answer leads to Reset, then restore,
// then the callback.
TEST_F(DirectInputWindow, ActivationDrivesTheDeviceHooksAndTheCallback) {
  Open(kWindowFullScreen);
  Focus(false);
  EXPECT_EQ(g_log, (std::vector<std::string>{"lost", "callback arg"}));
  Key(SDL_SCANCODE_B, true);
  window.PumpMessages();
  EXPECT_FALSE(IsKeyDown(48)) << "nothing is read while inactive";

  g_log.clear();
  device.cooperation = {IDirect3DWindowDevice::kDeviceLost, IDirect3DWindowDevice::kDeviceLost,
                        IDirect3DWindowDevice::kDeviceNotReset};
  Focus(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"test", "test", "test", "reset", "restore",
                                             "callback arg"}));
  Key(SDL_SCANCODE_C, true);
  window.PumpMessages();
  EXPECT_TRUE(IsKeyDown(46)) << "the keyboard was acquired again";

  // A device that stays lost is left for a later activation.
  Focus(false);
  g_log.clear();
  // With more lost answers than the limit, polling stops after kMaxLostPolls + 1 tests, nothing is
  // restored, and the callback still runs last.
  device.cooperation.assign(CDirect3DWindow::kMaxLostPolls + 5, IDirect3DWindowDevice::kDeviceLost);
  Focus(true);
  EXPECT_EQ(g_log.back(), "callback arg");
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "restore"), 0);
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "test"), CDirect3DWindow::kMaxLostPolls + 1);
}

// A windowed activation runs no cooperation polls, only the restore and the callback.
TEST_F(DirectInputWindow, AWindowedActivationOnlyRestores) {
  Open();
  Focus(false);
  g_log.clear();
  Focus(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"restore", "callback arg"}));
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = Id();
  e.window.event = SDL_WINDOWEVENT_MINIMIZED;
  SDL_PushEvent(&e);
  window.PumpMessages();
  Key(SDL_SCANCODE_D, true);
  window.PumpMessages();
  EXPECT_FALSE(IsKeyDown(32)) << "a minimised window reads nothing";
}

// ---- Failures, with scripted devices ------------------------------------------
struct Script {
  std::deque<HRESULT> reads;     // results of the reads, then DI_OK
  std::deque<HRESULT> acquires;  // results of Acquire, then DI_OK
  DIMOUSESTATE mouse{};
  // Counts both GetDeviceState and GetDeviceData calls, so tests can measure how many reads a
  // retry loop made.
  int readCount = 0;
};
Script g_script;

// Release deletes the object, so each device made by CreateDevice is freed by whoever releases it.
// GetDeviceState copies the scripted mouse state only when the read succeeds.
struct ScriptedDevice : IDirectInputDevice8A {
  uint32_t Release() override {
    delete this;
    return 0;
  }
  HRESULT SetDataFormat(const DIDATAFORMAT*) override { return DI_OK; }
  HRESULT SetCooperativeLevel(HWND, DWORD) override { return DI_OK; }
  HRESULT SetProperty(REFDIPROP, const DIPROPHEADER*) override { return DI_OK; }
  HRESULT Acquire() override {
    if (g_script.acquires.empty()) return DI_OK;
    HRESULT hr = g_script.acquires.front();
    g_script.acquires.pop_front();
    return hr;
  }
  HRESULT Unacquire() override { return DI_OK; }
  HRESULT Next() {
    ++g_script.readCount;
    if (g_script.reads.empty()) return DI_OK;
    HRESULT hr = g_script.reads.front();
    g_script.reads.pop_front();
    return hr;
  }
  HRESULT GetDeviceState(DWORD, void* data) override {
    HRESULT hr = Next();
    if (hr == DI_OK) std::memcpy(data, &g_script.mouse, sizeof g_script.mouse);
    return hr;
  }
  // Reports zero buffered items, so a read that succeeds delivers no events.
  HRESULT GetDeviceData(DWORD, DIDEVICEOBJECTDATA*, DWORD* count, DWORD) override {
    *count = 0;
    return Next();
  }
};

struct ScriptedInput : IDirectInput8A {
  uint32_t Release() override {
    delete this;
    return 0;
  }
  HRESULT CreateDevice(REFGUID, IDirectInputDevice8A** device, void*) override {
    *device = new ScriptedDevice();
    return DI_OK;
  }
  // Only a mouse is enumerated, which is why the scripted window ends up with no keyboard.
  HRESULT EnumDevices(DWORD, LPDIENUMDEVICESCALLBACKA callback, void* reference,
                      DWORD) override {
    DIDEVICEINSTANCEA mouse{};
    mouse.dwDevType = DI8DEVTYPE_MOUSE;
    callback(&mouse, reference);
    return DI_OK;
  }
};

class ScriptedMouse : public ::testing::Test {
 protected:
  // The factory is set before Create so the window builds its devices from the scripted interface;
  // TearDown sets it back to nullptr.
  void SetUp() override {
    win32::SetWindowsUseOpenGL(false);
    dinput::SetFactory([]() -> IDirectInput8A* { return new ScriptedInput(); });
    g_script = Script{};
    window.Create(CWindowSettings{0, 640, 480}, "Scripted mouse");
  }
  void TearDown() override {
    window.Close();
    dinput::SetFactory(nullptr);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    CWindow::GetPumpTask().Stop();
    g_mouse = CMouseState{};
  }
  CDirect3DWindow window;
};

// The raw wheel value is divided by 120 and truncated toward zero: 119 and -119 give 0, -240 gives
// -2, 359 gives 2.
TEST_F(ScriptedMouse, WheelNotchesRoundTowardZero) {
  EXPECT_EQ(CDirectInputDevice::s_keyboard.Get(), nullptr) << "no keyboard attached";
  const struct {
    LONG raw;
    int32_t notches;
  } cases[] = {{119, 0}, {-119, 0}, {-240, -2}, {120, 1}, {359, 2}};
  for (const auto& c : cases) {
    g_script.mouse.lZ = c.raw;
    window.ReadMouse();
    EXPECT_EQ(g_mouse.wheelDelta, c.notches) << c.raw;
  }
}

// The read loses input, Acquire answers S_FALSE, the read finds the device not acquired, Acquire
// succeeds, and the third read succeeds: three reads, with deltaX taken from the scripted state.
TEST_F(ScriptedMouse, LostDevicesAreAcquiredAgainAndFailuresNameTheOperation) {
  g_script.reads = {DIERR_INPUTLOST, DIERR_NOTACQUIRED};
  g_script.acquires = {S_FALSE, DI_OK};
  g_script.mouse.lX = 4;
  window.ReadMouse();
  EXPECT_EQ(g_script.readCount, 3);
  EXPECT_EQ(g_mouse.deltaX, 4);

  const struct {
    std::deque<HRESULT> reads, acquires;
    const char* text;
  } failures[] = {
      {{DIERR_INPUTLOST}, {E_FAIL},
       "Direct X (E_FAIL) : An unspecified failure occurred., CDirect3DWindow::ReadMouse, cannot acquire mouse\n"},
      {{E_FAIL}, {}, "Direct X (E_FAIL) : An unspecified failure occurred., CDirect3DWindow::ReadMouse, mouse handling\n"},
  };
  // A failed Acquire throws text ending "cannot acquire mouse"; a read failing with anything but a
  // lost or unacquired device throws text ending "mouse handling".
  for (const auto& f : failures) {
    g_script.reads = f.reads;
    g_script.acquires = f.acquires;
    try {
      window.ReadMouse();
      ADD_FAILURE() << "no exception for " << f.text;
    } catch (const Halvane::CException& e) {
      EXPECT_STREQ(e.what(), f.text);
    }
  }

  // A device that another application keeps is given up for this step.
  g_script.reads.assign(100, DIERR_NOTACQUIRED);
  g_script.acquires.assign(100, E_ACCESSDENIED);
  g_script.readCount = 0;
  EXPECT_NO_THROW(window.ReadMouse());
  EXPECT_EQ(g_script.readCount, CDirect3DWindow::kMaxAcquireTries + 1);
}

// A factory that returns null makes Initialize throw a std::exception whose text starts with
// "Direct X (" and names CDirectInput::Initialize; the default factory is restored afterwards.
TEST(DirectInputSetUp, AFailedCreationThrowsItsText) {
  dinput::SetFactory([]() -> IDirectInput8A* { return nullptr; });
  try {
    CDirectInput::Initialize();
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Direct X (", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find(", CDirectInput::Initialize\n"), std::string::npos);
  }
  dinput::SetFactory(nullptr);
}

}  // namespace
