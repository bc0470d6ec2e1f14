#include "engine/base/window.h"

#include <cstring>

#include "engine/base/application.h"
#include "engine/base/input.h"
#include "platform/win32/harness.h"

CWindow* CWindow::s_current = nullptr;

namespace {
// The window's extra values: the object pointer, then a second value.
constexpr int kObjectSlot = 0;
constexpr int kSecondSlot = 4;
constexpr DWORD kWindowedStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
constexpr DWORD kFrameBits =
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

CWindow* ObjectOf(HWND window) {
  return reinterpret_cast<CWindow*>(GetWindowLongA(window, kObjectSlot));
}
}  // namespace

// ---- CWindowBase ----------------------------------------------------------------
CWindowBase::~CWindowBase() = default;

bool CWindowBase::Create(const CWindowSettings&, const char* title) {
  m_title = title;
  return true;
}

void CWindowBase::OnActivate() {
  if (m_listener) m_listener->OnActivate(this);
}

void CWindowBase::Close() {
  if (m_listener) m_listener->OnClose(this);
}

// ---- CWindow ----------------------------------------------------------------------
CTask& CWindow::GetPumpTask() {
  static CTask task;
  return task;
}

CWindow::~CWindow() {
  CWindow::Close();
  if (s_current == this) s_current = nullptr;
}

bool CWindow::Create(const CWindowSettings& settings, const char* title) {
  s_current = this;
  m_bSysCommandLock = (settings.flags & kWindowFullScreen) ? 1 : 0;
  CWindowBase::Create(settings, title);
  OpenWindow(settings, title, nullptr);
  return true;
}

void CWindow::RefreshClientRect() {
  RECT r{};
  GetClientRect(m_hWnd, &r);
  POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
  ClientToScreen(m_hWnd, &topLeft);
  ClientToScreen(m_hWnd, &bottomRight);
  m_clientRect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void CWindow::OpenWindow(const CWindowSettings& settings, const char* title,
                         PumpStepFunction step) {
  m_bCreating = 1;
  m_bMessageInput = 1;
  HINSTANCE instance = GetAppInstance();
  bool fullScreen = (settings.flags & kWindowFullScreen) != 0;
  bool existed = m_hWnd != nullptr;
  if (!existed) {
    m_className = title;
    // A longer title is cut: the name is the class's and the window's.
    std::strncpy(m_name, title ? title : "", sizeof m_name - 1);
    m_name[sizeof m_name - 1] = '\0';
    if (!GetClassInfoA(instance, m_name, &m_windowClass)) {
      m_windowClass = WNDCLASSA{};
      m_windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
      m_windowClass.lpfnWndProc = EngineWindowProc;
      m_windowClass.cbClsExtra = 0;
      m_windowClass.cbWndExtra = 8;
      m_windowClass.hInstance = instance;
      m_windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
      m_windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
      m_windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
      m_windowClass.lpszMenuName = m_name;
      m_windowClass.lpszClassName = m_name;
      if (!RegisterClassA(&m_windowClass)) OutputDebugStringA("GetClassInfo error\n");
    }
    DWORD style = kWindowedStyle;
    if (fullScreen) {
      ShowCursor(FALSE);
      style = WS_POPUP;
    }
    m_hWnd = CreateWindowExA(WS_EX_APPWINDOW, m_name, m_name, style, CW_USEDEFAULT,
                             CW_USEDEFAULT, GetSystemMetrics(SM_CXSCREEN),
                             GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
  } else {
    m_className = title;
  }

  CTask& pump = GetPumpTask();
  pump.m_stepCallback = CFunctionCallback<CTask*>(step ? step : PumpDefaultStep);
  pump.Start(0);

  SetKeyMap(g_windowsKeyMap, kKeyMapPairCount, WindowsKeyToChar);
  g_mouse.bounds.top = 0;
  g_mouse.bounds.bottom = settings.height - 1;
  g_mouse.bounds.right = settings.width - 1;
  g_mouse.bounds.left = 0;
  // Scripted runs place the pointer where the engine keeps it.
  win32::SetScriptPointerSource([](int32_t& x, int32_t& y) {
    x = g_mouse.x;
    y = g_mouse.y;
  });

  SetWindowLongA(m_hWnd, kObjectSlot, 0);
  SetWindowLongA(m_hWnd, kSecondSlot, 0);
  DWORD style = static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE));
  DWORD exStyle = static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_EXSTYLE));
  if (fullScreen) {
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    style = (style & ~kFrameBits) | WS_POPUP;
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(style));
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    style = (style & ~(WS_POPUP | kFrameBits)) | kWindowedStyle;
    SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(style));
    RECT r{0, 0, settings.width, settings.height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    RECT work{}, outer{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(m_hWnd, &outer);
    LONG x = outer.left < work.left ? work.left : outer.left;
    LONG y = outer.top < work.top ? work.top : outer.top;
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetWindowLongA(m_hWnd, kObjectSlot, reinterpret_cast<LONG_PTR>(this));

  if (!existed) {
    SetFocus(m_hWnd);
    ShowWindow(m_hWnd, GetAppShowCommand());
    UpdateWindow(m_hWnd);
  }
  m_bExists = 1;
  RefreshClientRect();
  SetForegroundWindow(m_hWnd);
  m_bCreating = 0;
}

void CWindow::Close() {
  if (m_bExists || m_hWnd) {
    if (m_hWnd) {
      SetWindowLongA(m_hWnd, kObjectSlot, 0);
      DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
    m_bExists = 0;
  }
  CWindowBase::Close();
}

void CWindow::PumpMessages() {
  if (m_bActive && m_bMessageInput) {
    g_mouse.deltaX = 0;
    g_mouse.deltaY = 0;
    g_mouse.wheelDelta = 0;
  }
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (!GetMessageA(&msg, nullptr, 0, 0)) GetApplication().ExitApplication(0);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (!m_bActive) SwitchToThread();
}

void CWindow::OnDisplayChange(WPARAM, LPARAM) {}

LRESULT CWindow::DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

int32_t PumpDefaultStep(CTask*) {
  if (CWindow* window = CWindow::GetCurrent()) window->PumpMessages();
  return 0;
}

LRESULT EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindow* self = ObjectOf(window);
  if (self) RecordInputMessage(message, wParam, lParam, self->m_bActive != 0,
                               self->m_bMessageInput != 0);
  if (!self) {
    switch (message) {
      case WM_DESTROY:
        PostQuitMessage(0);
        return DefWindowProcA(window, message, wParam, lParam);
      case WM_SETCURSOR:
      case WM_ERASEBKGND:
      case WM_ENTERMENULOOP:
      case WM_EXITMENULOOP:
        return 1;
      default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
  }
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return self->DefaultProc(window, message, wParam, lParam);
    case WM_MOVE:
    case WM_SIZE:
      if (message == WM_SIZE) {
        if (wParam == SIZE_MINIMIZED) self->m_bMinimized = 1;
        else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) self->m_bMinimized = 0;
      }
      self->RefreshClientRect();
      return 0;
    case WM_PAINT:
      if (!self->m_bCreating) {
        if (IWindowDisplayDevice* device = self->GetDisplayDevice()) device->PresentFrame();
      }
      return self->DefaultProc(window, message, wParam, lParam);
    case WM_CLOSE:
      self->Close();
      return self->DefaultProc(window, message, wParam, lParam);
    case WM_ACTIVATEAPP: {
      uint8_t active = wParam != 0 ? 1 : 0;
      if (active != self->m_bActive) {
        self->m_bActive = active;
        self->OnActivate();
      }
      return self->DefaultProc(window, message, wParam, lParam);
    }
    case WM_SETCURSOR:
      if (self->m_bActive) SetCursor(nullptr);
      return 1;
    case WM_ERASEBKGND:
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
      return 1;
    case WM_GETMINMAXINFO: {
      if (self->m_bMinimized) return self->DefaultProc(window, message, wParam, lParam);
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      RECT outer{};
      if (info && GetWindowRect(window, &outer)) {
        POINT size{outer.right - outer.left, outer.bottom - outer.top};
        info->ptMaxSize = size;
        info->ptMaxTrackSize = size;
        info->ptMinTrackSize = size;
      }
      return 0;
    }
    case WM_DISPLAYCHANGE:
      self->OnDisplayChange(wParam, lParam);
      return self->DefaultProc(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_SIZE:
        case SC_MOVE:
        case SC_MAXIMIZE:
        case SC_KEYMENU:
        case SC_MONITORPOWER:
          if (self->m_bSysCommandLock) return 1;
          break;
        default:
          break;
      }
      return self->DefaultProc(window, message, wParam, lParam);
    default:
      return self->DefaultProc(window, message, wParam, lParam);
  }
}
