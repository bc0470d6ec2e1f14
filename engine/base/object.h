// The engine's own type registry: one record per class derived from CObject,
// found by the CRC-32 of the class name, with per-type method tables and a
// table of values keyed by pairs of types.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

class CObject;
class CObjectType;

using CObjectFactory = CObject* (*)();
using CObjectFactoryArg = CObject* (*)(int32_t);

struct CObjectMethod {
  using Function = int32_t (*)(CObject*);
  CObjectMethod(Function function, int32_t second, const char* name, int32_t fourth);

  Function function;
  int32_t second;
  const char* name;
  int32_t fourth;
  uint32_t id;
};

class CObjectType {
 public:
  // Fills the record and enters it in the registry, unless a record with the
  // same id is there already (the first one stays).
  CObjectType(CObjectType* parent, const char* name, int32_t instanceSize, CObjectFactory factory,
              CObjectFactoryArg factoryArg);

  // True when the record is a proper ancestor of this one.
  bool IsDerivedFrom(const CObjectType* ancestor) const;

  uint32_t id;
  int32_t instanceSize;
  const char* name;
  CObjectFactory factory;
  CObjectFactoryArg factoryArg;
  CObjectType* parent;

  using PairKey = std::pair<uint32_t, const CObjectType*>;
  std::map<PairKey, int32_t> pairs;
  std::optional<std::pair<PairKey, int32_t>> pairCache;
  std::map<uint32_t, CObjectMethod> methods;
};

CObjectType* FindObjectTypeById(uint32_t id);
CObjectType* FindObjectTypeByName(const char* name);

void RegisterObjectMethod(CObjectType* type, const char* name, const CObjectMethod& method);
const CObjectMethod* FindObjectMethod(const CObjectType* type, uint32_t id);
const CObjectMethod* FindObjectMethod(const CObjectType* type, const char* name);

int32_t SetTypePairValue(uint32_t operation, CObjectType* type, const CObjectType* other, int32_t value);
int32_t GetTypePairValue(uint32_t operation, CObjectType* type, const CObjectType* other);

class CObject {
 public:
  virtual CObjectType* GetType() const { return s_type; }
  virtual ~CObject() = 0;

  static int32_t RegisterType();
  static CObjectType* s_type;
  static int32_t s_registrations;

  // 0 when the object's type has no such method.
  int32_t CallMethod(uint32_t id);
  int32_t CallMethod(const char* name);
  // The first entry whose function answers the value: the type's entries in
  // ascending id, then each ancestor's.
  const CObjectMethod* FindMethodReturning(int32_t value);

  // Every method entry of the object's type, then of each ancestor.
  class MethodIterator {
   public:
    MethodIterator() = default;
    explicit MethodIterator(const CObjectType* type);
    const CObjectMethod& operator*() const { return it_->second; }
    const CObjectMethod* operator->() const { return &it_->second; }
    MethodIterator& operator++();
    bool operator==(const MethodIterator& other) const;

   private:
    void SkipEmpty();
    const CObjectType* type_ = nullptr;
    std::map<uint32_t, CObjectMethod>::const_iterator it_;
  };
  MethodIterator MethodsBegin() const { return MethodIterator(GetType()); }
  MethodIterator MethodsEnd() const { return MethodIterator(); }
};

class CReferenceCountedObject : public CObject {
 public:
  CObjectType* GetType() const override { return s_type; }
  ~CReferenceCountedObject() override = 0;

  static int32_t RegisterType();
  static CObjectType* s_type;
  static int32_t s_registrations;

  int32_t m_refCount = 0;
};

// Holders add one reference and release one; the release that reaches zero
// deletes the object through its virtual destructor.
template <class T>
T* AddReference(T* object) {
  if (object) ++object->m_refCount;
  return object;
}
inline void ReleaseReference(CReferenceCountedObject* object) {
  if (object && --object->m_refCount <= 0) delete object;
}

// Holds one reference to a reference-counted object: copying adds one,
// destruction and replacement release one. The object's class need only be
// complete where a holder is filled or read, so that a record can hold
// render resources without knowing them.
template <class T>
class CBufferReference {
 public:
  CBufferReference() = default;
  explicit CBufferReference(T* object) : m_object(AddReference(Base(object))) {}
  CBufferReference(const CBufferReference& other) : m_object(AddReference(other.m_object)) {}
  CBufferReference(CBufferReference&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
  CBufferReference& operator=(CBufferReference other) noexcept {
    CReferenceCountedObject* mine = m_object;
    m_object = other.m_object;
    other.m_object = mine;
    return *this;
  }
  ~CBufferReference() { ReleaseReference(m_object); }

  // Takes a reference to the new object first, so that replacing an object
  // by itself keeps it alive.
  void Reset(T* object = nullptr) {
    CReferenceCountedObject* old = m_object;
    m_object = AddReference(Base(object));
    ReleaseReference(old);
  }
  T* Get() const { return static_cast<T*>(m_object); }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  static CReferenceCountedObject* Base(T* object) { return object; }
  CReferenceCountedObject* m_object = nullptr;
};

// Every unit that includes this header registers the two root classes
// during its static initialisation, parent first.
namespace {
[[maybe_unused]] const int32_t s_objectTypeRegistration =
    (CObject::RegisterType(), CReferenceCountedObject::RegisterType());
}

// The registration counter of a class: the first call creates its record.
template <class T>
int32_t RegisterObjectClass(int32_t& counter, CObjectType*& record, CObjectType* parent, const char* name,
                            CObjectFactory factory = nullptr, CObjectFactoryArg factoryArg = nullptr) {
  if (counter++ == 0) record = new CObjectType(parent, name, static_cast<int32_t>(sizeof(T)), factory, factoryArg);
  return counter;
}
