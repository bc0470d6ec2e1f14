// Internal object model of the Lua 4.0 runtime: values, collectable
// objects, the state, and the helpers shared by the compiler, the
// evaluator, the collector and the API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lua40/lua.h"
#include "lua40/luadebug.h"

namespace lua40 {

// Internal type codes: the basic tags, plus C functions apart from Lua
// functions (both are LUA_TFUNCTION to the outside).
enum : uint8_t {
  T_USERDATA = LUA_TUSERDATA,
  T_NIL = LUA_TNIL,
  T_NUMBER = LUA_TNUMBER,
  T_STRING = LUA_TSTRING,
  T_TABLE = LUA_TTABLE,
  T_LFUNC = LUA_TFUNCTION,
  T_CFUNC = 6,
  T_PROTO = 7,
};

constexpr int NUM_TAGS = 6;
constexpr int kStackReserve = 200;  // stack slots kept free for error handlers  // basic tags 0..5; user tags start here

enum TMS {
  TM_GETTABLE, TM_SETTABLE, TM_INDEX, TM_GETGLOBAL, TM_SETGLOBAL,
  TM_ADD, TM_SUB, TM_MUL, TM_DIV, TM_POW, TM_UNM, TM_LT, TM_CONCAT,
  TM_GC, TM_FUNCTION, TM_N
};
extern const char* const kEventNames[TM_N];

struct GCObject {
  GCObject* next = nullptr;
  size_t gcsize = 0;  // bytes counted for the collector
  uint8_t tt = T_NIL;
  uint8_t marked = 0;
};

struct TString;
struct Table;
struct Udata;
struct LClosure;
struct CClosure;
struct Proto;

struct Value {
  uint8_t tt = T_NIL;
  union {
    double n;
    GCObject* gc;
    uint64_t bits;  // either of the above, for copying
  };
  Value() : n(0) {}
  // Copied member by member: a value is mostly written as its tag and its
  // payload separately, and a copy read in one 16-byte load right after such
  // writes would stall on store forwarding.
  Value(const Value& o) noexcept : tt(o.tt), bits(o.bits) {}
  Value& operator=(const Value& o) noexcept {
    tt = o.tt;
    bits = o.bits;
    return *this;
  }
  static Value num(double d) { Value v; v.tt = T_NUMBER; v.n = d; return v; }
  static Value obj(GCObject* o) { Value v; v.tt = o->tt; v.gc = o; return v; }
  bool isnil() const { return tt == T_NIL; }
  TString* str() const { return reinterpret_cast<TString*>(gc); }
  Table* tab() const { return reinterpret_cast<Table*>(gc); }
  Udata* ud() const { return reinterpret_cast<Udata*>(gc); }
  LClosure* lcl() const { return reinterpret_cast<LClosure*>(gc); }
  CClosure* ccl() const { return reinterpret_cast<CClosure*>(gc); }
  bool isfunc() const { return tt == T_LFUNC || tt == T_CFUNC; }
};

inline bool rawequal(const Value& a, const Value& b) {
  if (a.tt != b.tt) return false;
  if (a.tt == T_NIL) return true;
  if (a.tt == T_NUMBER) return a.n == b.n;
  return a.gc == b.gc;
}

struct TString : GCObject {
  TString* hnext;
  uint32_t hash;
  size_t len;
  char data[1];  // len bytes plus a terminating zero
};

struct Udata : GCObject {
  void* value;
  int tag;
  bool owned;      // block allocated by lua_newuserdata
  bool finalized;  // its "gc" tag method already ran
};

struct Node {
  Value key;
  Value val;
  Node* next = nullptr;  // chain of keys sharing a main position
};

struct Table : GCObject {
  int tag = LUA_TTABLE;
  Node* node = nullptr;
  uint32_t hsize = 0;      // node count, a power of two
  uint32_t firstfree = 0;  // no node above it is free
};

struct Closure : GCObject {
  int nup;
};

struct LClosure : Closure {
  Proto* p;
  Value up[1];
};

struct CClosure : Closure {
  lua_CFunction f;
  Value up[1];
};

struct CallInfo {
  Value* func;
  Value* base;
  Proto* p;       // null for C functions
  int line;       // current line of a Lua function
  int hookedline; // last line reported to the line hook
  // The line hook set when the function was entered: a function started
  // before a line hook was set reports no lines.
  lua_Hook linehook;
  const char* name;      // how the caller named the function, for debug info
  const char* namewhat;
};

// Thrown to unwind to the nearest protected call.
struct LuaError {
  int status;
};

struct Ref {
  Value v;
  int st;  // 0 free, 1 locked, 2 weak, 3 collected
};

struct StringTable {
  TString** hash = nullptr;
  uint32_t size = 0;
  uint32_t nuse = 0;
};

struct UdKey {
  void* p;
  int tag;
  bool operator==(const UdKey& o) const { return p == o.p && tag == o.tag; }
};
struct UdKeyHash {
  size_t operator()(const UdKey& k) const {
    return std::hash<void*>()(k.p) ^ (static_cast<size_t>(k.tag) * 0x9e3779b97f4a7c15ULL);
  }
};

struct TagMethods {
  Value tm[TM_N];
};

// Small blocks (tables, their nodes, strings, closures) kept for reuse by
// size once freed: a program that makes objects by the thousand between two
// collections then takes them back without the C library's allocator, whose
// frees of such a batch cost more than the rest of their life. The
// collector gives the excess back after each cycle (trim).
class BlockPool {
 public:
  static constexpr size_t kGrain = 16;
  static constexpr size_t kMax = 1024;  // larger blocks go to the C library
  ~BlockPool() { trim(0); }
  // A block of n bytes (n > 0); null when memory is exhausted.
  void* take(size_t n) {
    if (n > kMax) return std::malloc(n);
    Link*& head = free_[(n - 1) / kGrain];
    if (Link* b = head) {
      head = b->next;
      held_ -= rounded(n);
      return b;
    }
    return std::malloc(rounded(n));
  }
  // Gives back a block taken with the same n.
  void give(void* p, size_t n) {
    if (n > kMax) {
      std::free(p);
      return;
    }
    auto* b = static_cast<Link*>(p);
    Link*& head = free_[(n - 1) / kGrain];
    b->next = head;
    head = b;
    held_ += rounded(n);
  }
  // Frees kept blocks, the largest first, until at most keep bytes are kept.
  void trim(size_t keep) {
    for (size_t c = kClasses; c-- > 0 && held_ > keep;) {
      while (Link* b = free_[c]) {
        if (held_ <= keep) break;
        free_[c] = b->next;
        held_ -= (c + 1) * kGrain;
        std::free(b);
      }
    }
  }
  size_t held() const { return held_; }

 private:
  static constexpr size_t kClasses = kMax / kGrain;
  struct Link {
    Link* next;
  };
  static size_t rounded(size_t n) { return (n + kGrain - 1) & ~(kGrain - 1); }
  Link* free_[kClasses] = {};
  size_t held_ = 0;
};

}  // namespace lua40

struct lua_State {
  lua40::Value* stack = nullptr;
  lua40::Value* stack_last = nullptr;  // last usable slot (exclusive bound)
  lua40::Value* top = nullptr;
  lua40::Value* base = nullptr;  // base of the running C function
  lua40::Value* hwm = nullptr;   // highest slot written since the last collection
  size_t stacksize = 0;

  lua40::CallInfo* ci_base = nullptr;
  lua40::CallInfo* ci = nullptr;  // current call (ci_base: no call)
  lua40::CallInfo* ci_end = nullptr;

  lua40::Table* globals = nullptr;
  lua40::StringTable strt;
  std::unordered_map<lua40::UdKey, lua40::Udata*, lua40::UdKeyHash> udmap;
  lua40::GCObject* rootgc = nullptr;  // every collectable except strings
  std::vector<lua40::TagMethods> tms;
  std::vector<lua40::Ref> refs;
  std::vector<int> freerefs;
  lua40::TString* tmnames[lua40::TM_N] = {};
  bool anytm[lua40::TM_N] = {};

  size_t nblocks = 0;
  size_t gcthreshold = 0;
  lua40::BlockPool pool;
  std::vector<lua40::GCObject*> gray;  // the collector's objects to traverse
  bool gcrunning = false;
  bool closing = false;

  int nprotected = 0;   // active protected calls
  int ncalls = 0;       // nested calls (C stack depth)
  char* cstack_base = nullptr;
  bool inhandler = false;

  lua_Hook callhook = nullptr;
  lua_Hook linehook = nullptr;
  bool allowhooks = true;
  // Name of the function about to be called, set by the call site.
  const char* callname = nullptr;
  const char* callwhat = nullptr;

  lua_LogSink logsink = nullptr;
  void* logud = nullptr;
  std::string buffer;  // scratch for formatting
};

namespace lua40 {

// ---- strings (lstring.cpp)
TString* newstr(lua_State* L, const char* s, size_t len);
inline TString* newstr(lua_State* L, const char* s);
void strt_init(lua_State* L);
void strt_free(lua_State* L);
// Frees an unlinked string, counting it off the heap.
void freestr(lua_State* L, TString* s);

// ---- tables (ltable.cpp)
// The node count of a table made for n entries.
uint32_t nodecount(uint32_t n);
// A table sized for `size' entries.
Table* newtable(lua_State* L, uint32_t size);
void freetable(lua_State* L, Table* t);
// A table with hsize nodes holding the keys and chains of `layout' (whose
// own links point into it), nil values, and firstfree as given.
Table* newtable_as(lua_State* L, const Node* layout, uint32_t hsize, uint32_t firstfree);
// The node holding key, or null.
const Node* tnode(const Table* t, const Value& key);
const Value* tget(lua_State* L, const Table* t, const Value& key);
inline Node* findstr(const Table* t, const TString* key) {
  for (Node* n = &t->node[key->hash & (t->hsize - 1)]; n; n = n->next)
    if (n->key.tt == T_STRING && n->key.gc == key) return n;
  return nullptr;
}
extern const Value kNilValue;
inline const Value* tgetstr(const Table* t, const TString* key) {
  Node* n = findstr(t, key);
  return n ? &n->val : &kNilValue;
}
const Value* tgetnum(const Table* t, double k);
void tset(lua_State* L, Table* t, const Value& key, const Value& val);
void tsetnum(lua_State* L, Table* t, double k, const Value& val);
void tsetstr(lua_State* L, Table* t, TString* k, const Value& val);
// Next pair after position; returns false at the end. pos is an internal
// cursor: 0 starts.
bool tnext_pos(const Table* t, size_t& pos, Value* k, Value* v);
// next(t, key) semantics; returns false at the end; errors on a bad key.
bool tnext(lua_State* L, const Table* t, const Value& key, Value* k, Value* v);
int tgetn(lua_State* L, const Table* t);

// ---- objects (lobject.cpp)
const char* typename_of(int tt);
const char* tname(const Value& v);
int tagof(const Value& v);
bool tonumber(const Value& v, double* out);
bool str2number(const char* s, size_t len, double* out);
// Converts a number value in place to a string; true when it now is one.
bool tostring_inplace(lua_State* L, Value* v);
void fmtnumber(double d, char* buf, size_t n);
std::string vformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
Udata* newudata(lua_State* L, void* p, int tag, bool owned, size_t size);
LClosure* newlclosure(lua_State* L, Proto* p, int nup);
CClosure* newcclosure(lua_State* L, lua_CFunction f, int nup);

// ---- collector (lgc.cpp)
void link_gc(lua_State* L, GCObject* o, size_t size);
void collect(lua_State* L, bool all);
inline void checkGC(lua_State* L) {
#ifdef LUA40_GC_STRESS  // debugging switch: collect at every opportunity
  collect(L, false);
#else
  if (L->nblocks >= L->gcthreshold) collect(L, false);
#endif
}
void freeall(lua_State* L);

// ---- execution (ldo.cpp / lvm.cpp)
[[noreturn]] void runerror(lua_State* L, const std::string& msg);
// Logs, calls the error handler, then unwinds with the given status.
[[noreturn]] void raise_error(lua_State* L, const char* msg, int status);
[[noreturn]] void throwstatus(lua_State* L, int status);
void checkstack(lua_State* L, Value* need);
// Calls the function at func with nargs arguments above it; results are
// copied to func[0..]; returns their number.
int call(lua_State* L, Value* func, int nargs);
// Calls and adjusts results to nres (LUA_MULTRET keeps all); L->top ends
// after the results.
void callk(lua_State* L, Value* func, int nres);
// Runs fn(L, ud); an error raised inside it (or running out of memory) is
// returned as its status, with the stack top put back to oldtop and the call
// frames as they were. 0 when fn returned normally.
int protectedrun(lua_State* L, Value* oldtop, void (*fn)(lua_State*, void*), void* ud);
// callk under protectedrun; on error the stack ends at func.
int pcall(lua_State* L, Value* func, int nres);
inline const Value* gettm(lua_State* L, int tag, int event);
void gettable(lua_State* L, const Value& t, const Value& k, Value* dst);
void settable(lua_State* L, const Value& t, const Value& k, const Value& v);
void getglobal(lua_State* L, TString* name, Value* dst);
void setglobal(lua_State* L, TString* name, const Value& v);
bool lessthan(lua_State* L, const Value& a, const Value& b);
void arith(lua_State* L, int event, const Value& a, const Value& b, Value* dst);
void concat(lua_State* L, const Value& a, const Value& b, Value* dst);
// As arith/concat, but return false instead of raising when nothing applies.
bool arith_try(lua_State* L, int event, const Value& a, const Value& b, Value* dst);
bool concat_try(lua_State* L, const Value& a, const Value& b, Value* dst);
void callgctm(lua_State* L, Udata* u);
void runhook(lua_State* L, lua_Hook hook, const char* event, int line);
// How a chunk's source is named in messages, in at most about `size' bytes:
// syntax errors allow kLexIdSize, debug information and tracebacks
// kDebugIdSize.
constexpr size_t kLexIdSize = 80;
constexpr size_t kDebugIdSize = 60;
std::string chunkid(const char* source, size_t size = kDebugIdSize);
// How the function running at ci is named: by its call site ("global",
// "local", "field"), else by a global holding it ("global"), else by an
// event it serves as a tag method ("tag-method"); "" and null when unnamed.
const char* funcname(lua_State* L, const CallInfo* ci, const char** name);

// ---- compiler (lparser.cpp)
// Compiles a chunk; raises a syntax error (status LUA_ERRSYNTAX).
Proto* compile(lua_State* L, const char* buf, size_t len, const char* source);
void markproto(Proto* p, void (*mark)(lua_State*, GCObject*), lua_State* L);
void freeproto(lua_State* L, Proto* p);
const char* protosource(const Proto* p);
int protoline(const Proto* p);

// ---- base library pieces needed by the core
void reporterror(lua_State* L, const char* msg);

}  // namespace lua40

// Tag methods; anytm[event] says whether one was ever set, which lets the
// common paths skip the lookup.
inline const lua40::Value* lua40::gettm(lua_State* L, int tag, int event) {
  if (!L->anytm[event] || tag < 0 || size_t(tag) >= L->tms.size()) return nullptr;
  const Value* v = &L->tms[size_t(tag)].tm[event];
  return v->tt == T_NIL ? nullptr : v;
}

inline lua40::TString* lua40::newstr(lua_State* L, const char* s) {
  return newstr(L, s, std::char_traits<char>::length(s));
}
