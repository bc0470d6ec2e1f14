#include "engine/script/script_callers.h"

#ifndef ORVEX_SCRIPT_CALLERS

void NoteScriptEntry() {}

#else

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kMaxFrames = 128;

// The counts of one process: each stack (its return addresses, innermost
// first, the hook's own frame left out) and how often it entered a script.
struct CScriptEntryCounts {
  std::string folder;
  std::mutex lock;
  std::map<std::vector<void*>, uint64_t> stacks;
};

CScriptEntryCounts* g_counts = nullptr;  // kept to the end: the exit handler reads it

std::string ExecutablePath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// One line per module (its load address and file) and one per stack, each
// address as a module number and an offset from that module's load address.
void WriteScriptEntryCounts() {
  CScriptEntryCounts* counts = g_counts;
  if (!counts) return;
  std::lock_guard<std::mutex> hold(counts->lock);
  if (counts->stacks.empty()) return;
  const std::string exe = ExecutablePath();
  const size_t slash = exe.rfind('/');
  const std::string file = counts->folder + "/" + (slash == std::string::npos ? exe : exe.substr(slash + 1)) + "." +
                           std::to_string(static_cast<long>(getpid())) + ".callers";
  FILE* out = std::fopen(file.c_str(), "w");
  if (!out) return;
  std::fprintf(out, "exe %s\n", exe.c_str());
  std::map<std::string, std::pair<int, uintptr_t>> modules;  // path -> number, load address
  std::map<void*, std::pair<int, uintptr_t>> places;          // address -> module, offset
  for (const auto& [stack, count] : counts->stacks) {
    for (void* address : stack) {
      if (places.count(address)) continue;
      Dl_info info{};
      std::string path = "?";
      uintptr_t base = 0;
      if (dladdr(address, &info) && info.dli_fname) {
        path = info.dli_fname;
        base = reinterpret_cast<uintptr_t>(info.dli_fbase);
        if (path.empty() || path.find('/') == std::string::npos) path = exe;  // the program itself
      }
      auto module = modules.find(path);
      if (module == modules.end()) {
        module = modules.emplace(path, std::make_pair(static_cast<int>(modules.size()), base)).first;
        std::fprintf(out, "module %d %" PRIxPTR " %s\n", module->second.first, base, path.c_str());
      }
      places[address] = {module->second.first, reinterpret_cast<uintptr_t>(address) - module->second.second};
    }
  }
  for (const auto& [stack, count] : counts->stacks) {
    std::fprintf(out, "%" PRIu64, count);
    for (void* address : stack) {
      const auto& place = places[address];
      std::fprintf(out, " %d+%" PRIxPTR, place.first, place.second);
    }
    std::fputc('\n', out);
  }
  std::fclose(out);
}

// A forked child counts only its own entries.
void ForgetScriptEntriesInChild() {
  if (g_counts) g_counts->stacks.clear();
}

CScriptEntryCounts* OpenScriptEntryCounts() {
  const char* folder = std::getenv("ORVEX_SCRIPT_CALLERS");
  if (!folder || !*folder) return nullptr;
  g_counts = new CScriptEntryCounts;
  g_counts->folder = folder;
  std::atexit(WriteScriptEntryCounts);
  pthread_atfork(nullptr, nullptr, ForgetScriptEntriesInChild);
  return g_counts;
}

}  // namespace

void NoteScriptEntry() {
  static CScriptEntryCounts* const counts = OpenScriptEntryCounts();
  if (!counts) return;
  void* frames[kMaxFrames];
  const int n = backtrace(frames, kMaxFrames);
  if (n <= 1) return;
  std::vector<void*> stack(frames + 1, frames + n);
  std::lock_guard<std::mutex> hold(counts->lock);
  ++counts->stacks[std::move(stack)];
}

#endif
