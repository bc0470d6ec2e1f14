// Waiting for a run of the program started by fork and exec. A run is
// stopped as hung only when its frame log (ORVEX_FRAME_LOG) has not grown
// for the given time: a loaded machine makes a run slower, never a failure.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace programrun {

// The longest a run may go without presenting a frame (its start
// included) before it counts as hung.
inline constexpr int kStallSeconds = 300;

// The child's exit code, or -1 when it was stopped as hung or ended by a
// signal.
inline int WaitForProgram(pid_t child, const std::filesystem::path& frameLog, int stallSeconds = kStallSeconds) {
  int status = 0;
  std::error_code none;
  uintmax_t logSize = 0;
  int still = 0;  // ticks of 50 ms since the frame log last grew
  while (still <= stallSeconds * 20) {
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uintmax_t size = std::filesystem::file_size(frameLog, none);
    if (size != static_cast<uintmax_t>(-1) && size != logSize) {
      logSize = size;
      still = 0;
    } else {
      ++still;
    }
  }
  // Where it hangs, for the test's output, when a debugger is at hand.
  if (std::filesystem::exists("/usr/bin/gdb", none)) {
    const std::string where = "/usr/bin/gdb -p " + std::to_string(child) +
                              " -batch -nx -ex 'thread apply all bt 30' </dev/null 1>&2 2>/dev/null";
    fprintf(stderr, "The program presented no frame for %d s; its threads:\n", stallSeconds);
    if (std::system(where.c_str()) != 0) fprintf(stderr, "(no stacks)\n");
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return -1;
}

}  // namespace programrun
