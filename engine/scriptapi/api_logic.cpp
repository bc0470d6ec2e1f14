// The primitives through which the save-array script writes and reads
// script tables in a save file, bitwise logic on integers, and the engine's
// own tonumber and tostring, which replace the base library's.
//
// A stored value is a type byte and its data, little-endian: "n" and a
// single-precision float, "s" and a 32-bit length and the characters, "t"
// alone for the header of a table.
#include "engine/scriptapi/api_support.h"
#include "engine/scriptapi/script_api.h"
#include "engine/script/script_manager.h"
#include "platform/win32/msvcrt_stdio.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace scriptapi {
namespace {

constexpr size_t kMaxStoredText = 4095;

// The file a primitive acts on: the one lent to the running save-array call.
// Any other pointer (a foreign object, a file of an earlier call) reaches
// nothing: writers write nothing and readers read as at the end of a file.
win32::FILE* ArrayFile(lua_State* L) {
  void* file = GetPointer(L, 1);
  win32::FILE* lent = GetLentArrayFile();
  return file && file == lent ? lent : nullptr;
}

bool ReadBytes(win32::FILE* file, void* data, size_t size) {
  return file && win32::fread(data, 1, size, file) == size;
}
void WriteBytes(win32::FILE* file, const void* data, size_t size) {
  if (file) win32::fwrite(data, 1, size, file);
}
void WriteUInt32(win32::FILE* file, uint32_t value) {
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  WriteBytes(file, bytes, 4);
}
// A short read leaves 0.
uint32_t ReadUInt32(win32::FILE* file) {
  uint8_t bytes[4] = {};
  if (!ReadBytes(file, bytes, 4)) return 0;
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

int ReadType(lua_State* L) {
  SCRIPT_ARGS("ReadType", P);
  // At the end of the file the answer is the empty text, which names no type.
  char type[2] = {};
  if (!ReadBytes(ArrayFile(L), type, 1)) type[0] = '\0';
  return PushText(L, type);
}

int ReadNumber(lua_State* L) {
  SCRIPT_ARGS("ReadNumber", P);
  const uint32_t bits = ReadUInt32(ArrayFile(L));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return PushNumber(L, value);
}

int WriteNumber(lua_State* L) {
  SCRIPT_ARGS("WriteNumber", P, N);
  win32::FILE* file = ArrayFile(L);
  const float value = script_binding::GetFloat(L, 2);
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteBytes(file, "n", 1);
  WriteUInt32(file, bits);
  return 0;
}

int ReadString(lua_State* L) {
  SCRIPT_ARGS("ReadString", P);
  win32::FILE* file = ArrayFile(L);
  // A negative stored length reads as the empty text.
  const int32_t stored = static_cast<int32_t>(ReadUInt32(file));
  const size_t length = stored < 0 ? 0 : std::min(static_cast<size_t>(stored), kMaxStoredText);
  char text[kMaxStoredText + 1] = {};
  const size_t got = file && length ? win32::fread(text, 1, length, file) : 0;
  text[got] = '\0';
  return PushText(L, text);
}

int WriteString(lua_State* L) {
  SCRIPT_ARGS("WriteString", P, S);
  win32::FILE* file = ArrayFile(L);
  const char* text = GetString(L, 2);
  const size_t length = text ? std::strlen(text) : 0;
  WriteBytes(file, "s", 1);
  WriteUInt32(file, static_cast<uint32_t>(length));
  WriteBytes(file, text, length);
  return 0;
}

int WriteTableHeader(lua_State* L) {
  SCRIPT_ARGS("WriteTableHeader", P);
  WriteBytes(ArrayFile(L), "t", 1);
  return 0;
}

int And(lua_State* L) {
  SCRIPT_ARGS("And", N, N);
  return PushNumber(L, GetInt(L, 1) & GetInt(L, 2));
}

int Or(lua_State* L) {
  SCRIPT_ARGS("Or", N, N);
  return PushNumber(L, GetInt(L, 1) | GetInt(L, 2));
}

int Not(lua_State* L) {
  SCRIPT_ARGS("Not", N);
  return PushNumber(L, ~GetInt(L, 1));
}

// The number at the start of a text as the C library's atof reads it:
// white space, a sign, digits, a fraction and an exponent, nothing else (no
// hexadecimal, infinity or NaN forms); 0 when no number starts the text.
double LeadingNumber(const char* text) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  std::string number;
  if (*p == '+' || *p == '-') number += *p++;
  size_t digits = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++digits) number += *p;
  if (*p == '.') {
    number += *p++;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, ++digits) number += *p;
  }
  if (!digits) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    std::string exponent = "e";
    if (*q == '+' || *q == '-') exponent += *q++;
    if (std::isdigit(static_cast<unsigned char>(*q))) {
      for (; std::isdigit(static_cast<unsigned char>(*q)); ++q) exponent += *q;
      number += exponent;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

int ToNumber(lua_State* L) {
  SCRIPT_ARGS("tonumber", S);
  const char* text = GetString(L, 1);
  return PushNumber(L, text ? script_binding::ToInt32(LeadingNumber(text)) : 0);
}

int ToString(lua_State* L) {
  SCRIPT_ARGS("tostring", N);
  const int32_t value = script_binding::ToInt32(script_binding::GetFloat(L, 1));
  char text[64];
  std::snprintf(text, sizeof text, "%d", value);
  return PushText(L, text);
}

const ScriptFunctionEntry kLogicFunctions[] = {
    {"ReadType", ReadType},
    {"ReadNumber", ReadNumber},
    {"WriteNumber", WriteNumber},
    {"ReadString", ReadString},
    {"WriteString", WriteString},
    {"WriteTableHeader", WriteTableHeader},
    {"And", And},
    {"Or", Or},
    {"Not", Not},
    {"tonumber", ToNumber},
    {"tostring", ToString},
};

}  // namespace

std::span<const ScriptFunctionEntry> LogicFunctions() { return kLogicFunctions; }

}  // namespace scriptapi
