#include "platform/win32/codepage.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

constexpr int kDefaultPage = 1252;  // current until one is selected

struct PageTables {
  int number = 0;            // 0: unknown page
  const char* iconvName = "CP1252";
  bool singleByte = true;
  std::array<char32_t, 256> toUnicode{};  // 0 = no character (but byte 0)
  std::unordered_map<char32_t, unsigned char> fromUnicode;
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
};

const char* IconvName(int page) {
  switch (page) {
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1253: return "CP1253";
    case 932: return "CP932";
    case 950: return "CP950";
    default: return "CP1252";
  }
}

bool Known(int page) {
  switch (page) {
    case 1250: case 1251: case 1252: case 1253: case 932: case 950: return true;
    default: return false;
  }
}

// Simple Unicode case of the letters the single-byte pages hold: Latin-1,
// Latin Extended-A, Greek and Cyrillic.
char32_t UnicodeUpper(char32_t u) {
  if (u >= 'a' && u <= 'z') return u - 32;
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 0x20;
  if (u == 0xFF) return 0x178;
  if (u >= 0x100 && u <= 0x137) return (u & 1) ? u - 1 : u;
  if (u >= 0x139 && u <= 0x148) return (u & 1) ? u : u - 1;
  if (u >= 0x14A && u <= 0x177) return (u & 1) ? u - 1 : u;
  if (u >= 0x179 && u <= 0x17E) return (u & 1) ? u : u - 1;
  if (u == 0x3C2) return 0x3A3;  // final sigma
  if (u >= 0x3B1 && u <= 0x3CB) return u - 0x20;
  if (u == 0x3AC) return 0x386;
  if (u >= 0x3AD && u <= 0x3AF) return u - 0x25;
  if (u == 0x3CC) return 0x38C;
  if (u == 0x3CD || u == 0x3CE) return u - 0x3F;
  if (u >= 0x430 && u <= 0x44F) return u - 0x20;
  if (u >= 0x450 && u <= 0x45F) return u - 0x50;
  if (u >= 0x490 && u <= 0x4BF) return (u & 1) ? u - 1 : u;
  return u;
}

char32_t UnicodeLower(char32_t u) {
  if (u >= 'A' && u <= 'Z') return u + 32;
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 0x20;
  if (u == 0x178) return 0xFF;
  if (u >= 0x100 && u <= 0x137) return (u & 1) ? u : u + 1;
  if (u >= 0x139 && u <= 0x148) return (u & 1) ? u + 1 : u;
  if (u >= 0x14A && u <= 0x177) return (u & 1) ? u : u + 1;
  if (u >= 0x179 && u <= 0x17E) return (u & 1) ? u + 1 : u;
  if (u >= 0x391 && u <= 0x3AB && u != 0x3A2) return u + 0x20;
  if (u == 0x386) return 0x3AC;
  if (u >= 0x388 && u <= 0x38A) return u + 0x25;
  if (u == 0x38C) return 0x3CC;
  if (u == 0x38E || u == 0x38F) return u + 0x3F;
  if (u >= 0x410 && u <= 0x42F) return u + 0x20;
  if (u >= 0x400 && u <= 0x40F) return u + 0x50;
  if (u >= 0x490 && u <= 0x4BF) return (u & 1) ? u : u + 1;
  return u;
}

std::unique_ptr<PageTables> Build(int page) {
  auto t = std::make_unique<PageTables>();
  t->number = Known(page) ? page : 0;
  t->iconvName = IconvName(page);
  t->singleByte = page != 932 && page != 950;
  for (int b = 0; b < 128; ++b) t->toUnicode[b] = static_cast<char32_t>(b);
  if (t->singleByte) {
    iconv_t cd = iconv_open("UTF-32LE", t->iconvName);
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      for (int b = 128; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 1, ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == sizeof out - 4)
          t->toUnicode[b] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                                  static_cast<uint32_t>(out[3]) << 24);
      }
      iconv_close(cd);
    }
  }
  for (int b = 255; b >= 1; --b)
    if (t->toUnicode[b]) t->fromUnicode[t->toUnicode[b]] = static_cast<unsigned char>(b);
  // An unknown page converts as 1252 but keeps the "C" case of ASCII only.
  const bool localeCase = t->singleByte && t->number != 0;
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    t->upper[b] = t->lower[b] = byte;
    if (b < 128) {
      if (b >= 'a' && b <= 'z') t->upper[b] = static_cast<unsigned char>(b - 32);
      if (b >= 'A' && b <= 'Z') t->lower[b] = static_cast<unsigned char>(b + 32);
      continue;
    }
    if (!localeCase || !t->toUnicode[b]) continue;
    const char32_t u = t->toUnicode[b];
    auto up = t->fromUnicode.find(UnicodeUpper(u));
    if (up != t->fromUnicode.end() && up->first != u) t->upper[b] = up->second;
    auto low = t->fromUnicode.find(UnicodeLower(u));
    if (low != t->fromUnicode.end() && low->first != u) t->lower[b] = low->second;
  }
  return t;
}

// Tables are built once per page and never freed, so a reader on another
// thread never sees them go away while the page changes.
struct CodePageRegistry {
  std::mutex mutex;
  std::map<int, std::unique_ptr<PageTables>> pages;
  std::atomic<const PageTables*> current{nullptr};
};

CodePageRegistry& Reg() {
  static auto* registry = new CodePageRegistry();
  return *registry;
}

const PageTables& TablesFor(int page) {
  CodePageRegistry& r = Reg();
  std::lock_guard lock(r.mutex);
  const int key = Known(page) ? page : 0;
  auto& slot = r.pages[key];
  if (!slot) slot = Build(key);
  return *slot;
}

const PageTables& Current() {
  const PageTables* t = Reg().current.load(std::memory_order_acquire);
  if (t) return *t;
  const PageTables& first = TablesFor(kDefaultPage);
  const PageTables* expected = nullptr;
  Reg().current.compare_exchange_strong(expected, &first, std::memory_order_acq_rel);
  return *Reg().current.load(std::memory_order_acquire);
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 character at p (end excluded); 0 characters consumed
// means a malformed sequence.
size_t DecodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& c) {
  int extra;
  if (*p < 0x80) c = *p, extra = 0;
  else if ((*p & 0xE0) == 0xC0) c = *p & 0x1F, extra = 1;
  else if ((*p & 0xF0) == 0xE0) c = *p & 0x0F, extra = 2;
  else if ((*p & 0xF8) == 0xF0) c = *p & 0x07, extra = 3;
  else return 0;
  if (end - p <= extra) return 0;
  for (int i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return static_cast<size_t>(extra) + 1;
}

// Converts through iconv. Strict: fails on the first byte that does not
// convert; otherwise such a byte becomes '?' and the conversion goes on, so
// a broken double-byte character costs one '?' and never eats its neighbour.
bool IconvAll(const char* from, const char* to, const std::string& text, bool strict, std::string& result) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const bool fromUtf8 = std::string_view(from) == "UTF-8";
  std::string out;
  char buffer[256];
  char* ip = const_cast<char*>(text.data());
  size_t il = text.size();
  bool ok = true;
  while (il > 0) {
    char* op = buffer;
    size_t ol = sizeof buffer;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    out.append(buffer, static_cast<size_t>(op - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      if (strict) {
        ok = false;
        break;
      }
      out += '?';
      // A UTF-8 character without a counterpart is one '?', not one a byte.
      size_t skip = 1;
      char32_t c = 0;
      if (fromUtf8) {
        const auto* p = reinterpret_cast<const unsigned char*>(ip);
        if (size_t n = DecodeUtf8(p, p + il, c)) skip = n;
      }
      ip += skip;
      il -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  if (ok) result = std::move(out);
  return ok;
}

bool ToUtf8(const std::string& text, bool strict, std::string& result) {
  const PageTables& t = Current();
  if (!t.singleByte) return IconvAll(t.iconvName, "UTF-8", text, strict, result);
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    char32_t c = t.toUnicode[b];
    if (b != 0 && c == 0) {
      if (strict) return false;
      c = U'?';
    }
    AppendUtf8(out, c);
  }
  result = std::move(out);
  return true;
}

bool FromUtf8(const std::string& text, bool strict, std::string& result) {
  const PageTables& t = Current();
  if (!t.singleByte) return IconvAll("UTF-8", t.iconvName, text, strict, result);
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    char32_t c = 0;
    size_t n = DecodeUtf8(p, end, c);
    unsigned char b = '?';
    bool found = false;
    if (n != 0) {
      if (c < 0x80) {
        b = static_cast<unsigned char>(c), found = true;
      } else if (auto it = t.fromUnicode.find(c); it != t.fromUnicode.end()) {
        b = it->second, found = true;
      }
    }
    if (!found && strict) return false;
    out += static_cast<char>(b);
    p += n ? n : 1;
  }
  result = std::move(out);
  return true;
}

}  // namespace

void win32::SetCodePage(int codePage) {
  Reg().current.store(&TablesFor(codePage), std::memory_order_release);
}

// Until a page is selected the default one is current; its number is known
// without building its tables (which loads the system's converters).
int win32::GetCodePage() {
  const PageTables* t = Reg().current.load(std::memory_order_acquire);
  return t ? t->number : kDefaultPage;
}

int win32::CodePageFromLanguage(const char* loc) {
  if (!loc) return 0;
  std::string code;
  for (const char* p = loc; *p; ++p) code += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 32) : *p;
  static const std::pair<const char*, int> kPages[] = {
      {"FR", 1252}, {"UK", 1252}, {"US", 1252}, {"GE", 1252}, {"IT", 1252}, {"SP", 1252},
      {"HU", 1250}, {"PL", 1250}, {"CZ", 1250}, {"RU", 1251}, {"GK", 1253}, {"JP", 932},
      {"TW", 950},
  };
  for (const auto& [name, page] : kPages)
    if (code == name) return page;
  return 0;
}

int win32::CharsetFromCodePage(int codePage) {
  switch (codePage) {
    case 1250: return 238;
    case 1251: return 204;
    case 1253: return 161;
    case 932: return 128;
    case 950: return 136;
    default: return 0;
  }
}

unsigned char win32::ToUpperCp(unsigned char c) { return Current().upper[c]; }
unsigned char win32::ToLowerCp(unsigned char c) { return Current().lower[c]; }
const unsigned char* win32::UpperCaseTable() { return Current().upper.data(); }
const unsigned char* win32::LowerCaseTable() { return Current().lower.data(); }

bool win32::IsLeadByteCp(unsigned char c) {
  switch (Current().number) {
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 950: return c >= 0x81 && c <= 0xFE;
    default: return false;
  }
}

namespace {
void MapText(std::string& text, const std::array<unsigned char, 256>& table) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (win32::IsLeadByteCp(c)) {
      ++i;  // its trail byte is no letter
      continue;
    }
    text[i] = static_cast<char>(table[c]);
  }
}
}  // namespace

void win32::MakeUpperCp(std::string& text) { MapText(text, Current().upper); }
void win32::MakeLowerCp(std::string& text) { MapText(text, Current().lower); }

std::string win32::CodePageToUtf8(const std::string& text) {
  std::string out;
  ToUtf8(text, false, out);
  return out;
}

std::string win32::Utf8ToCodePage(const std::string& text) {
  std::string out;
  FromUtf8(text, false, out);
  return out;
}

std::string win32::CodePageToUtf8(const char* text) { return text ? CodePageToUtf8(std::string(text)) : std::string(); }
std::string win32::Utf8ToCodePage(const char* text) { return text ? Utf8ToCodePage(std::string(text)) : std::string(); }

bool win32::TryCodePageToUtf8(const std::string& text, std::string& out) { return ToUtf8(text, true, out); }
bool win32::TryUtf8ToCodePage(const std::string& text, std::string& out) { return FromUtf8(text, true, out); }

bool win32::CodePageByteFromUnicode(char32_t c, unsigned char& out) {
  if (c < 0x80) {
    out = static_cast<unsigned char>(c);
    return true;
  }
  const PageTables& t = Current();
  auto it = t.fromUnicode.find(c);
  if (it == t.fromUnicode.end()) return false;
  out = it->second;
  return true;
}
