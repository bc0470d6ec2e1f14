// Interned strings: one object per distinct byte sequence, so string
// equality is pointer equality. The table is weak: the collector frees
// strings nothing marked.
#include <cstdlib>
#include <cstring>
#include <new>

#include "lua40/lcore.h"

namespace lua40 {

// 4.0's string hash (32 bits): it decides where a key sits in a table and
// so the order in which tables are traversed. Long strings are sampled, at
// most about 32 bytes.
static uint32_t hashbytes(const char* s, size_t len) {
  uint32_t h = static_cast<uint32_t>(len);
  const size_t step = (len >> 5) | 1;
  for (size_t l = len; l >= step; l -= step)
    h ^= (h << 5) + (h >> 2) + static_cast<unsigned char>(*s++);
  return h;
}

static void resize(lua_State* L, uint32_t newsize) {
  auto** nh = static_cast<TString**>(std::calloc(newsize, sizeof(TString*)));
  if (!nh) throw std::bad_alloc();
  StringTable& t = L->strt;
  for (uint32_t i = 0; i < t.size; i++) {
    TString* p = t.hash[i];
    while (p) {
      TString* nx = p->hnext;
      uint32_t h = p->hash & (newsize - 1);
      p->hnext = nh[h];
      nh[h] = p;
      p = nx;
    }
  }
  std::free(t.hash);
  L->nblocks += (size_t(newsize) - t.size) * sizeof(TString*);
  t.hash = nh;
  t.size = newsize;
}

void strt_init(lua_State* L) { resize(L, 64); }

void freestr(lua_State* L, TString* s) {
  const size_t sz = sizeof(TString) + s->len;
  L->nblocks -= sz;
  L->pool.give(s, sz);
}

void strt_free(lua_State* L) {
  StringTable& t = L->strt;
  for (uint32_t i = 0; i < t.size; i++) {
    TString* p = t.hash[i];
    while (p) {
      TString* nx = p->hnext;
      freestr(L, p);
      p = nx;
    }
  }
  std::free(t.hash);
  t.hash = nullptr;
  t.size = t.nuse = 0;
}

TString* newstr(lua_State* L, const char* s, size_t len) {
  uint32_t h = hashbytes(s, len);
  StringTable& t = L->strt;
  for (TString* p = t.hash[h & (t.size - 1)]; p; p = p->hnext) {
    if (p->len == len && p->hash == h && std::memcmp(p->data, s, len) == 0) return p;
  }
  if (len > (size_t(1) << 31)) runerror(L, "string size overflow");
  size_t sz = sizeof(TString) + len;
  void* mem = L->pool.take(sz);
  if (!mem) throw std::bad_alloc();
  auto* ts = new (mem) TString();
  ts->tt = T_STRING;
  ts->hash = h;
  ts->len = len;
  if (len) std::memcpy(ts->data, s, len);
  ts->data[len] = 0;
  uint32_t idx = h & (t.size - 1);
  ts->hnext = t.hash[idx];
  t.hash[idx] = ts;
  t.nuse++;
  L->nblocks += sz;
  if (t.nuse > t.size && t.size < (1u << 30)) resize(L, t.size * 2);
  return ts;
}

}  // namespace lua40
