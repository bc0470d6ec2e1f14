// The timed-task scheduler, the program's only loop. Tasks sit in one
// process-wide list ordered by their next run time (higher priority first at
// equal times, first in first out at equal time and priority); each tick runs
// the tasks whose time has passed.
#pragma once

#include "engine/base/callback.h"

#include <cstdint>
#include <limits>

class CTask;
void RunDueTasks();
using CTaskCallback = CCallback<CTask*>;
using CTaskFunctionCallback = CFunctionCallback<CTask*>;

// The end time of a task that never ends.
inline constexpr double kTaskNever = std::numeric_limits<double>::max();

class CTask {
 public:
  CTask();
  ~CTask();
  CTask(const CTask& other);
  CTask& operator=(const CTask& other);

  // Schedules the task delay seconds after the scheduler time; on a scheduled
  // task it re-positions it. The begin callback runs again at its next run.
  void Start(double delay = 0.0);
  // Takes the task out of the list; nothing happens on an idle task.
  void Stop();
  // Moves the next time (and a finite end time) later by the amount.
  void Delay(double seconds);
  bool IsScheduled() const { return m_bScheduled != 0; }

  // Reference-counted owner of the process-wide list (see the initialiser below).
  static void AcquireTaskList();
  static void ReleaseTaskList();

  // Clients set these directly before Start.
  double m_endTime = kTaskNever;  // set by Start
  double m_nextTime = 0.0;
  double m_lastTime = 0.0;
  double m_duration = kTaskNever;
  double m_period = 0.0;
  void* m_listNode = nullptr;  // valid while scheduled
  CCallbackHolder<CTask*> m_beginCallback;
  CCallbackHolder<CTask*> m_stepCallback;
  CCallbackHolder<CTask*> m_endCallback;
  uint8_t m_bScheduled = 0;
  uint8_t m_bStarted = 0;
  int32_t m_userValue = 0;
  uint32_t m_mask = 0xFFFFFFFFu;
  int32_t m_priority = 0;

 private:
  friend void RunDueTasks();
  void Insert();
  void Unlink();
};

// One scheduler tick: runs every task whose next time is strictly before now.
void RunDueTasks();
// Runs ticks until the list is empty. Only the first call loops; any later
// call returns at once.
void RunTaskLoop();

// The scheduler time of the last tick (0 before the first), the number of
// scheduled tasks and the head of the list (null when empty).
double GetSchedulerTime();
int32_t GetTaskCount();
CTask* GetFirstTask();

// Every translation unit that includes this header holds one reference on the
// task list, so it exists before any static initialiser can start a task and
// lives until the last static clean-up.
namespace task_detail {
struct CTaskListInit {
  CTaskListInit() { CTask::AcquireTaskList(); }
  ~CTaskListInit() { CTask::ReleaseTaskList(); }
  CTaskListInit(const CTaskListInit&) = delete;
  CTaskListInit& operator=(const CTaskListInit&) = delete;
};
static CTaskListInit s_taskListInit;
}  // namespace task_detail
