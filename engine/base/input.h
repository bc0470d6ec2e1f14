// The keyboard and mouse state: two process-wide objects that every module
// reads directly. Keys are named by the engine's key codes (1 to 123, in the
// order of the DirectInput key list); the key map set by the window turns them
// into the platform's codes (Windows virtual keys for a window that reads
// messages, scan codes for the DirectInput window). Changes are announced to
// optional listeners and to callback hooks. Main thread only.
#pragma once

#include <cstdint>

#include "engine/base/callback.h"
#include "platform/win32/window.h"

class CKeyListener {
 public:
  virtual ~CKeyListener() = default;
  virtual void OnKeyDown(void* event) { (void)event; }
  virtual void OnKeyUp(void* event) { (void)event; }
};

class CMouseListener {
 public:
  virtual ~CMouseListener() = default;
  virtual void OnMove(void* event) { (void)event; }
  virtual void OnButtonDown(void* event) { (void)event; }
  virtual void OnButtonUp(void* event) { (void)event; }
};

// The hooks receive the opaque event pointer; the engine's hooks ignore it and
// read the last key or button from the state.
using CInputHook = CCallback<void*>;
using CInputFunctionHook = CFunctionCallback<void*>;
using CInputHookHolder = CCallbackHolder<void*>;

// Returns the character of the last key in the game's code page, or 0.
using KeyCharTranslation = int32_t (*)();

inline constexpr int32_t kKeyCodeCount = 124;    // 0 "unknown" and 1 to 123
inline constexpr int32_t kPlatformKeyCount = 512;

struct CKeyboardState {
  uint8_t keyDown[kPlatformKeyCount] = {};     // by platform code: 1 while down
  int32_t keyMap[256] = {};                     // engine code -> platform code
  int32_t reverseKeyMap[kPlatformKeyCount] = {};  // platform code -> engine code
  int32_t lastKey = 0;                          // platform code
  uint8_t toggle[kPlatformKeyCount] = {};       // inverted at each release
  CKeyListener* listener = nullptr;
  KeyCharTranslation translation = nullptr;
  uint8_t unused = 0;
  CInputHookHolder keyDownHook;
  CInputHookHolder keyUpHook;
};

// The inclusive bounds that clamp the mouse position, in the field order of
// the engine's rectangle.
struct CMouseBounds {
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  int32_t left = 0;
};

inline constexpr uint32_t kMouseLeft = 1;
inline constexpr uint32_t kMouseRight = 2;
inline constexpr uint32_t kMouseMiddle = 4;
inline constexpr uint32_t kMouseFourth = 8;

struct CMouseState {
  int32_t x = 0;
  int32_t y = 0;
  int32_t wheelTotal = 0;
  int32_t deltaX = 0;
  int32_t deltaY = 0;
  int32_t wheelDelta = 0;  // notches: raw / 120, toward zero
  CMouseBounds bounds;
  uint8_t buttons = 0;  // held: 1 left, 2 right, 4 middle, 8 fourth
  uint32_t toggleMask = 0;
  uint32_t lastButton = 0;
  CMouseListener* listener = nullptr;
  CInputHookHolder moveHook;
  CInputHookHolder buttonDownHook;
  CInputHookHolder buttonUpHook;
  uint8_t relativePosition = 1;  // never changed: the position follows relative motion
};

extern CKeyboardState g_keyboard;
extern CMouseState g_mouse;

// {engine code, platform code}
struct SKeyMapPair {
  int32_t engineCode;
  int32_t platformCode;
};
inline constexpr int32_t kKeyMapPairCount = 123;
extern const SKeyMapPair g_windowsKeyMap[kKeyMapPairCount];
// The scan codes of the key table (platform/win32/key_names.h), code n first
// for n = 1 to 123.
extern const SKeyMapPair* const g_directInputKeyMap;

// Stores the translation, applies the pairs (pairs outside the tables are
// skipped), then rebuilds the reverse entries of the platform codes in use:
// the highest engine code wins a shared platform code.
void SetKeyMap(const SKeyMapPair* pairs, int32_t count, KeyCharTranslation translation);

// keyDown[keyMap[code]]; false for a code outside the map.
inline bool IsKeyDown(int32_t engineCode) {
  if (engineCode < 0 || engineCode > 255) return false;
  int32_t platform = g_keyboard.keyMap[engineCode];
  return platform >= 0 && platform < kPlatformKeyCount && g_keyboard.keyDown[platform] != 0;
}

// The character translation's result, 0 when none is set.
int32_t TranslateKeyToChar();
// The character of the last Windows virtual key, through ToAscii.
int32_t WindowsKeyToChar();

// Null for a code outside the table; GetKeyName(0) is "unknown".
const char* GetKeyName(int32_t code);
// The code of the first row with that exact name; 0 when none.
int32_t GetKeyCode(const char* name);
// 1 "left", 2 "right", 4 "middle", 16 "up", 32 "down"; null or 0 otherwise.
const char* GetMouseButtonName(int32_t value);
int32_t GetMouseButton(const char* name);

void DispatchKeyDown(void* event);
void DispatchKeyUp(void* event);
void DispatchMouseMove(void* event);
void DispatchMouseDown(void* event);
void DispatchMouseUp(void* event);

// Records a Windows keyboard or mouse message into the state (the window
// procedure's first step). Keyboard messages count when the window is active
// and reads messages; mouse messages when it is active.
void RecordInputMessage(UINT message, WPARAM wParam, LPARAM lParam, bool active,
                        bool messageInput);
