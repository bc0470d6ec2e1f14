// The basics of COM-style interfaces: identifiers and result codes with
// their documented values, the root interface, and the reference counting
// that our objects share.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/win32/win32.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using REFGUID = const GUID&;
using IID = GUID;
using REFIID = const GUID&;
bool operator==(const GUID& a, const GUID& b);

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

// The root of every COM-style interface.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

namespace win32 {

// The usual life of a COM-style object: it starts with one reference,
// AddRef and Release count, and the Release that drops the last reference
// calls OnFinalRelease and then deletes the object. QueryInterface offers no
// further interface. AddRef and QueryInterface implement the interface's own
// where it declares them; an interface with Release only gets them as plain
// members. Count is std::atomic<ULONG> for objects released from several
// threads.
template <class Interface, class Count = ULONG>
class CRefCounted : public Interface {
  static_assert(std::has_virtual_destructor_v<Interface>, "the last Release deletes through the interface");

 public:
  HRESULT QueryInterface(REFIID, void** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      OnFinalRelease();
      delete this;
    }
    return left;
  }

 protected:
  CRefCounted() = default;
  // Runs once, before the object is deleted, while it is still whole.
  virtual void OnFinalRelease() {}

 private:
  Count refs_{1};
};

}  // namespace win32
