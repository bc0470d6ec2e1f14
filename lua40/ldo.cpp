// Calls, errors and tag-method dispatch.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "lua40/lcall.h"

namespace lua40 {

namespace {
// Extra C-stack bytes that enter_deep allows while the error handler runs.
constexpr uintptr_t kHandlerBudget = 512u << 10;  // extra room for the error handler
constexpr const char* kBreakRunText =
    "luaD_breakrun : error raised with no protected call active. Unable to recover !";

// While the handler runs, nprotected is raised so its errors throw LuaError and never reach the
// unprotected path of throwstatus. stack_last is also extended into the reserve. The destructor
// puts top and stack_last back whether the handler returns or throws.
struct HandlerGuard {
  lua_State* L;
  Value* top;
  Value* stack_last;
  explicit HandlerGuard(lua_State* st) : L(st), top(st->top), stack_last(st->stack_last) {
    L->inhandler = true;
    L->nprotected++;
    L->stack_last = L->stack + L->stacksize + kStackReserve;
  }
  ~HandlerGuard() {
    L->inhandler = false;
    L->nprotected--;
    L->top = top;
    L->stack_last = stack_last;
  }
};

void callhandler(lua_State* L, const char* msg) {
  // An error raised inside the handler, or while the state is closing, does not call the handler
  // again.
  if (L->inhandler || L->closing) return;
  HandlerGuard g(L);
  // The handler is read raw from the globals table, so no getglobal tag method runs.
  const Value* h = tgetstr(L->globals, newstr(L, LUA_ERRORMESSAGE));
  if (!h->isfunc()) return;
  Value* func = L->top;
  // If even the reserve cannot hold the call, the handler is skipped without a word.
  if (func + 2 + LUA_MINSTACK > L->stack_last) return;
  func[0] = *h;
  func[1] = Value::obj(newstr(L, msg));
  L->top = func + 2;
  try {
    call(L, func, 1);
  } catch (const LuaError&) {
    // an error inside the handler is dropped
  }
}
}  // namespace

std::string chunkid(const char* source, size_t size) {
  // For an "=" source, up to size-1 bytes after the "=" are used as is.
  if (*source == '=') return std::string(source + 1, strnlen(source + 1, size - 1));
  if (*source == '@') {
    // A long file name keeps its end.
    const size_t keep = size - 13, len = std::strlen(++source);
    if (len > keep) return std::string("file `...") + (source + len - keep) + "'";
    return std::string("file `") + source + "'";
  }
  const size_t keep = size - 17;
  size_t len = std::strcspn(source, "\n");
  if (len > keep) len = keep;
  // "..." is added only when the source has more than the kept first line. For example, "x=1\ny=2"
  // gives string "x=1...".
  if (source[len] == '\0') return "string \"" + std::string(source, len) + "\"";
  return "string \"" + std::string(source, len) + "...\"";
}

[[noreturn]] void throwstatus(lua_State* L, int status) {
  // With no protected call active, the handler gets a fixed message and an int is thrown, which no
  // catch for LuaError here intercepts.
  if (L->nprotected > 0) throw LuaError{status};
  callhandler(L, kBreakRunText);
  throw 0;
}

void raise_error(lua_State* L, const char* msg, int status) {
  // A null message skips both the log and the handler and only unwinds.
  if (msg) {
    if (L->logsink) {
      L->logsink(L->logud, "\n/** LUA ERROR\n");
      L->logsink(L->logud, msg);
    }
    callhandler(L, msg);
  }
  throwstatus(L, status);
}

void runerror(lua_State* L, const std::string& msg) { raise_error(L, msg.c_str(), LUA_ERRRUN); }

void checkstack(lua_State* L, Value* need) {
  if (need > L->stack_last) runerror(L, "stack overflow");
}


// Calls tm with the given arguments above the current top; one result.
static void calltm(lua_State* L, const Value& tm, int nargs, const Value* args, Value* res) {
  Value* func = L->top;
  // Clears the pending call name so the frame callc builds for the tag method does not take a name
  // meant for another call.
  L->callname = L->callwhat = nullptr;
  checkstack(L, func + nargs + 1 + LUA_MINSTACK);
  func[0] = tm;
  for (int i = 0; i < nargs; i++) func[1 + i] = args[i];
  L->top = func + 1 + nargs;
  int n = call(L, func, nargs);
  // Only the first result is kept, or nil when there is none. It is copied before top drops back
  // to func, which discards the arguments and results.
  Value r = n > 0 ? func[0] : Value();
  L->top = func;
  if (res) *res = r;
}

// The limits, with the error handler's extra room; reached only when the
// plain limits are.
void enter_deep(lua_State* L, uintptr_t used) {
  uintptr_t budget = kCStackBudget + (L->inhandler ? kHandlerBudget : 0);
  // Inside the handler, the limits grow by 200 calls and kHandlerBudget bytes. A measured use of
  // 2^40 bytes or more is not counted as an overflow. A full CallInfo array also counts as
  // overflow.
  if (L->ncalls >= kMaxCalls + (L->inhandler ? 200 : 0) || (used > budget && used < (uintptr_t(1) << 40)) ||
      L->ci + 1 >= L->ci_end)
    runerror(L, "stack overflow");
}

// In the slot after the named parameters, with "n".
void packargs(lua_State* L, Value* base, int nargs, int np) {
  int nextra = nargs > np ? nargs - np : 0;
  // For example, nargs=5 and np=2 put a table {base[2], base[3], base[4], n=3} in base[2]. nargs=1
  // and np=3 set base[1] and base[2] to nil and put a table with n=0 in base[3].
  L->top = base + std::max(nargs, np);
  Table* t = newtable(L, uint32_t(nextra) + 1);
  for (int i = 0; i < nextra; i++) tsetnum(L, t, i + 1, base[np + i]);
  tsetstr(L, t, newstr(L, "n"), Value::num(nextra));
  // Padding runs after the copy loop, and base[np] is overwritten only after its value has gone
  // into the table.
  for (int i = nargs; i < np; i++) base[i] = Value();
  base[np] = Value::obj(t);
}

static int callc(lua_State* L, Value* func, int nargs) {
  enter(L);
  CallGuard<true> g(L);
  CClosure* c = func->ccl();
  Value* base = func + 1;
  checkstack(L, base + nargs + c->nup + LUA_MINSTACK);
  // Upvalues follow the arguments, so a C function finds its upvalues last on its stack.
  for (int i = 0; i < c->nup; i++) base[nargs + i] = c->up[i];
  L->base = base;
  L->top = base + nargs + c->nup;
  CallInfo* ci = ++L->ci;
  ci->func = func;
  ci->base = base;
  ci->p = nullptr;
  ci->line = -1;
  ci->hookedline = -1;
  ci->linehook = nullptr;
  ci->name = L->callname;
  ci->namewhat = L->callwhat;
  L->callname = L->callwhat = nullptr;
  const lua_Hook callhook = L->callhook;
  // The call hook fires after the frame is built. The return hook fires before the results are
  // moved, while the frame is still current.
  if (callhook) runhook(L, callhook, "call", -1);
  int n = c->f(L);
  if (callhook) runhook(L, callhook, "return", -1);
  int avail = int(L->top - L->base);
  if (n < 0) n = 0;
  if (n > avail) n = avail;
  // Results are the top n slots, clamped to 0..avail. For example, a return of 2 with top at
  // base+5 moves base[3] and base[4] to func[0] and func[1].
  Value* res = L->top - n;
  for (int i = 0; i < n; i++) func[i] = res[i];
  return n;
}

int call(lua_State* L, Value* func, int nargs) {
  switch (func->tt) {
    case T_LFUNC: return calllua(L, func, nargs);
    case T_CFUNC: return callc(L, func, nargs);
    default: {
      const Value* tm = gettm(L, tagof(*func), TM_FUNCTION);
      if (!tm) runerror(L, vformat("attempt to call a %s value", tname(*func)));
      // A value with a "function" tag method becomes that method's first argument. For example,
      // [t, a] becomes [tm, t, a] with nargs 2. The check covers the new last slot func[nargs+1].
      checkstack(L, func + nargs + 2);
      for (int i = nargs; i >= 0; i--) func[i + 1] = func[i];
      func[0] = *tm;
      return call(L, func, nargs + 1);
    }
  }
}

void callk(lua_State* L, Value* func, int nres) {
  // The argument count is everything above func. Results land at func and are padded with nil or
  // cut to nres, unless nres is LUA_MULTRET.
  int n = call(L, func, int(L->top - func) - 1);
  if (nres == LUA_MULTRET) {
    L->top = func + n;
    return;
  }
  checkstack(L, func + nres);
  for (int i = n; i < nres; i++) func[i] = Value();
  L->top = func + nres;
}

// nprotected is raised for the duration so errors throw LuaError rather than the int. On failure,
// top, ci, base and ncalls go back to their values at entry. An error that is not a LuaError and
// not bad_alloc propagates after the count is undone.
int protectedrun(lua_State* L, Value* oldtop, void (*fn)(lua_State*, void*), void* ud) {
  CallInfo* ci = L->ci;
  Value* base = L->base;
  int ncalls = L->ncalls;
  L->nprotected++;
  int status = 0;
  try {
    fn(L, ud);
  } catch (const LuaError& e) {
    status = e.status;
  } catch (const std::bad_alloc&) {
    status = LUA_ERRMEM;
  } catch (...) {
    L->nprotected--;
    throw;
  }
  L->nprotected--;
  if (status) {
    L->top = oldtop;
    L->ci = ci;
    L->base = base;
    L->ncalls = ncalls;
  }
  return status;
}

int pcall(lua_State* L, Value* func, int nres) {
  struct Call {
    Value* func;
    int nres;
    static void run(lua_State* st, void* ud) {
      auto* c = static_cast<Call*>(ud);
      callk(st, c->func, c->nres);
    }
  } c{func, nres};
  // The function slot is the restore point, so an error drops the function and its arguments.
  return protectedrun(L, func, Call::run, &c);
}

// ---- tag-method aware operations

void gettable(lua_State* L, const Value& t, const Value& k, Value* dst) {
  if (t.tt == T_TABLE) {
    Table* h = t.tab();
    const Value* tm = gettm(L, h->tag, TM_GETTABLE);
    // A "gettable" method replaces the lookup entirely. "index" is consulted only when the raw
    // value is nil.
    if (!tm) {
      const Value* v = tget(L, h, k);
      if (v->tt != T_NIL) {
        *dst = *v;
        return;
      }
      tm = gettm(L, h->tag, TM_INDEX);
      if (!tm) {
        *dst = Value();
        return;
      }
    }
    Value args[2] = {t, k};
    calltm(L, *tm, 2, args, dst);
    return;
  }
  const Value* tm = gettm(L, tagof(t), TM_GETTABLE);
  if (!tm) runerror(L, vformat("attempt to index a %s value", tname(t)));
  Value args[2] = {t, k};
  calltm(L, *tm, 2, args, dst);
}

void settable(lua_State* L, const Value& t, const Value& k, const Value& v) {
  // "settable" is looked up for every tag, tables included. Without it, only a table can be
  // written.
  const Value* tm = gettm(L, tagof(t), TM_SETTABLE);
  if (!tm) {
    if (t.tt != T_TABLE) runerror(L, vformat("attempt to index a %s value", tname(t)));
    tset(L, t.tab(), k, v);
    return;
  }
  Value args[3] = {t, k, v};
  calltm(L, *tm, 3, args, nullptr);
}

void getglobal(lua_State* L, TString* name, Value* dst) {
  const Value* v = tgetstr(L->globals, name);
  // The method is chosen by the tag of the global's current value, not by the globals table. For
  // example, an unset global uses the nil tag's method.
  const Value* tm = gettm(L, tagof(*v), TM_GETGLOBAL);
  if (!tm) {
    *dst = *v;
    return;
  }
  Value args[2] = {Value::obj(name), *v};
  calltm(L, *tm, 2, args, dst);
}

void setglobal(lua_State* L, TString* name, const Value& v) {
  const Value* old = tgetstr(L->globals, name);
  const Value* tm = gettm(L, tagof(*old), TM_SETGLOBAL);
  if (!tm) {
    tsetstr(L, L->globals, name, v);
    return;
  }
  Value args[3] = {Value::obj(name), *old, v};
  calltm(L, *tm, 3, args, nullptr);
}

static const Value* binmethod(lua_State* L, const Value& a, const Value& b, int event) {
  const Value* tm = gettm(L, tagof(a), event);
  if (!tm) tm = gettm(L, tagof(b), event);
  // The search order is the first operand's tag, then the second's, then tag 0.
  if (!tm) tm = gettm(L, 0, event);  // the default of every binary event
  return tm;
}

// Returns false when no tag method applies.
static bool arith_tm(lua_State* L, int event, const Value& a, const Value& b, Value* dst) {
  const Value* tm = binmethod(L, a, b, event);
  if (!tm) return false;
  Value args[3] = {a, b, Value::obj(L->tmnames[event])};
  calltm(L, *tm, 3, args, dst);
  return true;
}

void arith(lua_State* L, int event, const Value& a, const Value& b, Value* dst) {
  double x, y;
  // pow never takes this path and always needs a tag method. unm ignores b. Strings convertible by
  // tonumber count as numbers.
  if (event != TM_POW && tonumber(a, &x) && (event == TM_UNM || tonumber(b, &y))) {
    double r = 0;
    switch (event) {
      case TM_ADD: r = x + y; break;
      case TM_SUB: r = x - y; break;
      case TM_MUL: r = x * y; break;
      case TM_DIV: r = x / y; break;
      case TM_UNM: r = -x; break;
    }
    *dst = Value::num(r);
    return;
  }
  if (!arith_tm(L, event, a, b, dst)) {
    // When a converts and the event is binary, b is blamed. Otherwise a is blamed.
    const Value& bad = (tonumber(a, &x) && event != TM_UNM) ? b : a;
    runerror(L, vformat("attempt to perform arithmetic on a %s value", tname(bad)));
  }
}

bool arith_try(lua_State* L, int event, const Value& a, const Value& b, Value* dst) {
  double x, y;
  if (event != TM_POW && tonumber(a, &x) && (event == TM_UNM || tonumber(b, &y))) {
    // Both operands convert here, so arith cannot raise. Without a method the result is false
    // instead of an error.
    arith(L, event, a, b, dst);
    return true;
  }
  return arith_tm(L, event, a, b, dst);
}

bool concat_try(lua_State* L, const Value& a, const Value& b, Value* dst) {
  if ((a.tt == T_STRING || a.tt == T_NUMBER) && (b.tt == T_STRING || b.tt == T_NUMBER)) {
    char ba[64], bb[64];
    const char* pa;
    const char* pb;
    size_t la, lb;
    if (a.tt == T_STRING) { pa = a.str()->data; la = a.str()->len; } else { fmtnumber(a.n, ba, sizeof ba); pa = ba; la = std::strlen(ba); }
    if (b.tt == T_STRING) { pb = b.str()->data; lb = b.str()->len; } else { fmtnumber(b.n, bb, sizeof bb); pb = bb; lb = std::strlen(bb); }
    // Lengths above 2^31 bytes are refused before anything is copied.
    if (la + lb > (size_t(1) << 31)) runerror(L, "string size overflow");
    std::string& buf = L->buffer;
    buf.assign(pa, la);
    buf.append(pb, lb);
    *dst = Value::obj(newstr(L, buf.data(), buf.size()));
    // The shared buffer is kept for reuse but released once it has grown past 64 KiB.
    if (buf.capacity() > 65536) std::string().swap(buf);
    return true;
  }
  const Value* tm = binmethod(L, a, b, TM_CONCAT);
  if (!tm) return false;
  // The method sees a number operand already turned into its string.
  Value args[3] = {a, b, Value::obj(L->tmnames[TM_CONCAT])};
  tostring_inplace(L, &args[0]);
  tostring_inplace(L, &args[1]);
  calltm(L, *tm, 3, args, dst);
  return true;
}

void concat(lua_State* L, const Value& a, const Value& b, Value* dst) {
  if (!concat_try(L, a, b, dst)) {
    const Value& bad = (a.tt == T_STRING || a.tt == T_NUMBER) ? b : a;
    runerror(L, vformat("attempt to concat a %s value", tname(bad)));
  }
}

static int strcmp_l(const TString* a, const TString* b) {
  size_t n = std::min(a->len, b->len);
  int r = std::memcmp(a->data, b->data, n);
  if (r) return r;
  // After equal common bytes, the shorter string sorts first. For example, "ab" is less than
  // "abc". memcmp also compares embedded zeros.
  return a->len < b->len ? -1 : (a->len > b->len ? 1 : 0);
}

bool lessthan(lua_State* L, const Value& a, const Value& b) {
  if (a.tt == T_NUMBER && b.tt == T_NUMBER) return a.n < b.n;
  if (a.tt == T_STRING && b.tt == T_STRING) return strcmp_l(a.str(), b.str()) < 0;
  const Value* tm = binmethod(L, a, b, TM_LT);
  if (!tm) {
    if (std::strcmp(tname(a), tname(b)) == 0)
      runerror(L, vformat("attempt to compare two %s values", tname(a)));
    runerror(L, vformat("attempt to compare %s with %s", tname(a), tname(b)));
  }
  Value args[3] = {a, b, Value::obj(L->tmnames[TM_LT])};
  Value r;
  calltm(L, *tm, 3, args, &r);
  // A tag method result counts as true when it is anything but nil.
  return r.tt != T_NIL;
}

void runhook(lua_State* L, lua_Hook hook, const char* event, int line) {
  // Hooks are off while a hook runs, so the hook's own calls trigger none. Restore turns them back
  // on and restores top and base, even on a throw.
  if (!L->allowhooks) return;
  lua_Debug ar{};
  ar.event = event;
  ar.currentline = line;
  // The index of the current frame lets lua_getinfo and lua_getlocal inspect the hooked frame from
  // inside the hook.
  ar._ci = int(L->ci - L->ci_base);
  L->allowhooks = false;
  struct Restore {
    lua_State* L;
    Value* top;
    Value* base;
    ~Restore() {
      L->allowhooks = true;
      L->top = top;
      L->base = base;
    }
  } restore{L, L->top, L->base};
  L->base = L->top;  // the hook sees an empty stack of its own
  hook(L, &ar);
}

void callgctm(lua_State* L, Udata* u) {
  const Value* tm = gettm(L, u->tag, TM_GC);
  if (!tm) return;
  Value arg = Value::obj(u);
  // The userdata is the single argument, and any result is discarded.
  calltm(L, *tm, 1, &arg, nullptr);
}

}  // namespace lua40
