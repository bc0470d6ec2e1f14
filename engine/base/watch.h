// CWatch: a pointer that becomes null when the object it points to is
// destroyed. Objects that call out to scripts (widgets, interfaces, sound
// managers) may be destroyed by the very call they make: a click whose script
// reloads the interface, a sound whose end closes the screen that owns it.
// The caller keeps a watch across the call and stops when it went null.
//
// The watched class derives from CWatchTarget, which keeps the watches on it
// in a list and clears them all in its destructor. Nothing is allocated; a
// watch is cleared before the memory of its object is freed, so it never
// compares or hands out a freed address. Main thread only.
#pragma once

class CWatchLink;

class CWatchTarget {
 public:
  CWatchTarget() = default;
  // A copy is a new object that nobody watches yet.
  CWatchTarget(const CWatchTarget&) {}
  CWatchTarget& operator=(const CWatchTarget&) { return *this; }
  ~CWatchTarget();

 private:
  friend class CWatchLink;
  CWatchLink* m_watches = nullptr;
};

// The untyped part of a watch: its place in the target's list.
class CWatchLink {
 protected:
  CWatchLink() = default;
  ~CWatchLink() { Detach(); }
  CWatchLink(const CWatchLink&) = delete;
  CWatchLink& operator=(const CWatchLink&) = delete;

  void Attach(CWatchTarget* target) {
    Detach();
    if (!target) return;
    m_target = target;
    m_next = target->m_watches;
    if (m_next) m_next->m_prev = this;
    target->m_watches = this;
  }
  void Detach() {
    if (!m_target) return;
    if (m_prev)
      m_prev->m_next = m_next;
    else
      m_target->m_watches = m_next;
    if (m_next) m_next->m_prev = m_prev;
    m_target = nullptr;
    m_prev = m_next = nullptr;
  }
  bool IsAttached() const { return m_target != nullptr; }

 private:
  friend class CWatchTarget;
  CWatchTarget* m_target = nullptr;
  CWatchLink* m_prev = nullptr;
  CWatchLink* m_next = nullptr;
};

inline CWatchTarget::~CWatchTarget() {
  while (m_watches) {
    CWatchLink* watch = m_watches;
    m_watches = watch->m_next;
    watch->m_target = nullptr;
    watch->m_prev = watch->m_next = nullptr;
  }
}

template <typename T>
class CWatch : private CWatchLink {
 public:
  CWatch() = default;
  explicit CWatch(T* object) { Set(object); }
  CWatch(const CWatch& other) : CWatchLink() { Set(other.Get()); }
  CWatch& operator=(const CWatch& other) {
    Set(other.Get());
    return *this;
  }
  CWatch& operator=(T* object) {
    Set(object);
    return *this;
  }

  // The object, or null once it was destroyed.
  T* Get() const { return IsAttached() ? m_object : nullptr; }
  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }

 private:
  void Set(T* object) {
    m_object = object;
    Attach(object);
  }
  T* m_object = nullptr;
};
