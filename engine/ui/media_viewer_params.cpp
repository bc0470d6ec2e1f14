/*
 * Reads the parameter text of a media viewer command into a sequence of fields, walking format and
 * text in step and stopping at the first mismatch. ParamText separately returns the free text
 * after "TEXT=".
 */
#include "engine/ui/media_viewer_params.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipBlanks(const char* t) {
  while (IsBlank(*t)) ++t;
  return t;
}

}  // namespace

size_t ScanParams(const char* text, const char* format, std::initializer_list<CParamField> fields) {
  const char* t = text ? text : "";
  auto field = fields.begin();
  size_t read = 0;
  for (const char* p = format; *p;) {
    if (IsBlank(*p)) {
      t = SkipBlanks(t);
      ++p;
      continue;
    }
    if (*p != '%') {
      if (*t != *p) break;
      ++t, ++p;
      continue;
    }
    const char conversion = p[1];
    p += 2;
    // With more conversions than fields, reading ends here and the count so far is returned.
    if (field == fields.end()) break;
    t = SkipBlanks(t);
    if (conversion == 's') {
      const char* start = t;
      while (*t && !IsBlank(*t)) ++t;
      if (t == start) break;
      // The whole word is consumed but only its first 255 characters are kept.
      if (field->m_word) field->m_word->assign(start, std::min<size_t>(size_t(t - start), kParamWordLimit));
    } else {
      const char* start = t;
      const bool negative = *t == '-';
      if (*t == '-' || *t == '+') ++t;
      if (!IsDigit(*t)) {
        // A field without digits is not read, and the scan stops without consuming a sign.
        t = start;
        break;
      }
      int64_t value = 0;
      // Accumulation is capped at 2^32 so it cannot overflow, for example "99999999999" stores
      // 2147483647 as a signed value and 4294967295 as an unsigned one.
      for (; IsDigit(*t); ++t) value = std::min<int64_t>(value * 10 + (*t - '0'), int64_t(1) << 32);
      if (negative) value = -value;
      if (field->m_number) *field->m_number = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
      // As unsigned: a negative number wraps around, a large one saturates.
      if (field->m_unsigned)
        *field->m_unsigned = value < 0 ? uint32_t(int32_t(std::max<int64_t>(value, INT32_MIN)))
                                       : uint32_t(std::min<int64_t>(value, UINT32_MAX));
    }
    ++field;
    ++read;
  }
  return read;
}

std::string ParamText(const char* text, size_t limit) {
  const char* found = text ? std::strstr(text, "TEXT=") : nullptr;
  if (!found) return std::string();
  // Skips the five characters of "TEXT=" itself.
  std::string value = found + 5;
  if (value.size() > limit) value.resize(limit);
  return value;
}
