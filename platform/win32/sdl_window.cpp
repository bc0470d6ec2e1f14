#include "platform/win32/sdl_window.h"

#include <mutex>
#include <unordered_map>

namespace {
struct Registry {
  std::mutex mutex;
  std::unordered_map<HWND, SDL_Window*> windows;
  uintptr_t next = 0x10;
};
// Leaked on purpose: exit() may run while windows are still registered.
Registry& GetRegistry() {
  static auto* registry = new Registry();
  return *registry;
}
}  // namespace

HWND win32::RegisterSdlWindow(SDL_Window* window) {
  if (!window) return nullptr;
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  for (auto& [handle, w] : r.windows)
    if (w == window) return handle;
  HWND handle = reinterpret_cast<HWND>(r.next);
  r.next += 0x10;
  r.windows[handle] = window;
  return handle;
}

void win32::UnregisterSdlWindow(HWND window) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.windows.erase(window);
}

SDL_Window* win32::GetSdlWindow(HWND window) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.windows.find(window);
  return it == r.windows.end() ? nullptr : it->second;
}
