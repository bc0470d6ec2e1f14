// A scripted run's harness, for a test of what follows its frame clock: an
// input script (one event, far ahead) named by ORVEX_INPUT_SCRIPT, so that
// the clock runs from the object's making; Present stands for the device's
// presents. The harness is reset and the script removed as it goes.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/frame_clock.h"
#include "platform/win32/harness.h"

namespace platformtest {

class CScriptedRun {
 public:
  CScriptedRun()
      : script_(std::filesystem::temp_directory_path() / ("orvex_scripted_" + std::to_string(getpid()) + ".txt")) {
    std::ofstream(script_) << "1000000 move 1 1\n";
    setenv("ORVEX_INPUT_SCRIPT", script_.c_str(), 1);
    win32::ResetHarness();
    // As the program's start does: the clock runs from here.
    win32::FrameClockRuns();
  }
  ~CScriptedRun() {
    unsetenv("ORVEX_INPUT_SCRIPT");
    win32::ResetHarness();
    std::filesystem::remove(script_);
  }
  CScriptedRun(const CScriptedRun&) = delete;
  CScriptedRun& operator=(const CScriptedRun&) = delete;

  static void Present(int frames = 1) {
    for (int i = 0; i < frames; ++i) win32::OnFramePresented();
  }

 private:
  std::filesystem::path script_;
};

}  // namespace platformtest
