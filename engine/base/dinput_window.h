// The window the engine really uses: a CWindow that owns the display device
// and reads the keyboard and the mouse through DirectInput instead of window
// messages. Once per pump step, while the application is active, it drains the
// keyboard's buffered events and reads the mouse, and writes them into the
// keyboard and mouse state. It acquires and releases the devices as the
// application is activated and deactivated, restores a lost full-screen device
// on reactivation, and tells the core about activation changes.
#pragma once

#include <vector>

#include "engine/base/callback.h"
#include "engine/base/exception.h"
#include "engine/base/window.h"
#include "platform/dinput/dinput.h"

// What the window needs of its display device: presentation, creation for
// the window, and the loss and reset hooks around deactivation.
class IDirect3DWindowDevice : public IWindowDisplayDevice {
 public:
  // The device's state queries answer these codes.
  static constexpr HRESULT kDeviceLost = static_cast<HRESULT>(0x88760868u);
  static constexpr HRESULT kDeviceNotReset = static_cast<HRESULT>(0x88760869u);

  virtual bool HasDevice() const = 0;
  virtual void Initialize(HWND window, const CWindowSettings& settings) = 0;
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual void Reset() = 0;
  virtual void OnResetDevice() = 0;
  virtual void OnLostDevice() = 0;
};

// A failed DirectInput operation, with the engine's DirectX text: "Direct X
// (name) : description, operation".
class CDirectInputException : public Halvane::CException {
 public:
  CDirectInputException(const char* operation, HRESULT result)
      : Halvane::CException(FormatText(operation, result)), m_result(result) {}
  static std::string FormatText(const char* operation, HRESULT result);
  HRESULT GetResult() const { return m_result; }

 private:
  HRESULT m_result;
};

class CDirectInput {
 public:
  // Creates the interface and lists the attached devices; throws on failure.
  static void Initialize();
  static void Release();
  static IDirectInput8A* GetInterface() { return s_interface; }
  static const std::vector<DIDEVICEINSTANCEA>& GetDevices() { return s_devices; }

 private:
  static IDirectInput8A* s_interface;
  static std::vector<DIDEVICEINSTANCEA> s_devices;
};

class CDirectInputDevice {
 public:
  CDirectInputDevice() = default;
  CDirectInputDevice(const CDirectInputDevice&) = delete;
  CDirectInputDevice& operator=(const CDirectInputDevice&) = delete;
  ~CDirectInputDevice() { Release(); }
  // Creates the device of the instance; throws on failure.
  void Instance(const DIDEVICEINSTANCEA& instance);
  // Unacquires and releases the device when there is one.
  void Release();
  IDirectInputDevice8A* Get() const { return m_device; }

  static CDirectInputDevice s_keyboard;
  static CDirectInputDevice s_mouse;

 private:
  IDirectInputDevice8A* m_device = nullptr;
};

using CActivationCallback = CCallback<void*>;
using CActivationFunctionCallback = CFunctionCallback<void*>;

class CDirect3DWindow : public CWindow {
 public:
  // The device is the window's own display device; it must outlive the
  // window. Null leaves the window without one (no loss handling).
  explicit CDirect3DWindow(IDirect3DWindowDevice* device = nullptr) : m_device(device) {}
  ~CDirect3DWindow() override;

  bool Create(const CWindowSettings& settings, const char* title) override;
  void OnActivate() override;
  void Close() override;
  IWindowDisplayDevice* GetDisplayDevice() override { return m_device; }
  void PumpMessages() override;

  void ReadKeyboard();
  void ReadMouse();

  // The activation callback and its argument, called at every change.
  static void SetActivationCallback(const CActivationCallback* callback, void* argument);
  static const CCallbackHolder<void*>& GetActivationCallback();

  // How many times a read tries to re-acquire a device that stays refused,
  // and how many polls wait for a lost device, before giving up.
  static constexpr int kMaxAcquireTries = 8;
  static constexpr int kMaxLostPolls = 100;

 private:
  IDirect3DWindowDevice* m_device;
};

// The character of the last DirectInput key, through its virtual key.
int32_t DirectInputKeyToChar();
