// The Windows user services the engine calls: window classes, windows and
// their procedures, the message queue, cursors, icons, dropped files, the
// keyboard state and character translation. One SDL window stands behind each
// window handle; SDL events are turned into the Windows messages the engine
// handles and queued, and DispatchMessageA calls the head of the window's
// procedure chain. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/win32.h"

using ATOM = uint16_t;
using SHORT = int16_t;
using HICON = struct HICON__*;
using HCURSOR = HICON;
using HBRUSH = struct HBRUSH__*;
using HMENU = struct HMENU__*;
using HDROP = struct HDROP__*;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  void* lpData;
};

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<SHORT>(HIWORD(w)); }

// ---- Messages ------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr WPARAM SIZE_MAXSHOW = 3;
constexpr WPARAM SIZE_MAXHIDE = 4;

constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr LPARAM HTCLIENT = 1;
constexpr int WHEEL_DELTA = 120;

// ---- Classes and windows -------------------------------------------------
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_OWNDC = 0x0020;

constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_MINIMIZE = 0x20000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_THICKFRAME = 0x00040000u;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000u;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000u;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000u;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr int GWL_WNDPROC = -4;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GCL_HCURSOR = -12;
constexpr int GCL_HICON = -14;
constexpr int GCL_HICONSM = -34;

inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr UINT SPI_GETWORKAREA = 48;
constexpr int COLOR_WINDOW = 5;

// Resource names given as small integers, as MAKEINTRESOURCE does.
inline LPCSTR MAKEINTRESOURCEA(uintptr_t id) { return reinterpret_cast<LPCSTR>(id); }
inline LPCSTR const IDC_ARROW = MAKEINTRESOURCEA(32512);
inline LPCSTR const IDI_APPLICATION = MAKEINTRESOURCEA(32512);

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* out);
// Keeps a copy of the record, with copies of its texts. Returns 0 when the
// class exists already or the record is unusable.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
LONG_PTR SetClassLongA(HWND window, int index, LONG_PTR value);
LONG_PTR GetClassLongA(HWND window, int index);

// The window is hidden until ShowWindow. Its client area gets the given
// outer size less the frame that the style implies (see AdjustWindowRectEx).
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);
// Sends WM_DESTROY to the window's procedure, then destroys it; messages
// still queued for it are dropped.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
HWND SetFocus(HWND window);
BOOL SetForegroundWindow(HWND window);
BOOL IsIconic(HWND window);

// The window's extra values (index 0 up to the class's extra bytes, in steps
// of 4; each holds a pointer-sized value), GWL_STYLE, GWL_EXSTYLE and
// GWL_WNDPROC. Return the previous value, 0 for an unknown index.
LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongA(HWND window, int index);
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Titles are bytes in the game's code page; SDL gets them as UTF-8.
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR buffer, int size);

BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
// Full screen is SDL's desktop full screen, chosen when the style is a popup
// without a caption and the size is the screen's; a framed window keeps a
// client area of the asked size and is never resizable by the user.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
int GetSystemMetrics(int index);
BOOL SystemParametersInfoA(UINT action, UINT param, void* out, UINT winIni);

// ---- Message queue --------------------------------------------------------
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Both first turn every pending SDL event into messages. GetMessageA waits
// for a message and returns 0 for WM_QUIT, which is delivered once the queue
// holds nothing else.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Gives up the rest of the time slice.
BOOL SwitchToThread();

// ---- Cursors and icons ----------------------------------------------------
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// Null hides the cursor over the window; returns the previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
// A display counter: the cursor shows while it is 0 or more.
int ShowCursor(BOOL show);

// ---- Dropped files ----------------------------------------------------------
// index 0xFFFFFFFF gives the count; a null buffer gives a name's length; else
// the name is copied, cut to size - 1 bytes, and its copied length returned.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);

// ---- Keyboard ---------------------------------------------------------------
constexpr BYTE VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
               VK_CONTROL = 0x11, VK_MENU = 0x12, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B,
               VK_SPACE = 0x20, VK_DELETE = 0x2E, VK_LWIN = 0x5B, VK_RWIN = 0x5C,
               VK_NUMLOCK = 0x90, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2,
               VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5;
constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;

// Per virtual key: 0x80 while down, 0x01 toggled by each press.
BOOL GetKeyboardState(BYTE* state);
// 0x8000 while the key is down.
SHORT GetAsyncKeyState(int virtualKey);
UINT MapVirtualKeyA(UINT code, UINT mapType);
// The character of a key in the game's code page for the Shift, AltGr and
// Caps Lock state given, from the keyboard layout table (dead keys give their
// spacing characters). Returns 1 with the character in out[0], else 0.
int ToAscii(UINT virtualKey, UINT scanCode, const BYTE* keyState, WORD* out, UINT flags);
// The input locale of the thread: its low word is the language id, taken
// from the host locale (LC_ALL, else LC_TIME, else LANG): fr_FR 0x040C,
// fr_BE 0x080C, fr_CH 0x100C, fr_LU 0x140C, fr_MC 0x180C, any other 0x0409.
// The setting ORVEX_KEYBOARD_LANGUAGE (a decimal language id) fixes it.
using HKL = struct HKL__*;
HKL GetKeyboardLayout(DWORD threadId);

// ---- Settings of this layer --------------------------------------------------
namespace win32 {
// The code page of the game's texts (1252 by default): titles, dropped file
// names and ToAscii characters are converted with it. It is the shared code
// page of win32::SetCodePage; an unknown number selects 1252.
void SetUserCodePage(UINT codePage);
UINT GetUserCodePage();
// The keyboard layout for ToAscii: "us" (default), "uk", "fr", "de". The
// setting ORVEX_KEYBOARD_LAYOUT chooses it at start-up. False when unknown.
bool SetKeyboardLayout(const char* name);
// The language id of a POSIX locale name ("fr_BE.UTF-8", "de_DE@euro"), as
// GetKeyboardLayout maps the host locale; 0x0409 for null or any other.
WORD LanguageOfLocale(const char* locale);
// True when the video driver has no display (offscreen or dummy): windows
// are then activated as soon as they are shown.
bool IsHeadless();
// Whether new windows are OpenGL windows (true by default; a failing OpenGL
// window falls back to a plain one).
void SetWindowsUseOpenGL(bool on);
// Posts WM_COPYDATA to a window with a private copy of the record: size is
// checked, the data copied, and the copy lives until the message has been
// dispatched. False for a missing window or a record over 16 MiB.
bool PostCopyData(HWND window, HWND from, ULONG_PTR kind, const void* data, size_t size);
// How many times SwitchToThread gave up the processor (tests).
uint64_t GetYieldCount();
}  // namespace win32
