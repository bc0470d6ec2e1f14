// Window classes, windows over SDL, the message queue and the translation of
// SDL events into Windows messages.
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/harness.h"
#include "platform/win32/sdl_events.h"
#include "platform/win32/sdl_window.h"
#include "platform/win32/window.h"

namespace {

constexpr size_t kMaxCopyData = 16u << 20;
constexpr size_t kMaxDroppedName = 259;
constexpr size_t kMaxTitle = 1023;

struct Class {
  WNDCLASSA record{};
  std::string name;
  std::string menu;
};

struct Window {
  HWND handle = nullptr;
  SDL_Window* sdl = nullptr;
  std::string className;
  WNDPROC procedure = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::vector<LONG_PTR> extra;  // one pointer-sized value per 4 bytes
  std::string title;            // code-page bytes
  int x = 0, y = 0;             // client origin in screen coordinates
  int width = 0, height = 0;    // client size
  bool visible = false;
  bool minimized = false;
  bool topmost = false;
  bool fullScreen = false;
};

struct CopyRecord {
  COPYDATASTRUCT header{};
  std::vector<unsigned char> data;
};

struct Drop {
  std::vector<std::string> names;
};

struct Observer {
  win32::SdlEventObserver function;
  void* context;
};

struct State {
  std::map<std::string, Class> classes;  // key: lower-case name
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::deque<MSG> queue;
  bool quitPosted = false;
  int quitCode = 0;
  bool appActive = false;
  uint64_t focusLosses = 0;
  HWND inputWindow = nullptr;
  std::vector<Observer> observers;
  std::map<const COPYDATASTRUCT*, std::unique_ptr<CopyRecord>> copies;
  std::map<HDROP, std::unique_ptr<Drop>> drops;
  std::unique_ptr<Drop> pendingDrop;
  HCURSOR cursor = nullptr;
  int cursorCount = 0;
  bool altAlone = false;
  bool useOpenGL = true;
};

// Leaked on purpose: exit() may run from inside a window procedure.
State& S() {
  static auto* state = new State();
  return *state;
}

std::string Lower(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) c = static_cast<char>(win32::ToLowerCp(static_cast<unsigned char>(c)));
  return s;
}

Window* Find(HWND handle) {
  auto& windows = S().windows;
  auto it = windows.find(handle);
  return it == windows.end() ? nullptr : it->second.get();
}

Window* FindSdl(uint32_t windowId) {
  for (auto& [handle, w] : S().windows)
    if (w->sdl && SDL_GetWindowID(w->sdl) == windowId) return w.get();
  return nullptr;
}

bool IsResourceId(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// The frame a style draws around the client area.
struct Frame {
  int left, top, right, bottom;
};
Frame FrameOf(DWORD style) {
  int border = (style & WS_THICKFRAME) ? 8 : (style & WS_CAPTION) ? 3 : 0;
  int caption = (style & WS_CAPTION) == WS_CAPTION ? 23 : 0;
  return {border, border + caption, border, border};
}

void ScreenSize(int& width, int& height) {
  width = 1024;
  height = 768;
  if (win32::IsHeadless() || !win32::EnsureVideo()) {
    if (const char* env = std::getenv("ORVEX_SCREEN_SIZE")) {
      int w = 0, h = 0;
      if (std::sscanf(env, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384)
        width = w, height = h;
    }
    return;
  }
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
    width = mode.w, height = mode.h;
}

LPARAM MakeLParam(int low, int high) {
  return static_cast<LPARAM>((static_cast<uint32_t>(low) & 0xFFFF) |
                             ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = static_cast<DWORD>(SDL_GetTicks());
  S().queue.push_back(msg);
}

void FreeAttachments(const MSG& msg) {
  if (msg.message == WM_COPYDATA)
    S().copies.erase(reinterpret_cast<const COPYDATASTRUCT*>(msg.lParam));
}

void SetAppActive(bool active, HWND focus) {
  State& s = S();
  if (active && focus) s.inputWindow = focus;
  if (s.appActive == active) return;
  s.appActive = active;
  if (!active) {
    ++s.focusLosses;
    // Releases that happen elsewhere are never reported.
    win32::ResetKeyState();
  }
  for (auto& [handle, w] : s.windows) Post(handle, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

void ApplyFullScreen(Window& w, bool fullScreen) {
  if (w.fullScreen == fullScreen) return;
  w.fullScreen = fullScreen;
  if (w.sdl && !win32::IsHeadless())
    SDL_SetWindowFullscreen(w.sdl, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

WPARAM MouseKeys(uint32_t buttons) {
  WPARAM keys = 0;
  if (buttons & SDL_BUTTON_LMASK) keys |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) keys |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) keys |= MK_MBUTTON;
  if (GetAsyncKeyState(VK_SHIFT)) keys |= MK_SHIFT;
  if (GetAsyncKeyState(VK_CONTROL)) keys |= MK_CONTROL;
  return keys;
}

HWND TargetOf(uint32_t windowId) {
  if (Window* w = FindSdl(windowId)) return w->handle;
  return win32::GetInputWindow();
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
  Window* w = FindSdl(e.windowID);
  if (!w) return;
  HWND h = w->handle;
  switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED: {
      bool queued = std::any_of(S().queue.begin(), S().queue.end(), [h](const MSG& m) {
        return m.hwnd == h && m.message == WM_PAINT;
      });
      if (!queued) Post(h, WM_PAINT, 0, 0);
      break;
    }
    case SDL_WINDOWEVENT_MOVED:
      if (!w->fullScreen) {
        w->x = e.data1;
        w->y = e.data2;
      }
      Post(h, WM_MOVE, 0, MakeLParam(w->x, w->y));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (e.data1 > 0 && e.data2 > 0) {
        w->width = e.data1;
        w->height = e.data2;
      }
      if (!w->minimized) Post(h, WM_SIZE, SIZE_RESTORED, MakeLParam(w->width, w->height));
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      w->minimized = true;
      Post(h, WM_SIZE, SIZE_MINIMIZED, 0);
      Post(h, WM_MOVE, 0, MakeLParam(w->x, w->y));
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      w->minimized = false;
      Post(h, WM_SIZE, SIZE_MAXIMIZED, MakeLParam(w->width, w->height));
      break;
    case SDL_WINDOWEVENT_RESTORED:
      w->minimized = false;
      Post(h, WM_SIZE, SIZE_RESTORED, MakeLParam(w->width, w->height));
      Post(h, WM_MOVE, 0, MakeLParam(w->x, w->y));
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      SetAppActive(true, h);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      SetAppActive(false, nullptr);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Post(h, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

void HandleKey(const SDL_KeyboardEvent& e) {
  State& s = S();
  bool down = e.type == SDL_KEYDOWN;
  int sc = e.keysym.scancode;
  win32::RecordKeyState(sc, down, e.repeat != 0);
  BYTE vk = win32::VirtualKeyFromSdl(sc);
  BYTE dik = win32::DirectInputKeyFromSdl(sc);
  if (!vk) return;
  bool isAlt = vk == VK_LMENU || vk == VK_RMENU;
  if (down && !e.repeat) s.altAlone = isAlt;
  // Key messages carry the generic Shift, Control and Alt keys, as Windows'.
  BYTE messageKey = vk;
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: messageKey = VK_SHIFT; break;
    case VK_LCONTROL: case VK_RCONTROL: messageKey = VK_CONTROL; break;
    case VK_LMENU: case VK_RMENU: messageKey = VK_MENU; break;
    default: break;
  }
  HWND target = TargetOf(e.windowID);
  if (!target) return;
  LPARAM lParam = 1 | (static_cast<LPARAM>(dik & 0x7F) << 16) | ((dik & 0x80) ? (1 << 24) : 0);
  if (down) {
    if (e.repeat) lParam |= 1 << 30;
    Post(target, WM_KEYDOWN, messageKey, lParam);
  } else {
    lParam |= (1 << 30) | (static_cast<LPARAM>(1) << 31);
    Post(target, WM_KEYUP, messageKey, lParam);
    if (isAlt && s.altAlone) Post(target, WM_SYSCOMMAND, SC_KEYMENU, 0);
    s.altAlone = false;
  }
}

void HandleDrop(const SDL_DropEvent& e) {
  State& s = S();
  switch (e.type) {
    case SDL_DROPBEGIN:
      s.pendingDrop = std::make_unique<Drop>();
      break;
    case SDL_DROPFILE: {
      bool single = !s.pendingDrop;
      if (single) s.pendingDrop = std::make_unique<Drop>();
      if (e.file) {
        std::string name = win32::Utf8ToCodePage(e.file);
        // A cut path would name another file: longer names are left out.
        if (!name.empty() && name.size() <= kMaxDroppedName)
          s.pendingDrop->names.push_back(std::move(name));
      }
      if (!single) break;
      [[fallthrough]];
    }
    case SDL_DROPCOMPLETE: {
      std::unique_ptr<Drop> drop = std::move(s.pendingDrop);
      HWND target = TargetOf(e.windowID);
      if (!drop || drop->names.empty() || !target) break;
      HDROP handle = reinterpret_cast<HDROP>(drop.get());
      s.drops[handle] = std::move(drop);
      Post(target, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0);
      break;
    }
    default:
      break;
  }
}

void HandleMouse(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION: {
      HWND target = TargetOf(e.motion.windowID);
      if (!target) return;
      Post(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
           MakeLParam(HTCLIENT, WM_MOUSEMOVE));
      Post(target, WM_MOUSEMOVE, MouseKeys(e.motion.state), MakeLParam(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND target = TargetOf(e.button.windowID);
      if (!target) return;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      UINT message = 0;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        default: return;
      }
      Post(target, message, MouseKeys(SDL_GetMouseState(nullptr, nullptr)),
           MakeLParam(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      HWND target = TargetOf(e.wheel.windowID);
      if (!target) return;
      int notches = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      notches = std::clamp(notches, -273, 273);  // stays within a signed word
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      POINT p{x, y};
      ClientToScreen(target, &p);
      WPARAM wParam = (static_cast<WPARAM>(static_cast<uint16_t>(notches * WHEEL_DELTA)) << 16) |
                      MouseKeys(SDL_GetMouseState(nullptr, nullptr));
      Post(target, WM_MOUSEWHEEL, wParam, MakeLParam(p.x, p.y));
      break;
    }
    default:
      break;
  }
}

void ShowSdlCursor() {
  State& s = S();
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(s.cursor && s.cursorCount >= 0 ? 1 : 0);
}

}  // namespace

// ---- Settings and SDL ----------------------------------------------------------
bool win32::IsHeadless() {
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  if (!driver) driver = std::getenv("SDL_VIDEODRIVER");
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool win32::EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  // No display: draw offscreen.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  return true;
}

void win32::EndSdl() {
  // SDL unloads the GL driver as it shuts down: the libraries loaded now
  // stay until the process ends, so that what the driver keeps for the
  // process's lifetime stays reachable rather than looking leaked.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_Quit();
}

void win32::SetWindowsUseOpenGL(bool on) { S().useOpenGL = on; }

bool win32::IsAppActive() { return S().appActive; }
uint64_t win32::GetFocusLossCount() { return S().focusLosses; }

HWND win32::GetInputWindow() {
  State& s = S();
  if (s.inputWindow && Find(s.inputWindow)) return s.inputWindow;
  return s.windows.empty() ? nullptr : s.windows.begin()->first;
}

void win32::AddSdlEventObserver(SdlEventObserver observer, void* context) {
  S().observers.push_back({observer, context});
}

void win32::RemoveSdlEventObserver(SdlEventObserver observer, void* context) {
  auto& list = S().observers;
  std::erase_if(list, [&](const Observer& o) {
    return o.function == observer && o.context == context;
  });
}

void win32::HandleSdlEvent(const SDL_Event& event) {
  // Observers may remove themselves: walk a copy.
  std::vector<Observer> observers = S().observers;
  for (const Observer& o : observers) o.function(event, o.context);
  switch (event.type) {
    case SDL_WINDOWEVENT: HandleWindowEvent(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: HandleKey(event.key); break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: HandleMouse(event); break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: HandleDrop(event.drop); break;
    case SDL_QUIT:
      // A signal or the session asks to end: close the main window as its
      // close box would (a window's own close event comes first otherwise).
      if (HWND h = GetInputWindow()) Post(h, WM_CLOSE, 0, 0);
      break;
    default: break;
  }
  // SDL hands over the dropped name or text; nothing keeps the original.
  if ((event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) && event.drop.file)
    SDL_free(event.drop.file);
}

void win32::PumpSdlEvents() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  win32::InjectScriptedInput();
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    HandleSdlEvent(event);
}

// ---- Classes ----------------------------------------------------------------------
BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* out) {
  if (!className || IsResourceId(className)) return FALSE;
  auto it = S().classes.find(Lower(className));
  if (it == S().classes.end()) return FALSE;
  if (out) *out = it->second.record;
  return TRUE;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || IsResourceId(windowClass->lpszClassName) ||
      !windowClass->lpfnWndProc || windowClass->cbWndExtra < 0 || windowClass->cbWndExtra > 1024)
    return 0;
  std::string key = Lower(windowClass->lpszClassName);
  auto& classes = S().classes;
  if (classes.count(key)) return 0;
  Class& c = classes[key];
  c.record = *windowClass;
  c.name = windowClass->lpszClassName;
  c.menu = windowClass->lpszMenuName && !IsResourceId(windowClass->lpszMenuName)
               ? windowClass->lpszMenuName
               : "";
  c.record.lpszClassName = c.name.c_str();
  c.record.lpszMenuName = c.menu.empty() ? nullptr : c.menu.c_str();
  return static_cast<ATOM>(0xC000 + classes.size());
}

static Class* ClassOf(HWND window) {
  Window* w = Find(window);
  if (!w) return nullptr;
  auto it = S().classes.find(Lower(w->className.c_str()));
  return it == S().classes.end() ? nullptr : &it->second;
}

LONG_PTR SetClassLongA(HWND window, int index, LONG_PTR value) {
  Class* c = ClassOf(window);
  if (!c) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GCL_HCURSOR:
      old = reinterpret_cast<LONG_PTR>(c->record.hCursor);
      c->record.hCursor = reinterpret_cast<HCURSOR>(value);
      break;
    case GCL_HICON:
    case GCL_HICONSM:
      old = reinterpret_cast<LONG_PTR>(c->record.hIcon);
      c->record.hIcon = reinterpret_cast<HICON>(value);
      break;
    default: break;
  }
  return old;
}

LONG_PTR GetClassLongA(HWND window, int index) {
  Class* c = ClassOf(window);
  if (!c) return 0;
  if (index == GCL_HCURSOR) return reinterpret_cast<LONG_PTR>(c->record.hCursor);
  if (index == GCL_HICON || index == GCL_HICONSM) return reinterpret_cast<LONG_PTR>(c->record.hIcon);
  return 0;
}

// ---- Windows --------------------------------------------------------------------------
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND, HMENU, HINSTANCE, void*) {
  if (!className || IsResourceId(className)) return nullptr;
  auto it = S().classes.find(Lower(className));
  if (it == S().classes.end() || !win32::EnsureVideo()) return nullptr;
  const Class& c = it->second;
  auto w = std::make_unique<Window>();
  w->className = c.name;
  w->procedure = c.record.lpfnWndProc;
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->extra.assign(static_cast<size_t>(c.record.cbWndExtra + 3) / 4, 0);
  w->title = windowName ? std::string(windowName).substr(0, kMaxTitle) : "";
  Frame f = FrameOf(style);
  if (width == CW_USEDEFAULT || height == CW_USEDEFAULT) {
    w->width = 640;
    w->height = 480;
  } else {
    w->width = std::max(1, width - f.left - f.right);
    w->height = std::max(1, height - f.top - f.bottom);
  }
  w->x = x == CW_USEDEFAULT ? f.left : x + f.left;
  w->y = y == CW_USEDEFAULT ? f.top : y + f.top;
  std::string utf8 = win32::CodePageToUtf8(w->title.c_str());
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!(style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* sdl = nullptr;
  if (S().useOpenGL) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    sdl = SDL_CreateWindow(utf8.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                           w->width, w->height, flags | SDL_WINDOW_OPENGL);
  }
  if (!sdl)
    sdl = SDL_CreateWindow(utf8.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                           w->width, w->height, flags);
  if (!sdl) return nullptr;
  SDL_SetWindowResizable(sdl, SDL_FALSE);
  SDL_DisableScreenSaver();
  w->sdl = sdl;
  w->handle = win32::RegisterSdlWindow(sdl);
  HWND handle = w->handle;
  S().windows[handle] = std::move(w);
  return handle;
}

BOOL DestroyWindow(HWND window) {
  if (!Find(window)) return FALSE;
  CallWindowProcA(Find(window)->procedure, window, WM_DESTROY, 0, 0);
  State& s = S();
  auto it = s.windows.find(window);
  if (it == s.windows.end()) return TRUE;  // destroyed by its own procedure
  std::unique_ptr<Window> w = std::move(it->second);
  s.windows.erase(it);
  std::deque<MSG> kept;
  for (const MSG& m : s.queue) {
    if (m.hwnd == window) FreeAttachments(m);
    else kept.push_back(m);
  }
  s.queue.swap(kept);
  if (s.inputWindow == window) s.inputWindow = nullptr;
  win32::UnregisterSdlWindow(window);
  SDL_DestroyWindow(w->sdl);
  if (s.windows.empty()) s.appActive = false;
  return TRUE;
}

BOOL IsWindow(HWND window) { return Find(window) ? TRUE : FALSE; }

BOOL ShowWindow(HWND window, int command) {
  Window* w = Find(window);
  if (!w) return FALSE;
  BOOL was = w->visible;
  switch (command) {
    case SW_HIDE:
      w->visible = false;
      SDL_HideWindow(w->sdl);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      w->visible = true;
      SDL_ShowWindow(w->sdl);
      SDL_MinimizeWindow(w->sdl);
      if (win32::IsHeadless() && !w->minimized) {
        // No window manager reports it: say what Windows would.
        w->minimized = true;
        Post(window, WM_SIZE, SIZE_MINIMIZED, 0);
        SetAppActive(false, nullptr);
      }
      break;
    default: {
      w->visible = true;
      SDL_ShowWindow(w->sdl);
      if (command == SW_RESTORE) SDL_RestoreWindow(w->sdl);
      if (win32::IsHeadless()) {
        if (w->minimized) {
          w->minimized = false;
          Post(window, WM_SIZE, SIZE_RESTORED, MakeLParam(w->width, w->height));
        }
        SetAppActive(true, window);
      }
      break;
    }
  }
  return was;
}

BOOL UpdateWindow(HWND window) { return Find(window) ? TRUE : FALSE; }

HWND SetFocus(HWND window) {
  HWND old = win32::GetInputWindow();
  if (Window* w = Find(window)) {
    S().inputWindow = window;
    if (w->visible && !win32::IsHeadless()) SDL_SetWindowInputFocus(w->sdl);
  }
  return old;
}

BOOL SetForegroundWindow(HWND window) {
  Window* w = Find(window);
  if (!w) return FALSE;
  if (win32::IsHeadless()) {
    if (w->visible && !w->minimized) SetAppActive(true, window);
  } else if (w->visible) {
    SDL_RaiseWindow(w->sdl);
  }
  return TRUE;
}

BOOL IsIconic(HWND window) {
  Window* w = Find(window);
  return w && w->minimized ? TRUE : FALSE;
}

LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value) {
  Window* w = Find(window);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_WNDPROC:
      if (!value) return 0;
      old = reinterpret_cast<LONG_PTR>(w->procedure);
      w->procedure = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      w->style = static_cast<DWORD>(value) & ~WS_VISIBLE;
      SDL_SetWindowBordered(w->sdl, (w->style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    default:
      if (index < 0 || index % 4 != 0 || static_cast<size_t>(index / 4) >= w->extra.size())
        return 0;
      old = w->extra[static_cast<size_t>(index / 4)];
      w->extra[static_cast<size_t>(index / 4)] = value;
      return old;
  }
}

LONG_PTR GetWindowLongA(HWND window, int index) {
  Window* w = Find(window);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->procedure);
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    default:
      if (index < 0 || index % 4 != 0 || static_cast<size_t>(index / 4) >= w->extra.size())
        return 0;
      return w->extra[static_cast<size_t>(index / 4)];
  }
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  if (!procedure) return 0;
  return procedure(window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  if (!w) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETCURSOR:
      if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
        if (Class* c = ClassOf(window); c && c->record.hCursor) SetCursor(c->record.hCursor);
      }
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: return SendMessageA(window, WM_CLOSE, 0, 0);
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
        default: return 0;
      }
    default:
      (void)lParam;
      return 0;
  }
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  if (!w) return 0;
  return CallWindowProcA(w->procedure, window, message, wParam, lParam);
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  Window* w = Find(window);
  if (!w) return FALSE;
  w->title = text ? std::string(text).substr(0, kMaxTitle) : "";
  SDL_SetWindowTitle(w->sdl, win32::CodePageToUtf8(w->title.c_str()).c_str());
  return TRUE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
  Window* w = Find(window);
  if (!w || !buffer || size <= 0) return 0;
  size_t n = std::min(w->title.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, w->title.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

BOOL GetClientRect(HWND window, RECT* rect) {
  Window* w = Find(window);
  if (!w || !rect) return FALSE;
  *rect = {0, 0, w->width, w->height};
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  Window* w = Find(window);
  if (!w || !rect) return FALSE;
  Frame f = FrameOf(w->style);
  *rect = {w->x - f.left, w->y - f.top, w->x + w->width + f.right, w->y + w->height + f.bottom};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  Window* w = Find(window);
  if (!w || !point) return FALSE;
  point->x += w->x;
  point->y += w->y;
  return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
  if (!rect) return FALSE;
  Frame f = FrameOf(style);
  rect->left -= f.left;
  rect->top -= f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(window);
  if (!w) return FALSE;
  Frame f = FrameOf(w->style);
  if (!(flags & SWP_NOSIZE)) {
    w->width = std::max(1, cx - f.left - f.right);
    w->height = std::max(1, cy - f.top - f.bottom);
    SDL_SetWindowSize(w->sdl, w->width, w->height);
  }
  if (!(flags & SWP_NOMOVE)) {
    w->x = x + f.left;
    w->y = y + f.top;
    SDL_SetWindowPosition(w->sdl, w->x, w->y);
  }
  if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
    w->topmost = insertAfter == HWND_TOPMOST;
    SDL_SetWindowAlwaysOnTop(w->sdl, w->topmost ? SDL_TRUE : SDL_FALSE);
  }
  int sw = 0, sh = 0;
  ScreenSize(sw, sh);
  bool popup = (w->style & WS_POPUP) && !(w->style & WS_CAPTION);
  ApplyFullScreen(*w, popup && w->width == sw && w->height == sh);
  return TRUE;
}

int GetSystemMetrics(int index) {
  int w = 0, h = 0;
  ScreenSize(w, h);
  if (index == SM_CXSCREEN) return w;
  if (index == SM_CYSCREEN) return h;
  return 0;
}

BOOL SystemParametersInfoA(UINT action, UINT, void* out, UINT) {
  if (action != SPI_GETWORKAREA || !out) return FALSE;
  RECT* rect = static_cast<RECT*>(out);
  int w = 0, h = 0;
  ScreenSize(w, h);
  *rect = {0, 0, w, h};
  SDL_Rect usable{};
  if (!win32::IsHeadless() && win32::EnsureVideo() && SDL_GetDisplayUsableBounds(0, &usable) == 0)
    *rect = {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
  return TRUE;
}

// ---- Message queue --------------------------------------------------------------------
static bool Matches(const MSG& m, HWND window, UINT low, UINT high) {
  if (window && m.hwnd != window) return false;
  if (low == 0 && high == 0) return true;
  return m.message >= low && m.message <= high;
}

static bool Take(MSG* msg, HWND window, UINT low, UINT high, bool remove) {
  State& s = S();
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (!Matches(*it, window, low, high)) continue;
    if (msg) *msg = *it;
    if (remove) {
      if (!msg) FreeAttachments(*it);
      s.queue.erase(it);
    }
    return true;
  }
  if (s.quitPosted && (low == 0 && high == 0 ? true : (WM_QUIT >= low && WM_QUIT <= high))) {
    if (msg) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(s.quitCode);
    }
    if (remove) s.quitPosted = false;
    return true;
  }
  return false;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  win32::PumpSdlEvents();
  return Take(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  MSG local{};
  MSG* out = msg ? msg : &local;
  for (;;) {
    win32::PumpSdlEvents();
    if (Take(out, window, filterMin, filterMax, true)) return out->message == WM_QUIT ? FALSE : TRUE;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WaitEventTimeout(nullptr, 10);
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

BOOL TranslateMessage(const MSG* msg) {
  // Characters are read through ToAscii; no WM_CHAR is made.
  return msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  LRESULT result = 0;
  if (Window* w = Find(msg->hwnd))
    result = CallWindowProcA(w->procedure, msg->hwnd, msg->message, msg->wParam, msg->lParam);
  FreeAttachments(*msg);
  return result;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window && !Find(window)) return FALSE;
  // Records that carry owned data are posted only through their own calls.
  if (message == WM_COPYDATA || message == WM_DROPFILES) return FALSE;
  Post(window, message, wParam, lParam);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  S().quitPosted = true;
  S().quitCode = exitCode;
}

namespace {
uint64_t g_yields = 0;
}

uint64_t win32::GetYieldCount() { return g_yields; }

BOOL SwitchToThread() {
  ++g_yields;
  std::this_thread::yield();
  return TRUE;
}

bool win32::PostCopyData(HWND window, HWND from, ULONG_PTR kind, const void* data, size_t size) {
  if (!Find(window) || size > kMaxCopyData || (size && !data)) return false;
  auto record = std::make_unique<CopyRecord>();
  if (size) record->data.assign(static_cast<const unsigned char*>(data),
                                static_cast<const unsigned char*>(data) + size);
  record->header.dwData = kind;
  record->header.cbData = static_cast<DWORD>(size);
  record->header.lpData = size ? record->data.data() : nullptr;
  const COPYDATASTRUCT* key = &record->header;
  S().copies[key] = std::move(record);
  Post(window, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(key));
  return true;
}

// ---- Cursors and icons ---------------------------------------------------------------------
namespace {
struct CursorObject {
  uintptr_t id;
};
CursorObject g_arrow{32512};
CursorObject g_applicationIcon{32512};
std::map<uintptr_t, std::unique_ptr<CursorObject>>& Icons() {
  static auto* icons = new std::map<uintptr_t, std::unique_ptr<CursorObject>>();
  return *icons;
}
}  // namespace

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  if (name == IDC_ARROW || !IsResourceId(name)) return reinterpret_cast<HCURSOR>(&g_arrow);
  return reinterpret_cast<HCURSOR>(&g_arrow);
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
  if (name == IDI_APPLICATION || !IsResourceId(name))
    return reinterpret_cast<HICON>(&g_applicationIcon);
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  auto& icon = Icons()[id];
  if (!icon) icon = std::make_unique<CursorObject>(CursorObject{id});
  return reinterpret_cast<HICON>(icon.get());
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = S().cursor;
  S().cursor = cursor;
  ShowSdlCursor();
  return old;
}

int ShowCursor(BOOL show) {
  int count = S().cursorCount += show ? 1 : -1;
  ShowSdlCursor();
  return count;
}

// ---- Dropped files ----------------------------------------------------------------------------
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  auto it = S().drops.find(drop);
  if (it == S().drops.end()) return 0;
  const auto& names = it->second->names;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(names.size());
  if (index >= names.size()) return 0;
  const std::string& name = names[index];
  if (!buffer) return static_cast<UINT>(name.size());
  if (size == 0) return 0;
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

void DragFinish(HDROP drop) { S().drops.erase(drop); }
