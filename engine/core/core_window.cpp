// The core's side of the display window: its subclass procedure, the quit
// key and the display-lost callback.
#include "engine/base/application.h"
#include "engine/core/core.h"
#include "engine/script/lua_debug_bridge.h"
#include "engine/base/input.h"
#include "engine/base/window.h"

#include <vector>

namespace {
constexpr int32_t kEngineKeyF4 = 62;
constexpr int32_t kEngineKeyAlt = 122;
constexpr UINT kMaxDroppedName = 260;

LRESULT Previous(CCore& core, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = core.GetPreviousWindowProc();
  return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                  : DefWindowProcA(window, message, wParam, lParam);
}

std::vector<std::string> DroppedNames(HDROP drop) {
  std::vector<std::string> names;
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    char name[kMaxDroppedName + 1] = {};
    DragQueryFileA(drop, i, name, kMaxDroppedName);
    names.emplace_back(name);
  }
  return names;
}
}  // namespace

LRESULT CoreWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CCore* core = GetCoreInstance();
  if (!core) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_ACTIVATEAPP: {
      // The game clock stands still while the application is inactive: the
      // time reached at deactivation becomes the offset at reactivation.
      CTimeRecord& clock = core->m_clock;
      if (wParam) {
        clock.offset = CCore::s_savedGameTime;
        clock.start = GetClockTime();
        core->m_bActive = 1;
        core->OnActivate(window, true);
      } else {
        core->OnActivate(window, false);
        const double now = GetClockTime();
        CCore::s_savedGameTime = now - clock.start + clock.offset;
        clock.accumulated += now - clock.start;
        core->m_bActive = 0;
      }
      break;
    }
    case WM_SETCURSOR:
      if (core->IsFullScreen()) return 0;
      break;
    case WM_COPYDATA:
      if (auto* bridge = dynamic_cast<CLuaDebugBridge*>(core->GetScriptManager().GetDebugServer()))
        bridge->OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      core->OnCopyData(wParam, lParam);
      break;
    case WM_SYSCOMMAND:
      // No menu activation by Alt, no screen saver.
      if ((wParam & 0xFFF0) == SC_KEYMENU || (wParam & 0xFFF0) == SC_SCREENSAVE) return 0;
      break;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      core->OnDropFiles(DroppedNames(drop));
      const LRESULT result = Previous(*core, window, message, wParam, lParam);
      // The drop's names have been taken: its record is freed here, as no
      // later handler reads it.
      DragFinish(drop);
      return result;
    }
    default:
      break;
  }
  return Previous(*core, window, message, wParam, lParam);
}

int32_t CheckQuitKey(void*) {
  const int32_t last = g_keyboard.lastKey;
  if (last < 0 || last >= kPlatformKeyCount) return 0;
  if (g_keyboard.reverseKeyMap[last] == kEngineKeyF4 && IsKeyDown(kEngineKeyAlt)) GetApplication().ExitApplication(0);
  return 0;
}

int32_t OnDisplayLost(void*) {
  CCore* core = GetCoreInstance();
  CWindow* window = CWindow::GetCurrent();
  if (core && window && !window->IsActive()) core->OnDisplayLost();
  return 0;
}
