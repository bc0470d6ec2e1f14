// Tests replace the multimedia time that timeGetTime answers (milliseconds)
// with a clock of their own, as they do the performance counter (win32.h);
// null restores the real one. Kept out of win32.h, which nearly every file
// includes.
#pragma once

#include "platform/win32/win32.h"

namespace win32 {
using MillisecondSource = DWORD (*)();
void SetMillisecondSource(MillisecondSource source);
// The real multimedia time, whatever source timeGetTime has: for what
// measures the machine rather than the game (a timeout, the processor's
// speed), which a scripted run's frame clock would stop.
DWORD GetRealMilliseconds();
// Called before every reading of the performance counter or the multimedia
// time, until it has chosen the clocks: the harness sets it, so that a
// scripted run's frame clock is in place before the first reading, whoever
// makes it. A clock that changed source after a reading would jump, and one
// that jumped back would keep a waiting task waiting.
using ClockChooser = void (*)();
void SetClockChooser(ClockChooser choose);
}  // namespace win32
