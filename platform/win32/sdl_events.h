// Platform-internal: the one reader of SDL's event queue and the key table
// shared by the window messages and the DirectInput devices. Only platform/
// code includes this header.
#pragma once

#include <string>

#include "platform/win32/codepage.h"
#include "platform/win32/window.h"

union SDL_Event;

namespace win32 {
// Turns every pending SDL event into window messages, after telling each
// observer about it. Does nothing before SDL video is up.
void PumpSdlEvents();
// Also runs for events that a test hands over directly.
void HandleSdlEvent(const SDL_Event& event);

using SdlEventObserver = void (*)(const SDL_Event& event, void* context);
void AddSdlEventObserver(SdlEventObserver observer, void* context);
void RemoveSdlEventObserver(SdlEventObserver observer, void* context);

// Activation of the application: true while one of its windows has the
// focus. The loss count grows at each deactivation, so a device acquired
// before a loss can tell that it has been lost since.
bool IsAppActive();
uint64_t GetFocusLossCount();
// The window that receives keyboard and mouse messages (the last one made
// active, else the first window), or null.
HWND GetInputWindow();

// The key table: one row per SDL scancode that the engine knows. The
// DirectInput code is the keyboard scan code, with 0x80 added for extended
// keys. Both give 0 for a scancode outside the table.
BYTE DirectInputKeyFromSdl(int sdlScancode);
BYTE VirtualKeyFromSdl(int sdlScancode);
// The SDL scancode of a DirectInput code; 0 (unknown) outside the table.
int SdlScancodeFromDirectInputKey(BYTE code);

// Updates the keyboard state that GetKeyboardState and GetAsyncKeyState
// report, from one SDL key event.
void RecordKeyState(int sdlScancode, bool down, bool repeat);
// Releases every key, keeping the toggles: a lost focus never reports the
// releases that happen elsewhere.
void ResetKeyState();

// Initialises SDL video, falling back to the offscreen driver when there is
// no display. False when even that fails.
bool EnsureVideo();
// At the program's end: lets go of the current GL context and shuts SDL
// down, which ends the threads of its sound output and of the GL driver.
void EndSdl();
}  // namespace win32
