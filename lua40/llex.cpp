#include "lua40/llex.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace lua40 {

namespace {
inline bool isdigitc(int c) { return c >= '0' && c <= '9'; }
// Names: ASCII letters, '_', and every byte of the upper half, so that
// scripts written with accented letters of their code page still read.
inline bool isnamestart(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
}  // namespace

static const char* const kReserved[] = {"and", "break", "do", "else", "elseif", "end",
                                        "for", "function", "if", "in", "local", "nil",
                                        "not", "or", "repeat", "return", "then", "until",
                                        "while"};

Lexer::Lexer(lua_State* st, const char* buf, size_t len, const char* src)
    : L(st), source(src ? src : "?"), p_(buf), end_(buf + len) {
  // A first line starting with `#' (as "#!" in a script) is skipped; its
  // line end still counts.
  if (p_ < end_ && *p_ == '#')
    while (p_ < end_ && *p_ != '\n') p_++;
}

void Lexer::stringerror(int delim, const char* msg) {
  raw_ = char(delim) + buf_;
  errorat(msg, TK_STRING);
}

const char* tokenspelling(int token) {
  if (token >= TK_AND && token <= TK_WHILE) return kReserved[token - TK_AND];
  switch (token) {
    case TK_CONCAT: return "..";
    case TK_DOTS: return "...";
    case TK_EQ: return "==";
    case TK_GE: return ">=";
    case TK_LE: return "<=";
    case TK_NE: return "~=";
    default: return nullptr;
  }
}

std::string Lexer::tokentext(int token) const {
  if (token < 256) return std::string(1, static_cast<char>(token));
  if (const char* spelling = tokenspelling(token)) return spelling;
  switch (token) {
    case TK_NAME:
    case TK_STRING:
    case TK_NUMBER: return raw_.substr(0, 30);
    default: return "<eof>";
  }
}

void Lexer::error(const std::string& msg) { errorat(msg, cur.t); }

void Lexer::errorat(const std::string& msg, int token) {
  std::string text = msg + ";\n  last token read: `" + tokentext(token) + "' at line " +
                     std::to_string(line) + " in " + chunkid(source.c_str(), kLexIdSize);
  raise_error(L, text.c_str(), LUA_ERRSYNTAX);
}

void Lexer::newline() {
  // Only \n ends a line; a \r (of a DOS line end) is white space, and a
  // character like any other inside strings.
  p_++;
  line++;
}

int Lexer::lookahead() {
  if (!hasahead_) {
    ahead_ = scan();
    hasahead_ = true;
  }
  return ahead_.t;
}

void Lexer::next() {
  lastline = line;
  if (hasahead_) {
    cur = ahead_;
    hasahead_ = false;
  } else {
    cur = scan();
  }
}

void Lexer::readlong(Token& tk) {
  // at "[["
  p_ += 2;
  buf_.clear();
  int level = 1;
  for (;;) {
    int c = peekc();
    if (c < 0) {
      raw_ = "[[" + buf_;
      errorat("unfinished long string", TK_STRING);
    }
    if (c == '[' && peekc(1) == '[') {
      level++;
      buf_ += "[[";
      p_ += 2;
    } else if (c == ']' && peekc(1) == ']') {
      p_ += 2;
      if (--level == 0) break;
      buf_ += "]]";
    } else if (c == '\n') {
      newline();
      buf_ += '\n';
    } else {
      buf_ += static_cast<char>(c);
      p_++;
    }
  }
  raw_ = "[[" + buf_ + "]]";
  tk.t = TK_STRING;
  tk.str = newstr(L, buf_.data(), buf_.size());
}

void Lexer::readstring(int delim, Token& tk) {
  p_++;
  buf_.clear();
  for (;;) {
    int c = peekc();
    if (c == delim) {
      p_++;
      break;
    }
    if (c < 0) stringerror(delim, "unfinished string");
    if (c == '\n') stringerror(delim, "unfinished string");
    if (c == '\\') {
      p_++;
      c = peekc();
      switch (c) {
        case 'a': buf_ += '\a'; p_++; break;
        case 'b': buf_ += '\b'; p_++; break;
        case 'f': buf_ += '\f'; p_++; break;
        case 'n': buf_ += '\n'; p_++; break;
        case 'r': buf_ += '\r'; p_++; break;
        case 't': buf_ += '\t'; p_++; break;
        case 'v': buf_ += '\v'; p_++; break;
        case '\n': newline(); buf_ += '\n'; break;
        case -1: stringerror(delim, "unfinished string");
        default:
          if (isdigitc(c)) {
            int v = 0, n = 0;
            while (n < 3 && peekc() >= 0 && isdigitc(peekc())) {
              v = v * 10 + (peekc() - '0');
              p_++;
              n++;
            }
            if (v > 255) stringerror(delim, "escape sequence too large");
            buf_ += static_cast<char>(v);
          } else {
            buf_ += static_cast<char>(c);
            p_++;
          }
      }
      continue;
    }
    buf_ += static_cast<char>(c);
    p_++;
  }
  raw_ = char(delim) + buf_ + char(delim);
  tk.t = TK_STRING;
  tk.str = newstr(L, buf_.data(), buf_.size());
}

void Lexer::readnumber(Token& tk) {
  buf_.clear();
  auto digits = [&] {
    while (peekc() >= 0 && isdigitc(peekc())) buf_ += char(*p_++);
  };
  digits();
  if (peekc() == '.') {
    buf_ += char(*p_++);
    if (peekc() == '.') {
      raw_ = buf_ + '.';
      errorat("ambiguous syntax (decimal point x string concatenation)", TK_NUMBER);
    }
  }
  digits();
  if (peekc() == 'e' || peekc() == 'E') {
    buf_ += char(*p_++);
    if (peekc() == '+' || peekc() == '-') buf_ += char(*p_++);
    digits();
  }
  raw_ = buf_;
  double d;
  if (!str2number(buf_.data(), buf_.size(), &d)) errorat("malformed number", TK_NUMBER);
  tk.t = TK_NUMBER;
  tk.num = d;
}

Token Lexer::scan() {
  Token tk;
  for (;;) {
    int c = peekc();
    switch (c) {
      case -1: tk.t = TK_EOS; return tk;
      case '\n': newline(); continue;
      case '\r':
      case ' ':
      case '\t':
      case '\f':
      case '\v': p_++; continue;
      case '-':
        if (peekc(1) != '-') { p_++; tk.t = '-'; return tk; }
        while (peekc() >= 0 && peekc() != '\n') p_++;
        continue;
      case '[':
        if (peekc(1) == '[') { readlong(tk); return tk; }
        p_++; tk.t = '['; return tk;
      case '=':
        p_++;
        if (peekc() == '=') { p_++; tk.t = TK_EQ; } else tk.t = '=';
        return tk;
      case '<':
        p_++;
        if (peekc() == '=') { p_++; tk.t = TK_LE; } else tk.t = '<';
        return tk;
      case '>':
        p_++;
        if (peekc() == '=') { p_++; tk.t = TK_GE; } else tk.t = '>';
        return tk;
      case '~':
        p_++;
        if (peekc() == '=') { p_++; tk.t = TK_NE; } else tk.t = '~';
        return tk;
      case '"':
      case '\'': readstring(c, tk); return tk;
      case '.':
        if (peekc(1) == '.') {
          if (peekc(2) == '.') { p_ += 3; tk.t = TK_DOTS; return tk; }
          p_ += 2; tk.t = TK_CONCAT; return tk;
        }
        if (peekc(1) >= 0 && isdigitc(peekc(1))) { readnumber(tk); return tk; }
        p_++; tk.t = '.'; return tk;
      default:
        if (isdigitc(c)) { readnumber(tk); return tk; }
        if (isnamestart(c)) {
          const char* s = p_;
          while (peekc() >= 0 && (isnamestart(peekc()) || isdigitc(peekc()))) p_++;
          size_t n = size_t(p_ - s);
          for (int i = 0; i <= TK_WHILE - TK_AND; i++) {
            if (std::strlen(kReserved[i]) == n && std::memcmp(kReserved[i], s, n) == 0) {
              tk.t = TK_AND + i;
              return tk;
            }
          }
          tk.t = TK_NAME;
          tk.str = newstr(L, s, n);
          raw_.assign(s, n);
          return tk;
        }
        if (std::iscntrl(c)) {
          p_++;
          raw_ = vformat("0x%02X", c);
          errorat("invalid control char", TK_NAME);
        }
        if (c == '$') {
          p_++;
          errorat("unexpected `$' (pragmas are no longer supported)", '$');
        }
        p_++;
        tk.t = c;
        return tk;
    }
  }
}

}  // namespace lua40
