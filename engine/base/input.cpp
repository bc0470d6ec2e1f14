/*
 * Holds the process-wide keyboard and mouse state and the tables and lookups around it. A window
 * installs a key map with SetKeyMap, using either the Windows virtual-key table or the scan codes
 * taken from the key name table. Engine key codes are then resolved through keyMap.
 * RecordInputMessage turns each Windows message into state changes and then calls the matching
 * Dispatch function, which notifies the listener before the hook.
 */
#include "engine/base/input.h"

#include <array>
#include <cstring>
#include <utility>

#include "platform/win32/key_names.h"

// Constant-initialised: modules may read them from their own static initialisers.
constinit CKeyboardState g_keyboard;
constinit CMouseState g_mouse;

namespace {

struct SButtonName {
  int32_t value;
  const char* name;
};
// Read in both directions by GetMouseButtonName and GetMouseButton; a value or name not listed
// gives null or 0.
constexpr SButtonName kButtonNames[] = {
    {1, "left"}, {2, "right"}, {4, "middle"}, {16, "up"}, {32, "down"},
};

// Keys that have no Windows virtual key read 255.
constexpr int32_t kNone = 255;

}  // namespace

// Row n pairs engine code n with a Windows virtual key. kNone rows still lie inside
// kPlatformKeyCount, so SetKeyMap stores them and they all share platform code 255; the reverse
// rebuild leaves reverseKeyMap[255] at 106, the highest code mapped there. Codes 83 and 104 share
// 0x6E in the same way, so 0x6E maps back to 104.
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

// GetKeyName and DirectInputPairs index the name table by code - 1, so it must hold exactly one
// row for each code from 1 to 123.
static_assert(win32::kKeyNameCount == kKeyCodeCount - 1 && kKeyMapPairCount == win32::kKeyNameCount);

namespace {
// Code n reads the scan code of the key table's row n - 1.
template <size_t... I>
constexpr std::array<SKeyMapPair, sizeof...(I)> DirectInputPairs(std::index_sequence<I...>) {
  // The pack expansion yields one pair per index, so for I = 0 the pair is {1, scan code of row
  // 0}; being constexpr, the array is filled at compile time.
  return {{{static_cast<int32_t>(I + 1), win32::kKeyNames[I].scanCode}...}};
}
constexpr auto kDirectInputPairs = DirectInputPairs(std::make_index_sequence<kKeyMapPairCount>{});
}  // namespace

// Points into a static array, so the map stays valid for the whole run.
const SKeyMapPair* const g_directInputKeyMap = kDirectInputPairs.data();

void SetKeyMap(const SKeyMapPair* pairs, int32_t count, KeyCharTranslation translation) {
  CKeyboardState& k = g_keyboard;
  k.translation = translation;
  // A null pairs pointer skips the loop, but the translation is still replaced.
  for (int32_t i = 0; pairs && i < count; ++i) {
    const SKeyMapPair& p = pairs[i];
    // Engine codes up to 255 are accepted because keyMap has 256 entries, although the reverse
    // rebuild below covers only 0 to 123.
    if (p.engineCode < 0 || p.engineCode > 255) continue;
    if (p.platformCode < 0 || p.platformCode >= kPlatformKeyCount) continue;
    k.keyMap[p.engineCode] = p.platformCode;
  }
  // Walking codes upward lets a later code overwrite an earlier one at a shared platform code;
  // platform codes no longer in use keep their old reverse entry.
  for (int32_t i = 0; i < kKeyCodeCount; ++i) k.reverseKeyMap[k.keyMap[i]] = i;
}

int32_t TranslateKeyToChar() {
  return g_keyboard.translation ? g_keyboard.translation() : 0;
}

int32_t WindowsKeyToChar() {
  BYTE state[256];
  // The whole keyboard state is passed so that ToAscii can apply Shift and Caps Lock to the
  // character.
  GetKeyboardState(state);
  UINT key = static_cast<UINT>(g_keyboard.lastKey);
  WORD out[2] = {};
  // ToAscii takes the scan code as well, derived here from the virtual key.
  int n = ToAscii(key, MapVirtualKeyA(key, MAPVK_VK_TO_VSC), state, out, 0);
  // A zero or negative count (no character, or a dead key) and control characters below 32 give 0;
  // a character of 200 comes out as -56.
  if (n <= 0 || out[0] < 32 || out[0] > 255) return 0;
  // Characters travel as signed bytes: 128 to 255 become -128 to -1.
  return static_cast<int8_t>(out[0]);
}

const char* GetKeyName(int32_t code) {
  if (code == 0) return "unknown";
  // Codes 1 to 123 are valid; 124 or -1 give null.
  if (code < 0 || code > win32::kKeyNameCount) return nullptr;
  return win32::kKeyNames[code - 1].name;
}

// The row index is shifted by one to become a code, so a search result of -1 gives 0, the unknown
// code.
int32_t GetKeyCode(const char* name) { return win32::FindKeyName(name) + 1; }

const char* GetMouseButtonName(int32_t value) {
  for (const SButtonName& row : kButtonNames)
    if (row.value == value) return row.name;
  return nullptr;
}

int32_t GetMouseButton(const char* name) {
  // Null is caught here so it never reaches strcmp.
  if (!name) return 0;
  for (const SButtonName& row : kButtonNames)
    if (std::strcmp(row.name, name) == 0) return row.value;
  return 0;
}

// The listener, when set, runs before the hook, and the hook runs whether or not a listener
// exists; the other dispatch functions below follow the same order.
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

// The message handed to listeners and hooks as the opaque event. It lives on RecordInputMessage's
// stack, so the pointer is only good during that dispatch.
struct SMessageEvent {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

void MoveFromMessage(LPARAM lParam) {
  // Both coordinates are unsigned 16-bit values.
  int32_t x = LOWORD(static_cast<uintptr_t>(lParam));
  int32_t y = HIWORD(static_cast<uintptr_t>(lParam));
  // Deltas are measured against the stored position: a stored x of 100 and a message x of 130 give
  // deltaX 30.
  g_mouse.deltaX = x - g_mouse.x;
  g_mouse.deltaY = y - g_mouse.y;
  // relativePosition starts at 1, so the stored position is not overwritten here and every delta
  // is taken from the same stored point.
  if (!g_mouse.relativePosition) {
    g_mouse.x = x;
    g_mouse.y = y;
  }
}

void ButtonFromMessage(uint32_t value, bool down, LPARAM lParam, void* event) {
  // The position is updated first so that the button's listener sees the click's deltas.
  MoveFromMessage(lParam);
  if (down) {
    g_mouse.buttons = static_cast<uint8_t>(g_mouse.buttons | value);
  } else {
    // toggleMask flips a button's bit at each release, as toggle does for keys.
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
  // An inactive window records and dispatches nothing.
  if (!active) return;
  SMessageEvent record{message, wParam, lParam};
  void* event = &record;
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP: {
      // Codes at or above 512 would index past keyDown and toggle, so they are dropped.
      if (!messageInput || wParam >= static_cast<WPARAM>(kPlatformKeyCount)) return;
      int32_t key = static_cast<int32_t>(wParam);
      if (message == WM_KEYDOWN) {
        // Bit 30 of lParam is set when the key was already down, so auto-repeat sends no second
        // key-down.
        if (lParam & (1 << 30)) return;  // a repeat of a held key
        g_keyboard.keyDown[key] = 1;
        g_keyboard.lastKey = key;
        DispatchKeyDown(event);
      } else {
        // Each release flips the key's toggle, so after two presses it is back at 0.
        g_keyboard.toggle[key] ^= 1;
        g_keyboard.keyDown[key] = 0;
        g_keyboard.lastKey = key;
        DispatchKeyUp(event);
      }
      return;
    }
    case WM_MOUSEMOVE:
      // Without message input the move is still dispatched, with the deltas unchanged.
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
      // Relies on the Windows message numbers ascending as left down, left up, right down, right
      // up, middle down, middle up, so two comparisons pick the button.
      uint32_t value = message <= WM_LBUTTONUP ? kMouseLeft
                       : message <= WM_RBUTTONUP ? kMouseRight
                                                 : kMouseMiddle;
      bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                  message == WM_MBUTTONDOWN;
      ButtonFromMessage(value, down, lParam, event);
      return;
    }
    case WM_MOUSEWHEEL:
      // GET_WHEEL_DELTA_WPARAM is signed and the division truncates: -240 gives -2, and 60 gives
      // 0.
      if (messageInput) g_mouse.wheelDelta = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      // The total adds wheelDelta whether or not this message set it, and the wheel is announced
      // as a move.
      g_mouse.wheelTotal += g_mouse.wheelDelta;
      DispatchMouseMove(event);
      return;
    default:
      return;
  }
}
