// The names of the keyboard's keys, one table for the whole program: the
// engine names its key codes with it (code n is row n - 1) and the input
// script of the harness names the keys it presses with it. Each row gives the
// DirectInput scan code of the key (0x80 added for extended keys); the last
// three name the generic Control, Alt and Shift keys by their left key.
#pragma once

#include <cstring>

#include "platform/win32/win32.h"

namespace win32 {

struct KeyName {
  const char* name;
  BYTE scanCode;
};

inline constexpr int kKeyNameCount = 123;

inline constexpr KeyName kKeyNames[kKeyNameCount] = {
    {"escape", 0x01}, {"one", 0x02}, {"two", 0x03}, {"three", 0x04}, {"four", 0x05}, {"five", 0x06},
    {"six", 0x07}, {"seven", 0x08}, {"eight", 0x09}, {"nine", 0x0A}, {"zero", 0x0B},
    {"minus", 0x0C}, {"equals", 0x0D}, {"backspace", 0x0E}, {"tab", 0x0F}, {"q", 0x10}, {"w", 0x11},
    {"e", 0x12}, {"r", 0x13}, {"t", 0x14}, {"y", 0x15}, {"u", 0x16}, {"i", 0x17}, {"o", 0x18},
    {"p", 0x19}, {"leftBracket", 0x1A}, {"rightBracket", 0x1B}, {"enter", 0x1C},
    {"leftControl", 0x1D}, {"a", 0x1E}, {"s", 0x1F}, {"d", 0x20}, {"f", 0x21}, {"g", 0x22},
    {"h", 0x23}, {"j", 0x24}, {"k", 0x25}, {"l", 0x26}, {"semicolon", 0x27}, {"apostrophe", 0x28},
    {"grave", 0x29}, {"leftShift", 0x2A}, {"backslash", 0x2B}, {"z", 0x2C}, {"x", 0x2D},
    {"c", 0x2E}, {"v", 0x2F}, {"b", 0x30}, {"n", 0x31}, {"m", 0x32}, {"comma", 0x33},
    {"period", 0x34}, {"slash", 0x35}, {"rightShift", 0x36}, {"numpadMultiply", 0x37},
    {"leftAlt", 0x38}, {"space", 0x39}, {"capital", 0x3A}, {"f1", 0x3B}, {"f2", 0x3C}, {"f3", 0x3D},
    {"f4", 0x3E}, {"f5", 0x3F}, {"f6", 0x40}, {"f7", 0x41}, {"f8", 0x42}, {"f9", 0x43},
    {"f10", 0x44}, {"numLock", 0x45}, {"scrollLock", 0x46}, {"numpadSeven", 0x47},
    {"numpadEight", 0x48}, {"numpadNine", 0x49}, {"numpadSubtract", 0x4A}, {"numpadFour", 0x4B},
    {"numpadFive", 0x4C}, {"numpadSix", 0x4D}, {"numpadAdd", 0x4E}, {"numpadOne", 0x4F},
    {"numpadTwo", 0x50}, {"numpadThree", 0x51}, {"numpadZero", 0x52}, {"numpadDecimal", 0x53},
    {"f11", 0x57}, {"f12", 0x58}, {"f13", 0x64}, {"f14", 0x65}, {"f15", 0x66}, {"kana", 0x70},
    {"convert", 0x79}, {"noConvert", 0x7B}, {"yen", 0x7D}, {"numpadEquals", 0x8D},
    {"circumflex", 0x90}, {"at", 0x91}, {"colon", 0x92}, {"underline", 0x93}, {"kanji", 0x94},
    {"stop", 0x95}, {"ax", 0x96}, {"unlabeled", 0x97}, {"numpadEnter", 0x9C},
    {"rightControl", 0x9D}, {"numpadComma", 0xB3}, {"numpadDivide", 0xB5}, {"sysrq", 0xB7},
    {"rightAlt", 0xB8}, {"home", 0xC7}, {"up", 0xC8}, {"pageUp", 0xC9}, {"left", 0xCB},
    {"right", 0xCD}, {"end", 0xCF}, {"down", 0xD0}, {"pageDown", 0xD1}, {"insert", 0xD2},
    {"erase", 0xD3}, {"leftWindows", 0xDB}, {"rightWindows", 0xDC}, {"appMenu", 0xDD},
    {"control", 0x1D}, {"alt", 0x38}, {"shift", 0x2A},
};

// The index of the first row with exactly that name; -1 when none.
inline int FindKeyName(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kKeyNameCount; ++i)
    if (std::strcmp(kKeyNames[i].name, name) == 0) return i;
  return -1;
}

}  // namespace win32
