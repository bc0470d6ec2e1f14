// DirectInput 8: one keyboard (buffered events of scan codes) and one mouse
// (relative motion, wheel, four buttons), fed by SDL events. The interfaces
// are abstract so that a test can put a recording fake in their place.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/com.h"
#include "platform/win32/window.h"

constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DIERR_OTHERAPPHASPRIO = E_ACCESSDENIED;
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;
constexpr DWORD DI8DEVCLASS_ALL = 0;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x00000001;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;
constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
constexpr DWORD DISCL_EXCLUSIVE = 0x00000001;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x00000002;
constexpr DWORD DISCL_FOREGROUND = 0x00000004;
constexpr DWORD DISCL_BACKGROUND = 0x00000008;
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIGDD_PEEK = 0x00000001;

extern const GUID IID_IDirectInput8A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;

// Device properties are named by small numbers, as on Windows.
using REFDIPROP = const GUID*;
inline REFDIPROP const DIPROP_BUFFERSIZE = reinterpret_cast<REFDIPROP>(static_cast<uintptr_t>(1));

// 580 bytes, as the engine copies them.
struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;
  GUID guidProduct;
  DWORD dwDevType;
  char tszInstanceName[MAX_PATH];
  char tszProductName[MAX_PATH];
  GUID guidFFDriver;
  WORD wUsagePage;
  WORD wUsage;
};
static_assert(sizeof(DIDEVICEINSTANCEA) == 580);

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};

struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};

// One buffered keyboard event: 24 bytes on a 64-bit system.
struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;
  DWORD dwData;
  DWORD dwTimeStamp;
  DWORD dwSequence;
  uintptr_t uAppData;
};

struct DIMOUSESTATE {
  LONG lX;
  LONG lY;
  LONG lZ;
  BYTE rgbButtons[4];
};

// The standard formats: only their sizes matter here.
struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;
  DWORD dwNumObjs;
  const void* rgodf;
};
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;

class IDirectInputDevice8A {
 public:
  virtual ~IDirectInputDevice8A() = default;
  virtual uint32_t Release() = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT SetProperty(REFDIPROP property, const DIPROPHEADER* header) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
  virtual HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count,
                                DWORD flags) = 0;
};
using LPDIRECTINPUTDEVICE8A = IDirectInputDevice8A*;

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, void* reference);

class IDirectInput8A {
 public:
  virtual ~IDirectInput8A() = default;
  virtual uint32_t Release() = 0;
  virtual HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8A** device, void* outer) = 0;
  virtual HRESULT EnumDevices(DWORD deviceType, LPDIENUMDEVICESCALLBACKA callback,
                              void* reference, DWORD flags) = 0;
};
using LPDIRECTINPUT8A = IDirectInput8A*;

// Creates the DirectInput object over SDL: its devices are the system
// keyboard and mouse. Acquisition succeeds while the application is active
// (E_ACCESSDENIED otherwise); a focus loss makes the next read report
// DIERR_INPUTLOST, later reads DIERR_NOTACQUIRED. An exclusive mouse puts
// SDL in relative mode while acquired.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, void** out,
                           void* outer);

namespace dinput {
// Tests put a fake in place of the real object; null restores the real one.
// The factory's object is returned as created, and owned by the caller.
using Factory = IDirectInput8A* (*)();
void SetFactory(Factory factory);
}  // namespace dinput
