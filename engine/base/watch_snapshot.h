// CWatchSnapshot: the watches of a list's entries, taken before a walk whose
// steps may run scripts. A script may delete entries, take them out of the
// list, add others or delete the list's owner: the walk goes over the
// snapshot, skips the entries that went (and, by its own check, those no
// longer listed), and an entry added waits for the next walk.
//
// A step may start another walk: each depth of nesting has a buffer of its
// own, kept for later walks, so that a walk allocates nothing once the
// buffers have grown. The buffers live outside the lists' owners, which a
// walk may see deleted. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/base/watch.h"

template <typename T>
class CWatchSnapshot {
 public:
  CWatchSnapshot() : m_entries(Take()) {}
  // The entries of a list of pointers to T or to a class derived from it.
  template <class List>
  explicit CWatchSnapshot(const List& list) : CWatchSnapshot() {
    for (T* entry : list) Add(entry);
  }
  ~CWatchSnapshot() {
    m_entries.clear();
    --Depth();
  }
  CWatchSnapshot(const CWatchSnapshot&) = delete;
  CWatchSnapshot& operator=(const CWatchSnapshot&) = delete;

  void Add(T* entry) { m_entries.emplace_back(entry); }
  auto begin() const { return m_entries.cbegin(); }
  auto end() const { return m_entries.cend(); }

 private:
  using Buffer = std::vector<CWatch<T>>;
  static size_t& Depth() {
    static size_t depth = 0;
    return depth;
  }
  static Buffer& Take() {
    static std::vector<std::unique_ptr<Buffer>> pool;
    const size_t depth = Depth()++;
    if (pool.size() <= depth) pool.push_back(std::make_unique<Buffer>());
    return *pool[depth];
  }
  Buffer& m_entries;
};
