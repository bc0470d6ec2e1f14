// Collects the engine log's lines during a test: turns the core's log gate
// on, sends the log to the debugger output only and keeps what arrives there.
#pragma once

#include "engine/base/config.h"
#include "engine/base/log.h"
#include "platform/win32/win32.h"

#include <string>
#include <vector>

class LogCapture {
 public:
  LogCapture() {
    Lines().clear();
    GetCoreConfig()->SetLogFlag(true);
    OpenLog(nullptr, false, true);
    win32::SetDebugOutputSink(&Capture);
  }
  ~LogCapture() {
    win32::SetDebugOutputSink(nullptr);
    GetCoreConfig()->SetLogFlag(false);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // One entry per logged line, without its line feed.
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }

 private:
  static void Capture(const char* text) {
    std::string line = text;
    if (line == "\n") return;  // the separate line feed the log adds
    if (!line.empty() && line.back() == '\n') line.pop_back();
    Lines().push_back(line);
  }
};
