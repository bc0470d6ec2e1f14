// Platform-internal: the scripted runs' frame clock (see harness.h) as the
// other platform modules see it. In a run with an input script every clock
// the game's behaviour reads follows the presented frames: the performance
// counter, the multimedia time, the mixer's voices (their cursors and ends)
// and the multimedia timers. The sound may still be heard in real time.
// What measures the machine rather than the game reads the real time
// (win32::GetRealMilliseconds, millisecond_source.h).
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

namespace win32 {
// Whether the frame clock runs (a scripted run); the harness's settings are
// read at the first call.
bool FrameClockRuns();

// The work done at each present of a scripted run, once the clock has moved
// on by a frame, on the presenting thread, before the next frame starts: the
// mixer plays the frame's sound, then the timers due by then run. One hook a
// slot; null empties it.
enum class FrameClockSlot { kSound, kTimers, kCount };
using FrameClockHook = void (*)();
void SetFrameClockHook(FrameClockSlot slot, FrameClockHook hook);
}  // namespace win32
