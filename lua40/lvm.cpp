// Evaluation of the syntax tree.
#include <cmath>
#include <cstring>

#include "lua40/lcall.h"
#include "lua40/lnodes.h"

namespace lua40 {

namespace {

[[noreturn]] void typeerror(lua_State* L, const Value& v, const char* op, const char* kind,
                            const char* name) {
  if (kind && name)
    runerror(L, vformat("attempt to %s %s `%.40s' (a %s value)", op, kind, name, tname(v)));
  runerror(L, vformat("attempt to %s a %s value", op, tname(v)));
}

// Operand::fetch for an operand kind known when the node is made.
template <int K>
inline const Value* fetchk(Operand& o, Frame& f, int t) {
  if constexpr (K == Operand::LOCAL) {
    return f.base + o.slot;
  } else if constexpr (K == Operand::CONST) {
    return &o.c;
  } else {
    o.e->eval(f, f.base + t);
    return f.base + t;
  }
}

int placeop(Operand& o, int t) {
  if (o.k == Operand::EXPR) return std::max(o.e->place(t), t + 1);
  return t + 1;
}

inline const Value* fastget(lua_State* L, const Value* o, const Value* k) {
  if (o->tt == T_TABLE && !gettm(L, o->tab()->tag, TM_GETTABLE)) {
    const Value* v = k->tt == T_STRING ? tgetstr(o->tab(), k->str()) : tget(L, o->tab(), *k);
    if (v->tt != T_NIL) return v;
  }
  return nullptr;
}

void index_into(Frame& f, const Value* o, const Value* k, Value* dst, const Operand& obj) {
  if (const Value* v = fastget(f.L, o, k)) {
    *dst = *v;
    return;
  }
  if (o->tt != T_TABLE && !gettm(f.L, tagof(*o), TM_GETTABLE))
    typeerror(f.L, *o, "index", obj.kind(), obj.name());
  gettable(f.L, *o, *k, dst);
}

// obj names the indexed object in an error message.
void store(Frame& f, const Value* o, const Value* k, const Value& v, const Operand& obj) {
  lua_State* L = f.L;
  if (o->tt == T_TABLE && !gettm(L, o->tab()->tag, TM_SETTABLE)) {
    if (k->tt == T_STRING) {
      if (Node* n = findstr(o->tab(), k->str()))
        n->val = v;
      else
        tsetstr(L, o->tab(), k->str(), v);
      return;
    }
    tset(L, o->tab(), *k, v);
    return;
  }
  if (o->tt != T_TABLE && !gettm(L, tagof(*o), TM_SETTABLE))
    typeerror(L, *o, "index", obj.kind(), obj.name());
  settable(L, *o, *k, v);
}

}  // namespace

const char* Operand::kind() const { return e ? e->kind() : nullptr; }
const char* Operand::name() const { return e ? e->name() : nullptr; }

void EGlobal::eval(Frame& f, Value* dst) {
  if (!f.L->anytm[TM_GETGLOBAL]) {
    *dst = *tgetstr(f.L->globals, nm);
    return;
  }
  getglobal(f.L, nm, dst);
}

// ---- indexing
namespace {
// `obj.name': a constant string key, an object read as Operand kind KA.
template <int KA>
struct EFieldT final : EIndex {
  void eval(Frame& f, Value* dst) override {
    const Value* o = fetchk<KA>(obj, f, tmp);
    if (o->tt == T_TABLE && !f.L->anytm[TM_GETTABLE]) [[likely]] {
      if (const Node* n = findstr(o->tab(), key.c.str()); n && n->val.tt != T_NIL) {
        *dst = n->val;
        return;
      }
    }
    index_into(f, o, &key.c, dst, obj);
  }
};
}  // namespace

std::unique_ptr<EIndex> newindex(int kobj, const Operand& key) {
  if (key.k != Operand::CONST || key.c.tt != T_STRING) return std::make_unique<EIndex>();
  switch (kobj) {
    case Operand::LOCAL: return std::make_unique<EFieldT<Operand::LOCAL>>();
    case Operand::CONST: return std::make_unique<EFieldT<Operand::CONST>>();
    default: return std::make_unique<EFieldT<Operand::EXPR>>();
  }
}

void EIndex::eval(Frame& f, Value* dst) {
  const Value* o = obj.fetch(f, tmp);
  const Value* k = key.fetch(f, tmp + 1);
  index_into(f, o, k, dst, obj);
}
int EIndex::place(int t) {
  tmp = t;
  return std::max(placeop(obj, t), placeop(key, t + 1));
}
const char* EIndex::kind() const {
  return key.k == Operand::CONST && key.c.tt == T_STRING ? "field" : nullptr;
}
const char* EIndex::name() const {
  return key.k == Operand::CONST && key.c.tt == T_STRING ? key.c.str()->data : nullptr;
}

// ---- calls
// Shared by eval and evalmulti, inlined into both: a call nested in an
// expression then costs one C++ frame less.
template <bool kOne>
[[gnu::always_inline]] inline int ECall::run(Frame& f, Value* dst) {
  lua_State* L = f.L;
  Value* fb = f.base + tmp;
  int na = 0;
  if (method) {
    const Value* o = self.fetch(f, tmp + 1);
    if (o != fb + 1) fb[1] = *o;
    const Node* n;
    if (fb[1].tt == T_TABLE && !L->anytm[TM_GETTABLE] && (n = findstr(fb[1].tab(), method)) &&
        n->val.tt != T_NIL) {
      fb[0] = n->val;
    } else {
      Value k = Value::obj(method);
      index_into(f, fb + 1, &k, fb, self);
    }
    na = 1;
  } else if (gname && !L->anytm[TM_GETGLOBAL]) {
    *fb = *tgetstr(L->globals, gname);
  } else {
    fn->eval(f, fb);
  }
  size_t n = args.size();
  if (n) {
    for (size_t i = 0; i + 1 < n; i++) args[i]->eval(f, fb + 1 + na + i);
    Expr* last = args[n - 1].get();
    if (lastmulti)
      na += int(n - 1) + last->evalmulti(f);
    else {
      last->eval(f, fb + na + n);
      na += int(n);
    }
  }
  if (!fb->isfunc() && !gettm(L, tagof(*fb), TM_FUNCTION)) {
    if (method) typeerror(L, *fb, "call", "field", method->data);
    typeerror(L, *fb, "call", fn->kind(), fn->name());
  }
  L->callname = cname;
  L->callwhat = cwhat;
  // A Lua function is called here, without the dispatch of `call'; the
  // value of a call that gives one goes straight to its place.
  if (fb->tt == T_LFUNC) {
    if constexpr (!kOne) return calllua(L, fb, na);
    Value* r;
    const int nret = runlua(L, fb, na, r);
    *dst = nret > 0 ? *r : Value();
    return nret;
  }
  const int nret = call(L, fb, na);
  if constexpr (kOne) *dst = nret > 0 ? *fb : Value();
  return nret;
}

int ECall::evalmulti(Frame& f) { return run<false>(f, nullptr); }

void ECall::eval(Frame& f, Value* dst) { run<true>(f, dst); }

int ECall::place(int t) {
  tmp = t;
  int m = t + 1;
  int ai;
  if (method) {
    m = std::max(m, placeop(self, t + 1));
    ai = t + 2;
  } else {
    m = std::max(m, fn->place(t));
    ai = t + 1;
  }
  for (size_t i = 0; i < args.size(); i++) m = std::max(m, args[i]->place(ai + int(i)));
  lastmulti = !args.empty() && args.back()->ismulti();
  auto* g = method ? nullptr : dynamic_cast<EGlobal*>(fn.get());
  gname = g ? g->nm : nullptr;
  cname = method ? method->data : fn->name();
  cwhat = method ? "field" : fn->kind();
  return std::max(m, ai + int(args.size()));
}

// ---- functions and tables
void EFunc::eval(Frame& f, Value* dst) {
  int nup = int(p->upexprs.size());
  LClosure* c = newlclosure(f.L, p, nup);
  // The upvalues are read before the closure reaches dst, which may be one
  // of the variables they copy (`f = function() ... %f ... end').
  Value* anchor = f.base + tmp;
  *anchor = Value::obj(c);
  for (int i = 0; i < nup; i++) p->upexprs[size_t(i)]->eval(f, &c->up[i]);
  *dst = *anchor;
  checkGC(f.L);
}
int EFunc::place(int t) {
  tmp = t;
  return t + 1;
}

// Items are stored in batches, as 4.0 does: up to 64 list items or 31 record
// items are evaluated in order into consecutive slots and then inserted last
// first. The insertion order decides where keys land and so the traversal
// order.
static constexpr size_t kListBatch = 64;
static constexpr size_t kRecordBatch = 31;

// The items [i, end) of one batch starting at item i.
static size_t batchend(const std::vector<ETable::Item>& items, size_t i) {
  const bool record = items[i].key != nullptr;
  const size_t limit = record ? kRecordBatch : kListBatch;
  size_t e = i;
  while (e < items.size() && e - i < limit && (items[e].key != nullptr) == record) e++;
  return e;
}

// Constructors of more items are rare: their layout is not kept.
static constexpr size_t kShapeItems = 64;

bool ETable::constkey(size_t i, Value* k) const {
  if (!items[i].key) {  // positional: its index among the positional items
    double idx = 1;
    for (size_t j = 0; j < i; j++)
      if (!items[j].key) idx++;
    *k = Value::num(idx);
    return true;
  }
  auto* c = dynamic_cast<const EConst*>(items[i].key.get());
  if (!c || (c->c.tt != T_STRING && c->c.tt != T_NUMBER)) return false;
  if (c->c.tt == T_NUMBER && c->c.n != c->c.n) return false;  // NaN: stored, never found
  *k = c->c;
  return true;
}

void ETable::takeshape(const Table* h) {
  shapetaken = true;
  const size_t n = items.size();
  if (n > kShapeItems || h->hsize != nodecount(uint32_t(n))) return;
  std::vector<Value> keys(n);
  for (size_t i = 0; i < n; i++) {
    if (!constkey(i, &keys[i])) return;
    for (size_t j = 0; j < i; j++)
      if (rawequal(keys[i], keys[j])) return;  // which value stays depends on the order
  }
  auto s = std::make_unique<Shape>();
  s->nodes.resize(h->hsize);
  for (uint32_t i = 0; i < h->hsize; i++) {
    s->nodes[i].key = h->node[i].key;
    if (h->node[i].next) s->nodes[i].next = s->nodes.data() + (h->node[i].next - h->node);
  }
  s->firstfree = h->firstfree;
  for (size_t i = 0; i < n; i++) {
    const Node* at = tnode(h, keys[i]);
    if (!at) return;
    s->at.push_back(uint32_t(at - h->node));
  }
  shape = std::move(s);
}

void ETable::eval(Frame& f, Value* dst) {
  lua_State* L = f.L;
  Value* tv = f.base + tmp;
  if (const Shape* s = shape.get()) [[likely]] {
    Table* h = newtable_as(L, s->nodes.data(), uint32_t(s->nodes.size()), s->firstfree);
    *tv = Value::obj(h);
    // In the items' order, as the batches evaluate them; nothing else can
    // reach the table meanwhile.
    for (size_t i = 0; i < items.size(); i++) items[i].val->eval(f, &h->node[s->at[i]].val);
    *dst = *tv;
    checkGC(L);
    return;
  }
  Table* h = newtable(L, uint32_t(items.size()));
  *tv = Value::obj(h);
  double idx = 1;
  for (size_t i = 0; i < items.size();) {
    const size_t end = batchend(items, i);
    if (items[i].key) {
      for (size_t j = i; j < end; j++) {
        items[j].key->eval(f, tv + 1 + 2 * (j - i));
        items[j].val->eval(f, tv + 2 + 2 * (j - i));
      }
      for (size_t j = end; j-- > i;) {
        const Value* kv = tv + 1 + 2 * (j - i);
        if (kv->tt == T_NIL) runerror(L, "table index is nil");
        tset(L, h, kv[0], kv[1]);
      }
    } else {  // as in 4.0, a call here gives one value
      for (size_t j = i; j < end; j++) items[j].val->eval(f, tv + 1 + (j - i));
      for (size_t j = end; j-- > i;) tsetnum(L, h, idx + double(j - i), tv[1 + (j - i)]);
      idx += double(end - i);
    }
    i = end;
  }
  if (!shapetaken) takeshape(h);
  *dst = *tv;
  checkGC(L);
}
int ETable::place(int t) {
  tmp = t;
  int m = t + 1;
  for (size_t i = 0; i < items.size();) {
    const size_t end = batchend(items, i);
    for (size_t j = i; j < end; j++) {
      const int b = int(j - i);
      if (items[j].key) {
        m = std::max(m, t + 3 + 2 * b);
        m = std::max(m, items[j].key->place(t + 1 + 2 * b));
        m = std::max(m, items[j].val->place(t + 2 + 2 * b));
      } else {
        m = std::max(m, t + 2 + b);
        m = std::max(m, items[j].val->place(t + 1 + b));
      }
    }
    i = end;
  }
  return m;
}

// ---- operators
namespace {

template <int Op>
inline double arithnum(double x, double y) {
  if constexpr (Op == TM_ADD) return x + y;
  if constexpr (Op == TM_SUB) return x - y;
  if constexpr (Op == TM_MUL) return x * y;
  return x / y;
}

template <int Op, int KA, int KB>
struct EArithT final : EArith {
  void eval(Frame& f, Value* dst) override {
    const Value* x = fetchk<KA>(a, f, tmp);
    const Value* y = fetchk<KB>(b, f, tmp + 1);
    if (x->tt == T_NUMBER && y->tt == T_NUMBER) [[likely]] {
      *dst = Value::num(arithnum<Op>(x->n, y->n));
      return;
    }
    other(f, x, y, dst);
  }
};

template <int Op>
inline bool cmpnum(double x, double y) {
  if constexpr (Op == C_EQ) return x == y;
  if constexpr (Op == C_NE) return x != y;
  if constexpr (Op == C_LT) return x < y;
  if constexpr (Op == C_LE) return x <= y;
  if constexpr (Op == C_GT) return x > y;
  return x >= y;
}

template <int Op, int KA, int KB>
struct ECmpT final : ECmp {
  bool test(Frame& f) override {
    const Value* x = fetchk<KA>(a, f, tmp);
    const Value* y = fetchk<KB>(b, f, tmp + 1);
    if (x->tt == T_NUMBER && y->tt == T_NUMBER) [[likely]]
      return cmpnum<Op>(x->n, y->n);
    return other(f, x, y);
  }
  void eval(Frame& f, Value* dst) override {
    if (ECmpT::test(f))
      *dst = Value::num(1);
    else
      *dst = Value();
  }
};

// Picks Node<Op, KA, KB> for run-time op and kinds.
template <typename Base, template <int, int, int> class Node, int Op, int KA>
std::unique_ptr<Base> pickb(int kb) {
  switch (kb) {
    case Operand::LOCAL: return std::make_unique<Node<Op, KA, Operand::LOCAL>>();
    case Operand::CONST: return std::make_unique<Node<Op, KA, Operand::CONST>>();
    default: return std::make_unique<Node<Op, KA, Operand::EXPR>>();
  }
}
template <typename Base, template <int, int, int> class Node, int Op>
std::unique_ptr<Base> picka(int ka, int kb) {
  switch (ka) {
    case Operand::LOCAL: return pickb<Base, Node, Op, Operand::LOCAL>(kb);
    case Operand::CONST: return pickb<Base, Node, Op, Operand::CONST>(kb);
    default: return pickb<Base, Node, Op, Operand::EXPR>(kb);
  }
}

// The node for op, with its operands in place.
template <typename Base>
std::unique_ptr<Base> binary(std::unique_ptr<Base> n, int op, Operand a, Operand b) {
  n->op = op;
  n->a = std::move(a);
  n->b = std::move(b);
  return n;
}

std::unique_ptr<EArith> pickarith(int op, int ka, int kb) {
  switch (op) {
    case TM_ADD: return picka<EArith, EArithT, TM_ADD>(ka, kb);
    case TM_SUB: return picka<EArith, EArithT, TM_SUB>(ka, kb);
    case TM_MUL: return picka<EArith, EArithT, TM_MUL>(ka, kb);
    case TM_DIV: return picka<EArith, EArithT, TM_DIV>(ka, kb);
    default: return std::make_unique<EArith>();  // `^': always a tag method
  }
}

std::unique_ptr<ECmp> pickcmp(int op, int ka, int kb) {
  switch (op) {
    case C_EQ: return picka<ECmp, ECmpT, C_EQ>(ka, kb);
    case C_NE: return picka<ECmp, ECmpT, C_NE>(ka, kb);
    case C_LT: return picka<ECmp, ECmpT, C_LT>(ka, kb);
    case C_LE: return picka<ECmp, ECmpT, C_LE>(ka, kb);
    case C_GT: return picka<ECmp, ECmpT, C_GT>(ka, kb);
    default: return picka<ECmp, ECmpT, C_GE>(ka, kb);
  }
}

}  // namespace

std::unique_ptr<EArith> newarith(int op, Operand a, Operand b) {
  auto n = pickarith(op, a.k, b.k);
  return binary(std::move(n), op, std::move(a), std::move(b));
}

std::unique_ptr<ECmp> newcmp(int op, Operand a, Operand b) {
  auto n = pickcmp(op, a.k, b.k);
  return binary(std::move(n), op, std::move(a), std::move(b));
}

void EArith::eval(Frame& f, Value* dst) {
  const Value* x = a.fetch(f, tmp);
  const Value* y = b.fetch(f, tmp + 1);
  if (x->tt == T_NUMBER && y->tt == T_NUMBER) {
    switch (op) {
      case TM_ADD: *dst = Value::num(x->n + y->n); return;
      case TM_SUB: *dst = Value::num(x->n - y->n); return;
      case TM_MUL: *dst = Value::num(x->n * y->n); return;
      case TM_DIV: *dst = Value::num(x->n / y->n); return;
      default: break;
    }
  }
  other(f, x, y, dst);
}

void EArith::other(Frame& f, const Value* x, const Value* y, Value* dst) {
  if (!arith_try(f.L, op, *x, *y, dst)) {
    // `^` has no meaning of its own: without a "pow" method on either side
    // (the math library sets one for numbers) nothing names a culprit.
    if (op == TM_POW) runerror(f.L, "undefined operation");
    double d;
    bool firstbad = !tonumber(*x, &d);
    const Operand& bad = firstbad ? a : b;
    typeerror(f.L, firstbad ? *x : *y, "perform arithmetic on", bad.kind(), bad.name());
  }
}
int EArith::place(int t) {
  tmp = t;
  return std::max(placeop(a, t), placeop(b, t + 1));
}

void EConcat::eval(Frame& f, Value* dst) {
  const Value* x = a.fetch(f, tmp);
  const Value* y = b.fetch(f, tmp + 1);
  if (!concat_try(f.L, *x, *y, dst)) {
    bool firstbad = !(x->tt == T_STRING || x->tt == T_NUMBER);
    const Operand& bad = firstbad ? a : b;
    typeerror(f.L, firstbad ? *x : *y, "concat", bad.kind(), bad.name());
  }
  checkGC(f.L);
}
int EConcat::place(int t) {
  tmp = t;
  return std::max(placeop(a, t), placeop(b, t + 1));
}

bool ECmp::test(Frame& f) {
  const Value* x = a.fetch(f, tmp);
  const Value* y = b.fetch(f, tmp + 1);
  if (x->tt == T_NUMBER && y->tt == T_NUMBER) {
    switch (op) {
      case C_EQ: return x->n == y->n;
      case C_NE: return x->n != y->n;
      case C_LT: return x->n < y->n;
      case C_LE: return x->n <= y->n;
      case C_GT: return x->n > y->n;
      default: return x->n >= y->n;
    }
  }
  return other(f, x, y);
}
bool ECmp::other(Frame& f, const Value* x, const Value* y) {
  switch (op) {
    case C_EQ: return rawequal(*x, *y);
    case C_NE: return !rawequal(*x, *y);
    case C_LT: return lessthan(f.L, *x, *y);
    case C_LE: return !lessthan(f.L, *y, *x);
    case C_GT: return lessthan(f.L, *y, *x);
    default: return !lessthan(f.L, *x, *y);
  }
}
void ECmp::eval(Frame& f, Value* dst) {
  if (test(f))
    *dst = Value::num(1);
  else
    *dst = Value();
}
int ECmp::place(int t) {
  tmp = t;
  return std::max(placeop(a, t), placeop(b, t + 1));
}

void EAnd::eval(Frame& f, Value* dst) {
  a->eval(f, f.base + tmp);
  if (f.base[tmp].tt == T_NIL)
    *dst = Value();
  else
    b->eval(f, dst);
}
bool EAnd::test(Frame& f) { return a->test(f) && b->test(f); }
int EAnd::place(int t) {
  tmp = t;
  return std::max(a->place(t), b->place(t));
}

void EOr::eval(Frame& f, Value* dst) {
  a->eval(f, f.base + tmp);
  if (f.base[tmp].tt != T_NIL)
    *dst = f.base[tmp];
  else
    b->eval(f, dst);
}
bool EOr::test(Frame& f) { return a->test(f) || b->test(f); }
int EOr::place(int t) {
  tmp = t;
  return std::max(a->place(t), b->place(t));
}

void ENot::eval(Frame& f, Value* dst) {
  if (a->test(f))
    *dst = Value();
  else
    *dst = Value::num(1);
}
bool ENot::test(Frame& f) { return !a->test(f); }
int ENot::place(int t) {
  tmp = t;
  return a->place(t);
}

void ENeg::eval(Frame& f, Value* dst) {
  const Value* x = a.fetch(f, tmp);
  if (x->tt == T_NUMBER) {
    *dst = Value::num(-x->n);
    return;
  }
  Value nil;
  if (!arith_try(f.L, TM_UNM, *x, nil, dst))
    typeerror(f.L, *x, "perform arithmetic on", a.kind(), a.name());
}
int ENeg::place(int t) {
  tmp = t;
  return placeop(a, t);
}

// ---- statements

Flow SLocal::exec(Frame& f) {
  Value* dst = f.base + first;
  int n = int(exprs.size());
  for (int i = 0; i < n; i++) {
    Expr* e = exprs[size_t(i)].get();
    if (i == n - 1 && lastmulti) {
      int got = e->evalmulti(f);
      for (int j = i + got; j < nvars; j++) dst[j] = Value();
      return F_NORMAL;
    }
    e->eval(f, dst + i);
  }
  for (int j = n; j < nvars; j++) dst[j] = Value();
  return F_NORMAL;
}
int SLocal::place(int t) {
  int m = t + nvars;
  for (size_t i = 0; i < exprs.size(); i++) m = std::max(m, exprs[i]->place(t + int(i)));
  lastmulti = !exprs.empty() && exprs.back()->ismulti();
  return m;
}

const char* Target::kindname() const { return obj.kind(); }
const char* Target::objname() const { return obj.name(); }

Flow SAssign::exec(Frame& f) {
  lua_State* L = f.L;
  if (targets.size() == 1 && exprs.size() == 1) {
    Target& t = targets[0];
    switch (t.k) {
      case Target::LOCAL: exprs[0]->eval(f, f.base + t.slot); return F_NORMAL;
      case Target::GLOBAL:
        exprs[0]->eval(f, f.base + rhs);
        setglobal(L, t.name, f.base[rhs]);
        return F_NORMAL;
      default: {
        const Value* o = t.obj.fetch(f, t.tmp);
        const Value* k = t.key.fetch(f, t.tmp + 1);
        exprs[0]->eval(f, f.base + rhs);
        // `obj.name = v' on a table holding name already, no settable method.
        if (o->tt == T_TABLE && k->tt == T_STRING && !L->anytm[TM_SETTABLE]) {
          if (Node* n = findstr(o->tab(), k->str())) {
            n->val = f.base[rhs];
            return F_NORMAL;
          }
        }
        store(f, o, k, f.base[rhs], t.obj);
        return F_NORMAL;
      }
    }
  }
  for (auto& t : targets) {
    if (t.k == Target::INDEX) {
      const Value* o = t.obj.fetch(f, t.tmp);
      if (o != f.base + t.tmp) f.base[t.tmp] = *o;
      const Value* k = t.key.fetch(f, t.tmp + 1);
      if (k != f.base + t.tmp + 1) f.base[t.tmp + 1] = *k;
    }
  }
  int nt = int(targets.size());
  int ne = int(exprs.size());
  Value* r = f.base + rhs;
  for (int i = 0; i < ne; i++) {
    Expr* e = exprs[size_t(i)].get();
    if (i == ne - 1 && e->ismulti()) {
      int got = e->evalmulti(f);
      for (int j = i + got; j < nt; j++) r[j] = Value();
      ne = nt;
      break;
    }
    e->eval(f, r + i);
  }
  for (int j = ne; j < nt; j++) r[j] = Value();
  for (int i = nt - 1; i >= 0; i--) {
    Target& t = targets[size_t(i)];
    switch (t.k) {
      case Target::LOCAL: f.base[t.slot] = r[i]; break;
      case Target::GLOBAL: setglobal(L, t.name, r[i]); break;
      default:
        store(f, f.base + t.tmp, f.base + t.tmp + 1, r[i], t.obj);
        break;
    }
  }
  return F_NORMAL;
}
namespace {
// `obj.name = e' with obj a local: the value first (the target's parts are
// a slot and a constant), then the field in place when the table has it and
// no "settable" method is set.
struct SSetField final : SAssign {
  Flow exec(Frame& f) override {
    const Target& t = targets[0];
    Value* v = f.base + rhs;
    exprs[0]->eval(f, v);
    const Value* o = f.base + t.obj.slot;
    if (o->tt == T_TABLE && !f.L->anytm[TM_SETTABLE]) [[likely]] {
      if (Node* n = findstr(o->tab(), t.key.c.str())) {
        n->val = *v;
        return F_NORMAL;
      }
    }
    store(f, o, &t.key.c, *v, t.obj);
    return F_NORMAL;
  }
};
}  // namespace

std::unique_ptr<SAssign> newassign(std::vector<Target> targets, std::vector<ExprP> exprs) {
  const bool field = targets.size() == 1 && exprs.size() == 1 && targets[0].k == Target::INDEX &&
                     targets[0].obj.k == Operand::LOCAL && targets[0].key.k == Operand::CONST &&
                     targets[0].key.c.tt == T_STRING;
  std::unique_ptr<SAssign> s = field ? std::make_unique<SSetField>() : std::make_unique<SAssign>();
  s->targets = std::move(targets);
  s->exprs = std::move(exprs);
  return s;
}

int SAssign::place(int t) {
  int cur = t;
  int m = t + 1;
  for (auto& tg : targets) {
    if (tg.k == Target::INDEX) {
      tg.tmp = cur;
      m = std::max(m, placeop(tg.obj, cur));
      m = std::max(m, placeop(tg.key, cur + 1));
      cur += 2;
    }
  }
  rhs = cur;
  for (size_t i = 0; i < exprs.size(); i++) m = std::max(m, exprs[i]->place(cur + int(i)));
  return std::max(m, cur + int(std::max(targets.size(), exprs.size())));
}

Flow SIf::exec(Frame& f) {
  // The first condition apart: most `if's have no `elseif'.
  if (conds[0]->test(f)) return blocks[0]->exec(f);
  for (size_t i = 1; i < conds.size(); i++)
    if (conds[i]->test(f)) return blocks[i]->exec(f);
  if (orelse) return orelse->exec(f);
  return F_NORMAL;
}

Flow SWhile::exec(Frame& f) {
  while (cond->test(f)) {
    Flow r = body->exec(f);
    if (r == F_BREAK) break;
    if (r == F_RETURN) return r;
  }
  return F_NORMAL;
}

Flow SRepeat::exec(Frame& f) {
  for (;;) {
    Flow r = body->exec(f);
    if (r == F_BREAK) break;
    if (r == F_RETURN) return r;
    if (cond->test(f)) break;
  }
  return F_NORMAL;
}

Flow SForNum::exec(Frame& f) {
  lua_State* L = f.L;
  Value* v = f.base + slot;
  double i0, lim, st = 1;
  init->eval(f, v);
  limit->eval(f, v + 1);
  if (step) step->eval(f, v + 2);
  if (!tonumber(v[0], &i0)) runerror(L, "`for' initial value must be a number");
  if (!tonumber(v[1], &lim)) runerror(L, "`for' limit must be a number");
  if (step && !tonumber(v[2], &st)) runerror(L, "`for' step must be a number");
  *v = Value::num(i0);
  for (;;) {
    if (v->tt != T_NUMBER) runerror(L, "`for' index must be a number");
    double i = v->n;
    if (st > 0 ? i > lim : i < lim) break;
    Flow r = body->exec(f);
    if (r == F_BREAK) break;
    if (r == F_RETURN) return r;
    if (v->tt != T_NUMBER) runerror(L, "`for' index must be a number");
    v->n += st;
  }
  return F_NORMAL;
}
int SForNum::place(int t) {
  int m = std::max(init->place(t), limit->place(t + 1));
  if (step) m = std::max(m, step->place(t + 2));
  return std::max(m, t + 3);
}

Flow SForIn::exec(Frame& f) {
  Value* v = f.base + slot;
  tab->eval(f, v);
  if (v->tt != T_TABLE) runerror(f.L, "`for' table must be a table");
  // As in 4.0 each step goes on from the loop's key variable, as the body
  // left it: a key the table does not have (a NaN too) is an error.
  for (bool first = true;; first = false) {
    if (v->tt != T_TABLE) break;
    if (!tnext(f.L, v->tab(), first ? Value() : v[1], v + 1, v + 2)) break;
    Flow r = body->exec(f);
    if (r == F_BREAK) break;
    if (r == F_RETURN) return r;
  }
  return F_NORMAL;
}

Flow SReturn::exec(Frame& f) {
  if (local >= 0) {  // `return x' with x a local: the caller takes it from its slot
    f.nret = 1;
    f.retslot = local;
    return F_RETURN;
  }
  if (single) {  // `return e' with e giving one value
    single->eval(f, f.base + first);
    f.nret = 1;
    f.retslot = first;
    return F_RETURN;
  }
  return many(f);
}
Flow SReturn::many(Frame& f) {
  int n = int(exprs.size());
  int total = n;
  for (int i = 0; i < n; i++) {
    Expr* e = exprs[size_t(i)].get();
    if (i == n - 1 && lastmulti)
      total = n - 1 + e->evalmulti(f);
    else
      e->eval(f, f.base + first + i);
  }
  f.nret = total;
  f.retslot = first;
  return F_RETURN;
}
int SReturn::place(int t) {
  first = t;
  int m = t + int(exprs.size());
  for (size_t i = 0; i < exprs.size(); i++) m = std::max(m, exprs[i]->place(t + int(i)));
  lastmulti = !exprs.empty() && exprs.back()->ismulti();
  single = exprs.size() == 1 && !lastmulti ? exprs[0].get() : nullptr;
  auto* l = dynamic_cast<ELocal*>(single);
  local = l ? l->slot : -1;
  return m;
}

}  // namespace lua40
