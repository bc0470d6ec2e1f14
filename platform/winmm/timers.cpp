// Multimedia timers: one thread runs every timer's callback serially, in due
// order. The thread exists only while some timer does; it is joined, by the
// next timer's start or at the program's end (EndTimers), never left running.
// In a scripted run the timers keep the frame clock's time instead
// (frame_clock.h): the callbacks due by a present run at that present, on
// the presenting thread, so that what they do is seen by the same frame on
// any machine.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win32/frame_clock.h"
#include "platform/winmm/winmm.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
  Clock::time_point due;
  std::chrono::milliseconds period;
  bool periodic;
  LPTIMECALLBACK callback;
  DWORD_PTR user;
  bool onFrames = false;  // kept by the frame clock, in its milliseconds
  int64_t frameDue = 0;
};

struct TimerThread {
  std::mutex mutex;
  std::condition_variable changed;  // a timer was added or removed
  std::condition_variable idle;     // a callback returned
  std::map<UINT, Timer> timers;
  UINT nextId = 1;
  UINT running = 0;  // id of the callback in progress
  UINT frameRunning = 0;  // the same, of the frame clock's timers
  std::thread::id frameThreadId;  // the thread that runs those
  bool threadAlive = false;
  bool ending = false;  // the program ends: no more callbacks
  std::thread::id threadId;
  std::thread thread;  // the last one started; joinable until joined

  void Run() {
    std::unique_lock lock(mutex);
    threadId = std::this_thread::get_id();
    for (;;) {
      auto next = timers.end();
      for (auto it = timers.begin(); it != timers.end(); ++it)
        if (!it->second.onFrames && (next == timers.end() || it->second.due < next->second.due)) next = it;
      if (next == timers.end() || ending) {
        threadAlive = false;
        threadId = {};
        return;
      }
      const Clock::time_point due = next->second.due;
      if (Clock::now() < due) {
        changed.wait_until(lock, due);
        continue;
      }
      const UINT id = next->first;
      const Timer timer = next->second;
      if (timer.periodic) {
        Clock::time_point again = due + timer.period;
        const Clock::time_point now = Clock::now();
        // A long tick delays the others; it does not make them burst.
        next->second.due = again < now ? now : again;
      } else {
        timers.erase(next);
      }
      running = id;
      lock.unlock();
      timer.callback(id, 0, timer.user, 0, 0);
      lock.lock();
      running = 0;
      idle.notify_all();
    }
  }
};

TimerThread& Thread() {
  // Never destroyed: a timer left at exit must not meet a dead thread object.
  static TimerThread* thread = new TimerThread;
  return *thread;
}

int64_t FrameMilliseconds() { return static_cast<int64_t>(timeGetTime()); }

// At a scripted run's present: the frame clock's timers due by now, in due
// order (a periodic one as many times as it came due).
void RunFrameTimers() {
  TimerThread& t = Thread();
  const int64_t now = FrameMilliseconds();
  std::unique_lock lock(t.mutex);
  while (!t.ending) {
    auto next = t.timers.end();
    for (auto it = t.timers.begin(); it != t.timers.end(); ++it)
      if (it->second.onFrames && it->second.frameDue <= now &&
          (next == t.timers.end() || it->second.frameDue < next->second.frameDue))
        next = it;
    if (next == t.timers.end()) return;
    const UINT id = next->first;
    const Timer timer = next->second;
    if (timer.periodic) next->second.frameDue += std::max<int64_t>(1, timer.period.count());
    else t.timers.erase(next);
    t.frameRunning = id;
    t.frameThreadId = std::this_thread::get_id();
    lock.unlock();
    timer.callback(id, 0, timer.user, 0, 0);
    lock.lock();
    t.frameRunning = 0;
    t.frameThreadId = {};
    t.idle.notify_all();
  }
}

}  // namespace

UINT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (!callback || (flags & ~TIME_PERIODIC) != 0) return 0;
  TimerThread& t = Thread();
  std::lock_guard lock(t.mutex);
  if (t.ending) return 0;
  UINT id = t.nextId++;
  if (id == 0) id = t.nextId++;
  while (t.timers.count(id) || id == t.running || id == t.frameRunning) id = t.nextId++;
  const auto period = std::chrono::milliseconds(delay);
  Timer& timer = t.timers[id] = Timer{Clock::now() + period, period, (flags & TIME_PERIODIC) != 0, callback, user};
  if (win32::FrameClockRuns()) {
    timer.onFrames = true;
    timer.frameDue = FrameMilliseconds() + delay;
    win32::SetFrameClockHook(win32::FrameClockSlot::kTimers, &RunFrameTimers);
    return id;
  }
  if (!t.threadAlive) {
    // The previous thread saw no timer left and is returning, if it has not.
    if (t.thread.joinable()) t.thread.join();
    t.threadAlive = true;
    t.thread = std::thread([&t] { t.Run(); });
  }
  t.changed.notify_all();
  return id;
}

MMRESULT timeKillEvent(UINT id) {
  TimerThread& t = Thread();
  std::lock_guard lock(t.mutex);
  if (t.timers.erase(id) == 0) return MMSYSERR_INVALPARAM;
  t.changed.notify_all();
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT) { return TIMERR_NOERROR; }

void winmm::EndTimers() {
  TimerThread& t = Thread();
  std::thread ended;
  {
    std::lock_guard lock(t.mutex);
    if (t.threadAlive && std::this_thread::get_id() == t.threadId) return;
    t.ending = true;
    t.timers.clear();
    t.changed.notify_all();
    ended = std::move(t.thread);
  }
  // A callback under way finishes first.
  if (ended.joinable()) ended.join();
}

void winmm::WaitTimerIdle(UINT id) {
  if (id == 0) return;
  TimerThread& t = Thread();
  std::unique_lock lock(t.mutex);
  if (t.threadAlive && std::this_thread::get_id() == t.threadId) return;
  if (std::this_thread::get_id() == t.frameThreadId) return;
  t.idle.wait(lock, [&] { return t.running != id && t.frameRunning != id; });
}
