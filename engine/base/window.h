// The engine's one top-level window and its message pump. CWindow registers a
// class named after the title, creates the window full screen (a topmost popup
// the size of the screen) or framed (a client area of the display's size, not
// resizable), and keeps what the engine asks: active, minimised, the client
// rectangle on the screen. Its procedure turns messages into that state and
// into the keyboard and mouse state. Messages are pumped by a scheduler task,
// so message handling and frames alternate on the main thread.
#pragma once

#include <cstdint>

#include "engine/base/task.h"
#include "platform/win32/window.h"

// The part of the display settings the window reads: flags (bit 0 full
// screen), width and height of the display.
struct CWindowSettings {
  uint32_t flags = 0;
  int32_t width = 640;
  int32_t height = 480;
};
inline constexpr uint32_t kWindowFullScreen = 1;

// The object whose frame a paint message presents.
class IWindowDisplayDevice {
 public:
  virtual ~IWindowDisplayDevice() = default;
  virtual void PresentFrame() = 0;
};

class CWindowBase;

// Told of activation changes and of the window's closing; nothing in the
// engine installs one.
class CWindowListener {
 public:
  virtual ~CWindowListener() = default;
  virtual void OnActivate(CWindowBase* window) = 0;
  virtual void OnClose(CWindowBase* window) = 0;
};

class CWindowBase {
 public:
  virtual ~CWindowBase() = 0;
  // Stores the title (not copied).
  virtual bool Create(const CWindowSettings& settings, const char* title);
  virtual void OnActivate();
  virtual void Close();

  bool IsActive() const { return m_bActive != 0; }
  bool Exists() const { return m_bExists != 0; }

  uint8_t m_bActive = 0;
  uint8_t m_bExists = 0;
  const char* m_title = nullptr;
  CWindowListener* m_listener = nullptr;
};

using PumpStepFunction = int32_t (*)(CTask* task);

class CWindow : public CWindowBase {
 public:
  CWindow() = default;
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;
  ~CWindow() override;

  // Makes this the current window, locks the system commands in full screen,
  // stores the title and opens the window with the default pump step.
  bool Create(const CWindowSettings& settings, const char* title) override;
  // Destroys the window (its object pointer cleared first, so WM_DESTROY
  // finds none and posts the quit message).
  void Close() override;
  virtual IWindowDisplayDevice* GetDisplayDevice() { return nullptr; }
  // One pump step: clears the motion of the last step, dispatches every
  // message, ends the program on the quit message, yields while inactive.
  virtual void PumpMessages();
  virtual void OnDisplayChange(WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Creates the Win32 window or re-styles the existing one, and (re)starts
  // the pump task with the step given (null: the default step).
  void OpenWindow(const CWindowSettings& settings, const char* title, PumpStepFunction step);

  HWND GetHandle() const { return m_hWnd; }
  bool IsMinimized() const { return m_bMinimized != 0; }
  bool IsCreating() const { return m_bCreating != 0; }
  bool ReadsMessageInput() const { return m_bMessageInput != 0; }
  const RECT& GetClientRectangle() const { return m_clientRect; }

  // The current window: the one whose Create ran last.
  static CWindow* GetCurrent() { return s_current; }
  static CTask& GetPumpTask();

  const char* m_className = nullptr;
  uint8_t m_bCreating = 0;
  uint8_t m_bMinimized = 0;
  uint8_t m_bSysCommandLock = 0;
  uint8_t m_bMessageInput = 0;
  HWND m_hWnd = nullptr;
  WNDCLASSA m_windowClass{};
  RECT m_clientRect{};

 protected:
  void RefreshClientRect();
  friend LRESULT EngineWindowProc(HWND, UINT, WPARAM, LPARAM);

 private:
  // The title cut to 255 characters: the class and window name.
  char m_name[256] = {};
  static CWindow* s_current;
};

// The window procedure of the engine's class.
LRESULT EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The pump task's default step: the current window's PumpMessages.
int32_t PumpDefaultStep(CTask* task);
