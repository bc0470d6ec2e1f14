#include "engine/audio/audio_seams.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/core/core.h"
#include "engine/core/log.h"

namespace audio {
namespace {
std::atomic<LogSink> g_sink{nullptr};
std::atomic<OptionReader> g_options{nullptr};
}  // namespace

void SetLogSink(LogSink sink) { g_sink.store(sink); }

void Log(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (LogSink sink = g_sink.load()) sink(line);
  else LogMessage("%s", line);
}

void SetOptionReader(OptionReader reader) { g_options.store(reader); }

const char* GetOption(const char* key) {
  if (OptionReader reader = g_options.load()) return reader(key);
  thread_local std::string value;
  if (!GetCore()->GetOption(key, value)) return nullptr;
  return value.c_str();
}
}  // namespace audio
