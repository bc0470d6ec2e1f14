#include "platform/dinput/dinput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/sdl_events.h"
#include "platform/win32/sdl_window.h"

namespace {

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class DirectInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::SetWindowsUseOpenGL(false);
    if (!GetClassInfoA(nullptr, "DiTest", nullptr)) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "DiTest";
      ASSERT_NE(RegisterClassA(&wc), 0);
    }
    hwnd = CreateWindowExA(0, "DiTest", "t", WS_POPUP, 0, 0, 320, 200, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    void* out = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr), DI_OK);
    di = static_cast<IDirectInput8A*>(out);
  }
  void TearDown() override {
    if (keyboard) keyboard->Release();
    if (mouse) mouse->Release();
    di->Release();
    DestroyWindow(hwnd);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void Activate() {
    ShowWindow(hwnd, SW_SHOW);
    ASSERT_TRUE(win32::IsAppActive());
  }
  void MakeKeyboard(DWORD capacity = 256) {
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    keyboard->SetDataFormat(&c_dfDIKeyboard);
    keyboard->SetCooperativeLevel(hwnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    DIPROPDWORD p{};
    p.diph.dwSize = sizeof p;
    p.diph.dwHeaderSize = sizeof p.diph;
    p.diph.dwHow = DIPH_DEVICE;
    p.dwData = capacity;
    ASSERT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
  }
  void MakeMouse() {
    ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    mouse->SetDataFormat(&c_dfDIMouse);
    mouse->SetCooperativeLevel(hwnd, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  }
  uint32_t Id() const { return SDL_GetWindowID(win32::GetSdlWindow(hwnd)); }
  void Key(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = Id();
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  }
  void Focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    win32::PumpSdlEvents();
  }
  std::vector<DIDEVICEOBJECTDATA> Read(HRESULT expected = DI_OK, DWORD max = 256) {
    std::vector<DIDEVICEOBJECTDATA> data(max);
    DWORD count = max;
    EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data.data(), &count, 0),
              expected);
    data.resize(count);
    return data;
  }
  HWND hwnd = nullptr;
  IDirectInput8A* di = nullptr;
  IDirectInputDevice8A* keyboard = nullptr;
  IDirectInputDevice8A* mouse = nullptr;
};

BOOL Collect(const DIDEVICEINSTANCEA* instance, void* reference) {
  static_cast<std::vector<DWORD>*>(reference)->push_back(instance->dwDevType);
  return DIENUM_CONTINUE;
}
BOOL StopAtFirst(const DIDEVICEINSTANCEA* instance, void* reference) {
  Collect(instance, reference);
  return DIENUM_STOP;
}

TEST_F(DirectInputTest, CreationAndEnumerationFindOneKeyboardAndOneMouse) {
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, GUID_SysMouse, &out, nullptr), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  std::vector<DWORD> types;
  ASSERT_EQ(di->EnumDevices(DI8DEVCLASS_ALL, Collect, &types, DIEDFL_ATTACHEDONLY), DI_OK);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0] & 0xFF, DI8DEVTYPE_KEYBOARD);
  EXPECT_EQ(types[1] & 0xFF, DI8DEVTYPE_MOUSE);
  types.clear();
  di->EnumDevices(DI8DEVCLASS_ALL, StopAtFirst, &types, DIEDFL_ATTACHEDONLY);
  EXPECT_EQ(types.size(), 1u);
  IDirectInputDevice8A* none = nullptr;
  EXPECT_EQ(di->CreateDevice(IID_IDirectInput8A, &none, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(none, nullptr);
}

TEST_F(DirectInputTest, AcquisitionFollowsTheFocus) {
  MakeKeyboard();
  Focus(false);
  EXPECT_EQ(keyboard->Acquire(), E_ACCESSDENIED);
  Read(DIERR_NOTACQUIRED);
  Activate();
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  EXPECT_EQ(keyboard->Acquire(), S_FALSE);
  Read(DI_OK);
  Focus(false);
  Read(DIERR_INPUTLOST);
  Read(DIERR_NOTACQUIRED);
  Focus(true);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  Key(SDL_SCANCODE_B, true);
  EXPECT_EQ(Read().size(), 1u);
  EXPECT_EQ(keyboard->Unacquire(), DI_OK);
  Read(DIERR_NOTACQUIRED);
}

TEST_F(DirectInputTest, OneReadGivesPressesAndReleasesInOrderWithoutRepeats) {
  Activate();
  MakeKeyboard();
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  Key(SDL_SCANCODE_A, true);
  Key(SDL_SCANCODE_A, true, true);
  Key(SDL_SCANCODE_RIGHT, true);
  Key(SDL_SCANCODE_A, false);
  Key(SDL_SCANCODE_RIGHT, false);
  auto events = Read();
  ASSERT_EQ(events.size(), 4u);
  const DWORD expected[][2] = {{0x1E, 0x80}, {0xCD, 0x80}, {0x1E, 0}, {0xCD, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i].dwOfs, expected[i][0]) << i;
    EXPECT_EQ(events[i].dwData, expected[i][1]) << i;
    if (i) {
      EXPECT_GT(events[i].dwSequence, events[i - 1].dwSequence);
    }
  }
  EXPECT_TRUE(Read().empty());
  EXPECT_EQ(sizeof(DIDEVICEOBJECTDATA), 24u);
  DWORD count = 1;
  DIDEVICEOBJECTDATA small[1];
  EXPECT_EQ(keyboard->GetDeviceData(20, small, &count, 0), DIERR_INVALIDPARAM);
}

TEST_F(DirectInputTest, AFullBufferLosesTheNewestAndSaysSoOnce) {
  Activate();
  MakeKeyboard(4);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  const SDL_Scancode keys[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3};
  for (SDL_Scancode k : keys) {
    Key(k, true);
    Key(k, false);
  }
  auto events = Read(DI_BUFFEROVERFLOW, 2);
  ASSERT_EQ(events.size(), 2u);
  events = Read(DI_OK, 256);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].dwOfs, 0x03u);
  EXPECT_EQ(events[1].dwOfs, 0x03u);
  EXPECT_EQ(events[1].dwData, 0u);
}

TEST_F(DirectInputTest, EveryEngineKeyHasItsScanCode) {
  // Codes 1 to 83 are the scan codes of their keys in order.
  const SDL_Scancode first83[] = {
      SDL_SCANCODE_ESCAPE, SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4,
      SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9,
      SDL_SCANCODE_0, SDL_SCANCODE_MINUS, SDL_SCANCODE_EQUALS, SDL_SCANCODE_BACKSPACE,
      SDL_SCANCODE_TAB, SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,
      SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_O,
      SDL_SCANCODE_P, SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_RETURN,
      SDL_SCANCODE_LCTRL, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D, SDL_SCANCODE_F,
      SDL_SCANCODE_G, SDL_SCANCODE_H, SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L,
      SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_GRAVE, SDL_SCANCODE_LSHIFT,
      SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V,
      SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M, SDL_SCANCODE_COMMA, SDL_SCANCODE_PERIOD,
      SDL_SCANCODE_SLASH, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_LALT,
      SDL_SCANCODE_SPACE, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_F1, SDL_SCANCODE_F2,
      SDL_SCANCODE_F3, SDL_SCANCODE_F4, SDL_SCANCODE_F5, SDL_SCANCODE_F6, SDL_SCANCODE_F7,
      SDL_SCANCODE_F8, SDL_SCANCODE_F9, SDL_SCANCODE_F10, SDL_SCANCODE_NUMLOCKCLEAR,
      SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9,
      SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6,
      SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
      SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_PERIOD};
  static_assert(std::size(first83) == 83);
  for (size_t i = 0; i < 83; ++i)
    EXPECT_EQ(win32::DirectInputKeyFromSdl(first83[i]), i + 1) << SDL_GetScancodeName(first83[i]);
  const struct {
    SDL_Scancode sdl;
    BYTE dik;
  } rest[] = {
      {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_F13, 0x64},
      {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66}, {SDL_SCANCODE_INTERNATIONAL2, 0x70},
      {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
      {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_KP_EQUALS, 0x8D},
      {SDL_SCANCODE_STOP, 0x95}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
      {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_HOME, 0xC7},
      {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB},
      {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0},
      {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
      {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
  };
  for (const auto& r : rest)
    EXPECT_EQ(win32::DirectInputKeyFromSdl(r.sdl), r.dik) << SDL_GetScancodeName(r.sdl);
  EXPECT_EQ(win32::DirectInputKeyFromSdl(SDL_SCANCODE_UNKNOWN), 0);
}

TEST_F(DirectInputTest, MouseReportsSummedMotionWheelUnitsAndFourButtons) {
  Activate();
  MakeMouse();
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = Id();
  e.motion.xrel = 5;
  e.motion.yrel = -3;
  SDL_PushEvent(&e);
  e.motion.xrel = 7;
  e.motion.yrel = -1;
  SDL_PushEvent(&e);
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.windowID = Id();
  w.wheel.y = -2;
  SDL_PushEvent(&w);
  for (Uint8 b : {SDL_BUTTON_LEFT, SDL_BUTTON_X1, SDL_BUTTON_MIDDLE}) {
    SDL_Event p{};
    p.type = SDL_MOUSEBUTTONDOWN;
    p.button.windowID = Id();
    p.button.button = b;
    SDL_PushEvent(&p);
  }
  SDL_Event up{};
  up.type = SDL_MOUSEBUTTONUP;
  up.button.windowID = Id();
  up.button.button = SDL_BUTTON_MIDDLE;
  SDL_PushEvent(&up);

  DIMOUSESTATE s{};
  ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.lX, 12);
  EXPECT_EQ(s.lY, -4);
  EXPECT_EQ(s.lZ, -240);
  EXPECT_EQ(s.rgbButtons[0], 0x80);
  EXPECT_EQ(s.rgbButtons[1], 0);
  EXPECT_EQ(s.rgbButtons[2], 0);
  EXPECT_EQ(s.rgbButtons[3], 0x80);
  ASSERT_EQ(mouse->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.lX, 0) << "motion is counted from the last reading";
  EXPECT_EQ(s.lZ, 0);
  EXPECT_EQ(s.rgbButtons[0], 0x80) << "buttons stay held";
  EXPECT_EQ(mouse->GetDeviceState(12, &s), DIERR_INVALIDPARAM);
  Focus(false);
  EXPECT_EQ(mouse->GetDeviceState(sizeof s, &s), DIERR_INPUTLOST);
}

}  // namespace
