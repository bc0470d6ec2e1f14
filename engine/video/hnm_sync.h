// The events and the counting semaphore of the movie player: manual- or
// auto-reset events (a wait on an auto-reset event consumes the signal) and a
// semaphore bounded by its maximum count.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CHnmEvent {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  explicit CHnmEvent(bool manualReset, bool initial = false) : m_manual(manualReset), m_set(initial) {}
  CHnmEvent(const CHnmEvent&) = delete;
  CHnmEvent& operator=(const CHnmEvent&) = delete;

  void Set() {
    {
      std::lock_guard lock(m_mutex);
      m_set = true;
    }
    if (m_manual) m_cv.notify_all(); else m_cv.notify_one();
  }
  void Reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
  }
  bool IsSet() const {
    std::lock_guard lock(m_mutex);
    return m_set;
  }
  // True when the event was signalled within the time.
  bool Wait(uint32_t milliseconds = kInfinite) {
    std::unique_lock lock(m_mutex);
    const auto ready = [this] { return m_set; };
    if (milliseconds == kInfinite) {
      m_cv.wait(lock, ready);
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
      return false;
    }
    if (!m_manual) m_set = false;
    return true;
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  const bool m_manual;
  bool m_set;
};

class CHnmSemaphore {
 public:
  CHnmSemaphore(int32_t initial, int32_t maximum) : m_count(initial), m_max(maximum) {}
  CHnmSemaphore(const CHnmSemaphore&) = delete;
  CHnmSemaphore& operator=(const CHnmSemaphore&) = delete;

  // False when the count is already at its maximum.
  bool Release() {
    {
      std::lock_guard lock(m_mutex);
      if (m_count >= m_max) return false;
      ++m_count;
    }
    m_cv.notify_one();
    return true;
  }
  void Wait() {
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_count > 0; });
    --m_count;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int32_t m_count;
  const int32_t m_max;
};
