#include "engine/base/log.h"

#include "engine/base/config.h"
#include "platform/win32/msvcrt_stdio.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {
constexpr size_t kPathSize = 260;
constexpr size_t kTextSize = 65536;

// Plain arrays and flags: no construction order, nothing destroyed at exit,
// so a module may still log from its own static clean-up.
char g_logPath[kPathSize] = "";
bool g_fileOutput = true;
bool g_debuggerOutput = true;

// The last line asked for, cut to a line's worth.
std::mutex g_lastMutex;
char g_lastLine[1024] = "";

bool LogEnabled() { return GetCoreConfig()->GetLogFlag(); }

void WriteText(const char* text) {
  const size_t length = std::strlen(text);
  const bool needsFeed = length == 0 || text[length - 1] != '\n';
  if (g_debuggerOutput) {
    OutputDebugStringA(text);
    if (needsFeed) OutputDebugStringA("\n");
  }
  if (g_fileOutput && g_logPath[0] != '\0') {
    win32::FILE* file = win32::fopen(g_logPath, "a+t");
    if (!file) return;  // the line is lost; the next call tries again
    win32::fprintf(file, "%s", text);
    if (needsFeed) win32::fputs("\n", file);
    win32::fclose(file);
  }
}
}  // namespace

bool OpenLog(const char* path, bool fileOutput, bool debuggerOutput) {
  if (!LogEnabled()) return true;
  g_debuggerOutput = debuggerOutput;
  if (!path) {
    g_fileOutput = false;
    return true;
  }
  // A path that does not fit would name another file once cut: keep such a
  // log on the debugger output only.
  if (std::strlen(path) >= kPathSize) {
    g_logPath[0] = '\0';
    g_fileOutput = false;
  } else {
    // Text mode, as the rest of the log: line feeds are written as CR LF.
    if (win32::FILE* file = win32::fopen(path, "wt")) win32::fclose(file);
    std::memcpy(g_logPath, path, std::strlen(path) + 1);
    g_fileOutput = fileOutput;
  }

  static const char kFrame[] = "//=====================================================//";
  LogMessage("%s", kFrame);
  LogMessage("%s", "//               Orvex engine - debug log              //");
  LogMessage("%s", kFrame);
  const std::time_t now = std::time(nullptr);
  char date[64];
  LogMessage("// Debugging : %s", ctime_r(&now, date) ? date : "?\n");
  LogMessage("%s", kFrame);
  return true;
}

void LogMessage(const char* format, ...) {
  if (!format || format[0] == '\0') return;
  va_list args;
  va_start(args, format);
  if (!LogEnabled()) {
    std::lock_guard lock(g_lastMutex);
    std::vsnprintf(g_lastLine, sizeof g_lastLine, format, args);
    va_end(args);
    return;
  }
  static char text[kTextSize];  // main thread only, as the log has always been
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  {
    std::lock_guard lock(g_lastMutex);
    const size_t length = std::min(std::strlen(text), sizeof g_lastLine - 1);
    std::memcpy(g_lastLine, text, length);
    g_lastLine[length] = '\0';
  }
  WriteText(text);
}

std::string LastLogLine() {
  std::lock_guard lock(g_lastMutex);
  std::string line = g_lastLine;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

void ClearLastLogLine() {
  std::lock_guard lock(g_lastMutex);
  g_lastLine[0] = '\0';
}
