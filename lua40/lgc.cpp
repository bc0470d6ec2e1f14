// Mark-and-sweep collector. Roots: the stack below top, the globals, the
// tag methods and locked references. Userdata with a "gc" tag method are
// kept one more cycle: the method runs after the sweep, and the object is
// freed at the first later collection that finds it unreachable.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lua40/last.h"

namespace lua40 {

void link_gc(lua_State* L, GCObject* o, size_t size) {
  o->gcsize = size;
  o->next = L->rootgc;
  L->rootgc = o;
  L->nblocks += size;
}

namespace {

struct Marker {
  lua_State* L;
  std::vector<GCObject*>& gray;  // the state's, which keeps its capacity

  void mark(GCObject* o) {
    if (o->marked) return;
    o->marked = 1;
    if (o->tt != T_STRING && o->tt != T_USERDATA) gray.push_back(o);
  }
  void markv(const Value& v) {
    if (v.tt != T_NIL && v.tt != T_NUMBER) mark(v.gc);
  }
  void propagate() {
    while (!gray.empty()) {
      GCObject* o = gray.back();
      gray.pop_back();
      switch (o->tt) {
        case T_TABLE: {
          auto* t = static_cast<Table*>(o);
          for (uint32_t i = 0; i < t->hsize; i++) {
            markv(t->node[i].key);
            markv(t->node[i].val);
          }
          break;
        }
        case T_LFUNC: {
          auto* c = static_cast<LClosure*>(o);
          mark(c->p);
          for (int i = 0; i < c->nup; i++) markv(c->up[i]);
          break;
        }
        case T_CFUNC: {
          auto* c = static_cast<CClosure*>(o);
          for (int i = 0; i < c->nup; i++) markv(c->up[i]);
          break;
        }
        case T_PROTO: {
          auto* p = static_cast<Proto*>(o);
          if (p->source) mark(p->source);
          for (TString* s : p->strings) mark(s);
          for (Proto* c : p->children) mark(c);
          for (auto& lv : p->locvars) mark(lv.name);
          break;
        }
        default: break;
      }
    }
  }
};

void freeobj(lua_State* L, GCObject* o) {
  L->nblocks -= o->gcsize;
  switch (o->tt) {
    case T_TABLE: freetable(L, static_cast<Table*>(o)); break;
    case T_LFUNC:
    case T_CFUNC: L->pool.give(o, o->gcsize); break;
    case T_USERDATA: {
      auto* u = static_cast<Udata*>(o);
      auto it = L->udmap.find(UdKey{u->value, u->tag});
      if (it != L->udmap.end() && it->second == u) L->udmap.erase(it);
      if (u->owned) std::free(u->value);
      delete u;
      break;
    }
    case T_PROTO: delete static_cast<Proto*>(o); break;
    default: break;
  }
}

// Runs a "gc" tag method (u's, or with null the one for nil that ends a
// collection); its errors are dropped. The call and line hooks stay quiet
// meanwhile: the collector's calls are not the program's.
void runtm_protected(lua_State* L, Udata* u) {
  struct Quiet {
    lua_State* L;
    bool hooks;
    ~Quiet() {
      L->allowhooks = hooks;
      L->nprotected--;
    }
  } quiet{L, L->allowhooks};
  L->allowhooks = false;
  L->nprotected++;
  try {
    if (u)
      callgctm(L, u);
    else if (const Value* tm = gettm(L, LUA_TNIL, TM_GC)) {
      Value* func = L->top;
      if (func + 2 + LUA_MINSTACK <= L->stack_last) {
        func[0] = *tm;
        func[1] = Value();
        L->top = func + 2;
        call(L, func, 1);
        L->top = func;
      }
    }
  } catch (const LuaError&) {
    // errors in "gc" tag methods are dropped
  }
}

}  // namespace

void collect(lua_State* L, bool /*all*/) {
  if (L->gcrunning) return;
  L->gcrunning = true;
  Marker m{L, L->gray};
  // The stack is marked up to the top and over the whole frame of every
  // active Lua function: a nested C function's top may lie inside its
  // caller's frame, whose upper slots must not be left to dangle.
  Value* lim = L->top;
  for (CallInfo* ci = L->ci_base + 1; ci <= L->ci; ci++)
    if (ci->p && ci->base + ci->p->maxstack > lim) lim = ci->base + ci->p->maxstack;
  for (Value* v = L->stack; v < lim; v++) m.markv(*v);
  m.mark(L->globals);
  for (auto& t : L->tms)
    for (auto& v : t.tm) m.markv(v);
  for (auto& r : L->refs)
    if (r.st == 1) m.markv(r.v);
  for (TString* s : L->tmnames) m.mark(s);
  m.propagate();
  // Weak references to dead objects are cleared.
  for (auto& r : L->refs)
    if (r.st == 2 && r.v.tt != T_NIL && r.v.tt != T_NUMBER && !r.v.gc->marked) {
      r.st = 3;
      r.v = Value();
    }
  // Userdata waiting for their "gc" tag method survive this cycle.
  std::vector<Udata*> tocall;
  for (GCObject* o = L->rootgc; o; o = o->next) {
    if (o->tt == T_USERDATA && !o->marked) {
      auto* u = static_cast<Udata*>(o);
      if (!u->finalized && gettm(L, u->tag, TM_GC)) {
        u->marked = 1;
        tocall.push_back(u);
      }
    }
  }
  // Sweep.
  GCObject** pp = &L->rootgc;
  while (*pp) {
    GCObject* o = *pp;
    if (o->marked) {
      o->marked = 0;
      pp = &o->next;
    } else {
      *pp = o->next;
      freeobj(L, o);
    }
  }
  StringTable& st = L->strt;
  for (uint32_t i = 0; i < st.size; i++) {
    TString** sp = &st.hash[i];
    while (*sp) {
      TString* s = *sp;
      if (s->marked) {
        s->marked = 0;
        sp = &s->hnext;
      } else {
        *sp = s->hnext;
        st.nuse--;
        freestr(L, s);
      }
    }
  }
  L->gcthreshold = 2 * L->nblocks;
  // Freed blocks are kept for the allocations up to the next cycle, about
  // as many bytes as are in use now; a burst of garbage beyond that goes back.
  L->pool.trim(L->nblocks);
  // Slots above the marked range are dead and may name freed objects:
  // clear them, so a frame that later covers them never holds a dangling
  // value (frames do not clear their slots on entry).
  for (Value* v = lim; v < L->stack + L->stacksize + kStackReserve; v++) *v = Value();
  // Finalizers run with the collector idle; the objects stay valid.
  struct Done {
    lua_State* L;
    ~Done() { L->gcrunning = false; }
  } done{L};
  for (Udata* u : tocall) {
    // A later push of the same pointer and tag makes a fresh value.
    auto found = L->udmap.find(UdKey{u->value, u->tag});
    if (found != L->udmap.end() && found->second == u) L->udmap.erase(found);
  }
  for (auto it = tocall.rbegin(); it != tocall.rend(); ++it) {
    (*it)->finalized = true;
    runtm_protected(L, *it);
  }
  runtm_protected(L, nullptr);
  // A method that asked for a collection (which could not run now) must not
  // leave the threshold below the heap, or every allocation would collect.
  if (L->gcthreshold <= L->nblocks) L->gcthreshold = 2 * L->nblocks;
}

void freeall(lua_State* L) {
  // Every userdata's "gc" tag method runs once before the state goes.
  L->gcrunning = true;
  std::vector<Udata*> all;
  for (GCObject* o = L->rootgc; o; o = o->next)
    if (o->tt == T_USERDATA && !static_cast<Udata*>(o)->finalized) all.push_back(static_cast<Udata*>(o));
  for (Udata* u : all) {
    u->finalized = true;
    if (gettm(L, u->tag, TM_GC)) runtm_protected(L, u);
  }
  while (L->rootgc) {
    GCObject* o = L->rootgc;
    L->rootgc = o->next;
    freeobj(L, o);
  }
  strt_free(L);
}

}  // namespace lua40
