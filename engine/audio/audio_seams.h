// Seams of the audio module towards services that other modules provide:
// the engine log and the configuration. Until those modules are linked in,
// the log goes to a settable sink and the configuration answers nothing.
#pragma once

namespace audio {
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);
// Formats printf-style and hands the line to the sink (nothing without one).
void Log(const char* format, ...);

// Reads a value of the section OPTION of the configuration; null when absent.
using OptionReader = const char* (*)(const char* key);
void SetOptionReader(OptionReader reader);
const char* GetOption(const char* key);
}  // namespace audio
