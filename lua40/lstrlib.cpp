// String library, with the pattern language of Lua 4.0. Case conversion
// and character classes use the byte tables set with lua_setcasetables
// (the game's code page), not the process's C locale.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "lua40/lauxlib.h"
#include "lua40/lualib.h"

namespace {

// Maps each byte to its case partner. These tables are shared by every lua_State in the process.
unsigned char g_upper[256];
unsigned char g_lower[256];
// Set by default_tables or lua_setcasetables; ensure_tables fills in the defaults when neither has
// run.
bool g_tables_ready = false;

// ASCII only: 'a'..'z' and 'A'..'Z' map to each other by a difference of 32, and every other byte
// maps to itself.
void default_tables() {
  for (int c = 0; c < 256; c++) {
    g_upper[c] = static_cast<unsigned char>((c >= 'a' && c <= 'z') ? c - 32 : c);
    g_lower[c] = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  }
  g_tables_ready = true;
}

inline void ensure_tables() {
  if (!g_tables_ready) default_tables();
}

// Character classes over the code-page tables: a letter is a byte that has
// a case partner (or an ASCII letter).
inline bool is_lower(int c) { return g_upper[c] != c || (c >= 'a' && c <= 'z'); }
inline bool is_upper(int c) { return g_lower[c] != c || (c >= 'A' && c <= 'Z'); }
inline bool is_alpha(int c) { return is_lower(c) || is_upper(c); }
// Digits, spaces and control bytes are ASCII tests that do not depend on the tables.
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_cntrl(int c) { return c < 32 || c == 127; }
// Printable ASCII that is neither a digit nor a letter, so a byte of 128 or more is never
// punctuation.
inline bool is_punct(int c) { return c > 32 && c < 127 && !is_digit(c) && !is_alpha(c); }
inline bool is_xdigit(int c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A negative position counts from the end: with len 5, -1 is 5 and -2 is 4. Zero and positive
// values are returned unchanged.
long posrelat(long pos, size_t len) { return pos >= 0 ? pos : long(len) + pos + 1; }

int s_strlen(lua_State* L) {
  size_t l;
  luaL_check_lstr(L, 1, &l);
  lua_pushnumber(L, double(l));
  return 1;
}

// start is raised to 1 and end is cut to the length; if start then exceeds end, the result is "".
// For example, strsub("hello", 2, -2) has start 2 and end 4, giving "ell".
int s_strsub(lua_State* L) {
  size_t l;
  const char* s = luaL_check_lstr(L, 1, &l);
  long start = posrelat(luaL_check_long(L, 2), l);
  long end = posrelat(luaL_opt_long(L, 3, -1), l);
  if (start < 1) start = 1;
  if (end > long(l)) end = long(l);
  if (start <= end)
    lua_pushlstring(L, s + start - 1, size_t(end - start + 1));
  else
    lua_pushstring(L, "");
  return 1;
}

// Maps a copy of the whole string byte by byte, so embedded zero bytes are kept.
int s_case(lua_State* L, const unsigned char* table) {
  ensure_tables();
  size_t l;
  const char* s = luaL_check_lstr(L, 1, &l);
  std::string r(s, l);
  for (auto& ch : r) ch = static_cast<char>(table[static_cast<unsigned char>(ch)]);
  lua_pushlstring(L, r.data(), r.size());
  return 1;
}
int s_strlower(lua_State* L) { return s_case(L, g_lower); }
int s_strupper(lua_State* L) { return s_case(L, g_upper); }

// The count is truncated, so 2.5 gives two copies. A count of zero or less, or an empty string,
// gives "". The total size is capped at 2^30 bytes.
int s_strrep(lua_State* L) {
  size_t l;
  const char* s = luaL_check_lstr(L, 1, &l);
  double n = luaL_check_number(L, 2);
  std::string r;
  if (n > 0 && l > 0) {
    if (double(l) * n > double(1 << 30)) luaL_verror(L, "string too large in `strrep'");
    r.reserve(size_t(n) * l);
    for (long i = 0; i < long(n); i++) r.append(s, l);
  }
  lua_pushlstring(L, r.data(), r.size());
  return 1;
}

// The position defaults to 1 and must lie within 1..len, so an empty string always fails. The
// result is in 0..255.
int s_strbyte(lua_State* L) {
  size_t l;
  const char* s = luaL_check_lstr(L, 1, &l);
  long pos = posrelat(luaL_opt_long(L, 2, 1), l);
  luaL_arg_check(L, 0 < pos && size_t(pos) <= l, 2, "out of range");
  lua_pushnumber(L, static_cast<unsigned char>(s[pos - 1]));
  return 1;
}

// Each argument must fit in a byte unchanged, so 256 and -1 fail. With no arguments the result is
// "".
int s_strchar(lua_State* L) {
  int n = lua_gettop(L);
  std::string r;
  for (int i = 1; i <= n; i++) {
    int c = luaL_check_int(L, i);
    luaL_arg_check(L, static_cast<unsigned char>(c) == c, i, "invalid value");
    r += static_cast<char>(c);
  }
  lua_pushlstring(L, r.data(), r.size());
  return 1;
}

// ---- pattern matching

constexpr int kMaxCaptures = 32;
// Marks a capture that is open but not yet closed. A closed capture stores its length, which is 0
// or more.
constexpr int kCapUnfinished = -1;
// Bounds the nesting of do_match, counted by Depth.
constexpr int kMaxDepth = 200;
constexpr char kEsc = '%';

// level is the number of captures opened so far, and depth is the current do_match nesting. Both
// are reset before each match attempt.
struct MatchState {
  const char* src_init;
  const char* src_end;
  lua_State* L;
  int level;
  int depth;
  struct {
    const char* init;
    long len;
  } capture[kMaxCaptures];
};

// l arrives as a digit byte, so '1' is index 0 and '0' fails. A reference to a capture still open,
// as in "(a%1)", also fails.
int check_capture(MatchState* ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
    luaL_verror(ms->L, "invalid capture index");
  return l;
}

// Closes the innermost capture that is still open; with none open, the pattern is invalid.
int capture_to_close(MatchState* ms) {
  int level = ms->level;
  for (level--; level >= 0; level--)
    if (ms->capture[level].len == kCapUnfinished) return level;
  luaL_verror(ms->L, "invalid pattern capture");
}

// End of the single-character class starting at p.
const char* class_end(MatchState* ms, const char* p, const char* pend) {
  if (p >= pend) luaL_verror(ms->L, "malformed pattern");
  char c = *p++;
  if (c == kEsc) {
    if (p >= pend) luaL_verror(ms->L, "malformed pattern (ends with `%%')");
    return p + 1;
  }
  // Returns one past the closing ']'. Because the first byte after `[` or `[^` is always consumed
  // before any test, "[]a]" is one class that contains ']' and 'a'.
  if (c == '[') {
    if (p < pend && *p == '^') p++;
    do {  // look for a ']'; the first one may be literal
      if (p >= pend) luaL_verror(ms->L, "malformed pattern (missing `]')");
      c = *p++;
      if (c == kEsc) {
        if (p >= pend) luaL_verror(ms->L, "malformed pattern (missing `]')");
        p++;
      }
    } while (p >= pend || *p != ']');
    return p + 1;
  }
  return p;
}

bool match_class(int c, int cl) {
  bool res;
  // The class letter is lowercased, and an uppercase letter negates the class: %D matches a
  // non-digit. Any other character compares literally, so "%." matches '.'.
  switch (std::tolower(cl)) {
    case 'a': res = is_alpha(c); break;
    case 'c': res = is_cntrl(c); break;
    case 'd': res = is_digit(c); break;
    case 'l': res = is_lower(c); break;
    case 'p': res = is_punct(c); break;
    case 's': res = is_space(c); break;
    case 'u': res = is_upper(c); break;
    case 'w': res = is_alpha(c) || is_digit(c); break;
    case 'x': res = is_xdigit(c); break;
    case 'z': res = c == 0; break;
    default: return cl == c;
  }
  return std::isupper(cl) ? !res : res;
}

// p at '[', ec at the closing ']'.
bool match_bracket(int c, const char* p, const char* ec) {
  // A range needs three bytes before the closing ']', so in "[a-]" both 'a' and '-' are literal.
  // An escape inside the brackets uses match_class.
  bool sig = true;
  p++;
  if (*p == '^') {
    sig = false;
    p++;
  }
  while (p < ec) {
    if (*p == kEsc) {
      p++;
      if (match_class(c, static_cast<unsigned char>(*p))) return sig;
      p++;
    } else if (p + 2 < ec && p[1] == '-') {
      if (static_cast<unsigned char>(p[0]) <= c && c <= static_cast<unsigned char>(p[2])) return sig;
      p += 3;
    } else {
      if (static_cast<unsigned char>(*p) == c) return sig;
      p++;
    }
  }
  return !sig;
}

// ep is one past the class, so ep - 1 is the closing ']' of a bracket.
bool single_match(int c, const char* p, const char* ep) {
  switch (*p) {
    case '.': return true;
    case kEsc: return match_class(c, static_cast<unsigned char>(p[1]));
    case '[': return match_bracket(c, p, ep - 1);
    default: return static_cast<unsigned char>(*p) == c;
  }
}

const char* do_match(MatchState* ms, const char* s, const char* p, const char* pend);

// p points at the open byte x of "%bxy". The subject must start with x, and the function returns
// just past the y that balances it, or null. For "%b()" on "(a(b)c)d" it returns the position of
// 'd'.
const char* match_balance(MatchState* ms, const char* s, const char* p, const char* pend) {
  if (p + 1 >= pend) luaL_verror(ms->L, "unbalanced pattern");
  if (s >= ms->src_end || *s != *p) return nullptr;
  int b = *p, e = p[1];
  int cont = 1;
  while (++s < ms->src_end) {
    if (*s == e) {
      if (--cont == 0) return s + 1;
    } else if (*s == b) {
      cont++;
    }
  }
  return nullptr;
}

// Greedy: counts the longest run the class matches, then tries the rest of the pattern from the
// end of that run, shortening it one byte at a time.
const char* max_expand(MatchState* ms, const char* s, const char* p, const char* ep,
                       const char* pend) {
  long i = 0;
  while (s + i < ms->src_end && single_match(static_cast<unsigned char>(s[i]), p, ep)) i++;
  while (i >= 0) {  // try with the longest run first
    const char* r = do_match(ms, s + i, ep + 1, pend);
    if (r) return r;
    i--;
  }
  return nullptr;
}

// Lazy: tries the rest of the pattern first, and takes one more matching byte only after a
// failure.
const char* min_expand(MatchState* ms, const char* s, const char* p, const char* ep,
                       const char* pend) {
  for (;;) {
    const char* r = do_match(ms, s, ep + 1, pend);
    if (r) return r;
    if (s < ms->src_end && single_match(static_cast<unsigned char>(*s), p, ep))
      s++;
    else
      return nullptr;
  }
}

// Opens a capture at s. On failure the level is lowered, so the next attempt reuses that slot.
const char* start_capture(MatchState* ms, const char* s, const char* p, const char* pend,
                          int what) {
  if (ms->level >= kMaxCaptures) luaL_verror(ms->L, "too many captures");
  ms->capture[ms->level].init = s;
  ms->capture[ms->level].len = what;
  ms->level++;
  const char* r = do_match(ms, s, p, pend);
  if (!r) ms->level--;
  return r;
}

// On failure the capture is marked open again, so backtracking can close it at another position.
const char* end_capture(MatchState* ms, const char* s, const char* p, const char* pend) {
  int l = capture_to_close(ms);
  ms->capture[l].len = long(s - ms->capture[l].init);
  const char* r = do_match(ms, s, p, pend);
  if (!r) ms->capture[l].len = kCapUnfinished;
  return r;
}

// The subject at s must repeat the captured bytes exactly, and must have room for them.
const char* match_capture(MatchState* ms, const char* s, int l) {
  l = check_capture(ms, l);
  size_t len = size_t(ms->capture[l].len);
  if (size_t(ms->src_end - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0)
    return s + len;
  return nullptr;
}

// Counts do_match nesting for as long as the guard lives; the count is lowered again when the call
// returns or unwinds.
struct Depth {
  MatchState* ms;
  explicit Depth(MatchState* m) : ms(m) {
    if (++ms->depth > kMaxDepth) luaL_verror(ms->L, "pattern too complex");
  }
  ~Depth() { ms->depth--; }
};

// Returns the end of the match, or null. Plain classes advance in the loop; captures, quantifiers
// and back-references recurse.
const char* do_match(MatchState* ms, const char* s, const char* p, const char* pend) {
  Depth guard(ms);
  for (;;) {
    if (p >= pend) return s;
    switch (*p) {
      case '(':  // `()' captures an empty string; there are no position captures
        return start_capture(ms, s, p + 1, pend, kCapUnfinished);
      case ')': return end_capture(ms, s, p + 1, pend);
      case kEsc:
        if (p + 1 < pend && p[1] == 'b') {
          s = match_balance(ms, s, p + 2, pend);
          if (!s) return nullptr;
          // Skips the four bytes of "%bxy".
          p += 4;
          continue;
        }
        if (p + 1 < pend && is_digit(static_cast<unsigned char>(p[1]))) {
          s = match_capture(ms, s, static_cast<unsigned char>(p[1]));
          if (!s) return nullptr;
          p += 2;
          continue;
        }
        break;
      case '$':
        // `$` anchors only as the last pattern byte; anywhere else it matches a literal '$'.
        if (p + 1 == pend) return s == ms->src_end ? s : nullptr;
        break;
      default: break;
    }
    const char* ep = class_end(ms, p, pend);
    bool m = s < ms->src_end && single_match(static_cast<unsigned char>(*s), p, ep);
    if (ep < pend) {
      switch (*ep) {
        // The `?` branch first tries with one byte matched, then continues with the class skipped.
        case '?': {
          if (m) {
            const char* r = do_match(ms, s + 1, ep + 1, pend);
            if (r) return r;
          }
          p = ep + 1;
          continue;
        }
        case '*': return max_expand(ms, s, p, ep, pend);
        // `+` needs one match before the greedy run.
        case '+': return m ? max_expand(ms, s + 1, p, ep, pend) : nullptr;
        case '-': return min_expand(ms, s, p, ep, pend);
        default: break;
      }
    }
    if (!m) return nullptr;
    s++;
    p = ep;
  }
}

// Pushing a capture that was never closed is an error.
void push_onecapture(MatchState* ms, int i) {
  long l = ms->capture[i].len;
  if (l == kCapUnfinished) luaL_verror(ms->L, "unfinished capture");
  lua_pushlstring(ms->L, ms->capture[i].init, size_t(l));
}

// The captures only: none when the pattern has none.
int push_captures(MatchState* ms) {
  luaL_checkstack(ms->L, ms->level, "too many captures");
  for (int i = 0; i < ms->level; i++) push_onecapture(ms, i);
  return ms->level;
}

// An empty pattern matches at s. Otherwise this is a direct scan that compares the first byte
// before the rest.
const char* find_plain(const char* s, size_t ls, const char* p, size_t lp) {
  if (lp == 0) return s;
  if (lp > ls) return nullptr;
  for (size_t i = 0; i + lp <= ls; i++)
    if (s[i] == p[0] && std::memcmp(s + i, p, lp) == 0) return s + i;
  return nullptr;
}

int s_strfind(lua_State* L) {
  size_t ls, lp;
  const char* s = luaL_check_lstr(L, 1, &ls);
  const char* p = luaL_check_lstr(L, 2, &lp);
  // init becomes a 0-based offset: the default 1 gives 0, and -1 on "abc" gives 2. It may equal
  // ls, which is an empty tail.
  long init = posrelat(luaL_opt_long(L, 3, 1), ls) - 1;
  luaL_arg_check(L, 0 <= init && size_t(init) <= ls, 3, "out of range");
  bool plain = lua_gettop(L) >= 4;  // any fourth argument, nil too
  bool special = false;
  // strchr also finds the string terminator, so the `&& p[i]` test keeps a zero byte in the
  // pattern from counting as special.
  for (size_t i = 0; i < lp && !special; i++) special = std::strchr("^$*+?.([%-", p[i]) && p[i];
  // Returns a 1-based start and end: "bc" in "abc" gives 2 and 3. An empty pattern gives the start
  // and one less than it.
  if (plain || !special) {
    const char* s2 = find_plain(s + init, ls - size_t(init), p, lp);
    if (s2) {
      lua_pushnumber(L, double(s2 - s + 1));
      lua_pushnumber(L, double(s2 - s + long(lp)));
      return 2;
    }
    lua_pushnil(L);
    return 1;
  }
  MatchState ms{};
  ms.L = L;
  ms.src_init = s;
  ms.src_end = s + ls;
  const char* pend = p + lp;
  // `^` anchors only as the first byte, and then just one start position is tried.
  bool anchor = lp > 0 && *p == '^';
  const char* pp = anchor ? p + 1 : p;
  const char* s1 = s + init;
  do {
    ms.level = 0;
    ms.depth = 0;
    const char* e = do_match(&ms, s1, pp, pend);
    if (e) {
      lua_pushnumber(L, double(s1 - s + 1));
      lua_pushnumber(L, double(e - s));
      return push_captures(&ms) + 2;
    }
  } while (s1++ < ms.src_end && !anchor);
  lua_pushnil(L);
  return 1;
}

// A string or number replacement is copied, with "%d" standing for capture d; when the pattern has
// no captures, any "%digit" fails. A `%` before any other byte copies that byte. A function is
// called with the captures instead.
void add_value(MatchState* ms, std::string& b) {
  lua_State* L = ms->L;
  switch (lua_type(L, 3)) {
    case LUA_TSTRING:
    case LUA_TNUMBER: {
      size_t l;
      const char* news = lua_tostring(L, 3);
      l = lua_strlen(L, 3);
      for (size_t i = 0; i < l; i++) {
        if (news[i] != kEsc) {
          b += news[i];
        } else {
          i++;
          if (i < l && is_digit(static_cast<unsigned char>(news[i]))) {
            const int idx = check_capture(ms, static_cast<unsigned char>(news[i]));
            b.append(ms->capture[idx].init, size_t(ms->capture[idx].len));
          } else {
            b += i < l ? news[i] : '\0';  // a final `%' adds the string's terminator
          }
        }
      }
      return;
    }
    default: {
      // The function is called with the captures as its arguments, which means no arguments for a
      // pattern without captures.
      lua_pushvalue(L, 3);
      int n = push_captures(ms);
      lua_rawcall(L, n, 1);
      if (lua_isstring(L, -1)) b.append(lua_tostring(L, -1), lua_strlen(L, -1));
      lua_pop(L, 1);  // a result that is not a string removes the match
      return;
    }
  }
}

// The default max of len + 1 allows a match at every position, including the end. After each
// attempt the scan either skips a non-empty match or copies one byte. An anchored pattern is tried
// once.
int s_gsub(lua_State* L) {
  size_t srcl, lp;
  const char* src = luaL_check_lstr(L, 1, &srcl);
  const char* p = luaL_check_lstr(L, 2, &lp);
  int rt = lua_type(L, 3);
  luaL_arg_check(L, rt == LUA_TNUMBER || rt == LUA_TSTRING || rt == LUA_TFUNCTION, 3,
                 "string or function expected");
  long max_s = luaL_opt_long(L, 4, long(srcl) + 1);
  bool anchor = lp > 0 && *p == '^';
  const char* pp = anchor ? p + 1 : p;
  const char* pend = p + lp;
  long n = 0;
  MatchState ms{};
  ms.L = L;
  ms.src_init = src;
  ms.src_end = src + srcl;
  std::string b;
  while (n < max_s) {
    ms.level = 0;
    ms.depth = 0;
    const char* e = do_match(&ms, src, pp, pend);
    if (e) {
      n++;
      add_value(&ms, b);
    }
    // For an empty match e equals src, so one byte is copied to move on. For example, gsub("ab",
    // "x*", "-") gives "-a-b-" with a count of 3.
    if (e && e > src)
      src = e;
    else if (src < ms.src_end)
      b += *src++;
    else
      break;
    if (anchor) break;
  }
  // Copies whatever is left once the count limit or the anchor stopped the scan.
  b.append(src, size_t(ms.src_end - src));
  lua_pushlstring(L, b.data(), b.size());
  lua_pushnumber(L, double(n));
  return 2;
}

// ---- format

void add_quoted(lua_State* L, int arg, std::string& b) {
  // Wraps the string in double quotes. A quote, a backslash or a newline is preceded by a
  // backslash, a zero byte becomes \000, and every other byte is copied as is.
  size_t l;
  const char* s = luaL_check_lstr(L, arg, &l);
  b += '"';
  for (size_t i = 0; i < l; i++) {
    switch (s[i]) {
      case '"':
      case '\\':
      case '\n':
        b += '\\';
        b += s[i];
        break;
      case '\0': b += "\\000"; break;
      default: b += s[i];
    }
  }
  b += '"';
}

// The x86 conversions of a number: to int (out of range: INT_MIN) and to
// unsigned int (the low 32 bits of its 64-bit conversion).
int toint32(double v) { return v > -2147483649.0 && v < 2147483648.0 ? int(v) : INT32_MIN; }
// For example, -1.0 gives 4294967295. A value out of range becomes INT64_MIN, whose low 32 bits
// are 0.
unsigned touint32(double v) {
  const long long w = v > -9223372036854775808.0 && v < 9223372036854775808.0 ? (long long)v
                                                                             : INT64_MIN;
  return unsigned(static_cast<unsigned long long>(w) & 0xFFFFFFFFu);
}

// The format stops at a zero byte. `%n$' (one digit) picks the argument n
// (1 is the format itself) and the next item goes on from there. Flags may
// repeat; width and precision take at most two digits each.
int s_format(lua_State* L) {
  // arg starts at the format string and is raised before each item, so the first item reads
  // argument 2.
  int arg = 1;
  const char* strfrmt = luaL_check_string(L, arg);
  std::string b;
  while (*strfrmt) {
    if (*strfrmt != '%') {
      b += *strfrmt++;
      continue;
    }
    if (*++strfrmt == '%') {
      b += *strfrmt++;
      continue;
    }
    if (is_digit(static_cast<unsigned char>(*strfrmt)) && strfrmt[1] == '$') {
      // Trace: "%2$d" sets arg to 2, and the increment below makes it 3, the second value after
      // the format. The next item then reads 4.
      arg = *strfrmt - '0';
      strfrmt += 2;
    }
    arg++;
    std::string form = "%";
    for (; *strfrmt && std::strchr("-+ #0", *strfrmt); strfrmt++)
      if (form.find(*strfrmt) == std::string::npos) form += *strfrmt;  // a repeat adds nothing
    const char* num = strfrmt;
    while (is_digit(static_cast<unsigned char>(*strfrmt))) strfrmt++;
    // More than two width digits fail, e.g. "%100d".
    bool toolong = strfrmt - num > 2;
    int precision = 0;
    if (*strfrmt == '.') {
      strfrmt++;
      const char* p = strfrmt;
      while (is_digit(static_cast<unsigned char>(*strfrmt))) strfrmt++;
      // Counts the precision digits rather than their value; it serves only the length check and
      // the %s case.
      precision = int(strfrmt - p);
      toolong = toolong || precision > 2;
    }
    if (toolong) luaL_verror(L, "invalid format (width or precision too long)");
    form.append(num, size_t(strfrmt - num));
    // A format that ends right after the item finds opt zero and fails as an invalid option.
    const char opt = *strfrmt;
    if (opt) strfrmt++;
    char buff[512];
    switch (opt) {
      case 'c':
      case 'd':
      case 'i':
        form += opt;
        std::snprintf(buff, sizeof buff, form.c_str(), toint32(luaL_check_number(L, arg)));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        form += opt;
        std::snprintf(buff, sizeof buff, form.c_str(), touint32(luaL_check_number(L, arg)));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        form += opt;
        std::snprintf(buff, sizeof buff, form.c_str(), luaL_check_number(L, arg));
        break;
      // `q` appends directly, and `continue` skips the buffer.
      case 'q': add_quoted(L, arg, b); continue;
      case 's': {
        size_t l;
        const char* str = luaL_check_lstr(L, arg, &l);
        // A string of 100 bytes or more with no precision digits is appended whole, zero bytes
        // included, and its width and flags are ignored.
        if (precision == 0 && l >= 100) {  // too long to format: kept whole
          b.append(str, l);
          continue;
        }
        form += 's';
        std::snprintf(buff, sizeof buff, form.c_str(), str);  // up to a zero byte
        break;
      }
      default: luaL_verror(L, "invalid option in `format'");
    }
    // The buffer is appended up to its first zero, so "%c" with 0 adds nothing.
    b += buff;
  }
  lua_pushlstring(L, b.data(), b.size());
  return 1;
}

const luaL_reg kStrLib[] = {
    {"strlen", s_strlen},   {"strsub", s_strsub},     {"strlower", s_strlower},
    {"strupper", s_strupper}, {"strchar", s_strchar}, {"strrep", s_strrep},
    {"strbyte", s_strbyte}, {"format", s_format},     {"strfind", s_strfind},
    {"gsub", s_gsub},
};

}  // namespace

// A null pointer for either table restores the ASCII defaults; otherwise both 256-byte tables are
// copied. Since the library reads the tables at call time, a later call changes the behaviour of
// states that are already open.
void lua_setcasetables(const unsigned char upper[256], const unsigned char lower[256]) {
  if (!upper || !lower) {
    default_tables();
    return;
  }
  std::memcpy(g_upper, upper, 256);
  std::memcpy(g_lower, lower, 256);
  g_tables_ready = true;
}

// Tables that lua_setcasetables set earlier are kept, because ensure_tables fills in defaults only
// when no tables are set yet.
void lua_strlibopen(lua_State* L) {
  ensure_tables();
  luaL_openl(L, kStrLib);
}
