/*
 * Keeps one process-wide map from the CRC-32 of a class name to its type record; the map is built
 * on the first registration and freed at exit. Each record chains to its parent. Method lookup,
 * pair-value lookup and method iteration all walk that chain, so an entry on an ancestor serves
 * every descendant unless a nearer type has its own. Each record caches its last pair-value lookup
 * in one slot, which SetTypePairValue clears and refills.
 */
#include "engine/base/object.h"

#include "engine/base/crc32.h"

#include <cstdlib>
#include <set>

namespace {
using Registry = std::map<uint32_t, CObjectType*>;
Registry* g_registry = nullptr;

// At exit every record the registry holds is freed once, then the map.
void FreeRegistry() {
  if (!g_registry) return;
  std::set<CObjectType*> records;
  for (auto& [id, record] : *g_registry) records.insert(record);
  for (CObjectType* record : records) delete record;
  delete g_registry;
  g_registry = nullptr;
}

Registry& GetRegistry() {
  if (!g_registry) {
    g_registry = new Registry();
    // The exit handler is registered only when the map is created, so it is registered once.
    // Lookups made before any registration find no map and return null without creating one.
    std::atexit(FreeRegistry);
  }
  return *g_registry;
}
}  // namespace

CObjectMethod::CObjectMethod(Function function, int32_t second, const char* name, int32_t fourth)
    : function(function), second(second), name(name), fourth(fourth), id(Crc32(name)) {}

CObjectType::CObjectType(CObjectType* parent, const char* name, int32_t instanceSize, CObjectFactory factory,
                         CObjectFactoryArg factoryArg)
    : id(Crc32(name)),
      instanceSize(instanceSize),
      name(name),
      factory(factory),
      factoryArg(factoryArg),
      parent(parent) {
  // emplace leaves an existing entry in place, so when two names share a CRC the first record
  // constructed keeps the id.
  GetRegistry().emplace(id, this);
}

bool CObjectType::IsDerivedFrom(const CObjectType* ancestor) const {
  // The walk starts at the parent, so a record is never derived from itself.
  if (!ancestor) return false;
  for (const CObjectType* t = parent; t; t = t->parent)
    if (t == ancestor) return true;
  return false;
}

CObjectType* FindObjectTypeById(uint32_t id) {
  if (!g_registry) return nullptr;
  auto it = g_registry->find(id);
  return it == g_registry->end() ? nullptr : it->second;
}

CObjectType* FindObjectTypeByName(const char* name) { return FindObjectTypeById(Crc32(name)); }

void RegisterObjectMethod(CObjectType* type, const char* name, const CObjectMethod& method) {
  if (!type) return;
  // The key is the CRC of name, which need not equal method.id (the CRC of method.name). A key
  // already present keeps its first entry.
  type->methods.emplace(Crc32(name), method);
}

const CObjectMethod* FindObjectMethod(const CObjectType* type, uint32_t id) {
  // The search starts at the type itself, so the nearest definition hides an ancestor's entry with
  // the same id.
  for (const CObjectType* t = type; t; t = t->parent) {
    auto it = t->methods.find(id);
    if (it != t->methods.end()) return &it->second;
  }
  return nullptr;
}

const CObjectMethod* FindObjectMethod(const CObjectType* type, const char* name) {
  return FindObjectMethod(type, Crc32(name));
}

int32_t SetTypePairValue(uint32_t operation, CObjectType* type, const CObjectType* other, int32_t value) {
  const CObjectType::PairKey key{operation, other};
  int32_t previous = value;
  // When the pair is new, previous stays equal to value.
  auto [it, inserted] = type->pairs.emplace(key, value);
  if (!inserted) {
    previous = it->second;
    it->second = value;
  }
  // Emptying the cache and running the lookup leaves the slot holding this key, so the next query
  // for it returns at once.
  type->pairCache.reset();
  GetTypePairValue(operation, type, other);
  return previous;
}

int32_t GetTypePairValue(uint32_t operation, CObjectType* type, const CObjectType* other) {
  const CObjectType::PairKey key{operation, other};
  if (type->pairCache && type->pairCache->first == key) return type->pairCache->second;
  int32_t value = 0;
  bool found = false;
  // The chain of other is the outer loop: for each of its ancestors, nearest first, the whole
  // chain of type is searched. E.g. with entries on (A, the parent of type; O) and (type; P, the
  // parent of O), a query for (type, O) returns A's value, because O is tried before P.
  for (const CObjectType* b = other; b && !found; b = b->parent) {
    for (const CObjectType* t = type; t; t = t->parent) {
      auto it = t->pairs.find({operation, b});
      if (it != t->pairs.end()) {
        value = it->second;
        found = true;
        break;
      }
    }
  }
  // A pair with no entry anywhere yields 0, and that 0 is cached too.
  type->pairCache.emplace(key, value);
  return value;
}

// ---- CObject ---------------------------------------------------------------

CObjectType* CObject::s_type = nullptr;
int32_t CObject::s_registrations = 0;
CObjectType* CReferenceCountedObject::s_type = nullptr;
int32_t CReferenceCountedObject::s_registrations = 0;

CObject::~CObject() = default;
CReferenceCountedObject::~CReferenceCountedObject() = default;

int32_t CObject::RegisterType() {
  return RegisterObjectClass<CObject>(s_registrations, s_type, nullptr, "CObject");
}

int32_t CReferenceCountedObject::RegisterType() {
  return RegisterObjectClass<CReferenceCountedObject>(s_registrations, s_type, CObject::s_type,
                                                      "CReferenceCountedObject");
}

int32_t CObject::CallMethod(uint32_t id) {
  const CObjectMethod* m = FindObjectMethod(GetType(), id);
  // Gives 0 for a missing entry and for a null function alike, the same as a method that returns
  // 0.
  return m && m->function ? m->function(this) : 0;
}

int32_t CObject::CallMethod(const char* name) { return CallMethod(Crc32(name)); }

const CObjectMethod* CObject::FindMethodReturning(int32_t value) {
  // Each function is called in turn until one returns value, so every method before the match
  // runs.
  for (MethodIterator it = MethodsBegin(); !(it == MethodsEnd()); ++it)
    if (it->function && it->function(this) == value) return &*it;
  return nullptr;
}

CObject::MethodIterator::MethodIterator(const CObjectType* type) : type_(type) {
  // A null type leaves it_ unset; the iterator then equals MethodsEnd.
  if (type_) it_ = type_->methods.begin();
  SkipEmpty();
}

void CObject::MethodIterator::SkipEmpty() {
  // An exhausted map moves on to the parent's methods, passing over ancestors with none, until
  // type_ becomes null past the root.
  while (type_ && it_ == type_->methods.end()) {
    type_ = type_->parent;
    if (type_) it_ = type_->methods.begin();
  }
}

CObject::MethodIterator& CObject::MethodIterator::operator++() {
  if (type_) {
    ++it_;
    SkipEmpty();
  }
  return *this;
}

bool CObject::MethodIterator::operator==(const MethodIterator& other) const {
  // Any null type_ marks the end, and its it_ is never compared.
  if (!type_ || !other.type_) return type_ == other.type_;
  return type_ == other.type_ && it_ == other.it_;
}
