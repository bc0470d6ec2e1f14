/*
 * Reads the keyboard and the mouse through DirectInput for the engine's window. The interface, its
 * device list and the keyboard and mouse wrappers are static and shared. Create sets them up only
 * on the first creation; later creations keep the already acquired devices. PumpMessages drains
 * them before the base pump, OnActivate acquires or unacquires them and restores a lost display
 * device, and Close releases them.
 */
#include "engine/base/dinput_window.h"

#include "platform/d3d9/d3d9.h"

#include <cstdio>
#include <string>

#include <algorithm>
#include <cstdint>

#include "engine/base/application.h"
#include "engine/base/input.h"

IDirectInput8A* CDirectInput::s_interface = nullptr;
std::vector<DIDEVICEINSTANCEA> CDirectInput::s_devices;
CDirectInputDevice CDirectInputDevice::s_keyboard;
CDirectInputDevice CDirectInputDevice::s_mouse;

namespace {
// The activation callback and its argument are shared by every window and are called at each
// OnActivate, including during creation.
CCallbackHolder<void*> g_activationCallback;
void* g_activationArgument = nullptr;

// Copies each enumerated instance into the vector passed as the reference, and always continues
// the enumeration.
BOOL AddDevice(const DIDEVICEINSTANCEA* instance, void* reference) {
  if (instance && reference)
    static_cast<std::vector<DIDEVICEINSTANCEA>*>(reference)->push_back(*instance);
  return DIENUM_CONTINUE;
}

// The low byte of dwDevType is compared with the type, and the first match in enumeration order
// wins. The pointer stays valid only until Initialize clears the list again.
const DIDEVICEINSTANCEA* FirstOfType(DWORD type) {
  for (const DIDEVICEINSTANCEA& d : CDirectInput::GetDevices())
    if ((d.dwDevType & 0xFF) == type) return &d;
  return nullptr;
}

// Reads through the re-acquire loop: a lost or unacquired device is acquired
// again and read again. A device that stays refused (another application has
// it, or the focus went away during the read) is given up for this step.
template <typename Read>
HRESULT ReadAcquired(IDirectInputDevice8A* device, Read read, const char* acquireText) {
  HRESULT hr = read();
  // With every read lost, the loop does one read plus 8 acquire-and-read pairs, then returns the
  // ninth loss to the caller.
  for (int tries = 0; hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED; ++tries) {
    if (tries >= CDirect3DWindow::kMaxAcquireTries) return hr;
    HRESULT acquired = device->Acquire();
    // S_FALSE and E_ACCESSDENIED are tolerated; any other acquire failure throws with the caller's
    // text.
    if (acquired != DI_OK && acquired != S_FALSE && acquired != E_ACCESSDENIED)
      throw CDirectInputException(acquireText, acquired);
    hr = read();
  }
  return hr;
}
}  // namespace

// ---- CDirectInput -------------------------------------------------------------------
void CDirectInput::Initialize() {
  // A repeated call releases the previous interface and empties the list first, so each call
  // starts fresh.
  Release();
  s_devices.clear();
  void* out = nullptr;
  HRESULT hr = DirectInput8Create(GetAppInstance(), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                  &out, nullptr);
  if (FAILED(hr) || !out) throw CDirectInputException("CDirectInput::Initialize", hr);
  s_interface = static_cast<IDirectInput8A*>(out);
  s_interface->EnumDevices(DI8DEVCLASS_ALL, AddDevice, &s_devices, DIEDFL_ATTACHEDONLY);
}

void CDirectInput::Release() {
  if (s_interface) {
    s_interface->Release();
    s_interface = nullptr;
  }
}

// ---- CDirectInputDevice ---------------------------------------------------------------
void CDirectInputDevice::Instance(const DIDEVICEINSTANCEA& instance) {
  // Any device the wrapper already holds is released before the new one is created.
  Release();
  IDirectInput8A* di = CDirectInput::GetInterface();
  HRESULT hr = di ? di->CreateDevice(instance.guidInstance, &m_device, nullptr) : E_FAIL;
  // On failure the pointer is reset to null, so Get answers null afterwards.
  if (FAILED(hr) || !m_device) {
    m_device = nullptr;
    throw CDirectInputException("CDirectInputDevice::Instance", hr);
  }
}

void CDirectInputDevice::Release() {
  if (!m_device) return;
  // The device is unacquired before its last reference is released.
  m_device->Unacquire();
  m_device->Release();
  m_device = nullptr;
}

// ---- CDirect3DWindow ----------------------------------------------------------------------
CDirect3DWindow::~CDirect3DWindow() { CDirect3DWindow::Close(); }

void CDirect3DWindow::SetActivationCallback(const CActivationCallback* callback, void* argument) {
  g_activationCallback = callback;
  g_activationArgument = argument;
}

const CCallbackHolder<void*>& CDirect3DWindow::GetActivationCallback() {
  return g_activationCallback;
}

bool CDirect3DWindow::Create(const CWindowSettings& settings, const char* title) {
  // While this flag is set, PumpMessages skips the reads and OnActivate skips the device handling,
  // so activation messages during creation only reach the callback.
  m_bCreating = 1;
  // With a display device, the first creation is the one where it has no device yet; without one,
  // it is the one where no DirectInput interface exists.
  bool first = m_device ? !m_device->HasDevice() : CDirectInput::GetInterface() == nullptr;
  if (first) {
    // On the first creation the window is created before DirectInput, because the cooperative
    // levels need m_hWnd. The display device is initialised last.
    CWindow::Create(settings, title);
    m_bMessageInput = 0;
    CDirectInput::Initialize();
    // Without an attached keyboard or mouse the device simply stays empty
    // and is never read.
    if (const DIDEVICEINSTANCEA* keyboard = FirstOfType(DI8DEVTYPE_KEYBOARD)) {
      CDirectInputDevice::s_keyboard.Instance(*keyboard);
      IDirectInputDevice8A* k = CDirectInputDevice::s_keyboard.Get();
      k->SetDataFormat(&c_dfDIKeyboard);
      k->SetCooperativeLevel(m_hWnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
      DIPROPDWORD buffer{};
      buffer.diph.dwSize = sizeof buffer;
      buffer.diph.dwHeaderSize = sizeof buffer.diph;
      buffer.diph.dwObj = 0;
      buffer.diph.dwHow = DIPH_DEVICE;
      // 256 buffered events match the 256-entry array that ReadKeyboard drains in each step.
      buffer.dwData = 256;
      k->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph);
      k->Acquire();
    }
    SetKeyMap(g_directInputKeyMap, kKeyMapPairCount, DirectInputKeyToChar);
    if (const DIDEVICEINSTANCEA* mouse = FirstOfType(DI8DEVTYPE_MOUSE)) {
      CDirectInputDevice::s_mouse.Instance(*mouse);
      IDirectInputDevice8A* m = CDirectInputDevice::s_mouse.Get();
      m->SetDataFormat(&c_dfDIMouse);
      // The exclusive level is chosen only when the mouse position is kept relatively.
      DWORD level = g_mouse.relativePosition ? DISCL_EXCLUSIVE | DISCL_FOREGROUND
                                             : DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
      m->SetCooperativeLevel(m_hWnd, level);
      m->Acquire();
    }
    if (m_device) m_device->Initialize(m_hWnd, settings);
  } else {
    if (m_device) m_device->Initialize(m_hWnd, settings);
    CWindow::Create(settings, title);
    // The devices stay acquired, so they stay the input path: the window
    // goes on reading them (and releases them when it closes).
    m_bMessageInput = 0;
    SetKeyMap(g_directInputKeyMap, kKeyMapPairCount, DirectInputKeyToChar);
  }
  m_bCreating = 0;
  // Foreground-level devices can only be acquired while the window is in the foreground.
  SetForegroundWindow(m_hWnd);
  return true;
}

void CDirect3DWindow::Close() {
  // A zero flag means DirectInput is the input path, so the mouse, the keyboard and then the
  // interface are released before the base close.
  if (!m_bMessageInput) {
    CDirectInputDevice::s_mouse.Release();
    CDirectInputDevice::s_keyboard.Release();
    CDirectInput::Release();
  }
  CWindow::Close();
}

void CDirect3DWindow::PumpMessages() {
  // Reads happen only while the application is active, not minimised and not creating.
  if (m_bActive && !m_bMinimized && !m_bCreating && !m_bMessageInput) {
    ReadKeyboard();
    ReadMouse();
  }
  CWindow::PumpMessages();
}

void CDirect3DWindow::ReadKeyboard() {
  IDirectInputDevice8A* keyboard = CDirectInputDevice::s_keyboard.Get();
  if (!keyboard) return;
  DIDEVICEOBJECTDATA events[256];
  DWORD count = 0;
  auto read = [&] {
    // GetDeviceData overwrites count with the number of events read, so it is reset to the
    // capacity before every try.
    count = 256;
    return keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0);
  };
  HRESULT hr = ReadAcquired(keyboard, read, "CDirect3DWindow::ReadKeyboard, cannot acquire keyboard");
  // A device still lost after the retries is skipped silently for this step; any other failure
  // throws.
  if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) return;
  if (FAILED(hr)) throw CDirectInputException("CDirect3DWindow::ReadKeyboard, keyboard handling", hr);
  count = std::min<DWORD>(count, 256);
  for (DWORD i = 0; i < count; ++i) {
    DIDEVICEOBJECTDATA& event = events[i];
    // The low byte of the offset is the key's code. A release flips the key's toggle, and every
    // event records the key as the last one.
    int32_t code = static_cast<int32_t>(event.dwOfs & 0xFF);
    bool pressed = event.dwData != 0;
    if (!pressed) g_keyboard.toggle[code] ^= 1;
    g_keyboard.keyDown[code] = pressed ? 1 : 0;
    g_keyboard.lastKey = code;
    if (event.dwData & 0x80) DispatchKeyDown(&event);
    else DispatchKeyUp(&event);
  }
}

void CDirect3DWindow::ReadMouse() {
  IDirectInputDevice8A* mouse = CDirectInputDevice::s_mouse.Get();
  if (!mouse) return;
  DIMOUSESTATE state{};
  auto read = [&] { return mouse->GetDeviceState(sizeof state, &state); };
  HRESULT hr = ReadAcquired(mouse, read, "CDirect3DWindow::ReadMouse, cannot acquire mouse");
  if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) return;
  if (FAILED(hr)) throw CDirectInputException("CDirect3DWindow::ReadMouse, mouse handling", hr);

  g_mouse.deltaX = state.lX;
  g_mouse.deltaY = state.lY;
  // The wheel is counted in whole notches, with integer division toward zero: lZ of 240 gives 2,
  // and -60 gives 0.
  g_mouse.wheelDelta = state.lZ / WHEEL_DELTA;
  // In relative mode the position accumulates the deltas and is clamped to the bounds. For x 100,
  // delta -150 and left 0, x becomes 0. With inverted bounds the left and top tests win.
  if (g_mouse.relativePosition) {
    const CMouseBounds& b = g_mouse.bounds;
    int64_t x = static_cast<int64_t>(g_mouse.x) + g_mouse.deltaX;
    int64_t y = static_cast<int64_t>(g_mouse.y) + g_mouse.deltaY;
    if (x < b.left) x = b.left;
    else if (x > b.right) x = b.right;
    if (y < b.top) y = b.top;
    else if (y > b.bottom) y = b.bottom;
    // Bounds that are themselves inverted still leave a 32-bit position.
    g_mouse.x = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    g_mouse.y = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
  }
  uint8_t held = 0;
  for (int i = 0; i < 4; ++i)
    if (state.rgbButtons[i] & 0x80) held = static_cast<uint8_t>(held | (1u << i));
  uint8_t before = g_mouse.buttons;
  // Bits of buttons released since the last read flip in the toggle mask. Before 0b0011 and held
  // 0b0001 flip bit 0b0010.
  g_mouse.toggleMask ^= static_cast<uint32_t>(before & ~held);
  g_mouse.buttons = held;
  // Each changed button among the four gets its own dispatch, in order from button 0, with
  // lastButton set to that button's bit first.
  for (int i = 0; i < 4; ++i) {
    uint32_t value = 1u << i;
    bool was = before & value, is = held & value;
    if (is && !was) {
      g_mouse.lastButton = value;
      DispatchMouseDown(&state);
    } else if (was && !is) {
      g_mouse.lastButton = value;
      DispatchMouseUp(&state);
    }
  }
}

void CDirect3DWindow::OnActivate() {
  if (!m_bCreating) {
    IDirectInputDevice8A* keyboard = CDirectInputDevice::s_keyboard.Get();
    IDirectInputDevice8A* mouse = CDirectInputDevice::s_mouse.Get();
    if (m_bActive) {
      bool restore = true;
      // Loss is handled only under the system-command lock with a live device. Polls run every 10
      // ms, up to kMaxLostPolls (100) times.
      if (m_bSysCommandLock && m_device && m_device->HasDevice()) {
        HRESULT hr = m_device->TestCooperativeLevel();
        // The wait for the display to come back is bounded: a device still
        // lost is left as it is, to be restored at a later activation.
        for (int polls = 0; hr == IDirect3DWindowDevice::kDeviceLost; ++polls) {
          if (polls >= kMaxLostPolls) break;
          Sleep(10);
          hr = m_device->TestCooperativeLevel();
        }
        // A device that needs a reset is reset here and then counts as restored.
        if (hr == IDirect3DWindowDevice::kDeviceNotReset) m_device->Reset();
        restore = hr != IDirect3DWindowDevice::kDeviceLost;
      }
      // OnResetDevice is skipped while the device is still lost, so a later activation can try
      // again.
      if (m_device && restore) m_device->OnResetDevice();
      if (!m_bMessageInput) {
        if (keyboard) keyboard->Acquire();
        if (mouse) mouse->Acquire();
      }
    } else {
      // On deactivation the display device is told of the loss, and the input devices are
      // unacquired only when DirectInput is the input path.
      if (m_device) m_device->OnLostDevice();
      if (!m_bMessageInput) {
        if (keyboard) keyboard->Unacquire();
        if (mouse) mouse->Unacquire();
      }
    }
  }
  g_activationCallback.Call(g_activationArgument);
}

int32_t DirectInputKeyToChar() {
  BYTE state[256];
  // The whole keyboard state is passed to ToAscii so that modifier keys shape the character.
  GetKeyboardState(state);
  int32_t last = g_keyboard.lastKey;
  if (last < 0 || last >= kPlatformKeyCount) return 0;
  // The key's own scan code: it equals the engine code for every key that
  // types (codes 1 to 83), and a key outside the map cannot borrow the
  // character of another key through a reverse entry left by the Windows map.
  UINT scan = last < 0x80 ? static_cast<UINT>(last) : 0;
  WORD out[2] = {};
  int n = ToAscii(MapVirtualKeyA(scan, MAPVK_VSC_TO_VK), scan, state, out, 0);
  // No character, or a control character below 32, answers 0. The int8_t cast makes characters
  // from 128 to 255 negative, so 0xE9 gives -23.
  if (n <= 0 || out[0] < 32 || out[0] > 255) return 0;
  return static_cast<int8_t>(out[0]);
}

std::string CDirectInputException::FormatText(const char* operation, HRESULT result) {
  char text[512];
  // The text is cut at 511 characters, and a null operation prints as empty.
  std::snprintf(text, sizeof text, "Direct X (%s) : %s, %s\n", DXGetErrorString9A(result),
                DXGetErrorDescription9A(result), operation ? operation : "");
  return text;
}
