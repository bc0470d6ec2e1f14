#include "engine/audio/audio_seams.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace audio {
namespace {
std::atomic<LogSink> g_sink{nullptr};
std::atomic<OptionReader> g_options{nullptr};
}  // namespace

void SetLogSink(LogSink sink) { g_sink.store(sink); }

void Log(const char* format, ...) {
  LogSink sink = g_sink.load();
  if (!sink) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  sink(line);
}

void SetOptionReader(OptionReader reader) { g_options.store(reader); }

const char* GetOption(const char* key) {
  OptionReader reader = g_options.load();
  return reader ? reader(key) : nullptr;
}
}  // namespace audio
