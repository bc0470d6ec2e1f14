#include "platform/dinput/dinput.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>

#include "platform/win32/sdl_events.h"

const GUID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2,
                                 {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF,
                            {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF,
                               {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 24, 2, 256, 256, nullptr};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 24, 2, sizeof(DIMOUSESTATE), 7, nullptr};

namespace {

dinput::Factory g_factory = nullptr;

// What both devices share: reference count, format, cooperation, and
// acquisition tied to the application's focus.
class Device : public win32::CRefCounted<IDirectInputDevice8A> {
 public:
  explicit Device(const DIDATAFORMAT& format) : m_format(format) {
    win32::AddSdlEventObserver(&Device::Observe, this);
  }
  ~Device() override { win32::RemoveSdlEventObserver(&Device::Observe, this); }
  void OnFinalRelease() override { Unacquire(); }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (!format || format->dwDataSize != m_format.dwDataSize) return DIERR_INVALIDPARAM;
    if (m_acquired) return DIERR_OTHERAPPHASPRIO;
    m_formatSet = true;
    return DI_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
    if (exclusive == shared) return DIERR_INVALIDPARAM;
    m_cooperation = flags;
    return DI_OK;
  }
  HRESULT SetProperty(REFDIPROP, const DIPROPHEADER* header) override {
    return header ? DI_OK : DIERR_INVALIDPARAM;
  }
  HRESULT Acquire() override {
    if (!m_formatSet) return DIERR_INVALIDPARAM;
    if (!win32::IsAppActive()) return E_ACCESSDENIED;
    if (m_acquired) return S_FALSE;
    m_acquired = true;
    m_lost = false;
    m_epoch = win32::GetFocusLossCount();
    Clear();
    OnAcquire(true);
    return DI_OK;
  }
  HRESULT Unacquire() override {
    if (!m_acquired) return S_FALSE;
    m_acquired = false;
    Clear();
    OnAcquire(false);
    return DI_OK;
  }
  HRESULT GetDeviceState(DWORD, void*) override { return DIERR_INVALIDPARAM; }
  HRESULT GetDeviceData(DWORD, DIDEVICEOBJECTDATA*, DWORD*, DWORD) override {
    return DIERR_INVALIDPARAM;
  }

 protected:
  // Pumps SDL, then answers whether the device can be read.
  HRESULT Ready() {
    win32::PumpSdlEvents();
    if (m_acquired && win32::GetFocusLossCount() != m_epoch) {
      Unacquire();
      m_lost = true;
    }
    if (m_lost) {
      m_lost = false;
      return DIERR_INPUTLOST;
    }
    return m_acquired ? DI_OK : DIERR_NOTACQUIRED;
  }
  bool Acquired() const {
    return m_acquired && win32::GetFocusLossCount() == m_epoch;
  }
  bool Exclusive() const { return m_cooperation & DISCL_EXCLUSIVE; }
  virtual void Clear() = 0;
  virtual void OnAcquire(bool) {}
  virtual void OnEvent(const SDL_Event& event) = 0;

 private:
  static void Observe(const SDL_Event& event, void* self) {
    static_cast<Device*>(self)->OnEvent(event);
  }
  DIDATAFORMAT m_format;
  bool m_formatSet = false;
  bool m_acquired = false;
  bool m_lost = false;
  uint64_t m_epoch = 0;
  DWORD m_cooperation = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
};

class Keyboard final : public Device {
 public:
  Keyboard() : Device(c_dfDIKeyboard) {}

  HRESULT SetProperty(REFDIPROP property, const DIPROPHEADER* header) override {
    if (!header) return DIERR_INVALIDPARAM;
    if (property == DIPROP_BUFFERSIZE) {
      if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER))
        return DIERR_INVALIDPARAM;
      DIPROPDWORD value;
      std::memcpy(&value, header, sizeof value);
      m_capacity = std::min<DWORD>(value.dwData, 4096);
    }
    return DI_OK;
  }
  HRESULT GetDeviceState(DWORD size, void* data) override {
    if (size != 256 || !data) return DIERR_INVALIDPARAM;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    std::memcpy(data, m_down, sizeof m_down);
    return DI_OK;
  }
  HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count,
                        DWORD flags) override {
    if (!count || objectSize != sizeof(DIDEVICEOBJECTDATA)) return DIERR_INVALIDPARAM;
    HRESULT hr = Ready();
    if (FAILED(hr)) {
      *count = 0;
      return hr;
    }
    size_t n = std::min<size_t>(*count, m_events.size());
    if (data) std::copy_n(m_events.begin(), n, data);
    if (!(flags & DIGDD_PEEK)) m_events.erase(m_events.begin(), m_events.begin() + static_cast<long>(n));
    *count = static_cast<DWORD>(n);
    hr = m_overflow ? DI_BUFFEROVERFLOW : DI_OK;
    if (!(flags & DIGDD_PEEK)) m_overflow = false;
    return hr;
  }

 private:
  void Clear() override {
    m_events.clear();
    m_overflow = false;
    std::memset(m_down, 0, sizeof m_down);
  }
  void OnEvent(const SDL_Event& event) override {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    if (!Acquired() || event.key.repeat) return;
    BYTE code = win32::DirectInputKeyFromSdl(event.key.keysym.scancode);
    if (!code) return;
    bool down = event.type == SDL_KEYDOWN;
    m_down[code] = down ? 0x80 : 0;
    if (m_events.size() >= m_capacity) {
      m_overflow = true;  // the newest are lost
      return;
    }
    DIDEVICEOBJECTDATA record{};
    record.dwOfs = code;
    record.dwData = down ? 0x80 : 0;
    record.dwTimeStamp = event.key.timestamp;
    record.dwSequence = ++m_sequence;
    m_events.push_back(record);
  }

  std::deque<DIDEVICEOBJECTDATA> m_events;
  DWORD m_capacity = 0;
  DWORD m_sequence = 0;
  bool m_overflow = false;
  BYTE m_down[256] = {};
};

class Mouse final : public Device {
 public:
  Mouse() : Device(c_dfDIMouse) {}

  HRESULT GetDeviceState(DWORD size, void* data) override {
    if (size != sizeof(DIMOUSESTATE) || !data) return DIERR_INVALIDPARAM;
    HRESULT hr = Ready();
    if (FAILED(hr)) return hr;
    DIMOUSESTATE state{};
    state.lX = Narrow(m_x);
    state.lY = Narrow(m_y);
    state.lZ = Narrow(m_z);
    std::memcpy(state.rgbButtons, m_buttons, sizeof m_buttons);
    std::memcpy(data, &state, sizeof state);
    m_x = m_y = m_z = 0;
    return DI_OK;
  }

 private:
  static LONG Narrow(int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(),
                                                 std::numeric_limits<LONG>::max()));
  }
  static void Add(int64_t& total, int64_t delta) {
    total = std::clamp<int64_t>(total + delta, std::numeric_limits<LONG>::min(),
                                std::numeric_limits<LONG>::max());
  }
  void Clear() override {
    m_x = m_y = m_z = 0;
    std::memset(m_buttons, 0, sizeof m_buttons);
  }
  void OnAcquire(bool acquired) override {
    if (Exclusive() && SDL_WasInit(SDL_INIT_VIDEO) && !win32::IsHeadless())
      SDL_SetRelativeMouseMode(acquired ? SDL_TRUE : SDL_FALSE);
  }
  void OnEvent(const SDL_Event& event) override {
    if (!Acquired()) return;
    switch (event.type) {
      case SDL_MOUSEMOTION:
        Add(m_x, event.motion.xrel);
        Add(m_y, event.motion.yrel);
        break;
      case SDL_MOUSEWHEEL: {
        int64_t notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        Add(m_z, notches * WHEEL_DELTA);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int index = -1;
        switch (event.button.button) {
          case SDL_BUTTON_LEFT: index = 0; break;
          case SDL_BUTTON_RIGHT: index = 1; break;
          case SDL_BUTTON_MIDDLE: index = 2; break;
          case SDL_BUTTON_X1: index = 3; break;
          default: break;
        }
        if (index >= 0) m_buttons[index] = event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        break;
      }
      default:
        break;
    }
  }

  int64_t m_x = 0, m_y = 0, m_z = 0;
  BYTE m_buttons[4] = {};
};

class DirectInput final : public win32::CRefCounted<IDirectInput8A> {
 public:
  HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8A** device, void*) override {
    if (!device) return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (guid == GUID_SysKeyboard) *device = new Keyboard();
    else if (guid == GUID_SysMouse) *device = new Mouse();
    else return DIERR_DEVICENOTREG;
    return DI_OK;
  }
  HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback, void* reference,
                      DWORD) override {
    if (!callback) return DIERR_INVALIDPARAM;
    const struct {
      const GUID* guid;
      DWORD type;
      const char* name;
    } devices[] = {{&GUID_SysKeyboard, DI8DEVTYPE_KEYBOARD | 0x0400, "Keyboard"},
                   {&GUID_SysMouse, DI8DEVTYPE_MOUSE | 0x0100, "Mouse"}};
    for (const auto& d : devices) {
      if (deviceType != DI8DEVCLASS_ALL && deviceType != (d.type & 0xFF)) continue;
      DIDEVICEINSTANCEA instance{};
      instance.dwSize = sizeof instance;
      instance.guidInstance = *d.guid;
      instance.guidProduct = *d.guid;
      instance.dwDevType = d.type;
      std::strncpy(instance.tszInstanceName, d.name, MAX_PATH - 1);
      std::strncpy(instance.tszProductName, d.name, MAX_PATH - 1);
      if (callback(&instance, reference) == DIENUM_STOP) break;
    }
    return DI_OK;
  }
};

}  // namespace

void dinput::SetFactory(Factory factory) { g_factory = factory; }

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID iid, void** out, void*) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (version < DIRECTINPUT_VERSION) return DIERR_NOTINITIALIZED;
  if (!(iid == IID_IDirectInput8A)) return E_NOINTERFACE;
  IDirectInput8A* object = g_factory ? g_factory() : new DirectInput();
  if (!object) return E_FAIL;
  *out = object;
  return DI_OK;
}
