#include "engine/base/task.h"

#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace task_test {

constexpr int64_t kBase = 1000000000000LL;  // the fake counter starts at 1000 s
int64_t g_counter = kBase;
int64_t FakeCounter() { return g_counter; }

std::string g_events;
void Record(const char* what, const CTask* t) {
  if (!g_events.empty()) g_events += ' ';
  g_events += what;
  if (t->m_userValue > 0) g_events += static_cast<char>('A' + t->m_userValue - 1);
}

// What a callback does to its own task, chosen per test.
enum Behaviour { kNothing, kStopInBegin, kStopInStep, kRestartInStep, kRestartInEnd, kDeleteInStep };
Behaviour g_behaviour = kNothing;
int g_restarts = 0;

int32_t OnBegin(CTask* t) {
  Record("begin", t);
  if (g_behaviour == kStopInBegin) t->Stop();
  return 0;
}
int32_t OnStep(CTask* t) {
  Record("step", t);
  if (g_behaviour == kStopInStep) t->Stop();
  if (g_behaviour == kRestartInStep) t->Start(0.5);
  if (g_behaviour == kDeleteInStep) delete t;
  return 0;
}
int32_t OnEnd(CTask* t) {
  Record("end", t);
  if (g_behaviour == kRestartInEnd && g_restarts++ == 0) t->Start(0);
  return 0;
}
int32_t Step(CTask* t) {
  Record("", t);
  return 0;
}

class Scheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::SetCounterSource(FakeCounter);
    g_counter = kBase;
    RunDueTasks();  // the scheduler time becomes t0
    t0_ = GetSchedulerTime();
    g_events.clear();
    g_behaviour = kNothing;
    g_restarts = 0;
  }
  void TearDown() override {
    EXPECT_EQ(GetTaskCount(), 0);
    win32::SetCounterSource(nullptr);
  }
  // One tick at t0 + seconds.
  static void Tick(double seconds) {
    g_counter = kBase + std::llround(seconds * 1e9);
    RunDueTasks();
  }
  static void Watch(CTask& t, int id, bool stepOnly = false) {
    t.m_userValue = id;
    if (stepOnly) {
      t.m_stepCallback = CTaskFunctionCallback(Step);
      return;
    }
    t.m_beginCallback = CTaskFunctionCallback(OnBegin);
    t.m_stepCallback = CTaskFunctionCallback(OnStep);
    t.m_endCallback = CTaskFunctionCallback(OnEnd);
  }
  double t0_ = 0;
};

TEST_F(Scheduler, OrdersByTimeThenPriorityThenStartOrder) {
  CTask a, b, c, d, e;
  Watch(a, 1, true);
  Watch(b, 2, true);
  Watch(c, 3, true);
  Watch(d, 4, true);
  Watch(e, 5, true);
  b.m_priority = 5;
  e.m_priority = 9;
  a.Start();
  b.Start();
  c.Start();
  d.Start(0.5);
  e.Start(0.5);
  EXPECT_EQ(GetTaskCount(), 5);
  EXPECT_EQ(a.m_endTime, kTaskNever);  // a never-ending task

  Tick(0);  // due at now, not before: nothing runs
  EXPECT_EQ(g_events, "");
  Tick(0.25);
  EXPECT_EQ(g_events, "B A C");
  g_events.clear();
  Tick(1);
  EXPECT_EQ(g_events, "B A C E D");
  g_events.clear();
  Tick(1.5);
  EXPECT_EQ(g_events, "E B A C D");  // all at one time now: E's priority leads
  EXPECT_NEAR(a.m_lastTime, t0_ + 1.5, 1e-9);
  EXPECT_NEAR(a.m_nextTime, t0_ + 1.5, 1e-9);

  // A re-positioned task only moves towards the end: D, now last, keeps its
  // place even with an earlier time.
  d.Start(-1);
  EXPECT_EQ(GetFirstTask(), &e);
  g_events.clear();
  Tick(2);
  EXPECT_EQ(g_events, "E B A C D");
}

TEST_F(Scheduler, RunsBeginStepsAndEndWithinItsDuration) {
  CTask t;
  Watch(t, 1);
  t.m_duration = 1.0;
  t.m_period = 0.25;
  t.Start();
  EXPECT_NEAR(t.m_endTime, t0_ + 1.0, 1e-9);
  const struct {
    double at;
    const char* events;  // new events of this tick
    double next;         // next time afterwards, relative to t0
  } ticks[] = {
      {0.1, "beginA stepA", 0.35},
      {0.2, "", 0.35},
      {0.4, "stepA", 0.65},
      {0.9, "stepA", 1.0},  // now + period passes the end: due at the end
      {0.95, "", 1.0},
      {1.05, "endA", 1.0},
  };
  for (const auto& tick : ticks) {
    SCOPED_TRACE(tick.at);
    g_events.clear();
    Tick(tick.at);
    EXPECT_EQ(g_events, tick.events);
    EXPECT_NEAR(t.m_nextTime, t0_ + tick.next, 1e-9);
  }
  EXPECT_FALSE(t.IsScheduled());
  EXPECT_NEAR(t.m_lastTime, t0_ + 1.05, 1e-9);
  g_events.clear();
  Tick(2);
  EXPECT_EQ(g_events, "");
}

TEST_F(Scheduler, CallbacksMayStopRestartOrDeleteTheirOwnTask) {
  const struct {
    Behaviour behaviour;
    double duration;
    const char* events;
    bool scheduledAfter;
  } cases[] = {
      {kStopInBegin, kTaskNever, "beginA", false},  // the step never runs
      {kStopInStep, kTaskNever, "beginA stepA", false},
      // Restarted in its step: the begin callback runs again at every tick.
      {kRestartInStep, kTaskNever, "beginA stepA beginA stepA beginA stepA beginA stepA beginA stepA", true},
      {kRestartInEnd, 0.25, "beginA stepA stepA endA beginA stepA endA", false},
      {kDeleteInStep, kTaskNever, "beginA stepA", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    SetUp();
    g_behaviour = c.behaviour;
    CTask* t = new CTask();
    Watch(*t, 1);
    t->m_duration = c.duration;
    t->Start();
    for (double at : {0.1, 0.2, 0.5, 0.6, 1.0}) Tick(at);
    EXPECT_EQ(g_events, c.events);
    if (c.behaviour == kDeleteInStep) {
      EXPECT_EQ(GetTaskCount(), 0);
      continue;
    }
    EXPECT_EQ(t->IsScheduled(), c.scheduledAfter);
    EXPECT_EQ(GetTaskCount(), c.scheduledAfter ? 1 : 0);
    delete t;
  }
}

TEST_F(Scheduler, StopOnIdleTaskChangesNothing) {
  CTask t;
  t.m_bStarted = 1;
  t.Stop();
  EXPECT_EQ(t.m_bStarted, 1);
  EXPECT_FALSE(t.IsScheduled());
  EXPECT_EQ(GetTaskCount(), 0);
}

TEST_F(Scheduler, MaskedTaskWaitsAndTheTickEnds) {
  CTask t;
  Watch(t, 1);
  t.m_mask = 0;
  t.m_duration = 0.25;
  t.Start();
  Tick(0.1);
  Tick(1.0);  // its end time is behind now: the tick must still end
  EXPECT_EQ(g_events, "");
  EXPECT_TRUE(t.IsScheduled());
  EXPECT_NEAR(t.m_nextTime, t0_ + 1.0, 1e-9);
  t.Stop();
}

TEST_F(Scheduler, CopiesAndDelays) {
  CTask a;
  Watch(a, 1, true);
  a.m_priority = 3;
  a.m_userValue = 7;
  a.Start(1.0);
  {
    CTask copy(a);  // a scheduled source gives a scheduled copy
    EXPECT_TRUE(copy.IsScheduled());
    EXPECT_EQ(GetTaskCount(), 2);
    EXPECT_EQ(copy.m_priority, 3);
    EXPECT_EQ(copy.m_userValue, 7);
    ASSERT_TRUE(copy.m_stepCallback);
    EXPECT_NE(copy.m_stepCallback.Get(), a.m_stepCallback.Get());

    CTask other;
    other.Start();
    other = a;  // its own entry goes, the copy's comes: one entry each
    EXPECT_EQ(GetTaskCount(), 3);
    other = other;
    EXPECT_EQ(GetTaskCount(), 3);
    ASSERT_TRUE(other.m_stepCallback);
  }
  EXPECT_EQ(GetTaskCount(), 1);

  a.m_duration = 2.0;
  a.Start(1.0);
  a.Delay(0.5);
  EXPECT_NEAR(a.m_nextTime, t0_ + 1.5, 1e-9);
  EXPECT_NEAR(a.m_endTime, t0_ + 3.5, 1e-9);
  a.m_duration = kTaskNever;
  a.Delay(0.5);
  EXPECT_EQ(a.m_endTime, kTaskNever);
  a.Stop();
}

// The loop advances its own clock by a millisecond at every reading.
int64_t g_loopCounter = 0;
int64_t LoopCounter() { return g_loopCounter += 1000000; }
int g_steps = 0;
int32_t StopAfterThree(CTask* t) {
  if (++g_steps == 3) t->Stop();
  return 0;
}

TEST_F(Scheduler, LoopRunsUntilTheListIsEmptyAndOnlyOnce) {
  win32::SetCounterSource(LoopCounter);
  CTask t;
  t.m_stepCallback = CTaskFunctionCallback(StopAfterThree);
  t.Start(-t0_);  // due from the loop's own start
  RunTaskLoop();
  EXPECT_EQ(g_steps, 3);
  EXPECT_EQ(GetTaskCount(), 0);
  t.Start();
  RunTaskLoop();  // a second call returns at once
  EXPECT_EQ(g_steps, 3);
  EXPECT_TRUE(t.IsScheduled());
  t.Stop();
}

}  // namespace task_test
