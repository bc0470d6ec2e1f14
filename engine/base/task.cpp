#include "engine/base/task.h"

#include "engine/base/clock.h"

namespace {
struct Node {
  Node* prev;
  Node* next;
  CTask* task;
};

struct TaskList {
  int32_t count = 0;
  Node sentinel{&sentinel, &sentinel, nullptr};
};

TaskList* g_list = nullptr;
int g_listReferences = 0;

double g_now = 0.0;                            // the scheduler time
CTimeRecord g_record = {0.0, 0.0, 0.0};        // loop start and offset
uint32_t g_globalMask = 0xFFFFFFFFu;
bool g_loopEntered = false;
// The task whose callbacks the tick is running; its destructor clears this,
// so a callback that deletes its own task does not leave the tick holding a
// dangling pointer.
CTask* g_current = nullptr;

TaskList& List() {
  if (!g_list) g_list = new TaskList();
  return *g_list;
}

Node* NodeOf(const CTask* task) { return static_cast<Node*>(task->m_listNode); }
}  // namespace

void CTask::AcquireTaskList() {
  if (g_listReferences++ == 0) List();
}

void CTask::ReleaseTaskList() {
  if (g_listReferences <= 0 || --g_listReferences > 0 || !g_list) return;
  Node* node = g_list->sentinel.next;
  while (node != &g_list->sentinel) {
    Node* next = node->next;
    // Tasks that outlive the list must not reach back into freed nodes.
    node->task->m_listNode = nullptr;
    node->task->m_bScheduled = 0;
    delete node;
    node = next;
  }
  delete g_list;
  g_list = nullptr;
}

CTask::CTask() = default;

CTask::~CTask() {
  Stop();
  if (g_current == this) g_current = nullptr;
  // The holders free the end, step and begin callbacks in that order.
}

CTask::CTask(const CTask& other)
    : m_endTime(other.m_endTime),
      m_nextTime(other.m_nextTime),
      m_lastTime(other.m_lastTime),
      m_duration(other.m_duration),
      m_period(other.m_period),
      m_beginCallback(other.m_beginCallback),
      m_stepCallback(other.m_stepCallback),
      m_endCallback(other.m_endCallback),
      m_bStarted(other.m_bStarted),
      m_userValue(other.m_userValue),
      m_mask(other.m_mask),
      m_priority(other.m_priority) {
  if (other.m_bScheduled) Insert();
}

CTask& CTask::operator=(const CTask& other) {
  if (this == &other) return *this;
  // Our own entry goes; the copy is then scheduled exactly when the source is.
  Unlink();
  m_endTime = other.m_endTime;
  m_nextTime = other.m_nextTime;
  m_lastTime = other.m_lastTime;
  m_duration = other.m_duration;
  m_period = other.m_period;
  m_beginCallback = other.m_beginCallback;
  m_stepCallback = other.m_stepCallback;
  m_endCallback = other.m_endCallback;
  m_bStarted = other.m_bStarted;
  m_userValue = other.m_userValue;
  m_mask = other.m_mask;
  m_priority = other.m_priority;
  if (other.m_bScheduled) Insert();
  return *this;
}

void CTask::Unlink() {
  if (!m_bScheduled) return;
  if (Node* node = NodeOf(this)) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    delete node;
    --List().count;
  }
  m_listNode = nullptr;
  m_bScheduled = 0;
}

void CTask::Start(double delay) {
  m_bStarted = 0;
  m_nextTime = g_now + delay;
  m_endTime = m_duration == kTaskNever ? kTaskNever : m_nextTime + m_duration;
  Insert();
}

void CTask::Stop() {
  if (!m_bScheduled) return;
  Unlink();
  m_bStarted = 0;
}

void CTask::Delay(double seconds) {
  m_nextTime += seconds;
  if (m_duration == kTaskNever) {
    m_endTime = kTaskNever;
  } else {
    m_endTime += seconds;
  }
  if (m_bScheduled) Insert();
}

void CTask::Insert() {
  TaskList& list = List();
  Node* const end = &list.sentinel;
  Node* walk;
  if (m_bScheduled && NodeOf(this)) {
    Node* node = NodeOf(this);
    Node* successor = node->next;
    // Still before its successor: the list order holds without touching it.
    if (successor != end && m_nextTime < successor->task->m_nextTime) return;
    walk = successor;
    Unlink();
  } else {
    walk = list.sentinel.next;
  }
  while (walk != end) {
    const CTask* e = walk->task;
    if (m_nextTime > e->m_nextTime || (m_nextTime == e->m_nextTime && m_priority <= e->m_priority)) {
      walk = walk->next;
    } else {
      break;
    }
  }
  Node* node = new Node{walk->prev, walk, this};
  walk->prev->next = node;
  walk->prev = node;
  ++list.count;
  m_listNode = node;
  m_bScheduled = 1;
}

void RunDueTasks() {
  const double now = GetClockTime() - g_record.start + g_record.offset;
  g_now = now;
  TaskList& list = List();
  while (list.count > 0) {
    CTask* t = list.sentinel.next->task;
    if (!(now > t->m_nextTime)) break;

    if ((t->m_mask & g_globalMask) == 0) {
      // Masked out: it waits without running until a later tick. (Re-queued
      // at an end time already behind us it would be due again at once and
      // the tick would never end, so it always waits at now.)
      t->m_nextTime = now;
      t->Insert();
      continue;
    }

    g_current = t;
    if (!t->m_bStarted) {
      t->m_bStarted = 1;
      t->m_beginCallback.Call(t);
      if (g_current != t) continue;  // the callback deleted its task
      t->m_lastTime = now;
    }

    if (now >= t->m_endTime) {
      t->Stop();
      t->m_endCallback.Call(t);  // may start the task again
      if (g_current != t) continue;
      t->m_lastTime = now;
      continue;
    }

    if (t->m_bScheduled) {  // a begin callback may have stopped it
      t->m_nextTime = now;
      t->m_stepCallback.Call(t);
      if (g_current != t) continue;
      if (t->m_bScheduled) {
        t->m_lastTime = t->m_nextTime;
        // A negative period would make the task due again within this tick
        // for ever; it counts as 0.
        const double period = t->m_period > 0.0 ? t->m_period : 0.0;
        t->m_nextTime = now + period >= t->m_endTime ? t->m_endTime : now + period;
        t->Insert();
      }
    }
  }
  g_current = nullptr;
}

void RunTaskLoop() {
  if (g_loopEntered) return;
  g_loopEntered = true;
  g_record.start = GetClockTime();
  while (List().count > 0) RunDueTasks();
}

double GetSchedulerTime() { return g_now; }

int32_t GetTaskCount() { return g_list ? g_list->count : 0; }

CTask* GetFirstTask() { return g_list && g_list->count > 0 ? g_list->sentinel.next->task : nullptr; }
