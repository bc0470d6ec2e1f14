// Reading the parameter texts of the media viewer's commands: a fixed
// sequence of KEY=value fields. A blank of the format matches any run of
// white space (also none), other characters match exactly, %s is one word,
// %d an optional sign and decimal digits (white space before them is
// skipped), %u the same kept as unsigned. Reading stops at the first field
// that does not match; that field and those after it keep their values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

class CParamField {
 public:
  CParamField(std::string* word) : m_word(word) {}
  CParamField(int32_t* number) : m_number(number) {}
  CParamField(uint32_t* number) : m_unsigned(number) {}

  std::string* m_word = nullptr;
  int32_t* m_number = nullptr;
  uint32_t* m_unsigned = nullptr;
};

// A word keeps at most this many characters; the rest of it is skipped.
inline constexpr size_t kParamWordLimit = 255;

// Answers how many fields were read. Numbers past 32 bits saturate.
size_t ScanParams(const char* text, const char* format, std::initializer_list<CParamField> fields);

// Everything after the first "TEXT=", blanks included, cut to `limit`
// characters; empty when there is none.
std::string ParamText(const char* text, size_t limit = 1024);
