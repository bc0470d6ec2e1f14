// Platform-internal: the harness settings that let tests and scripted runs
// drive the program without a person at the keyboard. Only platform/ code
// includes this header; the settings are environment variables read once, at
// the first presented frame or the first event pump:
//
//   ORVEX_FRAMES=N           the N-th presented frame posts the quit message,
//                            so the program ends as when its window closes.
//   ORVEX_INPUT_SCRIPT=file  input events, one a line, pushed as SDL events
//                            so that they take the path of real input:
//                              FRAME move X Y         pointer to X, Y (client pixels); the
//                                                     motion's relative part is counted from
//                                                     the program's own pointer when it has
//                                                     given one (SetScriptPointerSource), so
//                                                     that a pointer moved by relative input
//                                                     lands on X, Y too
//                              FRAME down left|right  button pressed
//                              FRAME up left|right    button released
//                              FRAME wheel N          N notches, away from the user > 0
//                              FRAME key NAME         a key of the key table (key_names.h)
//                                                     pressed before FRAME and released
//                                                     before FRAME + 1, before anything
//                                                     else of that frame and the last
//                                                     pressed first
//                              FRAME shot FILE        the FRAME-th presented frame is kept
//                                                     in FILE, as ORVEX_SCREENSHOT keeps
//                                                     the last one (a run that checks the
//                                                     picture at several steps is one run)
//                            The events of FRAME go in once FRAME frames have been
//                            presented (0: at once), as soon as a window exists to
//                            receive them. Blank lines and lines starting with #
//                            are skipped; any other line that cannot be read gives
//                            one error line on standard error and is skipped.
//                            A run with a script presents at most 60 frames a
//                            second, as on a display's vertical retrace, and
//                            keeps the frames' time: its performance counter
//                            and its multimedia time (timeGetTime) start at
//                            the same reading in every run and stand still
//                            between presents, each present moving them on by
//                            1/60 s however long the frame took; at each
//                            present the mixer plays the frame's sound (its
//                            voices' cursors and ends follow the frames) and
//                            the multimedia timers due by then run
//                            (frame_clock.h). So fades, turns, timers, voices
//                            and tunes reach the same frame on a fast or a
//                            slow machine. A frame that reads the clock a
//                            hundred thousand times is waiting for it to move: each
//                            further reading moves it by a microsecond, so
//                            that the wait ends, after as many readings on
//                            any machine. A frame the game ends without a
//                            present (its scene ends unpresented) is always
//                            followed by such a wait: the clock moves by that
//                            microsecond at once, and the task loop does not
//                            poll it a hundred thousand times first.
//   ORVEX_SLOW_FRAMES=N      each present waits up to N more milliseconds (a
//                            different wait each frame, N <= 1000): a slow
//                            or loaded machine, for the tests of the frame
//                            clock.
//   ORVEX_FRAME_LOG=file     one line a presented frame: its number, the
//                            monotonic clock and the presenting thread's CPU
//                            clock, both in microseconds (benchmarks).
#pragma once

#include <cstdint>

namespace win32 {
// The device calls it after each present.
void OnFramePresented();
// The device calls it at the end of a scene that presented nothing: a frame
// the game ended early (a level change, a skipped frame), which its task loop
// follows by waiting for the clock to move. In a scripted run the clock moves
// by the waits' step at once (see ORVEX_INPUT_SCRIPT above).
void OnSceneEndedUnpresented();
uint64_t GetPresentedFrameCount();
// The frame limit of ORVEX_FRAMES; 0 when there is none.
uint64_t GetFrameLimit();
// The file the script keeps the presented frame `frame` in, or nullptr;
// the device asks it before each present.
const char* GetScriptShot(uint64_t frame);
// Pushes the scripted events that are due; the event pump calls it.
void InjectScriptedInput();
// Reads the settings again and starts counting from 0 (tests).
void ResetHarness();
// The program's pointer, in client pixels, for the scripted moves: a program
// that keeps its own pointer from relative movements (and may move it itself)
// installs it, the one call of this header made outside platform/.
using PointerSource = void (*)(int32_t& x, int32_t& y);
void SetScriptPointerSource(PointerSource source);
}  // namespace win32
