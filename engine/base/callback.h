// The engine's callback object: an abstract callable with one argument, and its
// one concrete form around a plain function pointer. Holders own a clone of
// whatever callback is assigned to them.
#pragma once

#include <cstdint>
#include <new>

template <typename Arg>
class CCallback {
 public:
  virtual ~CCallback() = default;
  // A new heap copy, or null when memory runs out.
  virtual CCallback* Clone() const = 0;
  virtual int32_t Call(Arg arg) = 0;
};

template <typename Arg>
class CFunctionCallback : public CCallback<Arg> {
 public:
  using Function = int32_t (*)(Arg);
  explicit CFunctionCallback(Function function) : m_function(function) {}
  CCallback<Arg>* Clone() const override { return new (std::nothrow) CFunctionCallback(m_function); }
  int32_t Call(Arg arg) override { return m_function ? m_function(arg) : 0; }
  Function GetFunction() const { return m_function; }

 private:
  Function m_function;
};

// An owning pointer to a callback. Assigning a callback deletes the held one
// and stores a clone of the new one; a null source leaves the holder empty;
// assigning a holder to itself changes nothing. constexpr-constructible, so
// process-wide holders are ready before any static initialiser runs.
template <typename Arg>
class CCallbackHolder {
 public:
  constexpr CCallbackHolder() = default;
  CCallbackHolder(const CCallbackHolder& other) : m_callback(other.m_callback ? other.m_callback->Clone() : nullptr) {}
  ~CCallbackHolder() { delete m_callback; }

  CCallbackHolder& operator=(const CCallbackHolder& other) {
    if (this != &other) Assign(other.m_callback);
    return *this;
  }
  CCallbackHolder& operator=(const CCallback<Arg>* callback) {
    if (callback != m_callback) Assign(callback);
    return *this;
  }
  CCallbackHolder& operator=(const CCallback<Arg>& callback) { return *this = &callback; }

  CCallback<Arg>* Get() const { return m_callback; }
  explicit operator bool() const { return m_callback != nullptr; }
  // Calls the held callback; 0 when there is none.
  int32_t Call(Arg arg) const { return m_callback ? m_callback->Call(arg) : 0; }
  void Reset() {
    delete m_callback;
    m_callback = nullptr;
  }

 private:
  void Assign(const CCallback<Arg>* callback) {
    // Clone first: the source may be owned by something the delete frees.
    CCallback<Arg>* copy = callback ? callback->Clone() : nullptr;
    delete m_callback;
    m_callback = copy;
  }
  CCallback<Arg>* m_callback = nullptr;
};
