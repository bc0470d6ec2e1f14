// Seams of the audio module towards the engine log and the configuration, so
// that tests can watch the lines and set the options: without a sink of their
// own the lines go to LogMessage, and options come from the core's
// configuration.
#pragma once

namespace audio {
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);
// Formats printf-style and hands the line to the sink, or to the engine log.
void Log(const char* format, ...);

// Reads a value of the section OPTION of the configuration; null when absent
// or empty. The text stays valid until the next call.
using OptionReader = const char* (*)(const char* key);
void SetOptionReader(OptionReader reader);
const char* GetOption(const char* key);
}  // namespace audio
