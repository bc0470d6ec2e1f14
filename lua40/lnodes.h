// Node kinds of the syntax tree; their evaluation is in lvm.cpp.
#pragma once

#include "lua40/last.h"

namespace lua40 {

struct EConst : Expr {
  Value c;
  explicit EConst(Value v) : c(v) {}
  void eval(Frame&, Value* dst) override { *dst = c; }
  bool test(Frame&) override { return c.tt != T_NIL; }
};

struct ELocal : Expr {
  int slot;
  TString* nm;
  ELocal(int s, TString* n) : slot(s), nm(n) {}
  void eval(Frame& f, Value* dst) override { *dst = f.base[slot]; }
  bool test(Frame& f) override { return f.base[slot].tt != T_NIL; }
  const char* kind() const override { return "local"; }
  const char* name() const override { return nm->data; }
};

struct EUpval : Expr {
  int idx;
  TString* nm;
  EUpval(int i, TString* n) : idx(i), nm(n) {}
  // Unnamed in messages, as in 4.0.
  void eval(Frame& f, Value* dst) override { *dst = f.cl->up[idx]; }
};

struct EGlobal : Expr {
  TString* nm;
  explicit EGlobal(TString* n) : nm(n) {}
  void eval(Frame& f, Value* dst) override;
  const char* kind() const override { return "global"; }
  const char* name() const override { return nm->data; }
};

struct EIndex : Expr {
  Operand obj, key;
  void eval(Frame& f, Value* dst) override;
  int place(int t) override;
  const char* kind() const override;
  const char* name() const override;
};
// An index node for an object of Operand kind kobj and the given key
// (specialised for a constant string key, `obj.name').
std::unique_ptr<EIndex> newindex(int kobj, const Operand& key);

struct ECall : Expr {
  ExprP fn;                 // null for a method call
  Operand self;             // method calls: the object
  TString* method = nullptr;
  std::vector<ExprP> args;
  bool lastmulti = false;  // the last argument may give several values
  TString* gname = nullptr;     // the function is this global's value
  const char* cname = nullptr;  // how the call names its function (debug info)
  const char* cwhat = nullptr;
  void eval(Frame& f, Value* dst) override;
  int evalmulti(Frame& f) override;
  bool ismulti() const override { return true; }
  // The call; with one wanted, its first result (or nil) goes to dst.
  template <bool kOne>
  int run(Frame& f, Value* dst);
  int place(int t) override;
};

struct EFunc : Expr {
  Proto* p;
  explicit EFunc(Proto* pr) : p(pr) {}
  void eval(Frame& f, Value* dst) override;
  int place(int t) override;
};

struct ETable : Expr {
  struct Item {
    ExprP key;  // null: positional
    ExprP val;
  };
  std::vector<Item> items;
  int npos = 0;
  // When every key is a constant and no two are equal, the values do not
  // change where keys land: every evaluation gives the table the first one
  // gave. Later ones copy that layout and evaluate the values straight into
  // their nodes.
  struct Shape {
    std::vector<Node> nodes;  // keys and chains (into nodes), nil values
    uint32_t firstfree = 0;
    std::vector<uint32_t> at;  // the node of each item's value
  };
  std::unique_ptr<Shape> shape;
  bool shapetaken = false;  // looked for once, after the first evaluation
  void eval(Frame& f, Value* dst) override;
  int place(int t) override;
  // The key of item i (position or constant); false when it is computed.
  bool constkey(size_t i, Value* k) const;
  void takeshape(const Table* h);
};

struct EArith : Expr {
  int op;  // TM_ADD .. TM_POW
  Operand a, b;
  void eval(Frame& f, Value* dst) override;
  int place(int t) override;
  // Operands that are not both numbers: tag methods, conversions, errors.
  void other(Frame& f, const Value* x, const Value* y, Value* dst);
};
// An arithmetic node whose evaluation is specialised for its operator and
// the kinds of its operands (Operand::LOCAL, CONST, EXPR).
std::unique_ptr<EArith> newarith(int op, Operand a, Operand b);

struct EConcat : Expr {
  Operand a, b;
  void eval(Frame& f, Value* dst) override;
  int place(int t) override;
};

enum CmpOp { C_EQ, C_NE, C_LT, C_LE, C_GT, C_GE };
struct ECmp : Expr {
  int op;
  Operand a, b;
  void eval(Frame& f, Value* dst) override;
  bool test(Frame& f) override;
  int place(int t) override;
  // Operands that are not both numbers.
  bool other(Frame& f, const Value* x, const Value* y);
};
// A comparison node specialised as newarith's nodes are.
std::unique_ptr<ECmp> newcmp(int op, Operand a, Operand b);

struct EAnd : Expr {
  ExprP a, b;
  void eval(Frame& f, Value* dst) override;
  bool test(Frame& f) override;
  int place(int t) override;
};

struct EOr : Expr {
  ExprP a, b;
  void eval(Frame& f, Value* dst) override;
  bool test(Frame& f) override;
  int place(int t) override;
};

struct ENot : Expr {
  ExprP a;
  void eval(Frame& f, Value* dst) override;
  bool test(Frame& f) override;
  int place(int t) override;
};

struct ENeg : Expr {
  Operand a;
  void eval(Frame& f, Value* dst) override;
  int place(int t) override;
};

// ---- statements

struct SLocal : Stat {
  int first = 0;  // slot of the first new local
  int nvars = 0;
  bool lastmulti = false;
  std::vector<ExprP> exprs;
  Flow exec(Frame& f) override;
  int place(int t) override;
};

struct Target {
  enum { LOCAL, GLOBAL, INDEX } k = LOCAL;
  int slot = 0;
  TString* name = nullptr;
  Operand obj, key;
  int tmp = 0;  // where obj and key are kept (tmp, tmp+1)
  const char* kindname() const;
  const char* objname() const;
};

struct SAssign : Stat {
  std::vector<Target> targets;
  std::vector<ExprP> exprs;
  int rhs = 0;  // first slot of the right-hand values
  Flow exec(Frame& f) override;
  int place(int t) override;
};
// The assignment of targets and exprs: `local.name = e', the commonest with
// a table, gets a node of its own.
std::unique_ptr<SAssign> newassign(std::vector<Target> targets, std::vector<ExprP> exprs);

struct SCall : Stat {
  ExprP call;
  Flow exec(Frame& f) override {
    call->evalmulti(f);
    return F_NORMAL;
  }
  int place(int t) override { return call->place(t); }
};

struct SIf : Stat {
  std::vector<ExprP> conds;
  std::vector<std::unique_ptr<Block>> blocks;
  std::unique_ptr<Block> orelse;
  Flow exec(Frame& f) override;
};

struct SWhile : Stat {
  ExprP cond;
  std::unique_ptr<Block> body;
  Flow exec(Frame& f) override;
  int place(int t) override { return cond->place(t); }
};

struct SRepeat : Stat {
  ExprP cond;
  std::unique_ptr<Block> body;
  Flow exec(Frame& f) override;
  int place(int t) override { return cond->place(t); }
};

struct SForNum : Stat {
  int slot = 0;  // control variable; limit and step follow it
  ExprP init, limit, step;
  std::unique_ptr<Block> body;
  Flow exec(Frame& f) override;
  int place(int t) override;
};

struct SForIn : Stat {
  int slot = 0;  // hidden table slot; key and value follow it
  ExprP tab;
  std::unique_ptr<Block> body;
  Flow exec(Frame& f) override;
  int place(int t) override { return tab->place(t); }
};

struct SDo : Stat {
  std::unique_ptr<Block> body;
  Flow exec(Frame& f) override { return body->exec(f); }
};

struct SReturn : Stat {
  std::vector<ExprP> exprs;
  int first = 0;
  bool lastmulti = false;
  Expr* single = nullptr;  // the only expression, when it gives one value
  int local = -1;          // its slot, when it is a local: returned in place
  Flow exec(Frame& f) override;
  // No value or several: apart, so that the common cases stay short.
  [[gnu::noinline]] Flow many(Frame& f);
  int place(int t) override;
};

struct SBreak : Stat {
  Flow exec(Frame&) override { return F_BREAK; }
};

}  // namespace lua40
