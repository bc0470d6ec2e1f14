// The engine's one time base: seconds as a double from the performance
// counter, and the three-double record with which timers keep their origin.
#pragma once

// A timer reads clock time - start + offset; the accumulated time belongs to
// the core's frame timer.
struct CTimeRecord {
  double start;
  double accumulated;
  double offset;
};

// Reads the counter frequency; throws Halvane::CException when there is none.
// Runs once before the program entry (and on first use if called earlier).
void InitClock();
// Seconds since an arbitrary origin. Any thread.
double GetClockTime();
void ClearTimeRecord(CTimeRecord& record);
