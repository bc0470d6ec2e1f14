#include "platform/win32/win32.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Leaked on purpose: the engine calls exit() from inside a scheduler tick and
// module statics must survive any destruction order.
std::string& CommandLine() {
  static auto* line = new std::string();
  return *line;
}

std::mutex g_debugMutex;
win32::DebugSink g_debugSink = nullptr;
}  // namespace

namespace {
// The fault-in threads are joined when the process ends, so none is still
// running while the exit handlers (and a sanitizer's leak scan) run.
struct FaultInThreads {
  std::mutex mutex;
  std::vector<std::thread> threads;
  ~FaultInThreads() {
    for (std::thread& t : threads) t.join();
  }
};
FaultInThreads& FaultIns() {
  static FaultInThreads threads;
  return threads;
}
}  // namespace

void win32::FaultInAhead(void* start, size_t length) {
  if (!start || length == 0) return;
  const auto first = reinterpret_cast<uintptr_t>(start), end = first + length;
  FaultInThreads& faultIns = FaultIns();
  std::lock_guard lock(faultIns.mutex);
  faultIns.threads.emplace_back([first, end] {
    constexpr uintptr_t kStep = uintptr_t(2) << 20;
    // Only asks the kernel to map the pages writable: their contents, zero
    // or already written by their user, stay as they are, so the thread
    // never races with that use.
    for (uintptr_t at = first; at < end; at += kStep)
      if (madvise(reinterpret_cast<void*>(at), std::min<uintptr_t>(kStep, end - at), MADV_POPULATE_WRITE) != 0) return;
  });
}

void win32::SetProcessArguments(int argc, const char* const* argv) {
  std::string& line = CommandLine();
  line.clear();
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i] ? argv[i] : "";
    if (i > 0) line += ' ';
    bool quote = *arg == '\0' || std::strpbrk(arg, " \t") != nullptr;
    if (quote) line += '"';
    line += arg;
    if (quote) line += '"';
  }
}

LPSTR GetCommandLineA() { return CommandLine().data(); }

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string path;
  if (const char* home = std::getenv("ORVEX_HOME"); home && *home) {
    path = home;
    if (path.back() != '/') path += '/';
    path += "orvex";
  } else {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    path.assign(exe, n > 0 ? static_cast<size_t>(n) : 0);
  }
  size_t n = std::min<size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

HMODULE GetModuleHandleA(LPCSTR) {
  static char self;
  return reinterpret_cast<HMODULE>(&self);
}

void win32::SetDebugOutputSink(DebugSink sink) {
  std::lock_guard lock(g_debugMutex);
  g_debugSink = sink;
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  std::lock_guard lock(g_debugMutex);
  if (g_debugSink) {
    g_debugSink(text);
    return;
  }
  static const bool toStderr = [] {
    const char* v = std::getenv("ORVEX_DEBUG_OUTPUT");
    return v && std::strcmp(v, "1") == 0;
  }();
  if (toStderr) std::fputs(text, stderr);
}

namespace {
thread_local uint32_t g_randState = 1;
}

void win32::srand(unsigned int seed) { g_randState = seed; }

int win32::rand() {
  g_randState = g_randState * 214013u + 2531011u;
  return static_cast<int>((g_randState >> 16) & 0x7FFF);
}
