// The call of a Lua function, shared by the generic `call' (ldo.cpp) and by
// the call nodes of the tree (lvm.cpp), which reach it without going through
// `call' when the callee is a Lua function: the frame is set up, the body
// run and the results moved down in one place the compiler can inline.
#pragma once

#include <cstdint>

#include "lua40/last.h"

namespace lua40 {

// The limits on nested calls; the deep check runs only when a plain limit
// is reached (it allows the error handler its extra room).
constexpr int kMaxCalls = 20000;
constexpr uintptr_t kCStackBudget = 3u << 20;  // bytes of C stack for nested calls
[[gnu::noinline]] void enter_deep(lua_State* L, uintptr_t used);

inline void enter(lua_State* L) {
  char probe;
  if (L->ncalls == 0) L->cstack_base = &probe;
  uintptr_t used = reinterpret_cast<uintptr_t>(L->cstack_base) - reinterpret_cast<uintptr_t>(&probe);
  if (L->ncalls >= kMaxCalls || (used > kCStackBudget && used < (uintptr_t(1) << 40)) ||
      L->ci + 1 >= L->ci_end) [[unlikely]]
    enter_deep(L, used);
  L->ncalls++;
}

// The caller's stack top and call record, given back on every way out of
// a call, an error's too; with kBase its C base as well (a Lua function
// leaves the base alone: every C function gives back the one it found).
template <bool kBase>
struct CallGuard {
  lua_State* L;
  Value* top;
  Value* base;
  CallInfo* ci;
  explicit CallGuard(lua_State* st) : L(st), top(st->top), ci(st->ci) {
    if constexpr (kBase) base = st->base;
  }
  ~CallGuard() {
    L->top = top;
    if constexpr (kBase) L->base = base;
    L->ci = ci;
    L->ncalls--;
  }
};

// A vararg function's arguments: the extra ones go into the table `arg'.
[[gnu::noinline]] void packargs(lua_State* L, Value* base, int nargs, int np);

// Runs the Lua function at func with the nargs values above it; the
// state's call name and kind (how the caller named it, for debug info) go
// to its call record. Returns the number of results and where they start,
// above the caller's stack top: the caller takes them before anything else
// runs.
[[gnu::always_inline]] inline int runlua(lua_State* L, Value* func, int nargs, Value*& results) {
  enter(L);
  CallGuard<false> g(L);
  LClosure* cl = func->lcl();
  Proto* p = cl->p;
  Value* base = func + 1;
  Value* ftop = base + p->maxstack;
  if (ftop + 1 > L->stack_last || (nargs > p->maxstack && base + nargs > L->stack_last)) [[unlikely]]
    runerror(L, "stack overflow");
  int np = p->nparams;
  if (p->vararg) [[unlikely]] {
    packargs(L, base, nargs, np);
  } else {
    // Missing parameters are nil. The other slots need no clearing: every
    // local and temporary is written before it is read, and the collector
    // clears slots above the frames it marks.
    for (int i = nargs; i < np; i++) base[i] = Value();
  }
  CallInfo* ci = ++L->ci;
  const lua_Hook linehook = L->linehook;
  ci->func = func;
  ci->base = base;
  ci->p = p;
  ci->line = p->linedefined;
  ci->hookedline = -1;
  ci->linehook = linehook;
  ci->name = L->callname;
  ci->namewhat = L->callwhat;
  L->callname = L->callwhat = nullptr;
  L->top = ftop;
  if (p->vararg) checkGC(L);
  // The return is reported by the call hook that saw the call.
  const lua_Hook callhook = L->callhook;
  if (callhook) [[unlikely]]
    runhook(L, callhook, "call", -1);
  Frame f{L, base, cl, ci, linehook, 0, 0};
  const bool returned = p->body->exec(f) == F_RETURN;
  const int nret = returned ? f.nret : 0;
  results = base + f.retslot;
  if (callhook) [[unlikely]] {
    // Before the results replace the function; the hook runs above them.
    if (returned && results + nret > L->top) L->top = results + nret;
    runhook(L, callhook, "return", -1);
  }
  return nret;
}

// The same with the results moved down to replace the function and the
// values above it; returns their number.
[[gnu::always_inline]] inline int calllua(lua_State* L, Value* func, int nargs) {
  Value* r;
  const int nret = runlua(L, func, nargs, r);
  for (int i = 0; i < nret; i++) func[i] = r[i];
  return nret;
}

}  // namespace lua40
