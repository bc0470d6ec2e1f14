// Recursive-descent compiler from Lua 4.0 source to the syntax tree of
// lnodes.h. Names are resolved here: locals become stack slots (a local
// of an enclosing function is only reachable as a %upvalue copy), other
// names are globals.
#include <algorithm>
#include <cstdlib>

#include "lua40/llex.h"
#include "lua40/lnodes.h"

namespace lua40 {

namespace {

// newlocal refuses a 201st active local in one function. Its error text spells out the number, so
// the two must change together.
constexpr int kMaxLocals = 200;
// upvalue() refuses a 33rd distinct %name in one function. Repeating a %name that was already
// recorded reuses its index and does not count again.
constexpr int kMaxUpvalues = 32;
// enter() counts nested block and subexpr calls. Once the count passes 500, the parse stops with
// an error, which bounds the parser's own recursion.
constexpr int kMaxLevels = 500;
// Evaluating a tree recurses once per level of it, and long left-leaning
// chains (`a + b + c ...`, `t.a.b.c ...`, `f()()()`) are built in a loop, so
// their height is bounded here, well within a 1 MB thread stack.
constexpr int kMaxTreeDepth = 1000;
// Integer constants up to this size are immediate operands in 4.0.
constexpr double kMaxImmediate = 33554431;
// Stack slots one function may use.
constexpr int kMaxStack = 250;

// Holds the state of one function being compiled. Each FuncState lives on the stack frame of
// body() or compile(), and prev links it to the function that encloses it. Parser::fs points at
// the innermost one only while that frame runs.
struct FuncState {
  FuncState* prev = nullptr;
  Proto* p = nullptr;
  // The index of an entry is its stack slot. The int is the line where the local was declared,
  // later copied to locvars together with the line where it ended.
  std::vector<std::pair<TString*, int>> actvars;  // name, start line
  // The index of a name is its upvalue index. It runs parallel to p->upexprs, which holds the
  // expression that supplies each value.
  std::vector<TString*> upnames;
  // Counts the loop bodies being parsed in this function only. block() refuses `break` while it is
  // zero, so a loop in an enclosing function does not count.
  int loops = 0;
};

struct Parser {
  Lexer lx;
  FuncState* fs = nullptr;
  // The current nesting depth, raised by enter() and lowered by leave().
  int levels = 0;
  // Interned once in the constructor and shared by every Proto that newproto makes.
  TString* source;

  Parser(lua_State* L, const char* b, size_t n, const char* src) : lx(L, b, n, src) {
    source = newstr(L, lx.source.c_str());
  }

  lua_State* L() { return lx.L; }

  // ---- helpers
  void enter() {
    // The increment comes before the test, so the 501st nested level is the first one refused.
    if (++levels > kMaxLevels) lx.error("chunk has too many syntax levels");
  }
  void leave() { levels--; }

  // A missing name reads `<name> expected`. A missing `)` reads "`)' expected".
  [[noreturn]] void expected(int tok) {
    // Token classes are written bare, symbols and words between quotes.
    if (tok == TK_NAME || tok == TK_EOS) lx.error(tokenname(tok) + " expected");
    lx.error("`" + tokenname(tok) + "' expected");
  }
  // Character tokens below 256 are their own byte. Reserved words and multi-byte symbols come from
  // tokenspelling, and a code with no spelling gives "?".
  std::string tokenname(int tok) {
    if (tok == TK_NAME) return "<name>";
    if (tok == TK_EOS) return "<eof>";
    if (tok < 256) return std::string(1, char(tok));
    const char* spelling = tokenspelling(tok);
    return spelling ? spelling : "?";
  }
  // Only tests the current token; it does not consume it.
  void check(int tok) {
    if (lx.cur.t != tok) expected(tok);
  }
  void checknext(int tok) {
    check(tok);
    lx.next();
  }
  bool testnext(int tok) {
    if (lx.cur.t == tok) {
      lx.next();
      return true;
    }
    return false;
  }
  void checkmatch(int what, int who, int where) {
    if (lx.cur.t != what) {
      if (where == lx.line)
        expected(what);
      else
        lx.error("`" + tokenname(what) + "' expected (to close `" + tokenname(who) +
                 "' at line " + std::to_string(where) + ")");
    }
    lx.next();
  }
  TString* strcheckname() {
    check(TK_NAME);
    TString* s = lx.cur.str;
    lx.next();
    return s;
  }
  // Appends to the current function's string list on every call, so a name used twice is listed
  // twice.
  TString* conststr(TString* s) {
    fs->p->strings.push_back(s);
    return s;
  }

  // ---- scopes
  int nactive() const { return int(fs->actvars.size()); }
  // Each active local takes one stack slot, so maxstack rises to the active count. For example,
  // the third local makes it at least 3.
  void newlocal(TString* name) {
    if (nactive() >= kMaxLocals) lx.error("too many local variables (limit=200)");
    conststr(name);
    fs->actvars.push_back({name, lx.line});
    fs->p->maxstack = std::max(fs->p->maxstack, nactive());
  }
  // Pops the locals above `to`, newest first, and records each with its slot, its start line and
  // lx.lastline as its end line. With a and b active and to = 0, b is recorded at slot 1, then a
  // at slot 0.
  void removelocals(int to) {
    while (nactive() > to) {
      auto& v = fs->actvars.back();
      fs->p->locvars.push_back({v.first, nactive() - 1, v.second, lx.lastline});
      fs->actvars.pop_back();
    }
  }
  // Searches from the newest entry, so a later local of the same name shadows an earlier one.
  // Names are compared as pointers, which works because strings are interned. Returns the slot, or
  // -1 if the name is not found.
  static int findlocal(FuncState* f, TString* name) {
    for (int i = int(f->actvars.size()) - 1; i >= 0; i--)
      if (f->actvars[size_t(i)].first == name) return i;
    return -1;
  }

  // A local of the current function becomes an ELocal. A local of any enclosing function is an
  // error, because only %name can reach it. Any other name is a global, and its name is recorded
  // in the function's strings.
  ExprP singlevar(TString* name) {
    int slot = findlocal(fs, name);
    if (slot >= 0) return std::make_unique<ELocal>(slot, name);
    for (FuncState* f = fs->prev; f; f = f->prev)
      if (findlocal(f, name) >= 0)
        lx.error("cannot access a variable in outer scope");
    conststr(name);
    return std::make_unique<EGlobal>(name);
  }

  // `%name': the nearest function with a local of that name must be the
  // enclosing one; with none, the global is copied.
  ExprP upvalue(TString* name) {
    // level counts how many functions outward the owner of the local is: 0 is the current
    // function, 1 the one that encloses it.
    int level = 0;
    FuncState* owner = fs;
    while (owner && findlocal(owner, name) < 0) {
      owner = owner->prev;
      level++;
    }
    // A null owner means no function has a local with this name, so the global is copied. That
    // needs an enclosing function, so `%x` in the main chunk fails here.
    if (!owner && !fs->prev) lx.error("cannot access upvalue in main");
    // Only level 1 passes. For `function f() local a; function g() return %a end end`, the level
    // is 1. Naming a local of the current function (level 0) or of a function further out (level 2
    // or more) fails.
    if (owner && level != 1)
      lx.error("upvalue must be global or local to immediately outer scope");
    for (size_t i = 0; i < fs->upnames.size(); i++)
      if (fs->upnames[i] == name) return std::make_unique<EUpval>(int(i), name);
    if (int(fs->upnames.size()) >= kMaxUpvalues) {
      // Reported once the name is behind the reader: the token after it.
      lx.next();
      lx.error("too many upvalues (limit=32)");
    }
    // The source expression is evaluated in the enclosing function: either its local slot or a
    // global there. For that reason a global's name is also recorded in the parent's strings.
    ExprP src;
    if (owner) {
      src = std::make_unique<ELocal>(findlocal(owner, name), name);
    } else {
      src = std::make_unique<EGlobal>(name);
      fs->prev->p->strings.push_back(name);
    }
    conststr(name);
    fs->upnames.push_back(name);
    fs->p->upexprs.push_back(std::move(src));
    return std::make_unique<EUpval>(int(fs->upnames.size()) - 1, name);
  }

  // n is a count of stack slots. Above 250 the compile fails; otherwise maxstack is raised to at
  // least n.
  void need(int n) {
    if (n > kMaxStack) lx.error("function or expression too complex");
    fs->p->maxstack = std::max(fs->p->maxstack, n);
  }

  // Records that node n holds a subtree of height kid; refuses trees too
  // tall to run.
  void nest(Expr* n, int kid) {
    // Only a taller child raises the node. A node's depth stays one more than its tallest child,
    // so children of heights 3 and 5 leave the node at 6.
    if (kid >= n->depth) {
      checknest(kid);
      n->depth = kid + 1;
    }
  }
  // Whether a node may have a child of height kid.
  void checknest(int kid) {
    // Refuses a child of height 1000 or more, so no node can reach a depth above 1000.
    if (kid + 1 > kMaxTreeDepth) lx.error("function or expression too complex");
  }
  // Returns the tallest expression in v, or 0 for an empty argument list.
  static int height(const std::vector<ExprP>& v) {
    int h = 0;
    for (const auto& e : v) h = std::max(h, e->depth);
    return h;
  }

  // ---- functions
  Proto* newproto(int line) {
    // Tagged as a proto and registered with the collector, which counts sizeof(Proto) toward the
    // allocated bytes.
    auto* p = new Proto();
    p->tt = T_PROTO;
    p->source = source;
    p->linedefined = line;
    link_gc(L(), p, sizeof(Proto));
    return p;
  }

  // Parses from `(` to the `end` that closes the function. The new FuncState becomes fs for the
  // duration, and the new proto is already in the parent's children. A method gets `self` as its
  // first parameter, and `...` must be the last parameter. The locals are then recorded and fs is
  // restored.
  Proto* body(bool needself, int line) {
    FuncState nfs;
    nfs.prev = fs;
    nfs.p = newproto(line);
    fs->p->children.push_back(nfs.p);
    fs = &nfs;
    checknext('(');
    if (needself) newlocal(newstr(L(), "self"));
    if (lx.cur.t != ')') {
      for (;;) {
        if (lx.cur.t == TK_DOTS) {
          lx.next();
          nfs.p->vararg = true;
          break;
        }
        // `...` ends the list, because the loop breaks right after it.
        if (lx.cur.t != TK_NAME) lx.error("<name> or `...' expected");
        newlocal(strcheckname());
        if (!testnext(',')) break;
      }
    }
    // Counts `self` and the named parameters but not `arg`. For `function t:m(a, ...)`, nparams is
    // 2 and `arg` takes slot 2.
    nfs.p->nparams = nactive();
    if (nfs.p->vararg) newlocal(newstr(L(), "arg"));
    checknext(')');
    nfs.p->body = block();
    // line is the line of `function`, so an unclosed body is reported against the place where it
    // opened.
    checkmatch(TK_END, TK_FUNCTION, line);
    removelocals(0);
    fs = nfs.prev;
    return nfs.p;
  }

  // ---- expressions
  std::vector<ExprP> explist1() {
    // At least one expression; each further one follows a comma.
    std::vector<ExprP> v;
    v.push_back(expr());
    while (testnext(',')) v.push_back(expr());
    return v;
  }

  // The three call forms: `f(...)` with zero or more arguments, `f{...}` with one table, and
  // `f"s"` with one string.
  std::vector<ExprP> funcargs() {
    std::vector<ExprP> args;
    int line = lx.line;
    switch (lx.cur.t) {
      case '(': {
        // A `(` on a later line than the token before it is refused. This way `a = f` followed by
        // a line starting with `(g)()` is an error rather than being silently read as a call.
        if (line != lx.lastline) lx.error("ambiguous syntax (function call x new statement)");
        lx.next();
        if (lx.cur.t != ')') args = explist1();
        checkmatch(')', '(', line);
        break;
      }
      case '{': args.push_back(constructor()); break;
      case TK_STRING:
        args.push_back(std::make_unique<EConst>(Value::obj(conststr(lx.cur.str))));
        lx.next();
        break;
      default: lx.error("function arguments expected");
    }
    return args;
  }

  ExprP constructor() {
    auto t = std::make_unique<ETable>();
    t->line = lx.line;
    int line = lx.line;
    checknext('{');
    // A list part and a record part, either first, split by `;'; either may
    // be empty.
    const int first = constructorpart(*t);
    // Trace: `{1; x=1}` gives 1 then 2 and is accepted. `{1; 2}` gives 1 twice and fails. `{;;}`
    // gives `;` twice and fails. `{;}` gives `;` then `}` and is accepted.
    if (testnext(';') && constructorpart(*t) == first) lx.error("invalid constructor syntax");
    checkmatch('}', '{', line);
    return t;
  }

  // Items of one kind up to `;' or `}'; returns 1 (list), 2 (record) or,
  // for an empty part, the token that ends it, so that two parts of one
  // kind, `;;' included, are told apart from valid pairs.
  int constructorpart(ETable& t) {
    // An empty part returns the byte of `;` or `}`, which can never equal 1 or 2.
    if (lx.cur.t == ';' || lx.cur.t == '}') return lx.cur.t;
    // The first item fixes the kind for the whole part. Either `[` or a name directly followed by
    // `=` starts a record part, and every later item is parsed as that kind.
    const bool record = lx.cur.t == '[' || (lx.cur.t == TK_NAME && lx.lookahead() == '=');
    for (;;) {
      ETable::Item it;
      if (!record) {
        it.val = expr();
        // npos counts the positional items only.
        t.npos++;
      } else if (lx.cur.t == '[') {
        lx.next();
        it.key = expr();
        checknext(']');
        checknext('=');
        it.val = expr();
      } else {
        if (lx.cur.t != TK_NAME) lx.error("<name> or `[' expected");
        it.key = std::make_unique<EConst>(Value::obj(conststr(lx.cur.str)));
        lx.next();
        checknext('=');
        it.val = expr();
      }
      nest(&t, it.val->depth);
      if (it.key) nest(&t, it.key->depth);
      t.items.push_back(std::move(it));
      // A comma directly before `;` or `}` is allowed, so `{1, 2,}` is valid.
      if (!testnext(',') || lx.cur.t == ';' || lx.cur.t == '}') break;
    }
    return record ? 2 : 1;
  }

  // Locals and constants are tagged with their slot or value so that consumers can use them
  // directly. Any other expression keeps the default kind. The subtree is stored in every case.
  static Operand operand(ExprP e) {
    Operand o;
    if (auto* l = dynamic_cast<ELocal*>(e.get())) {
      o.k = Operand::LOCAL;
      o.slot = l->slot;
    } else if (auto* c = dynamic_cast<EConst*>(e.get())) {
      o.k = Operand::CONST;
      o.c = c->c;
    }
    o.e = std::move(e);
    return o;
  }

  ExprP primaryexp() {
    switch (lx.cur.t) {
      // A plain name is resolved by singlevar.
      case TK_NAME: return namedvar(&Parser::singlevar);
      case '%': {
        lx.next();
        check(TK_NAME);
        // `%name` is resolved by upvalue, which needs the name as the current token.
        return namedvar(&Parser::upvalue);
      }
      case '(': {
        // As in 4.0, a parenthesized call keeps all its results.
        lx.next();
        // No wrapper node is made: the inner expression itself is returned.
        ExprP e = expr();
        checknext(')');
        return e;
      }
      default: lx.error("<expression> expected");
    }
  }

  // Resolves the current name (errors quote it as the last token) and
  // moves past it.
  ExprP namedvar(ExprP (Parser::*resolve)(TString*)) {
    ExprP e = (this->*resolve)(lx.cur.str);
    lx.next();
    return e;
  }

  // Each suffix wraps the previous expression as its child. For example, `a.b[c]:m(1)` builds an
  // index, then an index, then a method call. A parenthesized primary returns early and takes no
  // suffix.
  ExprP suffixedexp() {
    if (lx.cur.t == '(') return primaryexp();  // `(e)' takes no suffix
    ExprP e = primaryexp();
    for (;;) {
      int line = lx.line;
      switch (lx.cur.t) {
        case '.': {
          lx.next();
          // The height is taken before e is moved into the operand, and it is checked before the
          // new node is built.
          const int depth = e->depth;
          checknest(depth);
          Operand obj = operand(std::move(e));
          Operand key = operand(std::make_unique<EConst>(Value::obj(conststr(strcheckname()))));
          // The node is built from the object's kind and the key operand.
          auto ix = newindex(obj.k, key);
          ix->line = line;
          nest(ix.get(), depth);
          ix->obj = std::move(obj);
          ix->key = std::move(key);
          e = std::move(ix);
          break;
        }
        case '[': {
          lx.next();
          const int depth = e->depth;
          checknest(depth);
          Operand obj = operand(std::move(e));
          Operand key = operand(expr());
          auto ix = newindex(obj.k, key);
          ix->line = line;
          nest(ix.get(), depth);
          nest(ix.get(), key.e->depth);
          ix->obj = std::move(obj);
          ix->key = std::move(key);
          checknext(']');
          e = std::move(ix);
          break;
        }
        // A method call: the receiver becomes self, and the method name is interned as a string of
        // the function.
        case ':': {
          lx.next();
          auto c = std::make_unique<ECall>();
          c->line = line;
          c->method = conststr(strcheckname());
          nest(c.get(), e->depth);
          c->self = operand(std::move(e));
          c->args = funcargs();
          nest(c.get(), height(c->args));
          e = std::move(c);
          break;
        }
        case '(':
        case TK_STRING:
        case '{': {
          auto c = std::make_unique<ECall>();
          c->line = line;
          nest(c.get(), e->depth);
          c->fn = std::move(e);
          c->args = funcargs();
          nest(c.get(), height(c->args));
          e = std::move(c);
          break;
        }
        default: return e;
      }
    }
  }

  // Literals, constructors and function expressions come from here; anything else is a suffixed
  // expression.
  ExprP simpleexp() {
    switch (lx.cur.t) {
      case TK_NUMBER: {
        double d = lx.cur.num;
        lx.next();
        return std::make_unique<EConst>(Value::num(d));
      }
      case TK_STRING: {
        TString* s = conststr(lx.cur.str);
        lx.next();
        return std::make_unique<EConst>(Value::obj(s));
      }
      case TK_NIL: lx.next(); return std::make_unique<EConst>(Value());
      case '{': return constructor();
      case TK_FUNCTION: {
        int line = lx.line;
        lx.next();
        Proto* p = body(false, line);
        return std::make_unique<EFunc>(p);
      }
      default: return suffixedexp();
    }
  }

  // Returns an operator code and two priorities. The loop continues while the left priority
  // exceeds the limit, and the right priority is the limit for the right operand. For `..` (5, 4),
  // `a..b..c` becomes `a..(b..c)`. For `+` (6, 6), `a+b+c` becomes `(a+b)+c`. Codes 100 to 102 are
  // tags tested in subexpr.
  static int binop(int t, int* left, int* right) {
    switch (t) {
      case TK_OR: *left = *right = 1; return 100;
      case TK_AND: *left = *right = 2; return 101;
      case '<': *left = *right = 3; return C_LT;
      case '>': *left = *right = 3; return C_GT;
      case TK_LE: *left = *right = 3; return C_LE;
      case TK_GE: *left = *right = 3; return C_GE;
      case TK_EQ: *left = *right = 3; return C_EQ;
      case TK_NE: *left = *right = 3; return C_NE;
      case TK_CONCAT: *left = 5; *right = 4; return 102;
      case '+': *left = *right = 6; return 200 + TM_ADD;
      case '-': *left = *right = 6; return 200 + TM_SUB;
      case '*': *left = *right = 7; return 200 + TM_MUL;
      case '/': *left = *right = 7; return 200 + TM_DIV;
      case '^': *left = 10; *right = 9; return 200 + TM_POW;
      default: return -1;
    }
  }

  // A unary operand is parsed with limit 8, so only `^` (left priority 10) binds tighter. `-x^2`
  // is `-(x^2)`, while `not a == b` is `(not a) == b`.
  ExprP subexpr(int limit) {
    enter();
    ExprP e;
    int line = lx.line;
    if (lx.cur.t == TK_NOT || lx.cur.t == '-') {
      int op = lx.cur.t;
      lx.next();
      ExprP a = subexpr(8);
      const int da = a->depth;
      if (op == TK_NOT) {
        auto n = std::make_unique<ENot>();
        nest(n.get(), da);
        n->a = std::move(a);
        e = std::move(n);
      } else if (auto* c = dynamic_cast<EConst*>(a.get()); c && c->c.tt == T_NUMBER) {
        // Folds the negation of a number constant into a constant.
        e = std::make_unique<EConst>(Value::num(c->c.n == 0 ? 0.0 : -c->c.n));  // `-0' is 0
      } else {
        auto n = std::make_unique<ENeg>();
        nest(n.get(), da);
        n->a = operand(std::move(a));
        e = std::move(n);
      }
    } else {
      e = simpleexp();
    }
    // A node that set its own line keeps it; any other takes the line where the expression began.
    e->line = e->line ? e->line : line;
    int left, right, op;
    // Chains of the same priority grow in this loop, not by recursion, so their height is bounded
    // only by nest.
    while ((op = binop(lx.cur.t, &left, &right)) >= 0 && left > limit) {
      int oline = lx.line;
      lx.next();
      ExprP b = subexpr(right);
      // The tallest child is measured before the children are moved into the new node.
      const int kids = std::max(e->depth, b->depth);
      if (op == 100) {
        auto n = std::make_unique<EOr>();
        n->a = std::move(e);
        n->b = std::move(b);
        e = std::move(n);
      } else if (op == 101) {
        auto n = std::make_unique<EAnd>();
        n->a = std::move(e);
        n->b = std::move(b);
        e = std::move(n);
      } else if (op == 102) {
        auto n = std::make_unique<EConcat>();
        n->a = operand(std::move(e));
        n->b = operand(std::move(b));
        e = std::move(n);
      } else if (op >= 200) {
        int aop = op - 200;
        // `x - k' with a small integer constant k is `x + (-k)', as 4.0
        // compiles it: a tag method sees the "add" event with -k.
        if (auto* c = dynamic_cast<EConst*>(b.get());
            c && aop == TM_SUB && c->c.tt == T_NUMBER && c->c.n >= -kMaxImmediate &&
            c->c.n <= kMaxImmediate && c->c.n == double(int32_t(c->c.n))) {
          aop = TM_ADD;
          // Writing `0.0 - n` gives -5 for 5, and +0 rather than -0 for 0. The test accepts only
          // integers within the immediate range, so `x - 0.5` stays a subtraction.
          c->c.n = 0.0 - c->c.n;
        }
        e = newarith(aop, operand(std::move(e)), operand(std::move(b)));
      } else {
        e = newcmp(op, operand(std::move(e)), operand(std::move(b)));
      }
      // The operator's own line, not the line of the left operand.
      e->line = oline;
      nest(e.get(), kids);
    }
    leave();
    return e;
  }

  // Limit 0 accepts every binary operator, since every left priority is at least 1.
  ExprP expr() { return subexpr(0); }

  // ---- statements
  bool blockfollow() const {
    // These tokens end a block and are not consumed; the caller matches them.
    switch (lx.cur.t) {
      case TK_ELSE:
      case TK_ELSEIF:
      case TK_END:
      case TK_UNTIL:
      case TK_EOS: return true;
      default: return false;
    }
  }

  // Locals declared in the block are active from their statement to the block's end, and are then
  // recorded and removed down to base. `return` and `break` must be the last statement. Each
  // statement not placed yet is placed at the active count, and its slot use is checked. A `;`
  // after any statement is optional.
  std::unique_ptr<Block> block() {
    enter();
    int base = nactive();
    auto b = std::make_unique<Block>();
    bool last = false;
    while (!last && !blockfollow()) {
      int line = lx.line;
      StatP s;
      if (lx.cur.t == TK_RETURN) {
        lx.next();
        auto r = std::make_unique<SReturn>();
        // As in 4.0, a bare `return' must end its block: `return;' is an error.
        if (!blockfollow()) r->exprs = explist1();
        s = std::move(r);
        last = true;
      } else if (lx.cur.t == TK_BREAK) {
        // loops is kept per function, so a `break` inside a function nested in a loop is refused.
        if (fs->loops == 0) lx.error("no loop to break");
        lx.next();
        s = std::make_unique<SBreak>();
        last = true;
      } else {
        s = statement();
      }
      s->line = line;
      // place() returns the number of slots the statement needs. Statements that placed themselves
      // before declaring their names set `placed` to skip this.
      if (!s->placed) need(s->place(nactive()));
      b->stats.push_back(std::move(s));
      testnext(';');
    }
    removelocals(base);
    leave();
    return b;
  }

  // The loop count is raised only while the body is parsed.
  std::unique_ptr<Block> loopblock() {
    fs->loops++;
    auto b = block();
    fs->loops--;
    return b;
  }

  StatP statement() {
    int line = lx.line;
    switch (lx.cur.t) {
      case TK_IF: {
        auto s = std::make_unique<SIf>();
        lx.next();
        // Each condition is placed as soon as it is parsed, at the active count at that point.
        // Setting `placed` stops block() from placing the statement again.
        s->placed = true;
        s->conds.push_back(expr());
        need(s->conds.back()->place(nactive()));
        checknext(TK_THEN);
        s->blocks.push_back(block());
        while (lx.cur.t == TK_ELSEIF) {
          lx.next();
          s->conds.push_back(expr());
          need(s->conds.back()->place(nactive()));
          checknext(TK_THEN);
          s->blocks.push_back(block());
        }
        if (testnext(TK_ELSE)) s->orelse = block();
        checkmatch(TK_END, TK_IF, line);
        return s;
      }
      case TK_WHILE: {
        auto s = std::make_unique<SWhile>();
        lx.next();
        s->cond = expr();
        checknext(TK_DO);
        s->body = loopblock();
        checkmatch(TK_END, TK_WHILE, line);
        return s;
      }
      case TK_DO: {
        lx.next();
        auto s = std::make_unique<SDo>();
        s->body = block();
        checkmatch(TK_END, TK_DO, line);
        return s;
      }
      case TK_REPEAT: {
        lx.next();
        auto s = std::make_unique<SRepeat>();
        s->body = loopblock();
        checkmatch(TK_UNTIL, TK_REPEAT, line);
        // The body's block has already removed its locals, so the `until` condition cannot see
        // them.
        s->cond = expr();
        return s;
      }
      case TK_FOR: return forstat(line);
      case TK_FUNCTION: return funcstat(line);
      // The names become active only after the expressions are parsed, so `local x = x` reads the
      // outer x. The statement is placed at the first new slot, while none of its names is active
      // yet.
      case TK_LOCAL: {
        lx.next();
        auto s = std::make_unique<SLocal>();
        s->first = nactive();
        std::vector<TString*> names;
        do {
          names.push_back(strcheckname());
        } while (testnext(','));
        if (testnext('=')) s->exprs = explist1();
        s->nvars = int(names.size());
        need(s->place(s->first));
        s->placed = true;
        for (TString* n : names) newlocal(n);
        return s;
      }
      default: return exprstat();
    }
  }

  // Numeric form: the loop variable takes slot base. Generic form: a hidden `(for state)` local at
  // base, then the two names at base+1 and base+2. Since `(for state)` is not a valid name, the
  // source cannot refer to it. In both forms the start expressions cannot see the loop variables.
  StatP forstat(int line) {
    lx.next();
    TString* n1 = strcheckname();
    int base = nactive();
    if (lx.cur.t == '=') {
      lx.next();
      auto s = std::make_unique<SForNum>();
      s->init = expr();
      checknext(',');
      s->limit = expr();
      if (testnext(',')) s->step = expr();
      checknext(TK_DO);
      s->slot = base;
      need(s->place(base));
      s->placed = true;
      newlocal(n1);
      s->body = loopblock();
      checkmatch(TK_END, TK_FOR, line);
      // Drops the loop variable that the body block did not own.
      removelocals(base);
      return s;
    }
    if (lx.cur.t == ',') {
      lx.next();
      TString* n2 = strcheckname();
      checknext(TK_IN);
      auto s = std::make_unique<SForIn>();
      s->tab = expr();
      checknext(TK_DO);
      s->slot = base;
      need(s->place(base));
      s->placed = true;
      newlocal(newstr(L(), "(for state)"));
      newlocal(n1);
      newlocal(n2);
      s->body = loopblock();
      checkmatch(TK_END, TK_FOR, line);
      removelocals(base);
      return s;
    }
    lx.error("`=' or `,' expected");
  }

  // Supports one level only: `function a.b.c` is not parsed. With `.` or `:` the target is an
  // index of the first name, and `:` adds `self`. The result is an assignment with one target
  // whose value is the function.
  StatP funcstat(int line) {
    lx.next();
    check(TK_NAME);
    ExprP target = namedvar(&Parser::singlevar);
    // One level only: `function a.b' or `function a:b'.
    bool method = false;
    TString* last = nullptr;
    if (lx.cur.t == '.' || lx.cur.t == ':') {
      method = lx.cur.t == ':';
      lx.next();
      last = conststr(strcheckname());
    }
    Proto* p = body(method, line);
    auto s = std::make_unique<SAssign>();
    Target t;
    if (last) {
      t.k = Target::INDEX;
      t.obj = operand(std::move(target));
      t.key = operand(std::make_unique<EConst>(Value::obj(last)));
    } else if (auto* l = dynamic_cast<ELocal*>(target.get())) {
      t.k = Target::LOCAL;
      t.slot = l->slot;
      t.name = l->nm;
    } else {
      t.k = Target::GLOBAL;
      // singlevar returns only an ELocal or an EGlobal, so this cast holds.
      t.name = static_cast<EGlobal*>(target.get())->nm;
    }
    s->targets.push_back(std::move(t));
    s->exprs.push_back(std::make_unique<EFunc>(p));
    return s;
  }

  // Only a local, a global or an index can be assigned; anything else, such as a call, fails with
  // "syntax error". The index's operands are moved out of the node.
  Target totarget(ExprP e) {
    Target t;
    if (auto* l = dynamic_cast<ELocal*>(e.get())) {
      t.k = Target::LOCAL;
      t.slot = l->slot;
      t.name = l->nm;
    } else if (auto* g = dynamic_cast<EGlobal*>(e.get())) {
      t.k = Target::GLOBAL;
      t.name = g->nm;
    } else if (auto* ix = dynamic_cast<EIndex*>(e.get())) {
      t.k = Target::INDEX;
      t.obj = std::move(ix->obj);
      t.key = std::move(ix->key);
    } else {
      lx.error("syntax error");
    }
    return t;
  }

  StatP exprstat() {
    // A statement must start with a name or `%`, so `(f)()` used as a statement fails here.
    if (lx.cur.t != TK_NAME && lx.cur.t != '%') lx.error("<statement> expected");
    ExprP e = suffixedexp();
    // A call becomes a call statement. Anything else starts an assignment list such as `a, t.x =
    // 1, 2`.
    if (dynamic_cast<ECall*>(e.get())) {
      auto s = std::make_unique<SCall>();
      s->call = std::move(e);
      return s;
    }
    std::vector<Target> targets;
    targets.push_back(totarget(std::move(e)));
    while (testnext(',')) targets.push_back(totarget(suffixedexp()));
    checknext('=');
    return newassign(std::move(targets), explist1());
  }
};

}  // namespace

Proto* compile(lua_State* L, const char* buf, size_t len, const char* source) {
  Parser ps(L, buf, len, source);
  FuncState fs;
  fs.p = ps.newproto(0);
  ps.fs = &fs;
  // The chunk is rooted on the stack while it is being built.
  checkstack(L, L->top + 1);
  *L->top++ = Value::obj(fs.p);
  // Every parse function expects lx.cur to hold the current token, so the first token is read
  // before parsing starts.
  ps.lx.next();
  fs.p->body = ps.block();
  // A block also stops at `end`, `else` or `until`, so a stray one at the top level gives "<eof>
  // expected".
  if (ps.lx.cur.t != TK_EOS) ps.lx.error("<eof> expected");
  ps.removelocals(0);
  L->top--;
  return fs.p;
}

}  // namespace lua40
