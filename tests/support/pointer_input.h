// The mouse of the device tests: the engine's pointer moved to a point of
// a reference screen space and a button's press or release pushed to the
// core's window, as the window's pump will deliver it.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "engine/base/input.h"
#include "engine/core/core.h"
#include "platform/win32/sdl_window.h"

namespace coretest {

// (x, y) in a space of width x height; button 0 none, 1 left, 2 right.
inline void PointerAt(CCore& core, int x, int y, int width, int height, int button, bool down) {
  g_mouse.x = x * core.GetScreenWidth() / width;
  g_mouse.y = y * core.GetScreenHeight() / height;
  if (!button) return;
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(win32::GetSdlWindow(core.GetWindowHandle()));
  e.button.button = uint8_t(button == 1 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT);
  SDL_PushEvent(&e);
}

}  // namespace coretest
