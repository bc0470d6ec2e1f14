#include "platform/win32/msgbox.h"

#include "platform/win32/sdl_window.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool HasDisplay() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// The answer of closing the box without choosing.
int CloseAnswer(UINT buttons) {
  switch (buttons) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* t = text ? text : "";
  const char* c = caption ? caption : "Error";  // Windows' caption for a null one
  const UINT buttons = type & 0xF;
  if (!HasDisplay()) {
    std::fprintf(stderr, "%s: %s\n", c, t);
    std::fflush(stderr);
    return CloseAnswer(buttons);
  }
  std::vector<SDL_MessageBoxButtonData> list;
  auto add = [&](int id, const char* label, Uint32 flags = 0) { list.push_back({flags, id, label}); };
  switch (buttons) {
    case MB_OKCANCEL: add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT); add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
    case MB_YESNOCANCEL: add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT); add(IDNO, "No"); add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
    case MB_YESNO: add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT); add(IDNO, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
    case MB_RETRYCANCEL: add(IDRETRY, "Retry", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT); add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
    default: add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
  }
  SDL_MessageBoxData data{};
  data.flags = (type & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
  data.window = win32::GetSdlWindow(owner);
  data.title = c;
  data.message = t;
  data.numbuttons = static_cast<int>(list.size());
  data.buttons = list.data();
  int answer = 0;
  if (SDL_ShowMessageBox(&data, &answer) != 0 || answer < 0) {
    std::fprintf(stderr, "%s: %s\n", c, t);
    return CloseAnswer(buttons);
  }
  return answer;
}
