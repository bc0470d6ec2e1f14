// The file layer's log output. The engine's log module is wired in with
// SetFilesLogFunction at start-up; until then lines go nowhere.
#pragma once

namespace files {
using LogFunction = void (*)(const char* line);
void SetFilesLogFunction(LogFunction function);
// Formats one line and hands it to the installed function.
void FilesLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
}  // namespace files
