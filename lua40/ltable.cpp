// Tables: one scatter table of nodes with chained collisions. A key's main
// position comes from its hash; a colliding key takes the highest free node
// and is linked into the chain of its main position (a node sitting out of
// its own main position is moved away first). Traversal runs over the nodes
// in index order, so the order of keys, which scripts may depend on, follows
// from the hash function, the node count and the order of insertion exactly
// as in 4.0. A removed entry keeps its key with a nil value so that a
// traversal in progress can go on past it; such nodes are dropped when the
// table is rebuilt, which happens only when no free node is left.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "lua40/lcore.h"

namespace lua40 {

const Value kNilValue;
static const Value& kNil = kNilValue;

// The smallest power of two above n, at least 4.
uint32_t nodecount(uint32_t n) {
  uint32_t p = 4;
  while (p <= n && p < (1u << 30)) p <<= 1;
  return p;
}

// A number's hash is its integer part as a 32-bit integer (out of range:
// INT_MIN, as the x86 conversion gives); other objects hash by address.
static inline uint32_t hashvalue(const Value& k) {
  switch (k.tt) {
    case T_STRING: return k.str()->hash;
    case T_NUMBER: {
      const double d = k.n;
      const int32_t i = d > -2147483649.0 && d < 2147483648.0 ? int32_t(d) : INT32_MIN;
      return uint32_t(i);
    }
    default: return uint32_t(reinterpret_cast<uintptr_t>(k.gc) >> 3);
  }
}

static inline Node* mainposition(const Table* t, const Value& k) {
  return &t->node[hashvalue(k) & (t->hsize - 1)];
}

// Node arrays of 2 MB and more start on a 2 MB boundary and are offered to
// the kernel as huge pages: lookups in a table of millions of entries then
// miss the TLB far less, and filling it takes a few hundred page faults
// instead of tens of thousands. Small ones come from the state's pool.
static Node* allocnodes(lua_State* L, uint32_t size) {
  const size_t bytes = sizeof(Node) * size;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kHuge = size_t(2) << 20;
  if (bytes >= kHuge) {
    const size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
    void* p = std::aligned_alloc(kHuge, rounded);
    if (p) madvise(p, rounded, MADV_HUGEPAGE);  // advice only: failure is harmless
    return static_cast<Node*>(p);
  }
#endif
  return static_cast<Node*>(L->pool.take(bytes));
}

static void freenodes(lua_State* L, Node* nodes, uint32_t size) {
  const size_t bytes = sizeof(Node) * size;
  L->nblocks -= bytes;
  L->pool.give(nodes, bytes);  // blocks above the pool's sizes go to std::free
}

static void setnodes(lua_State* L, Table* t, uint32_t size) {
  Node* nn = allocnodes(L, size);
  if (!nn) throw std::bad_alloc();
  for (uint32_t i = 0; i < size; i++) new (&nn[i]) Node();
  t->node = nn;
  t->hsize = size;
  t->firstfree = size - 1;
  L->nblocks += sizeof(Node) * size;
}

static Table* alloctable(lua_State* L) {
  void* mem = L->pool.take(sizeof(Table));
  if (!mem) throw std::bad_alloc();
  auto* t = new (mem) Table();
  t->tt = T_TABLE;
  return t;
}

Table* newtable(lua_State* L, uint32_t size) {
  Table* t = alloctable(L);
  link_gc(L, t, sizeof(Table));
  setnodes(L, t, nodecount(size));  // on failure the collector frees a table without nodes
  return t;
}

Table* newtable_as(lua_State* L, const Node* layout, uint32_t hsize, uint32_t firstfree) {
  Table* t = alloctable(L);
  link_gc(L, t, sizeof(Table));
  Node* nn = allocnodes(L, hsize);
  if (!nn) throw std::bad_alloc();
  for (uint32_t i = 0; i < hsize; i++) {
    Node* n = new (&nn[i]) Node();
    n->key = layout[i].key;
    if (layout[i].next) n->next = nn + (layout[i].next - layout);
  }
  t->node = nn;
  t->hsize = hsize;
  t->firstfree = firstfree;
  L->nblocks += sizeof(Node) * hsize;
  return t;
}

void freetable(lua_State* L, Table* t) {
  if (t->node) freenodes(L, t->node, t->hsize);
  L->pool.give(t, sizeof(Table));
}

static Node* findnode(const Table* t, const Value& key) {
  for (Node* n = mainposition(t, key); n; n = n->next)
    if (rawequal(n->key, key)) return n;
  return nullptr;
}

const Node* tnode(const Table* t, const Value& key) { return findnode(t, key); }

const Value* tgetnum(const Table* t, double k) {
  Node* n = findnode(t, Value::num(k));
  return n ? &n->val : &kNil;
}

const Value* tget(lua_State* L, const Table* t, const Value& key) {
  switch (key.tt) {
    case T_NIL: runerror(L, "table index is nil");  // reads too, as in 4.0
    case T_STRING: return tgetstr(t, key.str());
    default: {
      Node* n = findnode(t, key);
      return n ? &n->val : &kNil;
    }
  }
}

static Value* slotfor(lua_State* L, Table* t, const Value& key);

// Rebuilds the nodes when none is free: twice as many when more than 3/4
// hold values, half as many when at most 1/4 do, else as many; the live
// entries are inserted again in node order.
static void rehash(lua_State* L, Table* t) {
  const uint32_t oldsize = t->hsize;
  Node* old = t->node;
  uint32_t live = 0;
  for (uint32_t i = 0; i < oldsize; i++)
    if (old[i].val.tt != T_NIL) live++;
  uint32_t size = oldsize;
  if (live >= oldsize - oldsize / 4) {
    if (oldsize >= (1u << 30)) runerror(L, "table overflow");
    size = oldsize * 2;
  } else if (live <= oldsize / 4 && oldsize > 4) {
    size = oldsize / 2;
  }
  setnodes(L, t, size);
  for (uint32_t i = 0; i < oldsize; i++)
    if (old[i].val.tt != T_NIL) *slotfor(L, t, old[i].key) = old[i].val;
  freenodes(L, old, oldsize);
}

// The value slot of key, inserting the key (with a nil value) if absent.
static Value* slotfor(lua_State* L, Table* t, const Value& key) {
  Node* mp = mainposition(t, key);
  for (Node* n = mp; n; n = n->next)
    if (rawequal(n->key, key)) return &n->val;
  if (mp->key.tt != T_NIL) {
    Node* n = &t->node[t->firstfree];
    Node* other = mainposition(t, mp->key);
    if (mp > n && other != mp) {
      // The occupant is not in its main position: move it to the free node.
      while (other->next != mp) other = other->next;
      other->next = n;
      *n = *mp;
      mp->next = nullptr;
      mp->val = Value();
    } else {
      n->next = mp->next;
      mp->next = n;
      mp = n;
    }
  }
  mp->key = key;
  for (;;) {
    if (t->node[t->firstfree].key.tt == T_NIL) return &mp->val;
    if (t->firstfree == 0) break;
    t->firstfree--;
  }
  rehash(L, t);
  return slotfor(L, t, key);
}

// A NaN key is stored, as in 4.0, but never found again.
void tsetnum(lua_State* L, Table* t, double k, const Value& val) {
  *slotfor(L, t, Value::num(k)) = val;
}

void tsetstr(lua_State* L, Table* t, TString* k, const Value& val) {
  if (Node* n = findstr(t, k)) {
    n->val = val;
    return;
  }
  *slotfor(L, t, Value::obj(k)) = val;
}

void tset(lua_State* L, Table* t, const Value& key, const Value& val) {
  switch (key.tt) {
    case T_NIL: runerror(L, "table index is nil");
    case T_NUMBER: tsetnum(L, t, key.n, val); return;
    case T_STRING: tsetstr(L, t, key.str(), val); return;
    default: *slotfor(L, t, key) = val; return;
  }
}

bool tnext_pos(const Table* t, size_t& pos, Value* k, Value* v) {
  while (pos < t->hsize) {
    const Node& n = t->node[pos++];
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
    Node* n = findnode(t, key);
    if (!n) runerror(L, "invalid key for `next'");
    pos = size_t(n - t->node) + 1;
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
  for (uint32_t i = 0; i < t->hsize; i++) {
    const Node& nd = t->node[i];
    if (nd.key.tt == T_NUMBER && nd.val.tt != T_NIL && nd.key.n > max) max = nd.key.n;
  }
  return max > 2147483647.0 ? 2147483647 : static_cast<int>(max);
}

}  // namespace lua40
