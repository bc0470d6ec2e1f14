// Keyboard state, scan codes, virtual keys and character translation.
#include <SDL.h>
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/win32/codepage.h"
#include "platform/win32/sdl_events.h"
#include "platform/win32/window.h"

namespace {

struct KeyRow {
  SDL_Scancode sdl;
  BYTE dik;  // scan code, 0x80 added for extended keys
  BYTE vk;   // the virtual key a US keyboard reports; 0 when none
};

// Every key the engine names, plus the ISO key beside the left Shift.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B},       {SDL_SCANCODE_1, 0x02, '1'},
    {SDL_SCANCODE_2, 0x03, '2'},             {SDL_SCANCODE_3, 0x04, '3'},
    {SDL_SCANCODE_4, 0x05, '4'},             {SDL_SCANCODE_5, 0x06, '5'},
    {SDL_SCANCODE_6, 0x07, '6'},             {SDL_SCANCODE_7, 0x08, '7'},
    {SDL_SCANCODE_8, 0x09, '8'},             {SDL_SCANCODE_9, 0x0A, '9'},
    {SDL_SCANCODE_0, 0x0B, '0'},             {SDL_SCANCODE_MINUS, 0x0C, 0xBD},
    {SDL_SCANCODE_EQUALS, 0x0D, 0xBB},       {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09},          {SDL_SCANCODE_Q, 0x10, 'Q'},
    {SDL_SCANCODE_W, 0x11, 'W'},             {SDL_SCANCODE_E, 0x12, 'E'},
    {SDL_SCANCODE_R, 0x13, 'R'},             {SDL_SCANCODE_T, 0x14, 'T'},
    {SDL_SCANCODE_Y, 0x15, 'Y'},             {SDL_SCANCODE_U, 0x16, 'U'},
    {SDL_SCANCODE_I, 0x17, 'I'},             {SDL_SCANCODE_O, 0x18, 'O'},
    {SDL_SCANCODE_P, 0x19, 'P'},             {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0xDD}, {SDL_SCANCODE_RETURN, 0x1C, 0x0D},
    {SDL_SCANCODE_LCTRL, 0x1D, 0xA2},        {SDL_SCANCODE_A, 0x1E, 'A'},
    {SDL_SCANCODE_S, 0x1F, 'S'},             {SDL_SCANCODE_D, 0x20, 'D'},
    {SDL_SCANCODE_F, 0x21, 'F'},             {SDL_SCANCODE_G, 0x22, 'G'},
    {SDL_SCANCODE_H, 0x23, 'H'},             {SDL_SCANCODE_J, 0x24, 'J'},
    {SDL_SCANCODE_K, 0x25, 'K'},             {SDL_SCANCODE_L, 0x26, 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, 0xBA},    {SDL_SCANCODE_APOSTROPHE, 0x28, 0xDE},
    {SDL_SCANCODE_GRAVE, 0x29, 0xC0},        {SDL_SCANCODE_LSHIFT, 0x2A, 0xA0},
    {SDL_SCANCODE_BACKSLASH, 0x2B, 0xDC},    {SDL_SCANCODE_Z, 0x2C, 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'X'},             {SDL_SCANCODE_C, 0x2E, 'C'},
    {SDL_SCANCODE_V, 0x2F, 'V'},             {SDL_SCANCODE_B, 0x30, 'B'},
    {SDL_SCANCODE_N, 0x31, 'N'},             {SDL_SCANCODE_M, 0x32, 'M'},
    {SDL_SCANCODE_COMMA, 0x33, 0xBC},        {SDL_SCANCODE_PERIOD, 0x34, 0xBE},
    {SDL_SCANCODE_SLASH, 0x35, 0xBF},        {SDL_SCANCODE_RSHIFT, 0x36, 0xA1},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x6A},  {SDL_SCANCODE_LALT, 0x38, 0xA4},
    {SDL_SCANCODE_SPACE, 0x39, 0x20},        {SDL_SCANCODE_CAPSLOCK, 0x3A, 0x14},
    {SDL_SCANCODE_F1, 0x3B, 0x70},           {SDL_SCANCODE_F2, 0x3C, 0x71},
    {SDL_SCANCODE_F3, 0x3D, 0x72},           {SDL_SCANCODE_F4, 0x3E, 0x73},
    {SDL_SCANCODE_F5, 0x3F, 0x74},           {SDL_SCANCODE_F6, 0x40, 0x75},
    {SDL_SCANCODE_F7, 0x41, 0x76},           {SDL_SCANCODE_F8, 0x42, 0x77},
    {SDL_SCANCODE_F9, 0x43, 0x78},           {SDL_SCANCODE_F10, 0x44, 0x79},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, 0x90}, {SDL_SCANCODE_SCROLLLOCK, 0x46, 0x91},
    {SDL_SCANCODE_KP_7, 0x47, 0x67},         {SDL_SCANCODE_KP_8, 0x48, 0x68},
    {SDL_SCANCODE_KP_9, 0x49, 0x69},         {SDL_SCANCODE_KP_MINUS, 0x4A, 0x6D},
    {SDL_SCANCODE_KP_4, 0x4B, 0x64},         {SDL_SCANCODE_KP_5, 0x4C, 0x65},
    {SDL_SCANCODE_KP_6, 0x4D, 0x66},         {SDL_SCANCODE_KP_PLUS, 0x4E, 0x6B},
    {SDL_SCANCODE_KP_1, 0x4F, 0x61},         {SDL_SCANCODE_KP_2, 0x50, 0x62},
    {SDL_SCANCODE_KP_3, 0x51, 0x63},         {SDL_SCANCODE_KP_0, 0x52, 0x60},
    {SDL_SCANCODE_KP_PERIOD, 0x53, 0x6E},    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2},
    {SDL_SCANCODE_F11, 0x57, 0x7A},          {SDL_SCANCODE_F12, 0x58, 0x7B},
    {SDL_SCANCODE_F13, 0x64, 0x7C},          {SDL_SCANCODE_F14, 0x65, 0x7D},
    {SDL_SCANCODE_F15, 0x66, 0x7E},          {SDL_SCANCODE_INTERNATIONAL2, 0x70, 0x15},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, 0x1C}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B, 0x1D},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, 0},  {SDL_SCANCODE_KP_EQUALS, 0x8D, 0},
    {SDL_SCANCODE_LANG2, 0x94, 0x19},        {SDL_SCANCODE_STOP, 0x95, 0},
    {SDL_SCANCODE_KP_ENTER, 0x9C, 0x0D},     {SDL_SCANCODE_RCTRL, 0x9D, 0xA3},
    {SDL_SCANCODE_KP_COMMA, 0xB3, 0},        {SDL_SCANCODE_KP_DIVIDE, 0xB5, 0x6F},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7, 0x2C},  {SDL_SCANCODE_RALT, 0xB8, 0xA5},
    {SDL_SCANCODE_PAUSE, 0xC5, 0x13},        {SDL_SCANCODE_HOME, 0xC7, 0x24},
    {SDL_SCANCODE_UP, 0xC8, 0x26},           {SDL_SCANCODE_PAGEUP, 0xC9, 0x21},
    {SDL_SCANCODE_LEFT, 0xCB, 0x25},         {SDL_SCANCODE_RIGHT, 0xCD, 0x27},
    {SDL_SCANCODE_END, 0xCF, 0x23},          {SDL_SCANCODE_DOWN, 0xD0, 0x28},
    {SDL_SCANCODE_PAGEDOWN, 0xD1, 0x22},     {SDL_SCANCODE_INSERT, 0xD2, 0x2D},
    {SDL_SCANCODE_DELETE, 0xD3, 0x2E},       {SDL_SCANCODE_LGUI, 0xDB, 0x5B},
    {SDL_SCANCODE_RGUI, 0xDC, 0x5C},         {SDL_SCANCODE_APPLICATION, 0xDD, 0x5D},
};

const KeyRow* FindSdl(int scancode) {
  for (const KeyRow& row : kKeys)
    if (row.sdl == scancode) return &row;
  return nullptr;
}

// ---- Keyboard state ---------------------------------------------------------
std::array<BYTE, 256> g_keys{};  // 0x80 down, 0x01 toggled

BYTE GenericOf(BYTE vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return 0;
  }
}

// ---- Layouts -----------------------------------------------------------------
// One row per scan code: the character without modifier, with Shift, with
// AltGr, and whether Caps Lock acts as Shift. Code points; 0 = nothing.
struct LayoutKey {
  BYTE scan;
  char32_t normal, shift, altgr;
  bool caps;
};

constexpr LayoutKey kCommon[] = {
    {0x01, 0x1B, 0x1B, 0, false}, {0x0E, 0x08, 0x08, 0, false}, {0x0F, 0x09, 0x09, 0, false},
    {0x1C, 0x0D, 0x0D, 0, false}, {0x39, ' ', ' ', 0, false},   {0x37, '*', '*', 0, false},
    {0x4A, '-', '-', 0, false},   {0x4E, '+', '+', 0, false},   {0x47, '7', '7', 0, false},
    {0x48, '8', '8', 0, false},   {0x49, '9', '9', 0, false},   {0x4B, '4', '4', 0, false},
    {0x4C, '5', '5', 0, false},   {0x4D, '6', '6', 0, false},   {0x4F, '1', '1', 0, false},
    {0x50, '2', '2', 0, false},   {0x51, '3', '3', 0, false},   {0x52, '0', '0', 0, false},
    {0x53, '.', '.', 0, false},
};

// The letter rows of QWERTY; other layouts override what differs.
constexpr LayoutKey kUs[] = {
    {0x02, '1', '!', 0, false},   {0x03, '2', '@', 0, false},   {0x04, '3', '#', 0, false},
    {0x05, '4', '$', 0, false},   {0x06, '5', '%', 0, false},   {0x07, '6', '^', 0, false},
    {0x08, '7', '&', 0, false},   {0x09, '8', '*', 0, false},   {0x0A, '9', '(', 0, false},
    {0x0B, '0', ')', 0, false},   {0x0C, '-', '_', 0, false},   {0x0D, '=', '+', 0, false},
    {0x10, 'q', 'Q', 0, true},    {0x11, 'w', 'W', 0, true},    {0x12, 'e', 'E', 0, true},
    {0x13, 'r', 'R', 0, true},    {0x14, 't', 'T', 0, true},    {0x15, 'y', 'Y', 0, true},
    {0x16, 'u', 'U', 0, true},    {0x17, 'i', 'I', 0, true},    {0x18, 'o', 'O', 0, true},
    {0x19, 'p', 'P', 0, true},    {0x1A, '[', '{', 0, false},   {0x1B, ']', '}', 0, false},
    {0x1E, 'a', 'A', 0, true},    {0x1F, 's', 'S', 0, true},    {0x20, 'd', 'D', 0, true},
    {0x21, 'f', 'F', 0, true},    {0x22, 'g', 'G', 0, true},    {0x23, 'h', 'H', 0, true},
    {0x24, 'j', 'J', 0, true},    {0x25, 'k', 'K', 0, true},    {0x26, 'l', 'L', 0, true},
    {0x27, ';', ':', 0, false},   {0x28, '\'', '"', 0, false},  {0x29, '`', '~', 0, false},
    {0x2B, '\\', '|', 0, false},  {0x2C, 'z', 'Z', 0, true},    {0x2D, 'x', 'X', 0, true},
    {0x2E, 'c', 'C', 0, true},    {0x2F, 'v', 'V', 0, true},    {0x30, 'b', 'B', 0, true},
    {0x31, 'n', 'N', 0, true},    {0x32, 'm', 'M', 0, true},    {0x33, ',', '<', 0, false},
    {0x34, '.', '>', 0, false},   {0x35, '/', '?', 0, false},   {0x56, '\\', '|', 0, false},
};

constexpr LayoutKey kUk[] = {
    {0x03, '2', '"', 0, false},     {0x04, '3', U'\u00A3', 0, false},
    {0x05, '4', '$', U'\u20AC', false}, {0x28, '\'', '@', 0, false},
    {0x29, '`', U'\u00AC', U'\u00A6', false}, {0x2B, '#', '~', 0, false},
};

constexpr LayoutKey kFr[] = {
    {0x02, '&', '1', 0, false},         {0x03, U'\u00E9', '2', '~', false},
    {0x04, '"', '3', '#', false},       {0x05, '\'', '4', '{', false},
    {0x06, '(', '5', '[', false},       {0x07, '-', '6', '|', false},
    {0x08, U'\u00E8', '7', '`', false}, {0x09, '_', '8', '\\', false},
    {0x0A, U'\u00E7', '9', '^', false}, {0x0B, U'\u00E0', '0', '@', false},
    {0x0C, ')', U'\u00B0', ']', false}, {0x0D, '=', '+', '}', false},
    {0x10, 'a', 'A', 0, true},          {0x11, 'z', 'Z', 0, true},
    {0x12, 'e', 'E', U'\u20AC', true},  {0x1A, '^', U'\u00A8', 0, false},
    {0x1B, '$', U'\u00A3', U'\u00A4', false}, {0x1E, 'q', 'Q', 0, true},
    {0x27, 'm', 'M', 0, true},          {0x28, U'\u00F9', '%', 0, false},
    {0x29, U'\u00B2', 0, 0, false},     {0x2B, '*', U'\u00B5', 0, false},
    {0x2C, 'w', 'W', 0, true},          {0x32, ',', '?', 0, false},
    {0x33, ';', '.', 0, false},         {0x34, ':', '/', 0, false},
    {0x35, '!', U'\u00A7', 0, false},   {0x56, '<', '>', 0, false},
};

constexpr LayoutKey kDe[] = {
    {0x03, '2', '"', U'\u00B2', false}, {0x04, '3', U'\u00A7', U'\u00B3', false},
    {0x07, '6', '&', 0, false},         {0x08, '7', '/', '{', false},
    {0x09, '8', '(', '[', false},       {0x0A, '9', ')', ']', false},
    {0x0B, '0', '=', '}', false},       {0x0C, U'\u00DF', '?', '\\', false},
    {0x0D, U'\u00B4', '`', 0, false},   {0x10, 'q', 'Q', '@', true},
    {0x12, 'e', 'E', U'\u20AC', true},  {0x15, 'z', 'Z', 0, true},
    {0x1A, U'\u00FC', U'\u00DC', 0, true}, {0x1B, '+', '*', '~', false},
    {0x27, U'\u00F6', U'\u00D6', 0, true}, {0x28, U'\u00E4', U'\u00C4', 0, true},
    {0x29, '^', U'\u00B0', 0, false},   {0x2B, '#', '\'', 0, false},
    {0x2C, 'y', 'Y', 0, true},          {0x32, 'm', 'M', U'\u00B5', true},
    {0x33, ',', ';', 0, false},         {0x34, '.', ':', 0, false},
    {0x35, '-', '_', 0, false},         {0x53, ',', ',', 0, false},
    {0x56, '<', '>', '|', false},
};

struct Layout {
  std::array<LayoutKey, 128> keys{};
};

template <size_t N>
void Apply(Layout& layout, const LayoutKey (&rows)[N]) {
  for (const LayoutKey& row : rows) layout.keys[row.scan & 0x7F] = row;
}

Layout MakeLayout(const std::string& name) {
  Layout layout;
  Apply(layout, kCommon);
  Apply(layout, kUs);
  if (name == "uk") Apply(layout, kUk);
  if (name == "fr") Apply(layout, kFr);
  if (name == "de") Apply(layout, kDe);
  return layout;
}

bool KnownLayout(const std::string& name) {
  return name == "us" || name == "uk" || name == "fr" || name == "de";
}

Layout& CurrentLayout() {
  static Layout layout = [] {
    const char* env = std::getenv("ORVEX_KEYBOARD_LAYOUT");
    return MakeLayout(env && KnownLayout(env) ? env : "us");
  }();
  return layout;
}

}  // namespace

BYTE win32::DirectInputKeyFromSdl(int sdlScancode) {
  const KeyRow* row = FindSdl(sdlScancode);
  return row ? row->dik : 0;
}

int win32::SdlScancodeFromDirectInputKey(BYTE code) {
  for (const KeyRow& row : kKeys)
    if (code && row.dik == code) return row.sdl;
  return SDL_SCANCODE_UNKNOWN;
}

BYTE win32::VirtualKeyFromSdl(int sdlScancode) {
  const KeyRow* row = FindSdl(sdlScancode);
  return row ? row->vk : 0;
}

void win32::RecordKeyState(int sdlScancode, bool down, bool repeat) {
  BYTE vk = VirtualKeyFromSdl(sdlScancode);
  if (!vk || repeat) return;
  if (down) {
    g_keys[vk] = static_cast<BYTE>(0x80 | ((g_keys[vk] & 1) ^ 1));
  } else {
    g_keys[vk] &= 0x01;
  }
  if (BYTE generic = GenericOf(vk)) {
    BYTE a = 0, b = 0;
    switch (generic) {
      case VK_SHIFT: a = VK_LSHIFT, b = VK_RSHIFT; break;
      case VK_CONTROL: a = VK_LCONTROL, b = VK_RCONTROL; break;
      default: a = VK_LMENU, b = VK_RMENU; break;
    }
    BYTE toggle = g_keys[generic] & 1;
    if (down) toggle ^= 1;
    g_keys[generic] = static_cast<BYTE>(((g_keys[a] | g_keys[b]) & 0x80) | toggle);
  }
}

void win32::ResetKeyState() {
  for (BYTE& key : g_keys) key &= 0x01;
}

BOOL GetKeyboardState(BYTE* state) {
  if (!state) return FALSE;
  std::memcpy(state, g_keys.data(), g_keys.size());
  return TRUE;
}

SHORT GetAsyncKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  return (g_keys[static_cast<size_t>(virtualKey)] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

UINT MapVirtualKeyA(UINT code, UINT mapType) {
  if (mapType == MAPVK_VK_TO_VSC) {
    switch (code) {
      case VK_SHIFT: return 0x2A;
      case VK_CONTROL: return 0x1D;
      case VK_MENU: return 0x38;
      default: break;
    }
    for (const KeyRow& row : kKeys)
      if (row.vk && row.vk == code) return row.dik & 0x7F;
    return 0;
  }
  if (mapType == MAPVK_VSC_TO_VK) {
    if (code == 0 || code >= 0x80) return 0;
    for (const KeyRow& row : kKeys) {
      if (row.dik != code) continue;
      BYTE generic = GenericOf(row.vk);
      return generic ? generic : row.vk;
    }
  }
  return 0;
}

int ToAscii(UINT virtualKey, UINT scanCode, const BYTE* keyState, WORD* out, UINT) {
  if (!out || !keyState) return 0;
  UINT scan = scanCode & 0xFF;
  if (scan == 0 || scan >= 0x80) scan = MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
  if (scan == 0 || scan >= 0x80) return 0;
  const LayoutKey& key = CurrentLayout().keys[scan];
  bool shift = keyState[VK_SHIFT] & 0x80 || keyState[VK_LSHIFT] & 0x80 ||
               keyState[VK_RSHIFT] & 0x80;
  bool control = keyState[VK_CONTROL] & 0x80 || keyState[VK_LCONTROL] & 0x80 ||
                 keyState[VK_RCONTROL] & 0x80;
  bool alt = keyState[VK_MENU] & 0x80 || keyState[VK_LMENU] & 0x80 || keyState[VK_RMENU] & 0x80;
  bool altgr = (control && alt) || (keyState[VK_RMENU] & 0x80);
  bool caps = keyState[VK_CAPITAL] & 0x01;
  char32_t c = 0;
  if (altgr) {
    c = key.altgr;
  } else if (control || alt) {
    // Control with a letter gives its control code; nothing else types.
    if (control && !alt && key.caps && key.normal >= 'a' && key.normal <= 'z')
      c = key.normal - 'a' + 1;
  } else {
    bool shifted = shift != (caps && key.caps);
    c = shifted ? key.shift : key.normal;
  }
  if (c == 0) return 0;
  unsigned char byte = 0;
  if (!win32::CodePageByteFromUnicode(c, byte)) return 0;
  out[0] = byte;
  return 1;
}

void win32::SetUserCodePage(UINT codePage) {
  switch (codePage) {
    case 1250: case 1251: case 1252: case 1253: case 932: case 950: break;
    default: codePage = 1252; break;
  }
  win32::SetCodePage(static_cast<int>(codePage));
}

UINT win32::GetUserCodePage() {
  const int page = win32::GetCodePage();
  return page ? static_cast<UINT>(page) : 1252;
}

bool win32::SetKeyboardLayout(const char* name) {
  if (!name || !KnownLayout(name)) return false;
  CurrentLayout() = MakeLayout(name);
  return true;
}

WORD win32::LanguageOfLocale(const char* locale) {
  struct Row {
    const char* territory;
    WORD language;
  };
  // The French locales whose layouts write dates day first.
  static constexpr Row kFrench[] = {{"FR", 0x040C}, {"BE", 0x080C}, {"CH", 0x100C}, {"LU", 0x140C}, {"MC", 0x180C}};
  constexpr WORD kEnglishUs = 0x0409;
  if (!locale || std::strncmp(locale, "fr_", 3) != 0) return kEnglishUs;
  const std::string territory(locale + 3, std::strcspn(locale + 3, ".@"));
  for (const Row& row : kFrench)
    if (territory == row.territory) return row.language;
  return kEnglishUs;
}

HKL GetKeyboardLayout(DWORD /*threadId*/) {
  WORD language = 0;
  if (const char* fixed = std::getenv("ORVEX_KEYBOARD_LANGUAGE"); fixed && *fixed) {
    language = static_cast<WORD>(std::strtoul(fixed, nullptr, 10));
  } else {
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
      const char* value = std::getenv(name);
      if (value && *value) {
        locale = value;
        break;
      }
    }
    language = win32::LanguageOfLocale(locale);
  }
  // The device half of the handle repeats the language, as for the layouts
  // that Windows installs with a language.
  return reinterpret_cast<HKL>(static_cast<uintptr_t>(language) * 0x10001u);
}
