// The C API. Indices: 1.. from the base of the running C function,
// -1.. from the top. A bad index or a missing operand raises an error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/win32/path.h"
#include "lua40/last.h"

using namespace lua40;

namespace {

constexpr int kDefaultStack = 1024;
constexpr int kMaxCallInfo = 20000 + 512;

Value* index2adr(lua_State* L, int idx) {
  if (idx > 0) {
    Value* o = L->base + (idx - 1);
    return o < L->top ? o : nullptr;
  }
  if (idx < 0 && -idx <= L->top - L->base) return L->top + idx;
  return nullptr;
}

Value* checkidx(lua_State* L, int idx) {
  Value* o = index2adr(L, idx);
  if (!o) runerror(L, "invalid stack index");
  return o;
}

void need(lua_State* L, int n) {
  if (L->top - L->base < n) runerror(L, "not enough elements in the stack");
}

inline void push(lua_State* L, const Value& v) {
  if (L->top >= L->stack_last) runerror(L, "stack overflow");
  *L->top++ = v;
}

bool validevent(int tag, int event) {
  // Which basic tags accept which events; user tags accept them all.
  static const char kValid[NUM_TAGS][TM_N] = {
      {1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1},  // userdata
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // nil
      {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},  // number
      {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},  // string
      {0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1},  // table
      {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // function
  };
  return tag >= NUM_TAGS ? true : kValid[tag][event] != 0;
}

int findevent(lua_State* L, const char* name) {
  if (name)
    for (int i = 0; i < TM_N; i++)
      if (std::strcmp(kEventNames[i], name) == 0) return i;
  if (name && (!std::strcmp(name, "le") || !std::strcmp(name, "gt") || !std::strcmp(name, "ge")))
    runerror(L, vformat("event `%.50s' is deprecated", name));
  runerror(L, vformat("`%.50s' is not a valid event name", name ? name : "(null)"));
}

void checktag(lua_State* L, int tag) {
  if (tag < 0 || size_t(tag) >= L->tms.size()) runerror(L, vformat("%d is not a valid tag", tag));
}

struct Chunk {
  const char* buf;
  size_t size;
  const char* name;
};

void runchunk(lua_State* L, void* ud) {
  auto* c = static_cast<Chunk*>(ud);
  Proto* p = compile(L, c->buf, c->size, c->name);
  push(L, Value::obj(p));  // rooted while the closure is made
  LClosure* cl = newlclosure(L, p, 0);
  L->top[-1] = Value::obj(cl);
  callk(L, L->top - 1, LUA_MULTRET);
}

}  // namespace

// ---- state

lua_State* lua_open(int stacksize) {
  lua_State* L = nullptr;
  try {
    L = new lua_State();
    if (stacksize <= 0) stacksize = kDefaultStack;
    if (stacksize > (1 << 24)) stacksize = 1 << 24;
    L->stacksize = size_t(stacksize);
    L->stack = new Value[size_t(stacksize) + kStackReserve];
    // The stack counts in the heap, as in 4.0: the collector's pace (a
    // cycle when the heap doubles) then follows 4.0's for small programs.
    L->nblocks += sizeof(Value) * (size_t(stacksize) + kStackReserve);
    L->stack_last = L->stack + stacksize;
    L->top = L->base = L->stack;
    L->ci_base = new CallInfo[kMaxCallInfo];
    L->ci = L->ci_base;
    L->ci_end = L->ci_base + kMaxCallInfo;
    L->gcrunning = true;  // nothing is rooted until the state is built
    strt_init(L);
    L->globals = newtable(L, 10);
    L->tms.resize(NUM_TAGS);
    for (int i = 0; i < TM_N; i++) L->tmnames[i] = newstr(L, kEventNames[i]);
    L->refs.push_back(Ref{Value::obj(newtable(L, 0)), 1});  // the registry
    L->gcrunning = false;
    L->gcthreshold = 2 * L->nblocks;
    return L;
  } catch (const std::bad_alloc&) {
    if (L) lua_close(L);
    return nullptr;
  }
}

void lua_close(lua_State* L) {
  if (!L) return;
  L->closing = true;
  L->top = L->base = L->stack;
  L->ci = L->ci_base;
  try {
    freeall(L);
  } catch (...) {
    // a finalizer's host exception must not escape the close
  }
  delete[] L->stack;
  delete[] L->ci_base;
  delete L;
}

lua_LogSink lua_setlogsink(lua_State* L, lua_LogSink sink, void* ud) {
  lua_LogSink old = L->logsink;
  L->logsink = sink;
  L->logud = ud;
  return old;
}

// ---- stack

int lua_gettop(lua_State* L) { return int(L->top - L->base); }

void lua_settop(lua_State* L, int index) {
  if (index >= 0) {
    Value* nt = L->base + index;
    if (nt > L->stack_last) runerror(L, "stack overflow");
    while (L->top < nt) *L->top++ = Value();
    L->top = nt;
  } else {
    if (-(index + 1) > L->top - L->base) runerror(L, "invalid stack index");
    L->top += index + 1;
  }
}

void lua_pushvalue(lua_State* L, int index) { push(L, *checkidx(L, index)); }

void lua_remove(lua_State* L, int index) {
  Value* p = checkidx(L, index);
  while (++p < L->top) p[-1] = *p;
  L->top--;
}

void lua_insert(lua_State* L, int index) {
  Value* p = checkidx(L, index);
  Value v = L->top[-1];
  for (Value* q = L->top - 1; q > p; q--) *q = q[-1];
  *p = v;
}

int lua_stackspace(lua_State* L) { return int(L->stack_last - L->top); }

// ---- access

int lua_type(lua_State* L, int index) {
  Value* o = index2adr(L, index);
  if (!o) return LUA_TNONE;
  return o->tt == T_CFUNC ? LUA_TFUNCTION : o->tt;
}

const char* lua_typename(lua_State*, int t) { return typename_of(t); }

int lua_isnumber(lua_State* L, int index) {
  Value* o = index2adr(L, index);
  double d;
  return o && tonumber(*o, &d);
}

int lua_isstring(lua_State* L, int index) {
  int t = lua_type(L, index);
  return t == LUA_TSTRING || t == LUA_TNUMBER;
}

int lua_iscfunction(lua_State* L, int index) {
  Value* o = index2adr(L, index);
  return o && o->tt == T_CFUNC;
}

int lua_tag(lua_State* L, int index) {
  Value* o = index2adr(L, index);
  return o ? tagof(*o) : LUA_NOTAG;
}

int lua_equal(lua_State* L, int index1, int index2) {
  Value* a = index2adr(L, index1);
  Value* b = index2adr(L, index2);
  return a && b && rawequal(*a, *b);
}

int lua_lessthan(lua_State* L, int index1, int index2) {
  Value* a = index2adr(L, index1);
  Value* b = index2adr(L, index2);
  if (!a || !b) return 0;
  Value x = *a, y = *b;
  return lessthan(L, x, y);
}

double lua_tonumber(lua_State* L, int index) {
  Value* o = index2adr(L, index);
  double d;
  return (o && tonumber(*o, &d)) ? d : 0;
}

const char* lua_tostring(lua_State* L, int index) {
  Value* o = index2adr(L, index);
  if (!o || !tostring_inplace(L, o)) return nullptr;
  return o->str()->data;
}

size_t lua_strlen(lua_State* L, int index) {
  Value* o = index2adr(L, index);
  if (!o || !tostring_inplace(L, o)) return 0;
  return o->str()->len;
}

lua_CFunction lua_tocfunction(lua_State* L, int index) {
  Value* o = index2adr(L, index);
  return (o && o->tt == T_CFUNC) ? o->ccl()->f : nullptr;
}

void* lua_touserdata(lua_State* L, int index) {
  Value* o = index2adr(L, index);
  return (o && o->tt == T_USERDATA) ? o->ud()->value : nullptr;
}

const void* lua_topointer(lua_State* L, int index) {
  Value* o = index2adr(L, index);
  if (!o) return nullptr;
  switch (o->tt) {
    case T_TABLE:
    case T_LFUNC:
    case T_CFUNC: return o->gc;
    case T_USERDATA: return o->ud()->value;
    default: return nullptr;
  }
}

// ---- push

void lua_pushnil(lua_State* L) { push(L, Value()); }
void lua_pushnumber(lua_State* L, double n) { push(L, Value::num(n)); }

void lua_pushlstring(lua_State* L, const char* s, size_t len) {
  if (L->top >= L->stack_last) runerror(L, "stack overflow");
  push(L, Value::obj(newstr(L, s ? s : "", s ? len : 0)));
  checkGC(L);
}

void lua_pushstring(lua_State* L, const char* s) {
  if (!s)
    lua_pushnil(L);
  else
    lua_pushlstring(L, s, std::strlen(s));
}

void lua_pushcclosure(lua_State* L, lua_CFunction fn, int n) {
  if (n < 0) n = 0;
  need(L, n);
  CClosure* c = newcclosure(L, fn, n);
  for (int i = 0; i < n; i++) c->up[i] = L->top[i - n];
  L->top -= n;
  push(L, Value::obj(c));
  checkGC(L);
}

void lua_pushusertag(lua_State* L, void* u, int tag) {
  if (tag == LUA_ANYTAG) tag = LUA_TUSERDATA;
  if (tag != LUA_TUSERDATA) checktag(L, tag);
  if (tag != LUA_TUSERDATA && tag < NUM_TAGS) runerror(L, vformat("%d is not a valid tag", tag));
  if (L->top >= L->stack_last) runerror(L, "stack overflow");
  auto it = L->udmap.find(UdKey{u, tag});
  Udata* ud;
  if (it != L->udmap.end()) {
    ud = it->second;
  } else {
    ud = newudata(L, u, tag, false, 0);
    L->udmap[UdKey{u, tag}] = ud;
  }
  push(L, Value::obj(ud));
  checkGC(L);
}

void* lua_newuserdata(lua_State* L, size_t size) {
  if (L->top >= L->stack_last) runerror(L, "stack overflow");
  void* block = std::calloc(1, size ? size : 1);
  if (!block) throw std::bad_alloc();
  Udata* ud;
  try {
    ud = newudata(L, block, LUA_TUSERDATA, true, size);
  } catch (...) {
    std::free(block);
    throw;
  }
  L->udmap[UdKey{block, LUA_TUSERDATA}] = ud;
  push(L, Value::obj(ud));
  checkGC(L);
  return block;
}

// ---- get

void lua_getglobal(lua_State* L, const char* name) {
  TString* n = newstr(L, name ? name : "");
  push(L, Value::obj(n));  // keeps the name alive during tag methods
  getglobal(L, n, L->top - 1);
}

void lua_gettable(lua_State* L, int index) {
  Value* t = checkidx(L, index);
  need(L, 1);
  Value tv = *t;
  gettable(L, tv, L->top[-1], L->top - 1);
}

void lua_rawget(lua_State* L, int index) {
  Value* t = checkidx(L, index);
  need(L, 1);
  if (t->tt != T_TABLE) runerror(L, "table expected");
  L->top[-1] = *tget(L, t->tab(), L->top[-1]);
}

void lua_rawgeti(lua_State* L, int index, int n) {
  Value* t = checkidx(L, index);
  if (t->tt != T_TABLE) runerror(L, "table expected");
  push(L, *tgetnum(t->tab(), n));
}

void lua_getglobals(lua_State* L) { push(L, Value::obj(L->globals)); }

void lua_gettagmethod(lua_State* L, int tag, const char* event) {
  int e = findevent(L, event);
  checktag(L, tag);
  if (!validevent(tag, e)) {
    push(L, Value());
    return;
  }
  push(L, L->tms[size_t(tag)].tm[e]);
}

int lua_getref(lua_State* L, int ref) {
  if (ref == LUA_REFNIL) {
    push(L, Value());
    return 1;
  }
  if (ref < 0 || size_t(ref) >= L->refs.size()) return 0;
  Ref& r = L->refs[size_t(ref)];
  if (r.st != 1 && r.st != 2) return 0;
  push(L, r.v);
  return 1;
}

void lua_newtable(lua_State* L) {
  if (L->top >= L->stack_last) runerror(L, "stack overflow");
  push(L, Value::obj(newtable(L, 0)));
  checkGC(L);
}

// ---- set

void lua_setglobal(lua_State* L, const char* name) {
  need(L, 1);
  TString* n = newstr(L, name ? name : "");
  Value v = L->top[-1];
  L->top[-1] = Value::obj(n);  // keeps the name alive; the value is held by v...
  push(L, v);                  // ...and on the stack
  setglobal(L, n, v);
  L->top -= 2;
}

void lua_settable(lua_State* L, int index) {
  Value* t = checkidx(L, index);
  need(L, 2);
  Value tv = *t;
  settable(L, tv, L->top[-2], L->top[-1]);
  L->top -= 2;
}

void lua_rawset(lua_State* L, int index) {
  Value* t = checkidx(L, index);
  need(L, 2);
  if (t->tt != T_TABLE) runerror(L, "table expected");
  tset(L, t->tab(), L->top[-2], L->top[-1]);
  L->top -= 2;
}

void lua_rawseti(lua_State* L, int index, int n) {
  Value* t = checkidx(L, index);
  need(L, 1);
  if (t->tt != T_TABLE) runerror(L, "table expected");
  tsetnum(L, t->tab(), n, L->top[-1]);
  L->top--;
}

void lua_setglobals(lua_State* L) {
  need(L, 1);
  if (L->top[-1].tt != T_TABLE) runerror(L, "table expected");
  L->globals = L->top[-1].tab();
  L->top--;
}

void lua_settagmethod(lua_State* L, int tag, const char* event) {
  need(L, 1);
  int e = findevent(L, event);
  checktag(L, tag);
  if (e == TM_GC && tag == LUA_TTABLE) runerror(L, "event `gc' for tables is deprecated");
  if (!validevent(tag, e))
    runerror(L, vformat("cannot change `%s' tag method for type `%s'%s", kEventNames[e],
                        typename_of(tag < NUM_TAGS ? tag : LUA_TTABLE),
                        tag == LUA_TTABLE || tag == LUA_TUSERDATA ? " with default tag" : ""));
  Value m = L->top[-1];
  if (m.tt != T_NIL && !m.isfunc()) runerror(L, "tag method must be a function (or nil)");
  L->tms[size_t(tag)].tm[e] = m;
  if (m.tt != T_NIL) L->anytm[e] = true;
  L->top--;
}

int lua_ref(lua_State* L, int lock) {
  need(L, 1);
  Value v = L->top[-1];
  L->top--;
  if (v.tt == T_NIL) return LUA_REFNIL;
  int ref;
  if (!L->freerefs.empty()) {
    ref = L->freerefs.back();
    L->freerefs.pop_back();
    L->refs[size_t(ref)] = Ref{v, lock ? 1 : 2};
  } else {
    ref = int(L->refs.size());
    L->refs.push_back(Ref{v, lock ? 1 : 2});
  }
  return ref;
}

void lua_unref(lua_State* L, int ref) {
  if (ref > 0 && size_t(ref) < L->refs.size() && L->refs[size_t(ref)].st != 0) {
    L->refs[size_t(ref)] = Ref{Value(), 0};
    L->freerefs.push_back(ref);
  }
}

// ---- calls

int lua_call(lua_State* L, int nargs, int nresults) {
  if (nargs < 0 || L->top - L->base < nargs + 1) {
    struct Bad {
      static void run(lua_State* st, void*) { runerror(st, "not enough elements in the stack"); }
    };
    return protectedrun(L, L->top, Bad::run, nullptr);
  }
  Value* func = L->top - nargs - 1;
  return pcall(L, func, nresults);
}

void lua_rawcall(lua_State* L, int nargs, int nresults) {
  need(L, nargs + 1);
  callk(L, L->top - nargs - 1, nresults);
}

int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name) {
  Chunk c{buff ? buff : "", buff ? size : 0, name ? name : "?"};
  return protectedrun(L, L->top, runchunk, &c);
}

int lua_dostring(lua_State* L, const char* str) {
  if (!str) str = "";
  return lua_dobuffer(L, str, std::strlen(str), str);
}

int lua_dofile(lua_State* L, const char* filename) {
  FILE* f = filename ? std::fopen(win32::ResolvePath(filename).c_str(), "r") : stdin;
  if (!f) return LUA_ERRFILE;
  std::string text;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool bad = std::ferror(f) != 0;
  if (filename) std::fclose(f);
  if (bad) return LUA_ERRFILE;
  // Files are read as text files were on the original platform: a Ctrl-Z
  // byte ends the text (line ends in CR LF are handled by the lexer).
  size_t eof = text.find('\x1a');
  if (eof != std::string::npos) text.resize(eof);
  size_t start = 0;
  if (!text.empty() && text[0] == '#') {  // a "#!" first line is skipped
    start = text.find('\n');
    if (start == std::string::npos) start = text.size();
  }
  std::string name = filename ? std::string("@") + filename : std::string("=stdin");
  // Keep the line count right after a skipped first line.
  std::string body = start ? "\n" + text.substr(start < text.size() ? start + 1 : start) : text;
  return lua_dobuffer(L, body.data(), body.size(), name.c_str());
}

// ---- garbage collection

int lua_getgcthreshold(lua_State* L) { return int(L->gcthreshold >> 10); }
int lua_getgccount(lua_State* L) { return int(L->nblocks >> 10); }

void lua_setgcthreshold(lua_State* L, int newthreshold) {
  if (newthreshold < 0) newthreshold = 0;
  if (newthreshold > (1 << 21)) newthreshold = 1 << 21;
  L->gcthreshold = size_t(newthreshold) << 10;
  checkGC(L);
}

// ---- miscellaneous

int lua_newtag(lua_State* L) {
  if (L->tms.size() >= size_t(1) << 20) runerror(L, "too many tags");
  L->tms.emplace_back();
  return int(L->tms.size()) - 1;
}

int lua_copytagmethods(lua_State* L, int tagto, int tagfrom) {
  checktag(L, tagto);
  checktag(L, tagfrom);
  for (int e = 0; e < TM_N; e++)
    if (validevent(tagto, e)) L->tms[size_t(tagto)].tm[e] = L->tms[size_t(tagfrom)].tm[e];
  return tagto;
}

void lua_settag(lua_State* L, int tag) {
  need(L, 1);
  if (tag < NUM_TAGS || size_t(tag) >= L->tms.size())
    runerror(L, vformat("%d is not a valid tag", tag));
  Value& v = L->top[-1];
  switch (v.tt) {
    case T_TABLE: v.tab()->tag = tag; break;
    case T_USERDATA: {
      Udata* u = v.ud();
      auto it = L->udmap.find(UdKey{u->value, u->tag});
      if (it != L->udmap.end() && it->second == u) L->udmap.erase(it);
      u->tag = tag;
      L->udmap.emplace(UdKey{u->value, tag}, u);
      break;
    }
    default: runerror(L, vformat("cannot change the tag of a %s", tname(v)));
  }
}

void lua_error(lua_State* L, const char* s) { raise_error(L, s, LUA_ERRRUN); }

int lua_next(lua_State* L, int index) {
  Value* t = checkidx(L, index);
  need(L, 1);
  if (t->tt != T_TABLE) runerror(L, "table expected");
  Value k, v;
  if (tnext(L, t->tab(), L->top[-1], &k, &v)) {
    L->top[-1] = k;
    push(L, v);
    return 1;
  }
  L->top--;
  return 0;
}

int lua_getn(lua_State* L, int index) {
  Value* t = checkidx(L, index);
  if (t->tt != T_TABLE) runerror(L, "table expected");
  return tgetn(L, t->tab());
}

void lua_concat(lua_State* L, int n) {
  if (n <= 0) {
    lua_pushlstring(L, "", 0);
    return;
  }
  need(L, n);
  while (n > 1) {
    Value* a = L->top - 2;
    Value x = a[0], y = a[1];
    concat(L, x, y, a);
    L->top--;
    n--;
  }
  checkGC(L);
}
