// Syntax tree of compiled functions. Each node evaluates itself; every
// intermediate value lives in a stack slot of the running function (the
// node's `tmp` slot and those above it), so the collector sees it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lua40/lcore.h"

namespace lua40 {

struct Frame {
  lua_State* L;
  Value* base;
  LClosure* cl;
  CallInfo* ci;
  lua_Hook linehook;  // the call record's, fixed for the call
  int nret;
  int retslot;
};

enum Flow { F_NORMAL = 0, F_BREAK, F_RETURN };

struct Expr {
  int line = 0;
  int tmp = 0;
  int depth = 1;  // height of this subtree: evaluation recurses this deep
  virtual ~Expr() = default;
  // One value into dst (which may be any slot of the frame).
  virtual void eval(Frame& f, Value* dst) = 0;
  // All values at base[tmp..]; returns their number.
  virtual int evalmulti(Frame& f) {
    eval(f, f.base + tmp);
    return 1;
  }
  virtual bool test(Frame& f) {
    eval(f, f.base + tmp);
    return f.base[tmp].tt != T_NIL;
  }
  virtual bool ismulti() const { return false; }
  // Assigns temporary slots from t upwards; returns the highest used + 1.
  virtual int place(int t) {
    tmp = t;
    return t + 1;
  }
  // For error messages: "global", "local", "field".
  virtual const char* kind() const { return nullptr; }
  virtual const char* name() const { return nullptr; }
};

using ExprP = std::unique_ptr<Expr>;

// Operands read in place when they are locals or constants.
struct Operand {
  enum { LOCAL, CONST, EXPR } k = EXPR;
  int slot = 0;
  Value c;
  ExprP e;
  [[gnu::always_inline]] const Value* fetch(Frame& f, int t) {
    if (k == LOCAL) return f.base + slot;
    if (k == CONST) return &c;
    e->eval(f, f.base + t);
    return f.base + t;
  }
  const char* kind() const;
  const char* name() const;
};

struct Stat {
  int line = 0;
  bool placed = false;
  virtual ~Stat() = default;
  virtual Flow exec(Frame& f) = 0;
  virtual int place(int t) { return t; }
};
using StatP = std::unique_ptr<Stat>;

struct Block {
  std::vector<StatP> stats;
  Flow exec(Frame& f) {
    for (auto& s : stats) {
      f.ci->line = s->line;
      if (f.linehook && f.ci->hookedline != s->line) [[unlikely]] {
        f.ci->hookedline = s->line;
        runhook(f.L, f.linehook, "line", s->line);
      }
      Flow r = s->exec(f);
      if (r != F_NORMAL) return r;
    }
    return F_NORMAL;
  }
};

struct LocVar {
  TString* name;
  int slot;
  int startline;
  int endline;
};

struct Proto : GCObject {
  std::unique_ptr<Block> body;
  int nparams = 0;
  bool vararg = false;
  int maxstack = 1;
  int linedefined = 0;
  TString* source = nullptr;
  std::vector<ExprP> upexprs;     // evaluated by the enclosing function
  std::vector<TString*> strings;  // constants used in this function
  std::vector<Proto*> children;
  std::vector<LocVar> locvars;
};

}  // namespace lua40
