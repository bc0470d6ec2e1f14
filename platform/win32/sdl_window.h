// Platform-internal: the link between a window handle and its SDL window.
// Only platform/ code includes this header.
#pragma once

#include "platform/win32/win32.h"

struct SDL_Window;

namespace win32 {
// Registers an SDL window and returns its handle (the same handle when it is
// registered already). The window stays owned by its creator.
HWND RegisterSdlWindow(SDL_Window* window);
// Forgets the window; its handle then names nothing.
void UnregisterSdlWindow(HWND window);
// The SDL window of a handle, or null when the handle names none.
SDL_Window* GetSdlWindow(HWND window);
}  // namespace win32
