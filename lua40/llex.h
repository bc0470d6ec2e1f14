// Lexical analysis of Lua 4.0 source.
#pragma once

#include <string>

#include "lua40/lcore.h"

namespace lua40 {

enum Tok {
  // single characters are their own codes
  TK_AND = 257, TK_BREAK, TK_DO, TK_ELSE, TK_ELSEIF, TK_END, TK_FOR, TK_FUNCTION,
  TK_IF, TK_IN, TK_LOCAL, TK_NIL, TK_NOT, TK_OR, TK_REPEAT, TK_RETURN, TK_THEN,
  TK_UNTIL, TK_WHILE,
  TK_NAME, TK_CONCAT, TK_DOTS, TK_EQ, TK_GE, TK_LE, TK_NE, TK_NUMBER, TK_STRING,
  TK_EOS
};

struct Token {
  int t = TK_EOS;
  double num = 0;
  TString* str = nullptr;
};

// The fixed spelling of a reserved word or of a symbol of several
// characters; null for any other token.
const char* tokenspelling(int token);

class Lexer {
 public:
  Lexer(lua_State* L, const char* buf, size_t len, const char* source);
  void next();
  int lookahead();
  [[noreturn]] void error(const std::string& msg);
  [[noreturn]] void errorat(const std::string& msg, int token);
  std::string tokentext(int token) const;

  Token cur;
  int line = 1;
  int lastline = 1;
  lua_State* L;
  std::string source;

 private:
  Token scan();
  void readlong(Token& tk);
  void readstring(int delim, Token& tk);
  void readnumber(Token& tk);
  [[noreturn]] void stringerror(int delim, const char* msg);
  int peekc(size_t k = 0) const { return p_ + k < end_ ? static_cast<unsigned char>(p_[k]) : -1; }
  void newline();

  const char* p_;
  const char* end_;
  Token ahead_;
  bool hasahead_ = false;
  std::string buf_;
  // The text of the last name, number or string scanned, as error messages
  // quote it: a string with its delimiters and escapes decoded, or as much
  // of it as was read.
  std::string raw_;
};

}  // namespace lua40
