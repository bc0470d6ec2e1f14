#include "engine/files/files_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<files::LogFunction> g_log{nullptr};
}

void files::SetFilesLogFunction(LogFunction function) { g_log.store(function); }

void files::FilesLog(const char* format, ...) {
  LogFunction log = g_log.load();
  if (!log || !format) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log(line);
}
