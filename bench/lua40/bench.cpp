// Our interpreter against an anchor interpreter, program by program: the
// CPU time (user + system) of whole runs, ours and the anchor's one after
// the other in each round so that a load that comes and goes weighs on both
// alike. Prints the median times, the median of the rounds' ratios (ours /
// anchor; lower is better) and every round's ratio, then the same for the
// start of the interpreters (start.lua, an almost empty script, run 20 times
// a round; the time of one run is shown).
//
//   lua40_bench [--anchor=PATH] [--rounds=N] [--programs=DIR]
//
// The anchor is the reference Lua 4.0 interpreter when one is named (or set
// in LUA40_REFERENCE); else Debian's lua5.1 when installed (the programs
// keep to what both languages share); else only our times are printed.
// Target against the reference: at most 0.80 on every line. Build with
// -DCMAKE_BUILD_TYPE=Release.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef LUA40_BIN
#error "LUA40_BIN must name the interpreter"
#endif

extern char** environ;

namespace {

// CPU seconds of one run of `prog script' (its output thrown away);
// negative when it cannot start or fails.
double run_seconds(const std::string& prog, const std::string& script) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {const_cast<char*>(prog.c_str()), const_cast<char*>(script.c_str()), nullptr};
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (err != 0) return -1;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The mean of `count' runs, for scripts that end too soon to time once.
double run_mean(const std::string& prog, const std::string& script, int count) {
  double total = 0;
  for (int i = 0; i < count; i++) {
    const double s = run_seconds(prog, script);
    if (s < 0) return -1;
    total += s;
  }
  return total / count;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool on_path(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    const std::string file = dirs.substr(pos, end - pos) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return true;
    pos = end + 1;
  }
  return false;
}

std::string option(int argc, char** argv, const char* name, const char* fallback) {
  const size_t n = std::strlen(name);
  for (int i = 1; i < argc; i++)
    if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return argv[i] + n + 1;
  return fallback;
}

void print_load(const char* when) {
  double load[3] = {};
  if (getloadavg(load, 3) == 3)
    std::printf("load %s: %.2f %.2f %.2f on %ld cores\n", when, load[0], load[1], load[2],
                sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (std::strncmp(argv[i], "--anchor=", 9) && std::strncmp(argv[i], "--rounds=", 9) &&
        std::strncmp(argv[i], "--programs=", 11)) {
      std::fprintf(stderr, "usage: %s [--anchor=PATH] [--rounds=N] [--programs=DIR]\n", argv[0]);
      return 2;
    }
  }
  const char* env = std::getenv("LUA40_REFERENCE");
  std::string anchor = option(argc, argv, "--anchor", env ? env : "");
  if (anchor.empty() && on_path("lua5.1")) anchor = "lua5.1";
  const int rounds = std::max(1, std::atoi(option(argc, argv, "--rounds", "7").c_str()));
  const std::string dir = option(argc, argv, "--programs", LUA40_PROGRAMS);
  const std::vector<std::string> programs = {"fib.lua", "loops.lua", "strings.lua", "methods.lua",
                                             "tables.lua", "start.lua"};
  const std::string start = programs.back();  // timed apart: not a program of the target
  constexpr int kStarts = 20;  // runs of start.lua per round

  std::printf("lua40 (%s build) against %s, %d rounds\n", LUA40_BUILD_TYPE,
              anchor.empty() ? "no anchor" : anchor.c_str(), rounds);
  print_load("before");
  std::printf("%-12s %10s %10s %7s  ratio of each round\n", "program", "lua40 s", "anchor s", "ratio");
  double worst = 0;
  for (const auto& p : programs) {
    const std::string path = dir + "/" + p;
    const int count = p == start ? kStarts : 1;
    std::vector<double> ours, theirs, ratios;
    for (int i = 0; i < rounds; i++) {
      const double a = run_mean(LUA40_BIN, path, count);
      const double b = anchor.empty() ? 0 : run_mean(anchor, path, count);
      if (a < 0 || b < 0) {
        std::fprintf(stderr, "%s: a run of %s failed\n", p.c_str(), a < 0 ? LUA40_BIN : anchor.c_str());
        return 1;
      }
      ours.push_back(a);
      theirs.push_back(b);
      if (b > 0) ratios.push_back(a / b);
    }
    std::printf("%-12s %10.4f ", p.c_str(), median(ours));
    if (ratios.empty()) {
      std::printf("%10s\n", "-");
      continue;
    }
    const double r = median(ratios);
    if (p != start) worst = std::max(worst, r);
    std::printf("%10.4f %7.2f ", median(theirs), r);
    for (double x : ratios) std::printf(" %.2f", x);
    std::printf("\n");
  }
  print_load("after");
  if (worst > 0)
    std::printf("worst ratio of the programs %.2f (target against the reference 4.0 interpreter: at most 0.80)\n", worst);
  return 0;
}
