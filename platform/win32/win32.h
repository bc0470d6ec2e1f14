// The Windows kernel and C run-time services that the engine calls, with their
// Windows names and fixed-width Windows types, implemented over POSIX.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int32_t;
using LONG = int32_t;
using HRESULT = int32_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using COLORREF = uint32_t;
using LONGLONG = int64_t;
using LPSTR = char*;
using LPCSTR = const char*;
using HANDLE = void*;
using HINSTANCE = struct HINSTANCE__*;
using HMODULE = HINSTANCE;
using ULONG = uint32_t;
using LPVOID = void*;
using HDC = struct HDC__*;
using HMONITOR = struct HMONITOR__*;
// Pointer-sized words: message parameters and results, and the integers that
// carry a pointer or a handle.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
// A window handle names one SDL window (see platform/win32/sdl_window.h).
using HWND = struct HWND__*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr DWORD MAX_PATH = 260;
constexpr int SW_SHOWDEFAULT = 10;

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

// ---- Time -------------------------------------------------------------
// The counter runs at 1 GHz on CLOCK_MONOTONIC and never fails.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
DWORD timeGetTime();
void Sleep(DWORD milliseconds);

namespace win32 {
// Tests replace the performance counter with a clock of their own; null
// restores the real one. The frequency stays 10^9 counts per second.
using CounterSource = int64_t (*)();
void SetCounterSource(CounterSource source);
}  // namespace win32

// ---- Process ----------------------------------------------------------
// Records the real argument vector; the entry calls it before anything else.
namespace win32 {
void SetProcessArguments(int argc, const char* const* argv);
// Faults the pages of [start, start + length) in on a thread of its own,
// from the bottom up in 2 MiB steps, without changing what they hold: work
// that will touch them later (start-up's heap, large copies) then finds
// them mapped. Returns at once; the thread is joined when the process ends.
void FaultInAhead(void* start, size_t length);
}
// The command line rebuilt from the arguments: each argument that is empty or
// holds a blank or a tab is quoted, so the engine's splitter gives them back.
LPSTR GetCommandLineA();
// The executable's path (or a name inside ORVEX_HOME when that is set), cut to
// size - 1 characters. Returns the length copied.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
HMODULE GetModuleHandleA(LPCSTR name);

// ---- Debug output -----------------------------------------------------
// Invisible unless a sink is installed or ORVEX_DEBUG_OUTPUT=1 sends it to
// standard error, as on Windows where only a debugger sees it.
void OutputDebugStringA(LPCSTR text);
namespace win32 {
using DebugSink = void (*)(const char* text);
void SetDebugOutputSink(DebugSink sink);
}  // namespace win32

// ---- C run-time behaviours of Windows ----------------------------------
namespace win32 {
constexpr int RAND_MAX_MS = 32767;
// The Microsoft generator: state = state * 214013 + 2531011, result bits 16-30.
void srand(unsigned int seed);
int rand();
}  // namespace win32

// ---- Profile strings ----------------------------------------------------
// Windows ini files: sections and keys match without case, ';' lines are
// comments, values are trimmed and lose one pair of enclosing quotes and are
// cut to size - 1 bytes. Writing creates the file, section or key, replaces a
// value in place, removes the key for a null value and the section for a null
// key; new lines end in CR LF and the rest of the file is kept byte for byte.
// The file is written to a temporary and renamed over the old one.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// ---- Processor ------------------------------------------------------------
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
HANDLE GetCurrentThread();
// Thread priorities are accepted and have no effect.
int GetThreadPriority(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);

namespace win32 {
// Whether bit 21 of the flags register can be toggled (always on x86-64).
bool CpuidSupported();
// Runs CPUID with the leaf; regs receives EAX, EBX, ECX, EDX. False (and
// zeros) where the processor has no CPUID.
bool Cpuid(uint32_t leaf, uint32_t regs[4]);
uint64_t ReadTimeStampCounter();
// The harness setting ORVEX_SKIP_CPU_CLOCK=1 skips the start-up clock
// measurement, whose result nothing reads, and the game's settling waits
// before it is built and as it ends (SkipsSettlingWaits).
bool SkipCpuClockMeasurement();
// Whether the game's start-up and shut-down settling waits are skipped: the
// same harness setting, ORVEX_SKIP_CPU_CLOCK=1.
bool SkipsSettlingWaits();
}  // namespace win32
