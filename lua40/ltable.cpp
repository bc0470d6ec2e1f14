// Tables: an array part for the keys 1..asize and an open-addressed hash
// part for the rest. A removed entry keeps its key with a nil value so that
// a traversal in progress can go on past it; the slots are reclaimed when
// the hash part is rebuilt.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lua40/lcore.h"

namespace lua40 {

const Value kNilValue;
static const Value& kNil = kNilValue;

static inline uint32_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<uint32_t>(x);
}

static inline uint32_t hashvalue(const Value& k) {
  switch (k.tt) {
    case T_STRING: return k.str()->hash;
    case T_NUMBER: {
      double d = k.n;
      if (d == 0) d = 0;  // -0 and 0 are one key
      uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      return mix(bits);
    }
    default: return mix(reinterpret_cast<uintptr_t>(k.gc));
  }
}

// Integer keys in [1, 2^31) may live in the array part.
static inline bool arrayindex(double d, uint32_t* out) {
  if (d >= 1 && d < 2147483648.0) {
    uint32_t i = static_cast<uint32_t>(d);
    if (static_cast<double>(i) == d) { *out = i; return true; }
  }
  return false;
}

Table* newtable(lua_State* L, uint32_t narr, uint32_t nhash) {
  auto* t = new Table();
  t->tt = T_TABLE;
  link_gc(L, t, sizeof(Table));
  if (narr) {
    t->arr = static_cast<Value*>(std::malloc(sizeof(Value) * narr));
    if (!t->arr) throw std::bad_alloc();
    for (uint32_t i = 0; i < narr; i++) new (&t->arr[i]) Value();
    t->asize = narr;
    L->nblocks += sizeof(Value) * narr;
  }
  if (nhash) {
    uint32_t sz = 4;
    while (sz < nhash * 2) sz <<= 1;
    t->node = static_cast<Node*>(std::malloc(sizeof(Node) * sz));
    if (!t->node) throw std::bad_alloc();
    for (uint32_t i = 0; i < sz; i++) new (&t->node[i]) Node();
    t->hsize = sz;
    L->nblocks += sizeof(Node) * sz;
  }
  return t;
}

void freetable(lua_State* L, Table* t) {
  L->nblocks -= sizeof(Value) * t->asize + sizeof(Node) * t->hsize;
  std::free(t->arr);
  std::free(t->node);
  delete t;
}

static Node* findnode(const Table* t, const Value& key) {
  if (!t->hsize) return nullptr;
  uint32_t mask = t->hsize - 1;
  uint32_t i = hashvalue(key) & mask;
  for (;;) {
    Node* n = &t->node[i];
    if (n->key.tt == T_NIL) return nullptr;
    if (rawequal(n->key, key)) return n;
    i = (i + 1) & mask;
  }
}

const Value* tgetnum(const Table* t, double k) {
  uint32_t i;
  if (arrayindex(k, &i) && i <= t->asize) return &t->arr[i - 1];
  Node* n = findnode(t, Value::num(k));
  return n ? &n->val : &kNil;
}

const Value* tget(const Table* t, const Value& key) {
  switch (key.tt) {
    case T_NIL: return &kNil;
    case T_NUMBER: return tgetnum(t, key.n);
    case T_STRING: return tgetstr(t, key.str());
    default: {
      Node* n = findnode(t, key);
      return n ? &n->val : &kNil;
    }
  }
}

static void rawinsert(Table* t, const Value& key, const Value& val) {
  // Key known to be absent; the hash part has a free slot.
  uint32_t mask = t->hsize - 1;
  uint32_t i = hashvalue(key) & mask;
  while (t->node[i].key.tt != T_NIL) i = (i + 1) & mask;
  t->node[i].key = key;
  t->node[i].val = val;
  t->hused++;
}

static void rehash(lua_State* L, Table* t, uint32_t extra) {
  uint32_t live = 0;
  for (uint32_t i = 0; i < t->hsize; i++)
    if (t->node[i].val.tt != T_NIL) live++;
  uint32_t want = live + extra;
  uint32_t sz = 4;
  while (sz * 3 < want * 4 + 4) sz <<= 1;
  Node* old = t->node;
  uint32_t oldsize = t->hsize;
  Node* nn = static_cast<Node*>(std::malloc(sizeof(Node) * sz));
  if (!nn) throw std::bad_alloc();
  for (uint32_t i = 0; i < sz; i++) new (&nn[i]) Node();
  t->node = nn;
  t->hsize = sz;
  t->hused = 0;
  for (uint32_t i = 0; i < oldsize; i++)
    if (old[i].val.tt != T_NIL) rawinsert(t, old[i].key, old[i].val);
  std::free(old);
  L->nblocks += sizeof(Node) * sz;
  L->nblocks -= sizeof(Node) * oldsize;
}

static void growarray(lua_State* L, Table* t, uint32_t need) {
  uint32_t ns = t->asize ? t->asize : 4;
  while (ns < need) ns *= 2;
  Value* na = static_cast<Value*>(std::realloc(t->arr, sizeof(Value) * ns));
  if (!na) throw std::bad_alloc();
  for (uint32_t i = t->asize; i < ns; i++) new (&na[i]) Value();
  L->nblocks += sizeof(Value) * (ns - t->asize);
  uint32_t old = t->asize;
  t->arr = na;
  t->asize = ns;
  // Move the keys of the new range out of the hash part.
  if (t->hused) {
    for (uint32_t i = 0; i < t->hsize; i++) {
      Node& n = t->node[i];
      uint32_t k;
      if (n.key.tt == T_NUMBER && n.val.tt != T_NIL && arrayindex(n.key.n, &k) && k > old &&
          k <= ns) {
        t->arr[k - 1] = n.val;
        n.val = Value();  // leaves an emptied slot, reclaimed at rehash
      }
    }
  }
}

static void hset(lua_State* L, Table* t, const Value& key, const Value& val) {
  Node* n = findnode(t, key);
  if (n) { n->val = val; return; }
  if (val.tt == T_NIL) return;
  if ((t->hused + 1) * 4 > t->hsize * 3) rehash(L, t, 1);
  rawinsert(t, key, val);
}

void tsetnum(lua_State* L, Table* t, double k, const Value& val) {
  uint32_t i;
  if (arrayindex(k, &i)) {
    if (i <= t->asize) { t->arr[i - 1] = val; return; }
    // Only a new key grows the array (moving keys out of the hash part),
    // so assigning existing fields never disturbs a traversal.
    if (i == t->asize + 1 && val.tt != T_NIL && !(t->hused && findnode(t, Value::num(k)))) {
      growarray(L, t, i);
      t->arr[i - 1] = val;
      return;
    }
  }
  if (k != k) runerror(L, "table index is NaN");
  hset(L, t, Value::num(k), val);
}

void tsetstr(lua_State* L, Table* t, TString* k, const Value& val) {
  Node* n = findstr(t, k);
  if (n) { n->val = val; return; }
  if (val.tt == T_NIL) return;
  if ((t->hused + 1) * 4 > t->hsize * 3) rehash(L, t, 1);
  rawinsert(t, Value::obj(k), val);
}

void tset(lua_State* L, Table* t, const Value& key, const Value& val) {
  switch (key.tt) {
    case T_NIL: runerror(L, "table index is nil");
    case T_NUMBER: tsetnum(L, t, key.n, val); return;
    case T_STRING: tsetstr(L, t, key.str(), val); return;
    default: hset(L, t, key, val); return;
  }
}

bool tnext_pos(const Table* t, size_t& pos, Value* k, Value* v) {
  while (pos < t->asize) {
    size_t i = pos++;
    if (t->arr[i].tt != T_NIL) {
      *k = Value::num(double(i + 1));
      *v = t->arr[i];
      return true;
    }
  }
  while (pos < size_t(t->asize) + t->hsize) {
    const Node& n = t->node[pos++ - t->asize];
    if (n.val.tt != T_NIL) {
      *k = n.key;
      *v = n.val;
      return true;
    }
  }
  return false;
}

bool tnext(lua_State* L, const Table* t, const Value& key, Value* k, Value* v) {
  size_t pos = 0;
  if (key.tt != T_NIL) {
    uint32_t i;
    if (key.tt == T_NUMBER && arrayindex(key.n, &i) && i <= t->asize) {
      pos = i;
    } else {
      Node* n = findnode(t, key);
      if (!n) runerror(L, "invalid key for `next'");
      pos = t->asize + size_t(n - t->node) + 1;
    }
  }
  return tnext_pos(t, pos, k, v);
}

int tgetn(lua_State* L, const Table* t) {
  const Value* n = tgetstr(t, newstr(L, "n"));
  if (n->tt == T_NUMBER) {
    // Truncated as the x86 conversion does: anything out of range (and NaN)
    // becomes INT_MIN; a negative count stays negative.
    const double d = n->n;
    return d > -2147483649.0 && d < 2147483648.0 ? int(d) : INT32_MIN;
  }
  double max = 0;
  for (uint32_t i = t->asize; i > 0; i--)
    if (t->arr[i - 1].tt != T_NIL) {
      max = i;
      break;
    }
  for (uint32_t i = 0; i < t->hsize; i++) {
    const Node& nd = t->node[i];
    if (nd.key.tt == T_NUMBER && nd.val.tt != T_NIL && nd.key.n > max) max = nd.key.n;
  }
  return max > 2147483647.0 ? 2147483647 : static_cast<int>(max);
}

}  // namespace lua40
