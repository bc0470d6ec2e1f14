/*
 * Tests the input module's lookup tables and message handling: key and mouse-button names in both
 * directions, the platform key maps with their reverse tables, how window messages update the
 * shared keyboard and mouse state and fire hooks, and optional key-to-character translation. The
 * message tests rebuild the global state in SetUp and TearDown, so each case starts with empty
 * tables and with hooks that append to one shared event log. The key-map and name tests write the
 * same globals and leave them as they set them.
 */
#include "engine/base/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Expected names indexed by key code minus one: code 1 reads the first entry and code 123 the
// last. The loop below checks each one in both directions against this table.
const char* const kNames[] = {
    "escape", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "zero",
    "minus", "equals", "backspace", "tab", "q", "w", "e", "r", "t", "y", "u", "i", "o", "p",
    "leftBracket", "rightBracket", "enter", "leftControl", "a", "s", "d", "f", "g", "h", "j",
    "k", "l", "semicolon", "apostrophe", "grave", "leftShift", "backslash", "z", "x", "c", "v",
    "b", "n", "m", "comma", "period", "slash", "rightShift", "numpadMultiply", "leftAlt",
    "space", "capital", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "numLock",
    "scrollLock", "numpadSeven", "numpadEight", "numpadNine", "numpadSubtract", "numpadFour",
    "numpadFive", "numpadSix", "numpadAdd", "numpadOne", "numpadTwo", "numpadThree",
    "numpadZero", "numpadDecimal", "f11", "f12", "f13", "f14", "f15", "kana", "convert",
    "noConvert", "yen", "numpadEquals", "circumflex", "at", "colon", "underline", "kanji", "stop",
    "ax", "unlabeled", "numpadEnter", "rightControl", "numpadComma", "numpadDivide", "sysrq",
    "rightAlt", "home", "up", "pageUp", "left", "right", "end", "down", "pageDown", "insert",
    "erase", "leftWindows", "rightWindows", "appMenu", "control", "alt", "shift"};

TEST(KeyNames, EveryCodeHasItsNameAndBack) {
  // Keeps the table length and the loop's upper bound of 123 in step, so a name added without
  // raising the bound fails to compile instead of going unchecked.
  static_assert(std::size(kNames) == 123);
  for (int code = 1; code <= 123; ++code) {
    ASSERT_NE(GetKeyName(code), nullptr) << code;
    EXPECT_STREQ(GetKeyName(code), kNames[code - 1]) << code;
    EXPECT_EQ(GetKeyCode(kNames[code - 1]), code);
  }
  // Code 0 has a name of its own outside the table, while 124 and negative codes give null.
  EXPECT_STREQ(GetKeyName(0), "unknown");
  EXPECT_EQ(GetKeyName(124), nullptr);
  EXPECT_EQ(GetKeyName(-1), nullptr);
  // Name lookup is case-sensitive and only covers codes 1 to 123, so "Escape", the empty string
  // and "unknown" all come back as 0.
  for (const char* other : {"unknown", "Escape", "", "f16"}) EXPECT_EQ(GetKeyCode(other), 0) << other;
  EXPECT_EQ(GetKeyCode(nullptr), 0);

  // Mouse buttons are single-bit values; 8 lies between them without a name, so it gives null, and
  // an unknown name gives 0.
  const struct {
    int value;
    const char* name;
  } buttons[] = {{1, "left"}, {2, "right"}, {4, "middle"}, {16, "up"}, {32, "down"}};
  for (const auto& b : buttons) {
    EXPECT_STREQ(GetMouseButtonName(b.value), b.name);
    EXPECT_EQ(GetMouseButton(b.name), b.value);
  }
  EXPECT_EQ(GetMouseButtonName(8), nullptr);
  EXPECT_EQ(GetMouseButton("fourth"), 0);
}

TEST(KeyMaps, ReverseEntriesFollowTheLastMapAndKeepOldOnes) {
  // Applying a map fills keyMap for each listed code and builds reverseKeyMap from platform key
  // back to engine code.
  SetKeyMap(g_windowsKeyMap, kKeyMapPairCount, nullptr);
  const struct {
    int code, platform;
  } windows[] = {{1, 0x1B}, {30, 'A'}, {11, '0'}, {12, 255}, {29, 0xA2}, {55, 0x6A},
                 {83, 0x6E}, {102, 0x6C}, {104, 0x6E}, {117, 0x2E}, {121, 0x11}, {123, 0x10}};
  for (const auto& w : windows) EXPECT_EQ(g_keyboard.keyMap[w.code], w.platform) << w.code;
  EXPECT_EQ(g_keyboard.reverseKeyMap[255], 106) << "the highest code wins a shared key";
  // Codes 83 and 104 share 0x6E in this map; the reverse entry holds 104, the later of the two.
  EXPECT_EQ(g_keyboard.reverseKeyMap[0x6E], 104);
  EXPECT_EQ(g_keyboard.reverseKeyMap[0xA2], 29);

  // The second map rewrites keyMap for its pairs but only the reverse entries it names; reverse
  // entries for platform keys it never uses keep what the first map wrote, as the 0xA2 check
  // shows.
  SetKeyMap(g_directInputKeyMap, kKeyMapPairCount, nullptr);
  const struct {
    int code, platform;
  } direct[] = {{1, 0x01}, {83, 0x53}, {84, 0x57}, {88, 0x66}, {102, 0x9C}, {106, 0xB7},
                {111, 0xCB}, {117, 0xD3}, {120, 0xDD}, {121, 0x1D}, {122, 0x38}, {123, 0x2A}};
  for (const auto& d : direct) EXPECT_EQ(g_keyboard.keyMap[d.code], d.platform) << d.code;
  EXPECT_EQ(g_keyboard.reverseKeyMap[0x1D], 121);
  EXPECT_EQ(g_keyboard.reverseKeyMap[0x38], 122);
  EXPECT_EQ(g_keyboard.reverseKeyMap[0x2A], 123);
  EXPECT_EQ(g_keyboard.reverseKeyMap[0xA2], 29) << "only the Windows map used this code";
  EXPECT_EQ(g_keyboard.reverseKeyMap[0x41], 65) << "now f7's scan code";

  // IsKeyDown takes an engine code and reads keyDown through keyMap. Codes 122 and 56 both map to
  // 0x38 here, so one held platform key answers for both; 107 maps elsewhere and 300 is past the
  // table.
  g_keyboard.keyDown[0x38] = 1;
  EXPECT_TRUE(IsKeyDown(122));
  EXPECT_TRUE(IsKeyDown(56));
  EXPECT_FALSE(IsKeyDown(107));
  EXPECT_FALSE(IsKeyDown(300));
  g_keyboard.keyDown[0x38] = 0;

  // Each pair is checked on its own: a negative or oversized engine code or platform key drops
  // only that pair.
  const SKeyMapPair bad[] = {{-1, 5}, {300, 5}, {5, 512}, {5, -3}};
  SetKeyMap(bad, 4, nullptr);
  EXPECT_EQ(g_keyboard.keyMap[5], 0x05) << "pairs outside the tables are skipped";
}

// Order of hook and listener calls. Each hook reads lastKey or lastButton when it fires, so an
// entry shows what the state held at that moment.
std::vector<std::string> g_events;
int32_t KeyDownHook(void*) {
  g_events.push_back("down " + std::to_string(g_keyboard.lastKey));
  return 0;
}
int32_t KeyUpHook(void*) {
  g_events.push_back("up " + std::to_string(g_keyboard.lastKey));
  return 0;
}
int32_t OtherHook(void*) {
  g_events.push_back("other");
  return 0;
}
int32_t MoveHook(void*) {
  g_events.push_back("move");
  return 0;
}
int32_t ButtonDownHook(void*) {
  g_events.push_back("press " + std::to_string(g_mouse.lastButton));
  return 0;
}
int32_t ButtonUpHook(void*) {
  g_events.push_back("release " + std::to_string(g_mouse.lastButton));
  return 0;
}

// Overrides only the key-down callback, so only presses reach the log through the listener.
struct RecordingListener : CKeyListener {
  void OnKeyDown(void*) override { g_events.push_back("listener down"); }
};

class MessageInput : public ::testing::Test {
 protected:
  // Assigning fresh state objects drops any key map, listener and hooks left by earlier tests. The
  // hooks must be installed after the reset, because the assignment replaces them.
  void SetUp() override {
    g_keyboard = CKeyboardState{};
    g_mouse = CMouseState{};
    g_events.clear();
    g_keyboard.keyDownHook = CInputFunctionHook(KeyDownHook);
    g_keyboard.keyUpHook = CInputFunctionHook(KeyUpHook);
    g_mouse.moveHook = CInputFunctionHook(MoveHook);
    g_mouse.buttonDownHook = CInputFunctionHook(ButtonDownHook);
    g_mouse.buttonUpHook = CInputFunctionHook(ButtonUpHook);
  }
  void TearDown() override {
    g_keyboard = CKeyboardState{};
    g_mouse = CMouseState{};
  }
};

TEST_F(MessageInput, AHeldKeyGivesOneDownAndOneUp) {
  RecordingListener listener;
  g_keyboard.listener = &listener;
  // Bit 30 of the lparam marks a key that was already down. The first message fires the listener
  // and then the down hook. The two repeats keep keyDown at 1 and add no events. The up message,
  // with bits 30 and 31 set, fires the up hook once.
  RecordInputMessage(WM_KEYDOWN, 'A', 0x001E0001, true, true);
  RecordInputMessage(WM_KEYDOWN, 'A', 0x401E0001, true, true);  // repeat
  RecordInputMessage(WM_KEYDOWN, 'A', 0x401E0001, true, true);
  EXPECT_EQ(g_keyboard.keyDown['A'], 1);
  RecordInputMessage(WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001u), true, true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"listener down", "down 65", "up 65"}));
  EXPECT_EQ(g_keyboard.keyDown['A'], 0);
  // A full press and release flips the toggle entry from 0 to 1.
  EXPECT_EQ(g_keyboard.toggle['A'], 1);
  g_keyboard.listener = nullptr;

  // The fourth and fifth arguments gate handling. An inactive window, message reading turned off,
  // or a key code past the table each leave keyDown and the log untouched.
  g_events.clear();
  RecordInputMessage(WM_KEYDOWN, 'B', 0, false, true);  // inactive
  RecordInputMessage(WM_KEYDOWN, 'B', 0, true, false);  // not reading messages
  RecordInputMessage(WM_KEYDOWN, 600, 0, true, true);   // beyond the table
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(g_keyboard.keyDown['B'], 0);
}

TEST_F(MessageInput, HooksCanBeSavedReplacedAndPutBack) {
  // The holder copies the installed hook, so the slot can be replaced and later put back. The
  // second dispatch reaches the original KeyDownHook, which reads lastKey 7.
  CInputHookHolder savedDown = g_keyboard.keyDownHook;
  g_keyboard.keyDownHook = CInputFunctionHook(OtherHook);
  DispatchKeyDown(nullptr);
  g_keyboard.keyDownHook = savedDown;
  g_keyboard.lastKey = 7;
  DispatchKeyDown(nullptr);
  EXPECT_EQ(g_events, (std::vector<std::string>{"other", "down 7"}));
}

TEST_F(MessageInput, MouseMessagesMoveButtonsAndWheel) {
  g_mouse.x = 100;
  g_mouse.y = 50;
  // The lparam packs x in the low 16 bits and y in the high 16. The deltas are message point minus
  // stored position (110 - 100 = 10, 45 - 50 = -5).
  RecordInputMessage(WM_MOUSEMOVE, 0, 110 | (45 << 16), true, true);
  EXPECT_EQ(g_mouse.deltaX, 10);
  EXPECT_EQ(g_mouse.deltaY, -5);
  EXPECT_EQ(g_mouse.x, 100) << "the position follows relative motion only";
  // A button-down message sets its bit in buttons and in lastButton; the matching up message
  // clears it. After right then middle, only the middle bit is set, and toggleMask keeps right
  // from its finished press and release.
  RecordInputMessage(WM_RBUTTONDOWN, 0, 100 | (50 << 16), true, true);
  EXPECT_EQ(g_mouse.buttons, kMouseRight);
  RecordInputMessage(WM_RBUTTONUP, 0, 100 | (50 << 16), true, true);
  RecordInputMessage(WM_MBUTTONDOWN, 0, 100 | (50 << 16), true, true);
  EXPECT_EQ(g_mouse.buttons, kMouseMiddle);
  EXPECT_EQ(g_mouse.toggleMask, kMouseRight);
  EXPECT_EQ(g_mouse.lastButton, kMouseMiddle);
  const struct {
    int raw, notches;
  } wheels[] = {{-240, -2}, {119, 0}, {-119, 0}, {360, 3}, {-121, -1}};
  int total = 0;
  for (const auto& w : wheels) {
    RecordInputMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(w.raw)) << 16, 0,
                       true, true);
    EXPECT_EQ(g_mouse.wheelDelta, w.notches) << w.raw;
    total += w.notches;
  }
  EXPECT_EQ(g_mouse.wheelTotal, total);
  // One move for the motion, a press or release per button message, and a move for every wheel
  // message, including those worth zero notches.
  EXPECT_EQ(g_events, (std::vector<std::string>{"move", "press 2", "release 2", "press 4", "move",
                                                "move", "move", "move", "move"}));

  // Without message input, buttons do nothing and the wheel adds its old delta.
  g_events.clear();
  // With message reading off, the button message is ignored. The wheel message does not decode its
  // -240; instead it adds the previous delta, -1 from the last loop step, to the total and still
  // fires move.
  RecordInputMessage(WM_LBUTTONDOWN, 0, 0, true, false);
  RecordInputMessage(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(-240)) << 16, 0,
                     true, false);
  EXPECT_EQ(g_mouse.buttons, kMouseMiddle);
  EXPECT_EQ(g_mouse.wheelDelta, -1);
  EXPECT_EQ(g_mouse.wheelTotal, total - 1);
  EXPECT_EQ(g_events, std::vector<std::string>{"move"});
  // The active flag is checked first, so even motion fires no hook.
  RecordInputMessage(WM_MOUSEMOVE, 0, 0, false, true);
  EXPECT_EQ(g_events.size(), 1u) << "inactive: nothing";
}

// Translation callback that answers the same character for any key.
int32_t FixedChar() { return 'z'; }

TEST(KeyChars, TranslationIsOptional) {
  // With no translation set the answer is 0. SetKeyMap's third argument installs the callback, and
  // the final reset clears both the callback and the map.
  g_keyboard.translation = nullptr;
  EXPECT_EQ(TranslateKeyToChar(), 0);
  SetKeyMap(g_windowsKeyMap, kKeyMapPairCount, FixedChar);
  EXPECT_EQ(TranslateKeyToChar(), 'z');
  g_keyboard = CKeyboardState{};
}

}  // namespace
