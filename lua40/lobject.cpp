// Type names, tags, number/string conversions and object constructors.
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lua40/lcore.h"

namespace lua40 {

const char* const kEventNames[TM_N] = {
    "gettable", "settable", "index", "getglobal", "setglobal", "add", "sub", "mul",
    "div", "pow", "unm", "lt", "concat", "gc", "function"};

const char* typename_of(int tt) {
  switch (tt) {
    case T_USERDATA: return "userdata";
    case T_NIL: return "nil";
    case T_NUMBER: return "number";
    case T_STRING: return "string";
    case T_TABLE: return "table";
    case T_LFUNC:
    case T_CFUNC: return "function";
    default: return "no value";
  }
}

const char* tname(const Value& v) { return typename_of(v.tt); }

int tagof(const Value& v) {
  switch (v.tt) {
    case T_USERDATA: return v.ud()->tag;
    case T_TABLE: return v.tab()->tag;
    case T_CFUNC: return LUA_TFUNCTION;
    default: return v.tt;
  }
}

bool str2number(const char* s, size_t len, double* out) {
  // Decimal notation only: optional sign, digits with an optional point,
  // optional exponent, surrounding blanks.
  size_t i = 0;
  while (i < len && std::isspace(static_cast<unsigned char>(s[i]))) i++;
  size_t start = i;
  if (i < len && (s[i] == '-' || s[i] == '+')) i++;
  size_t digits = 0;
  while (i < len && std::isdigit(static_cast<unsigned char>(s[i]))) { i++; digits++; }
  if (i < len && s[i] == '.') {
    i++;
    while (i < len && std::isdigit(static_cast<unsigned char>(s[i]))) { i++; digits++; }
  }
  if (digits == 0) return false;
  if (i < len && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < len && (s[i] == '-' || s[i] == '+')) i++;
    size_t ed = 0;
    while (i < len && std::isdigit(static_cast<unsigned char>(s[i]))) { i++; ed++; }
    if (ed == 0) return false;
  }
  size_t end = i;
  while (i < len && std::isspace(static_cast<unsigned char>(s[i]))) i++;
  if (i != len) return false;
  std::string tmp(s + start, end - start);
  *out = std::strtod(tmp.c_str(), nullptr);
  return true;
}

bool tonumber(const Value& v, double* out) {
  if (v.tt == T_NUMBER) { *out = v.n; return true; }
  if (v.tt == T_STRING) return str2number(v.str()->data, v.str()->len, out);
  return false;
}

// "%.16g". Integral values below 1e15 print as their plain digits, which is
// what "%.16g" gives them; they are written directly, as numbers turned into
// keys and texts ("k" .. i) are mostly such counters.
void fmtnumber(double d, char* buf, size_t n) {
  if (n >= 24 && d > -1e15 && d < 1e15 && d == double(int64_t(d)) && !(d == 0 && std::signbit(d))) {
    int64_t v = int64_t(d);
    char tmp[24];
    char* p = tmp + sizeof tmp;
    const bool neg = v < 0;
    uint64_t u = neg ? uint64_t(-v) : uint64_t(v);
    do {
      *--p = char('0' + u % 10);
      u /= 10;
    } while (u);
    if (neg) *--p = '-';
    const size_t len = size_t(tmp + sizeof tmp - p);
    std::memcpy(buf, p, len);
    buf[len] = 0;
    return;
  }
  std::snprintf(buf, n, "%.16g", d);
}

bool tostring_inplace(lua_State* L, Value* v) {
  if (v->tt == T_STRING) return true;
  if (v->tt != T_NUMBER) return false;
  char buf[64];
  fmtnumber(v->n, buf, sizeof buf);
  *v = Value::obj(newstr(L, buf));
  return true;
}

std::string vformat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char buf[512];
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return std::string();
  return std::string(buf, std::min<size_t>(size_t(n), sizeof buf - 1));
}

Udata* newudata(lua_State* L, void* p, int tag, bool owned, size_t size) {
  auto* u = new Udata();
  u->tt = T_USERDATA;
  u->value = p;
  u->tag = tag;
  u->owned = owned;
  u->finalized = false;
  link_gc(L, u, sizeof(Udata) + size);
  return u;
}

LClosure* newlclosure(lua_State* L, Proto* p, int nup) {
  size_t sz = sizeof(LClosure) + sizeof(Value) * (nup > 0 ? nup - 1 : 0);
  void* mem = L->pool.take(sz);
  if (!mem) throw std::bad_alloc();
  auto* c = new (mem) LClosure();
  c->tt = T_LFUNC;
  c->nup = nup;
  c->p = p;
  for (int i = 1; i < nup; i++) new (&c->up[i]) Value();
  link_gc(L, c, sz);
  return c;
}

CClosure* newcclosure(lua_State* L, lua_CFunction f, int nup) {
  size_t sz = sizeof(CClosure) + sizeof(Value) * (nup > 0 ? nup - 1 : 0);
  void* mem = L->pool.take(sz);
  if (!mem) throw std::bad_alloc();
  auto* c = new (mem) CClosure();
  c->tt = T_CFUNC;
  c->nup = nup;
  c->f = f;
  for (int i = 1; i < nup; i++) new (&c->up[i]) Value();
  link_gc(L, c, sz);
  return c;
}

}  // namespace lua40
