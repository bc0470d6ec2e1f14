#include "engine/base/input.h"

#include <cstring>

// Constant-initialised: modules may read them from their own static initialisers.
constinit CKeyboardState g_keyboard;
constinit CMouseState g_mouse;

namespace {

struct SKeyName {
  int32_t code;
  const char* name;
};

// Code n is the n-th row; the last row names code 0.
constexpr SKeyName kKeyNames[kKeyCodeCount] = {
    {1, "escape"}, {2, "one"}, {3, "two"}, {4, "three"}, {5, "four"}, {6, "five"},
    {7, "six"}, {8, "seven"}, {9, "eight"}, {10, "nine"}, {11, "zero"}, {12, "minus"},
    {13, "equals"}, {14, "backspace"}, {15, "tab"}, {16, "q"}, {17, "w"}, {18, "e"},
    {19, "r"}, {20, "t"}, {21, "y"}, {22, "u"}, {23, "i"}, {24, "o"}, {25, "p"},
    {26, "leftBracket"}, {27, "rightBracket"}, {28, "enter"}, {29, "leftControl"},
    {30, "a"}, {31, "s"}, {32, "d"}, {33, "f"}, {34, "g"}, {35, "h"}, {36, "j"},
    {37, "k"}, {38, "l"}, {39, "semicolon"}, {40, "apostrophe"}, {41, "grave"},
    {42, "leftShift"}, {43, "backslash"}, {44, "z"}, {45, "x"}, {46, "c"}, {47, "v"},
    {48, "b"}, {49, "n"}, {50, "m"}, {51, "comma"}, {52, "period"}, {53, "slash"},
    {54, "rightShift"}, {55, "numpadMultiply"}, {56, "leftAlt"}, {57, "space"},
    {58, "capital"}, {59, "f1"}, {60, "f2"}, {61, "f3"}, {62, "f4"}, {63, "f5"},
    {64, "f6"}, {65, "f7"}, {66, "f8"}, {67, "f9"}, {68, "f10"}, {69, "numLock"},
    {70, "scrollLock"}, {71, "numpadSeven"}, {72, "numpadEight"}, {73, "numpadNine"},
    {74, "numpadSubtract"}, {75, "numpadFour"}, {76, "numpadFive"}, {77, "numpadSix"},
    {78, "numpadAdd"}, {79, "numpadOne"}, {80, "numpadTwo"}, {81, "numpadThree"},
    {82, "numpadZero"}, {83, "numpadDecimal"}, {84, "f11"}, {85, "f12"}, {86, "f13"},
    {87, "f14"}, {88, "f15"}, {89, "kana"}, {90, "convert"}, {91, "noConvert"},
    {92, "yen"}, {93, "numpadEquals"}, {94, "circumflex"}, {95, "at"}, {96, "colon"},
    {97, "underline"}, {98, "kanji"}, {99, "stop"}, {100, "ax"}, {101, "unlabeled"},
    {102, "numpadEnter"}, {103, "rightControl"}, {104, "numpadComma"},
    {105, "numpadDivide"}, {106, "sysrq"}, {107, "rightAlt"}, {108, "home"}, {109, "up"},
    {110, "pageUp"}, {111, "left"}, {112, "right"}, {113, "end"}, {114, "down"},
    {115, "pageDown"}, {116, "insert"}, {117, "erase"}, {118, "leftWindows"},
    {119, "rightWindows"}, {120, "appMenu"}, {121, "control"}, {122, "alt"},
    {123, "shift"}, {0, "unknown"},
};

struct SButtonName {
  int32_t value;
  const char* name;
};
constexpr SButtonName kButtonNames[] = {
    {1, "left"}, {2, "right"}, {4, "middle"}, {16, "up"}, {32, "down"},
};

// Keys that have no Windows virtual key read 255.
constexpr int32_t kNone = 255;

}  // namespace

const SKeyMapPair g_windowsKeyMap[kKeyMapPairCount] = {
    {1, 0x1B}, {2, '1'}, {3, '2'}, {4, '3'}, {5, '4'}, {6, '5'}, {7, '6'}, {8, '7'},
    {9, '8'}, {10, '9'}, {11, '0'}, {12, kNone}, {13, kNone}, {14, 0x08}, {15, 0x09},
    {16, 'Q'}, {17, 'W'}, {18, 'E'}, {19, 'R'}, {20, 'T'}, {21, 'Y'}, {22, 'U'}, {23, 'I'},
    {24, 'O'}, {25, 'P'}, {26, kNone}, {27, kNone}, {28, 0x0D}, {29, 0xA2}, {30, 'A'},
    {31, 'S'}, {32, 'D'}, {33, 'F'}, {34, 'G'}, {35, 'H'}, {36, 'J'}, {37, 'K'}, {38, 'L'},
    {39, kNone}, {40, kNone}, {41, kNone}, {42, 0xA0}, {43, kNone}, {44, 'Z'}, {45, 'X'},
    {46, 'C'}, {47, 'V'}, {48, 'B'}, {49, 'N'}, {50, 'M'}, {51, kNone}, {52, kNone},
    {53, kNone}, {54, 0xA1}, {55, 0x6A}, {56, 0xA4}, {57, 0x20}, {58, 0x14}, {59, 0x70},
    {60, 0x71}, {61, 0x72}, {62, 0x73}, {63, 0x74}, {64, 0x75}, {65, 0x76}, {66, 0x77},
    {67, 0x78}, {68, 0x79}, {69, 0x90}, {70, 0x91}, {71, 0x67}, {72, 0x68}, {73, 0x69},
    {74, 0x6D}, {75, 0x64}, {76, 0x65}, {77, 0x66}, {78, 0x6B}, {79, 0x61}, {80, 0x62},
    {81, 0x63}, {82, 0x60}, {83, 0x6E}, {84, 0x7A}, {85, 0x7B}, {86, 0x7C}, {87, 0x7D},
    {88, 0x7E}, {89, kNone}, {90, kNone}, {91, kNone}, {92, kNone}, {93, kNone},
    {94, kNone}, {95, kNone}, {96, kNone}, {97, kNone}, {98, kNone}, {99, kNone},
    {100, kNone}, {101, kNone}, {102, 0x6C}, {103, 0xA3}, {104, 0x6E}, {105, 0x6F},
    {106, kNone}, {107, 0xA5}, {108, 0x24}, {109, 0x26}, {110, 0x21}, {111, 0x25},
    {112, 0x27}, {113, 0x23}, {114, 0x28}, {115, 0x22}, {116, 0x2D}, {117, 0x2E},
    {118, 0x5B}, {119, 0x5C}, {120, 0x5D}, {121, 0x11}, {122, 0x12}, {123, 0x10},
};

const SKeyMapPair g_directInputKeyMap[kKeyMapPairCount] = {
    {1, 0x01}, {2, 0x02}, {3, 0x03}, {4, 0x04}, {5, 0x05}, {6, 0x06}, {7, 0x07},
    {8, 0x08}, {9, 0x09}, {10, 0x0A}, {11, 0x0B}, {12, 0x0C}, {13, 0x0D}, {14, 0x0E},
    {15, 0x0F}, {16, 0x10}, {17, 0x11}, {18, 0x12}, {19, 0x13}, {20, 0x14}, {21, 0x15},
    {22, 0x16}, {23, 0x17}, {24, 0x18}, {25, 0x19}, {26, 0x1A}, {27, 0x1B}, {28, 0x1C},
    {29, 0x1D}, {30, 0x1E}, {31, 0x1F}, {32, 0x20}, {33, 0x21}, {34, 0x22}, {35, 0x23},
    {36, 0x24}, {37, 0x25}, {38, 0x26}, {39, 0x27}, {40, 0x28}, {41, 0x29}, {42, 0x2A},
    {43, 0x2B}, {44, 0x2C}, {45, 0x2D}, {46, 0x2E}, {47, 0x2F}, {48, 0x30}, {49, 0x31},
    {50, 0x32}, {51, 0x33}, {52, 0x34}, {53, 0x35}, {54, 0x36}, {55, 0x37}, {56, 0x38},
    {57, 0x39}, {58, 0x3A}, {59, 0x3B}, {60, 0x3C}, {61, 0x3D}, {62, 0x3E}, {63, 0x3F},
    {64, 0x40}, {65, 0x41}, {66, 0x42}, {67, 0x43}, {68, 0x44}, {69, 0x45}, {70, 0x46},
    {71, 0x47}, {72, 0x48}, {73, 0x49}, {74, 0x4A}, {75, 0x4B}, {76, 0x4C}, {77, 0x4D},
    {78, 0x4E}, {79, 0x4F}, {80, 0x50}, {81, 0x51}, {82, 0x52}, {83, 0x53}, {84, 0x57},
    {85, 0x58}, {86, 0x64}, {87, 0x65}, {88, 0x66}, {89, 0x70}, {90, 0x79}, {91, 0x7B},
    {92, 0x7D}, {93, 0x8D}, {94, 0x90}, {95, 0x91}, {96, 0x92}, {97, 0x93}, {98, 0x94},
    {99, 0x95}, {100, 0x96}, {101, 0x97}, {102, 0x9C}, {103, 0x9D}, {104, 0xB3},
    {105, 0xB5}, {106, 0xB7}, {107, 0xB8}, {108, 0xC7}, {109, 0xC8}, {110, 0xC9},
    {111, 0xCB}, {112, 0xCD}, {113, 0xCF}, {114, 0xD0}, {115, 0xD1}, {116, 0xD2},
    {117, 0xD3}, {118, 0xDB}, {119, 0xDC}, {120, 0xDD}, {121, 0x1D}, {122, 0x38},
    {123, 0x2A},
};

void SetKeyMap(const SKeyMapPair* pairs, int32_t count, KeyCharTranslation translation) {
  CKeyboardState& k = g_keyboard;
  k.translation = translation;
  for (int32_t i = 0; pairs && i < count; ++i) {
    const SKeyMapPair& p = pairs[i];
    if (p.engineCode < 0 || p.engineCode > 255) continue;
    if (p.platformCode < 0 || p.platformCode >= kPlatformKeyCount) continue;
    k.keyMap[p.engineCode] = p.platformCode;
  }
  for (int32_t i = 0; i < kKeyCodeCount; ++i) k.reverseKeyMap[k.keyMap[i]] = i;
}

int32_t TranslateKeyToChar() {
  return g_keyboard.translation ? g_keyboard.translation() : 0;
}

int32_t WindowsKeyToChar() {
  BYTE state[256];
  GetKeyboardState(state);
  UINT key = static_cast<UINT>(g_keyboard.lastKey);
  WORD out[2] = {};
  int n = ToAscii(key, MapVirtualKeyA(key, MAPVK_VK_TO_VSC), state, out, 0);
  if (n <= 0 || out[0] < 32 || out[0] > 255) return 0;
  // Characters travel as signed bytes: 128 to 255 become -128 to -1.
  return static_cast<int8_t>(out[0]);
}

const char* GetKeyName(int32_t code) {
  for (const SKeyName& row : kKeyNames)
    if (row.code == code) return row.name;
  return nullptr;
}

int32_t GetKeyCode(const char* name) {
  if (!name) return 0;
  for (const SKeyName& row : kKeyNames)
    if (std::strcmp(row.name, name) == 0) return row.code;
  return 0;
}

const char* GetMouseButtonName(int32_t value) {
  for (const SButtonName& row : kButtonNames)
    if (row.value == value) return row.name;
  return nullptr;
}

int32_t GetMouseButton(const char* name) {
  if (!name) return 0;
  for (const SButtonName& row : kButtonNames)
    if (std::strcmp(row.name, name) == 0) return row.value;
  return 0;
}

void DispatchKeyDown(void* event) {
  if (g_keyboard.listener) g_keyboard.listener->OnKeyDown(event);
  g_keyboard.keyDownHook.Call(event);
}

void DispatchKeyUp(void* event) {
  if (g_keyboard.listener) g_keyboard.listener->OnKeyUp(event);
  g_keyboard.keyUpHook.Call(event);
}

void DispatchMouseMove(void* event) {
  if (g_mouse.listener) g_mouse.listener->OnMove(event);
  g_mouse.moveHook.Call(event);
}

void DispatchMouseDown(void* event) {
  if (g_mouse.listener) g_mouse.listener->OnButtonDown(event);
  g_mouse.buttonDownHook.Call(event);
}

void DispatchMouseUp(void* event) {
  if (g_mouse.listener) g_mouse.listener->OnButtonUp(event);
  g_mouse.buttonUpHook.Call(event);
}

namespace {

struct SMessageEvent {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

void MoveFromMessage(LPARAM lParam) {
  // Both coordinates are unsigned 16-bit values.
  int32_t x = LOWORD(static_cast<uintptr_t>(lParam));
  int32_t y = HIWORD(static_cast<uintptr_t>(lParam));
  g_mouse.deltaX = x - g_mouse.x;
  g_mouse.deltaY = y - g_mouse.y;
  if (!g_mouse.relativePosition) {
    g_mouse.x = x;
    g_mouse.y = y;
  }
}

void ButtonFromMessage(uint32_t value, bool down, LPARAM lParam, void* event) {
  MoveFromMessage(lParam);
  if (down) {
    g_mouse.buttons = static_cast<uint8_t>(g_mouse.buttons | value);
  } else {
    g_mouse.toggleMask ^= value;
    g_mouse.buttons = static_cast<uint8_t>(g_mouse.buttons & ~value);
  }
  g_mouse.lastButton = value;
  if (down) DispatchMouseDown(event);
  else DispatchMouseUp(event);
}

}  // namespace

void RecordInputMessage(UINT message, WPARAM wParam, LPARAM lParam, bool active,
                        bool messageInput) {
  if (!active) return;
  SMessageEvent record{message, wParam, lParam};
  void* event = &record;
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP: {
      if (!messageInput || wParam >= static_cast<WPARAM>(kPlatformKeyCount)) return;
      int32_t key = static_cast<int32_t>(wParam);
      if (message == WM_KEYDOWN) {
        if (lParam & (1 << 30)) return;  // a repeat of a held key
        g_keyboard.keyDown[key] = 1;
        g_keyboard.lastKey = key;
        DispatchKeyDown(event);
      } else {
        g_keyboard.toggle[key] ^= 1;
        g_keyboard.keyDown[key] = 0;
        g_keyboard.lastKey = key;
        DispatchKeyUp(event);
      }
      return;
    }
    case WM_MOUSEMOVE:
      if (messageInput) MoveFromMessage(lParam);
      DispatchMouseMove(event);
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
      if (!messageInput) return;
      uint32_t value = message <= WM_LBUTTONUP ? kMouseLeft
                       : message <= WM_RBUTTONUP ? kMouseRight
                                                 : kMouseMiddle;
      bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                  message == WM_MBUTTONDOWN;
      ButtonFromMessage(value, down, lParam, event);
      return;
    }
    case WM_MOUSEWHEEL:
      if (messageInput) g_mouse.wheelDelta = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      g_mouse.wheelTotal += g_mouse.wheelDelta;
      DispatchMouseMove(event);
      return;
    default:
      return;
  }
}
